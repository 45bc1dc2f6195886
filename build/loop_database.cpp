// Loop rebuilding from the loop database (see loop_database.h).
#include "build/loop_database.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "build/build_hooks.h"
#include "build/force_field.h"
#include "build/loop_results.h"
#include "build/loop_search.h"
#include "build/mutation.h"
#include "build/sidechain_fixing.h"
#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/layer_writer.h"
#include "model/paths.h"
#include "model/progress_clock.h"
#include "model/records.h"
#include "model/state.h"

namespace {

// Finds backbone fragments for a gap in a database of chains and builds a chosen one into the
// layer. The scan walks the records in file order, tests each fragment against the two anchors and
// writes the placements that close as lines of a result file. The fetch parses one such line, goes
// straight to the record by the offset it carries and repeats the same placement, so the line
// layout and the placement code bind the two together. Both share gLoopSearchLayer, gLoopStart and
// gLoopLength: the scan sets them itself, while the fetch may use them only after
// ReadLoopFileHeader has checked the file and set them.
constexpr int kN = 0, kCA = 1, kC = 2;
const char kMissing[] = "Can't find '_loopDB_' in the '_stuff_' directory. This must be Downloaded from the WWW.";
const char kDamaged[] = "The loop DB seems to be damaged.";
const char kOtherDb[] = "The current loop DB is not the same as the one used to find these loops";
const char kDamagedLine[] = "Sorry, this line of the loop file is damaged; it was not applied.";

// Shifts build the value, so the result does not depend on the byte order of the machine: bytes 00
// 00 00 1A give 26. A short read returns false and leaves value untouched.
bool ReadBigEndian(std::FILE* f, uint32_t& value) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, f) != 4) return false;
  value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  return true;
}
bool ReadInt(std::FILE* f, int32_t& value) {
  uint32_t v;
  if (!ReadBigEndian(f, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}
// Copies the bit pattern with memcpy, since reading the integer through a float pointer would
// break the aliasing rules. Bytes 3F 80 00 00 give 1.0.
float FloatOf(const unsigned char* b) {
  const uint32_t v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// A residue owns 12 numbers and an atom 3 of them: the C (atom 2) of residue 2 starts at 24 + 6 =
// 30. The caller must keep the residue inside the record.
Point3 DbPoint(const LoopDbChain& c, int residue, int atom) { return Point3(&c.points[12 * size_t(residue) + 3 * atom]); }
Point3 AtomOf(const GroupRecord& g, int atom) { return Point3(g.atom(atom)); }

// The atom count and the coordinate array are separate, so both are tested before the atom's
// coordinates are read.
bool Placed(const GroupRecord& g, int atom) {
  if (atom >= g.atomCount || 3 * static_cast<size_t>(atom) + 2 >= g.coords.size()) return false;
  const double* p = g.atom(atom);
  return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]);
}

// The way a database residue is put into the layer: into the stem's frame
// (turned by the placement's rotation about its C-CA axis), out of the
// first anchor's frame.
struct Placement {
  Point3 stemOrigin, anchorOrigin;
  double sx = 0, sy = 0, sz = 0, ax = 0, ay = 0, az = 0;

  // Reads the residue before the stem as well, so stem must be at least 1; the scan starts there
  // and the fetch refuses less. These points also fix where rotation 0 lies: with other points,
  // the rotations stored in existing lists would build different loops.
  Placement(const GroupRecord& anchor, const LoopDbChain& c, int stem) {
    anchorOrigin = AtomOf(anchor, kC);
    ComputeFrameAngles(anchorOrigin, AtomOf(anchor, kCA), AtomOf(anchor, kN), ax, ay, az);
    stemOrigin = DbPoint(c, stem, kC);
    ComputeFrameAngles(stemOrigin, DbPoint(c, stem, kCA), DbPoint(c, stem - 1, kN), sx, sy, sz);
  }
  Point3 Place(const Point3& p, double rotation) const {
    return MapFromLocalFrame(MapToLocalFrame(p, stemOrigin, sx + rotation, sy, sz), anchorOrigin, ax, ay, az);
  }
  // Puts the N, CA and C of the fragment's residues after the stem on the
  // layer's groups after start, length - 1 of them.
  void PlaceBackbone(int layer, int start, int length, const LoopDbChain& c, int stem, double rotation) const {
    // Starts at 1, so the first anchor keeps its own atoms, and stops before the second: with
    // length 5 it writes the four groups start + 1 to start + 4. Oxygens and side chains stay
    // behind until RebuildLoopSideChains runs.
    for (int a = 1; a < length; ++a) {
      GroupRecord& G = *gLayer[layer].groups[start + a];
      for (int at : {kN, kCA, kC}) StorePoint(G.atom(at), Place(DbPoint(c, stem + a, at), rotation));
    }
  }
};

// The limits are squared distances: C to the anchor's N must lie between 0.835 and 1.835 A, C to
// its CA be at least 2 A and CA to its N at least 2.15 A. The last two turn away closures whose
// bond length fits but whose angles are far too sharp.
bool Closes(const Point3& c, const Point3& ca, const GroupRecord& anchor) {
  const double cn = DistanceSquared(c, AtomOf(anchor, kN));
  return cn > 0.697225 && cn < 3.367225 && DistanceSquared(c, AtomOf(anchor, kCA)) >= 4.0 &&
         DistanceSquared(ca, AtomOf(anchor, kN)) >= 4.6225;
}

// The index range is tested before a group is touched, and a difference of at least 2 leaves one
// group or more between the anchors. Only the anchors need positions here, because the fragment
// supplies the backbone in between.
bool SegmentUsable(int layer, int start, int end) {
  const LayerRecord& L = gLayer[layer];
  if (start < 0 || end >= L.groupCount() || end - start < 2) return false;
  for (int g = start; g <= end; ++g)
    if (!IsAminoAcidGroup(*L.groups[g])) return false;
  for (int at : {kN, kCA, kC})
    if (!Placed(*L.groups[start], at) || !Placed(*L.groups[end], at)) return false;
  return true;
}

// The rotation as a line gives it to the fetch (5 decimals).
double ShownRotation(double rotation) {
  // Printing and reading back gives the scan exactly the number the fetch will parse: the fourth
  // step, 1.256637..., becomes 1.25664.
  char text[32];
  std::snprintf(text, sizeof text, "%8.5f", rotation);
  return std::strtod(text, nullptr);
}

// FetchLoopFromDb depends on these columns: the chain at 5, the stem in 6 to 10, the fragment from
// 12, then 6 columns of value before the "!". A fragment of 4 letters therefore puts the "!" at
// column 22.
std::string DbLine(const LoopDbChain& c, int stem, int length, double rotation, double omega, double bridge,
                   int clashes) {
  char text[160];
  const char chain = c.name[4] == '_' ? ' ' : c.name[4];
  // The two zeros are energy and threading energy; both zero tells the fetch that the line has no
  // scores yet. The clamp keeps the clash count within its 5 columns.
  std::snprintf(text, sizeof text, "%.4s %c%5d %s%6.2f!%5d%13.2f%9.2f%9.3f%11lld%8.5f", c.name.c_str(), chain, stem,
                c.codes.substr(stem + 1, length - 1).c_str(), c.value, std::clamp(clashes, 0, 99999), 0.0, 0.0, omega,
                static_cast<long long>(c.offset), rotation);
  return text + LoopBridgeField(bridge) + "\n";
}

}  // namespace

