// The force field's per-atom exclusion lists (AtomInfo.exclusions).
#pragma once

// Frees the exclusion list of every heavy atom and hydrogen slot of every
// group of the layer.
void FreeAtomExclusionLists(int layer);
