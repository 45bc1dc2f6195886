// Drawing shared by the Control Panel and the info windows (Layers Infos,
// Surface Infos, EDM Infos): a check mark drawn with lines (the fonts have
// no check-mark character), the grey separators between columns, the grey
// title band with its help icon, and a framed colour swatch.
#pragma once

#include <string>

#include "toolbox/types.h"

// A tick whose left end stands at h, its foot on the text baseline, about
// 7 pixels wide and 6 high, in the current colour.
void DrawCheckMark(int h, int baseline);
// Grey (40000) lines in the grey pattern at each h of hs, from top to
// bottom - 1.
void DrawSeparators(const int* hs, int count, int top, int bottom);
// The grey (49152) title band 0, 0, height, width, and the help icon 255 at
// 0, 0, 16, 16.
void DrawTitleBand(int width, int height);
// A swatch: the rectangle framed in black and filled with colour.
void DrawSwatch(const Rect& r, const RGBColor& colour);
// The port of a window made current, the foreground colour, pen and text
// settings restored at the end of the scope.
class WindowDrawing {
 public:
  explicit WindowDrawing(void* window);
  ~WindowDrawing();
  WindowDrawing(const WindowDrawing&) = delete;
  WindowDrawing& operator=(const WindowDrawing&) = delete;

 private:
  GrafPtr saved_ = nullptr;
  RGBColor fore_;
  PenState pen_;
};
// Right-justified "%10d" of a value rounded to the nearest integer, or "*"
// right-justified when the value is not finite or does not fit in 10
// characters.
std::string FormatCount10(double value);
