// Points the model's and the view's hooks for analysis services at this
// library: ending a pick tool, the pick dispatcher and the least-squares
// fit of a layer's axis points.
#pragma once

void InstallAnalysisServices();
