// Mutation and rotamer application (see mutation.h).
//
// + Discard after a change of type also puts back the old atom records
//   (names, B-factors, occupancies) as they were, not rebuilt ones.
// + The residue's hydrogens of the layer's table: the backbone's stay where
//   they are while the mutation is pending; the side chain's follow each
//   rotamer of the same type, or, for another type, give way to those
//   Build > Add Hydrogens gives the new side chain; Discard puts every one
//   back as it was.
#include "build/mutation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "build/build_hooks.h"
#include "build/exclusion_lists.h"
#include "build/force_field_params.h"
#include "build/carbon_hydrogens.h"
#include "build/hydrogens.h"
#include "build/topology.h"
#include "build/topology_assign.h"
#include "build/topology_reader.h"
#include "model/alerts.h"
#include "model/change_mark_watch.h"
#include "build/rotamer_contacts.h"
#include "build/torsion_edit.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/group_spheres.h"
#include "model/hbond_typing.h"
#include "model/hbonds.h"
#include "model/hydrogen_edits.h"
#include "model/hydrogen_names.h"
#include "model/number_format.h"
#include "model/pdb_reader.h"
#include "model/progress_clock.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"
#include "toolbox/dialogs.h"

char gMutationOldCode = 0;
int gMutationRotamerChoice = -1;
uint8_t gMutationSameType = 0;
char gSavedResidueName[4] = {0, 0, 0, 0};
int gSavedSideChainCount = 0;
Point3 gSavedGroupCoords[20];
int gRotamerClass = 0;
uint32_t gRotamerFirst = 0;
int gRotamerCount = 0;
int gRotamerIndex = 0;
int16_t gRotamerScore = 0;

namespace {

// The bonded parameters the placements read, loaded for as long as one
// lasts and released after it when they were not loaded before.
class BondedParamsHeld {
 public:
  BondedParamsHeld() {
    ForceFieldParams& p = gForceFieldParams;
    wasLoaded_ = p.bondsLoaded && p.anglesLoaded && p.impropersLoaded && p.torsionsLoaded;
    if (!p.bondsLoaded) LoadBondParams();
    if (!p.anglesLoaded) LoadAngleParams();
    if (!p.impropersLoaded) LoadImproperParams();
    if (!p.torsionsLoaded) LoadTorsionParams();
  }
  ~BondedParamsHeld() {
    if (!wasLoaded_) ReleaseAssignmentData();
  }
  BondedParamsHeld(const BondedParamsHeld&) = delete;
  BondedParamsHeld& operator=(const BondedParamsHeld&) = delete;

