// The torsion controls that the toolbar shows while a torsion edit runs:
// a pair of arrows for phi (h 402-428, v 36-46) and for psi (v 47-57), and
// one pair for each chi angle offered (h 471-492, rows of 10 pixels from
// v 2; a HET-bond edit has one row). The left arrow of a pair lowers the
// angle, the right one raises it, for as long as the button stays down:
// by 1 degree six times, 5 degrees five times, then 10 degrees a step.
// The digit keys held while the button is down choose the angle instead:
// 9 phi, 0 psi, 1 to 5 chi 1 to 5.
//
// The turns themselves and the angles' values are the building library's
// (build/torsions.h, build/torsion_edit.h), which the view calls directly.
//
// + The step raises the angle for the right arrow: the rotations lower a
//   torsion by a positive angle, so the step is passed with its sign turned.
// + An angle that is undefined (a chain end, an atom without a position,
//   phi and psi of a HET-bond edit) is not turned at all.
// + Every change marks the layer changed, so closing and quitting ask to
//   save; phi and psi changes are remembered for Discard.
// + A held button repeats after a pause (kTorsionFirstRepeatMs, then every
//   kTorsionRepeatMs), so a short click turns the angle by one step.
#pragma once

// Virtual key codes of the digit keys that choose an angle while the
// button is held.
constexpr int kPhiKeyCode = 25;                                // 9
constexpr int kPsiKeyCode = 29;                                // 0
constexpr int kChiKeyCodes[5] = {18, 19, 20, 21, 23};          // 1 to 5
// gTorsionState of phi and psi.
constexpr int kTorsionPhi = 100;
constexpr int kTorsionPsi = 101;

constexpr int kTorsionFirstRepeatMs = 250;
constexpr int kTorsionRepeatMs = 50;

// A click in the toolbar at window coordinates (h, v) while the edit runs:
// on an arrow it chooses that angle (gTorsionState) and turns it until the
// button is released, and returns 0; anywhere else, or on the row of a
// chi angle the residue does not have, 1.
int ClickTorsionControls(int h, int v);

// Turns the chosen angle while the button stays down. Mode 1 lowers it,
// mode 2 raises it (TorsionControlStep), mode 0 follows the pointer: a
// quarter degree per pixel it moved to the right.
void TrackTorsionChange(int mode);

// The change in degrees of step number repeat (0 the first) in mode 1 or 2.
double TorsionControlStep(int mode, int repeat);

// The angle a step turns: phi or psi when gTorsionState says so or its key
// is held, else the chi of the lowest digit key held (which becomes
// gTorsionState), else gTorsionState; mode 0 without a key sets
// gTorsionState to 999 (none).
int ChosenTorsion(int mode);

// Changes angle which (1..5 chi or the HET bond, kTorsionPhi, kTorsionPsi)
// of the edited group by degrees. False, and nothing moved, when no edit
// runs, the angle is not offered or is undefined.
bool StepTorsion(int which, double degrees);

// The state of one press on the controls; cleared when the button is
// released.
struct TorsionDrag {
  bool active = false;
  int mode = 0;
  int repeats = 0;        // steps taken
  int previousH = 0;      // pointer position of the last step (mode 0)
  bool backboneMoved = false;
};
extern TorsionDrag gTorsionDrag;
