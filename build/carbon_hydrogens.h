// The hydrogens on the carbons of an amino acid (HA, HB2, HB3, HG21 ...):
// a layer whose residues carry them (an NMR entry, a file with every
// hydrogen) gives them to the side chains and residues its commands build,
// as the force field gives the polar and aromatic ones.
//
// + Placed from the carbon's bonded heavy atoms: a CH opposite its three
//   neighbours, a methylene's two tetrahedral (the one named 2, HB2, on the
//   side where (parent - C) x (child - C) points away), a methyl's three
//   staggered against the atom before its parent (180, 300, 60 degrees), a
//   ring CH on the outer bisector; 1.09 A (1.08 A in a ring).
// + Named as the layer names its hydrogens (HB2 or 1HB).
// + A carbon that holds as many hydrogens of the table as it should gets
//   no more; a carbon without a position gets none.
#pragma once

#include <vector>

#include "model/hydrogen_names.h"

// True when the layer's table holds a hydrogen on the CA of an amino acid:
// its residues carry their carbons' hydrogens.
bool LayerCarriesCarbonHydrogens(int layer);

// Adds to the layer's table the hydrogens the carbons of the amino acid
// `group` lack (those marked in `only` by atom index, every one when it is
// empty), named as the layer names its hydrogens (LayerHydrogenNaming).
void AddCarbonHydrogens(int layer, int group, HydrogenNaming naming, const std::vector<char>& only = {});
