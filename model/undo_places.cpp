// The record of the atoms an undoable command moved, and its check before
// a replay (see undo_places.h).
#include "model/undo_places.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "model/dictionary.h"
#include "model/frames.h"
#include "model/group_kinds.h"
#include "model/records.h"
#include "model/state.h"

namespace {

constexpr uint32_t kChainLinkBits = kGroupLinkedPrev | kGroupLinkedNext;

// A coordinate within the precision of a saved file (0.001 A) of where the
// record left it has not moved: a model saved and read back, or rounded to
// the file's decimals, is the same model.
constexpr double kSamePlace = 1e-3;

bool SameCoordinate(double a, double b) { return a == b || std::fabs(a - b) <= kSamePlace; }

// One group as one side of the record has it.
struct GroupPlaces {
  std::vector<double> coords;            // heavy atoms, then hydrogen slots
  std::vector<PolarHydrogen> hydrogens;  // its entries of the layer's hydrogen table, in table order
  int32_t heavy = -1;                    // -1: the group was not there (added since)
  uint32_t links = 0;
};

// Where a layer stands as a whole: its frame, which counts only with its
// flag (a layer that never moved may hold any frame).
struct FramePlace {
  ReferenceFrame frame{};
  bool moved = false;
};

// What a transformation of every group changes besides the atoms.
struct CellPlace {
  ReferenceFrame move{};
  bool moved = false;
  std::string lost;
};

struct LayerPlaces {
  bool inRecord = false;
  bool movedGroupGone = false;
  std::vector<uint8_t> moved;      // per group: the command moved it
  std::vector<GroupPlaces> left;   // per group: as the command (or the last replay) left it
  std::vector<GroupPlaces> other;  // per moved group: as the other side has it
  CellPlace leftCell, otherCell;
  // Per group: its entries of the hydrogen table as the other side has
  // them, in table order (an exact replay gives them back whole, those a
  // replay placed again around what it moved included).
  std::vector<std::vector<PolarHydrogen>> otherHydrogens;
};

struct UndoPlacesState {
  std::array<LayerPlaces, kMaxLayers> record;
  bool kept = false;
  // Where every layer loaded then stood as the command (or the last
  // replay) left them: a layer placed anew since, the moved one or another
  // fitted onto it, was placed against atoms the replay would move.
  std::array<FramePlace, kMaxLayers> leftFrames;
  uint32_t framedLayers = 0;
  // Taken before the command, until it ends.
  std::array<std::vector<GroupPlaces>, kMaxLayers> before;
  std::array<CellPlace, kMaxLayers> beforeCell;
  uint32_t beforeLayers = 0;
  bool beforeTaken = false;
  // During a replay: the groups it moves and what they held before it.
  std::vector<std::vector<uint8_t>> carried;
  std::array<std::vector<GroupPlaces>, kMaxLayers> found;
  // Per group: found holds nothing of it, for it is bit for bit what the
  // record left (as a replay most often finds it).
  std::array<std::vector<uint8_t>, kMaxLayers> foundAsLeft;
  std::array<CellPlace, kMaxLayers> foundCell;
  // Each group's hydrogens as a replay finds them, until KeepPlacesLeft,
  // and the room the table of the other side gave up, for the next replay.
  std::array<std::vector<std::vector<PolarHydrogen>>, kMaxLayers> foundHydrogens;
  std::array<std::vector<std::vector<PolarHydrogen>>, kMaxLayers> hydrogenRoom;
};
UndoPlacesState gUndoPlaces;

bool InMask(uint32_t mask, int layer) { return (mask >> layer) & 1u; }

// The layer's hydrogen table by group, in table order, found in one pass:
// the entries of group g are entries[first[g]] up to entries[first[g + 1]].
struct TableByGroup {
  std::vector<uint32_t> first;
  std::vector<uint32_t> entries;
};

TableByGroup HydrogensByGroup(const LayerRecord& L) {
  TableByGroup t;
  const size_t n = L.groups.size();
  t.first.assign(n + 1, 0);
  for (const PolarHydrogen& h : L.polarHydrogens)
    if (h.group < n) ++t.first[h.group + 1];
  for (size_t g = 0; g < n; ++g) t.first[g + 1] += t.first[g];
  t.entries.resize(t.first[n]);
  std::vector<uint32_t> next(t.first.begin(), t.first.end() - 1);
  for (size_t e = 0; e < L.polarHydrogens.size(); ++e)
    if (L.polarHydrogens[e].group < n) t.entries[next[L.polarHydrogens[e].group]++] = static_cast<uint32_t>(e);
  return t;
}

// Group g of the layer as it stands, its hydrogens the table's entries of
// it, into places, in the room it holds already.
void TakePlacesOfGroup(const LayerRecord& L, const TableByGroup& table, size_t g, GroupPlaces& places) {
  const GroupRecord& G = *L.groups[g];
  places.coords.assign(G.coords.begin(), G.coords.end());
  places.heavy = G.atomCount;
  places.links = G.flags & kChainLinkBits;
  places.hydrogens.clear();
  places.hydrogens.reserve(table.first[g + 1] - table.first[g]);
  for (uint32_t k = table.first[g]; k < table.first[g + 1]; ++k)
    places.hydrogens.push_back(L.polarHydrogens[table.entries[k]]);
}

// Every group of the layer as it stands, into places, in the room its
// entries hold already (a replay takes the layer's places again and again).
void TakePlacesOfLayer(int layer, std::vector<GroupPlaces>& places) {
  const LayerRecord& L = gLayer[layer];
  const TableByGroup table = HydrogensByGroup(L);
  places.resize(L.groups.size());
  for (size_t g = 0; g < L.groups.size(); ++g) TakePlacesOfGroup(L, table, g, places[g]);
}

std::vector<GroupPlaces> PlacesOfLayer(int layer) {
  std::vector<GroupPlaces> places;
  TakePlacesOfLayer(layer, places);
  return places;
}

CellPlace CellOfLayer(const LayerRecord& L) { return {L.cellMove, L.cellMoved, L.cellLost}; }

FramePlace FrameOfLayer(const LayerRecord& L) { return {L.frame, (L.flags & kLayerFrameMoved) != 0}; }

bool SameFramePlace(const FramePlace& a, const FramePlace& b) {
  if (a.moved != b.moved) return false;
  if (!a.moved) return true;
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 3; ++k)
      if (a.frame.m[r][k] != b.frame.m[r][k]) return false;
  return true;
}

