// The Toolbox layer's value types and constants beyond the plain rectangles,
// points and colours of toolbox/values.h: event records, patterns, handles
// of the managers, four-character codes, and the rectangle helpers every
// caller of the layer uses. All strings handed to the layer are C strings
// in UTF-8 (the layer converts at its edge); coordinates are 16-bit.
#pragma once

#include <cstdint>

#include "toolbox/values.h"

using OSErr = int16_t;
using OSType = uint32_t;
using ResType = uint32_t;

constexpr OSErr noErr = 0;
constexpr OSErr resNotFound = -192;
constexpr OSErr memFullErr = -108;
constexpr OSErr paramErr = -50;

// A four-character code, first character in the high byte: FourCC("MENU").
constexpr uint32_t FourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// An 8 x 8 one-bit pattern, row 0 first, bit 7 of a row is its left pixel.
struct Pattern {
  uint8_t pat[8];
};

struct PenState {
  Point pnLoc;
  Point pnSize;
  int16_t pnMode = 8;
  Pattern pnPat;
};

// Ports, windows, menus and cursors are the layer's own records, reached
// through these pointers only (see the managers' headers).
struct GrafPort;
using GrafPtr = GrafPort*;
using CGrafPtr = GrafPort*;
using WindowPtr = GrafPort*;
using WindowRef = GrafPort*;

// --- Rectangle and point helpers -------------------------------------------
void SetRect(Rect* r, int left, int top, int right, int bottom);
void OffsetRect(Rect* r, int dh, int dv);
void InsetRect(Rect* r, int dh, int dv);
bool SectRect(const Rect* a, const Rect* b, Rect* out);   // false when empty
void UnionRect(const Rect* a, const Rect* b, Rect* out);  // an empty rect adds nothing
bool EmptyRect(const Rect* r);
bool EqualRect(const Rect* a, const Rect* b);
bool PtInRect(Point p, const Rect* r);                    // bottom and right excluded
void SetPt(Point* p, int h, int v);
