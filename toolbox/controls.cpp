// Control Manager: the records of push buttons, check boxes, radio buttons,
// scroll bars and pop-up fields, their drawing in black and white in the
// manner of the classic controls (dimmed controls grey), hit testing, and
// mouse tracking through the Event Manager's button state, so scripted
// tests can drive a drag with ScriptSetMouse. Pop-up lists are borderless
// override-redirect windows so that a long list may reach beyond its
// dialog.
//
// Beyond the classic behaviour: scroll-bar arrows and page areas step the
// value by themselves when the program gives no action procedure, and the
// thumb is tracked live (the value follows the pointer) rather than as a
// dragged outline.
#include "toolbox/controls.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <map>

#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/kit_private.h"
#include "toolbox/port_state.h"
#include "toolbox/quickdraw.h"
#include "toolbox/resources.h"
#include "toolbox/windows.h"

// What a ControlHandle points to. NewControl and the setters keep min <= value <= max. hilite
// holds the pressed part, 0 at rest, or kControlInactivePart for a dimmed control, so a control is
// never pressed and dimmed at once. In a pop-up, value is the chosen row counted from 1.
struct ControlRecord {
  WindowPtr owner = nullptr;
  Rect bounds;
  std::string title;
  bool visible = true;
  int32_t value = 0;
  int32_t min = 0;
  int32_t max = 0;
  int16_t procID = 0;
  int16_t hilite = 0;
  long refCon = 0;
  ControlActionProc action;
  std::vector<std::string> popupItems;
};

