// The buffered drawing of the 3D view under Xvfb with Mesa, against the
// immediate-mode drawing it replaces: ubiquitin as lines, sticks, balls and
// sticks and spheres gives the same picture both ways (the pairs are left
// side by side under the build folder for a person); one atom's sphere
// covers the same pixels and has the same colour at its centre; nothing is
// uploaded in a frame where nothing changed, and a change of colour or of
// coordinates shows in the next frame. The same for the H-bonds, dots and
// molecular surface of ubiquitin, which are made again only when what they
// are made from changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "maps/molecular_surface.h"
#include "model/frames.h"
#include "model/hbonds.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "view/color_index.h"
#include "view/overlay_buffers.h"
#include "view/redraw.h"
#include "view/scene_buffers.h"
#include "view/scene_primitives.h"
#include "view/support_display.h"
#include "view/support_scene.h"
#include "view/tga_export.h"
#include "view/view_fitting.h"
#include "view/view_hooks.h"
#include "view/view_services.h"

namespace {

const RGBColor kBackground{0, 0, 8192};

class SceneBuffers : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSceneState();
    gViewHooks = ViewHooks{};
    SetSceneBuffersEnabled(true);
    ASSERT_TRUE(OpenDisplayForTest(400, 300));
  }
  void TearDown() override {
    SetSceneBuffersEnabled(true);
    CloseDisplayForTest();
  }
};

int Channel(const RGBColor& c, int k) { return (k == 0 ? c.red : k == 1 ? c.green : c.blue) >> 8; }

int Difference(const RGBColor& a, const RGBColor& b) {
  int d = 0;
  for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(Channel(a, k) - Channel(b, k)));
  return d;
}

// Pixels of a that no pixel of b within one pixel matches (every channel
// within tolerance): the rim of a round primitive may move by a pixel.
int Unmatched(const TgaPicture& a, const TgaPicture& b, int tolerance) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < b.width && v < b.height) found = Difference(a.At(x, y), b.At(u, v)) <= tolerance;
        }
      n += !found;
    }
  return n;
}

// Writes the two pictures side by side as a PNG for a person.
void KeepPair(const std::string& name, const std::string& before, const std::string& after) {
  const std::string dir = TestOutputDir() + "/";
  const std::string command = "convert '" + dir + before + "' '" + dir + after + "' +append '" + dir + name +
                              ".png' 2>/dev/null";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "convert is missing: no %s.png\n", name.c_str());
}

TEST_F(SceneBuffers, UbiquitinLooksTheSameInEveryRepresentation) {
  ASSERT_EQ(LoadStructureFile(StructurePath("1ubq.pdb"), nullptr), 1);
  CenterViewOnDisplayed();
  struct Case {
    const char* name;
    uint8_t render3D, showAtoms, meshes;
    uint32_t spaceFill;
    uint8_t stereo;  // side by side: the camera squashes each half
  } cases[] = {
      {"lines", 0, 0, 0, 0, 0},
      {"sticks", 1, 0, 0, 0, 0},
      {"balls_and_sticks", 1, 1, 0, 0, 0},
      {"spheres", 1, 0, 0, kGroupVdwDots, 0},
      {"spheres_smooth", 1, 0, 1, kGroupVdwDots, 0},
      {"balls_and_sticks_close", 1, 1, 0, 0, 0},
      {"balls_and_sticks_stereo_close", 1, 1, 0, 0, 1},
  };
  const double zoom = gZoom;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gZoom = zoom;
    gRender3D = c.render3D;
    gShowAtoms = c.showAtoms;
    gUseMeshes = c.meshes;
    for (auto& g : gLayer[0].groups) g->flags = (g->flags & ~kGroupVdwDots) | c.spaceFill;
    if (std::string(c.name).ends_with("close")) gZoom *= 5;
    gStereoOn = c.stereo;
    gStereoMode = 0;
    const std::string before = std::string("buffers_") + c.name + "_before.tga";
    const std::string after = std::string("buffers_") + c.name + "_after.tga";
    SetSceneBuffersEnabled(false);
    const TgaPicture old = Snapshot(before);
    SetSceneBuffersEnabled(true);
    const TgaPicture now = Snapshot(after);
    const LayerInstanceCounts n = LayerBufferCounts(0);
    ASSERT_GT(n.lines + n.atomSpheres + n.unitSpheres + n.cylinders, 0u) << "drawn from buffers";
    ASSERT_EQ(old.pixels.size(), now.pixels.size());
    const int drawn = FindBlob(old, kBackground).count;
    ASSERT_GT(drawn, 3000);
    const int differ = std::max(Unmatched(old, now, 40), Unmatched(now, old, 40));
    EXPECT_LT(differ, drawn / 33) << differ << " of " << drawn << " pixels differ";
    KeepPair(std::string("buffers_1ubq_") + c.name, before, after);
  }
  gStereoOn = 0;
}