 private:
  bool wasLoaded_ = false;
};

constexpr int kMutateTool = 7;
constexpr uint32_t kMutationPopUpBusy = 0x10;  // gDrawingBusy while the pop-up is up
constexpr int kSavedAtoms = 20;

RotamerRange gRange;                     // the range SelectRotamerRange chose
std::vector<AtomInfo> gSavedAtomInfos;
// The force field's hydrogens in the residue's slots before the mutation,
// from its CA as gSavedGroupCoords; unplaced ones unplaced.
std::vector<Point3> gSavedSlotCoords;
// The residue's hydrogens of the table when the mutation began, their
// places minus the CA position, for Discard and for the side chain of a
// new rotamer of the same type.
std::vector<PolarHydrogen> gSavedHydrogens;
// The layer held hydrogens when the mutation began: a new side chain gets
// its own.
bool gMutationWithHydrogens = false;
// The N-terminal group before the residue when the mutation began, its
// hydrogens' places minus the CA position (empty when there is none), and
// whether the mutation made the group over for a proline or from one:
// Discard then puts it and the N's own hydrogen back.
std::vector<Point3> gSavedTerminalGroup;
bool gTerminalGroupFitted = false;
// The thiol hydrogens of the other cysteines when the mutation began: a
// rotamer bonded to one of them for a while gives its hydrogen back when
// the mutation ends with that cysteine free.
ThiolHydrogens gMutationThiols;
// What the pending mutation's marks are judged against: what a save of
// the layer would write as the mutation began, or what a save during it
// wrote (an unmarked layer is as its file), with the layer's mark of
// changes then, and its count of marks after the mutation's own last
// mark. An action of the mutation (the pop-up's choice, a rotamer step,
// Discard) that leaves the layer as that text gives the mark back, so
// that a layer no longer differing from its file does not ask to be
// saved; another command's mark during the mutation keeps it.
struct MarkBefore {
  bool kept = false;
  uint8_t unsavedChanges = 0;
  uint64_t changeMarks = 0;
  uint64_t ownMarks = 0;
  std::string text;
} gMarkBefore;

// The amino-acid pop-up is open, its choice not yet made.
bool gMutationChoiceAwaited = false;

// Before an action of the mutation: as it begins, or on a layer a save
// left unmarked since, the layer as it stands is what its marks are judged
// against; a mark since the mutation's last that is not its own keeps
// every later one.
void KeepMarkBefore(int layer, bool begins) {
  const LayerRecord& L = gLayer[layer];
  MarkBefore& m = gMarkBefore;
  if (begins || !L.unsavedChanges) {
    m = {true, L.unsavedChanges, L.changeMarks, 0, LayerSavedText(layer)};
    return;
  }
  const bool noneSince = L.unsavedChanges == m.unsavedChanges && L.changeMarks == m.changeMarks;
  if (!noneSince && (m.ownMarks == 0 || L.changeMarks != m.ownMarks)) m.kept = false;
}

// After an action of the mutation: the layer is marked changed unless what
// a save writes is as it was before the mutation's marks (the tables built
// from the model are built again all the same).
void MarkMutationChanged(int layer) {
  LayerRecord& L = gLayer[layer];
  MarkBefore& m = gMarkBefore;
  MarkLayerChanged(layer);
  if (m.kept && LayerSavedText(layer) == m.text) {
    L.unsavedChanges = m.unsavedChanges;
    L.changeMarks = m.changeMarks;
    m.ownMarks = 0;
  } else {
    m.ownMarks = L.changeMarks;
  }
}

void ForgetMarkBefore() { gMarkBefore = {}; }

constexpr uint32_t kSetAside = 0xFFFFFFFFu;  // a group index no table entry has

bool PlacedCoords(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

GroupRecord* MutationGroup() {
  if (!IsLoadedLayer(gMutationLayer)) return nullptr;
  LayerRecord& L = gLayer[gMutationLayer];
  if (gMutationGroup < 0 || gMutationGroup >= L.groupCount()) return nullptr;
  return L.groups[gMutationGroup].get();
}

const AminoAcidEntry& EntryOfCode(char code) {
  const int index = FindAminoAcidByCode(code);
  return AminoAcidTable[index < 0 ? 0 : index];
}

// The angles of the backbone frame (CA, N, C); false when an atom is
// unplaced or the three are collinear.
bool BackboneFrame(const Point3& ca, const Point3& n, const Point3& c, double& ax, double& ay, double& az) {
  for (const Point3* p : {&ca, &n, &c})
    if (IsUnplaced(p->x) || IsUnplaced(p->y) || IsUnplaced(p->z)) return false;
  const Point3 normal = Cross(n - ca, c - ca);
  if (!(Length(normal) > 1e-6 * std::max(1.0, Length(n - ca) * Length(c - ca)))) return false;
  ComputeFrameAngles(ca, n, c, ax, ay, az);
  return true;
}

bool GroupFrame(const GroupRecord& g, double& ax, double& ay, double& az) {
  if (g.atomCount < 4) return false;
  return BackboneFrame(Point3(g.atom(1)), Point3(g.atom(0)), Point3(g.atom(2)), ax, ay, az);
}

// Step 1 of a mutation and of Discard: the group's H-bond records go, and
// with hydrogens in the table (which the residue's changes renumber) the
// whole H-bond table; the hydrogens themselves stay.
void DropGroupContacts(int layer, int group) {
  LayerRecord& L = gLayer[layer];
  if (!L.hbonds.empty()) RemoveGroupHBonds(layer, group);
  if (!L.polarHydrogens.empty()) FreeLayerHBonds(layer);
  L.flags |= kLayerRebuildHydrogens;
}

// Maps points saved minus the old CA onto the backbone as it is now: the
// saved frame (CA, N, C) onto the current one.
class SavedFrame {
 public:
  explicit SavedFrame(const GroupRecord& g) : ca_(g.atom(1)) {
    const Point3 origin(0, 0, 0);
    frames_ = BackboneFrame(origin, gSavedGroupCoords[0], gSavedGroupCoords[2], sx_, sy_, sz_) &&
              GroupFrame(g, cx_, cy_, cz_);
  }
  Point3 Now(const Point3& saved) const {
    return frames_ ? MapFromLocalFrame(MapToLocalFrame(saved, Point3(0, 0, 0), sx_, sy_, sz_), ca_, cx_, cy_, cz_)
                   : saved + ca_;
  }

 private:
  Point3 ca_;
  bool frames_ = false;
  double sx_ = 0, sy_ = 0, sz_ = 0, cx_ = 0, cy_ = 0, cz_ = 0;
};

bool IsSideChainHydrogen(const PolarHydrogen& h, int group) {
  return h.group == static_cast<uint32_t>(group) && h.atom >= 4;
}

template <typename Drop>
void EraseHydrogensWhere(int layer, Drop drop) {
  std::vector<PolarHydrogen>& t = gLayer[layer].polarHydrogens;
  t.erase(std::remove_if(t.begin(), t.end(), drop), t.end());
}

// The force field's name of a new residue's topology: a Lys and a free Cys
// protonated, a His as the tautomer its surroundings favour.
std::string NewResidueTopology(int layer, int group) {
  const GroupRecord& g = *gLayer[layer].groups[group];
  std::string name(g.resName, strnlen(g.resName, 3));
  if (g.code == 'K') return name + 'H';
  if (g.code == 'C') return (g.flags & kGroupDisulfide) ? name + (g.disulfidePartner > group ? '1' : '2') : name + 'H';
  if (g.code == 'H') return name + ChooseHisTautomer(layer, group);
  return name;
}

}  // namespace

namespace {

// The force field's hydrogens of the amino acid as Add Hydrogens places
// them on its atoms as they stand (from the residue's own topology), as
// table entries named by the topology; `read` false, and none, when the
// force-field files cannot give the topology.
std::vector<PolarHydrogen> PlacedForceFieldHydrogens(int layer, int group, bool& read) {
  LayerRecord& L = gLayer[layer];
  GroupRecord& g = *L.groups[group];
  const BondedParamsHeld params;
  char savedName[12];
  std::memcpy(savedName, g.resName, sizeof savedName);
  Topology topology;
  topology.name = NewResidueTopology(layer, group);
  std::memcpy(g.resName, topology.name.c_str(), std::min<size_t>(topology.name.size(), 4));
  std::vector<AtomInfo>& infos = L.atomInfos[group];
  // A cysteine freed since the topologies were assigned (they left its
  // bonded sulfur no hydrogen slot, or a slot without a name) takes the
  // named slots of a thiol for the placement; it gets back the count of
  // slots it had after it (the next assignment gives it those of its state).
  const int aa = FindAminoAcidByCode(g.code);
  const int ownSlots = g.hydrogenCount;
  if (g.code == 'C' && !(g.flags & (kGroupDisulfide | kGroupMetalCys)) && aa >= 0) {
    const int hydrogens = AminoAcidTable[aa].hydrogenCount;
    if (g.hydrogenCount != hydrogens) {
      ResizeGroupAtoms(g, infos, g.atomCount, hydrogens);
      L.flags |= kLayerRebuildTopologies;
    }
    for (int h = 0; h < hydrogens && g.atomCount + h < static_cast<int>(infos.size()); ++h) {
      AtomInfo& info = infos[static_cast<size_t>(g.atomCount + h)];
      std::memcpy(info.name, AminoAcidTable[aa].atoms[AminoAcidTable[aa].sideChainCount + h].name, 4);
      info.name[4] = 0;
      info.element = kElementH;
    }
  }
  // A His names the slot after its amide H by the nitrogen the tautomer
  // chosen puts the ring hydrogen on, for the placement; the slot keeps
  // the name the last assignment gave it, and a place only on that
  // nitrogen.
  const bool ring = g.code == 'H' && (g.resName[3] == 'A' || g.resName[3] == 'B') &&
                    static_cast<int>(infos.size()) > g.atomCount + 1;
  char ringName[sizeof infos[0].name] = {};
  if (ring) {
    std::memcpy(ringName, infos[g.atomCount + 1].name, sizeof ringName);
    std::memcpy(infos[g.atomCount + 1].name, g.resName[3] == 'B' ? " HE2" : " HD1", 5);
  }
  std::vector<std::string> errors;
  gTopologyErrors = &errors;
  read = gForceFieldParams.bondsLoaded && gForceFieldParams.anglesLoaded && ReadTopology(layer, group, topology) == 0 &&
         topology.atomCount == std::min<int>(g.atomCount + g.hydrogenCount, static_cast<int>(infos.size()));
  gTopologyErrors = nullptr;
  std::vector<PolarHydrogen> entries;
  if (read) {
    const int32_t ownTopology = g.topology;
    gTopologies.push_back(std::move(topology));
    g.topology = static_cast<int32_t>(gTopologies.size() - 1);
    ClearHydrogenSlots(layer, group);
    PlaceGroupHydrogens(layer, group);
    gTopologies.pop_back();
    g.topology = ownTopology;
    entries = GroupHydrogenEntries(layer, group);
  }
  if (ring) {
    // The slot placed for the other nitrogen's hydrogen keeps no place
    // under its name: the next assignment places it for its tautomer.
    if (read && std::strncmp(infos[g.atomCount + 1].name, ringName, 4) != 0)
      StorePoint(g.atom(g.atomCount + 1), Point3(kNoPosition, kNoPosition, kNoPosition));
    std::memcpy(infos[g.atomCount + 1].name, ringName, sizeof ringName);
  }
  if (g.hydrogenCount != ownSlots) ResizeGroupAtoms(g, infos, g.atomCount, ownSlots);
  std::memcpy(g.resName, savedName, sizeof savedName);
  return entries;
}

// The force field's hydrogens of the amino acid's side chain (and with
// `amide` its amide hydrogen) on the carriers that hold none in the table
// (and are marked in `only`, unless it is empty), named as the layer names
// its hydrogens.
void AddForceFieldHydrogens(int layer, int group, bool amide, HydrogenNaming naming, const std::vector<char>& only) {
  LayerRecord& L = gLayer[layer];
  const GroupRecord& g = *L.groups[group];
  bool read = false;
  const std::vector<PolarHydrogen> entries = PlacedForceFieldHydrogens(layer, group, read);
  if (!read) return;
  // Carriers whose hydrogens the table holds (a file's) keep theirs.
  std::vector<char> held(static_cast<size_t>(g.atomCount), 0);
  for (size_t e : GroupHydrogenEntries(L, group))
    if (L.polarHydrogens[e].atom < static_cast<uint32_t>(g.atomCount)) held[L.polarHydrogens[e].atom] = 1;
  // Named as the layer names its hydrogens (HE21 or 1HE2).
  for (PolarHydrogen h : entries) {
    if (!PlacedCoords(h.coords) || !(h.atom >= 4 || (amide && h.atom == 0))) continue;
    if (h.atom < static_cast<uint32_t>(g.atomCount) && held[h.atom]) continue;
    if (!only.empty() && !(h.atom < only.size() && only[h.atom])) continue;
    std::memcpy(h.name, HydrogenNameFor(h.name, naming, PolarHydrogenSite(entries, h)).c_str(), 4);
    L.polarHydrogens.push_back(h);
  }
}

// The side chain's hydrogens (see AddSideChainHydrogens) on the atoms
// marked in `only`, or on every atom when it is empty.
void GiveSideChainHydrogens(int layer, int group, bool amide, const std::vector<char>& only) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return;
  LayerRecord& L = gLayer[layer];
  const GroupRecord& g = *L.groups[group];
  if (g.code == 'X' || FindAminoAcidByCode(g.code) < 0) return;
  const HydrogenNaming naming = LayerHydrogenNaming(L);
  // A proline has no polar hydrogen, but its ring carbons carry theirs.
  if (g.hydrogenCount > 0) AddForceFieldHydrogens(layer, group, amide, naming, only);
  // A layer with hydrogens on its carbons gives the new side chain its own.
  if (LayerCarriesCarbonHydrogens(layer)) AddCarbonHydrogens(layer, group, naming, only);
}

}  // namespace

