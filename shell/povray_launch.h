// Rendering a written POV-Ray scene in the background with the command the
// user named in TALMA_POV (see LaunchPovRay in analysis/request_forms.h for
// the arguments, the folder and the alerts).
#pragma once

#include <string>

// Starts the TALMA_POV renderer on the scene; 0 when it started.
int LaunchPovRay(const std::string& scenePath);
