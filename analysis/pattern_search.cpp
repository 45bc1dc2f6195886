// Plain-sequence and pattern search in a layer and the scan of the pattern
// database.
#include "analysis/pattern_search.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "analysis/analysis_hooks.h"
#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/group_kinds.h"
#include "model/line_reader.h"
#include "model/paths.h"
#include "model/services.h"
#include "model/state.h"
#include "toolbox/events.h"
#include "view/color_schemes.h"

namespace {

// Compiles patterns into elements (a set of residues with a least and greatest count) and matches
// them, with a number of allowed mismatches, against a layer read as bit masks. ReadSearchSequence
// makes those masks and puts a stop wherever a chain ends or breaks; its tables translate between
// group indices and sequence positions, which differ. MatchPattern and FindSequence search round
// the layer from gFindStart, select the first hit and leave gFindStart just after it, so that
// repeating the search finds the next one. ScanPatternFile instead tries each database entry on
// the same masks and lists those that match anywhere, while ScanPatternDatabase handles its files
// and alerts.
constexpr long kMaxRepeat = 65535;
constexpr int kMaxSpread = 127;

// The letter must be between A and Y, which the callers check: A gives bit 0, C bit 2 and Y bit
// 24.
uint32_t LetterBit(char c) { return 1u << (c - 'A'); }

// Whether a search may run on from group a to group b, the next group
// after it that is no terminal pseudo-group: they are in one chain and, when
// both are amino acids (or both nucleotides) with the linking atoms placed,
// those atoms are within bonding distance (C-N 2.0 A, O3'-P 2.1 A, as when
// a layer's chain breaks are marked).
bool RunsOn(const LayerRecord& L, const GroupRecord& a, const GroupRecord& b) {
  if (a.chain != b.chain) return false;
  // A raw sequence is judged by its chain letters alone, before any coordinate is read.
  if (L.flags & kLayerRawSequence) return true;
  // Distances are compared squared, so 4.0 and 4.41 stand for 2.0 and 2.1 A. A missing atom counts
  // as not apart: a gap in the coordinates alone does not break the run.
  auto apart = [](const double* from, const double* to, double limit2) {
    if (from[0] >= kNoPosition || to[0] >= kNoPosition) return false;
    const double dx = from[0] - to[0], dy = from[1] - to[1], dz = from[2] - to[2];
    return dx * dx + dy * dy + dz * dz > limit2;
  };
  if (IsAminoAcidGroup(a) && IsAminoAcidGroup(b)) return !apart(a.atom(2), b.atom(0), 4.0);
  if (IsNucleotideGroup(a) && IsNucleotideGroup(b)) return !apart(a.atom(8), b.atom(0), 4.41);
  return true;
}

// The layer as the searches read it: one position per group in list order,
// terminal pseudo-groups left out, and a stop position between two groups
// where a chain ends or breaks, so that no match spans them.
struct SearchSequence {
  std::vector<uint32_t> masks;   // kChainStop at a stop
  std::vector<int> groupAt;      // the group of each position, -1 at a stop
  std::vector<int> positionOf;   // the position of each group, -1 for pseudo-groups
};

// Stops shift the positions: with five groups and a break after group 2, the stop takes position 3
// and group 3 sits at position 4. Always go through positionOf and groupAt.
SearchSequence ReadSearchSequence(int layer) {
  const LayerRecord& L = gLayer[layer];
  SearchSequence s;
  s.positionOf.assign(L.groups.size(), -1);
  const GroupRecord* previous = nullptr;
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& group = *L.groups[static_cast<size_t>(g)];
    // A skipped pseudo-group does not become previous, so the groups on either side of it are
    // compared directly.
    if (IsPseudoGroup(group)) continue;
    if (previous && !RunsOn(L, *previous, group)) {
      s.masks.push_back(kChainStop);
      s.groupAt.push_back(-1);
    }
    s.positionOf[static_cast<size_t>(g)] = static_cast<int>(s.masks.size());
    s.masks.push_back(ResidueMask(group.code));
    s.groupAt.push_back(g);
    previous = &group;
  }
  return s;
}