void AddSideChainHydrogens(int layer, int group, bool amide) { GiveSideChainHydrogens(layer, group, amide, {}); }

void AddBuiltAtomHydrogens(int layer, int group, const std::vector<char>& built) {
  if (!built.empty()) GiveSideChainHydrogens(layer, group, false, built);
}

namespace {

// PlaceBuiltHydrogensAgain with the group's entries of the table.
void PlaceGroupBuiltHydrogensAgain(int layer, int group, const std::vector<size_t>& entries) {
  LayerRecord& L = gLayer[layer];
  const GroupRecord& g = *L.groups[group];
  if (g.code == 'X' || g.hydrogenCount <= 0 || FindAminoAcidByCode(g.code) < 0) return;
  // The side chain's carriers of one hydrogen, the table's of them built by
  // the program (no B-factor of their own).
  std::vector<int> count(static_cast<size_t>(g.atomCount), 0);
  std::vector<size_t> built(static_cast<size_t>(g.atomCount), SIZE_MAX);
  for (size_t e : entries) {
    const PolarHydrogen& h = L.polarHydrogens[e];
    if (h.atom < 4 || h.atom >= static_cast<uint32_t>(g.atomCount)) continue;
    ++count[h.atom];
    if (h.bfactor == kNoBFactor) built[h.atom] = e;
  }
  bool any = false;
  for (int c = 4; c < g.atomCount; ++c) any = any || (count[c] == 1 && built[c] != SIZE_MAX);
  if (!any) return;
  bool read = false;
  const std::vector<PolarHydrogen> placed = PlacedForceFieldHydrogens(layer, group, read);
  std::vector<int> slots(static_cast<size_t>(g.atomCount), 0);
  for (const PolarHydrogen& h : placed)
    if (h.atom < static_cast<uint32_t>(g.atomCount)) ++slots[h.atom];
  // A histidine's one ring hydrogen, built by the program, goes to the
  // nitrogen its surroundings now favour (the tautomer Add Hydrogens
  // chooses), under that nitrogen's name; the next assignment takes the
  // tautomer from it. A tautomer its residue name fixes stays.
  constexpr uint32_t kND1 = 6, kNE2 = 9;
  if (g.code == 'H' && !FixedHisTautomer(g) && g.atomCount > static_cast<int>(kNE2) &&
      count[kND1] + count[kNE2] == 1) {
    const uint32_t was = count[kND1] ? kND1 : kNE2, now = was == kND1 ? kNE2 : kND1;
    for (const PolarHydrogen& h : placed) {
      if (h.atom != now || slots[now] != 1 || built[was] == SIZE_MAX || !PlacedCoords(h.coords)) continue;
      PolarHydrogen& moved = L.polarHydrogens[built[was]];
      moved.atom = now;
      std::memcpy(moved.name, HydrogenNameFor(h.name, LayerHydrogenNaming(L), HydrogenSite::kSingle).c_str(), 4);
      moved.name[4] = 0;
      std::memcpy(moved.coords, h.coords, sizeof h.coords);
      std::swap(built[was], built[now]);
      L.flags |= kLayerRebuildTopologies;
    }
  }
  for (const PolarHydrogen& h : placed) {
    const uint32_t c = h.atom;
    if (c < 4 || c >= static_cast<uint32_t>(g.atomCount) || count[c] != 1 || slots[c] != 1 || built[c] == SIZE_MAX ||
        !PlacedCoords(h.coords))
      continue;
    std::memcpy(L.polarHydrogens[built[c]].coords, h.coords, sizeof h.coords);
  }
}

}  // namespace

