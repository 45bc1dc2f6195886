// Disulfide pairing of cysteines and the burial mark of residues.
#pragma once

#include <vector>

#include "model/point.h"
#include "model/records.h"

// Re-pairs every cysteine of the layer by the distance of the SG atoms:
// first pass up to sqrt(gDisulfideDistSq), second pass up to 2.6 A for the
// ones still unpaired; pairs closer than 0.5 A are not taken. Each pair gets
// kGroupDisulfide and GroupRecord.disulfidePartner; unpaired cysteines get
// 0xFFFF. When any partner changed, the layer's hydrogens and topologies are
// marked for rebuilding. A paired sulfur carries no hydrogen: one the
// layer's hydrogen table holds on it goes (the model's edit count rises).
// True when any cysteine's partner changed.
bool FindDisulfides(int layer);

// The hydrogens of the table on the sulfurs of the layer's unpaired
// cysteines, and its paired cysteines, as they stand when it is made. An
// edit that pairs a cysteine only for a while (rotamers tried or stepped
// through, a torsion turned, Discard) takes its sulfur's hydrogen away
// (FindDisulfides); GiveBack, once the edit is over, puts each such
// hydrogen back on its sulfur where that cysteine is unpaired again and its
// sulfur carries none, turned with the sulfur, its CB and its CA. A
// cysteine paired then that the edit leaves unpaired (its partner mutated
// or moved away, a rotamer that breaks the bond) is a thiol from now on:
// in a layer that carries hydrogens (LayerHasOwnHydrogens) its sulfur gets
// the hydrogen Add Hydrogens gives it, unless it carries one.
class ThiolHydrogens {
 public:
  ThiolHydrogens() = default;
  explicit ThiolHydrogens(int layer);
  void GiveBack() const;

 private:
  struct Kept {
    const GroupRecord* record = nullptr;  // the cysteine, known by its record
    PolarHydrogen hydrogen;
    Point3 sg, cb, ca;
  };
  int layer_ = -1;
  std::vector<Kept> kept_;
  std::vector<const GroupRecord*> paired_;  // the cysteines paired when it was made
};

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