bool SameCellPlace(const CellPlace& a, const CellPlace& b) {
  if (a.moved != b.moved || a.lost != b.lost) return false;
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 3; ++k)
      if (a.move.m[r][k] != b.move.m[r][k]) return false;
  return true;
}

bool SameHydrogen(const PolarHydrogen& a, const PolarHydrogen& b) {
  return a.atom == b.atom && std::strncmp(a.name, b.name, sizeof a.name) == 0 && a.coords[0] == b.coords[0] &&
         a.coords[1] == b.coords[1] && a.coords[2] == b.coords[2];
}

// The entry of the list with the hydrogen's carrier and name.
const PolarHydrogen* SameHydrogenAs(const std::vector<PolarHydrogen>& list, const PolarHydrogen& h) {
  for (const PolarHydrogen& e : list)
    if (e.atom == h.atom && std::strncmp(e.name, h.name, sizeof h.name) == 0) return &e;
  return nullptr;
}

// Whether a copy of group g as it stands (TakePlacesOfGroup) would be, bit
// for bit, what places holds.
bool HoldsExactly(const LayerRecord& L, const TableByGroup& table, size_t g, const GroupPlaces& places) {
  // Every member of a hydrogen is compared below.
  static_assert(sizeof(PolarHydrogen) == 48);
  const GroupRecord& G = *L.groups[g];
  const size_t count = table.first[g + 1] - table.first[g];
  if (G.atomCount != places.heavy || (G.flags & kChainLinkBits) != places.links ||
      G.coords.size() != places.coords.size() || count != places.hydrogens.size())
    return false;
  if (!G.coords.empty() &&
      std::memcmp(G.coords.data(), places.coords.data(), G.coords.size() * sizeof(double)) != 0)
    return false;
  for (size_t k = 0; k < count; ++k) {
    const PolarHydrogen &a = L.polarHydrogens[table.entries[table.first[g] + k]], &b = places.hydrogens[k];
    if (a.group != b.group || a.atom != b.atom || std::memcmp(a.name, b.name, sizeof a.name) != 0 ||
        a.bfactor != b.bfactor || a.occupancy != b.occupancy || std::memcmp(a.coords, b.coords, sizeof a.coords) != 0)
      return false;
  }
  return true;
}

bool SamePlaces(const GroupPlaces& a, const GroupPlaces& b) {
  return a.heavy == b.heavy && a.links == b.links && a.coords == b.coords &&
         std::equal(a.hydrogens.begin(), a.hydrogens.end(), b.hydrogens.begin(), b.hydrogens.end(), SameHydrogen);
}

// SamePlaces of group g of the layer as it stands, its hydrogens the
// table's entries of it, and what a side of the record has of it.
bool SamePlacesNow(const LayerRecord& L, const TableByGroup& table, size_t g, const GroupPlaces& b) {
  const GroupRecord& G = *L.groups[g];
  const uint32_t *from = table.entries.data() + table.first[g], *to = table.entries.data() + table.first[g + 1];
  return G.atomCount == b.heavy && (G.flags & kChainLinkBits) == b.links && G.coords == b.coords &&
         std::equal(from, to, b.hydrogens.begin(), b.hydrogens.end(),
                    [&L](uint32_t e, const PolarHydrogen& h) { return SameHydrogen(L.polarHydrogens[e], h); });
}

// What the model holds of a group: its heavy atoms where they are and its
// chain links.
bool SameHeavyAtoms(const GroupRecord& g, const GroupPlaces& was) {
  if (g.atomCount != was.heavy || (g.flags & kChainLinkBits) != was.links) return false;
  const size_t n = 3 * static_cast<size_t>(std::max(was.heavy, 0));
  if (g.coords.size() < n || was.coords.size() < n) return false;
  return std::equal(was.coords.begin(), was.coords.begin() + static_cast<std::ptrdiff_t>(n), g.coords.begin(),
                    SameCoordinate);
}

