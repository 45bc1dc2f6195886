// Drawing speed of the view's overlays, printed for a person to read. Run it
// under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" out/bench/view_overlays_bench [--frames N] [--no-freesasa]
//
// Ubiquitin's protein atoms are tiled 1 and 10 times (bench_support.h) and
// loaded with the program's own loader into an 800 x 600 display window,
// atoms hidden, secondary structure assigned and H-bonds computed. Per row
// (flat ribbon, solid ribbon, H-bonds, accessible dots of every residue) the
// view is turned 3 degrees and redrawn --frames times (default 10, after two
// to warm up): milliseconds per frame, heap allocations per frame, and the
// ratio of the 10x time to the 1x time (target: at most 11). Then filled
// molecular surfaces of 100k and 1M triangles (a sphere mesh on one layer).
//
// Last, the accessible dots are computed without drawing (a dot counter as
// the POV-Ray back end) on the 10x and 100x tiles and timed side by side
// with `freesasa --shrake-rupley --n-threads=1` on the same file, its
// resolution set to our dots per sphere (Debian's freesasa; left out when
// it is not installed or with --no-freesasa).
#include <X11/Intrinsic.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "display_bench_support.h"
#include "bench_support.h"
#include "model/frames.h"
#include "model/hbonds.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/secondary_structure.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "toolbox/kit.h"
#include "toolbox/windows.h"
#include "view/color_schemes.h"
#include "view/display_window.h"
#include "view/hbond_display.h"
#include "view/redraw.h"
#include "view/scene_primitives.h"
#include "view/view_fitting.h"
#include "view/view_services.h"

namespace {

constexpr double kTurn = 3.0 * M_PI / 180.0;

struct Timing {
  double ms = 0;
  double allocations = 0;
};

Timing Measure(int frames) {
  for (int i = 0; i < 2; ++i) {
    RotateFrameY(gViewFrame, kTurn);
    RenderDisplayWindow();
  }
  const long before = gAllocations;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    RotateFrameY(gViewFrame, kTurn);
    RenderDisplayWindow();
  }
  Timing t;
  t.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
  t.allocations = static_cast<double>(gAllocations - before) / frames;
  return t;
}

// Unloads every layer.
void ClearLayers() {
  for (int i = 0; i < kMaxLayers; ++i) {
    gLayer[i].groups.clear();
    gLayer[i].atomInfos.clear();
    gLayer[i].hbonds.clear();
    gLayer[i].surfaceVertices.clear();
    gLayer[i].surfaceTriangles.clear();
    gLayer[i].flags = 0;
  }
  gLastLayer = -1;
}

bool LoadHidden(const std::string& file) {
  ClearLayers();
  if (LoadStructureFile(file, nullptr) < 1) return false;
  AssignSecondaryStructure(0);
  ComputeLayerHBonds(0);
  CenterViewOnDisplayed();
  for (auto& g : gLayer[0].groups) g->flags &= ~(kGroupShown | kGroupSideChainShown);
  return true;
}

struct Row {
  const char* name;
  void (*set)(LayerRecord&);
};

void ShowOnly(LayerRecord& r, uint32_t layerFlags, uint32_t groupFlags) {
  r.flags &= ~(kLayerHasRibbon | kLayerShowHBonds | kLayerShowDotSurface | kLayerShowSurface);
  r.flags |= layerFlags;
  for (auto& g : r.groups)
    g->flags = (g->flags & ~(kGroupShown | kGroupRibbon | kGroupAccessDots | kGroupSurfaceDots)) | groupFlags;
}

const Row kRows[] = {
    {"flat ribbon (5 lines)", [](LayerRecord& r) {
       gRibbonSettings->solid = 0;
       ShowOnly(r, kLayerHasRibbon, kGroupRibbon);
     }},
    {"solid ribbon", [](LayerRecord& r) {
       gRibbonSettings->solid = 1;
       ShowOnly(r, kLayerHasRibbon, kGroupRibbon);
     }},
    // H-bonds are drawn only between shown atoms: this row draws the
    // backbone lines too.
    {"H-bonds (and backbone)", [](LayerRecord& r) { ShowOnly(r, kLayerShowHBonds, kGroupShown); }},
    {"accessible dots", [](LayerRecord& r) { ShowOnly(r, kLayerShowDotSurface, kGroupAccessDots); }},
};

// A sphere of radius 20 around the layer's first atom, in about `triangles`
// triangles, as the layer's molecular surface on group 0.
void MakeSphereSurface(LayerRecord& r, long triangles) {
  const int rings = static_cast<int>(std::sqrt(triangles / 2.0));
  const int sectors = static_cast<int>(triangles / (2 * rings));
  const double* c = r.groups[0]->atom(0);
  r.surfaceVertices.clear();
  r.surfaceTriangles.clear();
  for (int i = 0; i <= rings; ++i) {
    const double phi = M_PI * i / rings - M_PI / 2;
    for (int j = 0; j <= sectors; ++j) {
      const double theta = 2 * M_PI * j / sectors;
      SurfaceVertex v;
      const double n[3] = {std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta)};
      for (int k = 0; k < 3; ++k) {
        v.normal[k] = static_cast<float>(n[k]);
        v.position[k] = static_cast<float>(c[k] + 20 * n[k]);
      }
      v.colorIndex = gColorIndices[0];
      r.surfaceVertices.push_back(v);
    }
  }
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sectors; ++j) {
      const int a = i * (sectors + 1) + j, b = a + sectors + 1;
      r.surfaceTriangles.push_back(SurfaceTriangle{{a, b, a + 1}, 0});
      r.surfaceTriangles.push_back(SurfaceTriangle{{a + 1, b, b + 1}, 0});
    }
}

