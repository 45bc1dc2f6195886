// Drawing shared by the program's table windows.
#include "shell/table_drawing.h"

#include <cmath>
#include <cstdio>

#include "toolbox/quickdraw.h"

namespace {

// Small drawing helpers that paint into whatever port is current, plus a scope object that makes a
// window's port current and gives the state back afterwards.
const RGBColor kSeparatorGrey{40000, 40000, 40000};
const RGBColor kBandGrey{49152, 49152, 49152};
const RGBColor kBlack{0, 0, 0};

}  // namespace

void DrawCheckMark(int h, int baseline) {
  // Two strokes one pixel apart thicken the tick: with baseline 20 the first runs through heights
  // 17, 19, 13 and the second through 17, 18, 14.
  MoveTo(h, baseline - 3);
  LineTo(h + 2, baseline - 1);
  LineTo(h + 6, baseline - 7);
  MoveTo(h + 1, baseline - 3);
  LineTo(h + 2, baseline - 2);
  LineTo(h + 6, baseline - 6);
}

void DrawSeparators(const int* hs, int count, int top, int bottom) {
  RGBColor keep;
  GetForeColor(&keep);
  RGBForeColor(&kSeparatorGrey);
  PenPat(&kGrayPattern);
  for (int i = 0; i < count; ++i) {
    MoveTo(hs[i], top);
    LineTo(hs[i], bottom - 1);
  }
  // The pattern is set to black, not to the caller's own; only the colour is given back.
  PenPat(&kBlackPattern);
  RGBForeColor(&keep);
}

void DrawTitleBand(int width, int height) {
  RGBColor keep;
  GetForeColor(&keep);
  Rect band;
  SetRect(&band, 0, 0, width, height);
  RGBForeColor(&kBandGrey);
  PaintRect(&band);
  RGBForeColor(&keep);
  Rect icon;
  SetRect(&icon, 0, 0, 16, 16);
  PlotIconID(&icon, kAlignAbsoluteCenter, kTransformNone, 255);
}

void DrawSwatch(const Rect& r, const RGBColor& colour) {
  Rect inside = r;
  InsetRect(&inside, 1, 1);
  RGBForeColor(&colour);
  PaintRect(&inside);
  // The foreground colour stays black on return.
  RGBForeColor(&kBlack);
  FrameRect(&r);
}

WindowDrawing::WindowDrawing(void* window) {
  GetPort(&saved_);
  SetPort(static_cast<WindowPtr>(window));
  GetForeColor(&fore_);
  GetPenState(&pen_);
  PenNormal();
}

WindowDrawing::~WindowDrawing() {
  // Pen and colour belong to the window's port, so they are restored before the former port
  // returns.
  SetPenState(&pen_);
  RGBForeColor(&fore_);
  SetPort(saved_);
}

std::string FormatCount10(double value) {
  // Halves round upward: 2.5 gives 3, -2.5 gives -2. The limit keeps the cast to int in range.
  const double rounded = std::floor(value + 0.5);
  if (!std::isfinite(rounded) || std::fabs(rounded) >= 1e9) return "         *";
  char text[32];
  std::snprintf(text, sizeof text, "%10d", static_cast<int>(rounded));
  return text;
}
