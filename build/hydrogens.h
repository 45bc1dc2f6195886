// The hydrogens of the force field: the polar and aromatic hydrogens that
// the topologies list, placed in each group's hydrogen slots from the
// topology's bond lengths, bond angles and torsions (alternatives chosen by
// hydrogen-bond score), mirrored in the layer's polar-hydrogen table for
// display and files; and the preparation of a layer for an energy
// computation.
//
// + A hydrogen whose references have no position keeps no position
//   (9e99); nothing is placed from undefined atoms.
// + An amide hydrogen after a carbonyl lies in the C(i-1)-N-CA plane, on
//   the outer bisector of that angle.
// + The first residue of a layer (no previous carbonyl) places its amide
//   hydrogen in the plane of N, CA and C.
// + After an N-terminal group the amide hydrogen is staggered with the
//   group's two (H-N-CA-C 180 degrees, the group's at 60 and 300).
// + Two hydrogens on a tetrahedral carrier (a neutral amine) take two of
//   the three staggered places, not the planar ones of an amide.
#pragma once

#include <cstddef>
#include <vector>

#include "model/point.h"

struct GroupRecord;
struct PolarHydrogen;

// The two points at `length` from a whose angle to b at a is angleB and to
// c at a is angleC (degrees). 0 when placed; 1 when no direction makes both
// angles (only x of both outputs set, to 999.99) or when a, b or c has no
// position (both outputs 9e99).
int PlaceAtomTwoAngles(Point3& out1, Point3& out2, const Point3& a, const Point3& b, const Point3& c, double length,
                       double angleB, double angleC);
// The hydrogen-bond score of hydrogen position h on donor atom `donor` of
// the group (acceptors of the other groups in range; with fullScan, every
// heavy atom of them and a clash penalty). Groups marked in `ignored` are
// left out.
double ScoreHydrogenPosition(int layer, int group, int donor, const Point3& h, bool fullScan,
                             const std::vector<bool>* ignored = nullptr);

// While one lives, the scores of its layer look only at the heavy atoms
// within reach of each trial position (the H-bond distance with its
// tolerance, or the clash distance), found through a grid of the layer's
// heavy atoms built at the first score: the same scores as a pass over
// every group gives, in time that grows with the layer, not its square.
// Meanwhile the layer's heavy atoms must stay where they are (its groups
// may gain or lose hydrogen slots); the debug build checks that they did
// when it ends. One for another layer, and gBruteForceSearches, leave
// every score to the pass over every group. They nest: an inner one for
// the same layer uses the outer one's grid.
class HydrogenScoringGrid {
 public:
  explicit HydrogenScoringGrid(int layer);
  ~HydrogenScoringGrid();
  HydrogenScoringGrid(const HydrogenScoringGrid&) = delete;
  HydrogenScoringGrid& operator=(const HydrogenScoringGrid&) = delete;

 private:
  bool opened_ = false;
};

// Topologies and hydrogen positions for the whole layer (Build > Add
// Hydrogens): every hydrogen of the layer's table stays under its name; the
// force field's hydrogens on carriers that have none of the table's are
// added, named as the layer names its hydrogens.
void BuildHydrogenTable(int layer);
// The force field's hydrogens of every group as its slots hold them, on
// carriers none of whose hydrogens the layer's table has, added to the
// table named as the layer names its hydrogens (those of the table stay).
void KeepSlotHydrogens(int layer);

// The force field's hydrogens of the whole layer, as an energy needs them:
// the N-terminal groups, the topologies, every group's hydrogen slots placed
// from its topology, then the hydrogens of the model (the layer's table)
// taken into the slots they stand for (MatchModelHydrogens). The table
// itself, the user's hydrogens, is left as it is.
void PlaceForceFieldHydrogens(int layer);

// The heavy atom each of the group's first `slots` hydrogen slots is bonded
// to by its topology's bonds, -1 for a slot without one (or every slot of a
// group without a topology).
std::vector<int> SlotCarriers(const GroupRecord& G, int slots);

// A hydrogen of the layer's table that stands for a force-field slot.
struct SlotHydrogen {
  int group = 0;
  int slot = 0;      // atom index in the group (atomCount and on)
  size_t entry = 0;  // index in the layer's hydrogen table
};
// The table's hydrogens that stand for slots: on every carrier atom whose
// slots equal in number the table's placed hydrogens on it, the pairing of
// slots and hydrogens of least total distance.
std::vector<SlotHydrogen> MatchModelHydrogens(int layer);

// How PlaceGroupHydrogens works for a side-chain search.
struct HydrogenPlacement {
  const std::vector<bool>* ignoredGroups = nullptr;  // left out of the scores that choose a position
  bool sideChainOnly = false;                        // the amide hydrogen stays where it is
};
// Places the group's hydrogens into its slots; the number of hydrogens its
// topology gives (0 without topology or for code 'X').
int PlaceGroupHydrogens(int layer, int group, const HydrogenPlacement& how = {});
// The group's table entries, from its hydrogen slots.
std::vector<PolarHydrogen> GroupHydrogenEntries(int layer, int group);
// Copies one table entry into the matching slot of its group.
void CopyHydrogenToSlot(int layer, const PolarHydrogen& entry);
// Sets the group's hydrogen slots to no position.
void ClearHydrogenSlots(int layer, int group);

// Terminal groups, hydrogens, topologies, zero forces and the restraint
// references of the layer. 0 ready, 1 failed.
int PrepareEnergy(int layer);
