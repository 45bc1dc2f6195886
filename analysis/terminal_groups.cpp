// OXT and HHT pseudo-groups and the backbone break and ligation tools (see
// terminal_groups.h).
#include "analysis/terminal_groups.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/alignment_columns.h"
#include "analysis/analysis_hooks.h"
#include "analysis/bond_tools.h"
#include "analysis/group_edits.h"
#include "analysis/pick_state.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/group_table_edits.h"
#include "model/hydrogen_edits.h"
#include "model/hydrogen_names.h"
#include "model/layer_geometry.h"
#include "model/layer_lifecycle.h"
#include "model/records.h"
#include "model/residue_bonds.h"
#include "model/residue_builder.h"
#include "model/services.h"
#include "model/state.h"
#include "toolbox/events.h"

namespace {

constexpr uint32_t kKeptResidueFlags = 0x8A01D;  // shown, label, dots, selected, ... carried over

bool NameStarts(const GroupRecord& g, const char* name) { return std::strncmp(g.resName, name, 3) == 0; }

bool Placed(const double* p) {
  return std::fabs(p[0]) < kNoPositionLimit && std::fabs(p[1]) < kNoPositionLimit &&
         std::fabs(p[2]) < kNoPositionLimit;
}

// An atom built from internal coordinates, or no position when one of the
// three reference atoms has none.
Point3 PlaceFrom(const double* a, const double* b, const double* c, double d, double theta, double tau) {
  if (!Placed(a) || !Placed(b) || !Placed(c)) return Point3(kNoPosition, kNoPosition, kNoPosition);
  return PlaceAtomInternal(Point3(a), Point3(b), Point3(c), d, theta, tau);
}

void SetForceField(LayerRecord& L, int group, int atom, float charge, int type) {
  if (group < 0 || group >= static_cast<int>(L.atomInfos.size())) return;
  auto& infos = L.atomInfos[group];
  if (atom >= static_cast<int>(infos.size())) return;
  infos[atom].charge = charge;
  infos[atom].ffType = type;
}

// After an insertion or removal of pseudo-groups: the windows' scroll
// ranges and the redraws.
void PseudoGroupsChanged(int layer) {
  gServices.SetAlignScrollRange();
  gServices.SetControlPanelScrollRange(layer);
  gRedrawFlags |= kRedrawDisplay | kRedrawPanelRows | kRedrawAlign | kRedrawLayerInfo;
}

// The N-terminal residue's own hydrogen of an NH3+, the staggered place
// its group leaves free (H-N-CA-C 180 degrees), and its entry in the table.
Point3 OwnNHydrogenPlace(const GroupRecord& r) { return PlaceFrom(r.atom(0), r.atom(1), r.atom(2), 1.0, 115.0, 180.0); }
void AddOwnNHydrogen(LayerRecord& L, int s, const std::string& name, const Point3& at) {
  PolarHydrogen e;
  e.group = static_cast<uint32_t>(s);
  e.atom = 0;
  std::memcpy(e.name, name.c_str(), 4);
  StorePoint(e.coords, at);
  L.polarHydrogens.push_back(e);
}

// A hydrogen the table holds on a residue's N before its N-terminal group
// is made.
struct HydrogenOnN {
  Point3 at;
  std::string name;  // PDB columns 13-16
  int32_t bfactor = kNoBFactor;
  int32_t occupancy = 100;
  size_t entry = 0;
};

std::vector<HydrogenOnN> HydrogensOnN(const LayerRecord& L, int s) {
  std::vector<HydrogenOnN> out;
  for (size_t k = 0; k < L.polarHydrogens.size(); ++k) {
    const PolarHydrogen& h = L.polarHydrogens[k];
    if (h.group != static_cast<uint32_t>(s) || h.atom != 0 || !Placed(h.coords)) continue;
    std::string name(h.name, strnlen(h.name, 4));
    name.resize(4, ' ');
    out.push_back({Point3(h.coords), name, h.bfactor, h.occupancy, k});
  }
  return out;
}

// A modified residue holds its hydrogens among its atoms as well as in the
// table; its last atom is the placeholder of its amide hydrogen (the force
// field's, unwritten while it sits on the N). Its hydrogen atoms within a
// bond of the N, the placeholder aside.
std::vector<int> ModifiedResidueHydrogensOnN(const LayerRecord& L, int s) {
  std::vector<int> atoms;
  const GroupRecord& r = *L.groups[s];
  const std::vector<AtomInfo>& infos = L.atomInfos[static_cast<size_t>(s)];
  if (r.code != kModifiedCode || !Placed(r.atom(0))) return atoms;
  const Point3 n(r.atom(0));
  for (int a = 1; a + 1 < r.atomCount && a < static_cast<int>(infos.size()); ++a)
    if (infos[static_cast<size_t>(a)].element == kElementH && Placed(r.atom(a)) &&
        Distance(Point3(r.atom(a)), n) < 1.3)
      atoms.push_back(a);
  return atoms;
}

// The hydrogens of an N-terminal group made where the file gave some on the
// N: the file's stay (and keep their B-factors and occupancies; the group
// names them as the layer names its hydrogens); the others take the free
// staggered places, never one the file's already hold.
struct HhtAtoms {
  Point3 place[2];
  int32_t bfactor[2] = {kNoBFactor, kNoBFactor};
  int32_t occupancy[2] = {100, 100};
  std::vector<size_t> taken;  // the hydrogens on the N (HydrogensOnN) that became the group's atoms
};

HhtAtoms ChooseHhtAtoms(const GroupRecord& residue, const std::vector<HydrogenOnN>& onN) {
  HhtAtoms out;
  // A proline's NH2+ is the group's two; an NH3+ keeps its first hydrogen
  // as the residue's own and gives the group the next two.
  const bool proline = residue.code == 'P';
  const size_t from = proline ? 0 : 1;
  std::vector<Point3> fixed;  // hydrogens on the N whatever is built
  for (size_t k = 0; k < onN.size() && k < 3; ++k) fixed.push_back(onN[k].at);
  int filled = 0;
  for (size_t k = from; k < onN.size() && filled < 2; ++k) {
    out.place[filled] = onN[k].at;
    out.bfactor[filled] = onN[k].bfactor;
    out.occupancy[filled] = onN[k].occupancy;
    out.taken.push_back(k);
    ++filled;
  }
  if (filled == 2) return out;
  // The free places: for an NH3+ the three staggered ones turned to the
  // residue's own hydrogen when the file gave it (else 60, 180, 300 with
  // 180 left to the residue); for a proline the two tetrahedral ones.
  const std::array<Point3, 2> free =
      NTerminalGroupPlaces(residue, onN.empty() ? Point3(kNoPosition, kNoPosition, kNoPosition) : fixed[0]);
  std::vector<Point3> places(free.begin(), free.end());
  // Each missing hydrogen takes the place farthest from the hydrogens the
  // N already has.
  for (; filled < 2; ++filled) {
    out.place[filled] = TakeFarthestPlace(places, fixed);
    fixed.push_back(out.place[filled]);
  }
  return out;
}

// Builds the HHT group to go before the residue now at index s (and takes
// into it the hydrogens of the N it stands for); `naming` is the layer's.
// The caller inserts it (AddNTerminalHydrogens, all of a layer's at once).
GroupInsertion MakeHhtGroup(int layer, int s, const HydrogenNaming& naming) {
  LayerRecord& L = gLayer[layer];
  GroupRecord& residue = *L.groups[s];
  if (residue.alignColumn != kNotAligned) ShiftColumns(1, residue.alignColumn, kAllLayers);
  auto group = std::make_unique<GroupRecord>();
  std::vector<AtomInfo> infos;
  GroupRecord& h = *group;
  h.flags = (residue.flags & kKeptResidueFlags) | kGroupHHT | kGroupPolarSideChain;
  h.chain = residue.chain;
  std::memcpy(h.resNumText, residue.resNumText, sizeof h.resNumText);
  h.insertionCode = residue.insertionCode;
  std::memcpy(h.resName, "HHT", 4);
  h.code = kModifiedCode;
  h.sideChainColor = residue.sideChainColor;
  h.backboneColor = residue.backboneColor;
  h.ribbonColor = residue.ribbonColor;
  h.labelColor = residue.labelColor;
  h.surfaceColor = residue.surfaceColor;
  h.alignColumn = residue.alignColumn == kNotAligned || residue.alignColumn == 0 ? kNotAligned
                                                                                 : residue.alignColumn - 1;
  ResizeGroupAtoms(h, infos, 2, 0);
  // Hydrogens of the N read from a file (H1, H2, H3) become the
  // pseudo-group's atoms where they stand, so the N keeps three hydrogens,
  // not five. Every hydrogen the N had keeps its name; each one built takes
  // a free name of the set the N's first hydrogen goes with (H1 H2 H3, 1H
  // 2H 3H, HT1 HT2 HT3; beside an amide's H or HN, the layer's set).
  const std::vector<HydrogenOnN> onN = HydrogensOnN(L, s);
  HhtAtoms atoms = ChooseHhtAtoms(residue, onN);
  auto taken = [&](size_t k) { return std::find(atoms.taken.begin(), atoms.taken.end(), k) != atoms.taken.end(); };
  std::vector<std::string> names;  // of the hydrogens on the N, the first first
  int own = -1;                    // the residue's own hydrogen on the N
  for (size_t k = 0; k < onN.size(); ++k) {
    if (taken(k)) continue;
    if (own < 0) own = static_cast<int>(k);
    names.emplace_back(TrimmedAtomName(onN[k].name.c_str()));
  }
  for (size_t k : atoms.taken) names.emplace_back(TrimmedAtomName(onN[k].name.c_str()));
  const std::string first = names.empty() ? TerminalHydrogenName(naming, 1) : names.front();
  auto freeName = [&](std::initializer_list<int> order) {
    for (int k : order) {
      const std::string name = TerminalPartnerName(first.c_str(), naming, k);
      if (std::find(names.begin(), names.end(), TrimmedAtomName(name.c_str())) == names.end()) {
        names.emplace_back(TrimmedAtomName(name.c_str()));
        return name;
      }
    }
    return TerminalPartnerName(first.c_str(), naming, *order.begin());
  };
  const bool buildOwn = residue.code != 'P' && own < 0;
  const std::string ownName = buildOwn ? freeName({1, 2, 3}) : std::string();
  for (int a = 0; a < 2; ++a) {
    StorePoint(h.atom(a), atoms.place[a]);
    std::string name = a < static_cast<int>(atoms.taken.size()) ? onN[atoms.taken[a]].name : freeName({2, 3, 1});
    name.resize(4, ' ');
    std::memcpy(infos[a].name, name.c_str(), 4);
    infos[a].name[4] = 0;
    infos[a].element = kElementH;
    infos[a].charge = 0.248f;
    infos[a].ffType = 18;
    infos[a].bfactor = atoms.bfactor[a];
    infos[a].occupancy = atoms.occupancy[a];
    GroupBond bond;
    bond.atom = static_cast<uint32_t>(a);
    bond.partnerAtom = 0;  // the residue's N (its index once inserted)
    h.bonds.push_back(bond);
  }
  // An NH3+ whose N had no hydrogen of the file: its own third one, with
  // the residue, at the staggered place the group leaves free (H-N-CA-C
  // 180 degrees), so that the N carries its three wherever it is shown or
  // written.
  const Point3 built = buildOwn ? OwnNHydrogenPlace(residue) : Point3();
  if (buildOwn && !IsUnplaced(built.x)) AddOwnNHydrogen(L, s, ownName, built);
  const int placeholder = residue.atomCount - 1;
  if (residue.code == kModifiedCode && static_cast<size_t>(placeholder) < L.atomInfos[static_cast<size_t>(s)].size() &&
      L.atomInfos[static_cast<size_t>(s)][static_cast<size_t>(placeholder)].element == kElementH) {
    // A modified residue's atoms follow: its own hydrogen is the
    // placeholder, the force field's amide hydrogen, written with it; its
    // atoms of the hydrogens the file gave the N keep no place, as the
    // group's two and the placeholder are them.
    if (own >= 0 || (buildOwn && !IsUnplaced(built.x))) {
      const PolarHydrogen& e = own >= 0 ? L.polarHydrogens[onN[static_cast<size_t>(own)].entry] : L.polarHydrogens.back();
      AtomInfo& info = L.atomInfos[static_cast<size_t>(s)][static_cast<size_t>(placeholder)];
      StorePoint(residue.atom(placeholder), Point3(e.coords));
      std::memcpy(info.name, e.name, 4);
      info.name[4] = 0;
      info.bfactor = e.bfactor;
      info.occupancy = e.occupancy;
    }
    for (int a : ModifiedResidueHydrogensOnN(L, s))
      StorePoint(residue.atom(a), Point3(kNoPosition, kNoPosition, kNoPosition));
  }
  std::vector<size_t> entries;
  for (size_t k : atoms.taken) entries.push_back(onN[k].entry);
  std::sort(entries.begin(), entries.end());
  for (size_t k = entries.size(); k-- > 0;) L.polarHydrogens.erase(L.polarHydrogens.begin() + static_cast<long>(entries[k]));
  residue.flags |= kGroupAfterHHT;
  return {s, std::move(group), std::move(infos)};
}

// A modified residue holds the OXT of its file among its atoms: the OXT
// group just made after it (at index oxt) takes its place and values, and
// the atom keeps none, so the oxygen is not there twice.
void TakeModifiedResidueOxt(LayerRecord& L, int oxt) {
  if (oxt < 1 || oxt >= L.groupCount()) return;
  GroupRecord& r = *L.groups[oxt - 1];
  GroupRecord& o = *L.groups[oxt];
  if (r.code != kModifiedCode || o.atomCount < 1 || !Placed(r.atom(2))) return;
  std::vector<AtomInfo>& infos = L.atomInfos[static_cast<size_t>(oxt - 1)];
  for (int a = 4; a < r.atomCount && a < static_cast<int>(infos.size()); ++a) {
    if (std::strncmp(infos[static_cast<size_t>(a)].name, " OXT", 4) != 0 || !Placed(r.atom(a)) ||
        Distance(Point3(r.atom(a)), Point3(r.atom(2))) > 1.6)
      continue;
    StorePoint(o.atom(0), Point3(r.atom(a)));
    AtomInfo& info = L.atomInfos[static_cast<size_t>(oxt)][0];
    info.bfactor = infos[static_cast<size_t>(a)].bfactor;
    info.occupancy = infos[static_cast<size_t>(a)].occupancy;
    StorePoint(r.atom(a), Point3(kNoPosition, kNoPosition, kNoPosition));
    return;
  }
}

// The atom of a group named `name` (blanks around it ignored, as files
// align names either way), -1 when none.
int NamedAtom(const LayerRecord& L, int group, const char* name) {
  if (group < 0 || static_cast<size_t>(group) >= L.atomInfos.size()) return -1;
  const GroupRecord& g = *L.groups[group];
  const std::vector<AtomInfo>& infos = L.atomInfos[static_cast<size_t>(group)];
  for (int a = 0; a < g.atomCount && a < static_cast<int>(infos.size()); ++a) {
    std::string_view n(infos[static_cast<size_t>(a)].name, strnlen(infos[static_cast<size_t>(a)].name, 4));
    while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
    while (!n.empty() && n.back() == ' ') n.remove_suffix(1);
    if (n == name) return a;
  }
  return -1;
}

// Whether atom a of group g and atom b of group h (same chain) are within
// bonding distance.
bool Bonded(const LayerRecord& L, int g, int a, int h, int b) {
  if (a < 0 || b < 0 || L.groups[g]->chain != L.groups[h]->chain) return false;
  const double *p = L.groups[g]->atom(a), *q = L.groups[h]->atom(b);
  if (!Placed(p) || !Placed(q)) return false;
  return DistanceSquared(Point3(p), Point3(q)) < 2.0 * 2.0;
}

// A C-terminal cap is a group other than an amino acid whose N (an amide,
// NH2, or an N-methyl amide, NME) is bonded to the residue's C. The
// residue's end is then no chain end: it carries no OXT, and no TER parts
// it from its cap.
bool IsCap(const LayerRecord& L, int g) {
  const GroupRecord& G = *L.groups[g];
  return !IsAminoAcidGroup(G) && !(G.flags & (kGroupHHT | kGroupOXT));
}
bool CappedAfter(const LayerRecord& L, int residue) {
  const int next = residue + 1;
  return next < L.groupCount() && L.groups[residue]->atomCount > 2 && IsCap(L, next) &&
         Bonded(L, residue, 2, next, NamedAtom(L, next, "N"));
}

bool LinkPair(int layer, int i) {
  LayerRecord& L = gLayer[layer];
  if (i < 0 || i + 1 >= L.groupCount()) return false;
  GroupRecord &a = *L.groups[i], &b = *L.groups[i + 1];
  if (a.chain != b.chain || !IsAminoAcidGroup(a) || !IsAminoAcidGroup(b)) return false;
  const bool changed = !(a.flags & kGroupLinkedNext) || !(b.flags & kGroupLinkedPrev);
  a.flags |= kGroupLinkedNext;
  b.flags |= kGroupLinkedPrev;
  if (changed) {
    RebuildCarbonylOxygen(layer, i);
    MarkLayerChanged(layer);
  }
  return changed;
}

// The residue as an alert names it: "LYS 12 A".
std::string ResidueText(const GroupRecord& g) {
  std::string text(g.resName, strnlen(g.resName, 3));
  text += " " + ResidueNumberText(g);
  if (g.chain != ' ' && g.chain != 0) text += std::string(" ") + g.chain;
  return text;
}

// The residue a pick stands for: an OXT group's is the one before it, an
// HHT group's the one after it.
int PickedResidue(const LayerRecord& L, int g) {
  const uint32_t f = L.groups[g]->flags;
  if ((f & kGroupOXT) && g > 0) return g - 1;
  if ((f & kGroupHHT) && g + 1 < L.groupCount()) return g + 1;
  return g;
}

enum class Ligation { kLinked, kAlready, kBlocked };

// Links residue r to the residue on its side `step` (-1 before, +1 after),
// across the terminal groups of the break between them (the OXT of the
// earlier, the HHT of the later), which go. The carbonyl O of the earlier
// is placed in the new peptide plane, and the later's N keeps one
// hydrogen, its amide H, in that plane (FollowCarriers); in a layer without
// hydrogens of its own the N's hydrogens, which only its terminal group
// gave it, go. `why` says what blocks a link.
Ligation LigateSide(int layer, int r, int step, std::string& why) {
  LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  const char* side = step < 0 ? "before" : "after";
  int k = r + step;
  while (k >= 0 && k < n && IsPseudoGroup(*L.groups[k])) k += step;
  if (k < 0 || k >= n) {
    why = step < 0 ? "no residue comes before it" : "no residue follows it";
    return Ligation::kBlocked;
  }
  const int a = std::min(r, k), b = std::max(r, k);
  const GroupRecord& A = *L.groups[a];
  const GroupRecord& B = *L.groups[b];
  const GroupRecord& other = *L.groups[k];
  if (!IsAminoAcidGroup(other)) {
    why = std::string("the group ") + side + " it, " + ResidueText(other) + ", is no amino acid";
    return Ligation::kBlocked;
  }
  if (A.chain != B.chain) {
    why = std::string("the residue ") + side + " it, " + ResidueText(other) + ", is of another chain";
    return Ligation::kBlocked;
  }
  // Only the break's own terminal groups may stand between them.
  for (int p = a + 1; p < b; ++p) {
    const uint32_t f = L.groups[p]->flags;
    if (!((f & kGroupOXT) && p == a + 1) && !((f & kGroupHHT) && p == b - 1)) {
      why = std::string("the groups between it and ") + ResidueText(other) + " are not the terminal groups of a break";
      return Ligation::kBlocked;
    }
  }
  if (b == a + 1 && (A.flags & kGroupLinkedNext) && (B.flags & kGroupLinkedPrev)) {
    why = "it is linked to " + ResidueText(other) + " already";
    return Ligation::kAlready;
  }
  const GroupRecord* earlier = &A;
  const GroupRecord* later = &B;
  const bool ownHydrogens = LayerHasOwnHydrogens(layer);
  const CarrierSnapshot before(layer, a, b);
  if (b > a + 1) DeleteGroups(layer, a + 1, b - a - 1, false);
  int i = -1, j = -1;
  for (int g = 0; g < L.groupCount(); ++g) {
    if (L.groups[g].get() == earlier) i = g;
    if (L.groups[g].get() == later) j = g;
  }
  if (i < 0 || j != i + 1) return Ligation::kBlocked;
  if (!ownHydrogens) {
    std::vector<size_t> onN;
    for (size_t e : GroupHydrogenEntries(L, j))
      if (L.polarHydrogens[e].atom == 0) onN.push_back(e);
    EraseHydrogenEntries(layer, std::move(onN));
    FreeLayerHBonds(layer);
  }
  LinkPair(layer, i);
  FollowCarriers(before);
  MarkLayerChanged(layer);
  return Ligation::kLinked;
}

}  // namespace