// Covered pixels of a picture (anything but the background).
bool Covered(const TgaPicture& p, int x, int y) {
  return x >= 0 && y >= 0 && x < p.width && y < p.height && !SameColor(p.At(x, y), kBackground);
}

// Covered pixels of a with no covered pixel of b within one pixel.
int CoveredAlone(const TgaPicture& a, const TgaPicture& b) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (!Covered(a, x, y)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) near = near || Covered(b, x + dx, y + dy);
      n += !near;
    }
  return n;
}

// One nitrogen sphere about 12 pixels across its radius, where the
// tessellated sphere of immediate mode is within half a pixel of round.
TEST_F(SceneBuffers, OneSphereCoversTheSamePixelsAndShadesAlikeAtItsCentre) {
  gRender3D = 1;
  AddSingleAtomLayer(0, 0, 0);
  SetIdentityFrame(gViewFrame);
  UpdateEyeDistance();
  gZoom = 8.0;
  for (uint8_t meshes : {0, 1}) {
    SCOPED_TRACE(meshes ? "smooth" : "flat");
    gUseMeshes = meshes;
    SetSceneBuffersEnabled(false);
    const TgaPicture old = Snapshot("sphere_before.tga");
    SetSceneBuffersEnabled(true);
    const TgaPicture now = Snapshot("sphere_after.tga");
    ASSERT_EQ(LayerBufferCounts(0).unitSpheres, 1u) << "drawn from buffers";
    const Blob a = FindBlob(old, kBackground), b = FindBlob(now, kBackground);
    ASSERT_GT(a.count, 300);
    EXPECT_EQ(CoveredAlone(old, now), 0);
    EXPECT_EQ(CoveredAlone(now, old), 0);
    EXPECT_NEAR(a.centreX(), b.centreX(), 0.5);
    EXPECT_NEAR(a.centreY(), b.centreY(), 0.5);
    const int cx = static_cast<int>(a.centreX()), cy = static_cast<int>(a.centreY());
    EXPECT_LE(Difference(old.At(cx, cy), now.At(cx, cy)), meshes ? 3 : 12);
  }
}

bool Green(const RGBColor& c) { return c.green > 30000 && c.red < 8000 && c.blue < 8000; }

