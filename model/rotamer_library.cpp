// Reader of the rotamer library "Rotolib.aa" (versions 260 and 350).
//
// The file: a header line (columns 1-6 the coordinate entries the library
// needs, from column 29 the version, in version 350 from column 33 the
// number of rotamer headers); three reference lines "x,y,z" (N, CA, C of the
// library frame); then rotamer header lines (first character not a blank:
// one-letter code, three-letter name, class character c/h/s, from column 7
// the probability in percent; version 260 reads only the code) each followed
// by one coordinate line " x,y,z" per side-chain atom. A written file ends
// with " END", which takes one more entry holding the previous coordinates.
// In version 350 the headers of a letter come grouped by class, coil first;
// each change of the class character starts the letter's next class.
//
// Where this reader is stricter than the plain format, so that a damaged
// file is refused instead of handing the modelling code ranges that run off
// the library:
// + every count and the version come from fields checked for a number; a
//   header count outside 3..999999 entries or above 1000000 rotamers, a
//   letter outside A..Z, a fourth class, a probability outside 0..100 or a
//   rotamer beyond the header's count makes the file damaged;
// + a letter whose headers are not contiguous is damaged (its first range
//   would be lost and its rotamers mixed with another letter's);
// + every rotamer of an amino acid must have exactly as many coordinate
//   lines as the residue has side-chain atoms (the last one may carry the
//   END line), and a file that stops before its declared entry count (less
//   the END line) is damaged, so a file cut short is refused;
// + a reference line that cannot be read, or a coordinate line with only one
//   or two readable values or a value that is not finite, is damaged; a
//   coordinate line without any number (the END line) repeats the previous
//   coordinates;
// + numbers are read independently of the C locale, in double precision,
//   and a probability written with two decimals is read back exactly;
// + after a failure the library is left empty rather than half filled;
// + the tables grow with the lines actually read; the header's counts only
//   cap them, so a header claiming a million entries costs nothing.
#include "model/rotamer_library.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string_view>

#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/file_handle.h"
#include "model/line_reader.h"
#include "model/paths.h"

std::vector<Point3> gRotamerLibrary;
RotamerRange gRotamerRanges[kRotamerLetterCount][kRotamerClassCount];
std::vector<RotamerProbability> gRotamerProbabilities;
int gRotamerLibraryVersion = 0;
uint32_t gRotamerHeaderCount = 0;
uint32_t gRotamerEntriesRead = 0;

namespace {

constexpr int kVersionPlain = 260;
constexpr int kVersionClasses = 350;
constexpr long kMaxEntries = 999999;  // what the six header columns can hold
constexpr long kMaxHeaders = 1000000;
constexpr size_t kVersionColumn = 28;       // column 29
constexpr size_t kHeaderCountColumn = 32;   // column 33
constexpr size_t kProbabilityColumn = 6;    // column 7
constexpr size_t kClassColumn = 4;          // column 5

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view From(std::string_view s, size_t pos) { return pos < s.size() ? s.substr(pos) : std::string_view(); }

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
}

// An integer as "%d" (width 0) or "%<width>d" reads it: blanks skipped, an
// optional sign and digits, at most width characters.
bool ReadInt(std::string_view s, size_t width, long& out) {
  SkipBlanks(s);
  if (width > 0 && s.size() > width) s = s.substr(0, width);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end == s.data()) return false;
  out = negative ? -value : value;
  return true;
}

// A real as "%f" reads it; s is advanced past it.
bool ReadReal(std::string_view& s, double& out) {
  SkipBlanks(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.front() == '+' || s.front() == '-') return false;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end == s.data()) return false;
  s.remove_prefix(static_cast<size_t>(end - s.data()));
  out = negative ? -value : value;
  return true;
}

// "x,y,z" as "%f,%f,%f" reads it; returns how many values were read.
int ReadCoordinates(std::string_view s, double v[3]) {
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (s.empty() || s.front() != ',') return i;
      s.remove_prefix(1);
    }
    if (!ReadReal(s, v[i])) return i;
  }
  return 3;
}

// Side-chain atoms of a one-letter code, -1 for a letter that is no amino
// acid of the dictionary.
int SideChainCountOf(char letter) {
  const int aa = FindAminoAcidByCode(letter);
  return aa < 0 ? -1 : AminoAcidTable[aa].sideChainCount;
}

class LibraryParser {
 public:
  int Read(const std::string& path);

