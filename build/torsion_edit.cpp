// The Torsion tool, the phi/psi read-out and atom nomenclature (see
// torsion_edit.h).
#include "build/torsion_edit.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "build/build_hooks.h"
#include "build/mutation.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/disulfides.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/hbonds.h"
#include "model/hydrogen_edits.h"
#include "model/layer_geometry.h"
#include "model/number_format.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/events.h"

// The residue's hydrogens of the table when the edit began, their places
// minus CA, for Discard.
std::vector<PolarHydrogen> gTorsionSavedHydrogens;
// The thiol hydrogens of the other cysteines when the edit began: a turn
// that bonded a sulfur to one of them for a while gives its hydrogen back
// when the edit ends with that cysteine free.
ThiolHydrogens gTorsionThiols;

double gTorsionStartPhi = kUndefinedAngle;
double gTorsionStartPsi = kUndefinedAngle;
std::vector<Point3> gTorsionSavedCoords;
std::vector<uint8_t> gTorsionWorkBuffer;

namespace {

constexpr int kTorsionTool = 8;
constexpr int kReadOutTool = 2;
// Status texts are UTF-8, as every text the program draws.
const char kDegreeSign[] = " \xC2\xB0";

// An angle of the read-out and the status line: the number and the degree
// sign, or "undefined" for an angle that has no value (a chain end, an atom
// without a position), never the marker number itself.
void AppendAngle(std::string& text, double degrees) {
  if (!std::isfinite(degrees) || std::fabs(degrees) > 360.0) {
    text += "undefined";
    return;
  }
  AppendReal(text, degrees);
  text += kDegreeSign;
}
// Virtual key codes of the digits 1 to 5.
constexpr int kDigitKeys[5] = {0x12, 0x13, 0x14, 0x15, 0x17};

GroupRecord* TorsionGroup() {
  if (!IsLoadedLayer(gTorsionLayer)) return nullptr;
  LayerRecord& L = gLayer[gTorsionLayer];
  if (gTorsionGroup < 0 || gTorsionGroup >= L.groupCount()) return nullptr;
  return L.groups[gTorsionGroup].get();
}

bool Placed(const double* p) { return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]); }

std::string NameAndNumber(const GroupRecord& g) {
  std::string text(g.resName, strnlen(g.resName, 3));
  text += std::string(g.resNumText, strnlen(g.resNumText, 4));
  if (text.size() > 6) text.resize(6);
  return text;
}

// An atom bonded to `atom` in the group's bond list other than `except`, -1
// when none.
int BondedNeighbour(const GroupRecord& g, int group, int atom, int except) {
  for (const GroupBond& b : g.bonds) {
    if (b.partnerGroup != static_cast<uint32_t>(group)) continue;
    const int p = static_cast<int>(b.atom), q = static_cast<int>(b.partnerAtom);
    if (p >= g.atomCount || q >= g.atomCount) continue;
    if (p == atom && q != except) return q;
    if (q == atom && p != except) return p;
  }
  return -1;
}

// The side chain saved at the start (from atom `first` on) goes onto the
// backbone as it is now, and the residue's hydrogens with it.
void RestoreSideChain(int layer, int group, int first) {
  GroupRecord& g = *gLayer[layer].groups[group];
  if (static_cast<int>(gTorsionSavedCoords.size()) < g.atomCount || g.atomCount < 4) return;
  const Point3 origin(0, 0, 0), ca(g.atom(1));
  double sx, sy, sz, cx, cy, cz;
  const Point3 n0 = gTorsionSavedCoords[0], c0 = gTorsionSavedCoords[2];
  const bool frames = Length(Cross(n0, c0)) > 1e-9 && Placed(g.atom(0)) && Placed(g.atom(1)) && Placed(g.atom(2)) &&
                      Length(Cross(Point3(g.atom(0)) - ca, Point3(g.atom(2)) - ca)) > 1e-9;
  if (frames) {
    ComputeFrameAngles(origin, n0, c0, sx, sy, sz);
    ComputeFrameAngles(ca, Point3(g.atom(0)), Point3(g.atom(2)), cx, cy, cz);
  }
  auto now = [&](const Point3& p) {
    return frames ? MapFromLocalFrame(MapToLocalFrame(p, origin, sx, sy, sz), ca, cx, cy, cz) : p + ca;
  };
  for (int i = first; i < g.atomCount; ++i) {
    const Point3 p = gTorsionSavedCoords[i];
    if (!Placed(&p.x)) continue;
    StorePoint(g.atom(i), now(p));
  }
  // Each saved hydrogen back onto its entry (same carrier and name), in
  // the table's order; one no entry holds any more comes back at the end.
  std::vector<PolarHydrogen>& table = gLayer[layer].polarHydrogens;
  std::vector<bool> used(table.size(), false);
  for (const PolarHydrogen& saved : gTorsionSavedHydrogens) {
    if (!Placed(saved.coords)) continue;
    PolarHydrogen* entry = nullptr;
    for (size_t k = 0; k < table.size() && !entry; ++k)
      if (!used[k] && table[k].group == static_cast<uint32_t>(group) && table[k].atom == saved.atom &&
          std::strncmp(table[k].name, saved.name, 4) == 0) {
        used[k] = true;
        entry = &table[k];
      }
    if (!entry) {
      table.push_back(saved);
      table.back().group = static_cast<uint32_t>(group);
      used.push_back(true);
      entry = &table.back();
    }
    StorePoint(entry->coords, now(Point3(saved.coords)));
  }
}