int AddCTerminalOxygens(int layer) {
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  bool added = false;
  int result = 0;
  for (int i = 1; i <= L.groupCount(); ++i) {
    const GroupRecord& p = *L.groups[i - 1];
    if (!IsAminoAcidGroup(p) || (p.flags & kGroupLinkedNext) || NameStarts(p, "OXT") || NameStarts(p, "HHT")) continue;
    if (i < L.groupCount() && NameStarts(*L.groups[i], "OXT")) continue;
    if (CappedAfter(L, i - 1)) continue;
    try {
      if (i < L.groupCount() && p.alignColumn != kNotAligned) ShiftColumns(1, p.alignColumn + 1, kAllLayers);
      else ++L.alignLength;
      InsertOxtGroup(layer, i);
      TakeModifiedResidueOxt(L, i);
      added = true;
    } catch (const std::bad_alloc&) {
      result = 1;
      break;
    }
  }
  if (added) {
    MarkLayerChanged(layer);
    PseudoGroupsChanged(layer);
  }
  return result;
}

int AddNTerminalHydrogens(int layer) {
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  int result = 0;
  // Found once: the termini this adds are named as the layer already names
  // its hydrogens.
  const HydrogenNaming naming = LayerHydrogenNaming(L);
  // Every chain start's group is made first and all go in together: one
  // pass over the layer's tables, not one per chain.
  std::vector<GroupInsertion> groups;
  for (int s = 0; s < L.groupCount(); ++s) {
    const GroupRecord& g = *L.groups[s];
    if (!IsAminoAcidGroup(g) || (g.flags & kGroupLinkedPrev) || NameStarts(g, "HHT") ||
        NameStarts(g, "OXT") || !TakesNTerminalGroup(L, s))
      continue;
    if (s > 0 && NameStarts(*L.groups[s - 1], "HHT")) continue;
    try {
      groups.push_back(MakeHhtGroup(layer, s, naming));
    } catch (const std::bad_alloc&) {
      result = 1;
      break;
    }
  }
  if (groups.empty()) return result;
  // The residues, each right after its group, where the group's bonds
  // find it.
  std::vector<int> residues;
  for (size_t k = 0; k < groups.size(); ++k) {
    residues.push_back(groups[k].before + static_cast<int>(k) + 1);
    for (GroupBond& b : groups[k].group->bonds) b.partnerGroup = static_cast<uint32_t>(residues.back());
  }
  InsertLayerGroups(layer, std::move(groups));
  MarkLayerChanged(layer);
  for (int r : residues) {
    SetForceField(L, r, 0, -0.744f, 7);
    SetForceField(L, r, 1, 0.0f, 12);
  }
  PseudoGroupsChanged(layer);
  return result;
}

