// Scene geometry of nucleotides. The backbone (P, O1P, O2P, O5*, C5*, C4*,
// O4*, C3*, O3*, C2*, C1* at indexes 0-10) is drawn in the backbone colour:
// the O3*-P link to each neighbour in two halves (the P half by the later
// nucleotide, the O3* half by the earlier one), the sugar carbons and their
// bonds, then the oxygens and the phosphorus with their halves. The base
// follows in the side-chain colour, carbons first, then nitrogens, then
// oxygens, with the glycosidic bond C1*-N9 (purines) or C1*-N1
// (pyrimidines). Nucleotides have no CA-trace, side-chain-only, backbone-
// oxygen or label display of their own.
//
// Departures: an atom index the group does not have is skipped; the
// neighbour of an O3*-P half-bond must have the atom the half-bond reaches.
#include "view/nucleotide_geometry.h"

#include <array>
#include <string_view>
#include <vector>

#include "model/dictionary.h"
#include "model/settings.h"
#include "view/group_geometry.h"
#include "view/scene_primitives.h"

namespace {

constexpr int kP = 0, kO3 = 8, kC1 = 10;

// The sugar-phosphate backbone after the links, without and with the ribose
// O2*.
constexpr std::string_view kBackboneDeoxy =
    "[C] (C1*) (C2*) (C3*) (C4*) (C5*) C5*–C4* C4*–C3* C3*–C2* C2*–C1* C4*–½O4* C1*–½O4* "
    "[O] ½C4*–O4* ½C1*–O4* ½C5*–O5* ½C3*–O3* "
    "[C] C5*–½O5* C3*–½O3* "
    "[O] (O1P) (O2P) (O5*) (O4*) (O3*) ½P–O1P ½P–O2P ½P–O5* "
    "[P] (P) ½O1P–P ½O2P–P ½O5*–P";
constexpr std::string_view kBackboneRibose =
    "[C] (C1*) (C2*) (C3*) (C4*) (C5*) C2*–½O2* C5*–C4* C4*–C3* C3*–C2* C2*–C1* C4*–½O4* C1*–½O4* "
    "[O] ½C4*–O4* ½C1*–O4* ½C5*–O5* ½C3*–O3* "
    "[C] C5*–½O5* C3*–½O3* "
    "[O] (O2*) ½C2*–O2* (O1P) (O2P) (O5*) (O4*) (O3*) ½P–O1P ½P–O2P ½P–O5* "
    "[P] (P) ½O1P–P ½O2P–P ½O5*–P";

struct BaseSequence {
  char code;
  std::string_view text;
};

constexpr BaseSequence kBases[] = {
    {'a', "[C] (C1*) (C8) (C5) (C6) (C2) (C4) C6–C5 C5–C4 C4–½N9 C4–½N3 C5–½N7 C8–½N7 C8–½N9 "
          "C2–½N1 C2–½N3 C6–½N1 C6–½N6 C1*–½N9 "
          "[N] (N9) (N7) (N6) (N1) (N3) N9–½C1* N9–½C4 N3–½C4 N7–½C5 N7–½C8 N9–½C8 N1–½C2 "
          "N3–½C2 N1–½C6 N6–½C6"},
    {'g', "[C] (C1*) (C2) (C4) (C5) (C6) (C8) C6–C5 C5–C4 C4–½N9 C4–½N3 C5–½N7 C8–½N7 C8–½N9 "
          "C2–½N1 C2–½N3 C2–½N2 C6–½N1 C6–½O6 C1*–½N9 "
          "[N] (N1) (N2) (N3) (N7) (N9) N9–½C1* N9–½C4 N3–½C4 N7–½C5 N7–½C8 N9–½C8 N1–½C2 "
          "N1–½C6 N3–½C2 N2–½C2 "
          "[O] (O6) O6–½C6"},
    {'c', "[C] (C1*) (C2) (C4) (C5) (C6) C4–C5 C5–C6 C6–½N1 C2–½N1 C2–½N3 C4–½N3 C4–½N4 C2–½O2 "
          "C1*–½N1 "
          "[N] (N1) (N3) (N4) N1–½C1* N1–½C6 N1–½C2 N3–½C2 N3–½C4 N4–½C4 "
          "[O] (O2) O2–½C2"},
    {'t', "[C] (C1*) (C5) (C5M) (C6) (C2) (C4) C4–C5 C5–C6 C5–C5M C6–½N1 C2–½N1 C2–½N3 C4–½N3 "
          "C4–½O4 C2–½O2 C1*–½N1 "
          "[N] (N3) (N1) N1–½C1* N1–½C6 N1–½C2 N3–½C2 N3–½C4 "
          "[O] (O2) (O4) O2–½C2 O4–½C4"},
    {'u', "[C] (C1*) (C5) (C6) (C2) (C4) C4–C5 C5–C6 C6–½N1 C2–½N1 C2–½N3 C4–½N3 C4–½O4 C2–½O2 "
          "C1*–½N1 "
          "[N] (N3) (N1) N1–½C1* N1–½C6 N1–½C2 N3–½C2 N3–½C4 "
          "[O] (O2) (O4) O2–½C2 O4–½C4"},
};

struct NucleotideSteps {
  std::vector<EmissionStep> deoxy, ribose, base;
};

const NucleotideSteps* StepsFor(char code) {
  static const std::array<NucleotideSteps, 5> steps = [] {
    std::array<NucleotideSteps, 5> table;
    for (int i = 0; i < 5; ++i) {
      const auto names = TemplateAtomNames(kBases[i].code);
      table[i].deoxy = ParseEmissionSequence(kBackboneDeoxy, names);
      // Thymine has no O2* in its template; its backbone never needs one.
      if (kBases[i].code != 't') table[i].ribose = ParseEmissionSequence(kBackboneRibose, names);
      table[i].base = ParseEmissionSequence(kBases[i].text, names);
    }
    return table;
  }();
  for (int i = 0; i < 5; ++i) {
    if (kBases[i].code == code) return &steps[i];
  }
  return nullptr;
}

void Midpoint(const double* a, const double* b, double* m) {
  for (int k = 0; k < 3; ++k) m[k] = (a[k] + b[k]) * 0.5;
}

}  // namespace

