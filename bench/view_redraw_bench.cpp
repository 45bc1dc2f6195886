// Redraw speed of the 3D view against PyMOL on the same renderer, printed
// for a person to read. Run it under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" out/bench/view_redraw_bench [options] [file]
//
// The structure is the given file or, by default, a tile of ubiquitin's
// protein atoms (1ubq, copies 45 A apart, each its own chain and residue
// range) written to a temporary PDB file, 166 copies (99,932 atoms) or
// --copies N. The program loads it with its own loader, opens an 800 x 600
// display window and, per row (lines, balls and sticks, spheres; still and
// while a rotation drag is under way at the settings' group stride, with
// solids kept in motion), turns the view 3 degrees and redraws --frames
// times (default 10, after two frames to warm up), printing milliseconds per
// frame, heap allocations and buffer uploads per frame and the bytes the
// layer's buffers hold per atom. The overlay rows follow (accessible dots,
// van der Waals dots, filled molecular surface; see MeasureOverlayRows),
// each after a few more unmeasured frames. With --immediate each row is
// also drawn with the immediate-mode drawing; --rows TEXT runs only the rows
// whose name starts with TEXT; --no-pymol leaves PyMOL out.
//
// Then the ribbon rows (flat ribbon of 5 lines, solid ribbon; still and
// turning, the ribbon kept as at rest while turning) with the secondary
// structure assigned and the atoms hidden, beside PyMOL's ribbon and
// cartoon. Last, unless a file, --rows or --no-million is given, the
// program runs itself again with --copies 1660 --ribbons-only for the same
// ribbon table at 999,320 atoms (--ribbons-only: only the ribbon rows).
//
// When Debian's pymol is installed, it is run on the same file in the same
// Xvfb with the same window size (a script: load, viewport, show_as lines /
// sticks / spheres / dots / surface / ribbon / cartoon, then the same
// number of 3-degree turns, each followed by a refresh), and each row
// prints PyMOL's time and our ratio to it.
// PyMOL has no still/rotating distinction: its one time per representation
// is the reference of both rows. Besides the wall-clock time, each side's
// processor time (every thread of the process, the software renderer's
// included) is printed: on a machine busy with other work it varies much
// less than the wall-clock time. Run it several times and read the ranges.
// Each program draws with its own defaults: the line width, smoothing and
// multisampling of our flat ribbon are printed, and PyMOL's line and
// ribbon settings beside them.
#include <GL/gl.h>
#include <X11/Intrinsic.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "display_bench_support.h"
#include "maps/molecular_surface.h"
#include "model/frames.h"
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
#include "view/overlay_buffers.h"
#include "view/redraw.h"
#include "view/ribbon_buffers.h"
#include "view/scene_buffers.h"
#include "view/scene_primitives.h"
#include "view/view_fitting.h"
#include "view/view_services.h"

