// Reading and contouring a 256^3 CCP4 map against gemmi and skimage, run
// side by side: gemmi writes the density of a structure (1ubq, its cell
// filled by the space group) on a 256^3 grid; the program reads it
// (ReadCcp4Map) and contours it at 1 sigma into a counting sink; python
// times gemmi.read_ccp4_map and skimage.measure.marching_cubes on the
// same array and level. Prints both ratios (ours / theirs, target <= 1.0)
// and region 2 (100 selected residues) against region 0 (target <= 2).
//
//   build/bench/maps_contour_bench [size] [structure.pdb]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "maps/contour.h"
#include "maps/map_readers.h"
#include "maps/maps_hooks.h"
#include "model/alerts.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// Times map reading and contouring in this process and sets the figures beside those a Python
// script reports for the same map file. The script first writes the map, which is then read three
// times and contoured through line hooks that only count calls, so no drawing cost enters the
// times. Map slot 0 carries the density, the level and the region from step to step. gLineCount is
// shared by the hooks and TimeContour, so a caller must copy it before timing again.
long gLineCount = 0;
void CountLine(const double*, const double*) { ++gLineCount; }

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // Without a pipe the text stays empty, and Field then gives -1 for every key.
  if (!pipe) return out;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

// Takes the text as alternating words and numbers: "read 0.5 cubes 2.1" gives 2.1 for "cubes".
// Scanning ends at the first pair that does not parse, so keys after it also give -1.
double Field(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string k;
  double v;
  while (in >> k >> v)
    if (k == key) return v;
  return -1;
}

// Layer 0: the residues of the structure, and again shifted along x until
// count residues are there, all selected.
void SelectedResidues(const std::string& pdb, int count) {
  std::ifstream in(pdb);
  std::string line, key;
  std::vector<std::vector<double>> residues;
  while (std::getline(in, line)) {
    // The z coordinate ends at column 54, so a shorter line cannot supply all three values.
    if (line.compare(0, 4, "ATOM") != 0 || line.size() < 54) continue;
    const std::string k = line.substr(17, 10);
    // The ten characters hold residue name, chain, number and insertion code; a change from the
    // previous atom opens a new residue. The first atom always differs from the empty key, so
    // back() is valid below.
    if (k != key) residues.emplace_back();
    key = k;
    for (int c = 0; c < 3; ++c) residues.back().push_back(std::atof(line.substr(30 + 8 * c, 8).c_str()));
  }
  gLayer[0] = LayerRecord();
  gLastLayer = 0;
  // The empty test also keeps the modulo and division below from dividing by zero.
  for (int r = 0; r < count && !residues.empty(); ++r) {
    auto group = std::make_unique<GroupRecord>();
    group->coords = residues[r % residues.size()];
    // Integer division gives the copy number: with 76 residues, r = 0 to 75 stay in place and r =
    // 76 to 99 move by 20.
    for (size_t i = 0; i < group->coords.size(); i += 3) group->coords[i] += 20.0 * (r / residues.size());
    group->atomCount = static_cast<int32_t>(group->coords.size() / 3);
    group->flags = kGroupSelected;
    gLayer[0].groups.push_back(std::move(group));
    // Atom infos run parallel to groups, one entry per atom. The count is read back from the layer
    // because group has been moved from.
    gLayer[0].atomInfos.emplace_back(gLayer[0].groups.back()->atomCount);
  }
}

// Returns the faster of two runs; gLineCount is left with the lines of the last run alone.
double TimeContour(int region, float level) {
  gMapSlots[0].region = region;
  gLineCount = 0;
  double best = 1e9;
  for (int run = 0; run < 2; ++run) {
    gLineCount = 0;
    const auto t = std::chrono::steady_clock::now();
    ContourGrid(level);
    best = std::min(best, Seconds(t));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc > 1 ? std::atoi(argv[1]) : 256;
  const std::string pdb = argc > 2 ? argv[2] : std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  const std::string script = std::filesystem::path(__FILE__).parent_path().string() + "/maps_contour_bench.py";
  const std::string folder = std::filesystem::temp_directory_path().string() + "/maps_contour_bench";
  std::filesystem::create_directories(folder);
  const std::string map = folder + "/density.ccp4";
  if (std::system(("/usr/bin/python3 '" + script + "' write '" + pdb + "' '" + map + "' " + std::to_string(size)).c_str()) != 0) {
    std::fprintf(stderr, "python3-gemmi could not write the map\n");
    return 1;
  }
  InitApplicationState(1024, 768);
  gMapsHooks.DrawLine = CountLine;
  gMapsHooks.DrawDashedLine = CountLine;

  double ours = 1e9;
  for (int run = 0; run < 3; ++run) {
    gCurrentMap = 0;
    const auto t = std::chrono::steady_clock::now();
    if (ReadCcp4Map(map) != 0) return 1;
    ours = std::min(ours, Seconds(t));
  }
  const float level = gMapSlots[0].sigma;
  gOutputTarget = kTargetOpenGL;
  gContourDotted = 0;
  const double contour = TimeContour(0, level);
  // Saved here because the later TimeContour calls reset the counter.
  const long lines = gLineCount;
  char levelText[32];
  // Nine significant digits restore a float exactly, so both sides contour at the same level.
  std::snprintf(levelText, sizeof levelText, "%.9g", level);
  const std::string theirs = Run("/usr/bin/python3 '" + script + "' time '" + map + "' " + levelText);
  const double gemmiRead = Field(theirs, "read"), cubes = Field(theirs, "cubes");

  SelectedResidues(pdb, 100);
  const double region2 = TimeContour(2, level);
  // Region 0 is timed again, now with the selected residues loaded, so both sides of the region
  // ratio see the same layer.
  const double region0 = TimeContour(0, level);

  std::printf("map %d^3, level %.4f (1 sigma)\n", size, level);
  std::printf("read:    ours %.3f s, gemmi %.3f s, ratio %.2f (target <= 1.0)\n", ours, gemmiRead, ours / gemmiRead);
  std::printf("contour: ours %.3f s (%ld triangles), skimage %.3f s (%.0f triangles), ratio %.2f (target <= 1.0)\n",
              contour, lines / 3, cubes, Field(theirs, "triangles"), contour / cubes);
  std::printf("region 2 (100 selected residues) %.3f s / region 0 %.3f s: %.2f (target <= 2)\n", region2, region0,
              region2 / region0);
  std::filesystem::remove_all(folder);
  return 0;
}