TEST_F(SceneBuffers, OnlyChangesAreUploadedAndShowInTheNextFrame) {
  gRender3D = 1;
  gShowAtoms = 1;
  const int layer = AddUbiquitin(1, 20);
  CenterViewOnDisplayed();
  Snapshot();
  const uint64_t first = gSceneBufferUploads;
  ASSERT_GT(first, 0u);
  const size_t held = LayerBufferBytes(layer);
  ASSERT_GT(held, 0u);

  RotateFrameY(gViewFrame, 0.3);  // a turn of the view and a plain redraw change nothing
  Snapshot();
  RenderDisplayWindow();
  EXPECT_EQ(gSceneBufferUploads, first);

  auto countGreen = [](const TgaPicture& p) { return static_cast<int>(std::count_if(p.pixels.begin(), p.pixels.end(), Green)); };
  EXPECT_EQ(countGreen(Snapshot()), 0);
  GroupRecord& g = *gLayer[layer].groups[9];
  g.backboneColor = g.sideChainColor = Color2Index(RGBColor{0, 65535, 0});
  const uint64_t bytes = gSceneBufferUploadBytes;
  EXPECT_GT(countGreen(Snapshot()), 20);  // the next frame shows the colour
  EXPECT_GT(gSceneBufferUploads, first);
  EXPECT_LT(gSceneBufferUploadBytes - bytes, held / 4);  // only the changed instances

  // New coordinates: the whole layer 5 A to the right shows at once.
  const Blob before = FindBlob(Snapshot(), kBackground);
  for (auto& group : gLayer[layer].groups)
    for (int a = 0; a < group->atomCount; ++a) group->atom(a)[0] += 5.0;
  const Blob after = FindBlob(Snapshot(), kBackground);
  const Point3 shift = MapVectorToFrame(Point3(5, 0, 0), gViewFrame);
  EXPECT_GT((after.centreX() - before.centreX()) * shift.x, 0);  // moved the way x points on the screen
  EXPECT_GT(std::fabs(after.centreX() - before.centreX()), 5);

  // A closed layer keeps no buffers.
  gLastLayer = layer - 1;
  Snapshot();
  EXPECT_EQ(LayerBufferBytes(layer), 0u);
}

// Lines of a layer hold at most 64 bytes per atom on the GL side: the two
// halves of a bond are one instance.
TEST_F(SceneBuffers, LinesHoldLittleMemoryPerAtom) {
  gRender3D = 0;
  ASSERT_EQ(LoadStructureFile(StructurePath("1ubq.pdb"), nullptr), 1);
  CenterViewOnDisplayed();
  Snapshot();
  long atoms = 0;
  for (const auto& g : gLayer[0].groups)
    if (g->flags & kGroupShown) atoms += g->atomCount;
  const LayerInstanceCounts counts = LayerBufferCounts(0);
  EXPECT_GT(counts.lines, static_cast<size_t>(atoms) / 2);
  EXPECT_LE(LayerBufferBytes(0), 64u * atoms) << LayerBufferBytes(0) / static_cast<double>(atoms) << " bytes per atom";
}

}  // namespace

// ---------------------------------------------------------------------------
// H-bonds, dots and the molecular surface from their buffers, against the
// immediate mode, on ubiquitin with its H-bonds and its own surface.

class OverlayBuffers : public SceneBuffers {
 protected:
  void SetUp() override {
    SceneBuffers::SetUp();
    InstallViewServices();
    // The surface goes through a temporary file: a folder of this test's own,
    // since the cases of this program run side by side.
    savedTemp_ = gTempDir;
    gTempDir = TestOutputDir() + "/" + PerTestName("overlay_buffers");
    std::filesystem::create_directories(gTempDir);
    gLoadIgnoreSolvent = 1;
    ASSERT_EQ(LoadStructureFile(StructurePath("1ubq.pdb"), nullptr), 1);
    layer_ = gLastLayer;
    ASSERT_GT(ComputeLayerHBonds(layer_), 0);
    ASSERT_EQ(ComputeMolecularSurface(layer_, 0), 0);
    ASSERT_GT(gLayer[layer_].surfaceTriangleCount(), 1000u);
    CenterViewOnDisplayed();
    for (auto& g : gLayer[layer_].groups) shown_.push_back(g->flags);
  }
  void TearDown() override {
    gViewHooks = ViewHooks{};
    gSlabOn = 0;
    std::filesystem::remove_all(gTempDir);
    gTempDir = savedTemp_;
    SceneBuffers::TearDown();
  }
  // The layer with only the given overlay switched on.
  void Show(uint32_t layerFlags, uint32_t groupFlags, bool atomsShown) {
    LayerRecord& record = gLayer[layer_];
    record.flags &= ~(kLayerShowHBonds | kLayerShowDotSurface | kLayerShowSurface | kLayerShowHBondDistances);
    record.flags |= layerFlags;
    constexpr uint32_t kOverlayBits = kGroupVdwDots | kGroupAccessDots | kGroupSurfaceDots;
    for (size_t i = 0; i < record.groups.size(); ++i) {
      uint32_t f = (shown_[i] & ~kOverlayBits) | groupFlags;
      if (!atomsShown) f &= ~(kGroupShown | kGroupSideChainShown);
      record.groups[i]->flags = f;
    }
  }
  int layer_ = 0;
  std::vector<uint32_t> shown_;
  std::string savedTemp_;
};

