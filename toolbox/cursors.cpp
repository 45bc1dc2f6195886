// Cursors from the CURS and crsr resources, made into X pixmap cursors (one
// bitmap for the shape, one for the mask) on first use; the arrow is the X
// "left_ptr". The current cursor is set on every layer window, the menu bar
// and the widgets registered by other subsystems.
#include "toolbox/cursors.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/kit_private.h"
#include "toolbox/resources.h"

// Reads 16x16 cursors from resource lines into bit rows, caches them by type and id, and makes the
// X cursor for each only when it must be shown. Load fills a record, XCursorOf chooses between
// blank, arrow and record, and ApplyEverywhere puts the choice on the realized widgets. The
// current handle and the hidden flag are kept apart, so a cursor set while hidden appears at the
// next ShowCursor. Handles point into the cache and are good only until ReleaseCursors empties it.
struct CursorRecord {
  ResType type = 0;
  int16_t id = 0;
  int hotV = 0;
  int hotH = 0;
  uint16_t data[16] = {};
  uint16_t mask[16] = {};
  RGBColor ink{0, 0, 0};
  RGBColor paper{65535, 65535, 65535};
  Cursor xcursor = 0;
};

namespace {

// Owns the records through pointers, so a handle given out stays put while the map grows.
std::map<std::pair<ResType, int16_t>, std::unique_ptr<CursorRecord>> gCursorCache;
CursHandle gCurrent = nullptr;
Cursor gArrow = 0;
Cursor gBlank = 0;
bool gHidden = false;
std::vector<Widget> gTracked;

// Multiplying by 257 spreads 0..255 over X's 0..65535: FF8000 gives 65535, 32896, 0.
RGBColor ParseHex(const std::string& s) {
  unsigned long v = std::strtoul(s.c_str(), nullptr, 16);
  return RGBColor{static_cast<uint16_t>(((v >> 16) & 0xFF) * 257), static_cast<uint16_t>(((v >> 8) & 0xFF) * 257),
                  static_cast<uint16_t>((v & 0xFF) * 257)};
}

// A missing resource is not cached, so a later call looks it up again.
CursHandle Load(ResType type, int16_t id) {
  auto key = std::make_pair(type, id);
  auto it = gCursorCache.find(key);
  if (it != gCursorCache.end()) return it->second.get();
  ResourceHandle res = GetResource(type, id);
  if (!res) return nullptr;
  auto c = std::make_unique<CursorRecord>();
  c->type = type;
  c->id = id;
  int row = 0;
  for (const std::string& line : res->lines) {
    std::vector<std::string> w;
    if (!SplitResourceLine(line, &w) || w.empty()) continue;
    if (w[0] == "hotspot" && w.size() == 3) {
      // X refuses a hot spot outside the shape, so both coordinates are held to 0..15.
      c->hotV = std::clamp(std::atoi(w[1].c_str()), 0, 15);
      c->hotH = std::clamp(std::atoi(w[2].c_str()), 0, 15);
    } else if (w[0] == "colors" && w.size() == 3) {
      c->ink = ParseHex(w[1]);
      c->paper = ParseHex(w[2]);
    } else if (w[0] == "row" && w.size() == 2 && row < 16) {
      for (int x = 0; x < 16 && x < static_cast<int>(w[1].size()); ++x) {
        char ch = w[1][x];
        // The leftmost column is the high bit. "Xo." gives data 0x8000 and mask 0xC000; columns
        // absent from a short row stay transparent.
        uint16_t bit = static_cast<uint16_t>(0x8000u >> x);
        if (ch == 'X') c->data[row] |= bit;
        if (ch == 'X' || ch == 'o') c->mask[row] |= bit;
      }
      ++row;
    }
  }
  return gCursorCache.emplace(key, std::move(c)).first->second.get();
}

// Hidden wins over the current cursor, and a null handle means the arrow.
Cursor XCursorOf(CursHandle c) {
  KitState& k = Kit();
  if (gHidden) {
    if (!gBlank) {
      char none[32] = {};
      Pixmap pm = XCreateBitmapFromData(k.display, k.root, none, 16, 16);
      XColor black{};
      gBlank = XCreatePixmapCursor(k.display, pm, pm, &black, &black, 0, 0);
      XFreePixmap(k.display, pm);
    }
    return gBlank;
  }
  if (!c) {
    if (!gArrow) gArrow = XCreateFontCursor(k.display, XC_left_ptr);
    return gArrow;
  }
  if (!c->xcursor) {
    // X bitmaps: leftmost pixel in the low bit of each byte.
    char src[32], msk[32];
    for (int y = 0; y < 16; ++y) {
      for (int half = 0; half < 2; ++half) {
        uint8_t s = 0, m = 0;
        for (int b = 0; b < 8; ++b) {
          // Reverses the bit order within each byte: column 9 is 0x0040 in the row and becomes bit
          // 1 of the second byte.
          uint16_t bit = static_cast<uint16_t>(0x8000u >> (half * 8 + b));
          if (c->data[y] & bit) s |= static_cast<uint8_t>(1u << b);
          if (c->mask[y] & bit) m |= static_cast<uint8_t>(1u << b);
        }
        src[y * 2 + half] = static_cast<char>(s);
        msk[y * 2 + half] = static_cast<char>(m);
      }
    }
    Pixmap ps = XCreateBitmapFromData(k.display, k.root, src, 16, 16);
    Pixmap pm = XCreateBitmapFromData(k.display, k.root, msk, 16, 16);
    XColor fg{}, bg{};
    fg.red = c->ink.red, fg.green = c->ink.green, fg.blue = c->ink.blue;
    bg.red = c->paper.red, bg.green = c->paper.green, bg.blue = c->paper.blue;
    c->xcursor = XCreatePixmapCursor(k.display, ps, pm, &fg, &bg, c->hotH, c->hotV);
    // The server keeps its own cursor image, so the pixmaps can go at once.
    XFreePixmap(k.display, ps);
    XFreePixmap(k.display, pm);
  }
  return c->xcursor;
}

void ApplyEverywhere() {
  if (!KitReady()) return;
  Cursor xc = XCursorOf(gCurrent);
  for (GrafPtr w : Kit().windows)
    if (w->canvas && XtIsRealized(w->canvas)) XDefineCursor(Kit().display, XtWindow(w->canvas), xc);
  for (Widget w : gTracked)
    if (XtIsRealized(w)) XDefineCursor(Kit().display, XtWindow(w), xc);
  // Without the flush the change could wait in Xlib's buffer while the program is busy and reads
  // no events.
  XFlush(Kit().display);
}

}  // namespace

