// The edit text items of dialogs: a framed field (the frame 3 pixels outside
// the item's box), its text in the system font, and for the field with the
// keyboard a blinking caret or the inverted selection. A field one line high
// scrolls sideways to keep the caret in view; a taller field wraps its text
// as static texts do. Clicks place the caret, drags and Shift-clicks extend
// the selection, a double click selects a word; the arrows, Home and End
// move, Backspace and Delete erase, typed characters replace the selection.
// Texts are UTF-8; the caret moves over whole characters.
#include <algorithm>

#include "toolbox/dialog_private.h"
#include "toolbox/events.h"
#include "toolbox/kit_private.h"
#include "toolbox/port_state.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

// UTF-8 bytes after the first of a character have the top bits 10. For é, stored as C3 A9, C3 & C0
// gives C0 (a first byte) and A9 & C0 gives 80 (a continuation).
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back one byte, then on past continuation bytes to the character's first byte. In "aé" (3
// bytes) index 3 goes to 1, not 2.
int PrevBoundary(const std::string& s, int i) {
  if (i <= 0) return 0;
  --i;
  while (i > 0 && IsContinuation(s[i])) --i;
  return i;
}

int NextBoundary(const std::string& s, int i) {
  const int n = static_cast<int>(s.size());
  if (i >= n) return n;
  ++i;
  while (i < n && IsContinuation(s[i])) ++i;
  return i;
}

// The clamp comes first, so a caller may pass an end beyond the text. An index inside a character
// falls back to its first byte; the index just past the text stays.
int SnapToBoundary(const std::string& s, int i) {
  i = std::clamp(i, 0, static_cast<int>(s.size()));
  while (i > 0 && i < static_cast<int>(s.size()) && IsContinuation(s[i])) --i;
  return i;
}

// starts holds byte offsets and begins as the single entry 0, so a one-line field runs through the
// same line loops as a wrapped one.
struct FieldLayout {
  std::vector<int> starts{0};
  bool multiLine = false;
  int lineHeight = 16;
  int ascent = 12;
};

// With the field's font set in the current port.
FieldLayout Layout(const DialogItem& it) {
  FieldLayout l;
  FontInfo fi;
  GetFontInfo(&fi);
  l.ascent = fi.ascent;
  // At least 1, because IndexAt divides by it.
  l.lineHeight = std::max(1, fi.ascent + fi.descent + fi.leading);
  // Wraps only when two full lines fit: with 16-pixel lines a box 32 high wraps and one 31 high
  // scrolls.
  l.multiLine = it.rect.bottom - it.rect.top >= 2 * l.lineHeight;
  if (l.multiLine) l.starts = WrapTextLines(it.text, it.rect.right - it.rect.left);
  return l;
}

int LineOf(const FieldLayout& l, int index) {
  int line = 0;
  for (std::size_t i = 1; i < l.starts.size(); ++i)
    if (l.starts[i] <= index) line = static_cast<int>(i);
  return line;
}

// The end includes a line break that closes the line; callers that must not draw it or put the
// caret behind it trim it themselves.
int LineEnd(const FieldLayout& l, const std::string& text, int line) {
  return line + 1 < static_cast<int>(l.starts.size()) ? l.starts[line + 1] : static_cast<int>(text.size());
}

// Top left of the caret in the dialog's coordinates. Widths come from the current port's font, so
// it must be the one Layout measured with.
Point PointOf(const DialogItem& it, const FieldLayout& l, int index) {
  int line = LineOf(l, index);
  Point p;
  p.h = static_cast<int16_t>(it.rect.left - it.scroll +
                             TextWidth(it.text.c_str(), l.starts[line], index - l.starts[line]));
  p.v = static_cast<int16_t>(it.rect.top + line * l.lineHeight);
  return p;
}

