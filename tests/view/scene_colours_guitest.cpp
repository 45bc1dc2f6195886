// The colour schemes and group labels as the display window shows them
// (Xvfb, Mesa): ubiquitin as lines coloured by element shows red oxygens,
// coloured by B-factor (every B of 1ubq below 50, so the blue-to-green half
// of the ramp) it shows none, and a residue label appears in the label
// colour. The B-factor picture is left under the build folder for a person.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <string>

#include "model/frames.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"
#include "view/color_schemes.h"
#include "view/support_display.h"
#include "view/support_scene.h"
#include "view/tga_export.h"
#include "view/view_fitting.h"

namespace {

const RGBColor kBackground{0, 0, 8224};

class SceneColours : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSceneState();
    gBackgroundColor = kBackground;
    ASSERT_TRUE(OpenDisplayForTest(400, 300));
    layer_ = AddUbiquitin();
    CenterViewOnDisplayed();
    gRender3D = 0;
  }
  void TearDown() override { CloseDisplayForTest(); }

  TgaPicture Draw(const std::string& name) {
    const std::string tga = TestOutputDir() + "/" + name + ".tga";
    EXPECT_EQ(SaveImageAsTga(tga), 0);
    TgaPicture p;
    EXPECT_TRUE(ReadTga(tga, p));
    return p;
  }

  int layer_ = 0;
};

int CountPixels(const TgaPicture& p, bool (*test)(const RGBColor&)) {
  int n = 0;
  for (const RGBColor& c : p.pixels) n += test(c);
  return n;
}

bool Reddish(const RGBColor& c) { return c.red > 40000 && c.green < 20000 && c.blue < 20000; }
bool White(const RGBColor& c) { return c.red == 65535 && c.green == 65535 && c.blue == 65535; }

TEST_F(SceneColours, ElementAndBFactorColouringOfUbiquitin) {
  const TgaPicture cpk = Draw("scene_1ubq_cpk");
  EXPECT_GT(CountPixels(cpk, Reddish), 100);

  ColorByBFactor(layer_, layer_);
  const std::string tga = TestOutputDir() + "/scene_1ubq_bfactor.tga";
  const TgaPicture bfactor = Draw("scene_1ubq_bfactor");
  EXPECT_EQ(CountPixels(bfactor, Reddish), 0);
  EXPECT_GT(CountPixels(bfactor, [](const RGBColor& c) { return c.blue > 40000 && c.red < 8000; }), 200);
  const std::string png = TestOutputDir() + "/scene_1ubq_bfactor.png";
  if (std::system(("convert '" + tga + "' '" + png + "' 2>/dev/null").c_str()) != 0) {
    std::fprintf(stderr, "convert is missing: %s stays a TGA\n", tga.c_str());
  }
}

// In every representation: the label sits at the CA, which solid sticks
// and spheres enclose; it is drawn in front of them.
TEST_F(SceneColours, ResidueLabelIsDrawnInTheLabelColour) {
  ColorByBFactor(layer_, layer_);  // no white left in the molecule
  gLabelColor = RGBColor{65535, 65535, 65535};
  EXPECT_EQ(CountPixels(Draw("scene_1ubq_nolabel"), White), 0);
  GroupRecord& lys48 = *gLayer[layer_].groups[47];
  lys48.flags |= kGroupLabelShown;
  lys48.labelColor = 0;
  gLabelKind = 1;
  struct Case {
    const char* what;
    uint8_t render3D, showAtoms;
    uint32_t spaceFill;
  } cases[] = {{"lines", 0, 0, 0}, {"sticks", 1, 0, 0}, {"balls and sticks", 1, 1, 0}, {"spheres", 1, 0, kGroupVdwDots}};
  for (const Case& c : cases) {
    gRender3D = c.render3D;
    gShowAtoms = c.showAtoms;
    for (auto& g : gLayer[layer_].groups) g->flags = (g->flags & ~kGroupVdwDots) | c.spaceFill;
    EXPECT_GT(CountPixels(Draw("scene_1ubq_label"), White), 10) << c.what;
  }
}

// Marks drawn over a scene with no molecule to hide them: a lone nitrogen
// (an ion) in line mode, and the view's axes of Display > Show Axis.
class SceneMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSceneState();
    gBackgroundColor = kBackground;
    ASSERT_TRUE(OpenDisplayForTest(400, 300));
  }
  void TearDown() override {
    gShowAxis = 0;
    CloseDisplayForTest();
  }
};

bool Near(const RGBColor& a, const RGBColor& b) {
  return std::abs(a.red - b.red) < 3000 && std::abs(a.green - b.green) < 3000 && std::abs(a.blue - b.blue) < 3000;
}

// Line mode draws no spheres: without its cross a lone atom left nothing
// on the screen.
TEST_F(SceneMarks, LoneAtomShowsAsACrossInLineMode) {
  const int layer = AddSingleAtomLayer(0, 0, 0);
  gLayer[layer].groups[0]->flags = kGroupShown;  // not space-filled
  CenterViewOnDisplayed();
  gRender3D = 0;
  const TgaPicture p = Snapshot("scene_lone_atom_lines.tga");
  ASSERT_GT(p.width, 0);
  // A cross of two lines, centred where the atom is (the view's centre).
  const Blob cross = FindBlob(p, kBackground);
  EXPECT_GT(cross.count, 40);
  EXPECT_NEAR(cross.centreX(), p.width / 2.0, 3);
  EXPECT_NEAR(cross.centreY(), p.height / 2.0, 3);
  EXPECT_GT(cross.maxX - cross.minX, 20);
  EXPECT_GT(cross.maxY - cross.minY, 20);
}

TEST_F(SceneMarks, ShowAxisDrawsTheThreeLabelledAxes) {
  const int layer = AddSingleAtomLayer(0, 0, 0);
  gLayer[layer].groups[0]->flags = 0;  // nothing of the molecule drawn
  CenterViewOnDisplayed();
  gRender3D = 0;
  auto count = [](const TgaPicture& p, const RGBColor& c) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) n += Near(p.At(x, y), c);
    return n;
  };
  const RGBColor red{65535, 0, 0}, green{0, 65535, 0}, blue{0, 0, 65535};
  gShowAxis = 0;
  const TgaPicture off = Snapshot("scene_axis_off.tga");
  ASSERT_GT(off.width, 0);
  EXPECT_EQ(count(off, red) + count(off, green) + count(off, blue), 0);
  // Turned a little about x and y so that no axis points at the eye.
  gShowAxis = 1;
  RotateFrameX(gViewFrame, 0.4);
  RotateFrameY(gViewFrame, 0.5);
  const TgaPicture on = Snapshot("scene_axis_on.tga");
  for (const RGBColor& c : {red, green, blue}) EXPECT_GT(count(on, c), 15) << c.red << " " << c.green << " " << c.blue;
  // All of it in the lower left corner (rows run top to bottom).
  for (int y = 0; y < on.height; ++y) {
    for (int x = 0; x < on.width; ++x) {
      if (Near(on.At(x, y), red) || Near(on.At(x, y), green) || Near(on.At(x, y), blue)) {
        EXPECT_LT(x, on.width / 2);
        EXPECT_GT(y, on.height / 2);
      }
    }
  }
}

}  // namespace
