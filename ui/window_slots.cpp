// Window slots: every window of the program is closed through its slot, so
// the slot is empty exactly when the window is gone and its scroll bars are
// forgotten with it. The display window's slot holds a marker rather than a
// window and is closed by the display window's own routine. Also the view
// rectangle of scrolled pictures, the size-box glyph and the display
// window's zoom toggle.
#include "ui/window_slots.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <vector>

#include "model/settings.h"
#include "model/state.h"
#include "toolbox/controls.h"
#include "toolbox/kit.h"
#include "toolbox/menus.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

DisplayWindowCalls gDisplayWindowCalls;

namespace {

bool gDisplayZoomed = false;
int gZoomSavedWidth = 0;
int gZoomSavedHeight = 0;
int gZoomSavedTop = 0;
int gZoomSavedLeft = 0;

int ScrollBarValue(void* control) {
  auto* c = static_cast<ControlHandle>(control);
  return c && IsValidControl(c) ? GetControlValue(c) : 0;
}

bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The table windows: each keeps clear of the others when it opens.
bool IsInfoSlot(const WindowSlot* s) {
  return s == &gLayerInfoSlot || s == &gSurfaceInfoSlot || s == &gMapInfoSlot || s == &gAlignSlot || s == &gRamaSlot;
}

bool IsTextSlot(const WindowSlot* s) {
  for (const WindowSlot& t : gTextWindows)
    if (&t == s) return true;
  return false;
}

// The content of an open slot's window on the screen, scroll bars and all
// (empty when closed).
Rect OpenRect(const WindowSlot& s) {
  Rect r{0, 0, 0, 0};
  if (!s.window || s.window == kDisplayWindowOpen) return r;
  auto* w = static_cast<WindowPtr>(s.window);
  if (IsValidWindow(w)) GetWindowContentGlobal(w, &r);
  else SetRect(&r, s.left, s.top, s.left + s.bounds.right, s.top + s.bounds.bottom);
  return r;
}

// Where the Control Panel stands, or stands when it opens again: closed, it
// keeps its place, so that it never opens over a window placed meanwhile.
Rect PanelRect(int screenW, int screenH, int menuBar) {
  const WindowSlot& p = gControlPanelSlot;
  if (p.window) return OpenRect(p);
  const int width = std::clamp(p.bounds.right + 15, 1, std::max(1, screenW));
  const int height = std::clamp<int>(p.bounds.bottom, 1, std::max(1, screenH - menuBar));
  const int left = std::clamp<int>(p.left, 0, std::max(0, screenW - width));
  const int top = std::clamp<int>(p.top, menuBar, std::max(menuBar, screenH - height));
  Rect r;
  SetRect(&r, left, top, left + width, top + height);
  return r;
}

// A window and its title bar above it, as a window manager frames it.
Rect Framed(const Rect& r) {
  Rect f = r;
  f.top = static_cast<int16_t>(f.top - kTitleBarHeight);
  return f;
}

// The windows a window about to open keeps clear of: the toolbar, the
// Control Panel and the table windows that are open. The 3D view is none
// of them: the tables may lie over it, and the view is never raised over
// them (RaiseDisplayWindowBelow).
std::vector<Rect> WindowsToKeepClearOf(const WindowSlot& slot, int screenW, int screenH, int menuBar) {
  std::vector<Rect> keep;
  if (&slot == &gToolbarSlot || (&slot != &gControlPanelSlot && !IsInfoSlot(&slot) && !IsTextSlot(&slot)))
    return keep;
  if (gToolbarSlot.window) keep.push_back(OpenRect(gToolbarSlot));
  if (&slot != &gControlPanelSlot) keep.push_back(PanelRect(screenW, screenH, menuBar));
  for (const WindowSlot* s : {&gLayerInfoSlot, &gSurfaceInfoSlot, &gMapInfoSlot, &gAlignSlot, &gRamaSlot})
    if (s != &slot && s->window) keep.push_back(OpenRect(*s));
  std::erase_if(keep, [](const Rect& r) { return r.right <= r.left || r.bottom <= r.top; });
  return keep;
}

// True when a framed window at a hides all of a framed window at b.
bool Hides(const Rect& a, const Rect& b) {
  const Rect fa = Framed(a), fb = Framed(b);
  return fa.left <= fb.left && fa.top <= fb.top && fb.right <= fa.right && fb.bottom <= fa.bottom;
}

// The largest part of a width x height window that a free place shows, and
// where: every rectangle bounded by the screen's edges and the edges of the
// windows to keep clear of (with the gaps the frames need) is tried; a
// place that holds the whole window wins, nearest to the wanted corner;
// else the one that shows the most of it, at least least.h x least.v. No
// place hides a window of `shown` whole: a place may begin below such a
// window's title bar or right of its left edge.
struct FreePlace {
  bool found = false;
  Rect r{0, 0, 0, 0};
};

FreePlace FindFreePlace(const std::vector<Rect>& keep, int screenW, int screenH, int menuBar, int width, int height,
                        Point least, int wantedLeft, int wantedTop, const std::vector<Rect>& shown = {}) {
  constexpr int kSideGap = 4;
  const int belowGap = kTitleBarHeight + 4;
  std::vector<int> lefts = {0}, rights = {screenW}, tops = {menuBar}, bottoms = {screenH};
  for (const Rect& k : keep) {
    lefts.push_back(k.right + kSideGap);
    rights.push_back(k.left - kSideGap);
    tops.push_back(k.bottom + belowGap);
    bottoms.push_back(k.top - belowGap);
  }
  for (const Rect& s : shown) {
    lefts.push_back(s.left + 2 * kTitleBarHeight);
    tops.push_back(s.top + kTitleBarHeight);
  }
  FreePlace best;
  bool bestWhole = false;
  long bestArea = 0, bestDistance = 0;
  for (int left : lefts) {
    if (left < 0) continue;
    for (int right : rights) {
      if (right > screenW || right - left < least.h) continue;
      for (int top : tops) {
        if (top < menuBar) continue;
        for (int bottom : bottoms) {
          if (bottom > screenH || bottom - top < least.v) continue;
          Rect c;
          SetRect(&c, left, top, right, bottom);
          if (std::any_of(keep.begin(), keep.end(), [&](const Rect& k) { return Overlap(Framed(c), Framed(k)); }))
            continue;
          const int w = std::min(width, right - left), h = std::min(height, bottom - top);
          const int atLeft = std::clamp(wantedLeft, left, right - w), atTop = std::clamp(wantedTop, top, bottom - h);
          Rect at;
          SetRect(&at, atLeft, atTop, atLeft + w, atTop + h);
          if (std::any_of(shown.begin(), shown.end(), [&](const Rect& s) { return Hides(at, s); })) continue;
          const bool whole = w == width && h == height;
          const long area = long(w) * h;
          const long distance = std::labs(atLeft - wantedLeft) + std::labs(atTop - wantedTop);
          const bool better = !best.found || (whole != bestWhole ? whole
                                              : !whole && area != bestArea ? area > bestArea
                                                                           : distance < bestDistance);
          if (!better) continue;
          best.found = true;
          SetRect(&best.r, atLeft, atTop, atLeft + w, atTop + h);
          bestWhole = whole;
          bestArea = area;
          bestDistance = distance;
        }
      }
    }
  }
  return best;
}

// A text window opens where it hides no open window: whole in a free
// place, else made smaller to fit the largest one (its text scrolls), else
// over other text windows but clear of the tables, hiding none of them
// whole.
bool PlaceTextWindow(const WindowSlot& slot, const std::vector<Rect>& tables, int screenW, int screenH, int menuBar,
                     int width, int height, int wantedLeft, int wantedTop, Rect& r) {
  std::vector<Rect> texts;
  for (const WindowSlot& t : gTextWindows)
    if (&t != &slot && t.window) texts.push_back(OpenRect(t));
  std::erase_if(texts, [](const Rect& k) { return k.right <= k.left || k.bottom <= k.top; });
  std::vector<Rect> all = tables;
  all.insert(all.end(), texts.begin(), texts.end());
  Point roomy, small;
  SetPt(&roomy, static_cast<int16_t>(std::min(width, 320)), static_cast<int16_t>(std::min(height, 150)));
  SetPt(&small, static_cast<int16_t>(std::min(width, 200)), static_cast<int16_t>(std::min(height, 100)));
  const std::vector<Rect> none;
  const std::tuple<const std::vector<Rect>*, Point, const std::vector<Rect>*> levels[] = {{&all, roomy, &none},
                                                                                        {&tables, small, &texts}};
  for (const auto& [keep, least, shown] : levels) {
    const FreePlace p =
        FindFreePlace(*keep, screenW, screenH, menuBar, width, height, least, wantedLeft, wantedTop, *shown);
    if (p.found) {
      r = p.r;
      return true;
    }
  }
  return false;
}

}  // namespace

