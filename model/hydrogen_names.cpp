// Names of amino-acid hydrogens (see hydrogen_names.h).
#include "model/hydrogen_names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include "model/dictionary.h"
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

// The length class of a name with a digit: 0 for the names of three
// characters (HB2, 2HB: a stem of two), 1 for those of four (HD21, 1HD2).
int LengthClassOf(std::string_view n) { return n.size() >= 4 ? 1 : 0; }

// Four PDB columns: a four-character name or one starting with a digit
// from column 13, a shorter one from column 14.
std::string NameColumns(std::string_view n) {
  std::string out;
  if (n.size() >= 4 || (!n.empty() && IsNameDigit(n.front()))) out = std::string(n.substr(0, 4));
  else out = " " + std::string(n);
  out.resize(4, ' ');
  return out;
}

// The way an N-terminal NH3+'s hydrogen name goes (H1, 1H, HT1).
TerminalNames TerminalNamesOf(std::string_view n) {
  if (!n.empty() && IsNameDigit(n[0])) return TerminalNames::kDigitFirst;
  return n.size() > 1 && n[1] == 'T' ? TerminalNames::kCharmm : TerminalNames::kDigitLast;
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
  // Votes of the amino acids' hydrogens, each part apart and each length of
  // name apart (the digit place also of the nucleotides': H41 H42 or 1H4
  // 2H4). Names are looked at as stored (four characters, blank-padded or
  // cut short by a NUL). A digit last counts only on a carrier with several
  // hydrogens: a single one's (HD1 of a His, HG1 of a Thr) names its carrier
  // in either way.
  struct Votes {
    long first = 0, last = 0;      // digit place
    long fromOne = 0, fromTwo = 0; // methylene pairs 1 2, 2 3 (either place)
  };
  Votes votes[2];                  // names of three characters, of four
  long amideH = 0, amideHN = 0;
  long terminal[3] = {0, 0, 0};    // H1, 1H, HT1 (TerminalNames order)
  struct Carrier {
    int held = 0;        // hydrogens
    int counted = 0;     // of them with a digit that counts (first, or last)
    int digitLast = 0;   // of them named with the digit last
    int length = 0;      // the length class of the last one counted
    char lowest = '9';   // their lowest digit
    bool carbon = false;
  };
  std::map<std::pair<uint32_t, uint32_t>, Carrier> carriers;
  const uint32_t groups = static_cast<uint32_t>(L.groupCount());
  uint32_t seen = UINT32_MAX;
  bool amino = false, nucleotide = false;
  for (const PolarHydrogen& h : L.polarHydrogens) {
    if (h.group != seen) {
      seen = h.group;
      amino = h.group < groups && IsAminoAcidGroup(*L.groups[h.group]);
      nucleotide = h.group < groups && IsNucleotideGroup(*L.groups[h.group]);
    }
    if (!amino && !nucleotide) continue;
    const std::string_view n = TrimmedAtomName(h.name);
    if (amino && IsTerminalHydrogenName(h.name)) {
      ++terminal[static_cast<int>(TerminalNamesOf(n))];
      continue;
    }
    if (amino && h.atom == 0) {
      amideH += n == "H";
      amideHN += n == "HN";
      continue;
    }
    Carrier& c = carriers[{h.group, h.atom}];
    ++c.held;
    c.carbon = h.group < L.atomInfos.size() && h.atom < L.atomInfos[h.group].size() &&
               L.atomInfos[h.group][h.atom].element == kElementC;
    const DigitPlace place = DigitPlaceOf(n);
    if (place == DigitPlace::kNone) continue;
    const int length = LengthClassOf(n);
    if (place == DigitPlace::kFirst) ++votes[length].first;
    else ++c.digitLast;
    ++c.counted;
    c.length = length;
    c.lowest = std::min(c.lowest, place == DigitPlace::kFirst ? n.front() : n.back());
  }
  for (const auto& [where, c] : carriers) {
    if (c.held < 2) continue;
    votes[c.length].last += c.digitLast;
    // A methylene: a carbon with two (a methyl has three, a ring CH one).
    if (!c.carbon || c.held != 2 || c.counted != 2) continue;
    votes[c.length].fromOne += c.lowest == '1';
    votes[c.length].fromTwo += c.lowest == '2';
  }
  // A layer whose side chains do not tell (their hydrogens all single, or
  // none) goes with its N-termini: H1 is the digit-last way, 1H the other.
  const long lastTerminal = terminal[static_cast<int>(TerminalNames::kDigitLast)] +
                            terminal[static_cast<int>(TerminalNames::kCharmm)];
  const bool terminalFirst = !(lastTerminal > terminal[static_cast<int>(TerminalNames::kDigitFirst)]);
  HydrogenNaming naming;
  NameStyle* styles[2] = {&naming.shortNames, &naming.longNames};
  for (int k = 0; k < 2; ++k) {
    const Votes& own = votes[k];
    const Votes& other = votes[1 - k];
    NameStyle& style = *styles[k];
    style.digitFirst = own.first != own.last       ? own.first > own.last
                       : other.first != other.last ? other.first > other.last
                                                   : terminalFirst;
    style.methyleneFirst = own.fromOne != own.fromTwo       ? (own.fromOne > own.fromTwo ? '1' : '2')
                           : other.fromOne != other.fromTwo ? (other.fromOne > other.fromTwo ? '1' : '2')
                           : style.digitFirst              ? '1'
                                                           : '2';
  }
  naming.amideHN = amideHN > amideH;
  const long* most = std::max_element(terminal, terminal + 3);
  if (*most > 0) naming.terminal = static_cast<TerminalNames>(most - terminal);
  else if (naming.amideHN) naming.terminal = TerminalNames::kCharmm;
  else naming.terminal = naming.shortNames.digitFirst ? TerminalNames::kDigitFirst : TerminalNames::kDigitLast;
  return naming;
}

