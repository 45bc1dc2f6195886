// Building new groups into a layer and the Add Residue tool (see
// add_residue.h).
#include "build/add_residue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "build/build_hooks.h"
#include "build/mutation.h"
#include "build/torsion_edit.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/group_table_edits.h"
#include "model/hbond_typing.h"
#include "model/hydrogen_edits.h"
#include "model/hydrogen_names.h"
#include "model/layer_geometry.h"
#include "model/layer_lifecycle.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/selection.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"

int gForceBuildGroupResult = 0;

namespace {

constexpr int kAddResidueTool = 14;

bool Placed(const Point3& p) { return !IsUnplaced(p.x) && !IsUnplaced(p.y) && !IsUnplaced(p.z); }

// Three points that give a frame: placed and not collinear.
bool Frame(const Point3& a, const Point3& b, const Point3& c) {
  return Placed(a) && Placed(b) && Placed(c) && Length(Cross(b - a, c - a)) > 1e-6;
}

void SetAtom(AtomInfo& info, const char* name, const char* type) {
  std::memcpy(info.name, name, 4);
  info.name[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(info.name[1])));
  info.name[4] = 0;
  info.bfactor = kNoBFactor;
  info.occupancy = 100;
  info.charge = 0;
  info.ffType = 0;
  info.element = LookupElement(type[0], ' ');
  info.hbondBits = 0;
  ClassifyHBondAtom(info.hbondBits, type[0], type[1]);
}

// The new group's header and atom records; nullptr for a code that is
// neither in the dictionary nor a pseudo-group.
std::unique_ptr<GroupRecord> NewGroup(char code, char chain, const std::string& number, uint32_t flags,
                                      int32_t colorIndex, int slot, std::vector<AtomInfo>& infos) {
  auto group = std::make_unique<GroupRecord>();
  GroupRecord& g = *group;
  int heavy = 0, hydrogens = 0;
  const AminoAcidEntry* entry = nullptr;
  const char* name = nullptr;
  char groupCode = code;
  if (code == 'c' || code == 'w') {
    heavy = 1;
    name = code == 'c' ? "OXT" : "HOH";
    groupCode = code == 'c' ? kModifiedCode : kHetCode;
  } else if (code == 'n') {
    heavy = 2;
    name = "HHT";
    groupCode = kModifiedCode;
  } else {
    const int index = FindAminoAcidByCode(code);
    if (index < 0) return nullptr;
    entry = &AminoAcidTable[index];
    heavy = 4 + entry->sideChainCount;
    hydrogens = entry->hydrogenCount;
    name = entry->name;
  }
  InitGroupHeader(g, flags | kGroupRebuilt, 0, chain, name, number.c_str(), groupCode, colorIndex);
  g.labelColor = gLabelColorIndex;
  g.alignColumn = static_cast<uint32_t>(slot);
  ResizeGroupAtoms(g, infos, heavy, hydrogens);
  if (code == 'c' || code == 'w') {
    SetAtom(infos[0], " O  ", "O ");
  } else if (code == 'n') {
    SetAtom(infos[0], " H2 ", "H ");
    SetAtom(infos[1], " H3 ", "H ");
  } else {
    SetAtom(infos[0], " N  ", "N ");
    SetAtom(infos[1], " CA ", code == 'G' ? "C2" : "CH");
    SetAtom(infos[2], " C  ", "C ");
    SetAtom(infos[3], " O  ", "O ");
    for (int j = 0; j < entry->sideChainCount + entry->hydrogenCount; ++j) {
      SetAtom(infos[4 + j], entry->atoms[j].name, entry->atoms[j].type);
      ResidueHBondRole(entry->code, infos[4 + j].name, infos[4 + j].hbondBits);
    }
    if (entry->hbondSideChain) g.flags |= kGroupPolarSideChain;
    if (code == 'G') g.flags &= ~kGroupRebuilt;
  }
  return group;
}

// Inserts the built group (every index naming a group follows) and moves
// the alignment columns after it.
void InsertBuiltGroup(int layer, int slot, std::unique_ptr<GroupRecord> group, std::vector<AtomInfo> infos) {
  LayerRecord& L = gLayer[layer];
  for (int i = slot; i < L.groupCount(); ++i)
    if (L.groups[i]->alignColumn != kNotAligned) ++L.groups[i]->alignColumn;
  InsertLayerGroup(layer, slot, std::move(group), std::move(infos));
  FindDisulfides(layer);
  L.flags |= kLayerRebuildHydrogens | kLayerRebuildTopologies;
}

