// The ribbons drawn from buffers under Xvfb with Mesa, against the
// immediate-mode drawing of the ribbon builder they replace: flat and solid
// ribbons of real structures (ubiquitin; the lac repressor headpiece with
// its DNA, whose nucleotides end the protein's runs) with the settings that
// change their shape give the same picture both ways (the pairs are left
// side by side under the build folder for a person). The builder runs only
// when what it reads changes, and such a change shows in the next frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/frames.h"
#include "model/pdb_reader.h"
#include "model/secondary_structure.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"
#include "view/color_index.h"
#include "view/redraw.h"
#include "view/ribbon_buffers.h"
#include "view/scene_buffers.h"
#include "view/scene_primitives.h"
#include "view/support_display.h"
#include "view/support_scene.h"
#include "view/tga_export.h"
#include "view/view_fitting.h"
#include "view/view_hooks.h"
#include "view/view_services.h"

namespace ribbon_buffers_test {

const RGBColor kBackground{0, 0, 8192};

class RibbonBuffers : public ::testing::Test {
 protected:
  void SetUp() override {
    gViewHooks = ViewHooks{};
    InstallViewServices();  // before the settings, as at start-up: they make the solid ribbon's profiles
    ResetSceneState();
    SetSceneBuffersEnabled(true);
    ASSERT_TRUE(OpenDisplayForTest(400, 300));
  }
  void TearDown() override {
    SetSceneBuffersEnabled(true);
    gInMotion = 0;
    CloseDisplayForTest();
    gViewHooks = ViewHooks{};
  }
};

// Loads a structure with its secondary structure assigned, the atoms hidden
// and every residue's ribbon on; the layer, or -1.
int LoadRibbonLayer(const std::string& name) {
  const int layer = gLastLayer + 1;
  if (LoadStructureFile(StructurePath(name), nullptr) < 1) return -1;
  // Only the first layer (model) of a file keeps its ribbon.
  for (int l = layer; l <= gLastLayer; ++l)
    for (auto& g : gLayer[l].groups) g->flags &= ~(kGroupShown | kGroupSideChainShown);
  AssignSecondaryStructure(layer);
  for (auto& g : gLayer[layer].groups) g->flags |= kGroupRibbon;
  gLayer[layer].flags |= kLayerHasRibbon;
  CenterViewOnDisplayed();
  return layer;
}

// Unloads every layer, the display window staying open.
void UnloadLayers() {
  for (int i = 0; i <= gLastLayer && i < kMaxLayers; ++i) {
    gLayer[i].groups.clear();
    gLayer[i].atomInfos.clear();
    gLayer[i].flags = 0;
  }
  gLastLayer = -1;
}

int Channel(const RGBColor& c, int k) { return (k == 0 ? c.red : k == 1 ? c.green : c.blue) >> 8; }

int ColorDistance(const RGBColor& a, const RGBColor& b) {
  int d = 0;
  for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(Channel(a, k) - Channel(b, k)));
  return d;
}

// Pixels of a that no pixel of b within one pixel matches (every channel
// within tolerance): an edge or a one-pixel line may move by a pixel.
int UnmatchedPixels(const TgaPicture& a, const TgaPicture& b, int tolerance) {
  int n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      bool found = false;
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) {
          const int u = x + dx, v = y + dy;
          if (u >= 0 && v >= 0 && u < b.width && v < b.height) found = ColorDistance(a.At(x, y), b.At(u, v)) <= tolerance;
        }
      n += !found;
    }
  return n;
}

// Writes the two pictures side by side as a PNG for a person.
void KeepSideBySide(const std::string& name, const std::string& before, const std::string& after) {
  const std::string dir = TestOutputDir() + "/";
  const std::string command = "convert '" + dir + before + "' '" + dir + after + "' +append '" + dir + name +
                              ".png' 2>/dev/null";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "convert is missing: no %s.png\n", name.c_str());
}

struct Look {
  const char* name;
  const char* file;
  bool solid;
  uint16_t lines, quality;
  void (*adjust)(RibbonSettings&);
  bool slab;
  double zoom;
  double turn = 0;                 // about y, degrees
  int firstRibbon = 0, lastRibbon = 1 << 30;  // groups that keep their ribbon
  // Residues' ribbons in colours the lighting does not wash out to white
  // (the default ribbon colour is white, lit past full), so the pictures
  // show the lighting of each line; and smooth shading (the mesh setting).
  bool coloured = false, smooth = false;
};

// Mid-tone colours in turn, a different one every few residues.
void ColourRibbons(int layer) {
  const RGBColor tones[] = {{45000, 12000, 9000}, {8000, 30000, 42000}, {26000, 26000, 26000}, {12000, 38000, 9000}};
  const auto& groups = gLayer[layer].groups;
  for (size_t i = 0; i < groups.size(); ++i) groups[i]->ribbonColor = Color2Index(tones[(i / 3) % 4]);
}

