// The text behind a text window: what kind of file it is (from its first
// line), an index of where every line starts and ends so that lines are
// read from the open file on demand, the width the window needs, and the
// orderings of result lists. Nothing here draws; the windows are in
// shell/text_windows.h.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// File kinds, told by the start of the first line.
constexpr int16_t kTextPlain = 1;
constexpr int16_t kTextLoopSearch = 3;   // "#LOOP": candidates of the phi/psi loop search
constexpr int16_t kTextLoopDatabase = 4; // "#Loop": candidates of the loop database
constexpr int16_t kTextSymmetry = 5;     // "#SYMOP": space groups and their operators
constexpr int16_t kTextFragments = 6;    // "#FRAGMENTS"
constexpr int16_t kTextMatch = 7;        // "#MATCH": superposition results, sorted when opened
constexpr int16_t kTextPatterns = 8;     // "#VESPINE": pattern-search results
constexpr int16_t kTextDomains = 9;      // "#DOMAIN": group ranges
constexpr int16_t kTextSearch3D = 10;    // "#SEARCH3D"

int16_t TextKindOfFirstLine(std::string_view firstLine);
inline bool IsLoopList(int kind) { return kind == kTextLoopSearch || kind == kTextLoopDatabase; }

// Characters of a line shown by the fixed-width kinds (0: the file decides).
int FixedTextWidth(int kind);

// One line of the file: its first byte and the byte after its last
// character (the line end is not part of it).
struct TextLine {
  int64_t start = 0;
  int64_t end = 0;
};

enum class TextIndexStatus {
  kOk,
  kReadError,   // the file could not be read to its end
  kNotText,     // NUL bytes near the start: a binary file
  kTruncated,   // memory ran out: the lines read so far are kept
};

// Indexes an open file from its start. A line ends at LF, CR or CR LF; a
// last line without a line end counts; an empty file has no lines.
TextIndexStatus IndexTextFile(std::FILE* file, std::vector<TextLine>& lines);

// The longest text a line gives to the window (longer lines are cut).
constexpr size_t kMaxShownLineLength = 1023;
// Reads one indexed line (at most kMaxShownLineLength bytes of it) into
// text; false when the index is outside the table or the read fails.
bool ReadIndexedLine(std::FILE* file, const std::vector<TextLine>& lines, size_t line, std::string& text);

// Tabs become blanks up to the next multiple of 8 columns; other control
// characters become blanks.
std::string ExpandTabs(std::string_view line);

// The width in characters a plain file's window needs: the longest of all
// its lines, tabs expanded, at least 2 (and at most kMaxShownLineLength).
int PlainTextWidth(std::FILE* file, const std::vector<TextLine>& lines);

// The number a result line begins with (blanks, an optional sign, digits);
// false when the line does not begin with one or it does not fit in 32 bits.
bool LeadingNumber(std::string_view line, long& value);

// Orders lines 1 onward by their leading numbers, smallest first; lines of
// equal numbers keep their order and lines without a number go last. Line
// 0 (the header) stays first. False when the file could not be read.
bool SortLinesByLeadingNumber(std::FILE* file, std::vector<TextLine>& lines);

// Orders lines from `first` onward by values (one per line, same index),
// smallest first and stable. Values beyond the table count as the largest.
void OrderLinesByValue(std::vector<TextLine>& lines, size_t first, const std::vector<float>& values);
