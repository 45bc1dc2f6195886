// DelPhi/GRASP potential maps ("phimap"): Fortran unformatted records of a
// label, a title starting "potential ", the n x n x n grid (x fastest),
// the label "end of phimap" and the scale (grid points per Angstrom) and
// centre, with n in the last record (sized layout) or n = 65 in a file of
// 1098662 bytes (fixed layout).
//
// + Either byte order: the first record's frame (20) names it.
// + Placement: file point (x, y, z), counted from 0, lies at
//   centre + ((x, y, z) - (n - 1) / 2) / scale. The slot's spacing is
//   1 / scale, its first index the nearest whole step, and the rest of a
//   step is kept as the slot's origin shift.
// + The sized layout must be exactly 4 n^3 + 166 bytes long, n at least 2,
//   scale and centre finite; the grid is read only after that check.
#include <cmath>
#include <cstring>
#include <vector>

#include "maps/map_read_common.h"
#include "maps/map_readers.h"
#include "model/alerts.h"
#include "model/settings.h"
#include "model/state.h"

const char* const kDelphiText = "This is not a valid DelPhi / GRASP potential map.";

namespace {

constexpr int64_t kFixedLength = 1098662;

}  // namespace

int ReadDelphiMap(const std::string& path) {
  FileMapInput input(path);
  if (!input.IsOpen()) return 1;
  return ReadDelphiMapFrom(input, path);
}

int ReadDelphiMapFrom(MapInput& input, const std::string& name) {
  MapSlot& slot = ReadingSlot();
  BeginMapRead(slot, name);
  const int64_t length = input.Length();
  unsigned char frame[4], title[10], tail[50];
  const bool readable = length >= 166 && input.ReadAt(0, frame, 4) == 4 && input.ReadAt(32, title, 10) == 10 &&
                        input.ReadAt(length - 50, tail, 50) == 50;
  const bool little = readable && LoadU32(frame, true) == 20;
  auto labelAt = [&](int64_t fromEnd) { return std::memcmp(tail + 50 - fromEnd, "end of phimap", 13) == 0; };
  int64_t n = 0;
  float scale = 0, centre[3] = {0, 0, 0};
  int kind = 0;
  if (readable && std::memcmp(title, "potential ", 10) == 0) {
    if (length == kFixedLength && labelAt(43)) {
      kind = 1;
      n = 65;
      scale = LoadF32(tail + 50 - 20, little);
      for (int k = 0; k < 3; ++k) centre[k] = LoadF32(tail + 50 - 16 + 4 * k, little);
    } else if (labelAt(47)) {
      kind = 2;
      n = static_cast<int32_t>(LoadU32(tail + 50 - 8, little));
      scale = LoadF32(tail + 50 - 24, little);
      for (int k = 0; k < 3; ++k) centre[k] = LoadF32(tail + 50 - 20 + 4 * k, little);
      if (n < 2 || n > 2048 || 4 * n * n * n + 166 != length) kind = 0;
    }
  }
  bool placed = kind != 0 && std::isfinite(scale) && scale > 0;
  double f[3] = {0, 0, 0};
  for (int k = 0; k < 3 && placed; ++k) {
    f[k] = static_cast<double>(centre[k]) * scale - (n - 1) / 2.0;
    placed = std::isfinite(f[k]) && std::fabs(f[k]) < 1e8;
  }
  if (!placed) {
    ShowAlert(kDelphiText);
    return AbandonMapRead(slot);
  }
  slot.kind = kind;
  slot.gridScale = scale;
  for (int k = 0; k < 3; ++k) {
    slot.gridCentre[k] = centre[k];
    slot.extent[k] = static_cast<int32_t>(n);
    slot.first[k] = static_cast<int32_t>(std::lround(f[k]));
    slot.originShift[k] = (f[k] - slot.first[k]) / scale;
    slot.last[k] = slot.first[k] + static_cast<int32_t>(n) - 1;
    slot.intervals[k] = static_cast<int32_t>(n - 1);
    slot.cell[k] = (n - 1) / static_cast<double>(scale);
    slot.cell[k + 3] = 90;
  }
  SetSpacingAndBox(slot);
  slot.region = 0;
  slot.sigma = 1.0f;
  slot.level1 = 1.6f;
  slot.level2 = -1.6f;
  slot.level1On = 1;
  slot.level2On = 1;
  SetRGBColor(slot.level1Color, 0, 0, 1);
  SetRGBColor(slot.level2Color, 1, 0, 0);

  const uint64_t count = static_cast<uint64_t>(n) * n * n;
  if (!AllocateGrid(slot, count)) return AbandonMapRead(slot);
  std::vector<unsigned char> plane(static_cast<size_t>(4 * n * n));
  float* out = slot.data.data();
  MapReadProgress progress;
  for (int64_t z = 0; z < n; ++z) {
    if (input.ReadAt(110 + z * static_cast<int64_t>(plane.size()), plane.data(), plane.size()) != plane.size()) {
      ShowAlert(kDelphiText);
      return AbandonMapRead(slot);
    }
    for (size_t m = 0; m < static_cast<size_t>(n * n); ++m) out[z * n * n + m] = LoadF32(plane.data() + 4 * m, little);
    // The read goes on whatever the progress box answers: a potential map
    // is only useful whole.
    progress.Step(static_cast<long>(n), static_cast<long>(z));
  }
  NoteNonFiniteMapValues(slot);
  return 0;
}
