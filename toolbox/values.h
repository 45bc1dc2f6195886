// The plain value types of the Toolbox interface that every layer of the
// program passes around: rectangles, points (vertical coordinate first) and
// RGB colours with 16-bit components. They carry no behaviour and need no
// display, so the model can hold them in its records and settings.
#pragma once

#include <cstdint>

struct Rect {
  int16_t top = 0;
  int16_t left = 0;
  int16_t bottom = 0;
  int16_t right = 0;
};

struct Point {
  int16_t v = 0;
  int16_t h = 0;
};

struct RGBColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
};

inline bool operator==(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
inline bool operator==(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
