// Points the model's hooks for the 3D view (model/services.h) at the view's
// own functions. The shell calls it at start-up, before the settings are
// given their defaults (which make the rotation drag the mouse mode).
#pragma once

void InstallViewServices();
