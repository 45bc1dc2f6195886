// Pixel read-back and event pumping for scripted use (see scripted.h); the
// input and menu parts live beside the state they touch, in events.cpp and
// menus.cpp.
#include "toolbox/scripted.h"

#include <X11/Xutil.h>

#include "toolbox/kit_private.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

// Row by row from the top, so pixel (i, j) of the rectangle lands at index j * w + i. The vector
// is emptied first, so a failure here leaves it empty. Callers check the bounds beforehand, since
// XGetImage raises a BadMatch error for a rectangle reaching outside the drawable.
bool ReadImage(Drawable d, int x, int y, int w, int h, std::vector<RGBColor>* pixels) {
  pixels->clear();
  if (!KitReady() || w <= 0 || h <= 0) return false;
  XImage* img = XGetImage(Kit().display, d, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                          ZPixmap);
  if (!img) return false;
  // The cast comes before the multiplication, so the product is not computed in int.
  pixels->reserve(static_cast<size_t>(w) * h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) pixels->push_back(ColorOfPixel(XGetPixel(img, i, j)));
  XDestroyImage(img);
  return true;
}

}  // namespace

void ScriptPump(int ms) { PumpXEvents(ms); }

bool ScriptReadScreenPixels(WindowPtr w, const Rect& local, std::vector<RGBColor>* pixels) {
  if (!IsValidWindow(w) || !w->canvas || !XtIsRealized(w->canvas)) return false;
  FlushAllPorts();
  XSync(Kit().display, False);
  // Read through the root window, so that whatever covers the window shows.
  Rect g = local;
  // Local to global: with portRect.left 10 and globalOrigin.h 200, local 15 becomes 205.
  OffsetRect(&g, w->globalOrigin.h - w->portRect.left, w->globalOrigin.v - w->portRect.top);
  return ScriptReadRootPixels(g, pixels);
}

bool ReadPortPixels(GrafPtr p, const Rect& local, std::vector<RGBColor>* pixels) {
  if (!p || !p->pixmap) return false;
  Rect r = local;
  OffsetRect(&r, -p->portRect.left, -p->portRect.top);
  // A rectangle partly outside the pixmap is refused whole, not clipped, and the caller's vector
  // keeps its old contents.
  if (r.left < 0 || r.top < 0 || r.right > p->width || r.bottom > p->height) return false;
  return ReadImage(p->pixmap, r.left, r.top, r.right - r.left, r.bottom - r.top, pixels);
}

bool ScriptReadPortPixels(GrafPtr p, const Rect& local, std::vector<RGBColor>* pixels) {
  return ReadPortPixels(p, local, pixels);
}

bool ScriptReadRootPixels(const Rect& g, std::vector<RGBColor>* pixels) {
  if (!KitReady()) return false;
  XSync(Kit().display, False);
  // A window hanging partly off the screen can therefore be read only where it is on it.
  if (g.left < 0 || g.top < 0 || g.right > Kit().screenWidth || g.bottom > Kit().screenHeight) return false;
  return ReadImage(Kit().root, g.left, g.top, g.right - g.left, g.bottom - g.top, pixels);
}