int IndexAt(const DialogItem& it, const FieldLayout& l, Point p) {
  int line = std::clamp((p.v - it.rect.top) / l.lineHeight, 0, static_cast<int>(l.starts.size()) - 1);
  if (p.v < it.rect.top) line = 0;
  int start = l.starts[line];
  int end = LineEnd(l, it.text, line);
  // A wrapped line's closing blanks or line break take no caret place.
  while (end > start && l.multiLine && line + 1 < static_cast<int>(l.starts.size()) &&
         (it.text[end - 1] == '\n' || it.text[end - 1] == '\r'))
    --end;
  int x = p.h - it.rect.left + it.scroll;
  int best = start, i = start;
  while (i < end) {
    int next = NextBoundary(it.text, i);
    int left = TextWidth(it.text.c_str(), start, i - start);
    int right = TextWidth(it.text.c_str(), start, next - start);
    // The caret goes before a character when the point is left of its middle: for one spanning 20
    // to 28, x 23 gives the place before it and x 24 moves on to the next.
    if (x < (left + right) / 2) return i;
    best = next;
    i = next;
  }
  return best;
}

void KeepCaretInView(DialogItem& it, const FieldLayout& l, int caret) {
  if (l.multiLine) {
    it.scroll = 0;
    return;
  }
  int width = it.rect.right - it.rect.left;
  int x = TextWidth(it.text.c_str(), 0, caret);
  int whole = TextWidth(it.text.c_str(), 0, static_cast<int>(it.text.size()));
  // Two pixels are kept for the caret at the right edge. Text that fits again after a deletion
  // returns to scroll 0, so nothing stays hidden on the left.
  if (whole <= width - 2) {
    it.scroll = 0;
  } else if (x - it.scroll > width - 2) {
    // Scrolls just far enough: in a box 100 wide with the caret at 150, scroll becomes 52 and the
    // caret is drawn at 98.
    it.scroll = x - width + 2;
  } else if (x < it.scroll) {
    it.scroll = x;
  }
}

// Item 0, meaning no focus, is ignored, so callers can pass the previous focus unchecked.
void Redraw(DialogRecord* d, int16_t item) {
  if (item >= 1 && item <= static_cast<int16_t>(d->items.size())) DrawDialogItem(d, item - 1);
}

// anchor and selStart are the fixed end, selEnd the moving one, which may lie before selStart;
// readers take the minimum and maximum. Restarting the blink keeps the caret visible right after
// it moves.
void SetSelection(DialogRecord* d, int anchor, int active) {
  d->anchor = d->selStart = anchor;
  d->selEnd = active;
  d->caretShown = true;
  d->caretTick = TickCount();
}

// GetMouse answers in the current port's coordinates, hence the switch to the dialog's port and
// back.
Point MouseInDialog(DialogPtr dialog) {
  GrafPtr keep = CurrentPort();
  SetPort(dialog);
  Point p;
  GetMouse(&p);
  SetPort(keep);
  return p;
}

// Bytes from 0x80 up count as word characters, so accented letters do not split a word. With the
// point and hyphen included, a double click takes "-12.5" whole.
bool IsWordChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '_' ||
         c == '.' || c == '-';
}

uint32_t gLastClickTick = 0;
const DialogRecord* gLastClickDialog = nullptr;
int gLastClickItem = -1;

}  // namespace

void DrawEditItem(DialogRecord* d, int index) {
  DialogItem& it = d->items[index];
  if (it.hidden) return;
  // The caller has set the port, the system font and the normal pen.
  Rect frame = it.rect;
  InsetRect(&frame, -3, -3);
  Rect inside = frame;
  InsetRect(&inside, 1, 1);
  EraseRect(&inside);
  FrameRect(&frame);
  FieldLayout l = Layout(it);
  bool focused = d->focus == index + 1;
  if (focused) KeepCaretInView(it, l, d->selEnd);
  Rect keep;
  GetClip(&keep);
  Rect clip;
  // Intersected with the clip already set, so that a narrower one still holds while text is kept
  // off the frame.
  SectRect(&keep, &it.rect, &clip);
  ClipRect(&clip);
  for (std::size_t i = 0; i < l.starts.size(); ++i) {
    int start = l.starts[i];
    int end = LineEnd(l, it.text, static_cast<int>(i));
    while (end > start && (it.text[end - 1] == '\n' || it.text[end - 1] == '\r')) --end;
    MoveTo(it.rect.left - it.scroll, it.rect.top + l.ascent + static_cast<int>(i) * l.lineHeight);
    DrawText(it.text.c_str(), start, end - start);
  }
  if (focused && d->window->hilited) {
    int a = std::min(d->selStart, d->selEnd), b = std::max(d->selStart, d->selEnd);
    if (a == b) {
      if (d->caretShown) {
        Point p = PointOf(it, l, a);
        MoveTo(p.h, p.v);
        LineTo(p.h, p.v + l.lineHeight - 1);
      }
    } else {
      for (int line = LineOf(l, a); line <= LineOf(l, b); ++line) {
        int from = std::max(a, l.starts[line]);
        int to = std::min(b, LineEnd(l, it.text, line));
        Point p0 = PointOf(it, l, from);
        Point p1 = PointOf(it, l, to);
        if (line != LineOf(l, to)) p1.h = it.rect.right;
        Rect r;
        SetRect(&r, p0.h, p0.v, std::max<int>(p1.h, p0.h + 1), p0.v + l.lineHeight);
        InvertRect(&r);
      }
    }
  }
  ClipRect(&keep);
}

