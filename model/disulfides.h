// Disulfide pairing of cysteines and the burial mark of residues.
#pragma once

#include <vector>

// Re-pairs every cysteine of the layer by the distance of the SG atoms:
// first pass up to sqrt(gDisulfideDistSq), second pass up to 2.6 A for the
// ones still unpaired; pairs closer than 0.5 A are not taken. Each pair gets
// kGroupDisulfide and GroupRecord.disulfidePartner; unpaired cysteines get
// 0xFFFF. When any partner changed, the layer's hydrogens and topologies are
// marked for rebuilding.
void FindDisulfides(int layer);

// When group g is an amino acid, replaces the layer's selection by the amino
// acids whose side-chain point (CB; CA for glycine) lies within radius of g's
// CA inside the cone around g's CA->CB direction (a virtual CB for glycine);
// the cone's half-opening is a quarter of angle (degrees). Otherwise nothing
// changes.
void SelectConeNeighbours(int layer, int g, double radius, double angle);

// The same neighbours without touching the selection, for a caller that asks
// for every residue's cone: ConeSideChainPoints fills the side-chain point of
// every group (x above 9e80 where there is none) for a spatial grid built over
// them with a cell about the radius; CollectConeNeighbours appends the groups
// in g's cone to out, in no particular order.
struct SpatialGrid;
void ConeSideChainPoints(int layer, std::vector<double>& points);
void CollectConeNeighbours(int layer, int g, double radius, double angle, const SpatialGrid& grid,
                           std::vector<int>& out);

// Marks with kGroupSpareSelection every amino acid with at least two
// residues in its cone (gNeighborRadius, gNeighborConeAngle), counting
// itself, and makes the layer's selection equal to the marked groups.
void MarkBuriedResidues(int layer);
