// CCP4 maps of mode 2 (32-bit floats): a 1024-byte header of 4-byte words,
// NSYMBT bytes of symmetry records, then the sections.
//
// + Either byte order: the machine stamp (word 54) names it, checked
//   against MODE; a stamp that names neither takes the order in which MODE
//   reads 2.
// + The header is checked before anything is read: sizes above 0 whose
//   grid (1024 + NSYMBT + 4 bytes a point, in 64 bits) fits in the file,
//   a usable cell, MAPC/MAPR/MAPS a permutation of 1, 2, 3, the "MAP" tag.
//   Refusals come before any warning, so a broken file gives one alert.
// + Start words (5-7) all zero with an ORIGIN (words 50-52, Angstrom along
//   x, y, z) of any other value: the grid is placed at ORIGIN, as maps of
//   electron microscopy are written; with a start given, ORIGIN is not read.
// + ARMS of 0, below 0 or not a number: sigma from the grid.
// + A read stopped from the progress box keeps the sections read, the rest
//   zero, and ARMS (or the sigma of the sections read).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "maps/map_read_common.h"
#include "maps/map_readers.h"
#include "model/alerts.h"
#include "model/state.h"

const char* const kCcp4ModeText =
    "This is not a valid \"mode 2\" CCP4 file. Be sure to transfer it by ftp as a binary file.";
const char* const kCcp4TagText = "This is not a valid CCP4 map (can't find the \"MAP\" tag)";
const char* const kCcp4AxisOrderText =
    "This type of map (XZY or YZX) are not supported; convert it to DN6 format to be able to read it.";
const char* const kCcp4BadAxesText =
    "This is not a valid CCP4 map (its axis order MAPC, MAPR, MAPS is not a permutation of 1, 2, 3).";
const char* const kCcp4TruncatedText =
    "This CCP4 map is truncated: its header announces more grid points than the file holds.";
const char* const kCcp4SpaceGroupText =
    "Warning: the Map doesn't belong to the same SpaceGroup as the current Layer";
const char* const kCcp4SkewText = "Warning: the Map contains a Skew transformation, that won't be handled by TALMA!";

namespace {

enum class AxisOrder { kXYZ, kYXZ, kZXY };

}  // namespace

int ReadCcp4Map(const std::string& path) {
  FileMapInput input(path);
  if (!input.IsOpen()) return 1;
  return ReadCcp4MapFrom(input, path);
}