// The hydrogen's name with the branch digit of its carrier `from` turned
// into that of `to` ("HD1" on CD1 becomes "HD2" on CD2; "HH12" on NH1
// becomes "HH22"); unchanged when the name does not follow its carrier.
void RenameForCarrier(char name[5], const char* from, const char* to) {
  const char remoteness = static_cast<char>(std::toupper(static_cast<unsigned char>(from[2])));
  for (int k = 0; k + 2 < 4; ++k) {
    if (std::toupper(static_cast<unsigned char>(name[k])) != 'H' ||
        std::toupper(static_cast<unsigned char>(name[k + 1])) != remoteness)
      continue;
    if (name[k + 2] == from[3]) name[k + 2] = to[3];
    return;
  }
}

// The toolbar shows the torsion controls and the tool pressed while the
// edit runs.
void EndEdit() {
  gTorsionActive = 0;
  gTorsionState = 999;
  FreeTorsionBuffers();
  gRedrawFlags |= kRedrawToolbar | kRedrawPromptLine;
}

}  // namespace

void FreeTorsionBuffers() {
  gTorsionThiols = ThiolHydrogens();
  gTorsionSavedHydrogens.clear();
  gTorsionSavedHydrogens.shrink_to_fit();
  gTorsionSavedCoords.clear();
  gTorsionSavedCoords.shrink_to_fit();
  gTorsionWorkBuffer.clear();
  gTorsionWorkBuffer.shrink_to_fit();
}

int BeginHetBondTorsion(int layer, int group, int atom1, int atom2) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return 1;
  const GroupRecord& g = *gLayer[layer].groups[group];
  if (atom1 < 0 || atom2 < 0 || atom1 >= g.atomCount || atom2 >= g.atomCount || atom1 == atom2) return 1;
  gTorsionSavedCoords.clear();
  for (int i = 0; i < g.atomCount; ++i) gTorsionSavedCoords.push_back(Point3(g.atom(i)));
  gTorsionWorkBuffer.assign(static_cast<size_t>(g.atomCount), 0);
  gTorsionWorkBuffer[atom2] = 1;
  for (bool grew = true; grew;) {
    grew = false;
    for (const GroupBond& b : g.bonds) {
      if (b.partnerGroup != static_cast<uint32_t>(group)) continue;
      const int p = static_cast<int>(b.atom), q = static_cast<int>(b.partnerAtom);
      if (p < 0 || q < 0 || p >= g.atomCount || q >= g.atomCount) continue;
      if (gTorsionWorkBuffer[p] && !gTorsionWorkBuffer[q] && q != atom1) {
        gTorsionWorkBuffer[q] = 1;
        grew = true;
      } else if (gTorsionWorkBuffer[q] && !gTorsionWorkBuffer[p] && p != atom1) {
        gTorsionWorkBuffer[p] = 1;
        grew = true;
      }
    }
  }
  // A ring through the bond: a moving atom other than atom2 is bonded to atom1.
  for (const GroupBond& b : g.bonds) {
    if (b.partnerGroup != static_cast<uint32_t>(group)) continue;
    const int p = static_cast<int>(b.atom), q = static_cast<int>(b.partnerAtom);
    if (p < 0 || q < 0 || p >= g.atomCount || q >= g.atomCount) continue;
    const int other = p == atom1 ? q : q == atom1 ? p : -1;
    if (other >= 0 && other != atom2 && gTorsionWorkBuffer[other]) {
      FreeTorsionBuffers();
      SysBeep(1);
      gResultText = "Cannot turn a bond inside a ring";
      gRedrawFlags |= kRedrawPromptLine;
      return 1;
    }
  }
  return 0;
}

