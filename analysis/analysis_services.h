// Points the model's and the view's hooks for analysis services at this
// library: ending a pick tool, deleting the selected groups, the OXT
// pseudo-group of the loaders, the pick dispatcher and the least-squares
// fit of a layer's axis points, numbering a layer's alignment and the
// structural alignment the iterative refit uses.
#pragma once

void InstallAnalysisServices();