void PatternError(bool alert, const std::string& what) {
  if (alert) ShowAlert("Error in pattern: " + what);
}

// Shows a found stretch: selection colour, redraws, the panel and the Align
// window scrolled to its start.
void ShowFound(int layer, int start) {
  // The next search begins one group further on. After a hit on the last group this equals the
  // group count, which the searches treat as a return to group 0.
  gFindStart = start + 1;
  if (gFindHighlight) {
    ColorBySelection(layer, layer);
    gRedrawFlags |= kRedrawDisplay;
  }
  gRedrawFlags |= kRedrawPanelRows | kRedrawAlign | kRedrawRama | kRedrawLayerInfo;
  // Either hook may be unset, hence the tests.
  if (gAnalysisHooks.ScrollControlPanelToGroup) gAnalysisHooks.ScrollControlPanelToGroup(start);
  if (gAnalysisHooks.ScrollAlignToGroup) gAnalysisHooks.ScrollAlignToGroup(layer, start);
}

}  // namespace

uint32_t ResidueMask(char code) {
  // X lies between A and Y, so it has to be tested first or it would become a letter of its own
  // instead of the full set.
  if (code == 'X') return kAnyResidueSet;
  if (code >= 'A' && code <= 'Y') return LetterBit(code);
  return 0;
}

// x and ? are not in this list, so a text with no other pattern sign takes the plain search, where
// ? stands for any residue but x is compared as a letter.
bool LooksLikePattern(const std::string& text) {
  return text.find_first_of("(),0123456789[]{}^") != std::string::npos;
}

// Turns "[ST]-x(2)-C" into three elements: S or T once, any residue twice, C once. Characters
// without a branch, such as '-', add nothing. Returns 1 with an empty list on an error or when no
// element is left.
int CompilePattern(const std::string& text, std::vector<PatternElement>& out, bool alertErrors) {
  out.clear();
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c == '[' || c == '{') {
      const char close = c == '[' ? ']' : '}';
      const size_t end = text.find(close, i + 1);
      if (end == std::string::npos) {
        PatternError(alertErrors, std::string("no closing '") + close + "'.");
        out.clear();
        return 1;
      }
      uint32_t set = 0;
      for (size_t k = i + 1; k < end; ++k)
        if (text[k] >= 'A' && text[k] <= 'Y') set |= LetterBit(text[k]);
      // Braces give the complement within the full set: {P} accepts everything in it but P.
      out.push_back({c == '[' ? set : (kAnyResidueSet & ~set), 1, 1});
      i = end;
    } else if (c == '(') {
      const size_t end = text.find(')', i + 1);
      if (end == std::string::npos) {
        PatternError(alertErrors, "no closing ')'.");
        out.clear();
        return 1;
      }
      long from = -1, to = -1;
      std::string inside = text.substr(i + 1, end - i - 1);
      const size_t comma = inside.find(',');
      // Blanks are skipped, even between digits. The limit is checked after every digit, so v
      // cannot overflow however long the text; no digit at all is an error, as in "(,3)".
      auto number = [](const std::string& s, long& v) {
        v = 0;
        bool any = false;
        for (char d : s) {
          if (std::isspace(static_cast<unsigned char>(d))) continue;
          if (!std::isdigit(static_cast<unsigned char>(d))) return false;
          any = true;
          v = v * 10 + (d - '0');
          if (v > kMaxRepeat) return false;
        }
        return any;
      };
      // A single number sets both ends, so (3) means exactly three; with a comma both numbers are
      // required.
      const bool ok = comma == std::string::npos
                          ? number(inside, from) && (to = from, true)
                          : number(inside.substr(0, comma), from) && number(inside.substr(comma + 1), to);
      if (!ok) {
        PatternError(alertErrors, "a count must be a number from 0 to 65535: (" + inside + ").");
        out.clear();
        return 1;
      }
      if (from > to) {
        PatternError(alertErrors, "the range (" + inside + ") ends before it starts.");
        out.clear();
        return 1;
      }
      if (to - from > kMaxSpread) {
        if (alertErrors)
          ShowAlert("Warning: X(from,to) range exceeding 127 residues is not supported. Truncation was done.\n");
        // x(2,200) spans 198 and becomes 2 to 129; the lower count is kept.
        to = from + kMaxSpread;
      }
      // The count replaces that of the element just before it and is ignored when there is none.
      // Elements with count 0 must stay in the list until the end, or a second count would land on
      // the wrong element.
      if (!out.empty()) {
        out.back().minCount = static_cast<int>(from);
        out.back().maxCount = static_cast<int>(to);
      }
      i = end;
    } else if (c == 'x' || c == 'X' || c == '?') {
      out.push_back({kAnyResidueSet, 1, 1});
    } else if (c >= 'A' && c <= 'Y') {
      out.push_back({LetterBit(c), 1, 1});
    }
  }
  // An element repeated zero times (x(0)) takes no residue and is dropped.
  std::erase_if(out, [](const PatternElement& e) { return e.maxCount == 0; });
  return out.empty() ? 1 : 0;
}