int NucleotideO2Index(const GroupRecord& group) {
  switch (group.code) {
    case 'a': return group.atomCount == 22 ? 21 : 0;
    case 'g': return group.atomCount == 23 ? 22 : 0;
    case 'c': return group.atomCount == 20 ? 19 : 0;
    case 'u': return 19;
    default: return 0;
  }
}

int EmitNucleotideBackbone(const GroupRecord& group, int o2Index) {
  const NucleotideSteps* steps = StepsFor(group.code);
  if (!steps || group.atomCount <= kC1) return 1;
  if (OutsideSlab(group.atom(kC1))) return 1;
  const int32_t color = group.backboneColor;
  gCurrentColorIndex = color;
  double mid[3];
  if ((group.flags & kGroupLinkedPrev) && gPrevGroup && gPrevGroup->atomCount > kO3) {
    SwitchElement(kElementP, color);
    Midpoint(gPrevGroup->atom(kO3), group.atom(kP), mid);
    EmitCylinder(mid, group.atom(kP));
  }
  if ((group.flags & kGroupLinkedNext) && gNextGroup && gNextGroup->atomCount > kP) {
    SwitchElement(kElementO, color);
    Midpoint(group.atom(kO3), gNextGroup->atom(kP), mid);
    EmitCylinder(group.atom(kO3), mid);
  }
  const bool ribose = o2Index != 0 && o2Index < group.atomCount && !steps->ribose.empty();
  RunEmissionSequence(group, ribose ? steps->ribose : steps->deoxy, color);
  if (group.sideChainColor != group.backboneColor) UseGroupColorForTarget(group.sideChainColor);
  return 0;
}

void EmitNucleotideGeometry(const GroupRecord& group) {
  const NucleotideSteps* steps = StepsFor(group.code);
  if (!steps) return;
  if (EmitNucleotideBackbone(group, NucleotideO2Index(group)) || !(group.flags & kGroupSideChainShown)) return;
  gCurrentColorIndex = ColorOrEntry(group.sideChainColor, kColorC);
  gCurrentElement = kElementC;
  RunEmissionSequence(group, steps->base, group.sideChainColor);
}
