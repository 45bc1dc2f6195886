// Edits of many atoms at once: shaking the selected groups by random
// displacements, writing the spread of each atom's position over all layers
// into the B-factors, and the Y2K check (tyrosines to lysines).
//
// + A random draw of zero length is drawn again; a displacement that is
//   negative or not a number is refused.
// + The B-factor command checks every layer's groups and atom counts before
//   it writes anything, caps values at 9998 (9999 means none) and gives
//   atoms without a position in some layer no B-factor (9999).
#pragma once

#include <cstdint>

// The shaking draws from the program's random generator.
#include "model/random_generator.h"

// Moves every heavy atom of the selected groups of the layer by a random
// vector of length d, and the hydrogens of the table with their carriers (a
// modified residue's placeholder of its amide hydrogen with its N);
// the generator restarts at its fixed seeds, so the same call moves the
// same atoms the same way. A move like any other (NoteGroupsMoved): an
// edit, the cysteines paired again where their sulfurs now stand. 0 when
// done, 1 after refusing d.
int RandomizeSelectedGroups(int layer, double d);

// Writes trunc(100 x standard deviation) of each atom's position over all
// layers into its B-factor in every layer. 1 with fewer than two layers
// (no message) or after the alert on differing groups; 0 when written.
int SetStdDevIntoBFactors();

// "Check for Y2K compliance…": offers to mutate every tyrosine of the
// current layer to lysine.
void CheckY2kCompliance();