// Closes the file on every way out of the scan and the fetch, also when the header was refused
// after opening.
LoopDb::~LoopDb() {
  if (file) std::fclose(file);
}

LoopDbStatus OpenLoopDb(const std::string& path, LoopDb& db) {
  struct stat info;
  if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return LoopDbStatus::kMissing;
  db.file = std::fopen(path.c_str(), "rb");
  if (!db.file) return LoopDbStatus::kMissing;
  db.size = info.st_size;
  int32_t unused;
  if (!ReadInt(db.file, unused) || !ReadInt(db.file, db.version)) return LoopDbStatus::kDamaged;
  // The version is judged before the counts are read, so they are never taken from another layout.
  // The number stays in db.version for the caller's alert.
  if (db.version != kLoopDbVersion) return LoopDbStatus::kBadVersion;
  if (!ReadInt(db.file, db.count) || !ReadInt(db.file, db.longest) || db.count < 0 || db.longest < 0)
    return LoopDbStatus::kDamaged;
  return LoopDbStatus::kOk;
}

LoopDbStatus ReadLoopDbChain(LoopDb& db, int64_t offset, LoopDbChain& chain, int64_t& next) {
  // The file header and the fixed part of a record are both 16 bytes long, hence the two uses of
  // 16.
  if (offset < 16 || offset + 16 > db.size || std::fseek(db.file, static_cast<long>(offset), SEEK_SET) != 0)
    return LoopDbStatus::kDamaged;
  char name[8];
  int32_t n = 0;
  unsigned char value[4];
  if (std::fread(name, 1, 8, db.file) != 8 || !ReadInt(db.file, n) || std::fread(value, 1, 4, db.file) != 4)
    return LoopDbStatus::kDamaged;
  // Rounds the codes up to whole blocks of 8, in 64 bits because n comes from the file. With n =
  // 10 the codes take 16 bytes and the record 16 + 16 + 480 + 4 = 516.
  const int64_t padded = (int64_t(n) + 7) / 8 * 8;
  // The record must fit the header's longest chain and the file.
  if (n <= 0 || n > db.longest || offset + 16 + padded + 48 * int64_t(n) + 4 > db.size) return LoopDbStatus::kDamaged;
  // The length is bounded because the 8 bytes need not hold a NUL; code and chain character are
  // kept, the rest dropped.
  chain.name.assign(name, strnlen(name, 5));
  chain.offset = offset;
  chain.value = FloatOf(value);
  // Codes, coordinates and end marker come in one read. The size has been checked against the
  // file, so a wrong n cannot ask for more than the file holds.
  std::vector<unsigned char> bytes(static_cast<size_t>(padded + 48 * int64_t(n) + 4));
  if (std::fread(bytes.data(), 1, bytes.size(), db.file) != bytes.size()) return LoopDbStatus::kDamaged;
  chain.codes.assign(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(n));
  chain.points.resize(12 * static_cast<size_t>(n));
  for (size_t k = 0; k < chain.points.size(); ++k) {
    chain.points[k] = FloatOf(&bytes[static_cast<size_t>(padded) + 4 * k]);
    // The geometry that follows does not test its input, so a value that is not finite or is
    // absurdly large condemns the record here.
    if (!std::isfinite(chain.points[k]) || std::fabs(chain.points[k]) > 1e6) return LoopDbStatus::kDamaged;
  }
  if (std::memcmp(&bytes[bytes.size() - 4], "\xFF\xFF\xFF\xFF", 4) != 0) return LoopDbStatus::kDamaged;
  // Set only for a sound record; after a damaged one the position of the next is unknown.
  next = offset + 16 + padded + 48 * int64_t(n) + 4;
  return LoopDbStatus::kOk;
}