bool NumberText(int number, std::string& text) {
  if (number < -999 || number > 9999) return false;
  text = std::to_string(number);
  return true;
}

int ParseNumber(const GroupRecord& g) {
  char text[5] = {0, 0, 0, 0, 0};
  std::memcpy(text, g.resNumText, 4);
  return std::atoi(text);
}

void CarbonylOxygen(GroupRecord& g) {
  StorePoint(g.atom(3), PlaceAtomInternal(Point3(g.atom(2)), Point3(g.atom(1)), Point3(g.atom(0)), 1.229, 120.4, 128));
}

void RefuseAddPick() {
  SysBeep(1);
  gResultText = "Please, pick a N or C atom of an amino-acid.";
  gRedrawFlags |= kRedrawPromptLine;
}

// A terminal pseudo-group the new residue takes over is shown and written
// as that residue's: its number, insertion code and colours.
void TakeOverPseudoGroup(GroupRecord& to, const GroupRecord& from) {
  std::memcpy(to.resNumText, from.resNumText, sizeof to.resNumText);
  to.insertionCode = from.insertionCode;
  to.sideChainColor = from.sideChainColor;
  to.backboneColor = from.backboneColor;
  to.ribbonColor = from.ribbonColor;
  to.labelColor = from.labelColor;
  to.surfaceColor = from.surfaceColor;
}

std::string FourColumns(const char* name) {
  std::string text(name, strnlen(name, 4));
  text.resize(4, ' ');
  return text;
}

// Whether atom `atom` of the group stands at a bond's length from its N
// (a modified residue's amide placeholder stands on the N itself until it
// is a hydrogen: an N-terminus's own third one).
bool StandsOnN(const GroupRecord& g, int atom) {
  const Point3 n(g.atom(0)), h(g.atom(atom));
  return Placed(n) && Placed(h) && Distance(n, h) > 0.5 && Distance(n, h) < 1.3;
}

// The atoms of a modified residue (which holds its hydrogens among its atoms
// as well as in the table) that are hydrogens of its N, its placeholder (its
// last atom) first.
std::vector<int> HydrogenAtomsOnN(const LayerRecord& L, int group) {
  std::vector<int> atoms;
  const GroupRecord& g = *L.groups[group];
  const std::vector<AtomInfo>& infos = L.atomInfos[static_cast<size_t>(group)];
  const int last = std::min<int>(g.atomCount, static_cast<int>(infos.size())) - 1;
  if (g.code != kModifiedCode || last < 1) return atoms;
  auto onN = [&](int a) { return infos[static_cast<size_t>(a)].element == kElementH && StandsOnN(g, a); };
  if (onN(last)) atoms.push_back(last);
  for (int a = 1; a < last; ++a)
    if (onN(a)) atoms.push_back(a);
  return atoms;
}

// The names of the hydrogens the table holds on a residue's N (a modified
// residue's too), in table order, as four PDB columns.
std::vector<std::string> HydrogenNamesOnN(const LayerRecord& L, int group) {
  std::vector<std::string> names;
  for (size_t e : GroupHydrogenEntries(L, group)) {
    const PolarHydrogen& h = L.polarHydrogens[e];
    if (h.atom == 0) names.push_back(FourColumns(h.name));
  }
  return names;
}