// Old entry g goes to newIndex[g]; an inserted entry is `added`. False when
// the table is not one entry a group.
template <typename T>
bool FollowTable(std::vector<T>& table, const std::vector<int>& newIndex, int newCount, const T& added) {
  if (table.size() != newIndex.size()) return false;
  std::vector<T> moved(static_cast<size_t>(std::max(newCount, 0)), added);
  for (size_t g = 0; g < table.size(); ++g)
    if (newIndex[g] >= 0 && newIndex[g] < newCount) moved[static_cast<size_t>(newIndex[g])] = std::move(table[g]);
  table.swap(moved);
  return true;
}

// The groups bonded to each group: chain neighbours, a terminal group and
// its residue, explicit bond partners; both ways.
std::vector<std::vector<int>> BondedGroups(const LayerRecord& L) {
  const int n = L.groupCount();
  std::vector<std::vector<int>> bonded(static_cast<size_t>(n));
  const auto join = [&](int a, int b) {
    if (a == b || a < 0 || b < 0 || a >= n || b >= n) return;
    bonded[static_cast<size_t>(a)].push_back(b);
    bonded[static_cast<size_t>(b)].push_back(a);
  };
  for (int g = 0; g < n; ++g) {
    const GroupRecord& G = *L.groups[static_cast<size_t>(g)];
    if (G.flags & kGroupLinkedNext) join(g, g + 1);
    join(g, TerminalGroupResidue(L, g));
    for (const GroupBond& b : G.bonds) join(g, static_cast<int>(b.partnerGroup));
  }
  return bonded;
}

// Whether the heavy atoms of a group stand elsewhere on the two sides.
bool HeavyAtomsMoved(const GroupPlaces& a, const GroupPlaces& b) {
  if (a.heavy != b.heavy) return true;
  const size_t n = 3 * static_cast<size_t>(std::max(a.heavy, 0));
  if (a.coords.size() < n || b.coords.size() < n) return true;
  return !std::equal(a.coords.begin(), a.coords.begin() + static_cast<std::ptrdiff_t>(n), b.coords.begin());
}

bool AddedSince(const LayerPlaces& r, long g) {
  return g >= 0 && static_cast<size_t>(g) < r.left.size() && r.left[static_cast<size_t>(g)].heavy < 0;
}

// A group the command moved whose change since is the one a residue added
// at its chain end makes (it gained the link to that residue, carried with
// it, and an amino acid the carbonyl O rebuilt towards a residue after it),
// or a terminal group placed again on a residue the replay carries. Any
// other change of a moved group (a break or a ligation, an atom rebuilt or
// moved, threading) is none the replay can follow.
bool ChangedByWhatItCarries(const LayerRecord& L, const LayerPlaces& r, const std::vector<uint8_t>& carried,
                            size_t g) {
  const GroupRecord& G = *L.groups[g];
  const GroupPlaces& was = r.left[g];
  const uint32_t links = G.flags & kChainLinkBits;
  if (G.atomCount != was.heavy || (was.links & ~links) != 0) return false;
  const auto addedAndCarried = [&](long p) { return AddedSince(r, p) && carried[static_cast<size_t>(p)] != 0; };
  if (IsPseudoGroup(G)) {
    const int residue = TerminalGroupResidue(L, static_cast<int>(g));
    return links == was.links && residue >= 0 && carried[static_cast<size_t>(residue)] != 0;
  }
  const uint32_t gained = links & ~was.links;
  if (gained == 0 || !IsAminoAcidGroup(G)) return false;
  if ((gained & kGroupLinkedNext) && !addedAndCarried(static_cast<long>(g) + 1)) return false;
  if ((gained & kGroupLinkedPrev) && !addedAndCarried(static_cast<long>(g) - 1)) return false;
  const size_t n = 3 * static_cast<size_t>(was.heavy);
  if (G.coords.size() < n || was.coords.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (i / 3 == 3 && (gained & kGroupLinkedNext)) continue;  // the carbonyl O
    if (!SameCoordinate(G.coords[i], was.coords[i])) return false;
  }
  return true;
}

// The protonation of a residue the command moved: how many of the
// model's hydrogens (the layer's table) each of its atoms other than carbon
// carries. It changed since when such an atom that carried hydrogens where
// the record left it carries more or fewer, while the residue still
// carries hydrogens of the model: a proton taken from it, given to it or
// moved to another atom (a histidine's from ND1 to NE2). Hydrogens added on
// atoms that carried none (Add Hydrogens) are no change, nor is a residue
// left without any (Remove Hydrogens), nor any on carbon. The N of a
// residue that took an added residue or terminal group before it hands its
// terminal hydrogens on to them.
bool ProtonationChanged(const LayerRecord& L, const LayerPlaces& r, const std::vector<PolarHydrogen>& now, size_t g) {
  const GroupRecord& G = *L.groups[g];
  const GroupPlaces& was = r.left[g];
  if (now.empty() || was.hydrogens.empty() || !IsAminoAcidGroup(G) || g >= L.atomInfos.size()) return false;
  const std::vector<AtomInfo>& infos = L.atomInfos[g];
  const bool nHandedOn =
      ((G.flags & kGroupLinkedPrev) && !(was.links & kGroupLinkedPrev)) || AddedSince(r, static_cast<long>(g) - 1);
  const auto count = [](const std::vector<PolarHydrogen>& list, uint32_t atom) {
    return std::count_if(list.begin(), list.end(), [atom](const PolarHydrogen& h) { return h.atom == atom; });
  };
  for (const PolarHydrogen& h : was.hydrogens) {
    if (h.atom >= infos.size() || infos[h.atom].element == kElementC || (h.atom == 0 && nHandedOn)) continue;
    if (count(was.hydrogens, h.atom) != count(now, h.atom)) return true;
  }
  return false;
}