void PlaceTerminalPseudoGroups(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  for (int i = 0; i < L.groupCount(); ++i) {
    GroupRecord& g = *L.groups[i];
    if ((g.flags & kGroupHHT) && i + 1 < L.groupCount() && g.atomCount >= 2 && L.groups[i + 1]->atomCount >= 3) {
      const GroupRecord& r = *L.groups[i + 1];
      for (int a = 0; a < 2; ++a)
        StorePoint(g.atom(a), HhtHydrogen(r, a));
    }
    if ((g.flags & kGroupOXT) && i > 0 && g.atomCount >= 1 && L.groups[i - 1]->atomCount >= 4) {
      const GroupRecord& r = *L.groups[i - 1];
      StorePoint(g.atom(0), PlaceFrom(r.atom(2), r.atom(3), r.atom(1), 1.229, 120.4, 180.0));
    }
  }
}

void FitNTerminalGroup(int layer, int s) {
  if (!IsLoadedLayer(layer) || s < 1 || s >= gLayer[layer].groupCount()) return;
  LayerRecord& L = gLayer[layer];
  GroupRecord& h = *L.groups[s - 1];
  const GroupRecord& r = *L.groups[s];
  if (!(h.flags & kGroupHHT) || h.atomCount < 2 || !IsAminoAcidGroup(r) || r.code == kModifiedCode ||
      r.atomCount < 3 || !Placed(r.atom(0)) || !Placed(r.atom(1)) || !Placed(r.atom(2)))
    return;
  const std::vector<HydrogenOnN> onN = HydrogensOnN(L, s);
  if (r.code == 'P') {
    // An imide's NH2+: the group's two, and nothing of the N's own.
    std::vector<size_t> entries;
    for (const HydrogenOnN& o : onN) entries.push_back(o.entry);
    if (!entries.empty()) FreeLayerHBonds(layer);
    EraseHydrogenEntries(layer, std::move(entries));
    for (int a = 0; a < 2; ++a) StorePoint(h.atom(a), HhtHydrogen(r, a));
    return;
  }
  if (!onN.empty()) return;
  // An amine's NH3+ after a proline's NH2+: the group's two staggered and
  // the N's own third between them, under the free name of the group's set.
  const Point3 own = OwnNHydrogenPlace(r);
  if (IsUnplaced(own.x)) return;
  for (int a = 0; a < 2; ++a) StorePoint(h.atom(a), HhtHydrogen(r, a));
  const std::vector<AtomInfo>& infos = L.atomInfos[static_cast<size_t>(s - 1)];
  std::string name = TerminalHydrogenName(LayerHydrogenNaming(L), 1);
  if (infos.size() >= 2) {
    const std::string_view held[2] = {TrimmedAtomName(infos[0].name), TrimmedAtomName(infos[1].name)};
    for (int k : {1, 2, 3}) {
      name = TerminalPartnerName(infos[0].name, LayerHydrogenNaming(L), k);
      if (TrimmedAtomName(name.c_str()) != held[0] && TrimmedAtomName(name.c_str()) != held[1]) break;
    }
  }
  name.resize(4, ' ');
  AddOwnNHydrogen(L, s, name, own);
  FreeLayerHBonds(layer);
}