namespace {

constexpr int kArrow = 16;  // scroll-bar arrow box and thumb size
const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{65535, 65535, 65535};
const RGBColor kDimmed{0x8000, 0x8000, 0x8000};

// The map owns the records: a handle is valid exactly as long as it is listed here. Each window's
// list is in order of creation, which FindControl relies on. The static inside the function is
// built on first use, so it does not depend on the order in which files are initialised.
std::map<WindowPtr, std::vector<ControlHandle>>& Controls() {
  static std::map<WindowPtr, std::vector<ControlHandle>> all;
  return all;
}

bool IsScrollBar(ControlHandle c) { return c->procID == scrollBarProc; }
// A square control counts as horizontal.
bool IsVertical(const Rect& r) { return r.bottom - r.top > r.right - r.left; }
bool Dimmed(ControlHandle c) { return c->hilite == kControlInactivePart; }

// Centres the text's ascent and descent in the rectangle: for a height of 16 with ascent 12 and
// descent 3 the baseline is 12 below the top. It measures the current port's font, so the caller
// selects the font first.
int Baseline(const Rect& r) {
  FontInfo fi;
  GetFontInfo(&fi);
  return r.top + (r.bottom - r.top + fi.ascent - fi.descent) / 2;
}

// The menu items of a MENU resource, separators left out.
std::vector<std::string> MenuResourceItems(int id) {
  std::vector<std::string> items;
  ResourceHandle res = GetResource(FourCC("MENU"), id);
  if (!res) return items;
  for (const std::string& line : res->lines) {
    std::vector<std::string> words;
    // Skipped lines take no row number, so in a menu of A, a separator and B, choosing B gives the
    // value 2.
    if (!SplitResourceLine(line, &words) || words.empty() || words[0] == "-") continue;
    items.push_back(words[0]);
  }
  return items;
}

// --- Scroll-bar geometry -------------------------------------------------------

struct ScrollParts {
  Rect up, down, track, thumb;
  bool hasThumb = false;
};

// Computes the part rectangles afresh from bounds, range and value, and drawing, hit testing and
// dragging all use it, so they agree. A bar 200 long has arrows of 16, a track of 168 and a travel
// of 152; the value 50 in 0 to 100 puts the thumb 76 pixels into the track.
ScrollParts ScrollGeometry(ControlHandle c) {
  ScrollParts p;
  const Rect& r = c->bounds;
  bool vertical = IsVertical(r);
  int length = vertical ? r.bottom - r.top : r.right - r.left;
  // A bar shorter than two full arrows is shared between them: at length 20 each gets 10 and no
  // track is left.
  int arrow = std::min(kArrow, length / 2);
  if (vertical) {
    SetRect(&p.up, r.left, r.top, r.right, r.top + arrow);
    SetRect(&p.down, r.left, r.bottom - arrow, r.right, r.bottom);
    SetRect(&p.track, r.left, r.top + arrow, r.right, r.bottom - arrow);
  } else {
    SetRect(&p.up, r.left, r.top, r.left + arrow, r.bottom);
    SetRect(&p.down, r.right - arrow, r.top, r.right, r.bottom);
    SetRect(&p.track, r.left + arrow, r.top, r.right - arrow, r.bottom);
  }
  int trackLength = length - 2 * arrow;
  // The thumb needs at least two pixels of travel. The test max > min also keeps the division
  // below from dividing by zero.
  p.hasThumb = c->max > c->min && trackLength >= kArrow + 2 && !Dimmed(c);
  if (p.hasThumb) {
    int travel = trackLength - kArrow;
    // The product is taken in 64 bits because a wide range times the travel can exceed 32. The
    // division rounds down, so the thumb touches the far end only at the maximum.
    int offset = static_cast<int>(static_cast<int64_t>(c->value - c->min) * travel / (int64_t(c->max) - c->min));
    if (vertical) {
      SetRect(&p.thumb, r.left, p.track.top + offset, r.right, p.track.top + offset + kArrow);
    } else {
      SetRect(&p.thumb, p.track.left + offset, r.top, p.track.left + offset + kArrow, r.bottom);
    }
  }
  return p;
}

// The value that puts the thumb's leading edge at pixel position pos along
// the track.
int32_t ScrollValueAt(ControlHandle c, int pos) {
  ScrollParts p = ScrollGeometry(c);
  bool vertical = IsVertical(c->bounds);
  int start = vertical ? p.track.top : p.track.left;
  int travel = (vertical ? p.track.bottom - p.track.top : p.track.right - p.track.left) - kArrow;
  // Without travel no position can stand for a value, so the value stays as it is and the division
  // below is avoided.
  if (travel <= 0) return c->value;
  int offset = std::clamp(pos - start, 0, travel);
  int64_t range = int64_t(c->max) - c->min;
  // Adding half the travel rounds to the nearest value. With a travel of 152 and a range of 0 to
  // 100, offset 77 gives (7700 + 76) / 152 = 51, where plain division would give 50.
  return static_cast<int32_t>(c->min + (offset * range + travel / 2) / travel);
}

void DrawArrow(const Rect& box, bool vertical, bool towardsStart, bool filled, bool dimmed) {
  EraseRect(&box);
  FrameRect(&box);
  int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  RGBForeColor(dimmed ? &kDimmed : &kBlack);
  // A triangle of 5 rows from its tip (1 pixel) to its base (9 pixels);
  // outlined at rest, filled while pressed.
  auto span = [&](int along, int from, int to) {
    if (vertical) {
      MoveTo(from, along);
      LineTo(to, along);
    } else {
      MoveTo(along, from);
      LineTo(along, to);
    }
  };
  int centre = vertical ? cx : cy;
  for (int i = 0; i <= 4; ++i) {
    // The tip lies two pixels from the centre on the side the arrow points to, and the base two
    // pixels beyond the centre. At rest, rows 0 to 3 get only their two end pixels and row 4 the
    // whole base, which leaves an outline.
    int along = towardsStart ? (vertical ? cy : cx) - 2 + i : (vertical ? cy : cx) + 2 - i;
    if (filled || i == 4) {
      span(along, centre - i, centre + i);
    } else {
      span(along, centre - i, centre - i);
      span(along, centre + i, centre + i);
    }
  }
  RGBForeColor(&kBlack);
}

void DrawScrollBar(ControlHandle c) {
  const Rect& r = c->bounds;
  bool vertical = IsVertical(r);
  ScrollParts p = ScrollGeometry(c);
  EraseRect(&r);
  FrameRect(&r);
  // The track is inset across the bar only, so the grey fill leaves the long frame lines standing
  // and still reaches the arrow boxes at both ends.
  Rect inner = p.track;
  if (vertical) {
    InsetRect(&inner, 1, 0);
  } else {
    InsetRect(&inner, 0, 1);
  }
  // Grey marks a bar that can scroll. With no range, no room or a dimmed control, the track stays
  // blank.
  if (p.hasThumb) FillRect(&inner, &kGrayPattern);
  DrawArrow(p.up, vertical, true, c->hilite == kControlUpButtonPart, Dimmed(c));
  DrawArrow(p.down, vertical, false, c->hilite == kControlDownButtonPart, Dimmed(c));
  if (p.hasThumb) {
    EraseRect(&p.thumb);
    FrameRect(&p.thumb);
  }
}

void DrawTitle(ControlHandle c, int h, const Rect& r) {
  RGBForeColor(Dimmed(c) ? &kDimmed : &kBlack);
  MoveTo(h, Baseline(r));
  DrawString(c->title);
  RGBForeColor(&kBlack);
}

void DrawPushButton(ControlHandle c) {
  const Rect& r = c->bounds;
  // The corner oval is no larger than the button's height, so a button under 16 pixels tall gets
  // fully round ends.
  int oval = std::min(16, r.bottom - r.top);
  EraseRoundRect(&r, oval, oval);
  bool pressed = c->hilite == kControlButtonPart;
  if (pressed) PaintRoundRect(&r, oval, oval);
  FrameRoundRect(&r, oval, oval);
  int h = (r.left + r.right - StringWidth(c->title)) / 2;
  // A pressed button cannot be dimmed, since both states share hilite, so the white title needs no
  // dimmed variant.
  if (pressed) {
    RGBForeColor(&kWhite);
    MoveTo(h, Baseline(r));
    DrawString(c->title);
    RGBForeColor(&kBlack);
  } else {
    DrawTitle(c, h, r);
  }
}

void DrawCheckOrRadio(ControlHandle c) {
  const Rect& r = c->bounds;
  EraseRect(&r);
  int mid = (r.top + r.bottom) / 2;
  Rect box;
  // The box is 12 pixels square, centred on the control's height, and the title starts 4 pixels to
  // its right.
  SetRect(&box, r.left + 2, mid - 6, r.left + 14, mid + 6);
  RGBForeColor(Dimmed(c) ? &kDimmed : &kBlack);
  bool pressed = c->hilite == kControlCheckBoxPart;
  if (c->procID == radioButProc) {
    FrameOval(&box);
    if (pressed) {
      Rect in = box;
      InsetRect(&in, 1, 1);
      FrameOval(&in);
    }
    // A radio button shows its dot for every value but 0, while a check box tells 1 (cross) from 2
    // (dash) and shows nothing for other values.
    if (c->value != 0) {
      Rect dot = box;
      InsetRect(&dot, 3, 3);
      PaintOval(&dot);
    }
  } else {
    FrameRect(&box);
    if (pressed) {
      Rect in = box;
      InsetRect(&in, 1, 1);
      FrameRect(&in);
    }
    if (c->value == 1) {
      MoveTo(box.left, box.top);
      LineTo(box.right - 1, box.bottom - 1);
      MoveTo(box.right - 1, box.top);
      LineTo(box.left, box.bottom - 1);
    } else if (c->value == 2) {  // mixed
      MoveTo(box.left + 3, mid);
      LineTo(box.right - 4, mid);
    }
  }
  RGBForeColor(&kBlack);
  DrawTitle(c, r.left + 18, r);
}

// The field's box without its title. One pixel is given up at the right and bottom for the shadow,
// and the box stays at least 20 wide however long the title is. StringWidth depends on the current
// font, so callers select the system font at 12 first, or the box would differ from the drawn one.
Rect PopupBox(ControlHandle c) {
  Rect box = c->bounds;
  if (!c->title.empty()) box.left = static_cast<int16_t>(box.left + StringWidth(c->title) + 6);
  box.right = static_cast<int16_t>(std::max<int>(box.left + 20, box.right - 1));
  box.bottom = static_cast<int16_t>(box.bottom - 1);
  return box;
}

void DrawPopup(ControlHandle c) {
  const Rect& r = c->bounds;
  EraseRect(&r);
  if (!c->title.empty()) DrawTitle(c, r.left, r);
  Rect box = PopupBox(c);
  FrameRect(&box);
  MoveTo(box.left + 2, box.bottom);
  LineTo(box.right, box.bottom);
  LineTo(box.right, box.top + 2);
  RGBForeColor(Dimmed(c) ? &kDimmed : &kBlack);
  // An empty pop-up has the value 1 and so row 0, which the range test rejects; the box is then
  // drawn without text.
  int row = c->value - 1;
  if (row >= 0 && row < static_cast<int>(c->popupItems.size())) {
    Rect text = box;
    text.right = static_cast<int16_t>(box.right - 16);
    Rect keep;
    // The text is clipped short of the 16 pixels kept for the triangle. Intersecting with the clip
    // already in force keeps a partial redraw within its area, and the old clip is put back
    // afterwards.
    GetClip(&keep);
    Rect clip;
    SectRect(&keep, &text, &clip);
    ClipRect(&clip);
    MoveTo(box.left + 5, Baseline(box));
    DrawString(c->popupItems[row]);
    ClipRect(&keep);
  }
  int tip = Baseline(box) - 2;
  for (int i = 0; i < 4; ++i) {
    // Rows of 7, 5, 3 and 1 pixels form the triangle that points down.
    MoveTo(box.right - 12 + i, tip - 3 + i);
    LineTo(box.right - 6 - i, tip - 3 + i);
  }
  RGBForeColor(&kBlack);
}

// Functions that change a control redraw it through here without checks of their own, since a
// hidden control or one whose window is gone is skipped. The font is set here for all kinds
// because the drawing below measures text with it. An unknown procID is drawn as a push button,
// and TestControl treats it as one too.
void DrawOne(ControlHandle c) {
  if (!c->visible || !IsValidWindow(c->owner)) return;
  PortDrawingState state(c->owner);
  TextFont(systemFont);
  TextSize(12);
  switch (c->procID) {
    case checkBoxProc:
    case radioButProc:
      DrawCheckOrRadio(c);
      break;
    case scrollBarProc:
      DrawScrollBar(c);
      break;
    case popupMenuProc:
      DrawPopup(c);
      break;
    default:
      DrawPushButton(c);
      break;
  }
}

// Does not look at visible: HideControl has already cleared the flag when it calls this, and the
// other callers test it themselves.
void Erase(ControlHandle c) {
  if (!IsValidWindow(c->owner)) return;
  PortDrawingState state(c->owner);
  EraseRect(&c->bounds);
}

// GetMouse answers in the coordinates of the current port, so the port is switched for the call
// and then put back.
Point MouseIn(WindowPtr w) {
  GrafPtr keep = CurrentPort();
  SetPort(w);
  Point p;
  GetMouse(&p);
  SetPort(keep);
  return p;
}

// Runs until the button is released. A press on the thumb drags it; a press on an arrow or page
// area steps at once and then repeats while the pointer stays on that part.
int16_t TrackScrollBar(ControlHandle c, Point start, int16_t part, const ControlActionProc& action) {
  auto step = [&](int16_t p) {
    // An action takes over the stepping completely: it has to set the new value itself, or the bar
    // does not move.
    if (action) {
      action(c, p);
      return;
    }
    // A page is a tenth of the range but at least 1: 25 for 0 to 255, and 1 for a range of 5. The
    // sum below is formed in 64 bits so that a value near the 32-bit limits cannot overflow before
    // it is clamped.
    int32_t page = std::max<int32_t>(1, static_cast<int32_t>((int64_t(c->max) - c->min) / 10));
    int32_t delta = p == kControlUpButtonPart ? -1 : p == kControlDownButtonPart ? 1 : p == kControlPageUpPart ? -page : page;
    SetControlValue(c, static_cast<int32_t>(std::clamp<int64_t>(int64_t(c->value) + delta, c->min, c->max)));
  };
  if (part == kControlIndicatorPart) {
    bool vertical = IsVertical(c->bounds);
    ScrollParts p = ScrollGeometry(c);
    // The distance from the thumb's leading edge to the pointer is kept through the drag, so the
    // thumb does not jump when it is first pressed.
    int grab = vertical ? start.v - p.thumb.top : start.h - p.thumb.left;
    do {
      Point now = MouseIn(c->owner);
      int32_t v = ScrollValueAt(c, (vertical ? now.v : now.h) - grab);
      // The action hears only of real changes, after the value is set, not of each pass of the
      // loop.
      if (v != c->value) {
        SetControlValue(c, v);
        if (action) action(c, kControlIndicatorPart);
      }
    } while (WaitMouseUp());
    return kControlIndicatorPart;
  }
  // Only the arrows have a pressed look; the page areas keep hilite unchanged.
  bool arrow = part == kControlUpButtonPart || part == kControlDownButtonPart;
  // Starting at the present tick makes the first step immediate. The next follows after 18 ticks,
  // about 0.3 seconds, and later ones every 3 ticks.
  uint32_t next = TickCount();
  bool first = true;
  do {
    Point now = MouseIn(c->owner);
    // Tested afresh on each pass because the thumb moves: once paging brings it under the pointer,
    // the part no longer matches and the paging stops.
    bool inside = TestControl(c, now) == part;
    if (arrow && (c->hilite == part) != inside) HiliteControl(c, inside ? part : 0);
    if (inside && TickCount() >= next) {
      step(part);
      // The first step is followed by a pause, as a held key repeats.
      next = TickCount() + (first ? 18 : 3);
      first = false;
    }
    Delay(1, nullptr);
  } while (WaitMouseUp());
  if (arrow) HiliteControl(c, 0);
  return part;
}

}  // namespace

