// Reading and running the emission sequences of the standard residues, and
// handing each group to the emitter of its one-letter code (see
// view/group_geometry.h and view/scene_primitives.h).
#include "view/group_geometry.h"

#include <stdexcept>
#include <string>

#include "model/dictionary.h"
#include "view/amino_acid_geometry.h"
#include "view/het_geometry.h"
#include "view/nucleotide_geometry.h"
#include "view/scene_primitives.h"

namespace {

// Turns a residue's emission text into steps and plays them on a group's atoms.
// ParseEmissionSequence resolves each atom name to its place in a name list, and
// RunEmissionSequence uses those numbers directly as atom indices of the group, so the list must
// have the order of the group's atoms; TemplateAtomNames builds such a list from the dictionary.
// EmitGroupGeometry stands apart from the sequences and picks an emitter by one-letter code. The
// two marks are UTF-8 strings of several bytes, so the parser steps over them by size() and never
// by one character.
constexpr std::string_view kDash = "\xE2\x80\x93";  // en dash
constexpr std::string_view kHalf = "\xC2\xBD";      // one half

// The first match wins, so a name occurring twice resolves to the lower index. The token serves
// only the error message.
int AtomIndex(std::string_view name, const std::vector<std::string>& names, std::string_view token) {
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<int>(i);
  }
  throw std::logic_error("unknown atom in emission step: " + std::string(token));
}

int ElementOfSymbol(std::string_view symbol, std::string_view token) {
  if (symbol == "C") return kElementC;
  if (symbol == "N") return kElementN;
  if (symbol == "O") return kElementO;
  if (symbol == "P") return kElementP;
  if (symbol == "S") return kElementS;
  throw std::logic_error("unknown element in emission step: " + std::string(token));
}

// Reads at most four characters and stops at a terminator, so a full four-character field needs
// none. Blanks inside the name go too: " cb " gives "CB".
std::string TrimmedUpper(const char* name) {
  std::string s;
  for (int i = 0; i < 4 && name[i]; ++i) {
    const char c = name[i];
    if (c == ' ') continue;
    s += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return s;
}

bool HasAtom(const GroupRecord& group, int index) { return index >= 0 && index < group.atomCount; }

void Midpoint(const double* a, const double* b, double* m) {
  for (int k = 0; k < 3; ++k) m[k] = (a[k] + b[k]) * 0.5;
}

}  // namespace

std::vector<EmissionStep> ParseEmissionSequence(std::string_view text,
                                                const std::vector<std::string>& names) {
  std::vector<EmissionStep> steps;
  size_t pos = 0;
  // Each pass takes one token; runs of blanks count as one separator, and an empty text gives no
  // steps.
  while (pos < text.size()) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    // Reached when the text ends in blanks, which would otherwise yield an empty token.
    if (pos >= text.size()) break;
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view token = text.substr(pos, end - pos);
    pos = end;
    // The minimum of three bytes guarantees at least one character between the brackets.
    if (token.size() >= 3 && token.front() == '[' && token.back() == ']') {
      steps.push_back({EmissionStep::kElement, static_cast<int16_t>(ElementOfSymbol(token.substr(1, token.size() - 2), token)), 0});
      continue;
    }
    if (token.size() >= 3 && token.front() == '(' && token.back() == ')') {
      steps.push_back({EmissionStep::kSphere, static_cast<int16_t>(AtomIndex(token.substr(1, token.size() - 2), names, token)), 0});
      continue;
    }
    // Only the en dash joins two atoms; a token with a plain hyphen throws here.
    const size_t dash = token.find(kDash);
    if (dash == std::string_view::npos) throw std::logic_error("malformed emission step: " + std::string(token));
    std::string_view left = token.substr(0, dash);
    std::string_view right = token.substr(dash + kDash.size());
    EmissionStep step{EmissionStep::kWhole, 0, 0};
    if (left.starts_with(kHalf)) {
      // ½B–A: from the midpoint of A and B to A.
      step.kind = EmissionStep::kFromMidpoint;
      // In both half forms a is the atom the cylinder touches and b only helps to find the
      // midpoint. "½CB–CA" therefore gives a = CA, b = CB, the reverse of the written order.
      step.a = static_cast<int16_t>(AtomIndex(right, names, token));
      step.b = static_cast<int16_t>(AtomIndex(left.substr(kHalf.size()), names, token));
    } else if (right.starts_with(kHalf)) {
      step.kind = EmissionStep::kToMidpoint;
      step.a = static_cast<int16_t>(AtomIndex(left, names, token));
      step.b = static_cast<int16_t>(AtomIndex(right.substr(kHalf.size()), names, token));
    } else {
      step.a = static_cast<int16_t>(AtomIndex(left, names, token));
      step.b = static_cast<int16_t>(AtomIndex(right, names, token));
    }
    steps.push_back(step);
  }
  return steps;
}

