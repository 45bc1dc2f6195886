// Colour indices: the program stores every colour of a group, a setting or a
// surface as one 32-bit index and turns it back into a 16-bit RGB colour
// when it draws. This is the direct-colour model of a 24-bit screen: the
// index packs the top 8 bits of red, green and blue (0xRRGGBB), and the way
// back repeats each byte in both halves of its 16-bit component (0xAB ->
// 0xABAB), so white stays 65535 and black 0. Two colours that differ only
// below the eighth bit share an index.
#pragma once

#include <cstdint>

#include "toolbox/values.h"

inline int32_t Color2Index(const RGBColor& color) {
  return static_cast<int32_t>(((color.red >> 8) << 16) | ((color.green >> 8) << 8) | (color.blue >> 8));
}

inline void Index2Color(int32_t index, RGBColor& color) {
  const uint32_t v = static_cast<uint32_t>(index);
  color.red = static_cast<uint16_t>(((v >> 16) & 0xFF) * 257);
  color.green = static_cast<uint16_t>(((v >> 8) & 0xFF) * 257);
  color.blue = static_cast<uint16_t>((v & 0xFF) * 257);
}
