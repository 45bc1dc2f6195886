// Scene geometry of amino acids: the backbone (or a CA trace, or the lone
// CA that anchors a side chain shown without its backbone), the peptide
// half-bonds to the neighbours, the residue label, and each residue type's
// side chain with the disulfide bond of a cysteine.
#pragma once

#include <string>

#include "model/records.h"

// Draws the group's backbone part and its label. Returns 1 when the caller
// must not draw the side chain (the CA lies outside the slab, or a drag is
// under way without real-time side chains), else 0.
int EmitAminoBackbone(const GroupRecord& group);
// The member of the residue family for the group's code (A, C, ... Y):
// backbone, then the side chain when it is shown. Other codes draw nothing.
void EmitAminoAcidGeometry(const GroupRecord& group);
// The residue label in one of the seven notations: 0 "LYS45", 1 "LYS 45",
// 2 "Lys45", 3 "Lys 45", 4 "K45", 5 "K 45", 6 "45".
std::string AminoLabelText(const GroupRecord& group, int notation);