// The view depth of the middle CA of the layer, for a slab through it.
double MiddleDepth(int layer) {
  std::vector<double> depths;
  for (const auto& g : gLayer[layer].groups)
    if (g->atomCount > 1) depths.push_back(ViewDepth(g->atom(1)));
  std::nth_element(depths.begin(), depths.begin() + depths.size() / 2, depths.end());
  return depths[depths.size() / 2];
}

TEST_F(OverlayBuffers, HBondsDotsAndSurfacesLookTheSameFromBuffers) {
  enum Kind { kHBonds, kAccessible, kVdw, kSurface };
  struct Case {
    const char* name;
    Kind kind;
    uint8_t render3D, dotted;
    int style, transparency;
    bool slab;
    int share = 25;  // at most 1 / share of the overlay's pixels may differ
  } cases[] = {
      {"hbonds_dotted_lines", kHBonds, 0, 1, 0, 0, false},
      {"hbonds_plain_lines", kHBonds, 0, 0, 0, 0, false},
      // Dashes a pixel or two across: the traced tube's ends fall a pixel
      // apart from the tessellated one's.
      {"hbonds_dashed_sticks", kHBonds, 1, 1, 0, 0, false, 5},
      {"hbonds_plain_sticks", kHBonds, 1, 0, 0, 0, false},
      {"accessible_dots", kAccessible, 0, 0, 0, 0, false},
      {"accessible_dots_slab", kAccessible, 0, 0, 0, 0, true},
      {"accessible_dots_slab_close", kAccessible, 0, 0, 0, 0, true},
      {"vdw_dots", kVdw, 0, 0, 0, 0, false},
      {"surface_filled", kSurface, 1, 0, 2, 0, false},
      {"surface_transparent", kSurface, 1, 0, 2, 50, false},
      {"surface_mesh", kSurface, 1, 0, 1, 0, false},
      {"surface_dotted_mesh", kSurface, 1, 0, 0, 0, false},
      {"surface_filled_slab", kSurface, 1, 0, 2, 0, true},
  };
  gSurfaceDotDensity = 6;
  const double zoom = gZoom;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gRender3D = c.render3D;
    gShowAtoms = 0;
    gDottedHBonds = c.dotted;
    gSurfaceStyle = c.style;
    gSurfaceTransparency = static_cast<uint8_t>(c.transparency);
    gSlabOn = 0;
    gZoom = zoom * (std::string(c.name).ends_with("close") ? 2.2 : 1);
    if (c.slab) {
      const double middle = MiddleDepth(layer_);
      gSlabNear = middle - 6;
      gSlabFar = middle + 6;
    }
    // The picture without the overlay, then with it both ways.
    switch (c.kind) {
      case kHBonds: Show(0, 0, true); break;
      case kAccessible: Show(0, 0, false); break;
      case kVdw: Show(0, 0, true); break;
      case kSurface: Show(0, 0, false); break;
    }
    gSlabOn = c.slab;
    const std::string name = std::string("overlay_buffers_") + c.name;
    SetSceneBuffersEnabled(false);
    const TgaPicture bare = Snapshot(name + "_bare.tga");
    SetSceneBuffersEnabled(true);
    // The atoms drawn with the overlay may differ by a few pixels of their own.
    const int bareDiffer = Unmatched(bare, Snapshot(name + "_bare_after.tga"), 40);
    switch (c.kind) {
      case kHBonds: Show(kLayerShowHBonds, 0, true); break;
      case kAccessible: Show(kLayerShowDotSurface, kGroupAccessDots, false); break;
      case kVdw: Show(kLayerShowSurface, kGroupVdwDots, true); break;
      case kSurface: Show(kLayerShowSurface, kGroupSurfaceDots, false); break;
    }
    SetSceneBuffersEnabled(false);
    const TgaPicture old = Snapshot(name + "_before.tga");
    SetSceneBuffersEnabled(true);
    const TgaPicture now = Snapshot(name + "_after.tga");
    const OverlayBufferCounts held = OverlayBuffersOf(layer_);
    switch (c.kind) {
      case kHBonds: {
        const LayerInstanceCounts n = LayerBufferCounts(layer_, CapturePart::kHBonds);
        EXPECT_GT(n.lines + n.dottedLines + n.cylinders, 20u) << "drawn from buffers";
        break;
      }
      case kAccessible: EXPECT_GT(held.accessibleDots, 1000u) << "drawn from buffers"; break;
      case kVdw: EXPECT_GT(held.vdwDots, 1000u) << "drawn from buffers"; break;
      case kSurface: EXPECT_GT(held.surfaceTriangles, c.slab ? 100u : 1000u) << "drawn from buffers"; break;
    }
    ASSERT_EQ(old.pixels.size(), now.pixels.size());
    // The overlay's own pixels: those the immediate mode changed.
    int overlay = 0;
    for (size_t i = 0; i < old.pixels.size(); ++i) overlay += Difference(old.pixels[i], bare.pixels[i]) > 40;
    ASSERT_GT(overlay, 300) << "the overlay shows";
    const int differ = std::max(Unmatched(old, now, 40), Unmatched(now, old, 40));
    EXPECT_LT(differ, bareDiffer + overlay / c.share)
        << differ << " pixels differ (" << bareDiffer << " without the overlay), the overlay covers " << overlay;
    KeepPair("overlay_buffers_1ubq_" + std::string(c.name), name + "_before.tga", name + "_after.tga");
  }
}

