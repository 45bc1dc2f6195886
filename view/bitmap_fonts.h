// The three bitmap fonts of the 3D view's labels, captured from the X fonts
// misc-fixed 6x10, 8x13 and 10x20 (ISO 8859-1) at build time by
// view/make_bitmap_fonts.py. A glyph is what glBitmap draws: size, origin,
// advance and rows bottom first, each padded to whole bytes, most
// significant bit leftmost. Codes 128 to 159 have no glyph.
#pragma once

#include <cstdint>

struct BitmapGlyph {
  int32_t width;
  int32_t height;
  int32_t xOrigin;
  int32_t yOrigin;
  float advance;
  const uint8_t* rows;  // null for an empty glyph
};

struct BitmapFont {
  const char* name;
  int32_t glyphCount;
  int32_t firstCode;
  const BitmapGlyph* glyphs[256];
};

extern const BitmapFont gFixedFont10;  // advance 6, capitals 5 x 7
extern const BitmapFont gFixedFont13;  // advance 8, capitals 6 x 9
extern const BitmapFont gFixedFont20;  // advance 10, capitals 8 x 13
