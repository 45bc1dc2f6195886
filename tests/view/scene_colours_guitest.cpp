// The colour schemes and group labels as the display window shows them
// (Xvfb, Mesa): ubiquitin as lines coloured by element shows red oxygens,
// coloured by B-factor (every B of 1ubq below 50, so the blue-to-green half
// of the ramp) it shows none, and a residue label appears in the label
// colour. The B-factor picture is left under the build folder for a person.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/settings.h"
#include "model/state.h"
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
    const std::string tga = std::string(TALMA_BINARY_DIR) + "/" + name + ".tga";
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
  const std::string tga = std::string(TALMA_BINARY_DIR) + "/scene_1ubq_bfactor.tga";
  const TgaPicture bfactor = Draw("scene_1ubq_bfactor");
  EXPECT_EQ(CountPixels(bfactor, Reddish), 0);
  EXPECT_GT(CountPixels(bfactor, [](const RGBColor& c) { return c.blue > 40000 && c.red < 8000; }), 200);
  const std::string png = std::string(TALMA_BINARY_DIR) + "/scene_1ubq_bfactor.png";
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

}  // namespace
