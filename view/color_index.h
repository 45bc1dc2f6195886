// Reference forms of the Toolbox's Color2Index and Index2Color
// (toolbox/quickdraw.h), so that the view can pass colour values and
// temporaries: Color2Index(RGBColor{65535, 0, 0}). The Toolbox's palette
// gives every distinct colour its own index for the run of the program.
#pragma once

#include <cstdint>

#include "toolbox/quickdraw.h"

inline int32_t Color2Index(const RGBColor& color) { return Color2Index(&color); }
inline void Index2Color(int32_t index, RGBColor& color) { Index2Color(index, &color); }
