// The TGA layout of the image export, from a small picture in the order
// glReadPixels delivers it (bottom row first, RGB).
#include "view/tga_export.h"

#include <gtest/gtest.h>

TEST(TgaExport, HeaderAndPixelOrder) {
  const int width = 300, height = 2;
  std::vector<uint8_t> rgb(width * height * 3, 0);
  // Bottom row red, top row: first pixel (10, 20, 30), the rest green.
  for (int x = 0; x < width; ++x) {
    rgb[x * 3] = 255;
    rgb[(width + x) * 3 + 1] = 255;
  }
  rgb[width * 3 + 0] = 10;
  rgb[width * 3 + 1] = 20;
  rgb[width * 3 + 2] = 30;
  const std::vector<uint8_t> tga = EncodeTga(width, height, rgb.data());
  ASSERT_EQ(tga.size(), 18u + width * height * 3);
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 2, 0, 24, 32};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(tga[i], header[i]) << "header byte " << i;
  // The first pixel in the file is the top-left pixel, as blue, green, red.
  EXPECT_EQ(tga[18], 30);
  EXPECT_EQ(tga[19], 20);
  EXPECT_EQ(tga[20], 10);
  // The last row of the file is the bottom row (red: 0, 0, 255).
  const size_t last = 18 + (width * 2 - 1) * 3;
  EXPECT_EQ(tga[last], 0);
  EXPECT_EQ(tga[last + 2], 255);
}
