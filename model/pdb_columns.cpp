// Fixed-column fields of PDB records (wwPDB format 3.3): ATOM/HETATM, CONECT
// and CRYST1, read from a line in place with no allocation.
// + residue numbers keep column 23 (1024 stays 1024, -100 keeps its sign);
// + serials and residue numbers in hybrid-36 are decoded;
// + element symbols from columns 77-78 are kept for the HET-group typing;
// + every column is checked against the line length, so short, binary or
//   endless lines are read as far as they go and never beyond.
#include "model/pdb_columns.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Characters [column, column + width) of a 1-based column range, clipped to the line.
std::string_view Field(std::string_view line, size_t column, size_t width) {
  if (column == 0 || column > line.size()) return {};
  return line.substr(column - 1, width);
}

char Column(std::string_view line, size_t column) {
  return column >= 1 && column <= line.size() ? line[column - 1] : ' ';
}

// Copies a fixed field into a NUL-terminated text of exactly `width`
// characters, blank-padded where the line is short. Control characters become
// blanks so that names never carry a line end or a NUL.
void CopyField(std::string_view line, size_t column, size_t width, char* out) {
  for (size_t i = 0; i < width; ++i) {
    char c = Column(line, column + i);
    out[i] = (static_cast<unsigned char>(c) < 32) ? ' ' : c;
  }
  out[width] = '\0';
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The general case: a copy through strtod (exponents, very long digit runs).
bool ParseRealSlow(const char* p, const char* end, double& value) {
  char buffer[64];
  size_t n = static_cast<size_t>(end - p);
  if (n >= sizeof buffer) n = sizeof buffer - 1;
  std::memcpy(buffer, p, n);
  buffer[n] = '\0';
  char* stop = nullptr;
  double v = std::strtod(buffer, &stop);
  if (stop == buffer) return false;
  value = v;
  return std::isfinite(value);
}

// A decimal real in [p, end): blanks, optional sign, digits, point, digits.
// The digits are gathered as an integer and scaled once by an exact power of
// ten, which gives the correctly rounded value; anything unusual (an
// exponent, more than 18 digits, "inf", "nan") goes through strtod.
inline bool ParseReal(const char* p, const char* end, double& value) {
  while (p < end && IsBlank(*p)) ++p;
  const char* start = p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = (*p++ == '-');
  unsigned long long mantissa = 0;
  const char* digits = p;
  while (p < end && static_cast<unsigned>(*p - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  long total = p - digits, fraction = 0;
  if (p < end && *p == '.') {
    const char* first = ++p;
    while (p < end && static_cast<unsigned>(*p - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    fraction = p - first;
    total += fraction;
  }
  if (total == 0) return false;
  if (total > 18 || (p < end && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D'))) return ParseRealSlow(start, end, value);
  double v = static_cast<double>(mantissa);
  if (fraction > 0) v /= kPowersOfTen[fraction];
  value = negative ? -v : v;
  return true;
}

// The usual form of a fixed field, right-justified with a fixed number of
// decimals ("%8.3f" coordinates, "%6.2f" occupancies and B-factors): read
// without a loop over unknown characters. False when the field has another
// form (then ParseReal reads it); the value is the one ParseReal gives.
inline bool ParseUsualField(const char* f, int width, int decimals, double& value) {
  const int point = width - decimals - 1;
  if (f[point] != '.') return false;
  unsigned long long fraction = 0;
  for (int i = point + 1; i < width; ++i) {
    unsigned d = static_cast<unsigned>(f[i] - '0');
    if (d > 9) return false;
    fraction = fraction * 10 + d;
  }
  int i = 0;
  while (i < point && f[i] == ' ') ++i;
  bool negative = false;
  if (i < point && f[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == point) return false;
  unsigned long long whole = 0;
  for (; i < point; ++i) {
    unsigned d = static_cast<unsigned>(f[i] - '0');
    if (d > 9) return false;
    whole = whole * 10 + d;
  }
  double v = static_cast<double>(whole * static_cast<unsigned long long>(kPowersOfTen[decimals]) + fraction) /
             kPowersOfTen[decimals];
  value = negative ? -v : v;
  return true;
}

int HybridDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

// A coordinate no 8-column field can hold (or "1e300") places nothing.
constexpr double kLargestCoordinate = 1e8;

bool AllBlank(const char* p, const char* end) {
  for (; p < end; ++p)
    if (!IsBlank(*p)) return false;
  return true;
}

// Reads one coordinate field; false when the field holds text that is no
// usable number ("abcdef", "nan", "-inf", "1e300"). A blank field reads as 0.
bool ReadCoordinate(const char* f, const char* end, double& value) {
  if (end - f == 8 && ParseUsualField(f, 8, 3, value)) return true;
  if (ParseReal(f, end, value)) return std::fabs(value) < kLargestCoordinate;
  value = 0.0;
  return AllBlank(f, end);
}

}  // namespace

bool ReadFixedReal(std::string_view line, size_t column, size_t width, double& value) {
  std::string_view f = Field(line, column, width);
  return ParseReal(f.data(), f.data() + f.size(), value);
}

int DecodeHybrid36(std::string_view field, bool* ok) {
  // The common case first: blanks, then decimal digits to the end.
  {
    size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    if (i < field.size() && field.size() - i <= 9) {
      int value = 0;
      size_t k = i;
      for (; k < field.size() && field[k] >= '0' && field[k] <= '9'; ++k) value = value * 10 + (field[k] - '0');
      if (k == field.size()) {
        if (ok) *ok = true;
        return value;
      }
    }
  }
  const size_t fieldWidth = field.size();
  while (!field.empty() && IsBlank(field.front())) field.remove_prefix(1);
  while (!field.empty() && IsBlank(field.back())) field.remove_suffix(1);
  if (ok) *ok = false;
  if (field.empty() || field.size() > 9) return 0;
  char first = field.front();
  if (first == '-' || first == '+' || (first >= '0' && first <= '9')) {
    long value = 0;
    size_t i = (first == '-' || first == '+') ? 1 : 0;
    if (i == field.size()) return 0;
    for (; i < field.size(); ++i) {
      if (field[i] < '0' || field[i] > '9') return 0;
      value = value * 10 + (field[i] - '0');
    }
    if (ok) *ok = true;
    return static_cast<int>(first == '-' ? -value : value);
  }
  // Hybrid-36 counts on after the largest decimal of the field's width:
  // upper-case digits first, then lower-case ones, always filling the field.
  size_t width = field.size();
  if (width != fieldWidth) return 0;
  bool upper = first >= 'A' && first <= 'Z';
  bool lower = first >= 'a' && first <= 'z';
  if (!upper && !lower) return 0;
  long value = 0;
  for (char c : field) {
    int d = HybridDigit(c);
    if (d < 0 || (upper && c >= 'a') || (lower && c >= 'A' && c <= 'Z')) return 0;
    value = value * 36 + d;
  }
  long power36 = 1, power10 = 1;
  for (size_t i = 0; i + 1 < width; ++i) power36 *= 36;
  for (size_t i = 0; i < width; ++i) power10 *= 10;
  value = value - 10 * power36 + power10;
  if (lower) value += 26 * power36;
  if (value > 2000000000L) return 0;
  if (ok) *ok = true;
  return static_cast<int>(value);
}

std::string_view RecordName(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  return line.substr(start, end - start);
}

bool IsAtomRecord(std::string_view line) {
  std::string_view name = RecordName(line);
  // HET, HETNAM and HETSYN describe groups; only HETATM places an atom.
  return name.starts_with("ATOM") || name.starts_with("HETATM");
}

int ScaleByHundred(double value) {
  constexpr double kLimit = 99999900.0;
  double scaled = std::trunc(value * 100.0 + std::copysign(0.1, value));
  if (!(scaled > -kLimit)) return -static_cast<int>(kLimit);
  if (scaled > kLimit) return static_cast<int>(kLimit);
  return static_cast<int>(scaled);
}

// Copies n characters of a line known to be long enough, blanking control
// characters.
void CopyChecked(const char* from, size_t n, char* out) {
  for (size_t i = 0; i < n; ++i) {
    char c = from[i];
    out[i] = static_cast<unsigned char>(c) < 32 ? ' ' : c;
  }
  out[n] = '\0';
}

bool ParseAtomColumns(std::string_view line, ParsedAtom& atom) {
  if (!IsAtomRecord(line)) return false;
  if (line.size() >= 66) {
    // A full line: every field is there, no column needs a length check.
    const char* l = line.data();
    CopyChecked(l, 6, atom.record);
    atom.serial = DecodeHybrid36(std::string_view(l + 6, 5));
    CopyChecked(l + 12, 4, atom.name);
    atom.altLoc = l[16];
    CopyChecked(l + 17, 3, atom.resName);
    atom.chain = static_cast<unsigned char>(l[21]) < 32 ? ' ' : l[21];
    CopyChecked(l + 22, 4, atom.resNum);
    atom.insertion = static_cast<unsigned char>(l[26]) < 32 ? ' ' : l[26];
    atom.positionRead = true;
    for (int k = 0; k < 3; ++k) {
      const char* f = l + 30 + 8 * k;
      if (!ReadCoordinate(f, f + 8, atom.position[k])) atom.positionRead = false;
    }
    double v = 0;
    atom.occupancy =
        (l[57] == '.' && (ParseUsualField(l + 54, 6, 2, v) || ParseReal(l + 54, l + 60, v))) ? ScaleByHundred(v) : 100;
    atom.bfactorRead = l[63] == '.' && (ParseUsualField(l + 60, 6, 2, v) || ParseReal(l + 60, l + 66, v));
    atom.bfactor = atom.bfactorRead ? ScaleByHundred(v) : 9999;
    int n = 0;
    for (size_t c = 77; c <= 78 && c <= line.size(); ++c) {
      char e = line[c - 1];
      if ((e >= 'A' && e <= 'Z') || (e >= 'a' && e <= 'z')) atom.element[n++] = (e >= 'a') ? static_cast<char>(e - 32) : e;
    }
    atom.element[n] = '\0';
    return true;
  }
  CopyField(line, 1, 6, atom.record);
  atom.serial = DecodeHybrid36(Field(line, 7, 5));
  CopyField(line, 13, 4, atom.name);
  atom.altLoc = Column(line, 17);
  CopyField(line, 18, 3, atom.resName);
  atom.chain = Column(line, 22);
  if (static_cast<unsigned char>(atom.chain) < 32) atom.chain = ' ';
  CopyField(line, 23, 4, atom.resNum);
  atom.insertion = Column(line, 27);
  if (static_cast<unsigned char>(atom.insertion) < 32) atom.insertion = ' ';
  atom.positionRead = true;
  for (int k = 0; k < 3; ++k) {
    std::string_view f = Field(line, 31 + 8 * k, 8);
    if (!ReadCoordinate(f.data(), f.data() + f.size(), atom.position[k])) atom.positionRead = false;
  }
  double v = 0;
  atom.occupancy = (Column(line, 58) == '.' && ReadFixedReal(line, 55, 6, v)) ? ScaleByHundred(v) : 100;
  atom.bfactorRead = Column(line, 64) == '.' && ReadFixedReal(line, 61, 6, v);
  atom.bfactor = atom.bfactorRead ? ScaleByHundred(v) : 9999;
  int n = 0;
  for (size_t c = 77; c <= 78; ++c) {
    char e = Column(line, c);
    if ((e >= 'A' && e <= 'Z') || (e >= 'a' && e <= 'z')) atom.element[n++] = (e >= 'a') ? static_cast<char>(e - 32) : e;
  }
  atom.element[n] = '\0';
  return true;
}

bool ParseConectColumns(std::string_view line, ParsedConect& conect) {
  conect = ParsedConect{};
  bool ok = false;
  conect.serial = DecodeHybrid36(Field(line, 7, 5), &ok);
  if (!ok) return false;
  for (int k = 0; k < 5; ++k) {
    int partner = DecodeHybrid36(Field(line, 12 + 5 * k, 5), &ok);
    if (!ok || partner == 0) break;
    conect.partners[conect.partnerCount++] = partner;
  }
  return true;
}

bool ParseCryst1Columns(std::string_view line, double cell[6]) {
  if (line.size() < 7) return false;
  const char* p = line.data() + 6;
  const char* end = line.data() + line.size();
  for (int k = 0; k < 6; ++k) {
    while (p < end && IsBlank(*p)) ++p;
    const char* start = p;
    while (p < end && !IsBlank(*p)) ++p;
    if (start == p || !ParseReal(start, p, cell[k])) return false;
  }
  return true;
}