// --- Records ---------------------------------------------------------------------

ControlHandle NewControl(WindowPtr owner, const Rect* bounds, const char* title, bool visible, int32_t value,
                         int32_t min, int32_t max, int16_t procID, long refCon) {
  // An invalid window gives null; the other functions here accept a null handle and do nothing or
  // return an empty value.
  if (!IsValidWindow(owner)) return nullptr;
  auto* c = new ControlRecord;
  c->owner = owner;
  c->bounds = *bounds;
  c->title = title ? title : "";
  c->visible = visible;
  c->procID = procID;
  c->refCon = refCon;
  // For a pop-up the min argument is the id of its MENU resource and max is ignored. Both are then
  // replaced by the row range, 1 to 5 for five items, and 1 to 1 for none.
  if (procID == popupMenuProc) {
    c->popupItems = MenuResourceItems(min);
    min = 1;
    max = std::max<int32_t>(1, static_cast<int32_t>(c->popupItems.size()));
  }
  c->min = min;
  // A maximum below the minimum is raised to it, which std::clamp on the next line requires.
  c->max = std::max(min, max);
  c->value = std::clamp(value, c->min, c->max);
  Controls()[owner].push_back(c);
  if (visible) DrawOne(c);
  return c;
}

// Looks for the pointer among the listed controls without following it, so a handle that was
// already disposed of can be asked about.
bool IsValidControl(ControlHandle c) {
  if (!c) return false;
  for (auto& [w, list] : Controls())
    if (std::find(list.begin(), list.end(), c) != list.end()) return true;
  return false;
}

