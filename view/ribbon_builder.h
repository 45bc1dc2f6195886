// The secondary-structure cartoon of a layer. The flat ribbon: 1 to 21
// parallel spline lines through guide points between consecutive alpha
// carbons (lifted 1.75 A off the helix axis in helices), in each residue's
// ribbon colour, sent as lines to the output target. The solid ribbon: a
// tube swept along the same spline from cross-sections of the class's
// profile (helix, strand, coil), with an arrowhead where a helix or strand
// with arrows ends, caps where a tube starts or stops and a tapered tip at
// the end of a chain, sent as ribbon pieces to the output target.
//
// Departures: only amino acids with N, CA, C and O placed (IsAminoAcidGroup)
// join a run; any other group (water, ions, terminal pseudo-groups,
// nucleotides) ends it, so no ribbon passes through atoms that are not a
// peptide backbone. A guide whose points are coincident or collinear keeps
// the previous direction, and a cross-section that cannot be placed
// (coincident points, a width of 0) is left out with the pieces touching it,
// so no NaN reaches a target. More than 21 lines are drawn as 21. The last
// group of the layer is never linked, so neither builder changes a group.
#pragma once

struct RibbonRing;

void BuildFlatRibbon(int layer);
void BuildSolidRibbon(int layer);
// Closes a solid ribbon at the end of a chain: from ring (enlarged to the
// arrow size when the class has arrows) a piece 1.5 A long in the direction
// of travel, tapering to a ring whose larger dimension is 0.5 A (coil: the
// same size), with both ends capped.
void EmitRibbonTip(const RibbonRing& ring, int structureClass);

// Lines of the flat ribbon at most.
constexpr int kMaxRibbonLines = 21;