int PickBreakBackbone() {
  if (gPickStep == kNoPickTool) {
    StartPickTool(kPickBreakBackbone, "Pick a backbone atom (N or C)");
    return 0;
  }
  const PickRecord& pick = gPicks[0];
  if (pick.atom != 0 && pick.atom != 2) {
    SysBeep(1);
    return 0;
  }
  if (IsLoadedLayer(pick.layer) && pick.group < static_cast<uint32_t>(gLayer[pick.layer].groupCount())) {
    LayerRecord& L = gLayer[pick.layer];
    const int g = static_cast<int>(pick.group);
    GroupRecord& r = *L.groups[g];
    // A modified residue beside the break also lists the peptide bond
    // among its own bonds: that entry goes with the link.
    const auto unlink = [&](int before, int after) {
      if (before >= 0) L.groups[before]->flags &= ~kGroupLinkedNext;
      if (after < L.groupCount()) L.groups[after]->flags &= ~kGroupLinkedPrev;
      if (before >= 0 && after < L.groupCount()) RemoveBondRecord(pick.layer, before, 2, after, 0, 0);
      MarkLayerChanged(pick.layer);
    };
    if (IsAminoAcidGroup(r)) {
      if (pick.atom == 0 && (r.flags & kGroupLinkedPrev)) unlink(g - 1, g);
      else if (r.flags & kGroupLinkedNext) unlink(g, g + 1);
    }
  }
  EndPickTool();
  gRedrawFlags |= kRedrawDisplay;
  return 0;
}