void DisposeControl(ControlHandle c) {
  if (!IsValidControl(c)) return;
  auto& list = Controls()[c->owner];
  // The control leaves the list before its area is erased, and the record is deleted last because
  // Erase still reads its owner and bounds. The reference list is dead once the window's map entry
  // is erased.
  list.erase(std::find(list.begin(), list.end(), c));
  if (list.empty()) Controls().erase(c->owner);
  if (c->visible) Erase(c);
  delete c;
}

// Frees all controls of a window without drawing, and unlike DisposeControl does not need the
// window to be valid still.
void KillControls(WindowPtr owner) {
  auto it = Controls().find(owner);
  if (it == Controls().end()) return;
  for (ControlHandle c : it->second) delete c;
  Controls().erase(it);
}

// Returns a copy, so a caller's loop is not upset when the window's own list changes. Using find
// rather than indexing avoids an empty entry for a window without controls.
std::vector<ControlHandle> GetWindowControls(WindowPtr owner) {
  auto it = Controls().find(owner);
  return it == Controls().end() ? std::vector<ControlHandle>{} : it->second;
}

// --- Drawing ---------------------------------------------------------------------

void DrawControls(WindowPtr owner) {
  for (ControlHandle c : GetWindowControls(owner)) DrawOne(c);
}
void Draw1Control(ControlHandle c) {
  if (IsValidControl(c)) DrawOne(c);
}
void ShowControl(ControlHandle c) {
  if (!IsValidControl(c) || c->visible) return;
  c->visible = true;
  DrawOne(c);
}
void HideControl(ControlHandle c) {
  if (!IsValidControl(c) || !c->visible) return;
  c->visible = false;
  Erase(c);
}
bool IsControlVisible(ControlHandle c) { return IsValidControl(c) && c->visible; }