 private:
  int ReadHeader(std::FILE* in);
  int ReadHeaderLine(const std::string& line);
  int ReadCoordinateLine(const std::string& line);
  // Checks the coordinate lines of the rotamer read last.
  bool RotamerComplete(bool atEnd) const;

  int version_ = 0;
  long entryCount_ = 0;
  long headerCount_ = 0;
  uint32_t next_ = 0;          // next free entry
  uint32_t rotamerNumber_ = 0; // headers read so far
  int letter_ = -1;            // current letter index, -1 none
  int class_ = 0;              // current class of that letter
  char classChar_ = 0;         // class character of the previous header
  int expectedLines_ = -1;     // side-chain atoms of the current letter
  int linesSinceHeader_ = 0;
  bool seen_[kRotamerLetterCount] = {};
};

int LibraryParser::ReadHeader(std::FILE* in) {
  std::string line;
  if (ReadLine(in, line) != 0) return kRotamersDamaged;
  long version = 0;
  if (!ReadInt(From(line, kVersionColumn), 0, version) ||
      (version != kVersionPlain && version != kVersionClasses))
    return kRotamersWrongVersion;
  version_ = static_cast<int>(version);
  if (!ReadInt(line, 6, entryCount_) || entryCount_ < 3 || entryCount_ > kMaxEntries)
    return kRotamersDamaged;
  if (version_ == kVersionClasses &&
      (!ReadInt(From(line, kHeaderCountColumn), 0, headerCount_) || headerCount_ < 0 ||
       headerCount_ > kMaxHeaders))
    return kRotamersDamaged;
  return kRotamersRead;
}

bool LibraryParser::RotamerComplete(bool atEnd) const {
  if (letter_ < 0 || expectedLines_ < 0) return true;
  return linesSinceHeader_ == expectedLines_ || (atEnd && linesSinceHeader_ == expectedLines_ + 1);
}

int LibraryParser::ReadHeaderLine(const std::string& line) {
  if (!RotamerComplete(false) || line.empty()) return kRotamersDamaged;
  const char letter = line[0];
  if (letter < 'A' || letter > 'Z') return kRotamersDamaged;
  const int index = letter - 'A';
  const bool classes = version_ == kVersionClasses;
  if (classes && rotamerNumber_ >= static_cast<uint32_t>(headerCount_)) return kRotamersDamaged;

  char classChar = 0;
  if (classes) {
    if (line.size() <= kClassColumn) return kRotamersDamaged;
    classChar = line[kClassColumn];
    std::string_view rest = From(line, kProbabilityColumn);
    double percent = 0;
    if (!ReadReal(rest, percent) || !(percent >= 0.0 && percent <= 100.0)) return kRotamersDamaged;
    // Written with two decimals: the small offset keeps 47.08 at 4708.
    gRotamerProbabilities.push_back({static_cast<int16_t>(std::floor(percent * 100.0 + 1e-6)), classChar});
  }

  const RotamerRange start{classes ? rotamerNumber_ : 0, next_, 1};
  if (index != letter_) {
    if (seen_[index]) return kRotamersDamaged;
    if (classes && classChar != 'c') return kRotamersDamaged;
    seen_[index] = true;
    letter_ = index;
    class_ = 0;
    gRotamerRanges[index][0] = start;
    expectedLines_ = SideChainCountOf(letter);
  } else if (classes && classChar != classChar_) {
    if (++class_ >= kRotamerClassCount) return kRotamersDamaged;
    gRotamerRanges[index][class_] = start;
  } else {
    ++gRotamerRanges[index][class_].count;
  }
  classChar_ = classChar;
  linesSinceHeader_ = 0;
  ++rotamerNumber_;
  return kRotamersRead;
}

int LibraryParser::ReadCoordinateLine(const std::string& line) {
  if (next_ >= static_cast<uint32_t>(entryCount_)) return kRotamersDamaged;
  double v[3];
  const int n = ReadCoordinates(line, v);
  if (n == 0) {
    // The END line, or any line without numbers: the previous coordinates
    // again (there is always a previous entry, the reference C at least).
    const Point3 previous = gRotamerLibrary[next_ - 1];
    gRotamerLibrary.push_back(previous);
  } else if (n == 3 && std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) {
    gRotamerLibrary.emplace_back(v[0], v[1], v[2]);
  } else {
    return kRotamersDamaged;
  }
  ++next_;
  ++linesSinceHeader_;
  return kRotamersRead;
}

