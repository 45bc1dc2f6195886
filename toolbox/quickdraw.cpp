// QuickDraw over Xlib: ports with their own pixmaps, the pen, rectangles,
// round rectangles and ovals, ScrollRect and pixels. Patterns become X
// stipples (the solid patterns plain fills); transfer modes become GC
// functions. Drawing marks the touched area, and the area is copied from the
// pixmap to the window at the next event wait (FlushAllPorts), so a burst of
// drawing reaches the screen at once and an exposed window is refreshed from
// the pixmap without the program redrawing anything.
#include "toolbox/quickdraw.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "toolbox/kit_private.h"

// Routines that draw work on Kit().currentPort, taking pen, colours and clip from it, and most end
// in FillRectWith, FillRoundShape, FrameRoundShape or LineTo. These four keep one order: CanDraw,
// SetClip, SetPaint, the X requests on the port's pixmap, then Touch. Clip, function and fill
// style stay in the port's GC after a call, so a routine must set what it depends on before it
// draws. PX and PY turn local coordinates into pixmap ones. Touch only widens the port's dirty
// rectangle, which FlushPortToScreen later empties.
const Pattern kBlackPattern{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const Pattern kWhitePattern{{0, 0, 0, 0, 0, 0, 0, 0}};
const Pattern kGrayPattern{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
const Pattern kLightGrayPattern{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
const Pattern kDarkGrayPattern{{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

namespace {

// Holds one 8 by 8 bitmap per distinct pattern, so repeated fills create no new server resource.
// Entries stay until ReleasePatterns frees them.
std::map<uint64_t, Pixmap> gStipples;

// Packs the eight rows into exactly 64 bits with row 0 in the top byte, so two different patterns
// cannot share a key.
uint64_t PatternKey(const Pattern& p) {
  uint64_t k = 0;
  for (int i = 0; i < 8; ++i) k = (k << 8) | p.pat[i];
  return k;
}

bool IsSolid(const Pattern& p, uint8_t value) {
  for (int i = 0; i < 8; ++i)
    if (p.pat[i] != value) return false;
  return true;
}

// The returned bitmap belongs to the cache and is handed out again for the same pattern, so
// callers must not free it.
Pixmap StippleFor(const Pattern& p) {
  uint64_t key = PatternKey(p);
  auto it = gStipples.find(key);
  if (it != gStipples.end()) return it->second;
  // X bitmaps put the leftmost pixel in the low bit.
  char bits[8];
  for (int i = 0; i < 8; ++i) {
    uint8_t b = p.pat[i], r = 0;
    // Mirrors the row by moving bit j to 7 - j: 0xC0, the two leftmost pixels, becomes 0x03.
    for (int j = 0; j < 8; ++j) r |= ((b >> j) & 1) << (7 - j);
    bits[i] = static_cast<char>(r);
  }
  Pixmap pm = XCreateBitmapFromData(Kit().display, Kit().root, bits, 8, 8);
  gStipples[key] = pm;
  return pm;
}

GrafPtr Port() { return Kit().currentPort; }

// The null test comes before the member reads, so callers may pass a null port. pnVis must be
// exactly 0, which makes HidePen block the shape routines as well as lines.
bool CanDraw(GrafPtr p) { return KitReady() && p && p->pixmap && p->pnVis == 0; }

// Pixmap coordinates of a local point.
int PX(GrafPtr p, int h) { return h - p->portRect.left; }
// After SetOrigin(0, 100) portRect.top is 100, so local v 130 lands on pixmap row 30.
int PY(GrafPtr p, int v) { return v - p->portRect.top; }

// Sets the GC clip to clipRect ∩ visRect ∩ portRect (pixmap coordinates).
bool SetClip(GrafPtr p) {
  // On false nothing is visible and the GC still carries the clip of an earlier call, so the
  // caller must give up instead of drawing.
  Rect c;
  if (!SectRect(&p->clipRect, &p->visRect, &c)) return false;
  // SectRect builds its result in a local first, so c can be input and output at once. With c
  // spanning 10..300 and portRect 50..250 the result is 50..250, which becomes x 0 and width 200
  // in the pixmap.
  if (!SectRect(&c, &p->portRect, &c)) return false;
  XRectangle xr;
  xr.x = static_cast<short>(PX(p, c.left));
  xr.y = static_cast<short>(PY(p, c.top));
  xr.width = static_cast<unsigned short>(c.right - c.left);
  xr.height = static_cast<unsigned short>(c.bottom - c.top);
  XSetClipRectangles(Kit().display, p->gc, 0, 0, &xr, 1, Unsorted);
  return true;
}

// Prepares the GC to paint with pattern pat in transfer mode mode.
void SetPaint(GrafPtr p, const Pattern& pat, int mode) {
  Display* d = Kit().display;
  GC gc = p->gc;
  unsigned long fg = PixelOfColor(p->fgColor), bg = PixelOfColor(p->bgColor);
  // Modes 8 to 11 reduce to 0 to 3, the same values as the src modes. notPatCopy, 12, reduces to 4
  // and is recognised by notPat instead.
  int m = mode & 7;  // patCopy family and srcCopy family share the low bits
  bool notPat = mode == notPatCopy;
  XSetPlaneMask(d, gc, AllPlanes);
  XSetFunction(d, gc, GXcopy);
  // GXinvert ignores the source colour, so no foreground is set here. Painting the same pixels a
  // second time restores them.
  if (m == 2) {  // xor: invert where the pattern is set
    XSetFunction(d, gc, GXinvert);
    if (IsSolid(pat, 0xFF)) {
      XSetFillStyle(d, gc, FillSolid);
    } else {
      XSetStipple(d, gc, StippleFor(pat));
      XSetTSOrigin(d, gc, 0, 0);
      XSetFillStyle(d, gc, FillStippled);
    }
    return;
  }
  if (m == 3) fg = bg;  // bic: clear to the background where set
  if (notPat) std::swap(fg, bg);
  bool solidOn = IsSolid(pat, 0xFF), solidOff = IsSolid(pat, 0);
  if (m == 0 && !notPat) {  // copy
    if (solidOn || solidOff) {
      // FillSolid looks only at the foreground, so an all-clear pattern is painted by making the
      // background colour the foreground.
      XSetForeground(d, gc, solidOn ? fg : bg);
      XSetFillStyle(d, gc, FillSolid);
    } else {
      XSetForeground(d, gc, fg);
      XSetBackground(d, gc, bg);
      XSetStipple(d, gc, StippleFor(pat));
      // Anchors the pattern to local coordinates, so adjoining fills line up after the origin
      // moves. With portRect.left 3, -3 & 7 is 5, and pixmap column 5 is local 8, a multiple of 8.
      XSetTSOrigin(d, gc, -p->portRect.left & 7, -p->portRect.top & 7);
      XSetFillStyle(d, gc, FillOpaqueStippled);
    }
    return;
  }
  if (notPat) {
    XSetForeground(d, gc, fg);
    XSetBackground(d, gc, bg);
    XSetStipple(d, gc, StippleFor(pat));
    // The colours were swapped above, so set bits take the port's background colour and clear bits
    // its foreground. For a solid pattern the next two lines choose which of the two becomes the
    // single fill colour.
    XSetFillStyle(d, gc, solidOn || solidOff ? FillSolid : FillOpaqueStippled);
    if (solidOn) XSetForeground(d, gc, fg);
    if (solidOff) XSetForeground(d, gc, bg);
    return;
  }
  // or, bic: only where the pattern is set
  XSetForeground(d, gc, fg);
  if (solidOn) {
    XSetFillStyle(d, gc, FillSolid);
  } else {
    XSetStipple(d, gc, StippleFor(pat));
    XSetTSOrigin(d, gc, 0, 0);
    XSetFillStyle(d, gc, FillStippled);
  }
  // An all-clear pattern selects no pixels in these modes, so the request is turned into a no-op.
  // The next SetPaint puts the function back to copy.
  if (solidOff) XSetFunction(d, gc, GXnoop);
}

void Touch(GrafPtr p, int x, int y, int w, int h) { MarkScreenDirty(p, x, y, w, h); }

void FillRectWith(GrafPtr p, const Rect& r, const Pattern& pat, int mode) {
  // Empty and inverted rectangles must stop here: X takes unsigned sizes, so a width of -1 would
  // turn into a huge one.
  if (!CanDraw(p) || r.right <= r.left || r.bottom <= r.top) return;
  if (!SetClip(p)) return;
  SetPaint(p, pat, mode);
  int x = PX(p, r.left), y = PY(p, r.top), w = r.right - r.left, h = r.bottom - r.top;
  XFillRectangle(Kit().display, p->pixmap, p->gc, x, y, w, h);
  // Marks the whole rectangle, even parts the clip cut off. That costs some extra repainting but
  // cannot miss a changed pixel.
  Touch(p, x, y, w, h);
}

enum class Shape { kRound, kOval };

// Fills a round rectangle (or an oval) of r with arcs and rectangles.
void FillRoundShape(GrafPtr p, const Rect& r, int ow, int oh, const Pattern& pat, int mode) {
  if (!CanDraw(p) || r.right <= r.left || r.bottom <= r.top) return;
  if (!SetClip(p)) return;
  SetPaint(p, pat, mode);
  Display* d = Kit().display;
  int x = PX(p, r.left), y = PY(p, r.top), w = r.right - r.left, h = r.bottom - r.top;
  ow = std::clamp(ow, 0, w);
  oh = std::clamp(oh, 0, h);
  // A corner diameter of 0 or 1 halves to radius 0, so there is nothing to round.
  if (ow <= 1 || oh <= 1) {
    XFillRectangle(d, p->pixmap, p->gc, x, y, w, h);
  } else if (ow >= w && oh >= h) {
    XFillArc(d, p->pixmap, p->gc, x, y, w, h, 0, 360 * 64);
  } else {
    // Corners as quarter arcs, the rest as two crossing rectangles; with the
    // xor mode overlaps would cancel, so draw disjoint pieces.
    int rw = ow / 2, rh = oh / 2;
    // With w 20 and ow 8, rw is 4: this piece is 12 wide and full height, and the two side pieces
    // cover 4 columns each between the corners.
    XFillRectangle(d, p->pixmap, p->gc, x + rw, y, w - 2 * rw, h);
    XFillRectangle(d, p->pixmap, p->gc, x, y + rh, rw, h - 2 * rh);
    XFillRectangle(d, p->pixmap, p->gc, x + w - rw, y + rh, rw, h - 2 * rh);
    XSetArcMode(d, p->gc, ArcPieSlice);
    // X counts angles in 64ths of a degree, counterclockwise from three o'clock, so 90 to 180
    // degrees is the top left quarter. The box given is that of the whole corner oval, 2 * rw by 2
    // * rh, of which one quarter is filled.
    XFillArc(d, p->pixmap, p->gc, x, y, 2 * rw, 2 * rh, 90 * 64, 90 * 64);
    XFillArc(d, p->pixmap, p->gc, x + w - 2 * rw, y, 2 * rw, 2 * rh, 0, 90 * 64);
    XFillArc(d, p->pixmap, p->gc, x, y + h - 2 * rh, 2 * rw, 2 * rh, 180 * 64, 90 * 64);
    XFillArc(d, p->pixmap, p->gc, x + w - 2 * rw, y + h - 2 * rh, 2 * rw, 2 * rh, 270 * 64, 90 * 64);
  }
  Touch(p, x, y, w, h);
}

void FrameRoundShape(GrafPtr p, const Rect& r, int ow, int oh) {
  if (!CanDraw(p) || r.right <= r.left || r.bottom <= r.top) return;
  if (!SetClip(p)) return;
  SetPaint(p, p->pnPat, p->pnMode);
  Display* d = Kit().display;
  int pw = std::max<int>(1, p->pnSize.h);
  int x = PX(p, r.left), y = PY(p, r.top), w = r.right - r.left, h = r.bottom - r.top;
  ow = std::clamp(ow, 0, w);
  oh = std::clamp(oh, 0, h);
  // Line width 0 asks X for its quick one-pixel line.
  XSetLineAttributes(d, p->gc, pw > 1 ? pw : 0, LineSolid, CapButt, JoinMiter);
  // The pen stays inside the shape: inset the path by half the pen.
  int in = pw / 2;
  // An outline reaches one pixel further than its stated size. With w 10 and a one-pixel pen, aw
  // is 9 and the path runs from x to x + 9, the last column inside r.
  int ax = x + in, ay = y + in, aw = w - pw, ah = h - pw;
  if (ow >= w && oh >= h) {
    XDrawArc(d, p->pixmap, p->gc, ax, ay, aw, ah, 0, 360 * 64);
  } else {
    int rw = std::max(1, ow / 2), rh = std::max(1, oh / 2);
    XDrawLine(d, p->pixmap, p->gc, ax + rw, ay, ax + aw - rw, ay);
    XDrawLine(d, p->pixmap, p->gc, ax + rw, ay + ah, ax + aw - rw, ay + ah);
    XDrawLine(d, p->pixmap, p->gc, ax, ay + rh, ax, ay + ah - rh);
    XDrawLine(d, p->pixmap, p->gc, ax + aw, ay + rh, ax + aw, ay + ah - rh);
    XDrawArc(d, p->pixmap, p->gc, ax, ay, 2 * rw, 2 * rh, 90 * 64, 90 * 64);
    XDrawArc(d, p->pixmap, p->gc, ax + aw - 2 * rw, ay, 2 * rw, 2 * rh, 0, 90 * 64);
    XDrawArc(d, p->pixmap, p->gc, ax, ay + ah - 2 * rh, 2 * rw, 2 * rh, 180 * 64, 90 * 64);
    XDrawArc(d, p->pixmap, p->gc, ax + aw - 2 * rw, ay + ah - 2 * rh, 2 * rw, 2 * rh, 270 * 64, 90 * 64);
  }
  // Goes back to thin lines because LineTo draws its sloped lines with the same GC and sets no
  // width itself.
  XSetLineAttributes(d, p->gc, 0, LineSolid, CapButt, JoinMiter);
  Touch(p, x, y, w, h);
}

}  // namespace

// --- Rectangle helpers -----------------------------------------------------

void SetRect(Rect* r, int left, int top, int right, int bottom) {
  // Callers compute in int and the values are narrowed only here, so results must fit 16 bits or
  // they wrap.
  r->left = static_cast<int16_t>(left);
  r->top = static_cast<int16_t>(top);
  r->right = static_cast<int16_t>(right);
  r->bottom = static_cast<int16_t>(bottom);
}
void OffsetRect(Rect* r, int dh, int dv) { SetRect(r, r->left + dh, r->top + dv, r->right + dh, r->bottom + dv); }
void InsetRect(Rect* r, int dh, int dv) {
  SetRect(r, r->left + dh, r->top + dv, r->right - dh, r->bottom - dv);
  // An inset that uses up the rectangle gives all zeros, not an inverted one: a width of 10 inset
  // by 5 leaves left equal to right and is cleared.
  if (EmptyRect(r)) SetRect(r, 0, 0, 0, 0);
}
bool EmptyRect(const Rect* r) { return r->right <= r->left || r->bottom <= r->top; }
bool EqualRect(const Rect* a, const Rect* b) { return *a == *b; }
bool SectRect(const Rect* a, const Rect* b, Rect* out) {
  Rect r;
  SetRect(&r, std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
          std::min(a->bottom, b->bottom));
  // Rectangles that only share an edge do not intersect: 0..10 and 10..20 give left 10 and right
  // 10, which is empty.
  if (EmptyRect(&r)) {
    SetRect(out, 0, 0, 0, 0);
    return false;
  }
  *out = r;
  return true;
}
void UnionRect(const Rect* a, const Rect* b, Rect* out) {
  // An empty operand is ignored, since its zero corner would otherwise stretch the union to the
  // origin. MarkScreenDirty relies on this when screenDirty starts out empty.
  if (EmptyRect(a)) {
    *out = *b;
    return;
  }
  if (EmptyRect(b)) {
    *out = *a;
    return;
  }
  Rect r;
  SetRect(&r, std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
          std::max(a->bottom, b->bottom));
  *out = r;
}
bool PtInRect(Point p, const Rect* r) { return p.h >= r->left && p.h < r->right && p.v >= r->top && p.v < r->bottom; }
void SetPt(Point* p, int h, int v) {
  p->h = static_cast<int16_t>(h);
  p->v = static_cast<int16_t>(v);
}

// --- Port storage (used by windows.cpp too) ---------------------------------

GrafPtr NewPortOfSize(int width, int height) {
  if (!KitReady()) return nullptr;
  // X rejects pixmaps with a zero side, so the size is raised to at least 1 by 1.
  width = std::max(1, width);
  height = std::max(1, height);
  auto* p = new GrafPort;
  p->pixmap = XCreatePixmap(Kit().display, Kit().root, width, height, Kit().depth);
  p->gc = XCreateGC(Kit().display, p->pixmap, 0, nullptr);
  // Stops XCopyArea from queueing exposure events for each copy made with this GC.
  XSetGraphicsExposures(Kit().display, p->gc, False);
  p->width = width;
  p->height = height;
  SetRect(&p->portRect, 0, 0, width, height);
  // This wide-open clip is also the value SetOrigin recognises as not to be shifted. SetClip cuts
  // it down to portRect when drawing.
  SetRect(&p->clipRect, -32767, -32767, 32767, 32767);
  p->visRect = p->clipRect;
  XSetForeground(Kit().display, p->gc, PixelOfColor(p->bgColor));
  XFillRectangle(Kit().display, p->pixmap, p->gc, 0, 0, width, height);
  // SetPort accepts only ports in this set. The new port does not become current by itself.
  Kit().livePorts.insert(p);
  return p;
}

// Frees the X resources and unregisters the port but leaves the GrafPort object to its owner;
// DisposeOffscreenPort deletes it afterwards.
void DisposePortStorage(GrafPtr p) {
  if (!p) return;
  if (Kit().display) {
    if (p->gc) XFreeGC(Kit().display, p->gc);
    if (p->pixmap) XFreePixmap(Kit().display, p->pixmap);
  }
  p->gc = nullptr;
  p->pixmap = 0;
  // The current port must not keep pointing at a dead one, so it falls back to the screen port, or
  // to null when the screen port itself is going.
  if (Kit().currentPort == p) Kit().currentPort = Kit().screenPort != p ? Kit().screenPort : nullptr;
  Kit().livePorts.erase(p);
}

void ResizePortStorage(GrafPtr p, int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  Display* d = Kit().display;
  Pixmap pm = XCreatePixmap(d, Kit().root, width, height, Kit().depth);
  // The GC may still hold the clip and paint mode of the last drawing, which would leave parts of
  // the new pixmap unfilled. The port must have a live GC and pixmap here, as neither is checked.
  XSetClipMask(d, p->gc, None);
  XSetFunction(d, p->gc, GXcopy);
  XSetFillStyle(d, p->gc, FillSolid);
  XSetForeground(d, p->gc, PixelOfColor(p->bgColor));
  XFillRectangle(d, pm, p->gc, 0, 0, width, height);
  // Keeps the overlapping top left part of the old picture. Growing from 100 to 150 wide copies
  // 100 columns and leaves 50 in the background colour.
  XCopyArea(d, p->pixmap, pm, p->gc, 0, 0, std::min(width, p->width), std::min(height, p->height), 0, 0);
  XFreePixmap(d, p->pixmap);
  p->pixmap = pm;
  p->width = width;
  p->height = height;
  // Only the right and bottom edges move, so an origin set by SetOrigin survives the resize.
  p->portRect.right = static_cast<int16_t>(p->portRect.left + width);
  p->portRect.bottom = static_cast<int16_t>(p->portRect.top + height);
}

void MarkScreenDirty(GrafPtr p, int x, int y, int w, int h) {
  if (!p->isWindow) return;
  Rect r;
  // Takes pixmap coordinates, not local ones, and trims them to the pixmap.
  SetRect(&r, std::max(0, x), std::max(0, y), std::min(p->width, x + w), std::min(p->height, y + h));
  if (EmptyRect(&r)) return;
  // One bounding box is kept per port, so two small marks in opposite corners cause the whole port
  // to be refreshed.
  UnionRect(&p->screenDirty, &r, &p->screenDirty);
}

void FlushPortToScreen(GrafPtr p) {
  // The empty test matters beyond saving work: XClearArea reads a zero width or height as reaching
  // to the window's edge.
  if (!p || !p->isWindow || EmptyRect(&p->screenDirty)) return;
  Rect r = p->screenDirty;
  // The mark is dropped even when the canvas is not realized yet, since its first expose shows the
  // pixmap anyway.
  SetRect(&p->screenDirty, 0, 0, 0, 0);
  if (!p->canvas || !XtIsRealized(p->canvas)) return;
  // The canvas's background is the pixmap itself: clearing an area repaints
  // it from the pixmap, on screen and in any later expose alike.
  XClearArea(Kit().display, XtWindow(p->canvas), r.left, r.top, r.right - r.left, r.bottom - r.top, False);
}

void FlushAllPorts() {
  if (!KitReady()) return;
  for (GrafPtr w : Kit().windows) FlushPortToScreen(w);
  XFlush(Kit().display);
}

// --- Ports -----------------------------------------------------------------

void SetPort(GrafPtr port) {
  // A port whose window was closed meanwhile (saved, then set back) is
  // refused: the current port stays where the disposal left it.
  if (port && Kit().livePorts.contains(port)) Kit().currentPort = port;
}
void GetPort(GrafPtr* port) { *port = Kit().currentPort; }
GrafPtr CurrentPort() { return Kit().currentPort; }
void GetGWorld(CGrafPtr* port, void** device) {
  *port = Kit().currentPort;
  if (device) *device = nullptr;
}
void SetGWorld(CGrafPtr port, void*) { SetPort(port); }

void SetOrigin(int h, int v) {
  GrafPtr p = Port();
  if (!p) return;
  // The origin changes only the numbering of pixels, not the picture. SetOrigin(0, 100) from
  // origin 0 gives dv 100, and local v 100 now names pixmap row 0.
  int dh = h - p->portRect.left, dv = v - p->portRect.top;
  OffsetRect(&p->portRect, dh, dv);
  // The clip stays on the same pixels, as the visible part does.
  if (p->clipRect.left > -32767) OffsetRect(&p->clipRect, dh, dv);
  // A wide-open rectangle is left alone because shifting would wrap it: moved by 10, the right
  // edge 32767 becomes -32759, left of the new left edge, and nothing would draw.
  if (p->visRect.left > -32767) OffsetRect(&p->visRect, dh, dv);
}

void ClipRect(const Rect* r) {
  if (Port()) Port()->clipRect = *r;
}
void GetClip(Rect* r) {
  if (Port()) *r = Port()->clipRect;
}
void GetPortBounds(GrafPtr port, Rect* r) {
  if (port) *r = port->portRect;
}

void GlobalToLocal(Point* pt) {
  GrafPtr p = Port();
  if (!p || !p->isWindow) return;
  // With globalOrigin.h 200 and portRect.left 50, global 230 becomes local 80; LocalToGlobal turns
  // 80 back into 230. Points are left unchanged for offscreen ports, which have no place on
  // screen.
  pt->h = static_cast<int16_t>(pt->h - p->globalOrigin.h + p->portRect.left);
  pt->v = static_cast<int16_t>(pt->v - p->globalOrigin.v + p->portRect.top);
}
void LocalToGlobal(Point* pt) {
  GrafPtr p = Port();
  if (!p || !p->isWindow) return;
  pt->h = static_cast<int16_t>(pt->h + p->globalOrigin.h - p->portRect.left);
  pt->v = static_cast<int16_t>(pt->v + p->globalOrigin.v - p->portRect.top);
}

GrafPtr NewOffscreenPort(int width, int height) { return NewPortOfSize(width, height); }
void DisposeOffscreenPort(GrafPtr port) {
  // Window ports are refused here.
  if (!port || port->isWindow) return;
  DisposePortStorage(port);
  delete port;
}

void CopyPortBits(GrafPtr src, GrafPtr dst, const Rect* sr, const Rect* dr) {
  if (!KitReady() || !src || !dst || !src->pixmap || !dst->pixmap) return;
  // Nothing is scaled: the top left corners are matched and the smaller width and height win. A
  // 100 wide source and an 80 wide destination copy 80 columns.
  int w = std::min(sr->right - sr->left, dr->right - dr->left);
  int h = std::min(sr->bottom - sr->top, dr->bottom - dr->top);
  if (w <= 0 || h <= 0) return;
  GrafPtr keep = Kit().currentPort;
  Kit().currentPort = dst;
  if (SetClip(dst)) {
    // XCopyArea obeys the GC's function, so an invert left by earlier xor drawing has to be
    // replaced first.
    XSetFunction(Kit().display, dst->gc, GXcopy);
    XSetFillStyle(Kit().display, dst->gc, FillSolid);
    int x = PX(dst, dr->left), y = PY(dst, dr->top);
    XCopyArea(Kit().display, src->pixmap, dst->pixmap, dst->gc, PX(src, sr->left), PY(src, sr->top), w, h, x, y);
    Touch(dst, x, y, w, h);
  }
  Kit().currentPort = keep;
}

// --- Pen -------------------------------------------------------------------

void MoveTo(int h, int v) {
  if (Port()) SetPt(&Port()->pnLoc, h, v);
}
void Move(int dh, int dv) {
  if (Port()) SetPt(&Port()->pnLoc, Port()->pnLoc.h + dh, Port()->pnLoc.v + dv);
}
void GetPen(Point* pt) {
  if (Port()) *pt = Port()->pnLoc;
}

void LineTo(int h, int v) {
  GrafPtr p = Port();
  if (!p) return;
  int h0 = p->pnLoc.h, v0 = p->pnLoc.v;
  // The pen moves before the drawing checks, so a hidden pen or an empty clip still leaves it at
  // the line's end.
  SetPt(&p->pnLoc, h, v);
  if (!CanDraw(p) || p->pnSize.h <= 0 || p->pnSize.v <= 0) return;
  if (!SetClip(p)) return;
  SetPaint(p, p->pnPat, p->pnMode);
  Display* d = Kit().display;
  int pw = p->pnSize.h, ph = p->pnSize.v;
  int x0 = PX(p, h0), y0 = PY(p, v0), x1 = PX(p, h), y1 = PY(p, v);
  if (x0 == x1 || y0 == y1) {
    // Straight lines: the pen's rectangle swept along the line.
    int x = std::min(x0, x1), y = std::min(y0, y1);
    // Both end points are covered: from 10 to 20 with a one-pixel pen gives a width of 11.
    int w = std::abs(x1 - x0) + pw, hgt = std::abs(y1 - y0) + ph;
    XFillRectangle(d, p->pixmap, p->gc, x, y, w, hgt);
    Touch(p, x, y, w, hgt);
    return;
  }
  // Sloped lines: the pen's corners traced by one-pixel lines (pens are small).
  bool xorMode = (p->pnMode & 7) == 2;
  // A 2 by 2 pen takes four passes, offset (0,0), (1,0), (0,1) and (1,1). Xor gets a single pass
  // because overlapping passes would invert pixels back.
  int passes = xorMode ? 1 : pw * ph;
  for (int i = 0; i < passes; ++i) {
    int dx = xorMode ? 0 : i % pw, dy = xorMode ? 0 : i / pw;
    XDrawLine(d, p->pixmap, p->gc, x0 + dx, y0 + dy, x1 + dx, y1 + dy);
  }
  Touch(p, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + pw, std::abs(y1 - y0) + ph);
}
void Line(int dh, int dv) {
  if (Port()) LineTo(Port()->pnLoc.h + dh, Port()->pnLoc.v + dv);
}

void PenSize(int width, int height) {
  if (Port()) SetPt(&Port()->pnSize, width, height);
}
void PenMode(int mode) {
  if (Port()) Port()->pnMode = static_cast<int16_t>(mode);
}
void PenPat(const Pattern* pat) {
  if (Port()) Port()->pnPat = *pat;
}
// Resets size, mode and pattern, but neither the pen's location nor its hide count.
void PenNormal() {
  GrafPtr p = Port();
  if (!p) return;
  SetPt(&p->pnSize, 1, 1);
  p->pnMode = patCopy;
  p->pnPat = kBlackPattern;
}
// A counter, not a flag, so hiding can nest. Each call must be paired with ShowPen, because
// CanDraw wants the count back at 0.
void HidePen() {
  if (Port()) ++Port()->pnVis;
}
void ShowPen() {
  if (Port()) --Port()->pnVis;
}
// The hide count is not part of the saved state, so restoring does not undo HidePen. Without a
// current port *s is left untouched.
void GetPenState(PenState* s) {
  GrafPtr p = Port();
  if (!p) return;
  s->pnLoc = p->pnLoc;
  s->pnSize = p->pnSize;
  s->pnMode = p->pnMode;
  s->pnPat = p->pnPat;
}
void SetPenState(const PenState* s) {
  GrafPtr p = Port();
  if (!p) return;
  p->pnLoc = s->pnLoc;
  p->pnSize = s->pnSize;
  p->pnMode = s->pnMode;
  p->pnPat = s->pnPat;
}

// --- Shapes ----------------------------------------------------------------

void FrameRect(const Rect* r) {
  GrafPtr p = Port();
  if (!p || EmptyRect(r)) return;
  int pw = p->pnSize.h, ph = p->pnSize.v;
  if (pw <= 0 || ph <= 0) return;
  // When the two edges would meet or overlap, the frame is the whole rectangle: a pen 2 wide fills
  // a rectangle 4 wide.
  if (2 * pw >= r->right - r->left || 2 * ph >= r->bottom - r->top) {
    FillRectWith(p, *r, p->pnPat, p->pnMode);
    return;
  }
  Rect e;
  SetRect(&e, r->left, r->top, r->right, r->top + ph);
  FillRectWith(p, e, p->pnPat, p->pnMode);
  SetRect(&e, r->left, r->bottom - ph, r->right, r->bottom);
  FillRectWith(p, e, p->pnPat, p->pnMode);
  // The sides start below the top strip and end above the bottom one, so no corner is painted
  // twice and xor frames stay whole. For 0..50 with a pen 2 high they run from 2 to 48.
  SetRect(&e, r->left, r->top + ph, r->left + pw, r->bottom - ph);
  FillRectWith(p, e, p->pnPat, p->pnMode);
  SetRect(&e, r->right - pw, r->top + ph, r->right, r->bottom - ph);
  FillRectWith(p, e, p->pnPat, p->pnMode);
}
void PaintRect(const Rect* r) {
  if (Port()) FillRectWith(Port(), *r, Port()->pnPat, Port()->pnMode);
}
// The all-clear pattern in copy mode paints the port's background colour, whatever the pen's own
// pattern and mode are.
void EraseRect(const Rect* r) {
  if (Port()) FillRectWith(Port(), *r, kWhitePattern, patCopy);
}
void InvertRect(const Rect* r) {
  if (Port()) FillRectWith(Port(), *r, kBlackPattern, patXor);
}
void FillRect(const Rect* r, const Pattern* pat) {
  if (Port()) FillRectWith(Port(), *r, *pat, patCopy);
}

void FrameRoundRect(const Rect* r, int ow, int oh) {
  if (Port()) FrameRoundShape(Port(), *r, ow, oh);
}
void PaintRoundRect(const Rect* r, int ow, int oh) {
  if (Port()) FillRoundShape(Port(), *r, ow, oh, Port()->pnPat, Port()->pnMode);
}
void EraseRoundRect(const Rect* r, int ow, int oh) {
  if (Port()) FillRoundShape(Port(), *r, ow, oh, kWhitePattern, patCopy);
}
void InvertRoundRect(const Rect* r, int ow, int oh) {
  if (Port()) FillRoundShape(Port(), *r, ow, oh, kBlackPattern, patXor);
}
void FillRoundRect(const Rect* r, int ow, int oh, const Pattern* pat) {
  if (Port()) FillRoundShape(Port(), *r, ow, oh, *pat, patCopy);
}
// Corner ovals as large as the rectangle itself make FrameRoundShape draw one full ellipse.
void FrameOval(const Rect* r) {
  if (Port()) FrameRoundShape(Port(), *r, r->right - r->left, r->bottom - r->top);
}
void PaintOval(const Rect* r) {
  if (Port()) FillRoundShape(Port(), *r, r->right - r->left, r->bottom - r->top, Port()->pnPat, Port()->pnMode);
}
void EraseOval(const Rect* r) {
  if (Port()) FillRoundShape(Port(), *r, r->right - r->left, r->bottom - r->top, kWhitePattern, patCopy);
}
void InvertOval(const Rect* r) {
  if (Port()) FillRoundShape(Port(), *r, r->right - r->left, r->bottom - r->top, kBlackPattern, patXor);
}

void ScrollRect(const Rect* r, int dh, int dv, Rect* uncovered) {
  GrafPtr p = Port();
  if (uncovered) SetRect(uncovered, 0, 0, 0, 0);
  if (!p || !CanDraw(p)) return;
  Rect area;
  if (!SectRect(r, &p->portRect, &area)) return;
  Display* d = Kit().display;
  int x = PX(p, area.left), y = PY(p, area.top), w = area.right - area.left, h = area.bottom - area.top;
  XSetClipMask(d, p->gc, None);
  XSetFunction(d, p->gc, GXcopy);
  XSetFillStyle(d, p->gc, FillSolid);
  // The copy starts past the bits that would leave the area. For a width of 100, dh -10 copies 90
  // columns from offset 10 to offset 0, and dh 10 copies them from 0 to 10.
  int sx = std::max(0, -dh), sy = std::max(0, -dv);
  int cw = w - std::abs(dh), ch = h - std::abs(dv);
  if (cw > 0 && ch > 0)
    XCopyArea(d, p->pixmap, p->pixmap, p->gc, x + sx, y + sy, cw, ch, x + std::max(0, dh), y + std::max(0, dv));
  // The strip the bits left behind is erased.
  Rect gone = area;
  // The sum is limited as an int before narrowing, so a scroll larger than the area erases just
  // the area: with 0..100 and dh 150 nothing is copied and right stays 100.
  if (dh > 0) gone.right = static_cast<int16_t>(std::min<int>(area.right, area.left + dh));
  if (dh < 0) gone.left = static_cast<int16_t>(std::max<int>(area.left, area.right + dh));
  if (dv > 0) gone.bottom = static_cast<int16_t>(std::min<int>(area.bottom, area.top + dv));
  if (dv < 0) gone.top = static_cast<int16_t>(std::max<int>(area.top, area.bottom + dv));
  if (dh != 0 && dv != 0) gone = area;  // diagonal scrolls: report the whole area
  if (dh != 0 || dv != 0) {
    FillRectWith(p, gone, kWhitePattern, patCopy);
    if (uncovered) *uncovered = gone;
  }
  Touch(p, x, y, w, h);
}

void SetCPixel(int h, int v, const RGBColor* c) {
  GrafPtr p = Port();
  if (!p || !CanDraw(p)) return;
  Point pt;
  SetPt(&pt, h, v);
  if (!PtInRect(pt, &p->portRect) || !SetClip(p)) return;
  // Bypasses SetPaint, so pen pattern and mode do not affect the pixel and the GC must be reset to
  // a plain copy here.
  XSetFunction(Kit().display, p->gc, GXcopy);
  XSetFillStyle(Kit().display, p->gc, FillSolid);
  XSetForeground(Kit().display, p->gc, PixelOfColor(*c));
  XDrawPoint(Kit().display, p->pixmap, p->gc, PX(p, h), PY(p, v));
  Touch(p, PX(p, h), PY(p, v), 1, 1);
}

void GetCPixel(int h, int v, RGBColor* c) {
  GrafPtr p = Port();
  *c = RGBColor{};
  if (!p || !p->pixmap || !KitReady()) return;
  Point pt;
  SetPt(&pt, h, v);
  // XGetImage fails with an X error when the request reaches outside the pixmap, so the point is
  // checked first. Points outside leave the default colour in *c.
  if (!PtInRect(pt, &p->portRect)) return;
  // Waits for a reply from the server, so reading many pixels this way is slow. Drawing requested
  // earlier is already included, as X handles a connection's requests in order.
  XImage* img = XGetImage(Kit().display, p->pixmap, PX(p, h), PY(p, v), 1, 1, AllPlanes, ZPixmap);
  if (!img) return;
  *c = ColorOfPixel(XGetPixel(img, 0, 0));
  XDestroyImage(img);
}

// The bitmaps belong to the display connection, so this has to run before it is closed. A pattern
// used afterwards is simply built again.
void ReleasePatterns() {
  for (auto& [key, pm] : gStipples)
    if (Kit().display) XFreePixmap(Kit().display, pm);
  gStipples.clear();
}