bool GreenPixel(const RGBColor& c) { return c.green > 30000 && c.red < 12000 && c.blue < 12000; }

int GreenCount(const TgaPicture& p) { return static_cast<int>(std::count_if(p.pixels.begin(), p.pixels.end(), GreenPixel)); }

// Dots and the surface are made once per change: a turn of the view
// rebuilds and uploads nothing, a change of colour, coordinates or
// transparency shows in the next frame, and an overlay switched off or a
// closed layer keeps nothing.
TEST_F(OverlayBuffers, BuiltOncePerChange) {
  Show(kLayerShowDotSurface | kLayerShowSurface | kLayerShowHBonds, kGroupAccessDots | kGroupSurfaceDots, true);
  gRender3D = 1;
  gSurfaceStyle = 2;
  gSurfaceTransparency = 0;
  Snapshot();
  const OverlayBufferCounts first = OverlayBuffersOf(layer_);
  ASSERT_GT(first.accessibleDots, 0u);
  ASSERT_GT(first.surfaceTriangles, 0u);
  ASSERT_GT(LayerBufferCounts(layer_, CapturePart::kHBonds).cylinders, 0u);
  const uint64_t builds = gOverlayBufferBuilds, uploads = gSceneBufferUploads;
  RotateFrameY(gViewFrame, 0.4);
  Snapshot();
  RenderDisplayWindow();
  EXPECT_EQ(gOverlayBufferBuilds, builds);
  EXPECT_EQ(gSceneBufferUploads, uploads);

  // The surface of ten residues turns green.
  LayerRecord& record = gLayer[layer_];
  EXPECT_EQ(GreenCount(Snapshot()), 0);
  for (int i = 30; i < 40; ++i) record.groups[i]->surfaceColor = Color2Index(RGBColor{0, 65535, 0});
  EXPECT_GT(GreenCount(Snapshot("overlay_buffers_green.tga")), 20);
  EXPECT_EQ(gOverlayBufferBuilds, builds + 1);  // the surface, not the dots

  // Moved atoms take their dots along.
  const size_t dots = OverlayBuffersOf(layer_).accessibleDots;
  GroupRecord& g = *record.groups[30];
  for (int a = 0; a < g.atomCount; ++a) g.atom(a)[1] += 20.0;  // out of the protein: more of it is exposed
  Snapshot();
  EXPECT_GT(OverlayBuffersOf(layer_).accessibleDots, dots);

  // Transparency blends the surface in the next frame.
  const TgaPicture solid = Snapshot();
  gSurfaceTransparency = 60;
  const TgaPicture clear = Snapshot();
  int changed = 0;
  for (size_t i = 0; i < solid.pixels.size(); ++i) changed += Difference(solid.pixels[i], clear.pixels[i]) > 20;
  EXPECT_GT(changed, 1000);

  // With the slab on, the slab test depends on the view: each turn makes
  // the dots and the surface again.
  const double middle = MiddleDepth(layer_);
  gSlabNear = middle - 6;
  gSlabFar = middle + 6;
  gSlabOn = 1;
  Snapshot();
  const uint64_t slabBuilds = gOverlayBufferBuilds;
  RotateFrameY(gViewFrame, 0.4);
  Snapshot();
  EXPECT_EQ(gOverlayBufferBuilds, slabBuilds + 2);
  gSlabOn = 0;

  // Switched off, they give their buffers back; a closed layer keeps none.
  record.flags &= ~(kLayerShowDotSurface | kLayerShowHBonds);
  Snapshot();
  EXPECT_EQ(OverlayBuffersOf(layer_).accessibleDots, 0u);
  EXPECT_EQ(LayerBufferCounts(layer_, CapturePart::kHBonds).cylinders, 0u);
  EXPECT_GT(OverlayBuffersOf(layer_).surfaceTriangles, 0u);
  gLastLayer = layer_ - 1;
  Snapshot();
  EXPECT_EQ(OverlayBuffersOf(layer_).bytes, 0u);
  EXPECT_EQ(LayerBufferBytes(layer_), 0u);
}

