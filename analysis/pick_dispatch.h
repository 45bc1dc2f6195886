// Turning a click in the 3D view into a picked atom and handing it to the
// running pick tool.
//
// The hit test visits the current layer first, then the others in order;
// in each visible layer the shown groups, and in each group the atoms its
// display shows (the backbone only while its side chain is hidden), tests
// the atoms' window projections against a 7 x 7 pixel box around the click
// and takes the first atom inside. Polar hydrogens are tried only when no
// atom was hit.
//
// + Only atoms a group has are tested (pseudo-groups and waters have one
//   or two), and atoms without a position are skipped; a group whose slab
//   reference atom is missing is tested atom by atom, as HET groups are.
#pragma once

#include "analysis/pick_state.h"

// The atom under the click (window pixels, y downward): 0 with the record
// filled, or 1 after a beep when nothing is there.
int HitTestAtoms(PickRecord& record, int x, int y);

// A press in the 3D view while a tool runs (phase 1; other phases are
// ignored): hit-tests into gPicks[gPickStep] and runs the tool's step. A
// miss only beeps. The modifiers become gPickModifiers.
void DispatchPick(int phase, int x, int y, int shift, int control, int option);
