// MDL CTfile reader (V2000 molfiles and SD files): header block, counts line,
// atom block, bond block; properties and data items are passed over up to the
// "$$$$" that ends each record.
// + counts are read by their fixed columns, so "999 V2000" in columns 31-39
//   skips nothing and every molecule of an SD file is read;
// + coordinates are read over their full ten columns;
// + bond atom numbers outside the molecule are dropped and counted;
// + a molecule cut short by the end of the file is counted, not half read;
// + a count field holds digits only, and nothing is sized by a count before
//   the file is seen to hold that many lines: a damaged counts line costs
//   nothing;
// + V3000 records are counted as unsupported and skipped.
#include "model/mol_parser.h"

#include "model/pdb_columns.h"
#include "model/text_buffer.h"

namespace {

// A non-negative integer from fixed columns (1-based): digits only, blanks
// allowed around them. "1E9" or "2.0" is no count.
bool ReadFixedCount(std::string_view line, size_t column, size_t width, int& value) {
  if (column == 0 || column > line.size()) return false;
  std::string_view field = line.substr(column - 1, width);
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
  if (field.empty() || field.size() > 9) return false;
  int v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// True when at least `wanted` more lines follow `pos`. Looks no further than
// those lines.
bool HoldsLines(std::string_view text, size_t pos, size_t wanted) {
  std::string_view line;
  size_t found = 0;
  while (found < wanted && NextTextLine(text, pos, line)) ++found;
  return found >= wanted;
}

bool IsRecordEnd(std::string_view line) { return line.starts_with("$$$$"); }
bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }
// Lines that cannot stand inside an atom or bond block: the record or the
// connection table has ended early.
bool EndsBlock(std::string_view line) { return IsRecordEnd(line) || line.starts_with("M  END"); }

}  // namespace

MolParseResult ParseMolText(std::string_view text) {
  MolParseResult result;
  size_t pos = 0;
  std::string_view line;
  while (NextTextLine(text, pos, line)) {
    MolMolecule molecule;
    molecule.nameLine = std::string(line.substr(0, 80));
    if (IsRecordEnd(line)) continue;  // an empty record
    // Two more header lines, then the counts line.
    std::string_view counts;
    int got = 0;
    bool cut = false;
    bool blank = IsBlankLine(line);
    while (got < 3 && NextTextLine(text, pos, counts)) {
      if (IsRecordEnd(counts)) {
        cut = true;
        break;
      }
      blank = blank && IsBlankLine(counts);
      ++got;
    }
    if (got < 3) {
      // Blank lines after the last record are not a molecule.
      if (cut || !blank) ++result.incomplete;
      continue;
    }
    int atomCount = 0, bondCount = 0;
    bool v3000 = counts.size() >= 39 && counts.substr(34, 5) == "V3000";
    if (v3000 || !ReadFixedCount(counts, 1, 3, atomCount) || !ReadFixedCount(counts, 4, 3, bondCount)) {
      ++result.unsupported;
      while (NextTextLine(text, pos, line) && !IsRecordEnd(line)) {
      }
      continue;
    }
    // Nothing is sized by the counts until the file is seen to hold them.
    bool complete = HoldsLines(text, pos, static_cast<size_t>(atomCount) + static_cast<size_t>(bondCount));
    if (complete) molecule.atoms.reserve(static_cast<size_t>(atomCount));
    for (int i = 0; complete && i < atomCount; ++i) {
      if (!NextTextLine(text, pos, line) || EndsBlock(line)) {
        complete = false;
        break;
      }
      MolAtom atom;
      for (int k = 0; k < 3; ++k) {
        double v = 0;
        atom.position[k] = ReadFixedReal(line, 1 + 10 * k, 10, v) ? v : 0.0;
      }
      int n = 0;
      for (size_t c = 32; c <= 34 && c <= line.size(); ++c) {
        char ch = line[c - 1];
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '*' || ch == '#') atom.symbol[n++] = ch;
        else if (n) break;
      }
      atom.symbol[n] = '\0';
      molecule.atoms.push_back(atom);
    }
    for (int i = 0; complete && i < bondCount; ++i) {
      if (!NextTextLine(text, pos, line) || EndsBlock(line)) {
        complete = false;
        break;
      }
      int a = 0, b = 0, type = 0;
      if (!ReadFixedCount(line, 1, 3, a) || !ReadFixedCount(line, 4, 3, b) || a < 1 || b < 1 ||
          a > atomCount || b > atomCount || a == b) {
        ++result.badBonds;
        continue;
      }
      if (!ReadFixedCount(line, 7, 3, type)) type = 0;
      MolBond bond;
      bond.first = a - 1;
      bond.second = b - 1;
      bond.order = (type >= 1 && type <= 4) ? type : 0;
      molecule.bonds.push_back(bond);
    }
    if (!complete) {
      ++result.incomplete;
      if (!IsRecordEnd(line)) {
        while (NextTextLine(text, pos, line) && !IsRecordEnd(line)) {
        }
      }
      continue;
    }
    result.molecules.push_back(std::move(molecule));
    while (NextTextLine(text, pos, line) && !IsRecordEnd(line)) {
    }
  }
  return result;
}