void ForgetRecord() {
  for (LayerPlaces& r : gUndoPlaces.record) r = LayerPlaces{};
  gUndoPlaces.kept = false;
  gUndoPlaces.framedLayers = 0;
}

// Empties places, keeping the room its vectors hold.
void ClearPlaces(GroupPlaces& places) {
  places.coords.clear();
  places.hydrogens.clear();
  places.heavy = -1;
  places.links = 0;
}

// ForgetRecord for the next command's record: its places keep their room
// (a command on a large layer would otherwise free and allocate a block for
// every group of it, twice, for the same sizes).
void ClearRecordKeepingRoom() {
  for (LayerPlaces& r : gUndoPlaces.record) {
    r.inRecord = false;
    r.movedGroupGone = false;
    r.moved.clear();
    for (GroupPlaces& p : r.left) ClearPlaces(p);
    for (GroupPlaces& p : r.other) ClearPlaces(p);
    for (std::vector<PolarHydrogen>& h : r.otherHydrogens) h.clear();
    r.leftCell = r.otherCell = CellPlace{};
  }
  gUndoPlaces.kept = false;
  gUndoPlaces.framedLayers = 0;
}

void KeepFramesLeft() {
  UndoPlacesState& s = gUndoPlaces;
  s.framedLayers = 0;
  for (int l = 0; l < kMaxLayers; ++l) {
    if (!IsLoadedLayer(l)) continue;
    s.leftFrames[l] = FrameOfLayer(gLayer[l]);
    s.framedLayers |= 1u << l;
  }
}

}  // namespace

void KeepPlacesBefore(uint32_t layers) {
  UndoPlacesState& s = gUndoPlaces;
  s.beforeLayers = 0;
  for (int l = 0; l < kMaxLayers; ++l) {
    if (!InMask(layers, l) || !IsLoadedLayer(l)) {
      s.before[l].clear();
      continue;
    }
    TakePlacesOfLayer(l, s.before[l]);
    s.beforeCell[l] = CellOfLayer(gLayer[l]);
    s.beforeLayers |= 1u << l;
  }
  s.beforeTaken = true;
}

void KeepPlacesAfter() {
  UndoPlacesState& s = gUndoPlaces;
  ClearRecordKeepingRoom();
  if (!s.beforeTaken) return;
  s.beforeTaken = false;
  s.kept = true;
  for (int l = 0; l < kMaxLayers; ++l) {
    if (!InMask(s.beforeLayers, l)) continue;
    // Emptied below, keeping its room for the next command.
    std::vector<GroupPlaces>& before = s.before[l];
    if (!IsLoadedLayer(l) || before.size() != gLayer[l].groups.size()) {
      before.clear();
      s.kept = false;
      continue;
    }
    LayerPlaces& r = s.record[l];
    r.inRecord = true;
    const LayerRecord& L = gLayer[l];
    const TableByGroup table = HydrogensByGroup(L);
    const size_t n = L.groups.size();
    r.left.resize(n);
    r.moved.assign(n, 0);
    r.other.resize(n);
    r.otherHydrogens.resize(n);
    // Group by group, each in one go while its atoms are at hand.
    for (size_t g = 0; g < n; ++g) {
      TakePlacesOfGroup(L, table, g, r.left[g]);
      if (!SamePlaces(r.left[g], before[g])) {
        r.moved[g] = 1;
        std::swap(r.other[g], before[g]);
      } else {
        ClearPlaces(r.other[g]);
      }
      ClearPlaces(before[g]);
      r.otherHydrogens[g] = r.moved[g] ? r.other[g].hydrogens : r.left[g].hydrogens;
    }
    r.leftCell = CellOfLayer(L);
    r.otherCell = s.beforeCell[l];
  }
  KeepFramesLeft();
  if (!s.kept) ForgetRecord();
}

bool PlacesChangedSinceBefore() {
  const UndoPlacesState& s = gUndoPlaces;
  // Nothing taken to judge by: counted as a change.
  if (!s.beforeTaken) return true;
  for (int l = 0; l < kMaxLayers; ++l) {
    if (!InMask(s.beforeLayers, l)) continue;
    if (!IsLoadedLayer(l) || s.before[l].size() != gLayer[l].groups.size()) return true;
    const LayerRecord& L = gLayer[l];
    const TableByGroup table = HydrogensByGroup(L);
    if (table.entries.size() != L.polarHydrogens.size()) return true;
    for (size_t g = 0; g < L.groups.size(); ++g)
      if (!SamePlacesNow(L, table, g, s.before[l][g])) return true;
    if (!SameCellPlace(CellOfLayer(L), s.beforeCell[l])) return true;
  }
  return false;
}

