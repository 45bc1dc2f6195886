// Colours: the port's foreground and background, X pixels of RGB colours,
// and the colour-index palette. On the program's original screens a colour
// index was a slot of an 8-bit colour table, and a colour that was not in
// the table came back as its nearest neighbour. The program stores indices
// in its records and turns them back into colours for OpenGL and files, so
// here every distinct colour gets an index of its own the first time it is
// asked for: Index2Color(Color2Index(c)) is c, exactly, for the whole run.
// Indices 0 and 1 are white and black from the start.
#include <X11/Xutil.h>

#include <unordered_map>
#include <vector>

#include "toolbox/kit_private.h"
#include "toolbox/quickdraw.h"

namespace {

std::vector<RGBColor> gPalette{{65535, 65535, 65535}, {0, 0, 0}};
std::unordered_map<uint64_t, int32_t> gPaletteIndex{{0xFFFFFFFFFFFFull, 0}, {0, 1}};
std::unordered_map<uint64_t, unsigned long> gAllocated;  // non-TrueColor visuals

uint64_t Key(const RGBColor& c) { return (uint64_t(c.red) << 32) | (uint64_t(c.green) << 16) | c.blue; }

int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}
int Bits(unsigned long mask) {
  int b = 0;
  mask >>= Shift(mask);
  while (mask & 1) {
    mask >>= 1;
    ++b;
  }
  return b;
}

}  // namespace

unsigned long PixelOfColor(const RGBColor& c) {
  KitState& k = Kit();
  if (!k.visual) return 0;
  if (k.visual->c_class == TrueColor || k.visual->c_class == DirectColor) {
    unsigned long px = 0;
    const unsigned long masks[3] = {k.visual->red_mask, k.visual->green_mask, k.visual->blue_mask};
    const uint16_t comps[3] = {c.red, c.green, c.blue};
    for (int i = 0; i < 3; ++i) {
      int bits = Bits(masks[i]);
      unsigned long v = comps[i] >> (16 - bits);
      px |= (v << Shift(masks[i])) & masks[i];
    }
    return px;
  }
  auto it = gAllocated.find(Key(c));
  if (it != gAllocated.end()) return it->second;
  XColor xc;
  xc.red = c.red;
  xc.green = c.green;
  xc.blue = c.blue;
  xc.flags = DoRed | DoGreen | DoBlue;
  unsigned long px = BlackPixel(k.display, k.screen);
  if (XAllocColor(k.display, k.colormap, &xc)) px = xc.pixel;
  gAllocated[Key(c)] = px;
  return px;
}

RGBColor ColorOfPixel(unsigned long pixel) {
  KitState& k = Kit();
  RGBColor c;
  if (!k.visual) return c;
  if (k.visual->c_class == TrueColor || k.visual->c_class == DirectColor) {
    const unsigned long masks[3] = {k.visual->red_mask, k.visual->green_mask, k.visual->blue_mask};
    uint16_t* comps[3] = {&c.red, &c.green, &c.blue};
    for (int i = 0; i < 3; ++i) {
      int bits = Bits(masks[i]);
      unsigned long v = (pixel & masks[i]) >> Shift(masks[i]);
      // Widen to 16 bits: 8-bit 0xC0 becomes 0xC0C0.
      unsigned long max = (1ul << bits) - 1;
      *comps[i] = static_cast<uint16_t>(max ? (v * 65535 + max / 2) / max : 0);
    }
    return c;
  }
  XColor xc;
  xc.pixel = pixel;
  XQueryColor(k.display, k.colormap, &xc);
  c.red = xc.red;
  c.green = xc.green;
  c.blue = xc.blue;
  return c;
}

void RGBForeColor(const RGBColor* c) {
  if (CurrentPort()) CurrentPort()->fgColor = *c;
}
void RGBBackColor(const RGBColor* c) {
  if (CurrentPort()) CurrentPort()->bgColor = *c;
}
void GetForeColor(RGBColor* c) {
  *c = CurrentPort() ? CurrentPort()->fgColor : RGBColor{};
}
void GetBackColor(RGBColor* c) {
  *c = CurrentPort() ? CurrentPort()->bgColor : RGBColor{65535, 65535, 65535};
}

int32_t Color2Index(const RGBColor* c) {
  uint64_t key = Key(*c);
  auto it = gPaletteIndex.find(key);
  if (it != gPaletteIndex.end()) return it->second;
  auto index = static_cast<int32_t>(gPalette.size());
  gPalette.push_back(*c);
  gPaletteIndex.emplace(key, index);
  return index;
}

void Index2Color(int32_t index, RGBColor* c) {
  if (index < 0 || index >= static_cast<int32_t>(gPalette.size())) {
    *c = RGBColor{};
    return;
  }
  *c = gPalette[index];
}
