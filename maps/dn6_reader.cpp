// DN6 maps: a 512-byte header of big-endian 16-bit words, then 8 x 8 x 8
// bricks of one byte a grid point, x fastest, each brick record stored as
// 256 big-endian words (so the two bytes of every pair are exchanged).
//
// + Extents, grid intervals, the cell scaling word (18) and the density
//   scale (prod, word 16) must be above 0 and the cell usable; otherwise
//   the file is refused before the contour settings are asked.
// + A file shorter than its bricks is refused; bytes missing at the end of
//   a file that shrank while it was read are taken as 0.
// + A read stopped from the progress box keeps the brick rows read, the
//   rest zero, and the sigma is taken over the rows read.
#include <algorithm>
#include <cmath>
#include <vector>

#include "maps/map_read_common.h"
#include "maps/map_readers.h"
#include "model/alerts.h"
#include "model/state.h"

const char* const kDn6BadSizeText =
    "This is not a valid DN6 file (bad file size). Be sure to transfer it by ftp as a binary file.";
const char* const kDn6LargerText =
    "The File does not contain the proper number of blocks (8x8x8 sections) and is larger than expected. "
    "However, if this is really a dn6 file, it should be read correctly.";
const char* const kDn6BadScaleText = "This is not a valid DN6 file (its density scale is 0).";

int ReadDn6Map(const std::string& path, int64_t fileLength) {
  FileMapInput input(path);
  if (!input.IsOpen()) return 1;
  return ReadDn6MapFrom(input, path, fileLength);
}

int ReadDn6MapFrom(MapInput& input, const std::string& name, int64_t fileLength) {
  MapSlot& slot = ReadingSlot();
  BeginMapRead(slot, name);
  unsigned char header[512];
  if (input.Length() < 512 || input.ReadAt(0, header, sizeof header) != sizeof header) {
    ShowAlert(kDn6BadSizeText);
    return 1;
  }
  auto word = [&](int w) { return static_cast<int16_t>(header[2 * w - 2] << 8 | header[2 * w - 1]); };
  const int scale = word(18);
  const int prod = word(16);
  const int plus = word(17);
  for (int k = 0; k < 3; ++k) {
    slot.first[k] = word(1 + k);
    slot.extent[k] = word(4 + k);
    slot.last[k] = slot.first[k] + slot.extent[k] - 1;
    slot.intervals[k] = word(7 + k);
    if (scale != 0) {
      slot.cell[k] = static_cast<double>(word(10 + k)) / scale;
      slot.cell[k + 3] = static_cast<double>(word(13 + k)) / scale;
    }
  }
  if (slot.extent[0] <= 0 || slot.extent[1] <= 0 || slot.extent[2] <= 0) {
    ShowAlert(kDn6BadSizeText);
    return 1;
  }
  if (scale == 0 || !CellIsUsable(slot.cell, slot.intervals)) {
    ShowAlert(kMapBadCellText);
    return 1;
  }
  if (prod == 0) {
    ShowAlert(kDn6BadScaleText);
    return 1;
  }
  SetSpacingAndBox(slot);
  if (!AskContourSettings(slot)) return AbandonMapRead(slot);

  int64_t bricks[3];
  for (int k = 0; k < 3; ++k) bricks[k] = (slot.extent[k] + 7) / 8;
  const int64_t expected = 512 + 512 * bricks[0] * bricks[1] * bricks[2];
  if (fileLength < expected || input.Length() < expected) {
    ShowAlert(kDn6BadSizeText);
    return AbandonMapRead(slot);
  }
  if (fileLength > expected) ShowAlert(kDn6LargerText);

  const uint64_t ex = slot.extent[0], ey = slot.extent[1], ez = slot.extent[2];
  if (!AllocateGrid(slot, ex * ey * ez)) return AbandonMapRead(slot);
  const float f = 1.0f / (static_cast<float>(prod) * 0.01f);
  float density[256];
  for (int b = 0; b < 256; ++b) density[b] = static_cast<float>(b - plus) * f;

  std::vector<unsigned char> row(static_cast<size_t>(512 * bricks[0]));
  float* grid = slot.data.data();
  MapReadProgress progress;
  const long rows = static_cast<long>(bricks[1] * bricks[2]);
  int64_t offset = 512;
  for (int64_t bz = 0; bz < bricks[2]; ++bz) {
    for (int64_t by = 0; by < bricks[1]; ++by) {
      const size_t got = input.ReadAt(offset, row.data(), row.size());
      if (got < row.size()) std::fill(row.begin() + static_cast<std::ptrdiff_t>(got), row.end(), 0);
      offset += static_cast<int64_t>(row.size());
      for (int64_t bx = 0; bx < bricks[0]; ++bx) {
        const unsigned char* brick = row.data() + 512 * bx;
        for (int k = 0; k < 8 && 8 * bz + k < static_cast<int64_t>(ez); ++k)
          for (int j = 0; j < 8 && 8 * by + j < static_cast<int64_t>(ey); ++j) {
            float* out = grid + ((8 * bz + k) * ey + 8 * by + j) * ex + 8 * bx;
            for (int i = 0; i < 8 && 8 * bx + i < static_cast<int64_t>(ex); ++i)
              out[i] = density[brick[(i + 8 * j + 64 * k) ^ 1]];
          }
      }
      if (progress.Step(rows, static_cast<long>(bz * bricks[1] + by + 1))) {
        // Rows read: every plane below this brick layer, and in its eight
        // planes the rows of the bricks read.
        std::vector<float> part(grid, grid + static_cast<size_t>(std::min<uint64_t>(8 * bz, ez) * ex * ey));
        const uint64_t yEnd = std::min<uint64_t>(8 * (by + 1), ey);
        for (uint64_t z = 8 * bz; z < std::min<uint64_t>(8 * bz + 8, ez); ++z)
          part.insert(part.end(), grid + z * ex * ey, grid + (z * ey + yEnd) * ex);
        MapSlot scratch;
        scratch.extent[0] = static_cast<int32_t>(ex);
        scratch.extent[1] = 1;
        scratch.extent[2] = static_cast<int32_t>(part.size() / ex);
        scratch.data.swap(part);
        slot.sigma = SigmaOfReadPart(scratch, scratch.extent[2], 0);
        slot.level1 = gDefaultLevel1;
        slot.level2 = gDefaultLevel2;
        return 0;
      }
    }
  }
  slot.sigma = ComputeMapSigma(gCurrentMap);
  slot.level1 = gDefaultLevel1;
  slot.level2 = gDefaultLevel2;
  return 0;
}