PatternMatcher::PatternMatcher(const std::vector<PatternElement>& p, const std::vector<uint32_t>& m, int allowed)
    : pattern(p), masks(m), mismatches(std::max(0, allowed)) {
  // The table has one row per element and one column per position, with an extra column because a
  // match may reach the very end. It holds the largest budget known to fail there; -1 means
  // untried, so a budget of 0 still gets its turn.
  failedBudget.assign(pattern.size() * (masks.size() + 1), -1);
}

// Matches the elements from e on against the sequence from position p, trying the shortest repeat
// of each element first. For A-x(0,1)-C on AGC, x first takes nothing and C fails on G; then x
// takes G and C fits.
bool PatternMatcher::Match(size_t e, int p, int budget, std::vector<int>* recorded) {
  if (e == pattern.size()) return true;
  const int n = static_cast<int>(masks.size());
  int32_t& failed = failedBudget[e * static_cast<size_t>(n + 1) + static_cast<size_t>(p)];
  // What failed with a given budget also fails with a smaller one, so this branch need not be
  // walked again. That keeps variable repeats from growing exponentially.
  if (budget <= failed) return false;
  const PatternElement& el = pattern[e];
  int used = 0;
  for (int c = 0; c <= el.maxCount; ++c) {
    if (c > 0) {
      const int q = p + c - 1;
      // No repeat can run over a stop or past the end, whatever mismatches are left.
      if (q >= n || masks[static_cast<size_t>(q)] == kChainStop) break;
      // Mismatches add up over the repeats of this element, so once the budget is exceeded longer
      // repeats are hopeless too.
      if (!(masks[static_cast<size_t>(q)] & el.set) && ++used > budget) break;
    }
    if (c >= el.minCount && Match(e + 1, p + c, budget - used, recorded)) {
      // Positions are recorded only once the rest has matched, so failed branches leave nothing
      // behind and the last element comes first in the list. Residues facing a full wildcard are
      // left out and so are not selected.
      if (recorded && el.set != kAnyResidueSet)
        for (int q = p; q < p + c; ++q) recorded->push_back(q);
      return true;
    }
  }
  // The entry stays for later start positions tried with the same matcher, as it does not depend
  // on how the position was reached.
  failed = std::max(failed, budget);
  return false;
}

bool PatternMatcher::MatchAt(int start, std::vector<int>* recorded) {
  if (recorded) recorded->clear();
  if (start < 0 || start >= static_cast<int>(masks.size()) || pattern.empty()) return false;
  if (masks[static_cast<size_t>(start)] == kChainStop) return false;
  return Match(0, start, mismatches, recorded);
}