void DropPlacesBefore() {
  // The places keep their room for the next command.
  gUndoPlaces.beforeTaken = false;
  gUndoPlaces.beforeLayers = 0;
}

void ForgetPlaces() {
  ForgetRecord();
  for (auto& b : gUndoPlaces.before) b.clear();
  for (auto& h : gUndoPlaces.hydrogenRoom) h.clear();
  gUndoPlaces.beforeTaken = false;
  gUndoPlaces.beforeLayers = 0;
}

bool PlacesKept() { return gUndoPlaces.kept; }

void FollowPlaces(int layer, const std::vector<int>& newIndex, int newCount) {
  if (layer < 0 || layer >= kMaxLayers) return;
  UndoPlacesState& s = gUndoPlaces;
  // A command that inserts groups while it moves atoms keeps no record.
  if (s.beforeTaken && InMask(s.beforeLayers, layer)) s.before[layer].clear();
  LayerPlaces& r = s.record[layer];
  if (!r.inRecord) return;
  for (size_t g = 0; g < r.moved.size() && g < newIndex.size(); ++g)
    if (r.moved[g] && newIndex[g] < 0) r.movedGroupGone = true;
  if (!FollowTable(r.moved, newIndex, newCount, uint8_t{0}) || !FollowTable(r.left, newIndex, newCount, GroupPlaces{}) ||
      !FollowTable(r.other, newIndex, newCount, GroupPlaces{}) ||
      !FollowTable(r.otherHydrogens, newIndex, newCount, std::vector<PolarHydrogen>{}))
    ForgetRecord();
}

