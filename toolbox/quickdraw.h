// QuickDraw: drawing into ports in local coordinates (vertical first in
// points, rectangles top-left-bottom-right with bottom and right outside).
// Every port has its own pixmap; a window's pixmap is its backing store (see
// toolbox/windows.h). The pen hangs below and to the right of its location,
// as the classic model has it; text is drawn on the baseline at the pen.
//
// Fonts: the system font (0) and the application font (1, 3) are a
// proportional sans-serif, "Monaco" (4) and "Courier" (22) a monospace font;
// sizes are pixels (9 to 12 are the sizes the program uses); bold is drawn
// from a bold face or, where none is installed, by a second pass one pixel
// to the right. Text is UTF-8 and shown in Latin-1; characters outside it
// show as '?', and the ellipsis as three dots.
//
// Colours: 16-bit components. Color2Index gives every distinct colour its
// own index for the run of the program (a palette that grows), so that
// Index2Color(Color2Index(c)) is always c exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/types.h"

// Transfer modes.
constexpr int16_t srcCopy = 0, srcOr = 1, srcXor = 2, srcBic = 3;
constexpr int16_t patCopy = 8, patOr = 9, patXor = 10, patBic = 11, notPatCopy = 12;

// Font numbers and faces.
constexpr int16_t systemFont = 0, applFont = 1, kFontIDGeneva = 3, kFontIDMonaco = 4,
                  kFontIDTimes = 20, kFontIDHelvetica = 21, kFontIDCourier = 22;
constexpr int16_t normal = 0, bold = 1, italic = 2, underline = 4;

extern const Pattern kBlackPattern;
extern const Pattern kWhitePattern;
extern const Pattern kGrayPattern;       // 50 % checkerboard
extern const Pattern kLightGrayPattern;  // 25 %
extern const Pattern kDarkGrayPattern;   // 75 %

struct FontInfo {
  int16_t ascent = 0;
  int16_t descent = 0;
  int16_t widMax = 0;
  int16_t leading = 0;
};

// Ports.
void SetPort(GrafPtr port);
void GetPort(GrafPtr* port);
GrafPtr CurrentPort();
void GetGWorld(CGrafPtr* port, void** device);  // device is always null
void SetGWorld(CGrafPtr port, void* device);
void SetOrigin(int h, int v);
void ClipRect(const Rect* r);
void GetClip(Rect* r);
void GetPortBounds(GrafPtr port, Rect* r);
void GlobalToLocal(Point* p);
void LocalToGlobal(Point* p);
// An offscreen port of the given size, white, origin 0; null when X refuses.
GrafPtr NewOffscreenPort(int width, int height);
void DisposeOffscreenPort(GrafPtr port);
// Copies srcRect of src to dstRect of dst (same size; the smaller one wins).
void CopyPortBits(GrafPtr src, GrafPtr dst, const Rect* srcRect, const Rect* dstRect);
// The pixels of a rectangle (local coordinates) of a port's pixmap, rows top
// to bottom; false when the rectangle is not wholly inside the port.
bool ReadPortPixels(GrafPtr port, const Rect& local, std::vector<RGBColor>* pixels);

// Pen.
void MoveTo(int h, int v);
void Move(int dh, int dv);
void LineTo(int h, int v);
void Line(int dh, int dv);
void GetPen(Point* p);
void PenSize(int width, int height);
void PenMode(int mode);
void PenPat(const Pattern* pat);
void PenNormal();
void HidePen();
void ShowPen();
void GetPenState(PenState* state);
void SetPenState(const PenState* state);

// Shapes.
void FrameRect(const Rect* r);
void PaintRect(const Rect* r);
void EraseRect(const Rect* r);
void InvertRect(const Rect* r);
void FillRect(const Rect* r, const Pattern* pat);
void FrameRoundRect(const Rect* r, int ovalWidth, int ovalHeight);
void PaintRoundRect(const Rect* r, int ovalWidth, int ovalHeight);
void EraseRoundRect(const Rect* r, int ovalWidth, int ovalHeight);
void InvertRoundRect(const Rect* r, int ovalWidth, int ovalHeight);
void FillRoundRect(const Rect* r, int ovalWidth, int ovalHeight, const Pattern* pat);
void FrameOval(const Rect* r);
void PaintOval(const Rect* r);
void EraseOval(const Rect* r);
void InvertOval(const Rect* r);
// Scrolls the bits inside r by dh, dv; the uncovered part is erased and
// returned in *uncovered when that is not null (it is not invalidated).
void ScrollRect(const Rect* r, int dh, int dv, Rect* uncovered);
void SetCPixel(int h, int v, const RGBColor* c);
void GetCPixel(int h, int v, RGBColor* c);

// Colours.
void RGBForeColor(const RGBColor* c);
void RGBBackColor(const RGBColor* c);
void GetForeColor(RGBColor* c);
void GetBackColor(RGBColor* c);
int32_t Color2Index(const RGBColor* c);
void Index2Color(int32_t index, RGBColor* c);  // an unknown index gives black

// Text.
void TextFont(int font);
void TextSize(int size);
void TextFace(int face);
void TextMode(int mode);
void DrawString(const char* text);
inline void DrawString(const std::string& text) { DrawString(text.c_str()); }
void DrawText(const char* text, int first, int count);
void DrawChar(char c);
int16_t StringWidth(const char* text);
inline int16_t StringWidth(const std::string& text) { return StringWidth(text.c_str()); }
int16_t TextWidth(const char* text, int first, int count);
int16_t CharWidth(char c);
void GetFontInfo(FontInfo* info);
void GetFNum(const char* name, int16_t* number);  // unknown names give the application font

// Icons: the ICON resources of the resource text (see toolbox/icons.cpp).
constexpr int16_t kAlignAbsoluteCenter = 0;
constexpr int16_t kTransformNone = 0;
constexpr int16_t kTransformDisabled = 1;
constexpr int16_t kTransformSelected = 0x4000;
// Draws icon id centred in r; resNotFound (nothing drawn) when there is none.
OSErr PlotIconID(const Rect* r, int16_t alignment, int16_t transform, int16_t id);
