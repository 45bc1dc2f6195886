// Reading the GROMOS96 parameter files (see force_field_params.h).
#include "build/force_field_params.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/line_reader.h"
#include "model/paths.h"

// Parses the six fixed-column text files into the one global table set that the lookups at the end
// search. ReadParamFile empties the wanted table, reads the file's frame, runs a record parser on
// each line and sets the loaded flag from the outcome. Every refusal shows an alert and returns
// false, so a table is either complete or absent. The non-bonded table has to be loaded before the
// selection, whose size is checked against it.
ForceFieldParams gForceFieldParams;

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr int kCaptionLines = 4;
constexpr long kLargestTypeCount = 1000;  // a selection of 1000 x 1000 lines is far beyond any force field

struct FileSpec {
  const char* name;
  const char* header;
  const char* what;  // the no-memory alert's word
};

// Indexed by the numeric value of ParamFile, so the rows must stay in the order of that enum.
const FileSpec kFiles[] = {
    {"bonds.prm", "#GROMOS96 Bond Parameters for Talmira 3.5", "Bonds"},
    {"angles.prm", "#GROMOS96 Angles Parameters for Talmira 3.5", "Angles"},
    {"improper.prm", "#GROMOS96 Improper Parameters for Talmira 3.5", "Improper"},
    {"torsion.prm", "#GROMOS96 Torsion Parameters for Talmira 3.5", "Torsion"},
    {"nonbonds.prm", "#GROMOS96 NonBonded Parameters for Talmira 3.5", "NonBonded"},
    {"nbondsel.prm", "#GROMOS96 NonBonded Parameters Selection for Talmira 3.5", "NonBonded Selection"},
};

// Characters first..last (1-based, inclusive) of the line, blank where the
// line is shorter.
void CopyColumns(char out[5], const std::string& line, int first, int last) {
  // Stops after four characters to leave room for the terminator. Names keep their padding: a line
  // holding just "CH1" gives "CH1 " for columns 1 to 4, so a comparison has to count the blank.
  int k = 0;
  for (int c = first; c <= last && k < 4; ++c, ++k) out[k] = c - 1 < static_cast<int>(line.size()) ? line[c - 1] : ' ';
  out[k] = 0;
}

// count numbers read in free format from column `from` (1-based); false
// when one is missing.
bool ReadNumbers(const std::string& line, int from, double* out, int count) {
  size_t at = static_cast<size_t>(from - 1);
  for (int n = 0; n < count; ++n) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    // Also catches a line that ends before the starting column, so nothing is read past its end.
    if (at >= line.size()) return false;
    const char* begin = line.data() + at;
    const char* end = line.data() + line.size();
    // std::from_chars takes a minus sign but no leading plus, so the plus is skipped by hand.
    if (*begin == '+') ++begin;
    auto [next, error] = std::from_chars(begin, end, out[n]);
    // std::from_chars accepts "inf" and "nan" as numbers; the finite test keeps them out of the
    // tables.
    if (error != std::errc() || !std::isfinite(out[n])) return false;
    // A number must end at a blank, a tab or the end of the line: "12x" is refused rather than
    // read as 12.
    if (next < end && *next != ' ' && *next != '\t') return false;
    at = static_cast<size_t>(next - line.data());
  }
  return true;
}

// Both bounds are inclusive. Callers test with this before casting, so the casts to int16_t and
// long neither cut off a fraction nor leave the type's range.
bool WholeNumber(double v, long lo, long hi) { return v == std::floor(v) && v >= lo && v <= hi; }

// The record lines of a file: its lines after the header, count and
// captions; the count of records in n. False (with the alert) when the
// file cannot be opened, its header differs or it holds fewer records than
// it announces.
bool ReadFrame(const FileSpec& spec, const std::string& path, std::vector<std::string>& records, long& n,
               bool squared) {
  std::vector<std::string> lines;
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "r"), std::fclose);
    if (!file) {
      ShowAlert(std::string("Cannot open file ") + spec.name);
      return false;
    }
    for (std::string line; ReadLine(file.get(), line) == 0;) lines.push_back(line);
  }
  const std::string badFormat = std::string("The file ") + spec.name + " has a bad format";
  // Only the beginning of the line is compared, so text after the expected header is accepted.
  if (lines.empty() || lines[0].compare(0, std::strlen(spec.header), spec.header) != 0) {
    ShowAlert(badFormat);
    return false;
  }
  double count = 0;
  if (lines.size() < 2 || !ReadNumbers(lines[1], 1, &count, 1) || !WholeNumber(count, 0, kLargestTypeCount * 1000)) {
    ShowAlert(badFormat);
    return false;
  }
  n = static_cast<long>(count);
  // Kept signed because a short file makes it negative: three lines give 3 - 2 - 4 = -3, which is
  // below even a count of 0, so the file is refused.
  const long available = static_cast<long>(lines.size()) - 2 - kCaptionLines;
  const long wanted = squared ? n * n : n;
  if ((squared && n > kLargestTypeCount) || available < wanted) {
    ShowAlert(badFormat);
    return false;
  }
  // Lines beyond the announced records are ignored. A selection with N = 3 takes 9 lines, the
  // seventh to the fifteenth of the file.
  records.assign(lines.begin() + 2 + kCaptionLines, lines.begin() + 2 + kCaptionLines + wanted);
  return true;
}