namespace {

PlacesReplay CheckPlacesInto(PlacesCheck& check) {
  const UndoPlacesState& s = gUndoPlaces;
  std::vector<std::vector<uint8_t>>& carried = check.carried;
  carried.assign(kMaxLayers, {});
  check.exactlyAsLeft.assign(kMaxLayers, {});
  check.untouched = false;
  if (!s.kept) return PlacesReplay::kChanged;
  // A layer placed anew since (fitted, unfitted, moved with its frame):
  // the layer the record moved would go back through a frame it no longer
  // has, and another one was placed against the atoms the replay moves.
  for (int l = 0; l < kMaxLayers; ++l)
    if (InMask(s.framedLayers, l) && IsLoadedLayer(l) && !SameFramePlace(FrameOfLayer(gLayer[l]), s.leftFrames[l]))
      return PlacesReplay::kChanged;
  bool followed = false, changedStayed = false, added = false, allAsLeft = true;
  for (int l = 0; l < kMaxLayers; ++l) {
    const LayerPlaces& r = s.record[l];
    if (!r.inRecord) continue;
    if (!IsLoadedLayer(l)) return PlacesReplay::kChanged;
    const LayerRecord& L = gLayer[l];
    const size_t n = L.groups.size();
    if (r.left.size() != n || r.moved.size() != n || r.other.size() != n) return PlacesReplay::kChanged;
    if (r.movedGroupGone) return PlacesReplay::kChanged;
    const TableByGroup table = HydrogensByGroup(L);
    std::vector<size_t> changedMoved;
    // Per group: a moved group whose atoms and hydrogens are all as left,
    // to the coordinates' precision and bit for bit.
    std::vector<uint8_t> asLeft(n, 0);
    std::vector<uint8_t>& exactly = check.exactlyAsLeft[l];
    exactly.assign(n, 0);
    for (size_t g = 0; g < n; ++g) {
      const GroupPlaces& was = r.left[g];
      if (was.heavy < 0) continue;
      if (!SameHeavyAtoms(*L.groups[g], was)) {
        if (r.moved[g]) changedMoved.push_back(g);
        else changedStayed = true;
        allAsLeft = false;
      } else if (r.moved[g]) {
        asLeft[g] = SamePlacesNow(L, table, g, was);
        exactly[g] = HoldsExactly(L, table, g, was);
        allAsLeft = allAsLeft && asLeft[g];
      }
    }
    // What was built since onto the groups the replay moves goes with them
    // (a residue at a moved chain end, a terminal group).
    // A group whose heavy atoms the command left where they were (a
    // residue across the edge of the move, whose amide hydrogen it placed
    // again) is not moved by the replay: its atoms come back as they were.
    std::vector<uint8_t>& c = carried[l];
    c = r.moved;
    for (size_t g = 0; g < n; ++g)
      if (c[g] && !HeavyAtomsMoved(r.left[g], r.other[g])) c[g] = 0;
    const auto addedSince = [&r](size_t g) { return r.left[g].heavy < 0; };
    // Only groups built since look at what they are bonded to.
    bool anyAdded = false;
    for (size_t g = 0; g < n && !anyAdded; ++g) anyAdded = addedSince(g);
    const std::vector<std::vector<int>> bonded = anyAdded ? BondedGroups(L) : std::vector<std::vector<int>>{};
    for (bool grew = anyAdded; grew;) {
      grew = false;
      for (size_t g = 0; g < n; ++g) {
        if (c[g] || !addedSince(g)) continue;
        if (std::any_of(bonded[g].begin(), bonded[g].end(), [&c](int p) { return c[static_cast<size_t>(p)] != 0; })) {
          c[g] = 1;
          grew = added = true;
        }
      }
    }
    // A group it left in place, changed since where it is bonded to a group
    // the replay moves (a loop rebuilt on a moved anchor), was built onto
    // what it moved: the replay would tear that bond.
    if (changedStayed) {
      // Atoms [from, to) of group p as left; of a group other than an amino
      // acid, on a chain link, all its heavy atoms.
      const auto stillAsLeft = [&](size_t p, int from, int to, bool link) {
        const GroupRecord& P = *L.groups[p];
        const GroupPlaces& was = r.left[p];
        if (was.heavy < 0 || c[p]) return true;
        if (link && !IsAminoAcidGroup(P)) {
          if (P.atomCount != was.heavy) return false;
          from = 0, to = was.heavy;
        }
        if (from >= was.heavy) return true;  // a hydrogen
        if (to > P.atomCount || to > was.heavy) return false;
        for (size_t i = 3 * static_cast<size_t>(from); i < 3 * static_cast<size_t>(to); ++i)
          if (i >= P.coords.size() || i >= was.coords.size() || !SameCoordinate(P.coords[i], was.coords[i])) return false;
        return true;
      };
      for (size_t g = 0; g < n; ++g) {
        if (!c[g] || r.left[g].heavy < 0) continue;
        const GroupRecord& G = *L.groups[g];
        // The peptide's geometry hangs on the N and CA after it, the CA and
        // C before it.
        if ((G.flags & kGroupLinkedNext) && g + 1 < n && !stillAsLeft(g + 1, 0, 2, true)) return PlacesReplay::kChanged;
        if ((G.flags & kGroupLinkedPrev) && g > 0 && !stillAsLeft(g - 1, 1, 3, true)) return PlacesReplay::kChanged;
        for (const GroupBond& b : G.bonds) {
          const int atom = static_cast<int>(b.partnerAtom);
          if (b.partnerGroup < n && !stillAsLeft(b.partnerGroup, atom, atom + 1, false)) return PlacesReplay::kChanged;
        }
      }
    }
    // The moved groups changed since only as what it carries made them.
    for (size_t g : changedMoved) {
      if (!ChangedByWhatItCarries(L, r, c, g)) return PlacesReplay::kChanged;
      followed = true;
    }
    std::vector<PolarHydrogen> now;
    for (size_t g = 0; g < n; ++g) {
      // Hydrogens as left are on the atoms they were on.
      if (!r.moved[g] || r.left[g].heavy < 0 || asLeft[g]) continue;
      now.clear();
      for (uint32_t e = table.first[g]; e < table.first[g + 1]; ++e) now.push_back(L.polarHydrogens[table.entries[e]]);
      if (ProtonationChanged(L, r, now, g)) return PlacesReplay::kChanged;
    }
    // A group that was there and did not move, but would now go along
    // with them (as the terminal group of a moved residue), or that is
    // bonded to one built since, ties the moved groups to the others.
    const std::vector<uint8_t> along = GroupsMovedWith(L, c);
    for (size_t g = 0; g < n; ++g)
      if (along[g] && !c[g]) changedStayed = true;
    for (size_t g = 0; g < n; ++g)
      if (c[g] && addedSince(g))
        for (int p : bonded[g])
          if (!c[static_cast<size_t>(p)] && !addedSince(static_cast<size_t>(p))) changedStayed = true;
  }
  check.untouched = allAsLeft && !added && !followed;
  if (!followed && !added) return PlacesReplay::kExact;
  return changedStayed ? PlacesReplay::kChanged : PlacesReplay::kCarry;
}

}  // namespace

PlacesCheck CheckPlaces() {
  PlacesCheck check;
  check.way = CheckPlacesInto(check);
  return check;
}

void BeginPlacesReplay(const PlacesCheck& check) {
  UndoPlacesState& s = gUndoPlaces;
  const std::vector<std::vector<uint8_t>>& carried = check.carried;
  s.carried = carried;
  for (int l = 0; l < kMaxLayers; ++l) {
    s.found[l].clear();
    s.foundAsLeft[l].clear();
    const LayerPlaces& r = s.record[l];
    if (!r.inRecord || !IsLoadedLayer(l)) continue;
    const LayerRecord& L = gLayer[l];
    const size_t n = L.groups.size();
    s.foundCell[l] = CellOfLayer(L);
    const std::vector<uint8_t>* exactly =
        static_cast<size_t>(l) < check.exactlyAsLeft.size() ? &check.exactlyAsLeft[l] : nullptr;
    if (static_cast<size_t>(l) >= carried.size() || carried[l].size() != n || r.left.size() != n || !exactly ||
        exactly->size() != n) {
      s.found[l] = PlacesOfLayer(l);
      continue;
    }
    // Only the groups it moves are read at its end. Those still as the
    // record left them are not copied: what it left serves as what it
    // found (a replay of a whole layer would copy the layer anew).
    const TableByGroup table = HydrogensByGroup(L);
    s.found[l].resize(n);
    s.foundAsLeft[l].assign(n, 0);
    // (A group the record moved but the replay does not carry, one whose
    // hydrogens alone the command changed, has its atoms put back too.)
    for (size_t g = 0; g < n; ++g) {
      if (!carried[l][g] && !(g < r.moved.size() && r.moved[g])) continue;
      if ((*exactly)[g]) s.foundAsLeft[l][g] = 1;
      else TakePlacesOfGroup(L, table, g, s.found[l][g]);
    }
  }
}