int LibraryParser::Read(const std::string& path) {
  const FileHandle file = OpenFile(path, "rb");
  if (!file) return kRotamersCannotOpen;
  std::FILE* in = file.get();

  if (const int result = ReadHeader(in); result != kRotamersRead) return result;

  std::string line;
  try {
    for (next_ = 0; next_ < 3; ++next_) {
      double v[3];
      if (ReadLine(in, line) != 0 || ReadCoordinates(line, v) != 3 || !std::isfinite(v[0]) ||
          !std::isfinite(v[1]) || !std::isfinite(v[2]))
        return kRotamersDamaged;
      gRotamerLibrary.emplace_back(v[0], v[1], v[2]);
    }

    while (ReadLine(in, line) == 0) {
      const bool coordinate = !line.empty() && line[0] == ' ';
      const int result = coordinate ? ReadCoordinateLine(line) : ReadHeaderLine(line);
      if (result != kRotamersRead) return result;
    }
  } catch (const std::bad_alloc&) {
    return kRotamersNoMemory;
  }
  if (!RotamerComplete(true)) return kRotamersDamaged;
  // Only the END line may be missing.
  if (static_cast<long>(next_) < entryCount_ - 1) return kRotamersDamaged;

  if (version_ == kVersionPlain) {
    for (auto& letter : gRotamerRanges) letter[kRotamerHelix] = letter[kRotamerStrand] = letter[kRotamerCoil];
  }
  gRotamerLibraryVersion = version_;
  gRotamerHeaderCount = rotamerNumber_;
  gRotamerEntriesRead = next_;
  return kRotamersRead;
}

}  // namespace

void FreeRotamerLibrary() {
  std::vector<Point3>().swap(gRotamerLibrary);
  std::vector<RotamerProbability>().swap(gRotamerProbabilities);
  for (auto& letter : gRotamerRanges)
    for (auto& range : letter) range = RotamerRange();
  gRotamerLibraryVersion = 0;
  gRotamerHeaderCount = 0;
  gRotamerEntriesRead = 0;
}

int ReadRotamerLibrary(const std::string& path) {
  FreeRotamerLibrary();
  LibraryParser parser;
  const int result = parser.Read(path);
  if (result != kRotamersRead) FreeRotamerLibrary();
  return result;
}

int ReadRotamerLibrary() { return ReadRotamerLibrary(gPath); }

std::string RotamerLibraryErrorText(int code) {
  switch (code) {
    case kRotamersRead: return "";
    case kRotamersNoMemory: return "Not enough memory to load rotamers";
    case kRotamersCannotOpen: return "Cannot Open Rotolib.aa";
    case kRotamersWrongVersion: return "Wrong Rotolib.aa version.";
    default: return "Rotolib.aa is damaged.";
  }
}

int LoadRotamerLibrary() {
  const int result = BuildPath(kPathData, "Rotolib.aa") ? ReadRotamerLibrary() : kRotamersCannotOpen;
  if (result != kRotamersRead) ShowAlert(RotamerLibraryErrorText(result), false);
  return result;
}

int RotamerClassOfFlags(uint32_t groupFlags) {
  if (groupFlags & kRotamerHelixFlag) return kRotamerHelix;
  if (groupFlags & kRotamerStrandFlag) return kRotamerStrand;
  return kRotamerCoil;
}

RotamerRange LookupRotamerRange(char code, uint32_t groupFlags) {
  if (code < 'A' || code > 'Z') return RotamerRange();
  return gRotamerRanges[code - 'A'][RotamerClassOfFlags(groupFlags)];
}

const Point3* RotamerPoints(const RotamerRange& range, uint32_t r, int sideChainCount) {
  if (r >= range.count || sideChainCount <= 0) return nullptr;
  const uint64_t first = range.firstEntry + static_cast<uint64_t>(r) * static_cast<uint64_t>(sideChainCount);
  if (first + static_cast<uint64_t>(sideChainCount) > gRotamerEntriesRead) return nullptr;
  return gRotamerLibrary.data() + first;
}

int RotamerProbabilityOf(const RotamerRange& range, uint32_t r) {
  if (r >= range.count) return -1;
  const uint64_t index = static_cast<uint64_t>(range.firstRotamer) + r;
  if (index >= gRotamerProbabilities.size()) return -1;
  return gRotamerProbabilities[index].probability;
}
