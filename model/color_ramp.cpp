// The halves of the blue-green-red colour ramp.
#include "model/color_ramp.h"

void ColorRampLowerHalf(float s, float& first, float& second) {
  if (s <= 0.25f) {
    first = 4 * s;
    second = 1;
  } else {
    first = 1;
    second = 1 - 4 * (s - 0.25f);
  }
}

void ColorRampUpperHalf(float s, float& first, float& second) { ColorRampLowerHalf(s, first, second); }
