// The layer's hydrogen table (LayerRecord.polarHydrogens: the hydrogens read
// from a file and those the program built) through edits of its groups. An
// edit keeps every hydrogen it does not move: deleting groups drops only the
// hydrogens of the deleted groups, inserting groups renumbers the others,
// and the hydrogens of atoms an edit moved go with their carriers.
//
// Every command that moves heavy atoms takes a CarrierSnapshot of the groups
// it may move before it starts and hands it to FollowCarriers when it is
// done: that one routine places every hydrogen of those groups whose
// carrier's frame (the carrier and its bonded heavy atoms, the previous
// residue's C for an amide hydrogen) changed, and puts back every other one
// where it stood.
//
// + A hydrogen keeps its place in the frame of its carrier and two bonded
//   heavy atoms (or one, and an atom bonded to that one), bonded by the
//   residue's chemistry (residue_bonds.h), never by distance; a hydrogen whose
//   carrier has no bonded heavy atom moves by the carrier's shift.
// + An amide hydrogen whose frame changed lies in the C(i-1)-N-CA plane on
//   the outer bisector of that angle. An N that gained a peptide bond keeps
//   one hydrogen (named H) of the three of an N-terminus; a proline's N
//   keeps none.
// + The hydrogens of an N-terminal pseudo-group follow the N, CA and C of
//   their residue, unless the command placed them itself (a turn of the
//   whole run, a minimisation step).
// + Table entries the command made itself (new names, new groups) stay as
//   it made them.
// + The force field's hydrogens in a group's slots (placed for an energy,
//   read as they stand by the potential and the water sites) follow their
//   carriers the same way, each on its nearest heavy atom; a slot the
//   command placed itself, or a group whose type or slots changed, stays
//   as the command left it.
// + A modified residue's last atom, the placeholder of its amide hydrogen
//   on its N, stays on the N.
// + A hydrogen keeps the B-factor and occupancy it had (a file's, or those
//   of a built atom) wherever it goes; a command that marks the heavy atoms
//   it moved with new B-factors gives their hydrogens the same
//   (GiveHydrogensCarrierValues), and the amide H that an N-terminus's
//   hydrogens become is a built one.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "model/point.h"
#include "model/records.h"

// Drops the H-bond table (its records name hydrogen-table entries and groups
// by index) but keeps the hydrogens.
void FreeLayerHBonds(int layer);

// After groups were deleted: newIndex[g] is the new index of old group g, -1
// for a deleted one. Entries of deleted groups go, the others follow their
// group.
void RenumberHydrogenGroups(int layer, const std::vector<int>& newIndex);

// True when the layer's table holds a hydrogen other than those of its
// N-termini (H1, H2, H3, which an energy or a potential gives a layer
// without hydrogens): the layer carries hydrogens, and the residues its
// commands build get theirs.
bool LayerHasOwnHydrogens(int layer);

// The group's coordinate block, to hand to MoveHydrogensWithCarriers after
// the edit.
std::vector<double> GroupCoordinates(int layer, int group);

// The indices of the group's entries in the layer's table, in table order
// (one pass over the table, which is not ordered by group).
std::vector<size_t> GroupHydrogenEntries(const LayerRecord& L, int group);

// After an edit gave the heavy atoms of groups first..last new B-factors
// (and, withOccupancy, new occupancies): every hydrogen of the table
// standing on atom firstCarrier or a later one of those groups takes its
// carrier's, as it went with its carrier.
void GiveHydrogensCarrierValues(int layer, int first, int last, int firstCarrier, bool withOccupancy);

// Takes the entries at those indices out of the layer's table (in any
// order, repeats allowed); the others keep their order. The H-bond records,
// which name entries by index, are the caller's.
void EraseHydrogenEntries(int layer, std::vector<size_t> entries);

