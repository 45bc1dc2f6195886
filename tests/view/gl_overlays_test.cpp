// What the overlays draw, headless: the label texts of each kind, the font
// chosen by the text size and the captured glyphs, the force-arrow colours.
#include "view/gl_overlays.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model/dictionary.h"
#include "view/bitmap_fonts.h"
#include "view/gl_text.h"

TEST(GlOverlays, LabelTextOfEachKind) {
  AtomInfo info;
  std::memcpy(info.name, " CA ", 5);
  info.element = kElementC;
  info.charge = -0.5f;
  info.ffType = 12;
  EXPECT_EQ(AtomLabelText(2, info), " CA ");
  EXPECT_EQ(AtomLabelText(3, info).substr(0, 1), "C");
  EXPECT_EQ(AtomLabelText(4, info), "-0.500");
  EXPECT_EQ(AtomLabelText(5, info), "12");
  EXPECT_EQ(AtomLabelText(1, info), "");
  info.element = 5000;  // out of the table: the unknown element
  EXPECT_EQ(AtomLabelText(3, info), AtomLabelText(3, AtomInfo{}));
}

TEST(GlOverlays, FontsByTextSizeAndTheirGlyphs) {
  EXPECT_EQ(&FontForTextSize(8), &gFixedFont10);
  EXPECT_EQ(&FontForTextSize(9), &gFixedFont13);
  EXPECT_EQ(&FontForTextSize(11), &gFixedFont13);
  EXPECT_EQ(&FontForTextSize(12), &gFixedFont20);
  const struct {
    const BitmapFont* font;
    float advance;
  } fonts[] = {{&gFixedFont10, 6}, {&gFixedFont13, 8}, {&gFixedFont20, 10}};
  for (const auto& f : fonts) {
    SCOPED_TRACE(f.font->name);
    const BitmapGlyph* a = f.font->glyphs[static_cast<unsigned char>('A')];
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->advance, f.advance);
    ASSERT_NE(a->rows, nullptr);
    int ink = 0;
    for (int i = 0; i < a->height * ((a->width + 7) / 8); ++i) ink += __builtin_popcount(a->rows[i]);
    EXPECT_GT(ink, 10);
    EXPECT_EQ(f.font->glyphs[static_cast<unsigned char>(' ')]->rows, nullptr);
    EXPECT_EQ(f.font->glyphs[static_cast<unsigned char>(' ')]->advance, f.advance);
    for (int code = 128; code < 160; ++code) EXPECT_EQ(f.font->glyphs[code], nullptr);
  }
}

TEST(GlOverlays, ForceColoursAlongTheRamp) {
  const RGBColor low = ForceColor(0.001);
  EXPECT_EQ(low.red, 0);
  EXPECT_EQ(low.blue, 65535);
  // 2500 units is t = 0.5: the upper half starts there, at green.
  const RGBColor mid = ForceColor(2500);
  EXPECT_EQ(mid.red, 0);
  EXPECT_EQ(mid.green, 65535);
  EXPECT_EQ(mid.blue, 0);
  // Far beyond the scale: red, not a wrapped value.
  const RGBColor huge = ForceColor(1e7);
  EXPECT_EQ(huge.red, 65535);
  EXPECT_EQ(huge.green, 0);
}