void FocusEditItem(DialogRecord* d, int16_t item, int start, int end) {
  if (item < 1 || item > static_cast<int16_t>(d->items.size())) return;
  DialogItem& it = d->items[item - 1];
  if (it.kind != kEditTextDialogItem) return;
  int16_t old = d->focus;
  // Set before the redraws, so that the old field is drawn without caret or selection.
  d->focus = item;
  SetSelection(d, SnapToBoundary(it.text, start), SnapToBoundary(it.text, end));
  if (old != item) Redraw(d, old);
  Redraw(d, item);
}

int16_t NextEditItem(const DialogRecord* d, bool backwards) {
  const int n = static_cast<int>(d->items.size());
  if (n == 0) return 0;
  // Without a focus the start is chosen so that the first step reaches an end of the list: with 4
  // items, forwards 3 + 1 wraps to index 0, backwards 0 - 1 wraps to index 3.
  int from = d->focus > 0 ? d->focus - 1 : (backwards ? 0 : n - 1);
  // The n-th step comes back to the starting item, so a lone edit item is its own successor.
  for (int step = 1; step <= n; ++step) {
    // The remainder of a negative number is negative in C++, so n is added before the second one.
    int i = ((from + (backwards ? -step : step)) % n + n) % n;
    const DialogItem& it = d->items[i];
    if (it.kind == kEditTextDialogItem && !it.hidden) return static_cast<int16_t>(i + 1);
  }
  return 0;
}

void EditFieldClick(DialogRecord* d, int index, Point local, bool shift) {
  DialogItem& it = d->items[index];
  const int16_t item = static_cast<int16_t>(index + 1);
  PortDrawingState state(d->window);
  TextFont(systemFont);
  TextSize(12);
  FieldLayout l = Layout(it);
  // Taken before any redraw, since moving the focus here may change the scroll the user clicked
  // against.
  int pos = IndexAt(it, l, local);
  bool doubleClick = gLastClickDialog == d && gLastClickItem == index && TickCount() - gLastClickTick <= GetDblTime();
  gLastClickTick = TickCount();
  gLastClickDialog = d;
  gLastClickItem = index;
  if (d->focus != item) {
    int16_t old = d->focus;
    d->focus = item;
    Redraw(d, old);
    // The anchor still belongs to the field that had the keyboard, so a Shift-click cannot extend
    // from it.
    shift = false;
  }
  if (doubleClick) {
    int a = pos, b = pos;
    while (a > 0 && IsWordChar(it.text[a - 1])) --a;
    while (b < static_cast<int>(it.text.size()) && IsWordChar(it.text[b])) ++b;
    SetSelection(d, SnapToBoundary(it.text, a), SnapToBoundary(it.text, b));
    Redraw(d, item);
    // Waits for the button's release, so that moving the mouse meanwhile does not alter the
    // selected word.
    while (WaitMouseUp()) {
    }
    return;
  }
  SetSelection(d, shift ? d->anchor : pos, pos);
  Redraw(d, item);
  while (WaitMouseUp()) {
    // The layout stays valid because dragging leaves the text alone. Each redraw scrolls selEnd
    // into view, so holding the mouse beyond the edge of a one-line field keeps scrolling it.
    int now = IndexAt(it, l, MouseInDialog(d->window));
    if (now != d->selEnd) {
      d->selEnd = now;
      Redraw(d, item);
    }
    Delay(1, nullptr);
  }
}

