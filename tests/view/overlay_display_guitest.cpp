// H-bonds, dots and a molecular surface drawn by the display window under
// Xvfb, through the view's own hooks: each appears in its colours when its
// switch is on and goes when it is off. Pictures are left in the build
// folder for a person.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/dictionary.h"
#include "model/hbonds.h"
#include "model/pdb_reader.h"
#include "model/secondary_structure.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"
#include "view/color_index.h"
#include "view/gl_primitives.h"
#include "view/ribbon_profiles.h"
#include "view/support_display.h"
#include "view/support_scene.h"
#include "view/tga_export.h"
#include "view/view_fitting.h"
#include "view/view_hooks.h"
#include "view/view_services.h"

namespace {

const RGBColor kBackground{0, 0, 8192};

bool Near(const RGBColor& a, const RGBColor& b, int tolerance) {
  return std::abs(a.red - b.red) <= tolerance * 257 && std::abs(a.green - b.green) <= tolerance * 257 &&
         std::abs(a.blue - b.blue) <= tolerance * 257;
}

// Pixels where the colour's strongest component clearly leads (the lit
// dots and lines vary in brightness, not in hue).
int CountHue(const TgaPicture& p, int component) {
  int n = 0;
  for (const RGBColor& q : p.pixels) {
    const int v[3] = {q.red, q.green, q.blue};
    const int other = std::max(v[(component + 1) % 3], v[(component + 2) % 3]);
    n += v[component] > 60 * 257 && v[component] > 2 * other;
  }
  return n;
}

int CountColor(const TgaPicture& p, const RGBColor& c, int tolerance = 2) {
  int n = 0;
  for (const RGBColor& q : p.pixels) n += Near(q, c, tolerance);
  return n;
}

RGBColor ColorOf(int32_t index) {
  RGBColor c;
  Index2Color(index, c);
  return c;
}

class OverlayDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSceneState();
    gViewHooks = ViewHooks{};
    InstallViewServices();
    ASSERT_TRUE(OpenDisplayForTest(400, 300));
    gLoadIgnoreSolvent = 1;
    ASSERT_EQ(LoadStructureFile(StructurePath("1ubq.pdb"), nullptr), 1);
    layer_ = gLastLayer;
    ComputeLayerHBonds(layer_);
    CenterViewOnDisplayed();
    gRender3D = 0;
  }
  void TearDown() override {
    gViewHooks = ViewHooks{};
    CloseDisplayForTest();
  }
  TgaPicture Picture(const std::string& name) {
    const std::string tga = TestOutputDir() + "/" + name + ".tga";
    TgaPicture p;
    EXPECT_EQ(SaveImageAsTga(tga), 0);
    EXPECT_TRUE(ReadTga(tga, p));
    const std::string png = TestOutputDir() + "/" + name + ".png";
    if (std::system(("convert '" + tga + "' '" + png + "' 2>/dev/null").c_str()) != 0)
      std::fprintf(stderr, "convert is missing: %s stays a TGA\n", tga.c_str());
    return p;
  }
  int layer_ = 0;
};

TEST_F(OverlayDisplay, HBondsShowInTheirColourAndGo) {
  LayerRecord& record = gLayer[layer_];
  ASSERT_GT(record.hbondCount(), 20);
  gDottedHBonds = 0;
  const RGBColor strong{static_cast<uint16_t>(gGlElementColors[8][0] * 65535),
                        static_cast<uint16_t>(gGlElementColors[8][1] * 65535),
                        static_cast<uint16_t>(gGlElementColors[8][2] * 65535)};
  record.flags &= ~kLayerShowHBonds;
  const int off = CountColor(Picture("overlay_1ubq_no_hbonds"), strong, 40);
  record.flags |= kLayerShowHBonds | kLayerShowHBondDistances;
  const int on = CountColor(Picture("overlay_1ubq_hbonds"), strong, 40);
  EXPECT_GT(on, off + 100);
}

TEST_F(OverlayDisplay, DotsAppearInElementColours) {
  LayerRecord& record = gLayer[layer_];
  // Oxygen is red.
  const RGBColor oxygen = ColorOf(ElementTable[kElementO].colorIndex);
  ASSERT_GT(oxygen.red, 2 * std::max(oxygen.green, oxygen.blue));
  const int before = CountHue(Picture("overlay_1ubq_no_dots"), 0);
  for (auto& g : record.groups) g->flags |= kGroupAccessDots;
  record.flags |= kLayerShowDotSurface;
  gSurfaceDotDensity = 6;
  const int accessible = CountHue(Picture("overlay_1ubq_accessible_dots"), 0);
  EXPECT_GT(accessible, before + 300);
  for (auto& g : record.groups) g->flags = (g->flags & ~kGroupAccessDots) | kGroupVdwDots;
  record.flags &= ~kLayerShowDotSurface;
  record.flags |= kLayerShowSurface;
  const int vdw = CountHue(Picture("overlay_1ubq_vdw_dots"), 0);
  EXPECT_GT(vdw, before + 300);
}

