// Finding residues in a layer: a plain sequence (with '?' for any residue
// and a number of mismatches allowed), a pattern in the notation of motif
// databases ("C-x(2,4)-C", "[ST]-x-[RK]", "{P}"), and the scan of the
// current layer against every entry of the pattern file "vespine.dat"
// (AC/DE/PA records, "//" between entries), listed in "vesplist.txt".
//
// Pattern elements: a letter A..Y, 'x'/'X'/'?' any residue, "[..]" any of
// the letters, "{..}" any but the letters; "(n)" or "(n,m)" after an
// element repeats it n, or n to m, times (m - n is cut to 127 with a
// warning). Every other character is skipped. Residues with another code
// (HET groups, pseudo-groups, 'Z') match no element. Shorter repeats are
// tried first, so of two matches at one start the shortest is taken.
//
// + Every optional residue of a range is checked against the element's set
//   (not only the last one tried), a pattern may end in "any residue", and
//   x(0,m) works.
// + n > m, an unclosed bracket and a count over 65535 alert; the pattern has
//   no fixed size limit (the database may join long PA lines), and a search
//   costs at most (elements x residues) steps whatever the ranges.
// + A match never spans two chains or a chain break (a C-N or O3'-P gap
//   too long for a bond); terminal pseudo-groups are no residues of the
//   sequence and match nothing.
// + "vesplist.txt" is created anew in the temporary directory (an old file
//   or link there is removed first); a failure alerts with that directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kAnyResidueSet = (1u << 25) - 1;
// The mask of a stop between two chains or at a chain break: no element
// matches it and no repeat runs over it.
constexpr uint32_t kChainStop = 1u << 31;

// The letter set of a residue code: 'X' every letter, A..Y its bit, any
// other code none.
uint32_t ResidueMask(char code);

struct PatternElement {
  uint32_t set = 0;
  int minCount = 1;
  int maxCount = 1;
};

// Compiles text; 0 compiled, 1 empty or in error (an alert names the
// error when alertErrors is set).
int CompilePattern(const std::string& text, std::vector<PatternElement>& out, bool alertErrors = true);

// The residues a pattern matched at start, empty when it does not match
// there: masks[i] is the set of residue i. Any-residue elements record
// nothing. The memo, sized elements x residues, carries what failed across
// starts of one search.
struct PatternMatcher {
  const std::vector<PatternElement>& pattern;
  const std::vector<uint32_t>& masks;
  int mismatches;
  std::vector<int32_t> failedBudget;  // per (element, position): the largest budget seen failing
  PatternMatcher(const std::vector<PatternElement>& p, const std::vector<uint32_t>& m, int allowed);
  bool MatchAt(int start, std::vector<int>* recorded);

 private:
  bool Match(size_t e, int p, int budget, std::vector<int>* recorded);
};

// True when text must be read as a pattern rather than a plain sequence.
bool LooksLikePattern(const std::string& text);

// Edit > Find Sequence… (after gFindStart = 0) and Find Next, on gFindText.
void FindSequence(int layer);
// 1 found (with select: the matched residues selected and shown, gFindStart
// after the start), 0 not.
int MatchPattern(int layer, bool select);
// Edit > Search For Vespine Patterns. 0 when a pattern matched (the list is
// shown), 1 otherwise.
int ScanPatternDatabase(int layer);
// Writes the list of the entries of database that match the layer to out
// (the "#VESPINE" line first); the number of matching entries.
int ScanPatternFile(int layer, std::FILE* database, std::FILE* out);