void ApplyCurrentCursor(Window xwin) {
  if (KitReady() && xwin) XDefineCursor(Kit().display, xwin, XCursorOf(gCurrent));
}

CursHandle GetCursor(int16_t id) { return Load(FourCC("CURS"), id); }
CCrsrHandle GetCCursor(int16_t id) { return Load(FourCC("crsr"), id); }

void SetCursor(CursHandle c) {
  if (c == gCurrent) return;
  gCurrent = c;
  ApplyEverywhere();
}
void SetCCursor(CCrsrHandle c) { SetCursor(c); }
// Does not go through SetCursor, whose early return would skip the redraw when only the hidden
// flag changes.
void InitCursor() {
  gHidden = false;
  gCurrent = nullptr;
  ApplyEverywhere();
}
void HideCursor() {
  gHidden = true;
  ApplyEverywhere();
}
void ShowCursor() {
  gHidden = false;
  ApplyEverywhere();
}
void ObscureCursor() {}
CursHandle CurrentCursor() { return gCurrent; }
int16_t CursorResourceID(CursHandle c) { return c ? c->id : 0; }

void TrackCursorInWidget(Widget widget) {
  if (!widget) return;
  gTracked.push_back(widget);
  // Drops a destroyed widget from the list, so that ApplyEverywhere never touches a dead pointer.
  XtAddCallback(
      widget, XmNdestroyCallback,
      [](Widget w, XtPointer, XtPointer) { std::erase(gTracked, w); }, nullptr);
  if (XtIsRealized(widget)) ApplyCurrentCursor(XtWindow(widget));
}

void ReleaseCursors() {
  // X cursors are freed before the records that hold their ids are deleted.
  for (auto& [key, c] : gCursorCache)
    if (c->xcursor && Kit().display) XFreeCursor(Kit().display, c->xcursor);
  gCursorCache.clear();
  if (gArrow && Kit().display) XFreeCursor(Kit().display, gArrow);
  if (gBlank && Kit().display) XFreeCursor(Kit().display, gBlank);
  gArrow = gBlank = 0;
  gCurrent = nullptr;
  gHidden = false;
  gTracked.clear();
}