void PlaceBuiltHydrogensAgain(int layer, int group) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return;
  PlaceGroupBuiltHydrogensAgain(layer, group, GroupHydrogenEntries(gLayer[layer], group));
}

void PlaceBuiltHydrogensAgain(int layer, const std::vector<int>& groups) {
  if (!IsLoadedLayer(layer) || groups.empty()) return;
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  // The table's entries by group, found in one pass: below they change
  // places (and a histidine's ring hydrogen its nitrogen), never groups.
  std::vector<std::vector<size_t>> entries(static_cast<size_t>(n));
  for (size_t e = 0; e < L.polarHydrogens.size(); ++e)
    if (L.polarHydrogens[e].group < static_cast<uint32_t>(n)) entries[L.polarHydrogens[e].group].push_back(e);
  HydrogenScoringGrid scoring(layer);
  // The bonded parameters each placement reads stay loaded to the end,
  // instead of being read and freed again for every group.
  const BondedParamsHeld params;
  // Work that passes a second (most residues of a large layer) shows the
  // progress box; it runs to its end, as the hydrogens must stand where the
  // atoms now are.
  ProgressClock clock(0.5);
  long done = 0;
  for (int g : groups) {
    if (g >= 0 && g < n) PlaceGroupBuiltHydrogensAgain(layer, g, entries[static_cast<size_t>(g)]);
    clock.Report(32, static_cast<long>(groups.size()), ++done);
  }
  clock.Close();
}

double BuiltHydrogenReach() {
  // A hydrogen stands at most 1.2 A from its carrier; its place is chosen
  // by the acceptors within the H-bond distance of it and the atoms within
  // its clash distance.
  return 1.2 + std::max(gHBondMaxDistH + gHBondToleranceH, 2.3);
}

void PlaceBuiltHydrogensNear(int layer, std::vector<double> points, const std::vector<uint8_t>* kept) {
  if (!IsLoadedLayer(layer) || points.empty() || !LayerHasOwnHydrogens(layer)) return;
  const double reach = BuiltHydrogenReach();
  SpatialGrid grid;
  BuildSpatialGrid(grid, std::move(points), reach);
  const LayerRecord& L = gLayer[layer];
  std::vector<int> near;
  for (int g = 0; g < L.groupCount(); ++g) {
    if (kept && static_cast<size_t>(g) < kept->size() && (*kept)[static_cast<size_t>(g)]) continue;
    const GroupRecord& G = *L.groups[g];
    if (!IsAminoAcidGroup(G)) continue;
    bool reached = false;
    for (int a = 0; a < G.atomCount && !reached && 3 * static_cast<size_t>(a) + 2 < G.coords.size(); ++a)
      VisitPointsWithin(grid, G.atom(a), reach, [&reached](uint32_t, double) {
        reached = true;
        return false;
      });
    if (reached) near.push_back(g);
  }
  PlaceBuiltHydrogensAgain(layer, near);
}

HeavyAtomsBefore::HeavyAtomsBefore(int layer, const std::vector<int>& groups) : layer_(layer) {
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  for (int g : groups) {
    if (g < 0 || g >= L.groupCount()) continue;
    const GroupRecord& G = *L.groups[g];
    records_.push_back(&G);
    indices_.push_back(g);
    const size_t n = 3 * static_cast<size_t>(std::min<int>(G.atomCount, static_cast<int>(G.coords.size() / 3)));
    heavy_.emplace_back(G.coords.begin(), G.coords.begin() + static_cast<std::ptrdiff_t>(n));
  }
}

std::vector<double> HeavyAtomsBefore::Changed() const {
  std::vector<double> points;
  if (!IsLoadedLayer(layer_)) return points;
  const LayerRecord& L = gLayer[layer_];
  std::vector<const GroupRecord*> now;
  for (size_t k = 0; k < records_.size(); ++k) {
    // Where the group is now: at its old index unless groups were inserted
    // or removed meanwhile; gone, its atoms where they stood.
    int g = indices_[k];
    if (g >= L.groupCount() || L.groups[g].get() != records_[k]) {
      if (now.empty())
        for (const auto& group : L.groups) now.push_back(group.get());
      const auto found = std::find(now.begin(), now.end(), records_[k]);
      g = found == now.end() ? -1 : static_cast<int>(found - now.begin());
    }
    const std::vector<double>& was = heavy_[k];
    if (g < 0) {
      points.insert(points.end(), was.begin(), was.end());
      continue;
    }
    const GroupRecord& G = *L.groups[g];
    const size_t n = 3 * static_cast<size_t>(std::min<int>(G.atomCount, static_cast<int>(G.coords.size() / 3)));
    const bool sameCount = n == was.size();
    for (size_t i = 0; i < std::max(n, was.size()); i += 3) {
      if (sameCount && std::equal(was.begin() + static_cast<std::ptrdiff_t>(i),
                                  was.begin() + static_cast<std::ptrdiff_t>(i + 3), &G.coords[i]))
        continue;
      if (i < was.size()) points.insert(points.end(), &was[i], &was[i] + 3);
      if (i < n) points.insert(points.end(), &G.coords[i], &G.coords[i] + 3);
    }
  }
  return points;
}

void RenewResidueHydrogens(int layer, int group, const char* was) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return;
  LayerRecord& L = gLayer[layer];
  const GroupRecord& g = *L.groups[group];
  // To or from a glycine the CA's hydrogens change names (HA2 HA3, HA):
  // they are made again with the others of the new residue.
  const bool glycine = (g.code == 'G' || std::strncmp(was, "GLY", 3) == 0) && LayerCarriesCarbonHydrogens(layer);
  const bool hasCb = g.atomCount > 4 && PlacedCoords(g.atom(4));
  const Point3 cb = hasCb ? Point3(g.atom(4)) : Point3();
  std::vector<size_t> drop;
  bool amide = g.code != 'P';
  for (size_t e : GroupHydrogenEntries(L, group)) {
    const PolarHydrogen& h = L.polarHydrogens[e];
    const bool goes = h.atom >= 4 || (h.atom == 0 && g.code == 'P') ||
                      (h.atom == 1 && (glycine || (hasCb && Distance(Point3(h.coords), cb) < 1.2)));
    if (goes) drop.push_back(e);
    else if (h.atom == 0) amide = false;
  }
  EraseHydrogenEntries(layer, std::move(drop));
  AddSideChainHydrogens(layer, group, amide);
}

