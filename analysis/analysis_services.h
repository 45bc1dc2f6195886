// Points the model's, the view's and the building library's hooks for
// analysis services at this library: ending a pick tool, deleting the
// selected groups, the OXT pseudo-group of the loaders, the pick dispatcher
// and the least-squares fit of a layer's axis points, numbering a layer's
// alignment and the structural alignment the iterative refit uses; and, for
// the building tools, the pick start and the picks, the terminal
// pseudo-groups and the threading energy of the loop scores.
#pragma once

void InstallAnalysisServices();