// Runs every record through a distance test, a closure test at 15 rotations and a trial rebuild,
// then sorts and writes the lines. Refusals up to the missing result path leave the loop state
// alone. If writing fails later, gLoopsFound stays 0 and gPath keeps its old value.
int SearchLoopDb(int layer, int start, int length) {
  if (!IsLoadedLayer(layer) || !SegmentUsable(layer, start, start + length) || length + 1 > kMaxLoopPositions) {
    ShowAlert("The loop cannot be rebuilt: its residues lack backbone atoms or the anchors have no position.");
    return 1;
  }
  LoopDb db;
  switch (OpenLoopDb(PathFor(kPathData, "_loopDB_"), db)) {
    case LoopDbStatus::kMissing: ShowAlert(kMissing); return 1;
    case LoopDbStatus::kBadVersion: ShowAlertWithNumber("Bad version of loop DB: ", db.version); return 1;
    case LoopDbStatus::kDamaged: ShowAlert(kDamaged); return 1;
    case LoopDbStatus::kOk: break;
  }
  ++gLoopResultCounter;
  const std::string path = PathFor(kPathTemp, "_loops_" + std::to_string(gLoopResultCounter));
  if (path.empty()) {
    ShowAlert("Can't open result file");
    return 1;
  }
  const int end = start + length;
  const LayerRecord& L = gLayer[layer];
  const GroupRecord& first = *L.groups[start];
  const GroupRecord& anchor = *L.groups[end];
  gLoopStart = start;
  gLoopLength = length;
  gLoopsFound = 0;
  gLoopSearchLayer = layer;
  const float D = static_cast<float>(Distance(AtomOf(first, kCA), AtomOf(anchor, kCA)));

  // Placements that keep the range's disulfides before those that break
  // one; of each, those that close with a near-trans peptide, then the
  // twisted ones; of each kind, those that close soundly first, then those
  // whose fetch gives fewer clashes, then those that close better.
  struct Line {
    LoopClosure closure;
    int clashes = 0;
    std::string text;
  };
  std::vector<Line> lines[4];
  bool sound = false;
  int found = 0;
  // Each line foresees what its fetch gives by rebuilding the side chains
  // of its candidate as the fetch will: a pending mutation or torsion edit
  // is settled first, as the user answers.
  SettlePendingEdits();
  // Every fetch of this list starts again from the range kept here, so it is kept after pending
  // edits are settled.
  KeepLoopOrigin(layer, start, end);
  const LoopForesight foresight(layer, start, end);
  ProgressClock progress(0.5);
  int64_t offset = 16;
  LoopDbChain chain;
  bool damaged = false;
  for (int32_t j = 0; j < db.count; ++j) {
    // A true answer ends the scan early; the lines found so far are still written.
    if (progress.Report(28, db.count, j)) break;
    int64_t next = 0;
    if (ReadLoopDbChain(db, offset, chain, next) != LoopDbStatus::kOk) {
      ShowAlert(kDamaged);
      // Remembered so that an empty result after a damaged record does not also raise the "no
      // loop" alert.
      damaged = true;
      break;
    }
    offset = next;
    const int n = static_cast<int>(chain.codes.size());
    // Starts at 1 because Placement reads the residue before the stem, and leaves one residue
    // after the segment's end: with 20 residues and length 5, p runs from 1 to 13.
    for (int p = 1; p <= n - length - 2; ++p) {
      // This distance does not change with the rotation, so one cheap test spares most work of the
      // 15 turns. Written negated, it also skips a distance that is not a number.
      if (!(std::fabs(D - Distance(DbPoint(chain, p, kCA), DbPoint(chain, p + length, kCA))) < 2.5)) continue;
      const Placement place(first, chain, p);
      // The residue that will stand on the last group before the second anchor; its CA and C are
      // all the closure test needs.
      const Point3 ca = DbPoint(chain, p + length - 1, kCA), c = DbPoint(chain, p + length - 1, kC);
      for (int k = 0; k < 15; ++k) {
        // Fifteen steps of 24 degrees make a full turn; the last is 336, so no orientation comes
        // twice.
        const double rotation = k * kLoopDbRotationStep;
        if (!Closes(place.Place(c, rotation), place.Place(ca, rotation), anchor)) continue;
        // The omega a fetch of the line builds, with the rotation it reads.
        const double shown = ShownRotation(rotation);
        const double omega =
            ClosingOmega(place.Place(ca, shown), place.Place(c, shown), AtomOf(anchor, kN), AtomOf(anchor, kCA));
        // The S-S distance the fetch of the line will leave: its loop,
        // rebuilt here on the side as the fetch builds it.
        const LoopForesight::Result seen =
            foresight.Foresee([&] { place.PlaceBackbone(layer, start, length, chain, p, shown); });
        // Bit 1 is a broken disulfide, bit 0 a twisted peptide: bond kept but twisted gives 1,
        // bond broken but near trans gives 2. A range without a disulfide measures -1 and counts
        // as keeping it.
        const int kind = (seen.bridge > kBondedSulfurs ? 2 : 0) + (OmegaNearTrans(omega) ? 0 : 1);
        lines[kind].push_back({seen.closure, seen.clashes, DbLine(chain, p, length, rotation, omega, seen.bridge, seen.clashes)});
        sound = sound || seen.closure.Sound();
        ++found;
      }
    }
  }
  progress.Close();

  std::string header;
  {
    char text[64];
    // ReadLoopFileHeader expects six lines in this order: the count, two "#" lines, the sequence,
    // the group numbers and the anchor distance.
    header = LoopFileFirstLine(4, static_cast<unsigned long>(found), sound) + "#\n#\n";
    for (int g = start + 1; g < end; ++g) header += L.groups[g]->code;
    std::snprintf(text, sizeof text, "\n%d %d\n%6.3f\n", start + 1, std::atoi(L.groups[start + 1]->resNumText), D);
    header += text;
  }
  std::string contents = header;
  for (auto& kind : lines) {
    // The stable sort leaves lines of equal rank in database order.
    std::stable_sort(kind.begin(), kind.end(), [](const Line& a, const Line& b) {
      return LoopLineRanksBefore(a.closure, a.clashes, b.closure, b.clashes);
    });
    for (const Line& line : kind) contents += line.text;
  }
  PendingFile out;
  bool written = BeginPendingFile(out, path);
  if (written) written = std::fwrite(contents.data(), 1, contents.size(), out.file.get()) == contents.size();
  if (!written || !CommitPendingFile(out)) {
    DiscardPendingFile(out);
    ShowAlert("Can't open result file");
    return 1;
  }
  // Published only once the file is committed, so count and path always describe a complete list.
  gLoopsFound = found;
  gPath = path;
  if (found == 0 && !damaged) ShowAlert("Sorry, no loop could be found in the database");
  return 0;
}