void EndPlacesReplay() {
  UndoPlacesState& s = gUndoPlaces;
  for (int l = 0; l < kMaxLayers; ++l) {
    LayerPlaces& r = s.record[l];
    if (!r.inRecord || !IsLoadedLayer(l)) continue;
    LayerRecord& L = gLayer[l];
    const size_t n = L.groups.size();
    std::vector<GroupPlaces>& found = s.found[l];
    if (found.size() != n || r.left.size() != n || s.carried.size() != kMaxLayers || s.carried[l].size() != n) {
      ForgetRecord();
      return;
    }
    // The table's entries by group, found in one pass (a whole layer's
    // replay visits every group).
    const TableByGroup table = HydrogensByGroup(L);
    const std::vector<uint8_t>& asLeft = s.foundAsLeft[l];
    const auto foundAsLeft = [&asLeft](size_t g) { return g < asLeft.size() && asLeft[g]; };
    // Atoms that had not moved since the record: exactly the other side's.
    for (size_t g = 0; g < n; ++g) {
      if (!r.moved[g] || r.left[g].heavy < 0) continue;
      const GroupPlaces &was = r.left[g], &then = r.other[g], &before = foundAsLeft(g) ? r.left[g] : found[g];
      GroupRecord& G = *L.groups[g];
      if (was.coords.size() == then.coords.size()) {
        // Atom by atom: an atom placed again since (a carbonyl O rebuilt
        // towards a residue added after it) may by chance keep one of its
        // coordinates, and stays where the replay carried it.
        const size_t m = std::min({G.coords.size(), before.coords.size(), was.coords.size()}) / 3 * 3;
        for (size_t i = 0; i < m; i += 3)
          if (std::equal(before.coords.begin() + i, before.coords.begin() + i + 3, was.coords.begin() + i,
                         SameCoordinate))
            std::copy(then.coords.begin() + i, then.coords.begin() + i + 3, G.coords.begin() + i);
      }
      // The hydrogens of the table, by carrier and name.
      for (uint32_t k = table.first[g]; k < table.first[g + 1]; ++k) {
        PolarHydrogen& h = L.polarHydrogens[table.entries[k]];
        const PolarHydrogen* a = SameHydrogenAs(before.hydrogens, h);
        const PolarHydrogen* b = SameHydrogenAs(was.hydrogens, h);
        const PolarHydrogen* c = SameHydrogenAs(then.hydrogens, h);
        if (a && b && c && std::equal(a->coords, a->coords + 3, b->coords, SameCoordinate))
          std::copy(c->coords, c->coords + 3, h.coords);
      }
    }
    if (SameCellPlace(s.foundCell[l], r.leftCell)) {
      L.cellMove = r.otherCell.move;
      L.cellMoved = r.otherCell.moved;
      L.cellLost = r.otherCell.lost;
    }
    // Turned round: the replay's two sides.
    r.moved = s.carried[l];
    for (size_t g = 0; g < n; ++g) {
      if (!r.moved[g]) r.other[g] = GroupPlaces{};
      else if (foundAsLeft(g)) std::swap(r.other[g], r.left[g]);  // the left side's room, for KeepPlacesLeft
      else r.other[g] = std::move(found[g]);
    }
    r.otherCell = s.foundCell[l];
    r.leftCell = CellOfLayer(L);
    r.movedGroupGone = false;
    found.clear();
    s.foundAsLeft[l].clear();
  }
  s.carried.clear();
  KeepFramesLeft();
}

namespace {

// Whether the entries of group g in the layer's table are, in table order,
// those places holds, each where it holds it: a hydrogen placed again since
// at its place (a placement around a loop reaching it, its arithmetic
// coming out a last bit apart) has not moved, as a heavy atom has not.
bool HydrogensOfGroupAre(const LayerRecord& L, const TableByGroup& table, size_t g, const GroupPlaces& places) {
  const uint32_t *from = table.entries.data() + table.first[g], *to = table.entries.data() + table.first[g + 1];
  return std::equal(from, to, places.hydrogens.begin(), places.hydrogens.end(), [&L](uint32_t e, const PolarHydrogen& h) {
    const PolarHydrogen& a = L.polarHydrogens[e];
    return a.atom == h.atom && std::strncmp(a.name, h.name, sizeof a.name) == 0 &&
           std::equal(a.coords, a.coords + 3, h.coords, SameCoordinate);
  });
}

// The groups whose hydrogens a replay gives back: those the record moves
// and those whose hydrogens alone its two sides hold differently (a
// residue across the move's edge, its amide hydrogen placed again).
bool GivesBackHydrogens(const LayerPlaces& r, size_t g) {
  if (g < r.moved.size() && r.moved[g]) return true;
  const std::vector<PolarHydrogen>& left = r.left[g].hydrogens;
  return g < r.otherHydrogens.size() &&
         !std::equal(left.begin(), left.end(), r.otherHydrogens[g].begin(), r.otherHydrogens[g].end(), SameHydrogen);
}

// The layer as it stands can be judged group by group against the record.
bool TableFitsRecord(const LayerPlaces& r, int l, const TableByGroup& table) {
  return IsLoadedLayer(l) && r.left.size() == gLayer[l].groups.size() && r.otherHydrogens.size() == r.left.size() &&
         table.entries.size() == gLayer[l].polarHydrogens.size();
}

}  // namespace