// Steps run strictly in order, since an element switch affects what is emitted after it. A missing
// atom drops only its own step.
void RunEmissionSequence(const GroupRecord& group, const std::vector<EmissionStep>& steps,
                         int32_t colorInUse) {
  double mid[3];
  for (const EmissionStep& step : steps) {
    switch (step.kind) {
      case EmissionStep::kElement:
        SwitchElement(step.a, colorInUse);
        break;
      case EmissionStep::kSphere:
        if (HasAtom(group, step.a)) EmitSphere(group.atom(step.a));
        break;
      case EmissionStep::kWhole:
        if (HasAtom(group, step.a) && HasAtom(group, step.b)) EmitCylinder(group.atom(step.a), group.atom(step.b));
        break;
      case EmissionStep::kToMidpoint:
        // Both atoms are needed although the cylinder touches one, because the midpoint depends on
        // both.
        if (HasAtom(group, step.a) && HasAtom(group, step.b)) {
          Midpoint(group.atom(step.a), group.atom(step.b), mid);
          EmitCylinder(group.atom(step.a), mid);
        }
        break;
      case EmissionStep::kFromMidpoint:
        if (HasAtom(group, step.a) && HasAtom(group, step.b)) {
          Midpoint(group.atom(step.a), group.atom(step.b), mid);
          // The midpoint goes first to keep the direction written in the sequence.
          EmitCylinder(mid, group.atom(step.a));
        }
        break;
    }
  }
}

// The order of the names is the index order: backbone, then side chain or base.
std::vector<std::string> TemplateAtomNames(char code) {
  std::vector<std::string> names;
  if (IsAminoAcidCode(code)) {
    const int aa = FindAminoAcidByCode(code);
    if (aa < 0) return names;
    for (const DictionaryAtom& atom : BackboneTemplate) names.push_back(TrimmedUpper(atom.name));
    const AminoAcidEntry& entry = AminoAcidTable[aa];
    for (int i = 0; i < entry.sideChainCount; ++i) names.push_back(TrimmedUpper(entry.atoms[i].name));
  } else if (IsNucleotideCode(code)) {
    const int n = FindNucleotideByCode(code);
    if (n < 0) return names;
    for (const DictionaryAtom& atom : NucleotideBackbone) names.push_back(TrimmedUpper(atom.name));
    const NucleotideEntry& entry = NucleotideTable[n];
    for (int i = 0; i < entry.baseCount; ++i) names.push_back(TrimmedUpper(entry.base[i].name));
    // Appended last, so its presence does not shift the indices of the base atoms.
    if (entry.o2 != kO2None) names.push_back(TrimmedUpper(RiboseO2Atom.name));
  }
  return names;
}

void EmitGroupGeometry(int layer, const GroupRecord& group, int index) {
  const char code = group.code;
  // Tested before the residue classes, so these codes go to the HET emitter whatever the later
  // tests would say. A code that fits no branch emits nothing.
  if (code == kHetCode || code == kModifiedCode) {
    EmitHetGroup(layer, group, index);
  } else if (IsAminoAcidCode(code)) {
    EmitAminoAcidGeometry(group);
  } else if (IsNucleotideCode(code)) {
    EmitNucleotideGeometry(group);
  }
}