// A modified residue whose N gained a peptide bond keeps one hydrogen on
// it, in the peptide plane and named as the layer names an amide hydrogen:
// the table's first entry on the N and the placeholder among its atoms
// (which the table's hydrogens of a modified residue follow by hand, as
// the commands' carrier following passes them by); the others of an
// N-terminus go.
void MakeModifiedAmideHydrogen(int layer, int group) {
  LayerRecord& L = gLayer[layer];
  if (group < 1 || group >= L.groupCount() || L.groups[group]->code != kModifiedCode) return;
  GroupRecord& g = *L.groups[group];
  const std::vector<int> onN = HydrogenAtomsOnN(L, group);
  std::vector<size_t> entries;
  for (size_t e : GroupHydrogenEntries(L, group))
    if (L.polarHydrogens[e].atom == 0) entries.push_back(e);
  if (onN.empty() && entries.empty()) return;
  const GroupRecord& p = *L.groups[group - 1];
  const Point3 n(g.atom(0)), ca(g.atom(1)), c(p.atom(2));
  if (!Placed(n) || !Placed(ca) || !Placed(c)) return;
  const Point3 u = (ca - n) * (1 / Length(ca - n)) + (c - n) * (1 / Length(c - n));
  const Point3 place = n - u * (1.01 / Length(u));
  const std::string name = HydrogenNameFor(" H  ", LayerHydrogenNaming(L), HydrogenSite::kSingle);
  const int last = g.atomCount - 1;
  for (int a : onN)
    if (a != last) StorePoint(g.atom(a), Point3(kNoPosition, kNoPosition, kNoPosition));
  AtomInfo& info = L.atomInfos[static_cast<size_t>(group)][static_cast<size_t>(last)];
  if (info.element == kElementH) {
    StorePoint(g.atom(last), place);
    std::memcpy(info.name, name.c_str(), 4);
    info.name[4] = 0;
    info.bfactor = kNoBFactor;
    info.occupancy = 100;
  }
  if (entries.empty()) return;
  PolarHydrogen& kept = L.polarHydrogens[entries.front()];
  StorePoint(kept.coords, place);
  std::memcpy(kept.name, name.c_str(), 4);
  kept.name[4] = 0;
  kept.bfactor = kNoBFactor;
  kept.occupancy = 100;
  entries.erase(entries.begin());
  EraseHydrogenEntries(layer, std::move(entries));
}

// A new N-terminus in place of one whose N carried three hydrogens gets
// three, named as those were: its own (the amide hydrogen when it has one,
// else at H-N-CA-C 180 degrees) and two staggered about N-CA beside it, as
// an NH3+'s terminal group places them; after an N-terminal group, the
// group's two are those. In place of a proline's, the new one's terminal
// group is made over for it.
void GiveTerminalHydrogens(int layer, int group, const std::vector<std::string>& names) {
  LayerRecord& L = gLayer[layer];
  const GroupRecord& g = *L.groups[group];
  const bool hht = group > 0 && (L.groups[group - 1]->flags & kGroupHHT);
  // After a proline's NH2+ (an N without a hydrogen of its own), the
  // terminal group is made right for the new residue, its own third
  // hydrogen included.
  if (hht && names.empty() && gBuildHooks.FitNTerminalGroup) {
    gBuildHooks.FitNTerminalGroup(layer, group);
    return;
  }
  if (g.atomCount < 3 || names.size() < (hht ? 1u : 3u)) return;
  const Point3 n(g.atom(0)), ca(g.atom(1)), c(g.atom(2));
  if (!Placed(n) || !Placed(ca) || !Placed(c)) return;
  size_t own = L.polarHydrogens.size();
  for (size_t e : GroupHydrogenEntries(L, group))
    if (L.polarHydrogens[e].atom == 0) own = e;
  if (own == L.polarHydrogens.size()) {
    PolarHydrogen h;
    h.group = static_cast<uint32_t>(group);
    StorePoint(h.coords, PlaceAtomInternal(n, ca, c, 1.0, 115.0, 180.0));
    L.polarHydrogens.push_back(h);
  }
  std::memcpy(L.polarHydrogens[own].name, names[0].c_str(), 4);
  const double turn = ComputeDihedral(Point3(L.polarHydrogens[own].coords), n, ca, c);
  if (hht) {
    GroupRecord& pseudo = *L.groups[group - 1];
    for (int k = 1; k < 3 && k <= pseudo.atomCount; ++k)
      StorePoint(pseudo.atom(k - 1), PlaceAtomInternal(n, ca, c, 1.0, 115.0, turn + 120.0 * k));
    return;
  }
  for (int k = 1; k < 3; ++k) {
    PolarHydrogen h;
    h.group = static_cast<uint32_t>(group);
    std::memcpy(h.name, names[static_cast<size_t>(k)].c_str(), 4);
    StorePoint(h.coords, PlaceAtomInternal(n, ca, c, 1.0, 115.0, turn + 120.0 * k));
    L.polarHydrogens.push_back(h);
  }
}

// The residue a residue added after (or before) group `group` stands
// beside in the layer, past any terminal group; -1 when none.
int ResidueBeside(const LayerRecord& L, int group, bool after) {
  for (int i = after ? group + 1 : group - 1; i >= 0 && i < L.groupCount(); i += after ? 1 : -1) {
    const GroupRecord& g = *L.groups[i];
    if (g.flags & (kGroupHHT | kGroupOXT)) continue;
    return IsAminoAcidGroup(g) ? i : -1;
  }
  return -1;
}

}  // namespace