void HiliteControl(ControlHandle c, int16_t hilite) {
  // An unchanged state returns early, so the tracking loops can call this on every pass without
  // redrawing.
  if (!IsValidControl(c) || c->hilite == hilite) return;
  c->hilite = hilite;
  DrawOne(c);
}
int16_t GetControlHilite(ControlHandle c) { return IsValidControl(c) ? c->hilite : 0; }

// --- Hits and tracking -------------------------------------------------------------

int16_t TestControl(ControlHandle c, Point p) {
  // A hidden or dimmed control reports no part, so it can be neither clicked nor tracked.
  if (!IsValidControl(c) || !c->visible || Dimmed(c) || !PtInRect(p, &c->bounds)) return kControlNoPart;
  switch (c->procID) {
    case checkBoxProc:
    case radioButProc:
      return kControlCheckBoxPart;
    case popupMenuProc:
      return kControlMenuPart;
    case scrollBarProc: {
      ScrollParts s = ScrollGeometry(c);
      if (PtInRect(p, &s.up)) return kControlUpButtonPart;
      if (PtInRect(p, &s.down)) return kControlDownButtonPart;
      // Without a thumb the arrows still answer but the track does not, since there is no before
      // or after to page towards.
      if (!s.hasThumb) return kControlNoPart;
      if (PtInRect(p, &s.thumb)) return kControlIndicatorPart;
      bool before = IsVertical(c->bounds) ? p.v < s.thumb.top : p.h < s.thumb.left;
      return before ? kControlPageUpPart : kControlPageDownPart;
    }
    default:
      return kControlButtonPart;
  }
}

