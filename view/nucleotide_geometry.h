// Scene geometry of nucleotides: the sugar-phosphate backbone with the
// O3*-P half-bonds to the neighbouring nucleotides, then the base with its
// glycosidic bond.
#pragma once

#include "model/records.h"

// Draws the sugar-phosphate backbone; o2Index is the index of the ribose
// O2*, 0 when the nucleotide has none. Returns 1 when C1* lies outside the
// slab (nothing is drawn), else 0.
int EmitNucleotideBackbone(const GroupRecord& group, int o2Index);
// The index of the ribose O2* of a nucleotide by its code and atom count
// (adenine 21 of 22 atoms, guanine 22 of 23, cytosine 19 of 20, uracil
// always 19), 0 when it has none.
int NucleotideO2Index(const GroupRecord& group);
// Backbone, then the base when it is shown, for codes a, c, g, t and u;
// other codes draw nothing.
void EmitNucleotideGeometry(const GroupRecord& group);