int PickLigateBackbone() {
  if (gPickStep == kNoPickTool) {
    StartPickTool(kPickLigate, "Pick atom (or hit 'esc')");
    return 0;
  }
  const PickRecord pick = gPicks[0];
  EndPickTool();
  gRedrawFlags |= kRedrawDisplay;
  if (!IsLoadedLayer(pick.layer) || pick.group >= static_cast<uint32_t>(gLayer[pick.layer].groupCount())) return 1;
  const int layer = pick.layer;
  LayerRecord& L = gLayer[layer];
  const GroupRecord* residue = L.groups[PickedResidue(L, static_cast<int>(pick.group))].get();
  if (!IsAminoAcidGroup(*residue)) {
    ShowAlert(ResidueText(*residue) + " is no amino acid: only amino acids are ligated.");
    return 1;
  }
  std::string why[2];
  bool linked = false;
  for (int side = 0; side < 2; ++side) {
    int r = 0;
    while (L.groups[r].get() != residue) ++r;
    linked = LigateSide(layer, r, side == 0 ? -1 : 1, why[side]) == Ligation::kLinked || linked;
  }
  if (linked) {
    PseudoGroupsChanged(layer);
  } else {
    ShowAlert(ResidueText(*residue) + " was not ligated: " + why[0] + "; " + why[1] + ".");
  }
  return 1;
}