int16_t FindControl(Point p, WindowPtr owner, ControlHandle* control) {
  *control = nullptr;
  auto list = GetWindowControls(owner);
  // Goes from the newest control to the oldest, so where two overlap the later one wins.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    // The first visible control under the point settles the search. If it is dimmed, the result is
    // no part and a null control, and controls beneath it are not tried.
    if (!(*it)->visible || !PtInRect(p, &(*it)->bounds)) continue;
    int16_t part = TestControl(*it, p);
    if (part != kControlNoPart) *control = *it;
    return part;
  }
  return kControlNoPart;
}

int16_t TrackControl(ControlHandle c, Point start, const ControlActionProc& actionIn) {
  int16_t part = TestControl(c, start);
  if (part == kControlNoPart) return kControlNoPart;
  // An action passed to the call takes precedence over the one set with SetControlAction. Only
  // scroll bars and pop-ups call it; buttons just report their part.
  const ControlActionProc& action = actionIn ? actionIn : c->action;
  if (IsScrollBar(c)) return TrackScrollBar(c, start, part, action);
  if (c->procID == popupMenuProc) {
    Rect box;
    {
      PortDrawingState state(c->owner);
      TextFont(systemFont);
      TextSize(12);
      box = PopupBox(c);
    }
    // The list opens with the current choice over the field.
    Point at;
    // Rows are counted as 16 pixels here: with the value 3 the list starts 32 pixels above the
    // field, so the third row lies over it.
    SetPt(&at, box.left, box.top - (c->value - 1) * 16);
    PopupListStyle style;
    style.width = static_cast<int16_t>(box.right - box.left);
    int row = PopupListSelect(c->owner, at, c->popupItems, c->value - 1, style);
    // Releasing outside the rows leaves the value alone and calls no action. Choosing the current
    // row again does call it.
    if (row < 0) return kControlNoPart;
    SetControlValue(c, row + 1);
    if (action) action(c, kControlMenuPart);
    return kControlMenuPart;
  }
  bool inside = true;
  HiliteControl(c, part);
  while (WaitMouseUp()) {
    inside = TestControl(c, MouseIn(c->owner)) == part;
    HiliteControl(c, inside ? part : 0);
    Delay(1, nullptr);
  }
  // The pointer is read once more after the release, because it may have moved since the last
  // pass. Letting go outside the control cancels the click.
  inside = TestControl(c, MouseIn(c->owner)) == part;
  HiliteControl(c, 0);
  return inside ? part : kControlNoPart;
}

// --- Values and the rest -------------------------------------------------------------

int32_t GetControlValue(ControlHandle c) { return IsValidControl(c) ? c->value : 0; }
// Clamps the value and redraws only on a change. It never calls the action, so an action can use
// it without calling itself again.
void SetControlValue(ControlHandle c, int32_t value) {
  if (!IsValidControl(c)) return;
  value = std::clamp(value, c->min, c->max);
  if (value == c->value) return;
  c->value = value;
  DrawOne(c);
}
int32_t GetControlMinimum(ControlHandle c) { return IsValidControl(c) ? c->min : 0; }
void SetControlMinimum(ControlHandle c, int32_t min) {
  if (!IsValidControl(c)) return;
  c->min = min;
  // A minimum above the maximum pushes the maximum up: 0 to 10 with a new minimum of 20 becomes 20
  // to 20. SetControlMaximum does not push the minimum down but stops at it.
  c->max = std::max(c->max, min);
  c->value = std::clamp(c->value, c->min, c->max);
  DrawOne(c);
}
int32_t GetControlMaximum(ControlHandle c) { return IsValidControl(c) ? c->max : 0; }
void SetControlMaximum(ControlHandle c, int32_t max) {
  if (!IsValidControl(c)) return;
  c->max = std::max(max, c->min);
  c->value = std::clamp(c->value, c->min, c->max);
  DrawOne(c);
}
void SetControlTitle(ControlHandle c, const char* title) {
  if (!IsValidControl(c)) return;
  c->title = title ? title : "";
  DrawOne(c);
}
void GetControlTitle(ControlHandle c, std::string* title) { *title = IsValidControl(c) ? c->title : std::string(); }

