// Scene geometry of groups that carry their own bond list (HET groups, the
// terminal OXT and HHT pseudo-groups, modified residues) and of a layer's
// polar hydrogens.
#pragma once

#include "model/records.h"

// Draws the group from its bond entries: one sphere per atom, every bond in
// half-bond colours (or whole in a uniformly coloured group), multiple bonds
// as offset lines in line mode, lone atoms (ions, water) as spheres, and
// the group label. layer and index locate the group (bond partners are
// looked up in the drawn layer's groups).
void EmitHetGroup(int layer, const GroupRecord& group, int index);
// Draws the layer's polar hydrogens, each as a sphere bonded to its carrier
// atom. The OpenGL view draws them all; other targets only those of the
// group filterGroup.
void EmitPolarHydrogens(int layer, int filterGroup);

// The two offset lines of a multiple bond from p1 to p2 lie at p +/- k; k is
// perpendicular to the bond, pointing away from the reference atom, and of
// length 0.055 A for a triple bond, 0.045 A for a double or aromatic bond.
// When the reference atom lies on the bond's line, k is taken perpendicular
// to the bond in a fixed direction. Returns false (k unset) for other
// orders or a bond of zero length.
bool MultipleBondOffset(const double p1[3], const double p2[3], const double ref[3], int order,
                        double k[3]);
