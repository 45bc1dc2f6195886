// The measuring pick tools (distance, angle, dihedral, atom label), the
// user labels they leave in a layer, and the view-centring tool with the
// centring service other windows use.
//
// Each Pick... handler starts its tool when called while no tool runs
// (gPickStep 999) and otherwise handles the pick just made in
// gPicks[gPickStep]; the dispatcher calls them.
//
// + The angle is clamped, so collinear atoms read 180 (or 0), never NaN.
// + The dihedral tool refuses a pick within 0.1 A of any earlier pick of
//   the cycle (not only the first), takes a polar hydrogen at its picked
//   position, and shows "undefined" for collinear atoms.
// + The label tool's label has both ends on its one pick; the centring
//   tool remembers a polar hydrogen's carrier atom as the centre atom.
#pragma once

#include <string>

#include "analysis/pick_state.h"

// Appends a label to the layer of pick a (groups and atoms of picks a and
// b, the two points, and the text after the first ':' cut to 15 bytes): an
// angle label at a between b and the pick third when given, else the name
// of a when b is a, else the distance between them.
// 0 when stored; 1 after "Out of memory: Cannot add label".
int AddUserLabel(const PickRecord& a, const PickRecord& b, const std::string& text, const double first[3],
                 const double second[3], const PickRecord* third = nullptr);

// Centres the view on atom a of group g of layer L (the group's only atom
// when it has one), showing the group and, with select, selecting it; with
// deselectOthers every other group of L is deselected first. Nothing for a
// group outside the layer or an atom without a position.
void CenterViewOnGroup(int group, int layer, int atom, bool deselectOthers, bool select);

int PickDistance();
int PickAngle();
int PickDihedral();
int PickLabelAtom();
int PickViewCenter();