void PlaceWindowOnScreen(WindowSlot& slot, Rect& r) {
  int screenW = gScreenWidth, screenH = gScreenHeight;
  if (screenW <= 0 || screenH <= 0) GetScreenSize(&screenW, &screenH);
  const int menuBar = std::max(0, GetMBarHeight());
  const int width = std::clamp(r.right - r.left, 1, std::max(1, screenW));
  const int height = std::clamp(r.bottom - r.top, 1, std::max(1, screenH - menuBar));
  const int wantedLeft = std::clamp<int>(r.left, 0, std::max(0, screenW - width));
  const int wantedTop = std::clamp<int>(r.top, menuBar, std::max(menuBar, screenH - height));
  // Text windows and the Control Panel scroll: they may open shorter than
  // they would be, down to a height that still shows a few rows.
  const bool shortens = IsTextSlot(&slot) || &slot == &gControlPanelSlot;
  const int leastHeight = shortens ? std::min(height, &slot == &gControlPanelSlot ? 180 : 100) : height;
  const std::vector<Rect> keep = WindowsToKeepClearOf(slot, screenW, screenH, menuBar);
  if (IsTextSlot(&slot) &&
      PlaceTextWindow(slot, keep, screenW, screenH, menuBar, width, height, wantedLeft, wantedTop, r)) {
    slot.left = r.left;
    slot.top = r.top;
    return;
  }

  // Candidate places: the wanted one, the screen's edges, and beside, above
  // and below every window to keep clear of, in every combination. The
  // first free place that takes the whole height wins, nearest to the
  // wanted place; else the free place that takes the most of it.
  constexpr int kSideGap = 4;
  const int belowGap = kTitleBarHeight + 4;
  std::vector<int> lefts = {wantedLeft, 0, screenW - width};
  std::vector<int> tops = {wantedTop, menuBar};
  for (const Rect& k : keep) {
    lefts.push_back(k.right + kSideGap);
    lefts.push_back(k.left - kSideGap - width);
    lefts.push_back(k.left);
    tops.push_back(k.bottom + belowGap);
    tops.push_back(k.top - belowGap - height);
    tops.push_back(k.top);
  }
  bool found = false;
  int bestLeft = wantedLeft, bestTop = wantedTop, bestHeight = height;
  long bestDistance = 0;
  for (int left : lefts) {
    if (left < 0 || left + width > screenW) continue;
    for (int top : tops) {
      if (top < menuBar || top + leastHeight > screenH) continue;
      const int h = std::min(height, screenH - top);
      Rect c;
      SetRect(&c, left, top, left + width, top + h);
      const bool free = std::none_of(keep.begin(), keep.end(),
                                     [&](const Rect& k) { return Overlap(Framed(c), Framed(k)); });
      if (!free) continue;
      const long distance = std::labs(left - wantedLeft) + std::labs(top - wantedTop);
      if (!found || h > bestHeight || (h == bestHeight && distance < bestDistance)) {
        found = true;
        bestLeft = left;
        bestTop = top;
        bestHeight = h;
        bestDistance = distance;
      }
    }
  }
  if (!found) {
    // No free place on this screen: the wanted place, under the menu bar
    // and the toolbar.
    bestLeft = wantedLeft;
    bestTop = wantedTop;
    const Rect toolbar = OpenRect(gToolbarSlot);
    Rect c;
    SetRect(&c, bestLeft, bestTop, bestLeft + width, bestTop + height);
    if (&slot != &gToolbarSlot && Overlap(c, toolbar)) bestTop = std::min<int>(toolbar.bottom + belowGap, screenH - 1);
    bestHeight = std::max(1, std::min(height, screenH - bestTop));
  }
  SetRect(&r, bestLeft, bestTop, bestLeft + width, bestTop + bestHeight);
  slot.left = r.left;
  slot.top = r.top;
}