void BeginTorsionEdit() {
  GroupRecord* g = TorsionGroup();
  if (!g) return;
  const int layer = gTorsionLayer;
  gTorsionCount = gTorsionHetBond ? 1 : ChiCount(g->code);
  gTorsionActive = 1;
  gTorsionBackboneChanged = 0;
  gTorsionState = 999;
  gRedrawFlags |= kRedrawToolbar | kRedrawPromptLine;
  gTorsionThiols = ThiolHydrogens(layer);
  LayerRecord& L = gLayer[layer];
  // The hydrogens turn with their carriers; the H-bond records, which name
  // them, go.
  RemoveGroupHBonds(layer, gTorsionGroup);
  if (!L.polarHydrogens.empty()) FreeLayerHBonds(layer);
  gTorsionSavedHydrogens.clear();
  if (!gTorsionHetBond) {
    MeasurePhiPsi(layer, gTorsionGroup, gTorsionStartPhi, gTorsionStartPsi);
    gTorsionSavedCoords.clear();
    const Point3 ca = g->atomCount > 1 ? Point3(g->atom(1)) : Point3();
    for (int i = 0; i < g->atomCount; ++i) gTorsionSavedCoords.push_back(Point3(g->atom(i)) - ca);
    for (PolarHydrogen h : L.polarHydrogens) {
      if (h.group != static_cast<uint32_t>(gTorsionGroup)) continue;
      StorePoint(h.coords, Point3(h.coords) - ca);
      gTorsionSavedHydrogens.push_back(h);
    }
  }
}

void AcceptTorsionEdit() {
  GroupRecord* g = TorsionGroup();
  if (g) {
    const int layer = gTorsionLayer;
    LayerRecord& L = gLayer[layer];
    L.flags &= ~kLayerTemplateDb;
    std::vector<AtomInfo>& infos = L.atomInfos[gTorsionGroup];
    const int first = gTorsionHetBond ? 0 : 4;
    for (int i = first; i < g->atomCount && i < static_cast<int>(infos.size()); ++i) infos[i].bfactor = kNoBFactor;
    GiveHydrogensCarrierValues(layer, gTorsionGroup, gTorsionGroup, first, false);
    if (!gTorsionHetBond) {
      g->flags |= kGroupRebuilt;
      gHasRebuiltGroups = 1;
      int count = 0;
      if (FixSideChainNomenclature(layer, gTorsionGroup, count))
        UpdateGroupHBondsAndClashes(layer, gTorsionGroup, true, nullptr, nullptr);
    }
    gTorsionThiols.GiveBack();
    MarkLayerChanged(layer);
  }
  EndEdit();
  gRedrawFlags |= kRedrawDisplay | kRedrawTorsionStatus;
}