template <typename Record>
bool ReadTable(ParamFile which, const std::string& path, std::vector<Record>& table,
               bool (*parse)(const std::string&, Record&)) {
  const FileSpec& spec = kFiles[static_cast<int>(which)];
  std::vector<std::string> records;
  long n = 0;
  if (!ReadFrame(spec, path, records, n, false)) return false;
  // Records are parsed into a local vector and moved to the table once all have passed, so a bad
  // line halfway leaves no partial table. A count of 0 succeeds with an empty table.
  std::vector<Record> read(static_cast<size_t>(n));
  for (long i = 0; i < n; ++i) {
    if (!parse(records[i], read[i])) {
      ShowAlert(std::string("The file ") + spec.name + " has a bad format");
      return false;
    }
  }
  table = std::move(read);
  return true;
}

bool ParseBond(const std::string& line, BondParam& p) {
  CopyColumns(p.type1, line, 1, 4);
  CopyColumns(p.type2, line, 7, 10);
  double v[3];
  if (!ReadNumbers(line, 13, v, 3) || !WholeNumber(v[2], -32768, 32767)) return false;
  p.forceConstant = v[0] * 0.1;
  p.idealLength = v[1];
  p.code = static_cast<int16_t>(v[2]);
  return true;
}

bool ParseAngle(const std::string& line, AngleParam& p) {
  CopyColumns(p.type1, line, 1, 4);
  CopyColumns(p.centralType, line, 7, 10);
  CopyColumns(p.type3, line, 13, 16);
  double v[3];
  if (!ReadNumbers(line, 19, v, 3) || !WholeNumber(v[2], -32768, 32767)) return false;
  p.forceConstant = v[0] * 10;
  // The file gives the angle in degrees, the table keeps its cosine: 120 becomes -0.5.
  p.cosIdeal = std::cos(v[1] * kRadiansPerDegree);
  p.code = static_cast<int16_t>(v[2]);
  return true;
}

bool ParseImproper(const std::string& line, ImproperParam& p) {
  const int starts[4] = {1, 6, 11, 16};
  for (int k = 0; k < 4; ++k) CopyColumns(p.types[k], line, starts[k], starts[k] + 3);
  double v[3];
  if (!ReadNumbers(line, 21, v, 3) || !WholeNumber(v[2], -32768, 32767)) return false;
  p.forceConstant = v[0] * 10;
  // Unlike the bond angle, this one is kept as an angle, in radians: 35.26 degrees becomes about
  // 0.615.
  p.idealAngle = v[1] * kRadiansPerDegree;
  p.code = static_cast<int16_t>(v[2]);
  return true;
}

bool ParseTorsion(const std::string& line, TorsionParam& p) {
  const int starts[4] = {1, 7, 13, 19};
  for (int k = 0; k < 4; ++k) CopyColumns(p.types[k], line, starts[k], starts[k] + 3);
  double v[4];
  if (!ReadNumbers(line, 22, v, 4) || !WholeNumber(v[2], 0, 6) || !WholeNumber(v[3], -32768, 32767)) return false;
  // Taken over unscaled, unlike the constants of the other three bonded tables.
  p.forceConstant = v[0];
  p.phaseCosine = v[1];
  p.multiplicity = static_cast<int16_t>(v[2]);
  p.code = static_cast<int16_t>(v[3]);
  return true;
}

bool ParseNonBonded(const std::string& line, NonBondedParam& p) {
  CopyColumns(p.type, line, 1, 4);
  double v[5];
  if (!ReadNumbers(line, 11, v, 5) || !WholeNumber(v[4], -32768, 32767)) return false;
  p.sqrtC6 = v[0];
  // The file's second to fourth numbers fill slots 0 to 2, so variant 1 is at index 0.
  for (int k = 0; k < 3; ++k) p.sqrtC12[k] = v[1 + k];
  p.extra = static_cast<int16_t>(v[4]);
  return true;
}