// Without select this is a pure test: it shows no alert and changes neither the selection nor
// gFindStart.
int MatchPattern(int layer, bool select) {
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  if (select)
    for (auto& g : L.groups) g->flags &= ~kGroupSelected;
  std::vector<PatternElement> pattern;
  if (CompilePattern(gFindText, pattern, select) != 0) return 0;
  const SearchSequence sequence = ReadSearchSequence(layer);
  const int n = L.groupCount();
  if (sequence.masks.empty()) return 0;
  PatternMatcher matcher(pattern, sequence.masks, gFindMismatches);
  const int begin = gFindStart >= 0 && gFindStart < n ? gFindStart : 0;
  std::vector<int> recorded;
  for (int k = 0; k < n; ++k) {
    // Starts run over group indices and wrap round: with 5 groups and begin 3 the order is 3, 4,
    // 0, 1, 2.
    const int s = (begin + k) % n;
    const int at = sequence.positionOf[static_cast<size_t>(s)];
    if (at < 0 || !matcher.MatchAt(at, select ? &recorded : nullptr)) continue;
    if (select) {
      // Recorded positions are never stops, because Match does not step onto one, so groupAt gives
      // a real group here.
      for (int q : recorded) L.groups[static_cast<size_t>(sequence.groupAt[static_cast<size_t>(q)])]->flags |= kGroupSelected;
      ShowFound(layer, s);
    }
    return 1;
  }
  return 0;
}

void FindSequence(int layer) {
  if (!IsLoadedLayer(layer)) return;
  if (LooksLikePattern(gFindText)) {
    MatchPattern(layer, true);
    return;
  }
  const std::string& text = gFindText;
  if (text.empty()) return;
  LayerRecord& L = gLayer[layer];
  for (auto& g : L.groups) g->flags &= ~kGroupSelected;
  const SearchSequence sequence = ReadSearchSequence(layer);
  const int n = L.groupCount(), len = static_cast<int>(text.size());
  const int positions = static_cast<int>(sequence.groupAt.size());
  const int begin = gFindStart >= 0 && gFindStart < n ? gFindStart : 0;
  auto groupAt = [&](int position) -> GroupRecord& {
    return *L.groups[static_cast<size_t>(sequence.groupAt[static_cast<size_t>(position)])];
  };
  for (int k = 0; k < n; ++k) {
    const int b = (begin + k) % n;
    const int at = sequence.positionOf[static_cast<size_t>(b)];
    // Pseudo-groups have no position, and a start too close to the end has no room for the whole
    // text.
    if (at < 0 || at + len > positions) continue;
    int misses = 0;
    for (int i = 0; i < len && misses <= gFindMismatches; ++i) {
      if (sequence.groupAt[static_cast<size_t>(at + i)] < 0) {
        misses = gFindMismatches + 1;  // a chain end or break: no match runs over it
        break;
      }
      const char want = text[static_cast<size_t>(i)];
      // A ? fits any code at no cost; every other character must equal the group's code or uses up
      // one mismatch.
      if (want != '?' && want != groupAt(at + i).code) ++misses;
    }
    if (misses > gFindMismatches) continue;
    for (int i = 0; i < len; ++i) groupAt(at + i).flags |= kGroupSelected;
    ShowFound(layer, b);
    return;
  }
  // The old selection was cleared before the search, so the views need redrawing even though
  // nothing was found.
  gRedrawFlags |= kRedrawPanelRows | kRedrawAlign | kRedrawRama;
  SysBeep(1);
}