void DiscardTorsionEdit() {
  GroupRecord* g = TorsionGroup();
  if (g) {
    const int layer = gTorsionLayer;
    if (gTorsionHetBond) {
      RemoveGroupHBonds(layer, gTorsionGroup);
      for (int i = 0; i < g->atomCount && i < static_cast<int>(gTorsionSavedCoords.size()); ++i)
        StorePoint(g->atom(i), gTorsionSavedCoords[i]);
      UpdateGroupHBondsAndClashes(layer, gTorsionGroup, true, nullptr, nullptr);
    } else {
      if (gTorsionBackboneChanged) {
        double phi, psi;
        MeasurePhiPsi(layer, gTorsionGroup, phi, psi);
        auto back = [](double now, double start) { return (now - start) / 180.0 * M_PI; };
        const bool doPhi = phi != kUndefinedAngle && gTorsionStartPhi != kUndefinedAngle;
        const bool doPsi = psi != kUndefinedAngle && gTorsionStartPsi != kUndefinedAngle;
        if (gMoveCTerminal) {
          if (doPhi) RotatePhiCTermPart(layer, gTorsionGroup, back(phi, gTorsionStartPhi));
          if (doPsi) RotatePsiCTermPart(layer, gTorsionGroup, back(psi, gTorsionStartPsi));
        } else {
          if (doPhi) RotatePhiNTermPart(layer, gTorsionGroup, back(phi, gTorsionStartPhi));
          if (doPsi) RotatePsiNTermPart(layer, gTorsionGroup, back(psi, gTorsionStartPsi));
        }
        RebuildCarbonylOxygen(layer, gTorsionGroup);
      }
      RemoveGroupHBonds(layer, gTorsionGroup);
      // With phi and psi back, the carbonyl oxygen goes back to where it
      // was too: the placement above is the ideal one, not the file's.
      RestoreSideChain(layer, gTorsionGroup, gTorsionBackboneChanged ? 3 : 4);
      if (g->flags & kGroupPolarSideChain) UpdateGroupHBondsAndClashes(layer, gTorsionGroup, true, nullptr, nullptr);
    }
    // The atoms go back to where they were: what was built for the turned
    // ones is built again, and a cysteine's bond is what they make.
    if (g->code == 'C') FindDisulfides(layer);
    gTorsionThiols.GiveBack();
    CountModelEdit(layer);
  }
  EndEdit();
  gRedrawFlags |= kRedrawDisplay | kRedrawTorsionStatus;
}

int ConfirmTorsion() {
  const GroupRecord* g = TorsionGroup();
  if (!g) return 2;
  return AskAcceptDiscard("Torsion of ", NameAndNumber(*g)) == 2 ? 2 : 1;
}

void PickTorsion() {
  if (gTorsionActive) {
    if (ConfirmTorsion() == 2) DiscardTorsionEdit();
    else AcceptTorsionEdit();
    return;
  }
  if (gPickStep == 999 || gPickTool != kTorsionTool) {
    if (gPickStep != 999) gServices.EndPickTool();
    gBuildHooks.BeginPickTool(kTorsionTool, "Pick one atom (or hit 'esc')");
    return;
  }
  BuildPick pick;
  if (gPickStep == 0) {
    if (!gBuildHooks.CurrentPick(0, pick) || pick.group < 0 || pick.group >= gLayer[pick.layer].groupCount()) return;
    const GroupRecord& g = *gLayer[pick.layer].groups[pick.group];
    if (gMutationActive && gMutationLayer == pick.layer && gMutationGroup == pick.group) {
      ShowAlert("You can't change the torsion of a group currently under mutation");
      return;
    }
    gTorsionLayer = pick.layer;
    gTorsionGroup = pick.group;
    if (IsHetGroup(g)) {
      if (g.bonds.empty()) {
        SysBeep(1);
        gServices.EndPickTool();
        gResultText = "HET group has no connections";
        gRedrawFlags |= kRedrawPromptLine;
        return;
      }
      gTorsionBondAtom1 = pick.atom;
      gPromptText = "Pick 2nd atom";
      gPickStep = 1;
      gRedrawFlags |= kRedrawPromptLine;
      return;
    }
    gTorsionHetBond = 0;
  } else {
    if (!gBuildHooks.CurrentPick(1, pick)) return;
    if (pick.layer != gTorsionLayer || pick.group != gTorsionGroup) {
      SysBeep(1);
      gResultText = pick.layer != gTorsionLayer ? "HET group has no connections" : "Atom does not belong to same group";
      gRedrawFlags |= kRedrawPromptLine;
      return;
    }
    gTorsionBondAtom2 = pick.atom;
    if (BeginHetBondTorsion(gTorsionLayer, gTorsionGroup, gTorsionBondAtom1, gTorsionBondAtom2)) {
      const std::string result = gResultText;
      gServices.EndPickTool();
      gResultText = result;
      return;
    }
    gTorsionHetBond = 1;
  }
  BeginTorsionEdit();
  gRedrawFlags |= kRedrawDisplay;
  gServices.EndPickTool();
}

