// Redraw speed of the 3D view, printed for a person to read: a layer of
// about 100,000 atoms (copies of ubiquitin on a grid) drawn in the display
// window as lines and as spheres, still and while a rotation drag is under
// way (with the real-time group stride of the settings, 1 and 3), in
// milliseconds per frame, with the heap allocations counted per frame. Run
// it under Xvfb: xvfb-run -a -s "-screen 0 1280x1024x24" out/bench/view_redraw_bench
// [frames] [lines]
#include <X11/Intrinsic.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "model/dictionary.h"
#include "model/frames.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "toolbox/kit.h"
#include "toolbox/windows.h"
#include "view/color_index.h"
#include "view/color_schemes.h"
#include "view/display_window.h"
#include "view/redraw.h"
#include "view/scene_primitives.h"
#include "view/view_fitting.h"

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t n) {
  ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Ubiquitin read by the program's loader, then copied on a grid 45 A
// apart until the layer has `copies` of it; returns the shown atom count.
long BuildLayer(int copies) {
  if (LoadStructureFile(std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb", nullptr) != 1) return 0;
  LayerRecord& layer = gLayer[0];
  const int original = layer.groupCount();
  for (int c = 1; c < copies; ++c) {
    const double shift[3] = {45.0 * (c % 6), 45.0 * ((c / 6) % 6), 45.0 * (c / 36)};
    for (int i = 0; i < original; ++i) {
      auto group = std::make_unique<GroupRecord>(*layer.groups[i]);
      for (int a = 0; a < group->atomCount + group->hydrogenCount; ++a)
        for (int k = 0; k < 3; ++k)
          if (!IsUnplaced(group->atom(a)[k])) group->atom(a)[k] += shift[k];
      InsertGroup(layer, layer.groupCount(), std::move(group), layer.atomInfos[i]);
    }
  }
  long atoms = 0;
  for (const auto& g : layer.groups)
    if (g->flags & kGroupShown) atoms += g->atomCount;
  return atoms;
}

void Pump(int ms) {
  XtAppContext app = *GetXtAppContextPtr();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
  }
}

void Measure(const char* what, int frames) {
  RenderDisplayWindow();  // warm up: the first frame compiles shaders in llvmpipe
  long allocations = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    RotateFrameY(gViewFrame, 0.02);
    const long before = gAllocations;
    RenderDisplayWindow();
    allocations += gAllocations - before;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-44s %8.1f ms per frame   %6.1f allocations per frame\n", what, ms / frames,
              static_cast<double>(allocations) / frames);
}

}  // namespace

int main(int argc, char** argv) {
  InitApplicationState(1280, 1024);
  UpdateColorIndices();
  LaunchRecord launch;
  if (StartLatitude(argc, argv, launch) != 0) return 1;
  Rect bounds;
  bounds.top = 40;
  bounds.left = 20;
  bounds.bottom = 95;
  bounds.right = 690;
  gToolbarSlot.window = NewCWindow(nullptr, &bounds, "Tools", true, noGrowDocProc, kFirstWindowOfClass, false, 0);
  gDisplayWindowSlot.left = 20;
  gDisplayWindowSlot.top = 140;
  OpenDisplayWindow(800, 600);
  Pump(200);
  if (!DisplayContextReady()) {
    std::fprintf(stderr, "no display window\n");
    return 1;
  }
  const long atoms = BuildLayer(166);
  CenterViewOnDisplayed();
  std::printf("%ld atoms in %d groups, window %d x %d\n", atoms, gLayer[0].groupCount(), gDisplayWidth,
              gDisplayHeight);

  const int frames = argc > 1 ? std::atoi(argv[1]) : 10;
  gRender3D = 0;
  Measure("lines, still", frames);
  gInMotion = 1;
  gRealTimeGroupStride = 1;
  Measure("lines, rotating, stride 1", frames);
  gRealTimeGroupStride = 3;
  Measure("lines, rotating, stride 3", frames);
  gInMotion = 0;
  if (argc > 2 && std::strcmp(argv[2], "lines") == 0) return 0;  // the line cases only
  gRender3D = 1;
  gShowAtoms = 1;
  gRealTimeGroupStride = 1;
  Measure("balls and sticks, still", frames);
  for (auto& g : gLayer[0].groups) g->flags |= kGroupVdwDots;
  Measure("spheres (space filling), still", frames);
  gInMotion = 1;
  gSolidInMotion = 1;
  gRealTimeGroupStride = 3;
  Measure("spheres, rotating, stride 3", frames);
  gInMotion = 0;
  CloseDisplayWindow();
  return 0;
}