bool ReadSelection(const std::string& path) {
  const FileSpec& spec = kFiles[static_cast<int>(ParamFile::kSelection)];
  ForceFieldParams& f = gForceFieldParams;
  std::vector<std::string> records;
  long n = 0;
  if (!ReadFrame(spec, path, records, n, true)) return false;
  // The matrix is addressed with the non-bonded table's size as its row length, so a different N
  // would make every lookup land on the wrong pair.
  if (!f.nonBondedLoaded || n != static_cast<long>(f.nonBonded.size())) {
    ShowAlert("The file nbondsel.prm does not contain the same number of params as nonbonds.prm");
    return false;
  }
  std::vector<int16_t> values(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    double v = 0;
    // Columns 1 to 16 are not looked at: the position of a line alone decides which pair it
    // describes, so the lines must run row by row.
    if (!ReadNumbers(records[i], 17, &v, 1) || !WholeNumber(v, 1, 3)) {
      ShowAlert("The file nbondsel.prm has a bad format");
      return false;
    }
    values[i] = static_cast<int16_t>(v);
  }
  f.selection = std::move(values);
  return true;
}

// Scans from the front, so the earlier of two records with the same code wins. The pointer leads
// into the table and is dead once that table is released or read again.
template <typename Record>
const Record* FindByCode(const std::vector<Record>& table, int code) {
  for (const Record& r : table)
    if (r.code == code) return &r;
  return nullptr;
}

template <typename T>
void Release(std::vector<T>& table, bool& loaded) {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<T>().swap(table);
  loaded = false;
}

}  // namespace

// The old table goes before the file is opened, so a failed reread leaves none rather than the
// previous one. Rereading the non-bonded table does not drop the selection.
bool ReadParamFile(ParamFile which, const std::string& path) {
  ForceFieldParams& f = gForceFieldParams;
  switch (which) {
    case ParamFile::kBonds:
      Release(f.bonds, f.bondsLoaded);
      return f.bondsLoaded = ReadTable(which, path, f.bonds, ParseBond);
    case ParamFile::kAngles:
      Release(f.angles, f.anglesLoaded);
      return f.anglesLoaded = ReadTable(which, path, f.angles, ParseAngle);
    case ParamFile::kImpropers:
      Release(f.impropers, f.impropersLoaded);
      return f.impropersLoaded = ReadTable(which, path, f.impropers, ParseImproper);
    case ParamFile::kTorsions:
      Release(f.torsions, f.torsionsLoaded);
      return f.torsionsLoaded = ReadTable(which, path, f.torsions, ParseTorsion);
    case ParamFile::kNonBonded:
      Release(f.nonBonded, f.nonBondedLoaded);
      return f.nonBondedLoaded = ReadTable(which, path, f.nonBonded, ParseNonBonded);
    case ParamFile::kSelection:
      Release(f.selection, f.selectionLoaded);
      return f.selectionLoaded = ReadSelection(path);
  }
  return false;
}

namespace {
void LoadFromFolder(ParamFile which) {
  // The result is dropped here; callers of the Load functions learn the outcome from the table's
  // loaded flag.
  ReadParamFile(which, PathFor(kPathParameters, kFiles[static_cast<int>(which)].name));
}
}  // namespace

void LoadBondParams() { LoadFromFolder(ParamFile::kBonds); }
void LoadAngleParams() { LoadFromFolder(ParamFile::kAngles); }
void LoadImproperParams() { LoadFromFolder(ParamFile::kImpropers); }
void LoadTorsionParams() { LoadFromFolder(ParamFile::kTorsions); }
void LoadNonBondedParams() { LoadFromFolder(ParamFile::kNonBonded); }
void LoadNonBondedSelection() { LoadFromFolder(ParamFile::kSelection); }

// Pointers obtained from the four Find functions must not be used after this.
void ReleaseBondedParams() {
  ForceFieldParams& f = gForceFieldParams;
  Release(f.bonds, f.bondsLoaded);
  Release(f.angles, f.anglesLoaded);
  Release(f.impropers, f.impropersLoaded);
  Release(f.torsions, f.torsionsLoaded);
}

void ReleaseAllParams() {
  ForceFieldParams& f = gForceFieldParams;
  ReleaseBondedParams();
  Release(f.nonBonded, f.nonBondedLoaded);
  Release(f.selection, f.selectionLoaded);
}

const BondParam* FindBondParam(int code) { return FindByCode(gForceFieldParams.bonds, code); }
const AngleParam* FindAngleParam(int code) { return FindByCode(gForceFieldParams.angles, code); }
const ImproperParam* FindImproperParam(int code) { return FindByCode(gForceFieldParams.impropers, code); }
const TorsionParam* FindTorsionParam(int code) { return FindByCode(gForceFieldParams.torsions, code); }

int SelectionVariant(int i, int j) {
  const ForceFieldParams& f = gForceFieldParams;
  const long n = static_cast<long>(f.nonBonded.size());
  // The size test covers a selection that is absent or was read for another number of types; such
  // pairs fall back to variant 1.
  if (i < 0 || j < 0 || i >= n || j >= n || static_cast<long>(f.selection.size()) != n * n) return 1;
  // Row i, column j: with 3 types, i = 1 and j = 2 read entry 1 x 3 + 2 = 5.
  return f.selection[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(j)];
}