double CurrentTorsionValue(int n) {
  const GroupRecord* g = TorsionGroup();
  if (!g) return kUndefinedAngle;
  if (n == kTorsionStatePhi || n == kTorsionStatePsi) {
    // A HET-bond edit restores only its own group: its phi and psi stay.
    if (gTorsionHetBond) return kUndefinedAngle;
    double phi, psi;
    MeasurePhiPsi(gTorsionLayer, gTorsionGroup, phi, psi);
    return n == kTorsionStatePhi ? phi : psi;
  }
  int atoms[4];
  if (gTorsionHetBond) {
    if (n != 1) return kUndefinedAngle;
    const int a = gTorsionBondAtom1, b = gTorsionBondAtom2;
    atoms[0] = BondedNeighbour(*g, gTorsionGroup, a, b);
    atoms[1] = a;
    atoms[2] = b;
    atoms[3] = BondedNeighbour(*g, gTorsionGroup, b, a);
    if (atoms[0] < 0 || atoms[3] < 0) return kUndefinedAngle;
  } else if (!ChiAtoms(g->code, n, atoms)) {
    return kUndefinedAngle;
  }
  for (int atom : atoms)
    if (atom >= g->atomCount || !Placed(g->atom(atom))) return kUndefinedAngle;
  return ComputeDihedral(Point3(g->atom(atoms[0])), Point3(g->atom(atoms[1])), Point3(g->atom(atoms[2])),
                         Point3(g->atom(atoms[3])));
}

void TurnChosenTorsion(int n, double angle) {
  const GroupRecord* g = TorsionGroup();
  if (!gTorsionActive || !g || n < 1 || n > gTorsionCount) return;
  if (gTorsionHetBond) {
    RotateMarkedAtomsAboutBond(gTorsionLayer, gTorsionGroup, gTorsionBondAtom1, gTorsionBondAtom2, angle);
  } else {
    int atoms[4];
    if (!ChiAtoms(g->code, n, atoms)) return;
    RotateAtomsBeyondBond(gTorsionLayer, gTorsionGroup, atoms[1], atoms[2], angle);
  }
  MarkLayerChanged(gTorsionLayer);
  gRedrawFlags |= kRedrawDisplay | kRedrawTorsionStatus;
}

void ShowTorsionStatus() {
  if (!gTorsionActive) return;
  KeyMap keys{};
  GetKeys(&keys);
  gTorsionState = 999;
  for (int d = 0; d < 5; ++d)
    if (keys.IsDown(kDigitKeys[d])) {
      gTorsionState = d + 1;
      break;
    }
  if (gTorsionState > gTorsionCount) {
    gResultText.clear();
    gPromptText.clear();
  } else {
    gResultText = "torsion: ";
    AppendAngle(gResultText, CurrentTorsionValue(gTorsionState));
  }
  gRedrawFlags |= kRedrawPromptLine;
}

void PickShowPhiPsi() {
  if (gPickStep == 999 || gPickTool != kReadOutTool) {
    if (gPickStep != 999) gServices.EndPickTool();
    gBuildHooks.BeginPickTool(kReadOutTool, "Pick one atom (or hit 'esc')");
    return;
  }
  BuildPick pick;
  if (!gBuildHooks.CurrentPick(0, pick) || pick.group < 0 || pick.group >= gLayer[pick.layer].groupCount()) return;
  double phi, psi;
  MeasurePhiPsi(pick.layer, pick.group, phi, psi);
  const double omega = MeasureOmega(pick.layer, pick.group);
  std::string text = "w = ";
  AppendAngle(text, omega);
  text += "  phi = ";
  AppendAngle(text, phi);
  text += "  psi = ";
  AppendAngle(text, psi);
  gResultText = text;
  gPromptText = "Pick one atom (or hit 'esc')";
  gPickStep = 0;
  gRedrawFlags |= kRedrawPromptLine;
}

