// Names of amino-acid hydrogens (see hydrogen_names.h).
#include "model/hydrogen_names.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "model/group_kinds.h"
#include "model/records.h"

namespace {

std::string_view HydrogenNameTrimmed(const char* name) {
  std::string_view s(name, strnlen(name, 4));
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool IsNameDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Four PDB columns: a four-character name or one starting with a digit
// from column 13, a shorter one from column 14.
std::string NameColumns(std::string_view n) {
  std::string out;
  if (n.size() >= 4 || (!n.empty() && IsNameDigit(n.front()))) out = std::string(n.substr(0, 4));
  else out = " " + std::string(n);
  out.resize(4, ' ');
  return out;
}

}  // namespace

bool IsTerminalHydrogenName(const char* name) {
  const std::string_view n = HydrogenNameTrimmed(name);
  return n == "H1" || n == "H2" || n == "H3" || n == "1H" || n == "2H" || n == "3H" || n == "HT1" || n == "HT2" ||
         n == "HT3";
}

HydrogenNaming LayerHydrogenNaming(const LayerRecord& L) {
  long first = 0, last = 0;
  for (const PolarHydrogen& h : L.polarHydrogens) {
    if (h.group >= static_cast<uint32_t>(L.groupCount()) || !IsAminoAcidGroup(*L.groups[h.group])) continue;
    if (IsTerminalHydrogenName(h.name)) continue;
    const std::string_view n = HydrogenNameTrimmed(h.name);
    if (n.size() < 2) continue;
    if (IsNameDigit(n[0]) && n[1] == 'H') ++first;
    else if (n[0] == 'H' && n.size() >= 3 && IsNameDigit(n.back())) ++last;
  }
  if (first > last) return HydrogenNaming::kDigitFirst;
  if (last > first) return HydrogenNaming::kDigitLast;
  return HydrogenNaming::kUnknown;
}

std::string HydrogenNameFor(const char* name, HydrogenNaming naming, bool methylene) {
  const std::string_view n = HydrogenNameTrimmed(name);
  if (naming == HydrogenNaming::kUnknown || n.size() < 2) return NameColumns(n);
  const bool digitFirst = IsNameDigit(n[0]) && n[1] == 'H';
  const bool digitLast = !digitFirst && n[0] == 'H' && n.size() >= 3 && IsNameDigit(n.back());
  if (digitFirst && naming == HydrogenNaming::kDigitLast) {
    // 1HD2 -> HD21; a methylene's 1HB -> HB2.
    const char d = static_cast<char>(n[0] + (methylene ? 1 : 0));
    return NameColumns(std::string(n.substr(1)) + d);
  }
  if (digitLast && naming == HydrogenNaming::kDigitFirst) {
    // HD21 -> 1HD2; a methylene's HB3 -> 2HB.
    const char d = static_cast<char>(n.back() - (methylene ? 1 : 0));
    return NameColumns(std::string(1, d) + std::string(n.substr(0, n.size() - 1)));
  }
  return NameColumns(n);
}

std::string TerminalHydrogenName(HydrogenNaming naming, int k) {
  const char d = static_cast<char>('0' + k);
  return naming == HydrogenNaming::kDigitLast ? std::string(" H") + d + " " : std::string(1, d) + "H  ";
}

void NormalizeTerminalHydrogenName(char name[5]) {
  const std::string_view n = HydrogenNameTrimmed(name);
  char k = 0;
  if (n.size() == 2 && n[1] == 'H' && n[0] >= '1' && n[0] <= '3') k = n[0];
  else if (n.size() == 3 && n[0] == 'H' && n[1] == 'T' && n[2] >= '1' && n[2] <= '3') k = n[2];
  if (!k) return;
  std::memcpy(name, " H  ", 5);
  name[2] = k;
}
