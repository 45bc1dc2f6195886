// The substitution matrix: built-in values, the letter index and the
// matrix file reader (see substitution_matrix.h).
//
// File format: lines starting with '#' are comments; the first other line
// is the header, whose first 61 characters are the 20 letters A..V in
// 3-character columns or whose first 81 are them in 4-character columns;
// then one line per row A..V: the row letter and the scores in the
// header's column order. Numbers past the twentieth (B, Z, X columns) and
// rows B, Z, X are ignored. Rows are found by their letter, in any order:
// a row missing from the file, or a short one (fewer than 20 numbers),
// keeps all its old values, so that no row mixes scores of two matrices,
// and every other row is read. The row letter may be written in either
// case; the rows that were not read, and the short ones with their counts,
// are named in one note.
#include "analysis/substitution_matrix.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/line_reader.h"
#include "model/paths.h"
#include "model/settings.h"

namespace {

constexpr int16_t kBuiltIn[kMatrixSize][kMatrixSize] = {
    {2, -2, 0, 0, -2, -1, 0, 1, -1, -1, -2, -1, -1, -3, 1, 1, 1, -5, -3, 0, 1, 1, 0},
    {-2, 5, 0, -1, -3, 1, -1, -3, 1, -2, -2, 2, 0, -3, 0, 0, -1, 1, -4, -2, 0, 1, 0},
    {0, 0, 2, 2, -3, 0, 1, 0, 1, -1, -2, 1, -2, -2, 0, 1, 0, -4, -1, -2, 3, 2, 0},
    {0, -1, 2, 3, -4, 1, 3, 0, 0, -2, -3, 0, -2, -4, -1, 0, 0, -6, -3, -2, 4, 3, 0},
    {-2, -3, -3, -4, 8, -4, -4, -3, -3, -2, -5, -4, -4, -4, -2, 0, -2, -6, 0, -2, -3, -3, 0},
    {-1, 1, 0, 1, -4, 4, 2, -1, 2, -2, -1, 0, -1, -4, 0, -1, -1, -4, -3, -2, 2, 4, 0},
    {0, -1, 1, 3, -4, 2, 3, 0, 0, -2, -3, 0, -2, -4, 0, 0, 0, -6, -3, -2, 3, 4, 0},
    {1, -3, 0, 0, -3, -1, 0, 4, -2, -2, -3, -2, -3, -3, -1, 1, 0, -5, -4, -1, 1, 0, 0},
    {-1, 1, 1, 0, -3, 2, 0, -2, 5, -2, -2, 0, -2, -1, 0, -1, -1, -3, 0, -2, 2, 2, 0},
    {-1, -2, -1, -2, -2, -2, -2, -2, -2, 4, 2, -1, 2, 1, -2, -1, 0, -5, -1, 3, -1, -1, 0},
    {-2, -2, -2, -3, -5, -1, -3, -3, -2, 2, 4, -2, 3, 1, -2, -2, -1, -4, -1, 1, -2, -1, 0},
    {-1, 2, 1, 0, -4, 0, 0, -2, 0, -1, -2, 4, 1, -4, -1, 0, 0, -3, -4, -2, 1, 1, 0},
    {-1, 0, -2, -2, -4, -1, -2, -3, -2, 2, 3, 1, 5, 0, -2, -1, 0, -4, -2, 1, -1, 0, 0},
    {-3, -3, -2, -4, -4, -4, -4, -3, -1, 1, 1, -4, 0, 7, -4, -2, -2, 0, 5, -1, -2, -3, 0},
    {1, 0, 0, -1, -2, 0, 0, -1, 0, -2, -2, -1, -2, -4, 5, 1, 0, -5, -4, -1, 0, 1, 0},
    {1, 0, 1, 0, 0, -1, 0, 1, -1, -1, -2, 0, -1, -2, 1, 2, 1, -2, -2, -1, 1, 1, 0},
    {1, -1, 0, 0, -2, -1, 0, 0, -1, 0, -1, 0, 0, -2, 0, 1, 3, -4, -2, 0, 1, 0, 0},
    {-5, 1, -4, -6, -6, -4, -6, -5, -3, -5, -4, -3, -4, 0, -5, -2, -4, 12, 0, -6, -3, -4, 0},
    {-3, -4, -1, -3, 0, -3, -3, -4, 0, -1, -1, -4, -2, 5, -4, -2, -2, 0, 7, -2, -1, -2, 0},
    {0, -2, -2, -2, -2, -2, -2, -1, -2, 3, 1, -2, 1, -1, -1, -1, 0, -6, -2, 4, -1, -1, 0},
    {1, 0, 3, 4, -3, 2, 3, 1, 2, -1, -2, 1, -1, -2, 0, 1, 1, -3, -1, -1, 4, 4, 0},
    {1, 1, 2, 3, -3, 4, 4, 0, 2, -1, -1, 1, 0, -3, 1, 1, 0, -4, -2, -1, 4, 5, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

constexpr const char* kHeader3 = "   A  R  N  D  C  Q  E  G  H  I  L  K  M  F  P  S  T  W  Y  V";
constexpr const char* kHeader4 = "    A   R   N   D   C   Q   E   G   H   I   L   K   M   F   P   S   T   W   Y   V";

struct IndexTable {
  int8_t index[256];
  constexpr IndexTable() : index() {
    for (int c = 0; c < 256; ++c) index[c] = kMatrixX;
    for (int k = 0; k < kMatrixSize; ++k) index[static_cast<unsigned char>(kMatrixAlphabet[k])] = static_cast<int8_t>(k);
  }
};

// One row line: the row letter (either case), then 20 integers of at most
// 999 in size for the row's columns A..V. The count of numbers read before
// the first that is missing or out of range (further numbers are ignored);
// only a row of all 20 is taken. -1, changing nothing, for a line of
// another letter.
int ReadRow(const std::string& line, char letter, int16_t (&row)[kMatrixSize]) {
  const size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || std::toupper(static_cast<unsigned char>(line[at])) != letter) return -1;
  const char* p = line.c_str() + at + 1;
  int16_t values[20];
  int k = 0;
  for (; k < 20; ++k) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p || v < -999 || v > 999) break;
    values[k] = static_cast<int16_t>(v);
    p = end;
  }
  if (k == 20) std::copy(values, values + 20, row);
  return k;
}

}  // namespace

