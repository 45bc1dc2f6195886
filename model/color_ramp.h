// The blue-green-red colour ramp shared by the colourings of the model
// (accessibility) and of the view (B-factor, forces, property schemes).
#pragma once

// The two halves of the ramp: s up to 0.25 gives first = 4s and second = 1;
// above, first = 1 and second = 1 - 4(s - 0.25). The lower half (s = t)
// gives green and blue, the upper half (s = t - 0.5) red and green.
void ColorRampLowerHalf(float s, float& first, float& second);
void ColorRampUpperHalf(float s, float& first, float& second);