// Reads entries made of AC, DE and PA lines closed by "//" and writes one line for each whose
// pattern matches. The heading goes out first, even when the layer is not loaded.
int ScanPatternFile(int layer, std::FILE* database, std::FILE* out) {
  std::fputs("#VESPINE\n", out);
  if (!IsLoadedLayer(layer)) return 0;
  const std::vector<uint32_t> masks = ReadSearchSequence(layer).masks;
  int found = 0;
  std::string line, accession, description, pattern;
  bool inEntry = false, inPattern = false, done = false;
  // Tries the collected pattern at every position and stops at the first hit, so an entry is
  // listed and counted once however often it occurs. A pattern that does not compile is passed
  // over without an alert.
  auto tryEntry = [&] {
    std::vector<PatternElement> compiled;
    if (!pattern.empty() && CompilePattern(pattern, compiled, false) == 0) {
      PatternMatcher matcher(compiled, masks, gFindMismatches);
      for (int s = 0; s < static_cast<int>(masks.size()); ++s) {
        if (!matcher.MatchAt(s, nullptr)) continue;
        std::fprintf(out, "%7.7s %-40.40s %s\n", accession.c_str(), description.c_str(), pattern.c_str());
        ++found;
        break;
      }
    }
    inEntry = inPattern = done = false;
  };
  while (ReadLine(database, line) == 0) {
    if (line.compare(0, 5, "AC   ") == 0) {
      // An AC line also closes an entry that had no "//", which is tried before its fields are
      // overwritten.
      if (inEntry && !pattern.empty()) tryEntry();
      inEntry = true;
      inPattern = done = false;
      accession = line.substr(5);
      description.clear();
      pattern.clear();
      continue;
    }
    if (!inEntry) continue;
    // The first other line after the PA lines ends the pattern; done then keeps a later PA line of
    // the same entry from being appended.
    if (inPattern && line.compare(0, 5, "PA   ") != 0) {
      inPattern = false;
      done = true;
    }
    if (line.compare(0, 2, "//") == 0) {
      if (!pattern.empty()) tryEntry();
      inEntry = false;
    } else if (line.compare(0, 5, "DE   ") == 0 && description.empty()) {
      description = line.substr(5);
    } else if (line.compare(0, 5, "PA   ") == 0 && !done) {
      inPattern = true;
      // Consecutive PA lines are joined with their blanks removed, so a pattern may run over
      // several lines.
      for (size_t i = 5; i < line.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(line[i]))) pattern += line[i];
    }
  }
  // The last entry may end with the file instead of with "//".
  if (inEntry && !pattern.empty()) tryEntry();
  return found;
}

int ScanPatternDatabase(int layer) {
  if (!IsLoadedLayer(layer)) return 1;
  std::string path = PathFor(kPathUser, "vespine.dat");
  // A copy in the user directory takes precedence over the one in the data directory.
  if (path.empty() || !FileExists(path)) path = PathFor(kPathData, "vespine.dat");
  FileHandle database = path.empty() ? FileHandle() : OpenFile(path, "r");
  if (!database) {
    ShowAlert("Sorry can't search for vespine patterns: 'vespine.dat' not found in directory '" + gUserDir +
              "' nor in '" + PathFor(kPathData, "") + "'");
    return 1;
  }
  // The selection is cleared only once the database is open, so a missing file leaves it as it
  // was.
  for (auto& g : gLayer[layer].groups) g->flags &= ~kGroupSelected;
  const std::string listPath = PathFor(kPathTemp, "vesplist.txt");
  FileHandle list = listPath.empty() ? FileHandle() : CreateFreshFile(listPath);
  if (!list) {
    ShowAlert("Sorry, can't write result file in directory '" + gTempDir + "'");
    return 1;
  }
  gFindStart = 0;
  const int found = ScanPatternFile(layer, database.get(), list.get());
  // Flushing here brings out a write error, such as a full disk, while the handle can still report
  // it.
  const bool written = std::fflush(list.get()) == 0;
  // The list is closed before the text window opens the same path.
  list.reset();
  database.reset();
  gRedrawFlags |= kRedrawPanelRows | kRedrawAlign | kRedrawRama;
  if (!written) {
    ShowAlert("Sorry, can't write result file in directory '" + gTempDir + "'");
    return 1;
  }
  if (found == 0) {
    ShowAlert("sorry, no matching vespine pattern");
    return 1;
  }
  gServices.OpenTextWindow(listPath);
  return 0;
}