void DisposeWindowRef(WindowSlot* slot) {
  if (!slot || !slot->window) return;
  if (slot->window == kDisplayWindowOpen) {
    if (gDisplayWindowCalls.close) gDisplayWindowCalls.close();
  } else {
    // Empty the slot first: anything the disposal sets off finds it closed.
    auto* window = static_cast<WindowPtr>(slot->window);
    slot->window = nullptr;
    DisposeWindow(window);
  }
  slot->scrollBar = nullptr;
  slot->scrollBar2 = nullptr;
  slot->window = nullptr;
}

void DisposeDisplayWindow() { DisposeWindowRef(&gDisplayWindowSlot); }

int RedrawDisplayWindowIfLoaded() {
  if (!gDisplayWindowSlot.window || gLastLayer == -1) return 1;
  if (gLastLayer < 0 || gLastLayer >= kMaxLayers || gLayer[gLastLayer].groupCount() == 0) return 1;
  if (gDisplayWindowCalls.render) gDisplayWindowCalls.render();
  return 0;
}

void GetScrolledViewRect(const WindowSlot* slot, int16_t width, int16_t height, Rect* out) {
  SetRect(out, 0, 0, width, height);
  if (slot->scrollBar2) {
    int v = ScrollBarValue(slot->scrollBar2);
    out->top = static_cast<int16_t>(std::floor(v / 100.0 * (height - slot->bounds.bottom)));
    out->bottom = static_cast<int16_t>(out->top + slot->bounds.bottom);
  }
  if (slot->scrollBar) {
    int h = ScrollBarValue(slot->scrollBar);
    out->left = static_cast<int16_t>(std::floor(h / 100.0 * (width - slot->bounds.right)));
    out->right = static_cast<int16_t>(out->left + slot->bounds.right);
  }
}

