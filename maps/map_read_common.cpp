// Shared steps of the map readers and the map sigma.
#include "maps/map_read_common.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <sys/mman.h>

#include "maps/contour.h"
#include "maps/map_readers.h"
#include "maps/maps_hooks.h"
#include "model/alerts.h"
#include "model/paths.h"
#include "model/state.h"
#include "toolbox/events.h"

// Carries a map slot through the stages of a read: reset, cell check, spacing and box, a zeroed
// grid, progress, and sigma over what arrived. The old grid is released before a new one is
// reserved, so the two never occupy memory together and a failed allocation leaves the slot empty.
// SetSpacingAndBox divides by the interval counts, so CellIsUsable has to accept them first.
const char* const kMapBadCellText =
    "This map's unit cell is not valid: its edges and grid intervals must be above 0, its angles between 0 and "
    "180 degrees, and the cell must have a volume.";
const char* const kMapNoMemoryText = "Not enough Memory to load Map";

namespace {

// Sums of one pass over values [begin, end) of the grid.
struct Sums {
  double sum = 0, squares = 0;
  uint64_t count = 0;
};

}  // namespace

void AskForLargePages(void* start, uint64_t bytes) {
  constexpr uintptr_t kLarge = uintptr_t{2} << 20;
  if (bytes < 4 * kLarge) return;
  // The start is rounded up and the end down to 2 MB, so neighbouring memory is not touched: 8 MB
  // starting at 1 MB gives the range 2 MB to 8 MB.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(start) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(kLarge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

MapSlot& ReadingSlot() {
  // An index out of range is reset to 0 in the global itself, so later users of gCurrentMap see
  // the same slot.
  if (gCurrentMap < 0 || gCurrentMap >= kMapSlotCount) gCurrentMap = 0;
  return gMapSlots[gCurrentMap];
}

void BeginMapRead(MapSlot& slot, const std::string& name) {
  SplitPath(name, slot.name);
  slot.kind = 0;
  for (double& s : slot.originShift) s = 0;
  slot.spaceGroup = 0;
  slot.layer = gCurrentLayer >= 0 ? gCurrentLayer : 0;
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<float>().swap(slot.data);
}

bool CellIsUsable(const double cell[6], const int32_t intervals[3]) {
  for (int k = 0; k < 6; ++k)
    if (!std::isfinite(cell[k])) return false;
  for (int k = 0; k < 3; ++k) {
    if (!(cell[k] > 0) || intervals[k] <= 0) return false;
    if (!(cell[k + 3] > 0 && cell[k + 3] < 180)) return false;
  }
  constexpr double kRadians = 3.141592653589793 / 180.0;
  const double ca = std::cos(cell[3] * kRadians), cb = std::cos(cell[4] * kRadians),
               cg = std::cos(cell[5] * kRadians);
  // This is the squared volume of a cell with unit edges: 1 for three right angles, but 1 - 0.75 -
  // 0.25 = 0 for three angles of 120 degrees, which pass the range test one by one yet describe a
  // flat cell.
  return 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg > 1e-9;
}

void SetSpacingAndBox(MapSlot& slot) {
  for (int k = 0; k < 3; ++k) {
    slot.spacing[k] = slot.cell[k] / slot.intervals[k];
    slot.fromSection[k] = slot.first[k];
    slot.toSection[k] = slot.last[k];
  }
}

bool AskContourSettings(MapSlot& slot) {
  // The dialog answers 0 for OK. Without one, the slot's own box goes through SetMapContourBox and
  // counts as accepted.
  if (gMapsHooks.RunMapContourDialog) return gMapsHooks.RunMapContourDialog() == 0;
  SetMapContourBox(slot.fromSection[0], slot.fromSection[1], slot.fromSection[2], slot.toSection[0],
                   slot.toSection[1], slot.toSection[2]);
  return true;
}

bool AllocateGrid(MapSlot& slot, uint64_t n) {
  std::vector<float>().swap(slot.data);
  slot.layer = gCurrentLayer >= 0 ? gCurrentLayer : 0;
  try {
    // Reserving first gives memory not yet written, so the large page hint comes before assign
    // touches it; assign then fits the capacity and does not move the block.
    slot.data.reserve(n);
    AskForLargePages(slot.data.data(), n * sizeof(float));
    slot.data.assign(n, 0.0f);
  } catch (const std::bad_alloc&) {
    std::vector<float>().swap(slot.data);
    ShowAlert(kMapNoMemoryText);
    return false;
  } catch (const std::length_error&) {
    ShowAlert(kMapNoMemoryText);
    return false;
  }
  return true;
}

// Returns 1, the readers' failure result, so a reader can return this call directly.
int AbandonMapRead(MapSlot& slot) {
  std::vector<float>().swap(slot.data);
  CloseProgress();
  return 1;
}

// TickCount runs at 60 ticks a second, so 30 is half a second.
MapReadProgress::MapReadProgress() : deadline_(TickCount() + 30) {}

bool MapReadProgress::Step(long total, long done) {
  if (TickCount() <= deadline_) return false;
  if (UpdateProgress(32, total, done) == 1) return true;
  deadline_ = TickCount() + 30;
  return false;
}

MapReadProgress::~MapReadProgress() { CloseProgress(); }

float SigmaOfReadPart(const MapSlot& slot, int64_t z, int64_t y) {
  const uint64_t plane = static_cast<uint64_t>(slot.extent[0]) * static_cast<uint64_t>(slot.extent[1]);
  // Counts whole planes plus whole rows: with extents 10 and 20, z = 3 and y = 5 give 3 * 200 + 50
  // = 650 values. The clamp below keeps the loops inside the grid.
  uint64_t end = static_cast<uint64_t>(z) * plane + static_cast<uint64_t>(y) * slot.extent[0];
  if (end > slot.data.size()) end = slot.data.size();
  const float* v = slot.data.data();
  Sums first;
  for (uint64_t i = 0; i < end; ++i)
    if (std::isfinite(v[i])) {
      first.sum += v[i];
      ++first.count;
    }
  if (first.count < 2) return 0;
  // The mean needs a full pass of its own before deviations can be summed. Values 1, 2, 3 give
  // mean 2, squares 2 and sigma sqrt(2 / 2) = 1.
  const double mean = first.sum / static_cast<double>(first.count);
  double squares = 0;
  for (uint64_t i = 0; i < end; ++i)
    if (std::isfinite(v[i])) squares += (v[i] - mean) * (v[i] - mean);
  return static_cast<float>(std::sqrt(squares / static_cast<double>(first.count - 1)));
}

const char* const kMapNonFiniteText =
    "This map holds values that are not numbers (NaN or infinite); they are treated as below every contour level";

uint64_t NoteNonFiniteMapValues(const MapSlot& slot) {
  uint64_t count = 0;
  for (float v : slot.data) count += !std::isfinite(v);
  if (count > 0) ShowAlertWithNumber(kMapNonFiniteText, static_cast<long>(count));
  return count;
}

float ComputeMapSigma(int slot) {
  if (slot < 0 || slot >= kMapSlotCount) return 0;
  const MapSlot& s = gMapSlots[slot];
  const uint64_t plane = static_cast<uint64_t>(std::max(s.extent[0], 0)) * static_cast<uint64_t>(std::max(s.extent[1], 0));
  // The extra plane takes in a last incomplete one, and SigmaOfReadPart cuts the excess: 650
  // values in planes of 200 give z = 4, so 800 is clamped to 650. An empty plane passes 0 and
  // avoids dividing by zero.
  return SigmaOfReadPart(s, plane ? static_cast<int64_t>(s.data.size() / plane) + 1 : 0, 0);
}

uint32_t LoadU32(const unsigned char* p, bool little) {
  // Bytes 1, 0, 0, 0 read as 1 in little order and as 16777216 in big order, whatever the host's
  // own order.
  return little ? (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24)
                : (uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24);
}

float LoadF32(const unsigned char* p, bool little) {
  const uint32_t bits = LoadU32(p, little);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void SwapBytesInPlace(float* values, uint64_t n) {
  unsigned char* p = reinterpret_cast<unsigned char*>(values);
  for (uint64_t i = 0; i < n; ++i, p += 4) {
    uint32_t bits;
    // The swap works on integers, because a half-converted pattern loaded as a float could be a
    // NaN whose bits change.
    std::memcpy(&bits, p, 4);
    bits = __builtin_bswap32(bits);
    std::memcpy(p, &bits, 4);
  }
}