void MoveControl(ControlHandle c, int h, int v) {
  if (!IsValidControl(c)) return;
  // The old area is erased before the bounds change, since afterwards its position is lost.
  if (c->visible) Erase(c);
  OffsetRect(&c->bounds, h - c->bounds.left, v - c->bounds.top);
  DrawOne(c);
}
void SizeControl(ControlHandle c, int width, int height) {
  if (!IsValidControl(c)) return;
  if (c->visible) Erase(c);
  c->bounds.right = static_cast<int16_t>(c->bounds.left + width);
  c->bounds.bottom = static_cast<int16_t>(c->bounds.top + height);
  DrawOne(c);
}
void GetControlBounds(ControlHandle c, Rect* bounds) {
  // For an invalid control *bounds keeps what the caller had in it.
  if (IsValidControl(c)) *bounds = c->bounds;
}
long GetControlReference(ControlHandle c) { return IsValidControl(c) ? c->refCon : 0; }
void SetControlReference(ControlHandle c, long refCon) {
  if (IsValidControl(c)) c->refCon = refCon;
}
void SetControlAction(ControlHandle c, ControlActionProc action) {
  if (IsValidControl(c)) c->action = std::move(action);
}
int16_t GetControlProcID(ControlHandle c) { return IsValidControl(c) ? c->procID : 0; }
WindowPtr GetControlOwner(ControlHandle c) { return IsValidControl(c) ? c->owner : nullptr; }

void SetPopupControlItems(ControlHandle c, const std::vector<std::string>& items) {
  if (!IsValidControl(c)) return;
  c->popupItems = items;
  c->min = 1;
  c->max = std::max<int32_t>(1, static_cast<int32_t>(items.size()));
  // The row number is kept, not the text: a value of 5 becomes 3 when three items replace a longer
  // list.
  c->value = std::clamp(c->value, c->min, c->max);
  DrawOne(c);
}
std::vector<std::string> GetPopupControlItems(ControlHandle c) {
  return IsValidControl(c) ? c->popupItems : std::vector<std::string>{};
}

// --- Pop-up lists ------------------------------------------------------------------