bool HydrogensAsLeft() {
  const UndoPlacesState& s = gUndoPlaces;
  if (!s.kept) return false;
  for (int l = 0; l < kMaxLayers; ++l) {
    const LayerPlaces& r = s.record[l];
    if (!r.inRecord) continue;
    if (!IsLoadedLayer(l)) return false;
    const TableByGroup table = HydrogensByGroup(gLayer[l]);
    if (!TableFitsRecord(r, l, table)) return false;
    for (size_t g = 0; g < r.left.size(); ++g)
      if (GivesBackHydrogens(r, g) && !HydrogensOfGroupAre(gLayer[l], table, g, r.left[g])) return false;
  }
  return true;
}

std::vector<std::vector<uint8_t>> GroupsWithHydrogensChangedSince() {
  const UndoPlacesState& s = gUndoPlaces;
  std::vector<std::vector<uint8_t>> changed(kMaxLayers);
  if (!s.kept) return changed;
  for (int l = 0; l < kMaxLayers; ++l) {
    const LayerPlaces& r = s.record[l];
    if (!r.inRecord || !IsLoadedLayer(l)) continue;
    const TableByGroup table = HydrogensByGroup(gLayer[l]);
    if (!TableFitsRecord(r, l, table)) continue;
    for (size_t g = 0; g < r.left.size(); ++g)
      if (!GivesBackHydrogens(r, g) && !HydrogensOfGroupAre(gLayer[l], table, g, r.left[g])) {
        changed[l].resize(r.left.size(), 0);
        changed[l][g] = 1;
      }
  }
  return changed;
}

void NoteHydrogensBeforeReplay() {
  UndoPlacesState& s = gUndoPlaces;
  for (int l = 0; l < kMaxLayers; ++l) {
    std::vector<std::vector<PolarHydrogen>>& found = s.foundHydrogens[l];
    found.clear();
    if (!s.record[l].inRecord || !IsLoadedLayer(l)) continue;
    const LayerRecord& L = gLayer[l];
    const TableByGroup table = HydrogensByGroup(L);
    found.swap(s.hydrogenRoom[l]);
    found.resize(L.groups.size());
    for (size_t g = 0; g < found.size(); ++g) {
      found[g].clear();
      found[g].reserve(table.first[g + 1] - table.first[g]);
      for (uint32_t k = table.first[g]; k < table.first[g + 1]; ++k)
        found[g].push_back(L.polarHydrogens[table.entries[k]]);
    }
  }
}

void PutBackOtherHydrogens(const std::vector<std::vector<uint8_t>>& keep) {
  const UndoPlacesState& s = gUndoPlaces;
  if (!s.kept) return;
  for (int l = 0; l < kMaxLayers; ++l) {
    const LayerPlaces& r = s.record[l];
    if (!r.inRecord || !IsLoadedLayer(l) || r.otherHydrogens.size() != gLayer[l].groups.size()) continue;
    const std::vector<uint8_t>* kept = static_cast<size_t>(l) < keep.size() && keep[l].size() == r.otherHydrogens.size()
                                           ? &keep[l]
                                           : nullptr;
    // In the table's own room when every group takes the other side's
    // entries (the other side's has as many when nothing changed since);
    // the entries of the groups that keep theirs are taken first.
    std::vector<PolarHydrogen>& table = gLayer[l].polarHydrogens;
    std::vector<std::vector<PolarHydrogen>> own;
    if (kept) {
      own.resize(kept->size());
      for (const PolarHydrogen& h : table)
        if (h.group < kept->size() && (*kept)[h.group]) own[h.group].push_back(h);
    }
    table.clear();
    for (size_t g = 0; g < r.otherHydrogens.size(); ++g)
      for (PolarHydrogen h : kept && (*kept)[g] ? own[g] : r.otherHydrogens[g]) {
        h.group = static_cast<uint32_t>(g);
        table.push_back(h);
      }
    std::vector<HBondRecord>().swap(gLayer[l].hbonds);
  }
}

void KeepPlacesLeft() {
  UndoPlacesState& s = gUndoPlaces;
  if (!s.kept) return;
  for (int l = 0; l < kMaxLayers; ++l) {
    LayerPlaces& r = s.record[l];
    std::vector<std::vector<PolarHydrogen>> found = std::move(s.foundHydrogens[l]);
    s.foundHydrogens[l].clear();
    if (!r.inRecord) continue;
    if (!IsLoadedLayer(l) || r.left.size() != gLayer[l].groups.size() || found.size() != r.left.size()) {
      ForgetRecord();
      return;
    }
    TakePlacesOfLayer(l, r.left);
    r.otherHydrogens.swap(found);
    s.hydrogenRoom[l] = std::move(found);
  }
}