bool NumberAfter(int number, int& next) {
  next = number == -1 ? 1 : number + 1;
  return next >= -999 && next <= 9999;
}

bool NumberBefore(int number, int& previous) {
  previous = number == 1 ? -1 : number - 1;
  return previous >= -999 && previous <= 9999;
}

int BuildGroupAfter(int layer, int slot, char code, char chain, int number, uint32_t flags, int32_t colorIndex) {
  if (!IsLoadedLayer(layer) || slot < 0 || slot > gLayer[layer].groupCount()) return kGroupCannotPlace;
  if (gForceBuildGroupResult) return std::exchange(gForceBuildGroupResult, 0);
  std::string text;
  if (!NumberText(number, text)) return kGroupNumberTooLong;
  std::vector<AtomInfo> infos;
  auto group = NewGroup(code, chain, text, flags, colorIndex, slot, infos);
  if (!group) return kGroupNotInDictionary;
  GroupRecord& g = *group;
  if (code != 'c' && code != 'n' && code != 'w') {
    if (slot > 0) {
      const GroupRecord& p = *gLayer[layer].groups[slot - 1];
      if (!IsAminoAcidGroup(p)) return kGroupCannotPlace;
      const Point3 pn(p.atom(0)), pca(p.atom(1)), pc(p.atom(2));
      if (!Frame(pc, pca, pn)) return kGroupCannotPlace;
      const Point3 n = PlaceAtomInternal(pc, pca, pn, 1.335, 116.6, -40);
      const Point3 ca = PlaceAtomInternal(n, pc, pca, 1.449, 121.9, 180);
      const Point3 c = PlaceAtomInternal(ca, n, pc, 1.522, 110.1, -65);
      StorePoint(g.atom(0), n);
      StorePoint(g.atom(1), ca);
      StorePoint(g.atom(2), c);
    } else {
      if (gRotamerLibrary.size() < 3) return kGroupCannotPlace;
      for (int k = 0; k < 3; ++k) StorePoint(g.atom(k), gRotamerLibrary[k]);
    }
    CarbonylOxygen(g);
  }
  InsertBuiltGroup(layer, slot, std::move(group), std::move(infos));
  return kGroupBuilt;
}

int BuildGroupBefore(int layer, int slot, char code, char chain, int number, uint32_t flags, int32_t colorIndex) {
  if (FindAminoAcidByCode(code) < 0) return kGroupNotInDictionary;
  if (!IsLoadedLayer(layer) || slot < 0 || slot >= gLayer[layer].groupCount()) return kGroupCannotPlace;
  if (gForceBuildGroupResult) return std::exchange(gForceBuildGroupResult, 0);
  std::string text;
  if (!NumberText(number, text)) return kGroupNumberTooLong;
  const GroupRecord& q = *gLayer[layer].groups[slot];
  if (!IsAminoAcidGroup(q)) return kGroupCannotPlace;
  const Point3 qn(q.atom(0)), qca(q.atom(1)), qc(q.atom(2));
  if (!Frame(qn, qca, qc)) return kGroupCannotPlace;
  std::vector<AtomInfo> infos;
  auto group = NewGroup(code, chain, text, flags, colorIndex, slot, infos);
  if (!group) return kGroupNotInDictionary;
  GroupRecord& g = *group;
  const Point3 c = PlaceAtomInternal(qn, qca, qc, 1.335, 121.9, -40);
  const Point3 ca = PlaceAtomInternal(c, qn, qca, 1.522, 116.6, 180);
  const Point3 n = PlaceAtomInternal(ca, c, qn, 1.449, 110.1, -65);
  StorePoint(g.atom(0), n);
  StorePoint(g.atom(1), ca);
  StorePoint(g.atom(2), c);
  CarbonylOxygen(g);
  InsertBuiltGroup(layer, slot, std::move(group), std::move(infos));
  return kGroupBuilt;
}

