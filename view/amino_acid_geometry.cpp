// Scene geometry of amino acids. The backbone is emitted by
// EmitAminoBackbone: the peptide bond between two linked residues in two
// halves (the C half by the earlier residue, the N half by the later one),
// the CA-CA virtual bonds of a CA trace likewise, then the label at the CA.
// The side chain of each residue type follows a fixed emission sequence:
// carbon spheres and carbon bonds first (bonds to hetero atoms only up to
// their midpoint), then each hetero element with its atoms and bond halves.
// Aromatic rings are plain single cylinders. A cysteine in a disulfide bond
// draws the SG-SG bond when it comes later in the layer than its partner.
//
// Departures: an atom index the group does not have is skipped (a damaged
// group draws what it has); the neighbour of a peptide or CA-CA half-bond
// must have the atom the half-bond reaches; a disulfide partner index
// outside the layer, or a partner without an SG, draws no bond.
#include "view/amino_acid_geometry.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "model/dictionary.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/group_geometry.h"
#include "view/scene_primitives.h"

namespace {

constexpr int kN = 0, kCA = 1, kC = 2, kO = 3, kSG = 5;

struct ResidueSequence {
  char code;
  std::string_view text;
};

// The side chain of every residue type, in emission order.
constexpr ResidueSequence kSideChains[] = {
    {'A', "[C] (CB) CA–CB"},
    {'C', "[C] (CB) CA–CB CB–½SG [S] (SG) SG–½CB"},
    {'D', "[C] (CB) (CG) CA–CB CB–CG CG–½OD1 CG–½OD2 [O] OD1–½CG OD2–½CG (OD1) (OD2)"},
    {'E', "[C] (CB) (CG) (CD) CA–CB CB–CG CG–CD CD–½OE1 CD–½OE2 [O] OE1–½CD OE2–½CD (OE1) (OE2)"},
    {'F', "[C] (CB) (CG) (CD1) (CD2) (CE1) (CE2) (CZ) CA–CB CB–CG CG–CD1 CG–CD2 CD2–CE2 CD1–CE1 "
          "CZ–CE1 CZ–CE2"},
    {'G', ""},
    {'H', "[C] (CB) (CG) (CD2) (CE1) CA–CB CB–CG CG–CD2 CD2–½NE2 CE1–½NE2 CE1–½ND1 CG–½ND1 "
          "[N] NE2–½CD2 NE2–½CE1 ND1–½CE1 ND1–½CG (NE2) (ND1)"},
    {'I', "[C] (CB) (CG1) (CG2) (CD1) CA–CB CB–CG1 CB–CG2 CG1–CD1"},
    {'K', "[C] (CB) (CG) (CD) (CE) CA–CB CB–CG CG–CD CD–CE CE–½NZ [N] NZ–½CE (NZ)"},
    {'L', "[C] (CB) (CG) (CD1) (CD2) CA–CB CB–CG CG–CD1 CG–CD2"},
    {'M', "[C] (CB) (CG) (CE) CA–CB CB–CG CG–½SD CE–½SD [S] (SD) SD–½CG SD–½CE"},
    {'N', "[C] (CB) (CG) CA–CB CB–CG CG–½OD1 CG–½ND2 [O] OD1–½CG (OD1) [N] (ND2) ND2–½CG"},
    // The ring closes on the backbone N, whose sphere is emitted a second time.
    {'P', "[C] (CB) (CG) (CD) CA–CB CB–CG CG–CD CD–½N [N] (N) N–½CD"},
    {'Q', "[C] (CB) (CG) (CD) CA–CB CB–CG CG–CD CD–½OE1 CD–½NE2 [O] OE1–½CD (OE1) [N] NE2–½CD (NE2)"},
    {'R', "[C] (CB) (CG) (CD) (CZ) CA–CB CB–CG CG–CD CD–½NE CZ–½NE CZ–½NH1 CZ–½NH2 "
          "[N] (NE) (NH1) (NH2) NE–½CD NE–½CZ NH1–½CZ NH2–½CZ"},
    {'S', "[C] (CB) CA–CB CB–½OG [O] (OG) OG–½CB"},
    {'T', "[C] (CB) (CG2) CA–CB CB–CG2 CB–½OG1 [O] (OG1) OG1–½CB"},
    {'V', "[C] (CB) (CG1) (CG2) CA–CB CB–CG1 CB–CG2"},
    {'W', "[C] (CB) (CG) (CD1) (CD2) (CE2) (CE3) (CZ2) (CZ3) (CH2) CA–CB CB–CG CG–CD1 CG–CD2 "
          "CD2–CE3 CE3–CZ3 CZ3–CH2 CH2–CZ2 CZ2–CE2 CE2–CD2 ½NE1–CD1 ½NE1–CE2 "
          "[N] ½CD1–NE1 ½CE2–NE1 (NE1)"},
    {'Y', "[C] (CB) (CG) (CD1) (CD2) (CE1) (CE2) (CZ) CA–CB CB–CG CG–CD1 CG–CD2 CD2–CE2 CD1–CE1 "
          "CZ–CE1 CZ–CE2 CZ–½OH [O] ½CZ–OH (OH)"},
};

// Steps by code, read on first use.
const std::vector<EmissionStep>* SideChainSteps(char code) {
  static const std::array<std::vector<EmissionStep>, 26> steps = [] {
    std::array<std::vector<EmissionStep>, 26> table;
    for (const ResidueSequence& r : kSideChains) {
      table[r.code - 'A'] = ParseEmissionSequence(r.text, TemplateAtomNames(r.code));
    }
    return table;
  }();
  if (code < 'A' || code > 'Z' || FindAminoAcidByCode(code) < 0) return nullptr;
  return &steps[code - 'A'];
}

bool HasAtom(const GroupRecord& group, int index) { return index < group.atomCount; }

void Midpoint(const double* a, const double* b, double* m) {
  for (int k = 0; k < 3; ++k) m[k] = (a[k] + b[k]) * 0.5;
}

bool DragIsOn() { return gInMotion != 0; }

// The SG-SG bond, drawn by the later of the two cysteines.
void EmitDisulfide(const GroupRecord& group) {
  if (!(group.flags & kGroupDisulfide) || !gDrawGroups) return;
  const auto& groups = *gDrawGroups;
  if (group.disulfidePartner < 0 || static_cast<size_t>(group.disulfidePartner) >= groups.size()) return;
  const GroupRecord& partner = *groups[group.disulfidePartner];
  if (group.disulfidePartner >= partner.disulfidePartner) return;
  if (!HasAtom(group, kSG) || !HasAtom(partner, kSG)) return;
  if (OutsideSlab(partner.atom(kCA))) return;
  if (gColorIndices.size() > kColorSSBond) gCurrentColorIndex = gColorIndices[kColorSSBond];
  EmitCylinder(group.atom(kSG), partner.atom(kSG));
}

}  // namespace