namespace {

constexpr double kTurn = 3.0 * M_PI / 180.0;

// Writes `copies` copies of ubiquitin's ATOM records, 45 A apart on a
// 12 x 12 grid of layers, chain k % 62, residue numbers + 200 (k / 62).
bool WriteTile(const std::string& path, int copies) {
  std::ifstream in(std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb");
  std::vector<std::string> atoms;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM  ", 0) == 0 && line.size() >= 54) atoms.push_back(line);
  if (atoms.empty()) return false;
  static const char kChains[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return false;
  long serial = 0;
  for (int c = 0; c < copies; ++c) {
    const double shift[3] = {45.0 * (c % 12), 45.0 * ((c / 12) % 12), 45.0 * (c / 144)};
    for (const std::string& a : atoms) {
      const double x = std::atof(a.substr(30, 8).c_str()) + shift[0];
      const double y = std::atof(a.substr(38, 8).c_str()) + shift[1];
      const double z = std::atof(a.substr(46, 8).c_str()) + shift[2];
      const int residue = std::atoi(a.substr(22, 4).c_str()) + 200 * (c / 62);
      std::fprintf(out, "ATOM  %5ld%s%c%4d%s%8.3f%8.3f%8.3f%s\n", ++serial % 100000, a.substr(11, 10).c_str(),
                   kChains[c % 62], residue, a.substr(26, 4).c_str(), x, y, z, a.substr(54).c_str());
    }
    std::fputs("TER\n", out);
  }
  std::fputs("END\n", out);
  return std::fclose(out) == 0;
}

double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Timing {
  double ms = 0;
  double cpuMs = 0;  // of every thread of the process, the renderer's included
  double allocations = 0;
  double uploads = 0;
};

Timing Measure(int frames) {
  for (int i = 0; i < 2; ++i) {  // warm up: shaders compile, buffers fill
    RotateFrameY(gViewFrame, kTurn);
    RenderDisplayWindow();
  }
  long allocations = 0;
  const uint64_t uploads = gSceneBufferUploads;
  const auto start = std::chrono::steady_clock::now();
  const double cpu = CpuMs();
  for (int i = 0; i < frames; ++i) {
    RotateFrameY(gViewFrame, kTurn);
    const long before = gAllocations;
    RenderDisplayWindow();
    allocations += gAllocations - before;
  }
  Timing t;
  t.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
  t.cpuMs = (CpuMs() - cpu) / frames;
  t.allocations = static_cast<double>(allocations) / frames;
  t.uploads = static_cast<double>(gSceneBufferUploads - uploads) / frames;
  return t;
}

struct Reference {
  double ms = 0, cpuMs = 0;
};

// PyMOL's milliseconds per frame for each representation of reps ("lines",
// "sticks", "spheres", "dots", "surface"), or nothing when it is not
// installed or fails.
std::map<std::string, Reference> RunPymol(const std::string& file, int frames, const std::string& folder,
                                          const std::vector<std::string>& reps) {
  std::map<std::string, Reference> result;
  if (access("/usr/bin/pymol", X_OK) != 0) return result;
  const std::string script = folder + "/pymol_bench.py";
  std::ofstream s(script);
  s << "import time\n"
    << "from pymol import cmd\n"
    << "cmd.load(" << '"' << file << '"' << ", 'm')\n"
    << "cmd.viewport(800, 600)\n"
    << "for name in ('line_width', 'line_smooth', 'ribbon_width', 'ribbon_smooth', 'ribbon_sampling', 'antialias'):\n"
    << "    try:\n"
    << "        print('PYMOL-SETTING', name, cmd.get(name), flush=True)\n"
    << "    except Exception:\n"
    << "        pass\n"
    << "for rep in (";
  for (const std::string& rep : reps) s << "'" << rep << "', ";
  s << "):\n"
    << "    cmd.show_as(rep)\n"
    << "    for i in range(2):\n"
    << "        cmd.turn('y', 3); cmd.refresh()\n"
    << "    start, cpu = time.perf_counter(), time.process_time()\n"
    << "    for i in range(" << frames << "):\n"
    << "        cmd.turn('y', 3); cmd.refresh()\n"
    << "    print('PYMOL-TIME', rep, (time.perf_counter() - start) / " << frames << " * 1000,\n"
    << "          (time.process_time() - cpu) / " << frames << " * 1000, cmd.count_atoms('m'), flush=True)\n"
    << "cmd.quit()\n";
  s.close();
  // Debian's launcher runs python3 from PATH; its modules are the system's.
  const std::string command = "PATH=/usr/bin:$PATH pymol -qxiFk -W 800 -H 600 -l '" + script + "' 2>&1";
  std::FILE* p = popen(command.c_str(), "r");
  if (!p) return result;
  char line[512];
  std::string settings;
  while (std::fgets(line, sizeof line, p)) {
    char name[64], value[64];
    if (std::sscanf(line, "PYMOL-SETTING %63s %63s", name, value) == 2) {
      settings += std::string(settings.empty() ? "" : ", ") + name + " " + value;
      continue;
    }
    if (!settings.empty()) {
      std::printf("PyMOL's own settings: %s\n", settings.c_str());
      settings.clear();
    }
    char rep[32];
    double ms = 0, cpuMs = 0;
    long atoms = 0;
    if (std::sscanf(line, "PYMOL-TIME %31s %lf %lf %ld", rep, &ms, &cpuMs, &atoms) == 4) {
      result[rep] = {ms, cpuMs};
      std::printf("PyMOL %-8s %9.1f ms per frame  %9.1f ms CPU (%ld atoms)\n", rep, ms, cpuMs, atoms);
    }
  }
  pclose(p);
  return result;
}

// The rows of the overlays kept in buffers of their own (view/
// overlay_buffers.h) on the same structure: the accessible dots with the
// atoms hidden (as PyMOL's show_as shows dots alone), the van der Waals dots
// beside the atoms' lines (they are drawn for shown groups only), and the
// filled molecular surface with the atoms hidden, still and while turning
// (drawn filled in motion too). The program shows no dots during a drag, so
// the dots have no rotating row. The surface is built once, first.
struct OverlayRow {
  const char* name;
  const char* pymolRep;
  enum { kAccessibleDots, kVdwDots, kSurface } kind;
  bool rotating;
};
constexpr OverlayRow kOverlayRows[] = {
    {"accessible dots, still", "dots", OverlayRow::kAccessibleDots, false},
    {"vdW dots and lines, still", "dots", OverlayRow::kVdwDots, false},
    {"filled surface, still", "surface", OverlayRow::kSurface, false},
    {"filled surface, rotating", "surface", OverlayRow::kSurface, true},
};

std::vector<Timing> MeasureOverlayRows(int frames, bool immediate, const std::string& only, long atoms) {
  std::vector<Timing> ours;
  LayerRecord& record = gLayer[0];
  std::vector<uint32_t> savedFlags;
  for (const auto& g : record.groups) savedFlags.push_back(g->flags);
  const uint32_t savedLayerFlags = record.flags;
  constexpr uint32_t kShown = kGroupShown | kGroupSideChainShown;
  for (const OverlayRow& r : kOverlayRows) {
    if (!std::string(r.name).starts_with(only)) {
      ours.push_back({});
      continue;
    }
    record.flags = savedLayerFlags & ~(kLayerShowSurface | kLayerShowDotSurface);
    for (size_t i = 0; i < record.groups.size(); ++i)
      record.groups[i]->flags = savedFlags[i] & ~(kGroupVdwDots | kGroupAccessDots | kGroupSurfaceDots);
    gRender3D = 0;
    gShowAtoms = 0;
    if (r.kind == OverlayRow::kAccessibleDots) {
      for (auto& g : record.groups) g->flags = (g->flags & ~kShown) | kGroupAccessDots;
      record.flags |= kLayerShowDotSurface;
    } else if (r.kind == OverlayRow::kVdwDots) {
      for (auto& g : record.groups) g->flags |= kGroupVdwDots;
      record.flags |= kLayerShowSurface;
    } else {
      if (record.surfaceTriangles.empty()) {
        const double cpu = CpuMs();
        if (ComputeMolecularSurface(0, 0) != 0) {
          std::printf("the molecular surface could not be built: no surface rows\n");
          ours.push_back({});
          continue;
        }
        std::printf("molecular surface: %zu triangles, %zu vertices, built in %.1f s CPU\n",
                    record.surfaceTriangles.size(), record.surfaceVertices.size(), (CpuMs() - cpu) / 1e3);
      }
      gRender3D = 1;  // in line drawing the surface switch also shows van der Waals dots
      for (auto& g : record.groups) g->flags = (g->flags & ~kShown) | kGroupSurfaceDots;
      record.flags |= kLayerShowSurface;
      gSurfaceStyle = 2;
      gSurfaceStyleRealTime = 3;  // filled while turning too
      gSurfaceTransparency = 0;
    }
    gInMotion = r.rotating ? 1 : 0;
    SetSceneBuffersEnabled(true);
    // The software renderer compiles its code for the new drawing state
    // over the first few frames of the turn; they are not measured.
    for (int i = 0; i < 8; ++i) {
      RotateFrameY(gViewFrame, kTurn);
      RenderDisplayWindow();
    }
    ours.push_back(Measure(frames));
    const OverlayBufferCounts held = OverlayBuffersOf(0);
    std::printf("%-28s %9.1f ms per frame  %9.1f ms CPU  %6.1f allocations  %4.1f uploads  %5.1f buffer bytes per atom\n",
                r.name, ours.back().ms, ours.back().cpuMs, ours.back().allocations, ours.back().uploads,
                static_cast<double>(held.bytes) / std::max(1L, atoms));
    if (immediate) {
      SetSceneBuffersEnabled(false);
      const Timing old = Measure(frames);
      std::printf("%-28s %9.1f ms per frame  %9.1f ms CPU (immediate mode)\n", r.name, old.ms, old.cpuMs);
      SetSceneBuffersEnabled(true);
    }
    std::fflush(stdout);
  }
  for (size_t i = 0; i < record.groups.size(); ++i) record.groups[i]->flags = savedFlags[i];
  record.flags = savedLayerFlags;
  gInMotion = 0;
  return ours;
}

// The ribbon rows: the layer's secondary structure assigned, the atoms
// hidden (as PyMOL's show_as shows the ribbon alone) and every residue's
// ribbon on, flat (the settings' 5 lines) or solid, still and while turning.
// While turning the ribbon is kept as it is at rest (the program's own
// default draws fewer lines, or a flat ribbon, during a drag), as PyMOL
// keeps its representation.
struct RibbonRow {
  const char* name;
  const char* pymolRep;
  bool solid, rotating;
};
constexpr RibbonRow kRibbonRows[] = {
    {"flat ribbon, still", "ribbon", false, false},
    {"flat ribbon, rotating", "ribbon", false, true},
    {"solid ribbon, still", "cartoon", true, false},
    {"solid ribbon, rotating", "cartoon", true, true},
};

std::vector<Timing> MeasureRibbonRows(int frames, bool immediate, const std::string& only, long atoms) {
  std::vector<Timing> ours;
  LayerRecord& record = gLayer[0];
  std::vector<uint32_t> savedFlags;
  for (const auto& g : record.groups) savedFlags.push_back(g->flags);
  const uint32_t savedLayerFlags = record.flags;
  const RibbonSettings savedSettings = *gRibbonSettings;
  bool assigned = false, stated = false;
  for (const RibbonRow& r : kRibbonRows) {
    if (!std::string(r.name).starts_with(only)) {
      ours.push_back({});
      continue;
    }
    if (!assigned) {
      const double cpu = CpuMs();
      AssignSecondaryStructure(0);
      std::printf("secondary structure assigned in %.1f s CPU\n", (CpuMs() - cpu) / 1e3);
      assigned = true;
    }
    record.flags = (savedLayerFlags & ~(kLayerShowSurface | kLayerShowDotSurface | kLayerShowHBonds)) | kLayerHasRibbon;
    for (auto& g : record.groups) g->flags = (g->flags & ~(kGroupShown | kGroupSideChainShown | kGroupVdwDots)) | kGroupRibbon;
    gRibbonSettings->solid = r.solid;
    gRibbonSettings->solidInMotion = 1;
    gRibbonSettings->motionStrandCount = gRibbonSettings->strandCount;
    gInMotion = r.rotating ? 1 : 0;
    SetSceneBuffersEnabled(true);
    // The software renderer compiles its code for the new drawing state
    // over the first few frames of the turn; they are not measured.
    const uint64_t builds = gRibbonBufferBuilds;
    const double cpu = CpuMs();
    RenderDisplayWindow();
    if (gRibbonBufferBuilds != builds)
      std::printf("%-28s built in %.1f ms CPU (%zu lines, %zu triangles)\n", r.name, CpuMs() - cpu,
                  RibbonBufferCountsOf(0).lines, RibbonBufferCountsOf(0).triangles);
    if (!r.solid && !stated) {
      // The state the frame leaves is the state the ribbon was drawn in
      // (nothing after the ribbon sets it): PyMOL's own defaults are
      // printed beside it.
      GLfloat width = 0;
      GLint samples = 0;
      glGetFloatv(GL_LINE_WIDTH, &width);
      glGetIntegerv(GL_SAMPLES, &samples);
      std::printf("flat ribbon drawn with %d lines, line width %.1f, line smoothing %s, multisampling %s\n",
                  gRibbonSettings->strandCount, width, glIsEnabled(GL_LINE_SMOOTH) ? "on" : "off",
                  samples > 1 ? std::to_string(samples).c_str() : "off");
      stated = true;
    }
    for (int i = 0; i < 6; ++i) {
      RotateFrameY(gViewFrame, kTurn);
      RenderDisplayWindow();
    }
    ours.push_back(Measure(frames));
    std::printf("%-28s %9.1f ms per frame  %9.1f ms CPU  %6.1f allocations  %4.1f uploads  %5.1f buffer bytes per atom\n",
                r.name, ours.back().ms, ours.back().cpuMs, ours.back().allocations, ours.back().uploads,
                static_cast<double>(RibbonBufferCountsOf(0).bytes) / std::max(1L, atoms));
    if (immediate) {
      SetSceneBuffersEnabled(false);
      const Timing old = Measure(frames);
      std::printf("%-28s %9.1f ms per frame  %9.1f ms CPU (immediate mode)\n", r.name, old.ms, old.cpuMs);
      SetSceneBuffersEnabled(true);
    }
    std::fflush(stdout);
  }
  for (size_t i = 0; i < record.groups.size(); ++i) record.groups[i]->flags = savedFlags[i];
  record.flags = savedLayerFlags;
  *gRibbonSettings = savedSettings;
  gInMotion = 0;
  return ours;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 10, copies = 166;
  bool immediate = false, pymol = true;
  bool ribbonsOnly = false, million = true;
  std::string only;  // rows whose name holds this text
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--frames" && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    else if (a == "--copies" && i + 1 < argc) copies = std::max(1, std::atoi(argv[++i]));
    else if (a == "--immediate") immediate = true;
    else if (a == "--no-pymol") pymol = false;
    else if (a == "--rows" && i + 1 < argc) only = argv[++i];
    else if (a == "--ribbons-only") ribbonsOnly = true;
    else if (a == "--no-million") million = false;
    else file = a;
  }
  million = million && file.empty() && only.empty() && !ribbonsOnly;
  const std::string folder = (std::filesystem::temp_directory_path() / ("view_redraw_bench." + std::to_string(getpid()))).string();
  std::filesystem::create_directories(folder);
  if (file.empty()) {
    file = folder + "/tile.pdb";
    if (!WriteTile(file, copies)) {
      std::fprintf(stderr, "could not write the ubiquitin tile\n");
      return 1;
    }
  }

  InstallViewServices();  // as at start-up: the overlays are drawn through them
  if (!OpenBenchDisplay(argv)) return 1;
  if (LoadStructureFile(file, nullptr) < 1) {
    std::fprintf(stderr, "could not load %s\n", file.c_str());
    return 1;
  }
  CenterViewOnDisplayed();
  long atoms = 0;
  for (const auto& g : gLayer[0].groups)
    if (g->flags & kGroupShown) atoms += g->atomCount;
  std::printf("%s: %ld atoms shown in %d groups, window %d x %d, %d frames per row\n", file.c_str(), atoms,
              gLayer[0].groupCount(), gDisplayWidth, gDisplayHeight, frames);

  struct Row {
    const char* name;
    const char* pymolRep;
    uint8_t render3D, showAtoms;
    bool spheres, rotating;
  } rows[] = {
      {"lines, still", "lines", 0, 0, false, false},
      {"lines, rotating", "lines", 0, 0, false, true},
      {"balls and sticks, still", "sticks", 1, 1, false, false},
      {"balls and sticks, rotating", "sticks", 1, 1, false, true},
      {"spheres, still", "spheres", 1, 0, true, false},
      {"spheres, rotating", "spheres", 1, 0, true, true},
  };
  std::vector<Timing> ours, old;
  for (const Row& r : rows) {
    if (ribbonsOnly || !std::string(r.name).starts_with(only)) {
      ours.push_back({});
      continue;
    }
    gRender3D = r.render3D;
    gShowAtoms = r.showAtoms;
    gSolidInMotion = 1;  // PyMOL keeps its representation while turning
    for (auto& g : gLayer[0].groups) g->flags = (g->flags & ~kGroupVdwDots) | (r.spheres ? kGroupVdwDots : 0);
    gInMotion = r.rotating ? 1 : 0;
    SetSceneBuffersEnabled(true);
    ours.push_back(Measure(frames));
    const double perAtom = static_cast<double>(LayerBufferBytes(0)) / std::max(1L, atoms);
    std::printf("%-28s %9.1f ms per frame  %9.1f ms CPU  %6.1f allocations  %4.1f uploads  %5.1f buffer bytes per atom\n",
                r.name, ours.back().ms, ours.back().cpuMs, ours.back().allocations, ours.back().uploads, perAtom);
    if (immediate) {
      SetSceneBuffersEnabled(false);
      old.push_back(Measure(frames));
      std::printf("%-28s %9.1f ms per frame  %9.1f ms CPU (immediate mode)\n", r.name, old.back().ms, old.back().cpuMs);
      SetSceneBuffersEnabled(true);
    }
    std::fflush(stdout);
  }
  gInMotion = 0;
  const std::vector<Timing> overlays =
      ribbonsOnly ? std::vector<Timing>(std::size(kOverlayRows)) : MeasureOverlayRows(frames, immediate, only, atoms);
  const std::vector<Timing> ribbons = MeasureRibbonRows(frames, immediate, only, atoms);
  CloseDisplayWindow();

  if (pymol) {
    // PyMOL draws only the representations of the rows that ran.
    std::vector<std::string> reps;
    auto want = [&](const char* rep, bool ran) {
      if (ran && std::find(reps.begin(), reps.end(), rep) == reps.end()) reps.push_back(rep);
    };
    for (size_t i = 0; i < std::size(rows); ++i) want(rows[i].pymolRep, ours[i].ms > 0);
    for (size_t i = 0; i < std::size(kOverlayRows); ++i) want(kOverlayRows[i].pymolRep, overlays[i].ms > 0);
    for (size_t i = 0; i < std::size(kRibbonRows); ++i) want(kRibbonRows[i].pymolRep, ribbons[i].ms > 0);
    const std::map<std::string, Reference> reference = RunPymol(file, frames, folder, reps);
    if (reference.empty()) {
      std::printf("PyMOL is not installed or did not run: no ratios\n");
    } else {
      std::printf("\n%-28s %10s %10s %8s %10s %10s %8s\n", "row", "ours ms", "PyMOL ms", "ratio", "ours CPU", "PyMOL CPU",
                  "ratio");
      for (size_t i = 0; i < std::size(rows); ++i) {
        const auto it = reference.find(rows[i].pymolRep);
        if (it == reference.end() || ours[i].ms == 0) continue;
        const Reference& p = it->second;
        std::printf("%-28s %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f\n", rows[i].name, ours[i].ms, p.ms, ours[i].ms / p.ms,
                    ours[i].cpuMs, p.cpuMs, ours[i].cpuMs / p.cpuMs);
      }
      for (size_t i = 0; i < std::size(kOverlayRows); ++i) {
        const auto it = reference.find(kOverlayRows[i].pymolRep);
        if (it == reference.end() || overlays[i].ms == 0) continue;
        const Reference& p = it->second;
        std::printf("%-28s %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f\n", kOverlayRows[i].name, overlays[i].ms, p.ms,
                    overlays[i].ms / p.ms, overlays[i].cpuMs, p.cpuMs, overlays[i].cpuMs / p.cpuMs);
      }
      for (size_t i = 0; i < std::size(kRibbonRows); ++i) {
        const auto it = reference.find(kRibbonRows[i].pymolRep);
        if (it == reference.end() || ribbons[i].ms == 0) continue;
        const Reference& p = it->second;
        std::printf("%-28s %10.1f %10.1f %8.2f %10.1f %10.1f %8.2f\n", kRibbonRows[i].name, ribbons[i].ms, p.ms,
                    ribbons[i].ms / p.ms, ribbons[i].cpuMs, p.cpuMs, ribbons[i].cpuMs / p.cpuMs);
      }
    }
  }
  std::filesystem::remove_all(folder);
  std::fflush(stdout);
  if (million) {
    // The ribbon rows again on a tile of 1660 copies (999,320 atoms), in a
    // process of its own so that the first structure's memory is gone.
    std::printf("\nRibbons at a million atoms:\n");
    std::fflush(stdout);
    std::string command = std::string("'") + argv[0] + "' --copies 1660 --ribbons-only --frames " + std::to_string(frames);
    if (immediate) command += " --immediate";
    if (!pymol) command += " --no-pymol";
    if (std::system(command.c_str()) != 0) std::printf("the million-atom run failed\n");
  }
  return 0;
}
