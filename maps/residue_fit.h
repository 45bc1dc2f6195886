// Residues added into density: the junction torsions of an amino acid just
// built after a chain's last residue or before its first one are turned
// through a full circle in 15-degree steps and refined in 1-degree steps
// around the best, keeping the angles whose density score is highest. The
// score covers every atom of the new residue in a box around its C.
#pragma once

// Residue `group` was appended after group - 1: psi of the previous residue,
// then phi of the new one; its O is placed again at the end.
void FitAppendedResidueToDensity(int layer, int group);
// Residue `group` was inserted before group + 1: phi of the next residue,
// then psi of the new one on its N side (N, and CB unless it is a Gly).
void FitPrependedResidueToDensity(int layer, int group);