TEST_F(OverlayDisplay, SmallFilledSurfaceAppearsAndTransparencyBlends) {
  LayerRecord& record = gLayer[layer_];
  for (auto& g : record.groups) g->flags &= ~(kGroupShown | kGroupSideChainShown);
  // A square of two triangles around the first residue's CA, in the
  // strand colour, facing the viewer.
  GroupRecord& g = *record.groups[0];
  g.flags |= kGroupSurfaceDots;
  g.surfaceColor = gColorIndices[kColorStrand];
  const double* ca = g.atom(1);
  const float corners[4][2] = {{-6, -6}, {6, -6}, {6, 6}, {-6, 6}};
  for (const auto& c : corners) {
    SurfaceVertex v;
    v.position[0] = static_cast<float>(ca[0] + c[0]);
    v.position[1] = static_cast<float>(ca[1] + c[1]);
    v.position[2] = static_cast<float>(ca[2]);
    v.normal[2] = 1;
    record.surfaceVertices.push_back(v);
  }
  record.surfaceTriangles = {SurfaceTriangle{{0, 1, 2}, 0}, SurfaceTriangle{{0, 2, 3}, 0}};
  record.flags |= kLayerShowSurface;
  gSurfaceStyle = 2;
  gSurfaceTransparency = 0;
  const TgaPicture solid = Picture("overlay_surface_filled");
  const Blob b = FindBlob(solid, kBackground);
  EXPECT_GT(b.count, 1000);
  gSurfaceTransparency = 50;
  const TgaPicture half = Picture("overlay_surface_transparent");
  const RGBColor centreSolid = solid.At(static_cast<int>(b.centreX()), static_cast<int>(b.centreY()));
  const RGBColor centreHalf = half.At(static_cast<int>(b.centreX()), static_cast<int>(b.centreY()));
  EXPECT_LT(centreHalf.red + centreHalf.green, centreSolid.red + centreSolid.green);
  EXPECT_GT(FindBlob(half, kBackground).count, 1000);
  // Switched off: gone.
  record.flags &= ~kLayerShowSurface;
  EXPECT_LT(FindBlob(Picture("overlay_surface_off"), kBackground).count, 50);
}

TEST_F(OverlayDisplay, FlatRibbonFollowsTheChain) {
  LayerRecord& record = gLayer[layer_];
  for (auto& g : record.groups) g->flags &= ~(kGroupShown | kGroupSideChainShown);
  EXPECT_LT(FindBlob(Picture("overlay_ribbon_off"), kBackground).count, 50);
  for (auto& g : record.groups) g->flags |= kGroupRibbon;
  record.flags |= kLayerHasRibbon;
  gRibbonSettings->solid = 0;
  gRibbonSettings->strandCount = 5;
  const Blob flat = FindBlob(Picture("overlay_1ubq_flat_ribbon"), kBackground);
  EXPECT_GT(flat.count, 2000);
  // The solid ribbon, the helix tops in their face colour (magenta): the
  // helix shows in it, and the ribbon covers more than the lines.
  // The program makes the profile rings at start-up, after installing the
  // view's services; the fixture installs them after the settings.
  ASSERT_EQ(InitRibbonProfiles(), 1);
  AssignSecondaryStructure(layer_);
  gRibbonSettings->solid = 1;
  gRibbonSettings->useColor[0] = 1;
  SetRGBColor(gRibbonSettings->colors[0], 1, 0, 1);
  auto magenta = [](const TgaPicture& p) {
    int n = 0;
    for (const RGBColor& q : p.pixels)
      n += q.red > 80 * 257 && q.blue > 80 * 257 && q.green < std::min(q.red, q.blue) / 3;
    return n;
  };
  const TgaPicture solid = Picture("overlay_1ubq_solid_ribbon");
  EXPECT_GT(magenta(solid), 400);
  EXPECT_GT(FindBlob(solid, kBackground).count, flat.count * 3 / 2);
  // Without the face colour the helix top is in the residues' ribbon colour.
  gRibbonSettings->useColor[0] = 0;
  EXPECT_LT(magenta(Picture("overlay_1ubq_solid_ribbon_plain")), 10);
}

}  // namespace