bool FixSideChainNomenclature(int layer, int group, int& count) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return false;
  GroupRecord& g = *gLayer[layer].groups[group];
  if (!IsAminoAcidGroup(g)) return false;
  auto dihedral = [&](int a, int b, int c, int d) {
    return ComputeDihedral(Point3(g.atom(a)), Point3(g.atom(b)), Point3(g.atom(c)), Point3(g.atom(d)));
  };
  // The names go with the places: two atoms exchange their positions, and
  // the hydrogens on them take the other carrier and its branch digit.
  auto swap = [&](int a, int b) {
    for (int k = 0; k < 3; ++k) std::swap(g.atom(a)[k], g.atom(b)[k]);
    const std::vector<AtomInfo>& infos = gLayer[layer].atomInfos[group];
    if (a >= static_cast<int>(infos.size()) || b >= static_cast<int>(infos.size())) return;
    for (PolarHydrogen& h : gLayer[layer].polarHydrogens) {
      if (h.group != static_cast<uint32_t>(group) || (h.atom != static_cast<uint32_t>(a) && h.atom != static_cast<uint32_t>(b)))
        continue;
      const int from = static_cast<int>(h.atom), to = from == a ? b : a;
      RenameForCarrier(h.name, infos[from].name, infos[to].name);
      h.atom = static_cast<uint32_t>(to);
    }
  };
  auto placed = [&](std::initializer_list<int> atoms) {
    for (int a : atoms)
      if (a >= g.atomCount || !Placed(g.atom(a))) return false;
    return true;
  };
  // The atom named 1 is the one whose torsion is nearer 0 (at most 90
  // degrees from it): a pair is swapped only when its second atom is the
  // nearer one, so that a pair near +-90 degrees (a twisted carboxylate)
  // is not swapped back and forth by every run.
  auto secondNearer = [&](int a, int b, int c, int first, int second) {
    return std::fabs(dihedral(a, b, c, second)) < std::fabs(dihedral(a, b, c, first));
  };
  switch (g.code) {
    case 'D':
      if (!placed({1, 4, 5, 6, 7}) || !secondNearer(1, 4, 5, 6, 7)) return false;
      swap(6, 7);
      ++count;
      return true;
    case 'E':
      if (!placed({4, 5, 6, 7, 8}) || !secondNearer(4, 5, 6, 7, 8)) return false;
      swap(7, 8);
      ++count;
      return true;
    case 'R':
      if (!placed({6, 7, 8, 9, 10}) || !secondNearer(6, 7, 8, 9, 10)) return false;
      swap(9, 10);
      ++count;
      return true;
    case 'F':
    case 'Y':
      if (!placed({1, 4, 5, 6, 7, 8, 9}) || !secondNearer(1, 4, 5, 6, 7)) return false;
      swap(6, 7);
      swap(8, 9);
      ++count;
      return false;
    case 'V': {
      if (!placed({0, 1, 4, 5, 6})) return false;
      const double a = dihedral(0, 1, 4, 5), b = dihedral(0, 1, 4, 6);
      const bool wrong = a < 0 ? (a > b || b > a + 180) : (a - 180 < b && b < a);
      if (!wrong) return false;
      swap(5, 6);
      ++count;
      return false;
    }
    default:
      return false;
  }
}

bool FixAtomsNomenclature(int layer, int& count) {
  if (!IsLoadedLayer(layer)) return false;
  LayerRecord& L = gLayer[layer];
  const bool hadTable = !L.hbonds.empty();
  if (hadTable) {
    L.hbonds.clear();
    L.hbonds.shrink_to_fit();
  }
  const int before = count;
  for (int i = 0; i < L.groupCount(); ++i) FixSideChainNomenclature(layer, i, count);
  bool redraw = false;
  if (hadTable && ComputeLayerHBonds(layer) > 0) redraw = true;
  if (gLabelKind == 2 || gLabelKind == 3) redraw = true;
  if (count != before) {
    MarkLayerChanged(layer);
    redraw = true;
  }
  return redraw;
}

void DoFixNomenclatureCommand(bool allLayers) {
  if (!IsLoadedLayer(gCurrentLayer)) return;
  SettlePendingEdits();
  const int first = allLayers ? 0 : gCurrentLayer, last = allLayers ? gLastLayer : gCurrentLayer;
  for (int layer = first; layer <= last; ++layer) {
    int fixed = 0;
    if (FixAtomsNomenclature(layer, fixed)) gRedrawFlags |= kRedrawDisplay;
    if (fixed) ShowAlertWithNumber(gLayer[layer].name + " Nb of problems fixed: ", fixed);
    else ShowAlert(gLayer[layer].name + ": nomenclature was OK");
  }
}