HydrogenSite PolarHydrogenSite(const std::vector<PolarHydrogen>& entries, const PolarHydrogen& h) {
  int n = 0;
  for (const PolarHydrogen& e : entries) n += e.group == h.group && e.atom == h.atom;
  return n > 1 ? HydrogenSite::kSeveral : HydrogenSite::kSingle;
}

std::string HydrogenNameFor(const char* name, HydrogenNaming naming, HydrogenSite site) {
  const std::string_view n = TrimmedAtomName(name);
  if (n == "H" || n == "HN") return naming.amideHN ? " HN " : " H  ";
  const DigitPlace place = DigitPlaceOf(n);
  // A single hydrogen's digit names its carrier (HD1 on ND1), in either way.
  if (place == DigitPlace::kNone || (site == HydrogenSite::kSingle && place == DigitPlace::kLast))
    return NameColumns(n);
  const std::string stem(place == DigitPlace::kFirst ? n.substr(1) : n.substr(0, n.size() - 1));
  const NameStyle style = LengthClassOf(n) == 0 ? naming.shortNames : naming.longNames;
  char d = place == DigitPlace::kFirst ? n.front() : n.back();
  if (site == HydrogenSite::kMethylene) {
    // The pair's first and second: 1HB 2HB, or HB2 HB3 as the program
    // names a carbon's hydrogens.
    const int second = d - (place == DigitPlace::kFirst ? '1' : '2');
    d = static_cast<char>(style.methyleneFirst + second);
  }
  return NameColumns(style.digitFirst ? std::string(1, d) + stem : stem + d);
}

int NamedCarrier(const std::vector<AtomInfo>& infos, int heavy, const char* hydrogenName) {
  std::string_view n = TrimmedAtomName(hydrogenName);
  char first = 0;
  if (!n.empty() && IsNameDigit(n.front())) {
    first = n.front();
    n.remove_prefix(1);
  }
  if (n.size() < 2 || n.front() != 'H') return -1;
  std::string_view place = n.substr(1);
  heavy = std::min<int>(heavy, static_cast<int>(infos.size()));
  // Of two atoms with that place, the one that is no carbon: a base's N6
  // beside its C6 carries H61 and H62 (no amino acid has two such atoms).
  auto atomAt = [&](std::string_view where) {
    int found = -1;
    for (int a = 0; a < heavy; ++a) {
      const std::string_view atom = TrimmedAtomName(infos[static_cast<size_t>(a)].name);
      const int element = infos[static_cast<size_t>(a)].element;
      if (atom.size() != where.size() + 1 || atom.substr(1) != where || element == kElementH) continue;
      if (element != kElementC) return a;
      if (found < 0) found = a;
    }
    return found;
  };
  // The whole place first (HD1 on ND1), then less a counting digit (HD21 on
  // ND2, HB2 on CB).
  for (int pass = 0; pass < 2 && !place.empty(); ++pass) {
    if (const int a = atomAt(place); a >= 0) return a;
    if (!IsNameDigit(place.back())) break;
    place.remove_suffix(1);
  }
  // A digit before the H that is no count but the branch of its carrier,
  // in names cut to three characters: 1HH and 2HH of an Arg on NH1 and
  // NH2, 2HD of an Asn on ND2, 1HG of a Thr on OG1.
  if (first != 0 && place.size() == n.size() - 1) return atomAt(std::string(place) + first);
  // A nucleotide's: the hydroxyl hydrogen named for its oxygen (HO5' on
  // O5', HO3' on O3'), and the second hydrogen of a sugar carbon named with
  // one prime more (H2'' on C2', H5'' or H5** on C5').
  place = n.substr(1);
  if (place.size() >= 2 && place.front() == 'O') {
    for (int a = 0; a < heavy; ++a)
      if (TrimmedAtomName(infos[static_cast<size_t>(a)].name) == place) return a;
    return -1;
  }
  const auto prime = [](char c) { return c == '\'' || c == '*'; };
  if (place.size() >= 3 && prime(place.back()) && prime(place[place.size() - 2]))
    return atomAt(place.substr(0, place.size() - 1));
  return -1;
}

std::string TerminalHydrogenName(HydrogenNaming naming, int k) {
  const char d = static_cast<char>('0' + k);
  switch (naming.terminal) {
    case TerminalNames::kDigitLast:
      return std::string(" H") + d + " ";
    case TerminalNames::kCharmm:
      return std::string(" HT") + d;
    case TerminalNames::kDigitFirst:
      break;
  }
  return std::string(1, d) + "H  ";
}

std::string TerminalPartnerName(const char* first, HydrogenNaming naming, int k) {
  if (IsTerminalHydrogenName(first)) naming.terminal = TerminalNamesOf(TrimmedAtomName(first));
  return TerminalHydrogenName(naming, k);
}