long gDots = 0;
void CountDot(const double*) { ++gDots; }

// Our accessible dots of every residue, computed but not drawn: CPU seconds
// of the best run.
double DotSeconds() {
  for (auto& g : gLayer[0].groups) g->flags |= kGroupAccessDots;
  const SceneBackEnd saved = SetSceneBackEnd(kTargetPovRay, SceneBackEnd{});
  SceneBackEnd counter;
  counter.dot = CountDot;
  SetSceneBackEnd(kTargetPovRay, counter);
  const int32_t target = gOutputTarget;
  gOutputTarget = kTargetPovRay;
  const double s = BestSeconds([] {
    gDots = 0;
    EmitDotSurface(0);
  });
  gOutputTarget = target;
  SetSceneBackEnd(kTargetPovRay, saved);
  return s;
}

// freesasa's wall time on the file (the best of three), or -1.
double FreesasaSeconds(const std::string& file, int points) {
  const std::string command = "freesasa --shrake-rupley --n-threads=1 --resolution=" + std::to_string(points) +
                              " '" + file + "' > /dev/null 2>&1";
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    int status = 0;
    const double t = Seconds([&] { status = std::system(command.c_str()); });
    if (status != 0) return -1;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 10;
  bool freesasa = access("/usr/bin/freesasa", X_OK) == 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--no-freesasa") freesasa = false;
  }
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("view_overlays_bench." + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  const std::string ubiquitin = std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";

  InstallViewServices();  // before the settings, as at start-up: they make the ribbon profiles
  if (!OpenBenchDisplay(argv)) return 1;
  gRibbonSettings->strandCount = 5;

  const int copies[2] = {1, 10};
  Timing times[2][std::size(kRows)];
  for (int c = 0; c < 2; ++c) {
    const std::string file = folder + "/tile" + std::to_string(copies[c]) + ".pdb";
    const long atoms = WriteTiledFile(ubiquitin, copies[c], file);
    if (atoms == 0 || !LoadHidden(file)) {
      std::fprintf(stderr, "could not write or load %s\n", file.c_str());
      return 1;
    }
    std::printf("ubiquitin x%d: %ld atoms, %d groups, %d H-bonds, window %d x %d, %d frames per row\n", copies[c],
                atoms, gLayer[0].groupCount(), gLayer[0].hbondCount(), gDisplayWidth, gDisplayHeight, frames);
    for (size_t r = 0; r < std::size(kRows); ++r) {
      kRows[r].set(gLayer[0]);
      times[c][r] = Measure(frames);
      std::printf("  %-24s %9.2f ms per frame  %8.1f allocations per frame\n", kRows[r].name, times[c][r].ms,
                  times[c][r].allocations);
      std::fflush(stdout);
    }
  }
  std::printf("\n%-24s %10s %10s %8s  (target: at most 11)\n", "row", "x1 ms", "x10 ms", "ratio");
  for (size_t r = 0; r < std::size(kRows); ++r)
    std::printf("%-24s %10.2f %10.2f %8.2f\n", kRows[r].name, times[0][r].ms, times[1][r].ms,
                times[1][r].ms / times[0][r].ms);

  std::printf("\nfilled molecular surfaces\n");
  if (!LoadHidden(ubiquitin)) return 1;
  ShowOnly(gLayer[0], kLayerShowSurface, kGroupSurfaceDots);
  gSurfaceStyle = 2;
  gSurfaceTransparency = 0;
  for (long triangles : {100000L, 1000000L}) {
    MakeSphereSurface(gLayer[0], triangles);
    const Timing t = Measure(std::max(1, frames / 2));
    std::printf("  %8u triangles %9.1f ms per frame  %8.1f allocations per frame\n",
                gLayer[0].surfaceTriangleCount(), t.ms, t.allocations);
    std::fflush(stdout);
  }
  gLayer[0].flags &= ~kLayerShowSurface;
  CloseDisplayWindow();

  if (freesasa) {
    int points = 0;
    const double origin[3] = {0, 0, 0};
    ForEachSphereDot(origin, 1.0, DotStepDegrees(gSurfaceDotDensity) * M_PI / 180.0, false,
                     [&](const double*) { ++points; });
    std::printf("\naccessible dots against freesasa --shrake-rupley --n-threads=1 --resolution=%d (density %d)\n",
                points, gSurfaceDotDensity);
    std::printf("%-14s %8s %12s %12s %8s\n", "file", "atoms", "ours s", "freesasa s", "ratio");
    for (int n : {10, 100}) {
      const std::string file = folder + "/sasa" + std::to_string(n) + ".pdb";
      const long atoms = WriteTiledFile(ubiquitin, n, file);
      if (!LoadHidden(file)) return 1;
      const double ours = DotSeconds();
      const double theirs = FreesasaSeconds(file, points);
      if (theirs < 0) {
        std::printf("freesasa did not run\n");
        break;
      }
      std::printf("ubiquitin x%-4d %8ld %12.4f %12.4f %8.2f  (%ld dots)\n", n, atoms, ours, theirs, ours / theirs,
                  gDots);
    }
  } else {
    std::printf("\nfreesasa is not installed: no comparison\n");
  }
  std::filesystem::remove_all(folder);
  return 0;
}