void Plain(RibbonSettings&) {}

// Arrows on helices and strands, the top of helices and the sides of
// strands in their own colours, and every class in another profile.
void ArrowsColoursShapes(RibbonSettings& s) {
  s.helixArrow = s.strandArrow = 1;
  s.useColor[0] = 1;  // helix top
  s.colors[0] = RGBColor{65535, 40000, 0};
  s.useColor[4] = 1;  // strand side
  s.colors[4] = RGBColor{0, 65535, 30000};
  s.helixShape = 2;
  s.strandShape = 3;
  s.coilShape = 1;
}

TEST_F(RibbonBuffers, EveryRibbonLooksAsTheBuilderDrawsIt) {
  const Look looks[] = {
      {"flat_5_lines", "1ubq.pdb", false, 5, 1, Plain, false, 1},
      {"flat_1_line_fine", "1ubq.pdb", false, 1, 2, Plain, false, 1},
      {"flat_21_lines_close", "1ubq.pdb", false, 21, 1, Plain, false, 3},
      {"solid", "1ubq.pdb", true, 5, 1, Plain, false, 1},
      {"solid_fine_close", "1ubq.pdb", true, 5, 2, Plain, false, 3},
      {"solid_arrows_colours_shapes", "1ubq.pdb", true, 5, 1, ArrowsColoursShapes, false, 1.5},
      {"solid_slab", "1ubq.pdb", true, 5, 1, Plain, true, 1},
      {"flat_slab", "1ubq.pdb", false, 5, 1, Plain, true, 1},
      {"solid_protein_dna", "1LCD.pdb", true, 5, 1, Plain, false, 1},
      {"flat_protein_dna", "1LCD.pdb", false, 5, 1, Plain, false, 1},
      // Lit colours of the lines, flat-shaded (one colour a line) and
      // smooth-shaded, close up where the lines are long.
      {"flat_coloured", "1ubq.pdb", false, 5, 1, Plain, false, 2.5, 30, 0, 1 << 30, true},
      {"flat_coloured_smooth", "1ubq.pdb", false, 5, 1, Plain, false, 2.5, 30, 0, 1 << 30, true, true},
      // Short runs seen from every side: the caps and tips at both ends
      // of a helix and of a strand with its arrow.
      {"solid_runs_turned_0", "1ubq.pdb", true, 5, 2, ArrowsColoursShapes, false, 2, 0, 22, 44},
      {"solid_runs_turned_90", "1ubq.pdb", true, 5, 2, ArrowsColoursShapes, false, 2, 90, 22, 44},
      {"solid_runs_turned_180", "1ubq.pdb", true, 5, 2, ArrowsColoursShapes, false, 2, 180, 22, 44},
      {"solid_runs_turned_270", "1ubq.pdb", true, 5, 2, Plain, false, 2, 270, 22, 44},
  };
  const RibbonSettings defaults = *gRibbonSettings;
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    UnloadLayers();
    *gRibbonSettings = defaults;
    const int layer = LoadRibbonLayer(look.file);
    ASSERT_GE(layer, 0);
    RibbonSettings& s = *gRibbonSettings;
    s.solid = look.solid;
    s.strandCount = look.lines;
    s.quality = look.quality;
    look.adjust(s);
    if (look.coloured) ColourRibbons(layer);
    gUseMeshes = look.smooth ? 1 : 0;
    gZoom *= look.zoom;
    RotateFrameY(gViewFrame, look.turn * M_PI / 180);
    const auto& groups = gLayer[layer].groups;
    for (int i = 0; i < static_cast<int>(groups.size()); ++i)
      if (i < look.firstRibbon || i > look.lastRibbon) groups[i]->flags &= ~kGroupRibbon;
    if (look.slab) {
      // A slab 6 A deep through the middle leaves out the residues in
      // front and behind.
      const double depth = ViewDepth(gLayer[layer].groups[30]->atom(1));
      gSlabOn = 1;
      gSlabNear = depth - 3;
      gSlabFar = depth + 3;
    }
    const std::string before = std::string("ribbon_") + look.name + "_before.tga";
    const std::string after = std::string("ribbon_") + look.name + "_after.tga";
    SetSceneBuffersEnabled(false);
    const TgaPicture old = Snapshot(before);
    SetSceneBuffersEnabled(true);
    const TgaPicture now = Snapshot(after);
    gSlabOn = 0;
    gUseMeshes = 0;
    const RibbonBufferCounts held = RibbonBufferCountsOf(layer);
    ASSERT_GT(look.solid ? held.triangles : held.lines, 0u) << "drawn from buffers";
    ASSERT_EQ(old.pixels.size(), now.pixels.size());
    const int drawn = FindBlob(old, kBackground).count;
    ASSERT_GT(drawn, look.slab ? 300 : 800);
    const int differ = std::max(UnmatchedPixels(old, now, 40), UnmatchedPixels(now, old, 40));
    EXPECT_LT(differ, drawn / 50) << differ << " of " << drawn << " pixels differ";
    KeepSideBySide(std::string("ribbon_") + look.name, before, after);
  }
}

