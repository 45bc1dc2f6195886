// The N-terminal pseudo-groups for the building library on its own: the
// program fills gBuildHooks.AddNTerminalHydrogens from the analysis
// library, which the building tests and the energy bench do not link.
#pragma once

// Inserts an "HHT" group (two of the NH3+ hydrogens, "2H  " and "3H  ",
// 1.0 A from the N) before every chain's first residue but proline, as the
// program does.
void AddHhtGroups(int layer);