int PopupListSelect(WindowPtr owner, Point topLeft, const std::vector<std::string>& rows, int current,
                    const PopupListStyle& style) {
  // Expects the mouse button to be down and returns on its release: the row under the pointer
  // counted from 0, or -1 when there is none.
  if (!IsValidWindow(owner) || rows.empty()) return -1;
  int width = style.width;
  {
    PortDrawingState state(owner);
    TextFont(style.font);
    TextSize(style.size);
    // The style's width is a minimum; the longest row plus 24 pixels can widen the list.
    for (const std::string& r : rows) width = std::max(width, StringWidth(r) + 24);
  }
  const int rowHeight = std::max<int>(1, style.rowHeight);
  const int count = static_cast<int>(rows.size());
  // One pixel of frame above and below the rows, one of shadow right and below.
  int height = count * rowHeight + 3;
  Point g = topLeft;
  // Here topLeft.v is the place of the click, and the list moves up so that the middle of the
  // current row falls there. For row 2 at 16 pixels a row, that is 1 + 32 + 8 = 41 pixels.
  if (style.currentAtClick && current >= 0 && current < count)
    g.v = static_cast<int16_t>(g.v - 1 - current * rowHeight - rowHeight / 2);
  {
    GrafPtr keep = CurrentPort();
    SetPort(owner);
    LocalToGlobal(&g);
    SetPort(keep);
  }
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  // A list taller than the screen starts at the top, and its last rows run off the bottom.
  int top = std::clamp<int>(g.v, 0, std::max(0, screenH - height));
  int left = std::clamp<int>(g.h, 0, std::max(0, screenW - width - 1));
  // A list moved to lie on the screen takes the pointer along when it
  // opened under it, so that the row under the pointer (the current one)
  // stays there and a click without a move keeps the choice.
  int movedH = 0, movedV = 0;
  if (top != g.v || left != g.h) {
    const Point pointer = LastPointerGlobal();
    if (pointer.h >= g.h && pointer.h < g.h + width && pointer.v >= g.v && pointer.v < g.v + height) {
      Point to;
      SetPt(&to, static_cast<int16_t>(std::clamp<int>(pointer.h + left - g.h, 0, std::max(0, screenW - 1))),
            static_cast<int16_t>(std::clamp<int>(pointer.v + top - g.v, 0, std::max(0, screenH - 1))));
      // The shift is taken from the clamped target, so undoing it later matches the distance the
      // pointer was really sent.
      movedH = to.h - pointer.h;
      movedV = to.v - pointer.v;
      MovePointerTo(to);
    }
  }
  Rect bounds;
  SetRect(&bounds, left, top, left + width + 1, top + height);
  WindowPtr list = NewCWindow(nullptr, &bounds, "", false, plainDBox, kFirstWindowOfClass, false, 0);
  if (!list) return -1;
  // Has to be set before the window is shown, since a window manager decides at mapping time
  // whether to frame and place it.
  XtVaSetValues(list->shell, XmNoverrideRedirect, True, nullptr);
  ShowWindow(list);
  Rect all;
  SetRect(&all, 0, 0, width + 1, height);
  Rect frame;
  SetRect(&frame, 0, 0, width, height - 1);
  auto rowRect = [&](int i) {
    Rect r;
    SetRect(&r, 1, 1 + i * rowHeight, width - 1, 1 + (i + 1) * rowHeight);
    return r;
  };
  {
    PortDrawingState state(list);
    TextFont(style.font);
    TextSize(style.size);
    EraseRect(&all);
    FrameRect(&frame);
    MoveTo(1, height - 1);
    LineTo(width, height - 1);
    LineTo(width, 1);
    FontInfo fi;
    GetFontInfo(&fi);
    for (int i = 0; i < count; ++i) {
      Rect r = rowRect(i);
      MoveTo(5, r.top + (rowHeight + fi.ascent - fi.descent) / 2);
      DrawString(rows[i]);
    }
    // Everything has just been drawn, so the area is marked valid and needs no update event.
    ValidWindowRect(list, &all);
  }
  auto rowAt = [&](Point p) {
    if (p.h < 1 || p.h >= width - 1 || p.v < 1 || p.v >= 1 + count * rowHeight) return -1;
    return (p.v - 1) / rowHeight;
  };
  // Inverting a row twice restores it, so the highlight moves by inverting the old row and then
  // the new one. A row of -1 is ignored.
  auto invert = [&](int row) {
    if (row < 0) return;
    PortDrawingState state(list);
    Rect r = rowRect(row);
    InvertRect(&r);
  };
  int shown = current >= 0 && current < count ? current : -1;
  invert(shown);
  int row = rowAt(MouseIn(list));
  while (WaitMouseUp()) {
    row = rowAt(MouseIn(list));
    if (row != shown) {
      invert(shown);
      invert(row);
      shown = row;
    }
    Delay(1, nullptr);
  }
  row = rowAt(MouseIn(list));
  if (movedH == 0 && movedV == 0) {
    DisposeWindow(list);
    return row;
  }
  // The pointer goes back where the user had it, and the clicks made while
  // it stood where the list had put it act on nothing: the second click of
  // a double-click was aimed at the list, not at the window under the place
  // the pointer was moved to.
  Point back = LastPointerGlobal();
  // Subtracts only the list's own shift, so movement by the user while the list was open is kept:
  // with a shift of -40, a release at 300 goes back to 340.
  SetPt(&back, static_cast<int16_t>(std::clamp<int>(back.h - movedH, 0, std::max(0, screenW - 1))),
        static_cast<int16_t>(std::clamp<int>(back.v - movedV, 0, std::max(0, screenH - 1))));
  MovePointerTo(back);
  if (KitReady()) XSync(Kit().display, False);  // every click made before the move back is queued
  // Waiting events are taken in before FlushEvents, so that it finds the unwanted clicks in the
  // queue and drops them.
  PumpXEvents(0);
  DisposeWindow(list);
  FlushEvents(mDownMask | mUpMask, 0);
  return row;
}
