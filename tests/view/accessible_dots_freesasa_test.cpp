// The accessible dots against freesasa's Shrake-Rupley areas: per residue,
// the dots of a residue (each standing for about (R s)^2 of its atom's
// enlarged sphere) against freesasa run on the same atoms with the same
// radii (in the occupancy column), probe 1.4 A and as many test points per
// sphere as our dot sphere has. The correlation is printed; only buried and
// exposed residues are asserted to fall on the right side.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/hbond_display.h"
#include "view/scene_primitives.h"
#include "view/scene_recorder.h"
#include "view/support_scene.h"

namespace {

constexpr double kDegree = 3.141592653589793 / 180.0;

// The layer's heavy atoms as ATOM records, residue number = group index + 1,
// our van der Waals radius as the occupancy.
void WriteRadiiFile(int layer, const std::string& path) {
  std::ofstream out(path);
  const LayerRecord& record = gLayer[layer];
  long serial = 0;
  for (size_t gi = 0; gi < record.groups.size(); ++gi) {
    const GroupRecord& g = *record.groups[gi];
    for (int k = 0; k < g.atomCount; ++k) {
      const AtomInfo& info = record.atomInfos[gi][k];
      const double* p = g.atom(k);
      char line[100];
      std::snprintf(line, sizeof line, "ATOM  %5ld %-4.4s %-3.3s A%4zu    %8.3f%8.3f%8.3f%6.2f  0.00\n",
                    ++serial % 100000, info.name, g.resName[0] ? g.resName : "UNK", gi + 1, p[0], p[1], p[2],
                    ElementVdwRadius(info.element));
      out << line;
    }
  }
  out << "END\n";
}

// freesasa's area per residue number.
std::map<int, double> FreesasaAreas(const std::string& file, int points) {
  std::map<int, double> areas;
  const std::string command = "freesasa --shrake-rupley --n-threads=1 --radius-from-occupancy --probe-radius=1.4 "
                              "--resolution=" + std::to_string(points) + " --format=seq --no-warnings '" + file + "'";
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return areas;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    char chain = 0, name[8];
    int number = 0;
    double area = 0;
    if (std::sscanf(line, "SEQ %c %d %7s : %lf", &chain, &number, name, &area) == 4) areas[number] = area;
  }
  pclose(p);
  return areas;
}

// Our area of each group: its dots alone, each weighted (R s)^2.
std::vector<double> DotAreas(int layer, double step) {
  LayerRecord& record = gLayer[layer];
  std::vector<double> areas(record.groups.size(), 0.0);
  for (size_t gi = 0; gi < record.groups.size(); ++gi) {
    for (auto& g : record.groups) g->flags &= ~kGroupAccessDots;
    record.groups[gi]->flags |= kGroupAccessDots;
    SceneRecording rec(kTargetOpenGL);
    EmitDotSurface(layer);
    for (const auto& d : rec.primitives) {
      const double r = ElementVdwRadius(d.element) + 1.4;
      areas[gi] += (r * step) * (r * step);
    }
  }
  return areas;
}

TEST(AccessibleDots, ResidueAreasAgreeWithFreesasa) {
  if (access("/usr/bin/freesasa", X_OK) != 0) FAIL() << "freesasa is not installed; ./test.sh installs it";
  std::string pattern = (std::filesystem::temp_directory_path() / "talma_dots_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string folder = pattern;
  struct RemoveFolder {
    std::string path;
    ~RemoveFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeFolder{folder};
  gSurfaceDotDensity = 10;  // 9 degrees
  const double step = DotStepDegrees(gSurfaceDotDensity) * kDegree;
  int points = 0;
  const double origin[3] = {0, 0, 0};
  ForEachSphereDot(origin, 1.0, step, false, [&](const double*) { ++points; });
  for (const char* name : {"1ubq.pdb", "4oz7.pdb"}) {
    ResetSceneState();
    gSurfaceDotDensity = 10;
    gLoadIgnoreSolvent = 1;
    ASSERT_EQ(LoadStructureFile(StructurePath(name), nullptr), 1) << name;
    const int layer = gLastLayer;
    const std::string file = folder + "/radii.pdb";
    WriteRadiiFile(layer, file);
    const std::map<int, double> theirs = FreesasaAreas(file, points);
    const std::vector<double> ours = DotAreas(layer, step);
    ASSERT_GT(theirs.size(), ours.size() / 2) << name;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    int n = 0, buried = 0, exposed = 0;
    for (const auto& [number, area] : theirs) {
      ASSERT_LE(static_cast<size_t>(number), ours.size());
      const double x = area, y = ours[number - 1];
      sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y, ++n;
      if (x < 1.0) {
        ++buried;
        EXPECT_LT(y, 15.0) << name << " residue " << number << " freesasa " << x;
      } else if (x > 80.0) {
        ++exposed;
        EXPECT_GT(y, 40.0) << name << " residue " << number << " freesasa " << x;
      }
    }
    const double r = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
    double total = 0, theirTotal = 0;
    for (double y : ours) total += y;
    for (const auto& [number, area] : theirs) theirTotal += area;
    std::printf("%s: %d residues, %d points per sphere, correlation %.3f, total %.0f A2 (freesasa %.0f A2), "
                "%d buried, %d exposed\n",
                name, n, points, r, total, theirTotal, buried, exposed);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