namespace {

// The residue's side-chain hydrogens after its side chain changed while the
// mutation is pending: of the same type, the saved ones moved with their
// carriers; of another type, those of the new side chain. The backbone's
// stay where they are, except an amide hydrogen a proline has no room for
// and a glycine's CA hydrogen where the new CB now is.
void RefreshSideChainHydrogens() {
  GroupRecord* g = MutationGroup();
  if (!g) return;
  // An N-terminal group goes with the N it stands on, whether or not the
  // layer holds other hydrogens: a proline's NH2+ or another's NH3+.
  if (!gSavedTerminalGroup.empty() && (g->code == 'P' || std::strncmp(gSavedResidueName, "PRO", 3) == 0) &&
      gBuildHooks.FitNTerminalGroup) {
    gBuildHooks.FitNTerminalGroup(gMutationLayer, gMutationGroup);
    gTerminalGroupFitted = true;
  }
  if (!gMutationWithHydrogens) return;
  const int layer = gMutationLayer, group = gMutationGroup;
  LayerRecord& L = gLayer[layer];
  const uint32_t own = static_cast<uint32_t>(group);
  if (gMutationSameType) {
    EraseHydrogensWhere(layer, [&](const PolarHydrogen& h) { return IsSideChainHydrogen(h, group); });
    // The side chain as it was, on the backbone as it is, and its hydrogens
    // with it; then each goes with its carrier to the new rotamer.
    const SavedFrame frame(*g);
    std::vector<double> before = g->coords;
    for (int i = 4; i < g->atomCount && i < kSavedAtoms; ++i) StorePoint(&before[3 * static_cast<size_t>(i)], frame.Now(gSavedGroupCoords[i]));
    for (PolarHydrogen& h : L.polarHydrogens)
      if (h.group == own) h.group = kSetAside;
    for (PolarHydrogen h : gSavedHydrogens) {
      if (h.atom < 4) continue;
      h.group = own;
      StorePoint(h.coords, frame.Now(Point3(h.coords)));
      L.polarHydrogens.push_back(h);
    }
    MoveHydrogensWithCarriers(layer, group, before);
    for (PolarHydrogen& h : L.polarHydrogens)
      if (h.group == kSetAside) h.group = own;
  } else {
    RenewResidueHydrogens(layer, group, gSavedResidueName);
  }
  // A cysteine's rotamer may bond its sulfur: its saved thiol hydrogen
  // does not stay on it.
  if (g->code == 'C') FindDisulfides(layer);
  // The H-bond records name table entries by index: the residue's are made
  // again over the new entries.
  FreeLayerHBonds(layer);
  std::vector<uint32_t> partners;
  CollectContactPartners(layer, group, 0.0, partners);
  RefreshGroupHBonds(layer, group, partners);
}

std::string NameAndNumber(const char* name, const GroupRecord& g) {
  std::string text(name, strnlen(name, 3));
  text += std::string(g.resNumText, strnlen(g.resNumText, 4));
  if (text.size() > 6) text.resize(6);
  return text;
}

}  // namespace

void SelectRotamerRange(char code, uint32_t groupFlags) {
  gRotamerClass = RotamerClassOfFlags(groupFlags);
  gRange = LookupRotamerRange(code, groupFlags);
  gRotamerFirst = gRange.firstEntry;
  gRotamerCount = static_cast<int>(gRange.count);
}

bool PlaceRotamer(GroupRecord& g, int r) {
  const int n = g.atomCount - 4;
  if (n <= 0 || r < 0) return false;
  const Point3* points = RotamerPoints(gRange, static_cast<uint32_t>(r), n);
  double ax, ay, az;
  if (!points || !GroupFrame(g, ax, ay, az)) return false;
  const LocalFrameMap place(Point3(g.atom(1)), ax, ay, az);
  for (int i = 0; i < n; ++i) StorePoint(g.atom(4 + i), place(points[i]));
  return true;
}

int16_t ApplyRotamerAmong(const std::vector<uint32_t>& partners) {
  GroupRecord* g = MutationGroup();
  if (!g) return 0;
  const int layer = gMutationLayer;
  if (g->atomCount <= 4) return 0;
  if (gRotamerIndex < 0 || gRotamerIndex >= gRotamerCount || !PlaceRotamer(*g, gRotamerIndex)) return 0;
  if (g->code == 'C') FindDisulfides(layer);
  gLayer[layer].flags |= kLayerRebuildHydrogens;
  return ScoreGroupContacts(layer, gMutationGroup, partners, true);
}

int16_t ApplyRotamer() {
  const GroupRecord* g = MutationGroup();
  if (!g) return 0;
  std::vector<uint32_t> partners;
  CollectContactPartners(gMutationLayer, gMutationGroup, RotamerReach(g->code, g->flags, g->atomCount - 4), partners);
  return ApplyRotamerAmong(partners);
}

int ChooseBestRotamer(const std::vector<uint32_t>& partners) {
  GroupRecord* g = MutationGroup();
  if (!g) return 0;
  if (gBuildHooks.FitRotamerToDensity) {
    const int fitted = gBuildHooks.FitRotamerToDensity();
    if (fitted >= 0 && fitted < gRotamerCount) return fitted;
  }
  int best = 0, bestScore = 9999;
  for (int r = 0; r < gRotamerCount; ++r) {
    if (!PlaceRotamer(*g, r)) break;
    const int score = ScoreGroupContacts(gMutationLayer, gMutationGroup, partners, false);
    if (score < bestScore) {
      bestScore = score;
      best = r;
    }
  }
  return best;
}

int ChooseBestRotamer() {
  GroupRecord* g = MutationGroup();
  if (!g) return 0;
  std::vector<uint32_t> partners;
  CollectContactPartners(gMutationLayer, gMutationGroup, RotamerReach(g->code, g->flags, g->atomCount - 4), partners);
  return ChooseBestRotamer(partners);
}

int NeighbourBFactor(int layer, int group) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return kNoBFactor;
  const LayerRecord& L = gLayer[layer];
  auto mean = [&](std::initializer_list<int> groups) {
    long sum = 0;
    int n = 0;
    for (int k : groups) {
      if (k < 0 || k >= L.groupCount() || k >= static_cast<int>(L.atomInfos.size())) continue;
      const GroupRecord& g = *L.groups[k];
      for (int a = 0; a < 4 && a < g.atomCount && a < static_cast<int>(L.atomInfos[k].size()); ++a) {
        const int b = L.atomInfos[k][a].bfactor;
        if (b == kNoBFactor || b < 0 || IsUnplaced(g.atom(a)[0])) continue;
        sum += b;
        ++n;
      }
    }
    return n > 0 ? static_cast<int>(sum / n) : kNoBFactor;
  };
  const int own = mean({group});
  if (own != kNoBFactor) return own;
  const uint32_t f = L.groups[group]->flags;
  return mean({(f & kGroupLinkedPrev) ? group - 1 : -1, (f & kGroupLinkedNext) ? group + 1 : -1});
}