// Returns true only when the text changed: caret moves are carried out and redrawn but give false,
// as do keys the field does not take.
bool EditFieldKey(DialogRecord* d, const EventRecord& e) {
  if (d->focus < 1) return false;
  DialogItem& it = d->items[d->focus - 1];
  std::string& text = it.text;
  const unsigned char ch = static_cast<unsigned char>(e.message & charCodeMask);
  const bool shift = (e.modifiers & shiftKey) != 0;
  const int n = static_cast<int>(text.size());
  int a = std::clamp(std::min(d->selStart, d->selEnd), 0, n);
  int b = std::clamp(std::max(d->selStart, d->selEnd), a, n);
  auto replace = [&](const std::string& insert) {
    // Built up rather than replaced in place: gcc 12 at -O3 misreads the inlined
    // std::string::replace as an overlapping copy (-Wrestrict).
    text = text.substr(0, static_cast<std::size_t>(a)) + insert + text.substr(static_cast<std::size_t>(b));
  };
  bool changed = false;
  auto erase = [&](int from, int to) {
    text.erase(from, to - from);
    SetSelection(d, from, from);
    changed = true;
  };
  auto move = [&](int to) {
    // With Shift only selEnd moves, so the selection can shrink and turn over around the anchor.
    if (shift) {
      d->selStart = d->anchor;
      d->selEnd = to;
    } else {
      SetSelection(d, to, to);
    }
  };
  bool multiLine = false;
  {
    PortDrawingState state(d->window);
    TextFont(systemFont);
    TextSize(12);
    multiLine = Layout(it).multiLine;
  }
  switch (ch) {
    case kBackspaceChar:
      if (a < b) {
        erase(a, b);
      } else if (a > 0) {
        erase(PrevBoundary(text, a), a);
      }
      break;
    case kDeleteChar:
      if (a < b) {
        erase(a, b);
      } else if (a < n) {
        erase(a, NextBoundary(text, a));
      }
      break;
    case kLeftArrowChar:
      // Without Shift, a selection collapses to its left edge instead of stepping a character
      // further; with Shift the step starts from the moving end.
      move(shift ? PrevBoundary(text, d->selEnd) : (a < b ? a : PrevBoundary(text, a)));
      break;
    case kRightArrowChar:
      move(shift ? NextBoundary(text, d->selEnd) : (a < b ? b : NextBoundary(text, b)));
      break;
    case kUpArrowChar:
    case kHomeChar:
      move(0);
      break;
    case kDownArrowChar:
    case kEndChar:
      move(n);
      break;
    case kReturnChar:
    case kEnterChar:
      // A one-line field leaves Return and Enter alone, its text and selection untouched.
      if (!multiLine) return false;
      replace("\n");
      SetSelection(d, a + 1, a + 1);
      changed = true;
      break;
    default: {
      if (ch < 0x20 || ch == 0x7F) return false;
      std::string insert;
      if (ch < 0x80) {
        insert = static_cast<char>(ch);
      } else {  // a Latin-1 character from the keyboard
        // Two UTF-8 bytes for one Latin-1 code: E9 (é) gives C0 | 3 = C3 and 80 | 29 = A9. The
        // caret then advances by 2.
        insert += static_cast<char>(0xC0 | (ch >> 6));
        insert += static_cast<char>(0x80 | (ch & 0x3F));
      }
      replace(insert);
      int at = a + static_cast<int>(insert.size());
      SetSelection(d, at, at);
      changed = true;
      break;
    }
  }
  Redraw(d, d->focus);
  return changed;
}

// Blinks only a caret; a selected range stays steadily inverted.
void EditFieldIdle(DialogRecord* d) {
  if (d->focus < 1 || d->selStart != d->selEnd) return;
  if (TickCount() - d->caretTick < GetCaretTime()) return;
  d->caretShown = !d->caretShown;
  d->caretTick = TickCount();
  Redraw(d, d->focus);
}