std::string AminoLabelText(const GroupRecord& group, int notation) {
  std::string text;
  if (notation >= 0 && notation <= 3) {
    for (int i = 0; i < 3 && group.resName[i]; ++i) text += group.resName[i];
    if (notation >= 2) {
      for (size_t i = 1; i < text.size(); ++i) text[i] = static_cast<char>(text[i] + 32);
    }
  } else if (notation == 4 || notation == 5) {
    text += group.code;
  }
  if (notation == 1 || notation == 3 || notation == 5) text += ' ';
  text += ResidueNumberText(group);
  return text;
}

int EmitAminoBackbone(const GroupRecord& group) {
  if (!HasAtom(group, kC)) return 1;
  if (OutsideSlab(group.atom(kCA))) return 1;

  if (gDrawSideAlone && !(group.flags & kGroupShown)) {
    gCurrentColorIndex = ColorOrEntry(group.sideChainColor, kColorC);
    if (group.sideChainColor != group.backboneColor) UseGroupColorForTarget(group.sideChainColor);
    gCurrentElement = kElementC;
    gCurrentIsCA = 1;
    EmitSphere(group.atom(kCA));
    gCurrentIsCA = 0;
    return 0;
  }

  double mid[3];
  if (gDrawCaTraceOnly) {
    gCurrentColorIndex = ColorOrEntry(group.backboneColor, kColorC);
    gCurrentElement = kElementC;
    gCurrentIsCA = 1;
    if ((group.flags & kGroupLinkedPrev) && gPrevGroup && !(gPrevGroup->flags & kGroupHHT) &&
        HasAtom(*gPrevGroup, kCA)) {
      Midpoint(gPrevGroup->atom(kCA), group.atom(kCA), mid);
      EmitCylinder(mid, group.atom(kCA));
    }
    if ((group.flags & kGroupLinkedNext) && gNextGroup && !(gNextGroup->flags & kGroupOXT) &&
        HasAtom(*gNextGroup, kCA)) {
      Midpoint(group.atom(kCA), gNextGroup->atom(kCA), mid);
      EmitCylinder(group.atom(kCA), mid);
    }
    EmitSphere(group.atom(kCA));
    gCurrentIsCA = 0;
  } else {
    const int32_t color = group.backboneColor;
    gCurrentColorIndex = color;
    if ((group.flags & kGroupLinkedPrev) && !(group.flags & kGroupAfterHHT) && gPrevGroup &&
        HasAtom(*gPrevGroup, kC)) {
      SwitchElement(kElementN, color);
      Midpoint(gPrevGroup->atom(kC), group.atom(kN), mid);
      EmitCylinder(mid, group.atom(kN));
    }
    if ((group.flags & kGroupLinkedNext) && gNextGroup && gNextGroup->atomCount > 0) {
      SwitchElement(kElementC, color);
      Midpoint(group.atom(kC), gNextGroup->atom(kN), mid);
      EmitCylinder(group.atom(kC), mid);
    }
    SwitchElement(kElementN, color);
    EmitSphere(group.atom(kN));
    Midpoint(group.atom(kN), group.atom(kCA), mid);
    EmitCylinder(group.atom(kN), mid);
    SwitchElement(kElementC, color);
    EmitCylinder(mid, group.atom(kCA));
    EmitSphere(group.atom(kC));
    gCurrentIsCA = 1;
    EmitSphere(group.atom(kCA));
    gCurrentIsCA = 0;
    EmitCylinder(group.atom(kCA), group.atom(kC));
    if (gDrawBackboneO && HasAtom(group, kO)) {
      Midpoint(group.atom(kC), group.atom(kO), mid);
      EmitCylinder(group.atom(kC), mid);
      SwitchElement(kElementO, color);
      EmitSphere(group.atom(kO));
      EmitCylinder(group.atom(kO), mid);
    }
  }

  if (group.sideChainColor != group.backboneColor) UseGroupColorForTarget(group.sideChainColor);

  if ((gRealTimeLabels || !DragIsOn()) && (group.flags & kGroupLabelShown) && gLabelKind == 1) {
    const std::string text = AminoLabelText(group, gLabelNotation);
    EmitGroupLabel(group.atom(kCA), text.c_str(), group.labelColor);
  }
  return (DragIsOn() && !gRealTimeSideChains) ? 1 : 0;
}

void EmitAminoAcidGeometry(const GroupRecord& group) {
  const std::vector<EmissionStep>* steps = SideChainSteps(group.code);
  if (!steps) return;
  if (EmitAminoBackbone(group) || !(group.flags & kGroupSideChainShown)) return;
  gCurrentColorIndex = ColorOrEntry(group.sideChainColor, kColorC);
  gCurrentElement = kElementC;
  RunEmissionSequence(group, *steps, group.sideChainColor);
  if (group.code == 'C') EmitDisulfide(group);
}