uint8_t BuildResidueAtomInfos(const char* name) {
  const int index = FindAminoAcid(std::string_view(name, strnlen(name, 3)));
  GroupRecord* g = MutationGroup();
  if (index < 0 || !g) return 0;
  const AminoAcidEntry& e = AminoAcidTable[index];
  std::vector<AtomInfo>& infos = gLayer[gMutationLayer].atomInfos[gMutationGroup];
  const int count = e.sideChainCount + e.hydrogenCount;
  infos.resize(4 + static_cast<size_t>(count));
  for (AtomInfo& info : infos) {
    info.exclusions.clear();
    info.exclusions.shrink_to_fit();
    info.force[0] = info.force[1] = info.force[2] = 0;
    info.charge = 0;
    info.ffType = 0;
  }
  // New atoms are fully there: occupancy 1.00 (a zeroed record would
  // read as an absent atom to every other program), the B-factor of the
  // backbone they hang on.
  const int bfactor = NeighbourBFactor(gMutationLayer, gMutationGroup);
  for (int j = 0; j < count; ++j) {
    AtomInfo& info = infos[4 + j];
    const DictionaryAtom& atom = e.atoms[j];
    info.occupancy = 100;
    info.bfactor = bfactor;
    std::memcpy(info.name, atom.name, 4);
    info.name[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(info.name[1])));
    info.name[4] = 0;
    info.element = LookupElement(atom.type[0], ' ');
    info.hbondBits = 0;
    ClassifyHBondAtom(info.hbondBits, atom.type[0], atom.type[1]);
    ResidueHBondRole(e.code, info.name, info.hbondBits);
  }
  return e.hbondSideChain;
}

int16_t MutateGroup(char code, int rotamer) {
  GroupRecord* g = MutationGroup();
  if (!g || !IsAminoAcidGroup(*g) || FindAminoAcidByCode(g->code) < 0 || g->atomCount > kSavedAtoms) return 0;
  const int layer = gMutationLayer;
  if (code == 0) code = g->code;
  ForgetMarkBefore();
  const AminoAcidEntry& entry = EntryOfCode(code);
  code = entry.code;
  double ax, ay, az;
  if (!GroupFrame(*g, ax, ay, az)) return 0;
  if (code != 'G') {
    SelectRotamerRange(code, g->flags);
    if (gRotamerCount == 0 || !RotamerPoints(gRange, 0, entry.sideChainCount)) return 0;
  }

  gMutationActive = 1;
  gMutationThiols = ThiolHydrogens(layer);
  DropGroupContacts(layer, gMutationGroup);
  gMutationSameType = code == g->code ? 1 : 0;
  if (!gMutationSameType) FreeAtomExclusionLists(layer);
  gSavedSideChainCount = g->atomCount - 4;
  std::memcpy(gSavedResidueName, g->resName, 3);
  gSavedResidueName[3] = 0;
  const Point3 ca(g->atom(1));
  for (int i = 0; i < g->atomCount; ++i) gSavedGroupCoords[i] = Point3(g->atom(i)) - ca;
  std::vector<AtomInfo>& infos = gLayer[layer].atomInfos[gMutationGroup];
  if (!gMutationSameType) gSavedAtomInfos = infos;
  gSavedHydrogens.clear();
  gMutationWithHydrogens = LayerHasOwnHydrogens(layer);
  // The old side chain's hydrogens belong to atoms that go.
  {
    std::vector<size_t> sideChain;
    for (size_t e : GroupHydrogenEntries(gLayer[layer], gMutationGroup)) {
      PolarHydrogen h = gLayer[layer].polarHydrogens[e];
      if (h.atom >= 4) sideChain.push_back(e);
      StorePoint(h.coords, Point3(h.coords) - ca);
      gSavedHydrogens.push_back(h);
    }
    EraseHydrogenEntries(layer, std::move(sideChain));
  }

  gSavedTerminalGroup.clear();
  gTerminalGroupFitted = false;
  if (gMutationGroup > 0 && (gLayer[layer].groups[gMutationGroup - 1]->flags & kGroupHHT)) {
    const GroupRecord& t = *gLayer[layer].groups[gMutationGroup - 1];
    for (int a = 0; a < t.atomCount; ++a) gSavedTerminalGroup.push_back(Point3(t.atom(a)) - ca);
  }

  gSavedSlotCoords.clear();
  for (int k = 0; k < g->hydrogenCount && g->atomCount + k < static_cast<int>(g->coords.size() / 3); ++k) {
    const Point3 p(g->atom(g->atomCount + k));
    gSavedSlotCoords.push_back(IsUnplaced(p.x) ? p : p - ca);
  }
  ResizeGroupAtoms(*g, infos, 4 + entry.sideChainCount, entry.hydrogenCount);
  // The slots held the old side chain's hydrogens: the new one has none
  // until they are placed for it (RefreshSideChainHydrogens, an energy).
  for (int k = 0; k < g->hydrogenCount; ++k) StorePoint(g->atom(g->atomCount + k), Point3(kNoPosition, kNoPosition, kNoPosition));
  if (!gMutationSameType) {
    if (BuildResidueAtomInfos(entry.name)) g->flags |= kGroupPolarSideChain;
    else g->flags &= ~kGroupPolarSideChain;
  }
  std::memcpy(g->resName, entry.name, 4);
  g->code = code;
  if (code == 'G') {
    gRotamerIndex = 0;
    gRotamerCount = 1;
    RefreshSideChainHydrogens();
    return 0;
  }
  int16_t score = 0;
  if (rotamer >= 0 && rotamer < gRotamerCount) {
    gRotamerIndex = rotamer;
    score = ApplyRotamer();
  } else {
    std::vector<uint32_t> partners;
    CollectContactPartners(layer, gMutationGroup, RotamerReach(code, g->flags, entry.sideChainCount), partners);
    gRotamerIndex = ChooseBestRotamer(partners);
    score = ApplyRotamerAmong(partners);
  }
  if (gMutationActive) RefreshSideChainHydrogens();
  return score;
}

