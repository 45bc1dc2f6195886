// Icons: the ICON resources of the resource text, drawn by PlotIconID. An
// icon is a small pixel picture written out in its resource:
//
//   ICON 301 "translate"
//     size 32 32
//     color k 000000        # a character and its colour, hex RGB
//     row ....kk....        # one row per line, '.' transparent
//   end
//
// Icons are centred in the rectangle given (and clipped by it). The
// disabled transform draws each colour halfway to white, the selected one
// darkens it by a third. A malformed icon is drawn as far as it is readable
// and never read out of its rows.
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "toolbox/kit_private.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"

namespace {

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<std::string> rows;
  std::map<char, RGBColor> colors;
};

std::map<int, IconImage> gIcons;

bool ParseIcon(const ResourceRecord& res, IconImage* icon) {
  for (const std::string& line : res.lines) {
    std::vector<std::string> w;
    if (!SplitResourceLine(line, &w) || w.empty()) continue;
    if (w[0] == "size" && w.size() == 3) {
      icon->width = std::clamp(std::atoi(w[1].c_str()), 0, 256);
      icon->height = std::clamp(std::atoi(w[2].c_str()), 0, 256);
    } else if (w[0] == "color" && w.size() >= 3 && w[1].size() == 1 && w[2].size() == 6) {
      unsigned long v = std::strtoul(w[2].c_str(), nullptr, 16);
      RGBColor c;
      c.red = static_cast<uint16_t>(((v >> 16) & 0xFF) * 257);
      c.green = static_cast<uint16_t>(((v >> 8) & 0xFF) * 257);
      c.blue = static_cast<uint16_t>((v & 0xFF) * 257);
      icon->colors[w[1][0]] = c;
    } else if (w[0] == "row" && w.size() == 2) {
      icon->rows.push_back(w[1]);
    }
  }
  return icon->width > 0 && icon->height > 0;
}

const IconImage* IconFor(int id) {
  auto it = gIcons.find(id);
  if (it != gIcons.end()) return &it->second;
  ResourceHandle res = GetResource(FourCC("ICON"), id);
  if (!res) return nullptr;
  IconImage icon;
  if (!ParseIcon(*res, &icon)) return nullptr;
  return &gIcons.emplace(id, std::move(icon)).first->second;
}

RGBColor Transformed(RGBColor c, int transform) {
  if ((transform & 0xFF) == kTransformDisabled) {
    c.red = static_cast<uint16_t>((c.red + 65535u) / 2);
    c.green = static_cast<uint16_t>((c.green + 65535u) / 2);
    c.blue = static_cast<uint16_t>((c.blue + 65535u) / 2);
  }
  if (transform & kTransformSelected) {
    c.red = static_cast<uint16_t>(c.red * 2u / 3);
    c.green = static_cast<uint16_t>(c.green * 2u / 3);
    c.blue = static_cast<uint16_t>(c.blue * 2u / 3);
  }
  return c;
}

}  // namespace

OSErr PlotIconID(const Rect* r, int16_t /*alignment*/, int16_t transform, int16_t id) {
  const IconImage* icon = IconFor(id);
  if (!icon) return resNotFound;
  GrafPtr p = CurrentPort();
  if (!p || !p->pixmap || !KitReady() || p->pnVis != 0) return noErr;
  int left = r->left + ((r->right - r->left) - icon->width) / 2;
  int top = r->top + ((r->bottom - r->top) - icon->height) / 2;
  Rect area, clip;
  SetRect(&area, left, top, left + icon->width, top + icon->height);
  if (!SectRect(&area, r, &clip) || !SectRect(&clip, &p->clipRect, &clip) || !SectRect(&clip, &p->visRect, &clip) ||
      !SectRect(&clip, &p->portRect, &clip))
    return noErr;
  Display* d = Kit().display;
  XRectangle xr{static_cast<short>(clip.left - p->portRect.left), static_cast<short>(clip.top - p->portRect.top),
                static_cast<unsigned short>(clip.right - clip.left),
                static_cast<unsigned short>(clip.bottom - clip.top)};
  XSetClipRectangles(d, p->gc, 0, 0, &xr, 1, Unsorted);
  XSetFunction(d, p->gc, GXcopy);
  XSetFillStyle(d, p->gc, FillSolid);
  for (const auto& [ch, color] : icon->colors) {
    std::vector<XPoint> points;
    for (int y = 0; y < icon->height && y < static_cast<int>(icon->rows.size()); ++y) {
      const std::string& row = icon->rows[y];
      for (int x = 0; x < icon->width && x < static_cast<int>(row.size()); ++x) {
        if (row[x] != ch) continue;
        points.push_back(XPoint{static_cast<short>(left + x - p->portRect.left),
                                static_cast<short>(top + y - p->portRect.top)});
      }
    }
    if (points.empty()) continue;
    XSetForeground(d, p->gc, PixelOfColor(Transformed(color, transform)));
    XDrawPoints(d, p->pixmap, p->gc, points.data(), static_cast<int>(points.size()), CoordModeOrigin);
  }
  MarkScreenDirty(p, xr.x, xr.y, xr.width, xr.height);
  return noErr;
}

void ForgetIcons() { gIcons.clear(); }
