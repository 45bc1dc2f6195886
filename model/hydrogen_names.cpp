// Names of amino-acid hydrogens (see hydrogen_names.h).
#include "model/hydrogen_names.h"

#include <cstdint>
#include <cstring>
#include "model/group_kinds.h"
#include "model/records.h"

namespace {

bool IsNameDigit(char c) { return c >= '0' && c <= '9'; }

// Where a trimmed hydrogen name has its digit: first (1HB, 1HD2), last
// (HB2, HD21), or neither (H, HA, HZ).
enum class DigitPlace { kNone, kFirst, kLast };
DigitPlace DigitPlaceOf(std::string_view n) {
  if (n.size() < 2) return DigitPlace::kNone;
  if (IsNameDigit(n[0]) && n[1] == 'H') return DigitPlace::kFirst;
  if (n[0] == 'H' && n.size() >= 3 && IsNameDigit(n.back())) return DigitPlace::kLast;
  return DigitPlace::kNone;
}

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

std::string_view TrimmedAtomName(const char* name) {
  std::string_view s(name, strnlen(name, 4));
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool IsTerminalHydrogenName(const char* name) {
  const std::string_view n = TrimmedAtomName(name);
  return n == "H1" || n == "H2" || n == "H3" || n == "1H" || n == "2H" || n == "3H" || n == "HT1" || n == "HT2" ||
         n == "HT3";
}

HydrogenNaming LayerHydrogenNaming(const LayerRecord& L) {
  // One pass over names as stored (four characters, blank-padded or cut
  // short by a NUL); a group is looked at only for the names that count.
  long first = 0, last = 0;
  const uint32_t groups = static_cast<uint32_t>(L.groupCount());
  uint32_t seen = UINT32_MAX;
  bool amino = false;
  for (const PolarHydrogen& h : L.polarHydrogens) {
    const DigitPlace place = DigitPlaceOf(TrimmedAtomName(h.name));
    // An N-terminus's 1H 2H 3H and HT1 HT2 HT3 say nothing of the rest.
    if (place == DigitPlace::kNone || IsTerminalHydrogenName(h.name)) continue;
    if (h.group != seen) {
      seen = h.group;
      amino = h.group < groups && IsAminoAcidGroup(*L.groups[h.group]);
    }
    if (!amino) continue;
    if (place == DigitPlace::kFirst) ++first;
    else ++last;
  }
  if (first > last) return HydrogenNaming::kDigitFirst;
  if (last > first) return HydrogenNaming::kDigitLast;
  return HydrogenNaming::kUnknown;
}

std::string HydrogenNameFor(const char* name, HydrogenNaming naming, bool methylene) {
  const std::string_view n = TrimmedAtomName(name);
  if (naming == HydrogenNaming::kUnknown) return NameColumns(n);
  const DigitPlace place = DigitPlaceOf(n);
  if (place == DigitPlace::kFirst && naming == HydrogenNaming::kDigitLast) {
    // 1HD2 -> HD21; a methylene's 1HB -> HB2.
    const char d = static_cast<char>(n[0] + (methylene ? 1 : 0));
    return NameColumns(std::string(n.substr(1)) + d);
  }
  if (place == DigitPlace::kLast && naming == HydrogenNaming::kDigitFirst) {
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
  const std::string_view n = TrimmedAtomName(name);
  char k = 0;
  if (n.size() == 2 && n[1] == 'H' && n[0] >= '1' && n[0] <= '3') k = n[0];
  else if (n.size() == 3 && n[0] == 'H' && n[1] == 'T' && n[2] >= '1' && n[2] <= '3') k = n[2];
  if (!k) return;
  std::memcpy(name, " H  ", 5);
  name[2] = k;
}