void DrawSizeBox(int16_t h, int16_t v) {
  RGBColor keep;
  GetForeColor(&keep);
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  const RGBColor lightGrey{53248, 53248, 53248};
  const RGBColor black{0, 0, 0};
  Rect r;
  SetRect(&r, h, v, h + 15, v + 15);
  RGBForeColor(&lightGrey);
  PaintRect(&r);
  RGBForeColor(&black);
  MoveTo(h, v + 14);  // down the left edge and along the top
  LineTo(h, v);
  LineTo(h + 14, v);
  SetRect(&r, h + 3, v + 3, h + 8, v + 8);
  FrameRect(&r);
  // The larger window behind the small one: an open square whose top-left
  // part the small frame hides.
  MoveTo(h + 8, v + 5);
  LineTo(h + 11, v + 5);
  LineTo(h + 11, v + 11);
  LineTo(h + 5, v + 11);
  LineTo(h + 5, v + 8);
  SetPenState(&pen);
  RGBForeColor(&keep);
}

void ZoomDisplayWindow() {
  if (gStereoOn && gStereoMode == 1) return;
  gDrawingBusy |= 0x4;
  DisposeDisplayWindow();
  auto* toolbar = static_cast<WindowPtr>(gToolbarSlot.window);
  if (gDisplayZoomed) {
    gDisplayWidth = gZoomSavedWidth;
    gDisplayHeight = gZoomSavedHeight;
    if (gLinkToolbarToDisplay) {
      gToolbarSlot.top = gZoomSavedTop;
      gToolbarSlot.left = gZoomSavedLeft;
      gToolbarSlot.bounds.right = static_cast<int16_t>(std::max(gDisplayWidth, 670));
      if (toolbar) MoveWindow(toolbar, gToolbarSlot.left, gToolbarSlot.top, false);
    } else {
      gDisplayWindowSlot.top = gZoomSavedTop;
      gDisplayWindowSlot.left = gZoomSavedLeft;
    }
    gDisplayZoomed = false;
  } else {
    gZoomSavedWidth = gDisplayWidth;
    gZoomSavedHeight = gDisplayHeight;
    const WindowSlot& anchor = gLinkToolbarToDisplay ? gToolbarSlot : gDisplayWindowSlot;
    gZoomSavedTop = anchor.top;
    gZoomSavedLeft = anchor.left;
    gDisplayWidth = gScreenWidth;
    if (gLinkToolbarToDisplay) {
      gDisplayHeight = gScreenHeight - 90;
      gToolbarSlot.left = 0;
      gToolbarSlot.top = 18;
      if (toolbar) MoveWindow(toolbar, 0, 18, false);
    } else {
      gDisplayHeight = gScreenHeight - 32;
      gDisplayWindowSlot.left = 0;
      gDisplayWindowSlot.top = 32;
    }
    gDisplayZoomed = true;
  }
  if (gLastLayer != -1 && gDisplayWindowCalls.open) gDisplayWindowCalls.open(gDisplayWidth, gDisplayHeight);
  gDrawingBusy &= ~0x4u;
}