void StartAlignMutation(int layer, int group) {
  if (gMutationActive || !IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return;
  gMutationLayer = layer;
  gMutationGroup = group;
  gMutationOldCode = gLayer[layer].groups[group]->code;
  KeepMarkBefore(layer, true);
  MarkBefore before = std::move(gMarkBefore);
  gRotamerScore = MutateGroup(0, -1);
  if (!gMutationActive) return;
  gMarkBefore = std::move(before);
  MarkMutationChanged(layer);
}

int AskAcceptDiscard(const std::string& first, const std::string& second) {
  ParamText(first, second, "", "");
  const int16_t item = CautionAlert(197, nullptr);
  if (item == 1 || item == 2) return item;
  return ConfirmAlert(first + " --> " + second) == 1 ? 1 : 2;
}

namespace {

// The residue under mutation rebuilt as the amino acid chosen for it
// (gMutationOldCode its code when picked), as the Mutate tool's pop-up
// does: the tables built from the old residue are built again, and a
// cysteine that was is unpaired and the others paired again.
void MutateChosenGroup(char code, int rotamer) {
  GroupRecord* g = MutationGroup();
  if (!g || gMutationActive) return;
  KeepMarkBefore(gMutationLayer, true);
  MarkBefore before = std::move(gMarkBefore);
  gRotamerScore = MutateGroup(code, rotamer);
  gRedrawFlags |= 0x907;
  LayerRecord& L = gLayer[gMutationLayer];
  L.flags |= kLayerRebuildHydrogens;
  if (g->code != gMutationOldCode) L.flags |= kLayerRebuildTopologies;
  if (gMutationOldCode == 'C') {
    g->flags &= ~kGroupDisulfide;
    FindDisulfides(gMutationLayer);
  }
  if (!gMutationActive) return;
  gMarkBefore = std::move(before);
  MarkMutationChanged(gMutationLayer);
}

}  // namespace

void MutateAndAccept(int layer, int group, char code) {
  if (gMutationActive) SettlePendingEdits();
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return;
  gMutationLayer = layer;
  gMutationGroup = group;
  gMutationActive = 0;
  // What the Mutate tool's pick keeps: the residue's code before.
  gMutationOldCode = gLayer[layer].groups[group]->code;
  MutateChosenGroup(code, -1);
  AcceptMutation();
}

void AcceptMutation() {
  GroupRecord* g = MutationGroup();
  gMutationActive = 0;
  ForgetMarkBefore();
  if (!g) return;
  // A save while the mutation was pending wrote the residue as it stands:
  // settled as the save wrote it, the layer takes no mark.
  const ChangeMarkWatch watch(gMutationLayer);
  std::vector<AtomInfo>& infos = gLayer[gMutationLayer].atomInfos[gMutationGroup];
  const int bfactor = NeighbourBFactor(gMutationLayer, gMutationGroup);
  for (int i = 4; i < g->atomCount && i < static_cast<int>(infos.size()); ++i) {
    infos[i].bfactor = bfactor;
    if (!gMutationSameType) infos[i].occupancy = 100;
  }
  // The side chain's own hydrogens went with it; those of a new side chain
  // are built ones.
  if (gMutationSameType) GiveHydrogensCarrierValues(gMutationLayer, gMutationGroup, gMutationGroup, 4, false);
  g->flags |= kGroupRebuilt;
  gHasRebuiltGroups = 1;
  gSavedHydrogens.clear();
  if (gMutationOldCode == 'C') FindDisulfides(gMutationLayer);
  gMutationThiols.GiveBack();
  gMutationThiols = ThiolHydrogens();
  // The residues around the side chain, the old one where it stood on the
  // backbone as it is and the new one, get the hydrogens Add Hydrogens
  // gives them beside the new side chain, the residue's own too.
  {
    const SavedFrame frame(*g);
    std::vector<double> changed;
    for (int i = 4; i < 4 + gSavedSideChainCount && i < kSavedAtoms; ++i) {
      const Point3 p = frame.Now(gSavedGroupCoords[i]);
      changed.insert(changed.end(), {p.x, p.y, p.z});
    }
    for (int i = 4; i < g->atomCount; ++i) changed.insert(changed.end(), g->atom(i), g->atom(i) + 3);
    PlaceBuiltHydrogensNear(gMutationLayer, std::move(changed));
  }
  gLayer[gMutationLayer].flags &= ~kLayerTemplateDb;
  MarkLayerChanged(gMutationLayer);
  watch.GiveBackMarkUnlessChanged();
}

void RevertMutation() {
  GroupRecord* g = MutationGroup();
  if (!g) {
    ForgetMarkBefore();
    gMutationActive = 0;
    return;
  }
  const int layer = gMutationLayer;
  KeepMarkBefore(layer, false);
  // A cysteine before or during the mutation: the bonds change with it.
  const bool cysteine = gMutationOldCode == 'C' || g->code == 'C';
  DropGroupContacts(layer, gMutationGroup);
  if (!gMutationSameType) FreeAtomExclusionLists(layer);
  const int index = FindAminoAcid(std::string_view(gSavedResidueName, 3));
  const AminoAcidEntry& entry = AminoAcidTable[index < 0 ? FindAminoAcidByCode('G') : index];
  std::memcpy(g->resName, gSavedResidueName, 3);
  g->resName[3] = 0;
  g->code = index < 0 ? 'G' : entry.code;
  std::vector<AtomInfo>& infos = gLayer[layer].atomInfos[gMutationGroup];
  ResizeGroupAtoms(*g, infos, 4 + gSavedSideChainCount, entry.hydrogenCount);
  if (!gMutationSameType) {
    if (BuildResidueAtomInfos(gSavedResidueName)) g->flags |= kGroupPolarSideChain;
    else g->flags &= ~kGroupPolarSideChain;
    if (gSavedAtomInfos.size() == infos.size()) {
      infos = gSavedAtomInfos;
      for (AtomInfo& info : infos) info.exclusions.clear();
    }
  }
  // The saved side chain goes onto the backbone as it is now, and every
  // hydrogen the residue had with it.
  const SavedFrame frame(*g);
  for (int i = 4; i < g->atomCount; ++i) StorePoint(g->atom(i), frame.Now(gSavedGroupCoords[i]));
  for (int k = 0; k < g->hydrogenCount; ++k) {
    const bool saved = static_cast<size_t>(k) < gSavedSlotCoords.size() && !IsUnplaced(gSavedSlotCoords[k].x);
    StorePoint(g->atom(g->atomCount + k),
               saved ? frame.Now(gSavedSlotCoords[k]) : Point3(kNoPosition, kNoPosition, kNoPosition));
  }
  // The hydrogens it had: all of them when the layer held its own, else
  // those of its N when its N-terminal group was made over.
  const bool terminal = gTerminalGroupFitted && gMutationGroup > 0 &&
                        (gLayer[layer].groups[gMutationGroup - 1]->flags & kGroupHHT);
  if (gMutationWithHydrogens || terminal) {
    const int mutated = gMutationGroup;
    const bool all = gMutationWithHydrogens;
    const auto restored = [&](const PolarHydrogen& h) {
      return h.group == static_cast<uint32_t>(mutated) && (all || h.atom == 0);
    };
    if (!all) FreeLayerHBonds(layer);
    EraseHydrogensWhere(layer, restored);
    for (PolarHydrogen h : gSavedHydrogens) {
      if (!all && h.atom != 0) continue;
      h.group = static_cast<uint32_t>(gMutationGroup);
      StorePoint(h.coords, frame.Now(Point3(h.coords)));
      gLayer[layer].polarHydrogens.push_back(h);
    }
  }
  if (terminal) {
    GroupRecord& t = *gLayer[layer].groups[gMutationGroup - 1];
    for (int a = 0; a < t.atomCount && a < static_cast<int>(gSavedTerminalGroup.size()); ++a)
      StorePoint(t.atom(a), frame.Now(gSavedTerminalGroup[a]));
  }
  gTerminalGroupFitted = false;
  gSavedHydrogens.clear();
  if (cysteine) FindDisulfides(layer);
  gMutationThiols.GiveBack();
  gMutationThiols = ThiolHydrogens();
  // The residue it was comes back: the pair lists freed above and whatever
  // was built for the mutant are built again. The layer is as it was
  // before the mutation, and so is its mark, unless a save or another
  // command's mark came since: then it differs from its file.
  MarkMutationChanged(layer);
  ForgetMarkBefore();
  if (g->flags & kGroupPolarSideChain) {
    std::vector<uint32_t> partners;
    CollectContactPartners(layer, gMutationGroup, 0.0, partners);
    RefreshGroupHBonds(layer, gMutationGroup, partners);
  }
  gMutationActive = 0;
  gRedrawFlags |= 0x907;
}

int ConfirmMutation() {
  const GroupRecord* g = MutationGroup();
  if (!g) return 2;
  const std::string before = "Mutation   " + NameAndNumber(gSavedResidueName, *g);
  const std::string after = NameAndNumber(g->resName, *g);
  return AskAcceptDiscard(before, after) == 2 ? 2 : 1;
}

int PickMutateGroup(int confirm, int rotamerChoice) {
  if (gMutationActive) {
    if (!confirm) RevertMutation();
    else if (ConfirmMutation() == 2) RevertMutation();
    else AcceptMutation();
    gRedrawFlags |= 0x907;
    return 0;
  }
  if (gPickStep == 999 || gPickTool != kMutateTool) {
    if (gPickStep != 999) gServices.EndPickTool();
    gBuildHooks.BeginPickTool(kMutateTool, "Pick one group (or hit 'esc')");
    return 0;
  }
  BuildPick pick;
  if (!gBuildHooks.CurrentPick(0, pick)) return 0;
  const LayerRecord& L = gLayer[pick.layer];
  if (pick.group < 0 || pick.group >= L.groupCount()) return 0;
  const GroupRecord& g = *L.groups[pick.group];
  gMutationLayer = pick.layer;
  gMutationGroup = pick.group;
  gMutationRotamerChoice = rotamerChoice;
  const char* refusal = nullptr;
  if (gTorsionActive && gTorsionLayer == pick.layer && gTorsionGroup == pick.group)
    refusal = "You can't mutate a group while modifying it's torsion angles";
  else if (!IsAminoAcidGroup(g) || g.code == 'X' || FindAminoAcidByCode(g.code) < 0)
    refusal = "Sorry, only amino-acids can be mutated.";
  if (refusal) {
    ShowAlert(refusal);
    gMutationActive = 0;
    gServices.EndPickTool();
    return 0;
  }
  gMutationOldCode = g.code;
  gDrawingBusy |= kMutationPopUpBusy;
  OpenMutationChoice();
  return 0;
}

void OpenMutationChoice() {
  gMutationChoiceAwaited = true;
  gBuildHooks.ShowMutationMenu();
}

bool MutationChoiceAwaited(int layer) { return gMutationChoiceAwaited && gMutationLayer == layer; }

bool PendingMutationOwnsMarks(int layer) {
  if (!gMutationActive || gMutationLayer != layer || !IsLoadedLayer(layer)) return false;
  const MarkBefore& m = gMarkBefore;
  return m.kept && gLayer[layer].changeMarks == (m.ownMarks != 0 ? m.ownMarks : m.changeMarks);
}

void MutatePickedGroup() {
  gMutationChoiceAwaited = false;
  if (MutationGroup() && !gMutationActive) MutateChosenGroup(gBuildHooks.ChosenMutationCode(), gMutationRotamerChoice);
  gServices.EndPickTool();
  gDrawingBusy &= ~kMutationPopUpBusy;
}

void StepRotamer(int step) {
  if (!gMutationActive || gRotamerCount <= 0) return;
  const bool loaded = IsLoadedLayer(gMutationLayer);
  if (loaded) KeepMarkBefore(gMutationLayer, false);
  int next = (gRotamerIndex + step) % gRotamerCount;
  if (next < 0) next += gRotamerCount;
  gRotamerIndex = next;
  gRotamerScore = ApplyRotamer();
  RefreshSideChainHydrogens();
  if (loaded) MarkMutationChanged(gMutationLayer);
  gRedrawFlags |= kRedrawDisplay | kRedrawRotamerStatus | kRedrawPromptLine;
}

void ShowRotamerStatus() {
  // The status goes with the mutation: once it is accepted or discarded,
  // the rotamer line it left is cleared (any later status is kept).
  static std::string shown;
  if (!gMutationActive) {
    if (!shown.empty() && gResultText == shown) {
      gResultText.clear();
      gRedrawFlags |= kRedrawPromptLine;
    }
    shown.clear();
    return;
  }
  std::string text;
  const GroupRecord* g = MutationGroup();
  if (!gRotamerProbabilities.empty()) {
    text = "R: " + FormatInt(gRotamerIndex + 1) + "/" + FormatInt(gRotamerCount) + "  s: " + FormatInt(gRotamerScore) +
           "  p: ";
    const int p = RotamerProbabilityOf(gRange, static_cast<uint32_t>(gRotamerIndex));
    AppendReal(text, p < 0 ? 0.0 : p * 0.0001);
    const size_t record = static_cast<size_t>(gRange.firstRotamer) + static_cast<size_t>(gRotamerIndex);
    const char rotamerClass = record < gRotamerProbabilities.size() ? gRotamerProbabilities[record].classChar : '?';
    const uint32_t flags = g ? g->flags : 0;
    const char residueClass = (flags & kGroupHelix) ? 'h' : (flags & kGroupStrand) ? 's' : 'c';
    text += " ";
    text += rotamerClass;
    text += "/";
    text += residueClass;
  } else {
    text = "rotamer " + FormatInt(gRotamerIndex + 1) + "/" + FormatInt(gRotamerCount) +
           "  score: " + FormatInt(gRotamerScore);
  }
  gResultText = text;
  shown = text;
  gRedrawFlags |= kRedrawPromptLine;
}

void SettlePendingEdits() {
  if (gMutationActive) PickMutateGroup(1, -1);
  if (gTorsionActive) PickTorsion();
}