void PickAddResidue() {
  if (gPickStep == 999 || gPickTool != kAddResidueTool) {
    if (gPickStep != 999) gServices.EndPickTool();
    gBuildHooks.BeginPickTool(kAddResidueTool, "Pick one atom (or hit 'esc')");
    gRedrawFlags |= kRedrawToolbar | kRedrawPromptLine;
    return;
  }
  BuildPick pick;
  if (!gBuildHooks.CurrentPick(0, pick)) return;
  const int layer = pick.layer;
  LayerRecord& L = gLayer[layer];
  if (pick.group < 0 || pick.group >= L.groupCount()) return RefuseAddPick();
  const GroupRecord& picked = *L.groups[pick.group];
  const bool cPick = pick.atom == 2, nPick = pick.atom == 0;
  if (!IsAminoAcidGroup(picked) || (!cPick && !nPick)) return RefuseAddPick();
  // Chain ends only: after the last residue (an OXT group may follow) or
  // before the first one (an HHT group may precede).
  const int n = L.groupCount();
  if (cPick && (picked.flags & kGroupLinkedNext) && pick.group + 1 < n &&
      !(L.groups[pick.group + 1]->flags & kGroupOXT))
    return RefuseAddPick();
  if (nPick && (picked.flags & kGroupLinkedPrev) && pick.group > 0 && !(L.groups[pick.group - 1]->flags & kGroupHHT))
    return RefuseAddPick();

  const int pickedNumber = ParseNumber(picked);
  int number = 0;
  if (!(cPick ? NumberAfter(pickedNumber, number) : NumberBefore(pickedNumber, number))) {
    ShowAlert("The new residue's number does not fit in the residue number field.");
    gServices.EndPickTool();
    return;
  }
  // A file holds two neighbours of one chain, number and name as one
  // residue: the new residue may not take the number of the residue it
  // will stand beside (the next of a sequence threading left without a
  // place, a residue after a break numbered on).
  const int beside = ResidueBeside(L, pick.group, cPick);
  if (beside >= 0 && L.groups[beside]->chain == picked.chain && ParseNumber(*L.groups[beside]) == number &&
      (L.groups[beside]->insertionCode == ' ' || L.groups[beside]->insertionCode == 0)) {
    ShowAlert("The new residue would take the number " + std::to_string(number) +
              " of the residue beside it in its chain: it cannot be added there.");
    gServices.EndPickTool();
    return;
  }
  const int pickedGroup = pick.group;
  SettlePendingEdits();
  if (!IsLoadedLayer(layer) || pickedGroup >= gLayer[layer].groupCount()) {
    gServices.EndPickTool();
    return;
  }

  const int slot = cPick ? pickedGroup + 1 : pickedGroup;
  // An N-terminus hands the hydrogens of its N on by name to the new one:
  // the three it carries itself, or its own third one beside the two of its
  // terminal group.
  std::vector<std::string> terminalNames;
  if (nPick) {
    terminalNames = HydrogenNamesOnN(L, pickedGroup);
    if (pickedGroup > 0 && (L.groups[pickedGroup - 1]->flags & kGroupHHT) && terminalNames.size() > 1)
      terminalNames.resize(1);
  }
  // The picked residue and its neighbours as the hydrogens of the table
  // stand on them: an N that gains a peptide bond keeps one amide
  // hydrogen of an N-terminus's three.
  const CarrierSnapshot before(layer, pickedGroup, pickedGroup);
  const RGBColor background = gBackgroundColor;
  const int32_t colour = Color2Index(&background);
  int result;
  if (cPick) {
    const GroupRecord& p = *L.groups[slot - 1];
    result = BuildGroupAfter(layer, slot, 'A', p.chain, number, 0x93, colour);
  } else {
    const GroupRecord& q = *L.groups[slot];
    result = BuildGroupBefore(layer, slot, 'A', q.chain, number, 0x113, colour);
  }
  if (result != kGroupBuilt) {
    ShowAlert(result == kGroupOutOfMemory ? "Not enough memory to add a residue."
                                          : "The new residue cannot be placed: its neighbour's backbone is incomplete.");
    gServices.EndPickTool();
    return;
  }

  // The H-bonds of the residue it joins change with its hydrogens.
  FreeLayerHBonds(layer);
  ClearSelection(layer, layer);
  GroupRecord& g = *L.groups[slot];
  if (cPick) {
    GroupRecord& p = *L.groups[slot - 1];
    p.flags |= kGroupLinkedNext;
    RebuildCarbonylOxygen(layer, slot - 1);
    g.alignColumn = p.alignColumn == kNotAligned ? kNotAligned : p.alignColumn + 1;
    if (slot + 1 < L.groupCount() && (L.groups[slot + 1]->flags & kGroupOXT)) {
      GroupRecord& oxt = *L.groups[slot + 1];
      g.flags |= kGroupBeforeOXT;
      p.flags &= ~kGroupBeforeOXT;
      TakeOverPseudoGroup(oxt, g);
      for (GroupBond& b : oxt.bonds) b.partnerGroup = static_cast<uint32_t>(slot);
    }
  } else {
    GroupRecord& q = *L.groups[slot + 1];
    q.flags |= kGroupLinkedPrev;
    g.alignColumn = q.alignColumn == kNotAligned || q.alignColumn == 0 ? q.alignColumn : q.alignColumn - 1;
    if (slot > 0 && (L.groups[slot - 1]->flags & kGroupHHT)) {
      GroupRecord& hht = *L.groups[slot - 1];
      g.flags |= kGroupAfterHHT;
      q.flags &= ~kGroupAfterHHT;
      TakeOverPseudoGroup(hht, g);
      for (GroupBond& b : hht.bonds) b.partnerGroup = static_cast<uint32_t>(slot);
    }
  }
  ++L.alignLength;
  gServices.SetAlignScrollRange();

  gMutationLayer = layer;
  gMutationGroup = slot;
  gMutationActive = 0;
  MutateGroup('A', -1);
  gMutationActive = 0;
  if (cPick && gBuildHooks.FitAppendedResidueToDensity) {
    gBuildHooks.FitAppendedResidueToDensity(layer, slot);
    MutateGroup('A', -1);
    gMutationActive = 0;
  } else if (nPick && gBuildHooks.FitPrependedResidueToDensity) {
    gBuildHooks.FitPrependedResidueToDensity(layer, slot);
    MutateGroup('A', -1);
    gMutationActive = 0;
  }
  // The terminal group the new residue took over goes on it as it stands
  // after any fit: the OXT in the plane of its C, O and CA, the N-terminal
  // hydrogens staggered about its N.
  if (cPick && (g.flags & kGroupBeforeOXT) && slot + 1 < L.groupCount() && (L.groups[slot + 1]->flags & kGroupOXT)) {
    GroupRecord& oxt = *L.groups[slot + 1];
    if (oxt.atomCount >= 1)
      StorePoint(oxt.atom(0), PlaceAtomInternal(Point3(g.atom(2)), Point3(g.atom(3)), Point3(g.atom(1)), 1.229, 120.4, 180));
  }
  if (nPick && (g.flags & kGroupAfterHHT) && slot > 0 && (L.groups[slot - 1]->flags & kGroupHHT)) {
    GroupRecord& hht = *L.groups[slot - 1];
    // Staggered beside the residue's own (H-N-CA-C 180 degrees).
    for (int k = 0; k < 2 && k < hht.atomCount; ++k)
      StorePoint(hht.atom(k), PlaceAtomInternal(Point3(g.atom(0)), Point3(g.atom(1)), Point3(g.atom(2)), 1.0, 115,
                                                k == 0 ? 60 : 300));
  }
  // The residue it joins keeps its hydrogens where they stood, but those
  // the new peptide bond displaces.
  FollowCarriers(before);
  if (nPick) MakeModifiedAmideHydrogen(layer, slot + 1);
  // The user built every atom of it: all are there (occupancy 1.00) with
  // the B-factor of the residue it joins, side chain included, never the
  // mark the loader gives the atoms it invents.
  const int bfactor = NeighbourBFactor(layer, slot);
  for (size_t a = 0; a < L.atomInfos[slot].size(); ++a) {
    L.atomInfos[slot][a].bfactor = bfactor;
    L.atomInfos[slot][a].occupancy = 100;
  }
  // In a layer with hydrogens the new residue gets its own.
  if (LayerHasOwnHydrogens(layer)) AddSideChainHydrogens(layer, slot, g.code != 'P');
  GiveTerminalHydrogens(layer, slot, terminalNames);
  ComputeBoundingBox(layer);
  MarkLayerChanged(layer);
  gServices.SetControlPanelScrollRange(layer);
  gPendingCurrentLayer = layer;
  gRedrawFlags |= 0xc2f;

  // The amino-acid pop-up: the residue becomes the chosen one when it closes.
  gMutationOldCode = 'A';
  gMutationRotamerChoice = -1;
  OpenMutationChoice();
}
