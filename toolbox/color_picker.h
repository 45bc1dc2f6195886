// Colour Picker: a small modal dialog with the prompt, a slider and a field
// for each of red, green and blue (0 to 255 on the screen, 16-bit in the
// colour), and a swatch of the new colour beside the colour it started from.
#pragma once

#include <string>

#include "toolbox/types.h"

// where: the dialog's top-left corner (global), or (-1, -1) to centre it.
// True on OK with the colour in *outColor; on Cancel *outColor is left as it
// was. A channel the user did not touch keeps its exact 16-bit value.
bool GetColor(Point where, const std::string& prompt, const RGBColor* inColor, RGBColor* outColor);