// The heavy atoms of some groups of a layer and the hydrogens standing on
// them, as they are when it is taken. Groups are known by their records, so
// groups inserted or removed meanwhile do not confuse it.
class CarrierSnapshot {
 public:
  CarrierSnapshot() = default;
  // Groups first..last and the groups on either side of them (the amide
  // hydrogen of the group after stands on the C of `last`; an N-terminal
  // pseudo-group before `first` stands on its N).
  CarrierSnapshot(int layer, int first, int last);
  // The groups named (in any order, repeats allowed) and the groups on
  // either side of each.
  CarrierSnapshot(int layer, const std::vector<int>& groups);
  // Every group of the layer.
  static CarrierSnapshot OfLayer(int layer);
  // The heavy atoms of group g as they stood before the edit began, in
  // place of those it has now (the hydrogens of the table still stand on
  // them).
  void SetBefore(int group, const std::vector<double>& block);
  // Takes group g as it stands now, with its hydrogens, unless the
  // snapshot holds it already: a group outside the groups the command was
  // to move that it turns after all (the partner of a rebuilt cysteine),
  // before it does.
  void Add(int group);
  bool empty() const { return groups_.empty(); }
  // The atoms of group g as the snapshot took them (atomCount triples);
  // empty when it did not take g.
  std::vector<double> AtomsOf(int group) const;
  // Puts the force field's hydrogens in the slots of the snapshot's groups
  // back where they stood when it was taken (a group whose atoms or slots
  // changed in number since keeps its own), so that FollowCarriers carries
  // them from there: a command whose steps moved them along with atoms it
  // then builds anew (a loop's side chains) leaves none where a step put
  // it.
  void GiveBackSlots() const;

 private:
  friend void FollowCarriers(const CarrierSnapshot& before);
  struct Saved {
    const GroupRecord* record = nullptr;
    int index = 0;
    char code = 0;
    int atomCount = 0;
    std::vector<double> heavy;           // atomCount triples
    bool hasPreviousC = false;           // a linked residue's C before the N
    Point3 previousC;
    std::vector<PolarHydrogen> hydrogens;  // its table entries
    std::vector<double> pseudo;          // the atoms of an N-terminal pseudo-group
    std::vector<double> slots;           // the force field's hydrogen slots (hydrogenCount triples)
  };
  // Group g of the layer as it stands: a pseudo-group's atoms, or (with
  // withHeavy) a group's heavy atoms and the C before it; no hydrogens.
  static Saved Save(const LayerRecord& L, int g, bool withHeavy);
  // The saved group that is group g of the layer now, nullptr when none.
  const Saved* Find(int group) const;
  void Take(int group);
  void CollectHydrogens();
  int layer_ = -1;
  std::vector<Saved> groups_;
};

// Places the hydrogens of the snapshot's groups as their carriers stand now
// (see the top of this file).
void FollowCarriers(const CarrierSnapshot& before);

// Takes a snapshot of groups first..last when made and follows them when it
// goes out of scope: a command that moves heavy atoms cannot forget its
// hydrogens on any path out.
class CarrierFollower {
 public:
  CarrierFollower(int layer, int first, int last) : snapshot_(layer, first, last) {}
  explicit CarrierFollower(CarrierSnapshot snapshot) : snapshot_(std::move(snapshot)) {}
  CarrierFollower(const CarrierFollower&) = delete;
  CarrierFollower& operator=(const CarrierFollower&) = delete;
  ~CarrierFollower() { FollowCarriers(snapshot_); }

 private:
  CarrierSnapshot snapshot_;
};

// Moves the table entries of the group with their carriers: the group's
// block was `before` (the entries stand on it), its neighbours are as they
// are now (FollowCarriers on a snapshot of the group set to `before`).
void MoveHydrogensWithCarriers(int layer, int group, const std::vector<double>& before);

// After a move of the groups marked in `moved` (a transformation or drag
// of the selection, its undo or redo): the hydrogens whose frame spans the
// move's edge, the amide hydrogen of each residue linked to a residue on
// the other side, are placed on the outer bisector of C(i-1)-N-CA, where
// Add Hydrogens puts them, when the program built them (no B-factor of
// their own); a file's stays as the file placed it on its N, so that the
// Undo of the move gives it back exactly. Every other hydrogen went with
// its carrier.
void PlaceHydrogensAcrossMove(int layer, const std::vector<uint8_t>& moved);