// Every refusal comes before PutBackLoopOrigin, the first step that moves atoms. Once the loop is
// built the answer is 0, even when its scores cannot be written, so file must be open for reading
// and writing but the model does not depend on it.
int FetchLoopFromDb(std::FILE* file, int64_t lineStart, const std::string& text) {
  // "%c%c%c%c %c%5d %s%6.2f!%5d%13.2f%9.2f%9.3f%11d%8.5f"
  const size_t bang = text.find('!');
  if (text.size() < 13 || bang == std::string::npos || bang < 18) {
    ShowAlert(kDamagedLine);
    return 1;
  }
  // Undoes what DbLine did to the chain character, so the name can be compared with the record's.
  const std::string name = text.substr(0, 4) + (text[5] == ' ' ? '_' : text[5]);
  char* end = nullptr;
  const long stem = std::strtol(text.c_str() + 6, &end, 10);
  // The fragment runs from column 12 up to the chain value (6 columns) before the "!".
  const std::string fragment = text.substr(12, bang - 6 - 12);
  double fields[6] = {0, 0, 0, 0, 0, 0};  // clash, energy, threading, last, offset, rotation
  {
    const char* p = text.c_str() + bang + 1;
    // Each number is read where the last one ended, so neighbours must stay parted. A rotation
    // below 10 fills only 7 of its 8 columns, and the blank left over keeps it from running into
    // the offset.
    for (double& value : fields) {
      char* after = nullptr;
      value = std::strtod(p, &after);
      if (after == p) {
        ShowAlert(kDamagedLine);
        return 1;
      }
      p = after;
    }
  }
  // The stem must end exactly at column 11. The offset limits also refuse a value that is not a
  // number and keep it below 2^53, where a double still holds whole numbers exactly.
  if (end != text.c_str() + 11 || fragment.find(' ') != std::string::npos || !std::isfinite(fields[5]) ||
      !(fields[4] >= 16 && fields[4] < 9e15)) {
    ShowAlert(kDamagedLine);
    return 1;
  }
  if (ReadLoopFileHeader(file, 4) < 0) return 1;
  const int layer = gLoopSearchLayer;
  int s = gLoopStart, e = gLoopStart + gLoopLength;
  // The lines and the header must agree: a header sequence of 4 letters gives gLoopLength 5 and
  // needs a fragment of 4.
  if (static_cast<int>(fragment.size()) != gLoopLength - 1) {
    ShowAlert(kDamagedLine);
    return 1;
  }

  LoopDb db;
  switch (OpenLoopDb(PathFor(kPathData, "_loopDB_"), db)) {
    case LoopDbStatus::kMissing: ShowAlert("Can't find '_loopDB_' in the '_stuff_' directory"); return 1;
    case LoopDbStatus::kBadVersion: ShowAlertWithNumber("Bad version of loop DB: ", db.version); return 1;
    case LoopDbStatus::kDamaged: ShowAlert(kDamaged); return 1;
    case LoopDbStatus::kOk: break;
  }
  LoopDbChain chain;
  int64_t next = 0;
  const auto status = ReadLoopDbChain(db, static_cast<int64_t>(fields[4]), chain, next);
  if (status == LoopDbStatus::kOk && chain.name != name) {
    ShowAlert(kOtherDb);
    return 1;
  }
  if (status != LoopDbStatus::kOk) {
    ShowAlert(kOtherDb);
    return 1;
  }
  const int n = static_cast<int>(chain.codes.size());
  // The last residue copied is stem + gLoopLength - 1, which must lie inside the record. The
  // bounds come first because compare throws on a start beyond the string. Comparing the residues
  // catches a database that has the same name at this offset but other contents.
  if (stem < 1 || stem + gLoopLength - 1 >= n || chain.codes.compare(stem + 1, gLoopLength - 1, fragment) != 0) {
    ShowAlert(kOtherDb);
    return 1;
  }
  LayerRecord& L = gLayer[layer];
  for (int g = s; g <= e; ++g)
    if (!IsAminoAcidGroup(*L.groups[g]) || !Placed(*L.groups[g], kN) || !Placed(*L.groups[g], kCA) ||
        !Placed(*L.groups[g], kC)) {
      ShowAlert(kDamagedLine);
      return 1;
    }

  // The fragment is placed on the range as it stood before the scan,
  // whatever the line clicked before left there.
  const ModelTextWatch watch(layer);
  PutBackLoopOrigin(layer, s, e);
  const HeavyAtomsBefore origin(layer, LoopClickGroups(layer, s, e));
  // Taken after the range is put back and before the fragment moves it, so hydrogens are carried
  // from the original places. The placement below reads the anchor after the restoring for the
  // same reason.
  const CarrierSnapshot before(layer, s, e - 1);
  const Placement place(*L.groups[s], chain, static_cast<int>(stem));
  place.PlaceBackbone(layer, s, gLoopLength, chain, static_cast<int>(stem), fields[5]);
  RebuildLoopSideChains(layer, s, e, before);
  // The header of the list shows the fragment and how its phi/psi sit in
  // the rebuilt loop.
  gLoopFragmentSequence = fragment;
  const LoopRamaCounts rama = gBuildHooks.CountLoopRamaOutliers
                                  ? gBuildHooks.CountLoopRamaOutliers(layer, s, gLoopLength, fragment)
                                  : LoopRamaCounts{};
  gRamaBadCount = static_cast<int16_t>(rama.bad);
  gRamaBadGlyCount = static_cast<int16_t>(rama.badGly);
  gRamaWeakProCount = static_cast<int16_t>(rama.weakPro);
  gRamaBadProCount = static_cast<int16_t>(rama.badPro);
  // Capped because the score is a 16-bit field.
  gLoopClashScore = static_cast<int16_t>(std::min(BuildLoopClashList(layer, s, e), int(INT16_MAX)));
  PlaceHydrogensAroundLoop(layer, origin);
  // The line clicked again, or the loop's own fragment: the model as it was.
  if (watch.Changed()) MarkLayerChanged(layer);
  else CountModelEdit(layer);
  gRedrawFlags |= kRedrawDisplay;
  gLoopRms = 0;

  // One score other than zero means an earlier fetch filled the line in: its energies are shown as
  // stored and the file is not touched.
  if (fields[1] != 0 || fields[2] != 0) {
    gLoopThreadingEnergy = std::isfinite(fields[2]) ? static_cast<float>(fields[2]) : kHugeLoopEnergy;
    gLoopEnergy = std::isfinite(fields[1]) ? static_cast<float>(fields[1]) : kHugeLoopEnergy;
    return 0;
  }
  gLoopThreadingEnergy =
      LoopThreadingForFile(gBuildHooks.LayerThreadingEnergy ? gBuildHooks.LayerThreadingEnergy(layer) : 0.0);
  L.flags |= kLayerRebuildHydrogens;
  // Without a force field the line shows an energy of 0.
  gLoopEnergy = LoopEnergyForFile(ForceFieldEnergy(layer, s, e - 1, 0x760).value_or(0.0));
  // The energy's preparation may have inserted terminal groups before the
  // range: the loop's anchors followed them.
  s = gLoopStart;
  // Taken again together with s, since the bridge measurement below must name the range by its
  // present indices.
  e = gLoopStart + gLoopLength;

  std::string now(text.size(), '\0');
  // The line is read again and compared first, so scores never overwrite a list that was replaced
  // or edited meanwhile.
  if (std::fseek(file, static_cast<long>(lineStart), SEEK_SET) != 0 ||
      std::fread(now.data(), 1, now.size(), file) != now.size() || now != text) {
    ShowAlert("The loop file changed on disk; the scores of this line were not written.");
    return 0;
  }
  char scores[64];
  // The scores replace 5 + 13 + 9 = 27 characters in place. Any other width would run into the
  // omega column or leave old digits behind, so it is refused below.
  const int written = std::snprintf(scores, sizeof scores, "%5d%13.2f%9.2f", gLoopClashScore, gLoopEnergy,
                                    gLoopThreadingEnergy);
  if (written != 27 || std::fseek(file, static_cast<long>(lineStart + bang + 1), SEEK_SET) != 0 ||
      std::fwrite(scores, 1, 27, file) != 27 || std::fflush(file) != 0 ||
      (ReadLoopBridgeField(text) >= 0 && !WriteLoopBridgeField(file, lineStart, text, MeasureLoopBridges(layer, s, e))))
    ShowAlert("The scores of this loop could not be written into its file.");
  return 0;
}
