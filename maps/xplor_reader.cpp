// Formatted X-PLOR maps: a blank line, the title count and titles, the
// grid line (NA AMIN AMAX NB BMIN BMAX NC CMIN CMAX), the cell in six
// fields of 12 characters, the mode line "ZYX", then one block per section
// along z: the section number and the values, x fastest, six fields of 12
// characters a line.
//
// + The grid line is read as whitespace-separated integers and, when that
//   does not give nine, as the format's fields of 8 characters.
// + Every section must hold its values: a missing line, a short line or a
//   field that is not a number refuses the map (no values are invented).
// + The announced grid must fit in the file (12 characters a value) before
//   any room is taken for it.
// + A read stopped from the progress box keeps the sections read, the rest
//   zero, and the sigma is taken over the sections read.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "maps/map_read_common.h"
#include "maps/map_readers.h"
#include "model/alerts.h"
#include "model/state.h"

const char* const kXplorGridText = "This is not a valid X-PLOR map (bad title count, grid line or cell line).";
const char* const kXplorModeText = "Sorry, this is not an X-PLOR zyx file.";
const char* const kXplorTruncatedText =
    "This X-PLOR map is truncated or damaged: a section does not hold the values its grid line announces.";

namespace {

// One number in text[begin, begin + width), blanks around it allowed.
bool ParseField(const std::string& text, size_t begin, size_t width, double& value) {
  if (begin >= text.size()) return false;
  size_t end = std::min(text.size(), begin + width);
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  if (begin < end && text[begin] == '+') ++begin;
  if (begin >= end) return false;
  const auto [ptr, ec] = std::from_chars(text.data() + begin, text.data() + end, value);
  return ec == std::errc() && ptr == text.data() + end && std::isfinite(value);
}

bool ParseGridLine(const std::string& line, int32_t values[9]) {
  std::istringstream in(line);
  int n = 0;
  long long v;
  while (n < 9 && in >> v) {
    if (v < INT32_MIN || v > INT32_MAX) return false;
    values[n++] = static_cast<int32_t>(v);
  }
  if (n == 9) return true;
  for (int i = 0; i < 9; ++i) {
    double d;
    if (!ParseField(line, 8 * static_cast<size_t>(i), 8, d) || d != std::floor(d) || std::fabs(d) > 2e9) return false;
    values[i] = static_cast<int32_t>(d);
  }
  return true;
}

bool ParseCellLine(const std::string& line, double cell[6]) {
  bool fixed = true;
  for (int i = 0; i < 6 && fixed; ++i) fixed = ParseField(line, 12 * static_cast<size_t>(i), 12, cell[i]);
  if (fixed) return true;
  std::istringstream in(line);
  for (int i = 0; i < 6; ++i)
    if (!(in >> cell[i]) || !std::isfinite(cell[i])) return false;
  return true;
}

}  // namespace

int ReadXplorMap(const std::string& path) {
  FileMapInput input(path);
  if (!input.IsOpen()) return 1;
  return ReadXplorMapFrom(input, path);
}

int ReadXplorMapFrom(MapInput& input, const std::string& name) {
  MapSlot& slot = ReadingSlot();
  BeginMapRead(slot, name);
  MapLineReader lines(input);
  std::string line;
  long long titles = -1;
  if (lines.Next(line) && lines.Next(line)) {
    std::istringstream in(line);
    if (!(in >> titles)) titles = -1;
  }
  bool gridRead = titles >= 0;
  for (long long t = 0; gridRead && t <= titles; ++t) gridRead = lines.Next(line);
  int32_t grid[9];
  if (!gridRead || !ParseGridLine(line, grid) || !lines.Next(line) || !ParseCellLine(line, slot.cell)) {
    ShowAlert(kXplorGridText);
    return 1;
  }
  for (int k = 0; k < 3; ++k) {
    slot.intervals[k] = grid[3 * k];
    slot.first[k] = grid[3 * k + 1];
    slot.last[k] = grid[3 * k + 2];
    const int64_t extent = static_cast<int64_t>(slot.last[k]) - slot.first[k] + 1;
    slot.extent[k] = extent > 0 && extent <= INT32_MAX ? static_cast<int32_t>(extent) : 0;
  }
  if (!lines.Next(line) || line != "ZYX") {
    ShowAlert(kXplorModeText);
    return 1;
  }
  if (slot.extent[0] <= 0 || slot.extent[1] <= 0 || slot.extent[2] <= 0) {
    ShowAlert(kXplorGridText);
    return 1;
  }
  if (!CellIsUsable(slot.cell, slot.intervals)) {
    ShowAlert(kMapBadCellText);
    return 1;
  }
  const uint64_t ex = slot.extent[0], ey = slot.extent[1], ez = slot.extent[2];
  const __int128 points = static_cast<__int128>(ex) * ey * ez;
  if (12 * points > input.Length()) {
    ShowAlert(kXplorTruncatedText);
    return 1;
  }
  SetSpacingAndBox(slot);
  if (!AskContourSettings(slot)) return AbandonMapRead(slot);
  if (!AllocateGrid(slot, ex * ey * ez)) return AbandonMapRead(slot);

  float* out = slot.data.data();
  const uint64_t perSection = ex * ey;
  MapReadProgress progress;
  for (uint64_t k = 0; k < ez; ++k) {
    if (!lines.Next(line)) {
      ShowAlert(kXplorTruncatedText);
      return AbandonMapRead(slot);
    }
    for (uint64_t m = 0; m < perSection;) {
      if (!lines.Next(line)) {
        ShowAlert(kXplorTruncatedText);
        return AbandonMapRead(slot);
      }
      const uint64_t onLine = std::min<uint64_t>(6, perSection - m);
      for (uint64_t f = 0; f < onLine; ++f, ++m) {
        double v;
        if (!ParseField(line, 12 * f, 12, v)) {
          ShowAlert(kXplorTruncatedText);
          return AbandonMapRead(slot);
        }
        out[k * perSection + m] = static_cast<float>(v);
      }
    }
    if (progress.Step(static_cast<long>(ez), static_cast<long>(k))) {
      slot.sigma = SigmaOfReadPart(slot, static_cast<int64_t>(k + 1), 0);
      slot.level1 = gDefaultLevel1;
      slot.level2 = gDefaultLevel2;
      return 0;
    }
  }
  slot.sigma = ComputeMapSigma(gCurrentMap);
  slot.level1 = gDefaultLevel1;
  slot.level2 = gDefaultLevel2;
  return 0;
}