bool Green(const RGBColor& c) { return c.green > 20000 && c.red < 8000 && c.blue < 8000; }

int GreenPixels(const TgaPicture& p) { return static_cast<int>(std::count_if(p.pixels.begin(), p.pixels.end(), Green)); }

TEST_F(RibbonBuffers, TheBuilderRunsOnlyWhenWhatItReadsChanges) {
  const int layer = LoadRibbonLayer("1ubq.pdb");
  ASSERT_GE(layer, 0);
  gRibbonSettings->solid = 1;
  gRibbonSettings->solidInMotion = 0;
  Snapshot();
  const uint64_t builds = gRibbonBufferBuilds, uploads = gSceneBufferUploads;
  ASSERT_GT(RibbonBufferCountsOf(layer).triangles, 0u);

  // A turn of the view and a plain redraw build and upload nothing.
  RotateFrameY(gViewFrame, 0.4);
  Snapshot();
  RenderDisplayWindow();
  EXPECT_EQ(gRibbonBufferBuilds, builds);
  EXPECT_EQ(gSceneBufferUploads, uploads);

  // A drag shows the flat ribbon of one line; at its end the solid ribbon
  // comes back without being built again, and the next drag reuses the
  // flat one too.
  gInMotion = 1;
  RenderDisplayWindow();
  EXPECT_EQ(gRibbonBufferBuilds, builds + 1);
  EXPECT_GT(RibbonBufferCountsOf(layer).lines, 0u);
  gInMotion = 0;
  RenderDisplayWindow();
  gInMotion = 1;
  RenderDisplayWindow();
  gInMotion = 0;
  EXPECT_EQ(gRibbonBufferBuilds, builds + 1);

  struct Change {
    const char* what;
    void (*make)(int layer);
  } changes[] = {
      {"a residue's ribbon colour",
       [](int l) { gLayer[l].groups[30]->ribbonColor = Color2Index(RGBColor{0, 65535, 0}); }},
      {"a residue's secondary structure", [](int l) { gLayer[l].groups[40]->flags ^= kGroupStrand; }},
      {"a residue's ribbon switched off", [](int l) { gLayer[l].groups[50]->flags &= ~kGroupRibbon; }},
      {"a backbone atom moved", [](int l) { gLayer[l].groups[20]->atom(3)[1] += 0.5; }},
      {"the helix width", [](int) { gRibbonSettings->helixWidth *= 1.5f; }},
      {"the quality", [](int) { gRibbonSettings->quality = 2; }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const uint64_t before = gRibbonBufferBuilds;
    c.make(layer);
    Snapshot();
    EXPECT_EQ(gRibbonBufferBuilds, before + 1);
    Snapshot();
    EXPECT_EQ(gRibbonBufferBuilds, before + 1);
  }
  // The colour shows in the frame after the change.
  EXPECT_GT(GreenPixels(Snapshot()), 20);

  // New coordinates: the whole layer 5 A along x shows at once.
  const Blob was = FindBlob(Snapshot(), kBackground);
  for (auto& group : gLayer[layer].groups)
    for (int a = 0; a < group->atomCount; ++a) group->atom(a)[0] += 5.0;
  const Blob moved = FindBlob(Snapshot(), kBackground);
  const Point3 shift = MapVectorToFrame(Point3(5, 0, 0), gViewFrame);
  EXPECT_GT((moved.centreX() - was.centreX()) * shift.x, 0);
  EXPECT_GT(std::fabs(moved.centreX() - was.centreX()), 3);

  // A layer whose ribbon is switched off gives its buffers back, and so
  // does a closed one.
  gLayer[layer].flags &= ~kLayerHasRibbon;
  Snapshot();
  EXPECT_EQ(RibbonBufferCountsOf(layer).bytes, 0u);
  gLayer[layer].flags |= kLayerHasRibbon;
  Snapshot();
  EXPECT_GT(RibbonBufferCountsOf(layer).bytes, 0u);

  gLastLayer = layer - 1;
  Snapshot();
  EXPECT_EQ(RibbonBufferCountsOf(layer).bytes, 0u);
}

}  // namespace ribbon_buffers_test