int ReadCcp4MapFrom(MapInput& input, const std::string& name) {
  MapSlot& slot = ReadingSlot();
  BeginMapRead(slot, name);
  const int64_t length = input.Length();
  unsigned char header[1024];
  if (length < 1024 || input.ReadAt(0, header, sizeof header) != sizeof header) {
    ShowAlert(kCcp4ModeText);
    return 1;
  }
  // Byte order: "DA" (0x44 0x41) little-endian, 0x11 0x11 big-endian.
  bool little;
  const bool stampLittle = header[212] == 0x44, stampBig = header[212] == 0x11;
  auto mode = [&](bool le) { return static_cast<int32_t>(LoadU32(header + 12, le)); };
  if (stampLittle && mode(true) == 2) little = true;
  else if (stampBig && mode(false) == 2) little = false;
  else if (mode(true) == 2) little = true;
  else if (mode(false) == 2) little = false;
  else {
    ShowAlert(kCcp4ModeText);
    return 1;
  }
  auto word = [&](int w) { return static_cast<int32_t>(LoadU32(header + 4 * (w - 1), little)); };
  auto real = [&](int w) { return LoadF32(header + 4 * (w - 1), little); };

  if (std::memcmp(header + 208, "MAP", 3) != 0) {
    ShowAlert(kCcp4TagText);
    return 1;
  }
  const int32_t mapc = word(17), mapr = word(18), maps = word(19);
  const bool permutation = mapc >= 1 && mapc <= 3 && mapr >= 1 && mapr <= 3 && maps >= 1 && maps <= 3 &&
                           mapc != mapr && mapc != maps && mapr != maps;
  if (!permutation) {
    ShowAlert(kCcp4BadAxesText);
    return 1;
  }
  AxisOrder order;
  if (maps == 3 && mapc == 1) order = AxisOrder::kXYZ;
  else if (maps == 3) order = AxisOrder::kYXZ;
  else if (mapc == 3 && maps == 2) order = AxisOrder::kZXY;
  else {
    ShowAlert(kCcp4AxisOrderText);
    return 1;
  }
  int32_t extent[3] = {word(1), word(2), word(3)};
  int32_t first[3] = {word(5), word(6), word(7)};
  const int32_t nsymbt = word(24);
  const __int128 points = static_cast<__int128>(extent[0]) * extent[1] * extent[2];
  if (extent[0] <= 0 || extent[1] <= 0 || extent[2] <= 0 || nsymbt < 0 ||
      1024 + static_cast<__int128>(nsymbt) + 4 * points > length) {
    ShowAlert(kCcp4TruncatedText);
    return 1;
  }
  if (order == AxisOrder::kYXZ) {
    std::swap(first[0], first[1]);
    std::swap(extent[0], extent[1]);
  } else if (order == AxisOrder::kZXY) {
    std::swap(first[0], first[2]);
    std::swap(extent[0], extent[2]);
    std::swap(first[0], first[1]);
    std::swap(extent[0], extent[1]);
  }
  for (int k = 0; k < 3; ++k) {
    slot.intervals[k] = word(8 + k);
    slot.cell[k] = real(11 + k);
    slot.cell[k + 3] = real(14 + k);
    slot.first[k] = first[k];
    slot.extent[k] = extent[k];
    const int64_t last = static_cast<int64_t>(first[k]) + extent[k] - 1;
    if (last > INT32_MAX) {
      ShowAlert(kCcp4TruncatedText);
      return 1;
    }
    slot.last[k] = static_cast<int32_t>(last);
  }
  if (!CellIsUsable(slot.cell, slot.intervals)) {
    ShowAlert(kMapBadCellText);
    return 1;
  }
  SetSpacingAndBox(slot);
  if (first[0] == 0 && first[1] == 0 && first[2] == 0) {
    // ORIGIN is the position of the first stored point; a value that is not
    // a plain number of Angstrom (NaN, or beyond any real cell) is ignored.
    const float origin[3] = {real(50), real(51), real(52)};
    bool usable = true;
    for (float o : origin) usable = usable && std::isfinite(o) && std::fabs(o) < 1e6f;
    if (usable)
      for (int k = 0; k < 3; ++k) slot.originShift[k] = origin[k];
  }
  const int32_t spaceGroup = word(23);
  slot.spaceGroup = spaceGroup;
  const float arms = real(55);

  // Warnings, then the contour settings.
  if (IsLoadedLayer(gCurrentLayer) && spaceGroup > 0 && spaceGroup <= 230) {
    LayerRecord& layer = gLayer[gCurrentLayer];
    if (layer.spaceGroup == 0) layer.spaceGroup = spaceGroup;
    else if (layer.spaceGroup != spaceGroup) ShowAlert(kCcp4SpaceGroupText);
  }
  if (word(25) != 0) ShowAlert(kCcp4SkewText);
  if (!AskContourSettings(slot)) return AbandonMapRead(slot);

  const uint64_t ex = slot.extent[0], ey = slot.extent[1], ez = slot.extent[2];
  if (!AllocateGrid(slot, ex * ey * ez)) return AbandonMapRead(slot);
  // One file section: XYZ and YXZ a plane of x and y, ZXY one of z and x.
  // The sections come in blocks of about 8 MB: an XYZ block straight into
  // the grid, the others into one buffer and from there to their places;
  // the bytes are put in the machine's order in place, over the block.
  const uint64_t sectionValues = order == AxisOrder::kZXY ? ez * ex : ex * ey;
  const uint64_t sections = order == AxisOrder::kZXY ? ey : ez;
  const uint64_t perBlock = std::clamp<uint64_t>((8u << 20) / (4 * sectionValues), 1, sections);
  const bool swap = little != (std::endian::native == std::endian::little);
  std::vector<float> buffer;
  if (order != AxisOrder::kXYZ) {
    try {
      buffer.resize(perBlock * sectionValues);
    } catch (const std::bad_alloc&) {
      ShowAlert(order == AxisOrder::kZXY ? "Not enough Memory for temp. storage."
                                         : "Not enough Memory for temp storage needed to swap XY columns");
      return AbandonMapRead(slot);
    }
  }
  float* grid = slot.data.data();
  int64_t offset = 1024 + static_cast<int64_t>(nsymbt);
  MapReadProgress progress;
  uint64_t done = 0;
  while (done < sections) {
    const uint64_t count = std::min(perBlock, sections - done);
    const uint64_t values = count * sectionValues;
    float* block = order == AxisOrder::kXYZ ? grid + done * sectionValues : buffer.data();
    const size_t bytes = static_cast<size_t>(4 * values);
    if (input.ReadAt(offset, block, bytes) != bytes) {
      ShowAlert(kCcp4TruncatedText);
      return AbandonMapRead(slot);
    }
    offset += static_cast<int64_t>(bytes);
    if (swap) SwapBytesInPlace(block, values);
    switch (order) {
      case AxisOrder::kXYZ:
        break;
      case AxisOrder::kYXZ:
        for (uint64_t s = 0; s < count; ++s) {
          const float* in = block + s * sectionValues;
          float* out = grid + (done + s) * ex * ey;
          for (uint64_t x = 0; x < ex; ++x)
            for (uint64_t y = 0; y < ey; ++y) out[y * ex + x] = in[x * ey + y];
        }
        break;
      case AxisOrder::kZXY:
        for (uint64_t s = 0; s < count; ++s) {
          const float* in = block + s * sectionValues;
          for (uint64_t x = 0; x < ex; ++x)
            for (uint64_t z = 0; z < ez; ++z) grid[(z * ey + done + s) * ex + x] = in[x * ez + z];
        }
        break;
    }
    done += count;
    if (done < sections && progress.Step(static_cast<long>(sections), static_cast<long>(done))) break;
  }
  if (std::isfinite(arms) && arms > 0) {
    slot.sigma = arms;
  } else if (done >= sections) {
    slot.sigma = ComputeMapSigma(gCurrentMap);
  } else if (order == AxisOrder::kZXY) {
    // The sections read are the planes y < done of every z: zero the rest
    // was, so take the sigma over the rows read.
    std::vector<float> part;
    part.reserve(static_cast<size_t>(done * ex * ez));
    for (uint64_t z = 0; z < ez; ++z)
      for (uint64_t y = 0; y < done; ++y)
        part.insert(part.end(), grid + (z * ey + y) * ex, grid + (z * ey + y + 1) * ex);
    MapSlot scratch;
    scratch.extent[0] = static_cast<int32_t>(ex);
    scratch.extent[1] = 1;
    scratch.extent[2] = static_cast<int32_t>(part.size() / (ex ? ex : 1));
    scratch.data.swap(part);
    slot.sigma = SigmaOfReadPart(scratch, scratch.extent[2], 0);
  } else {
    slot.sigma = SigmaOfReadPart(slot, static_cast<int64_t>(done), 0);
  }
  slot.level1 = gDefaultLevel1;
  slot.level2 = gDefaultLevel2;
  NoteNonFiniteMapValues(slot);
  return 0;
}