int16_t gSubstitutionMatrix[kMatrixSize][kMatrixSize] = {};

namespace {
// The built-in values are in force from the start.
[[maybe_unused]] const bool gBuiltInLoaded = (ResetSubstitutionMatrix(), true);
}  // namespace

int MatrixIndex(char letter) {
  static const IndexTable table;
  return table.index[static_cast<unsigned char>(letter)];
}

void ResetSubstitutionMatrix() { std::memcpy(gSubstitutionMatrix, kBuiltIn, sizeof kBuiltIn); }

int ReadSubstitutionMatrixFile(const std::string& path) {
  FileHandle file = OpenFile(path, "r");
  if (!file) return 1;
  std::string line;
  bool header = false;
  while (ReadLine(file.get(), line) == 0) {
    if (!line.empty() && line[0] == '#') continue;
    header = line.compare(0, 81, kHeader4) == 0 || line.compare(0, 61, kHeader3) == 0;
    break;
  }
  if (!header) return 2;
  // Rows are found by their letter, not by their place: a row left out
  // costs only itself, and the user is told which rows kept their old
  // scores. Rows B, Z, X and lines of other letters are passed over; of a
  // row given twice the first counts.
  // Numbers read per row: -1 for a row not found.
  int counts[20];
  std::fill(counts, counts + 20, -1);
  while (ReadLine(file.get(), line) == 0) {
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == '#') continue;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[at])));
    const char* found = std::strchr(kMatrixAlphabet, letter);
    const int r = found && letter != '\0' ? static_cast<int>(found - kMatrixAlphabet) : -1;
    if (r < 0 || r >= 20 || counts[r] >= 0) continue;
    counts[r] = ReadRow(line, letter, gSubstitutionMatrix[r]);
  }
  std::string skipped, shortRows;
  int skippedCount = 0, shortCount = 0;
  for (int r = 0; r < 20; ++r) {
    if (counts[r] < 0) {
      skipped += skipped.empty() ? "" : ", ";
      skipped += kMatrixAlphabet[r];
      ++skippedCount;
    } else if (counts[r] < 20) {
      shortRows += shortRows.empty() ? "" : ", ";
      shortRows += std::string(1, kMatrixAlphabet[r]) + " (" + std::to_string(counts[r]) + ")";
      ++shortCount;
    }
  }
  std::string parts;
  if (skippedCount > 0)
    parts += std::string(skippedCount == 1 ? "row " : "rows ") + skipped + (skippedCount == 1 ? " was" : " were") +
             " not read (after the header, each row's line starts with its letter, one of ARNDCQEGHILKMFPSTWYV)";
  if (shortCount > 0)
    parts += std::string(parts.empty() ? "" : "; ") + (shortCount == 1 ? "row " : "rows ") + shortRows +
             (shortCount == 1 ? " holds" : " hold") +
             " fewer than the 20 numbers of the header's letters (the count in brackets)";
  if (!parts.empty()) {
    const size_t slash = path.find_last_of('/');
    const bool one = skippedCount + shortCount == 1;
    ShowAlert("Matrix file " + (slash == std::string::npos ? path : path.substr(slash + 1)) + ": " + parts + "; " +
              (one ? "it keeps its" : "they keep their") + " previous scores.");
  }
  return 0;
}

int ReadSubstitutionMatrix(const std::string& name) {
  // "default.txt" stands for the built-in values.
  if (name.compare(0, 11, "default.txt") == 0) {
    ResetSubstitutionMatrix();
    return 0;
  }
  // Only the file name counts: the folder is always a matrix folder, the
  // user's before the installation's.
  const size_t slash = name.find_last_of('/');
  return ReadSubstitutionMatrixFile(MatrixFilePath(slash == std::string::npos ? name : name.substr(slash + 1)));
}

void LoadMatrixAtStartup() {
  ResetSubstitutionMatrix();
  switch (ReadSubstitutionMatrix(gMatrixFileName)) {
    case 1: ShowAlert("Can't open alignment matrix; will use default."); break;
    case 2:
      ShowAlert("Wrong Matrix Format. Check that your matrix is similar to 'default.txt' matrix from 'usrstuff' directory.");
      break;
    default: break;
  }
}