// Triangles naming a vertex that does not exist, and vertices of a group
// that does not exist, are left out of the buffer as the immediate mode
// leaves them out of the picture.
TEST_F(OverlayBuffers, SurfaceWithBadIndicesDrawsOnlyItsGoodTriangles) {
  Show(kLayerShowSurface, kGroupSurfaceDots, false);
  gRender3D = 1;
  gSurfaceStyle = 2;
  LayerRecord& record = gLayer[layer_];
  Snapshot();
  const size_t good = OverlayBuffersOf(layer_).surfaceTriangles;
  ASSERT_GT(good, 1000u);
  const int32_t n = static_cast<int32_t>(record.surfaceVertices.size());
  SurfaceVertex stray = record.surfaceVertices[0];
  stray.group = static_cast<uint32_t>(record.groups.size()) + 7;
  record.surfaceVertices.push_back(stray);
  record.surfaceTriangles.push_back(SurfaceTriangle{{-1, 0, 1}, 0});
  record.surfaceTriangles.push_back(SurfaceTriangle{{0, 1, n + 5}, 0});
  record.surfaceTriangles.push_back(SurfaceTriangle{{0, 1, n}, 0});  // the stray vertex
  SetSceneBuffersEnabled(false);
  const TgaPicture old = Snapshot("overlay_buffers_bad_before.tga");
  SetSceneBuffersEnabled(true);
  const TgaPicture now = Snapshot("overlay_buffers_bad_after.tga");
  EXPECT_EQ(OverlayBuffersOf(layer_).surfaceTriangles, good);
  const int drawn = FindBlob(old, kBackground).count;
  ASSERT_GT(drawn, 3000);
  EXPECT_LT(std::max(Unmatched(old, now, 40), Unmatched(now, old, 40)), drawn / 25);
}
