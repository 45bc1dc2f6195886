// Dialog Manager: dialogs made from DLOG and DITL templates (or item lines
// given by the program), drawn with QuickDraw into their window's port in
// the black-and-white manner of the classic dialogs, and run by
// ModalDialog, which takes mouse and key events for the front dialog, hands
// each to the program's filter first, tracks controls, edits text fields
// and reports the item hit. Static texts are wrapped at blanks and cut
// cleanly at their box (a word wider than the box is split between
// characters), with ^0 to ^3 replaced by the ParamText strings when drawn.
//
// Every dialog made is logged (toolbox/dialog_script.h) with its resource
// id, the ParamText strings and the texts it shows; ModalDialog takes a
// queued scripted answer for it when one waits.
#include "toolbox/dialogs.h"
#include "toolbox/menus.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "toolbox/dialog_private.h"
#include "toolbox/kit.h"
#include "toolbox/kit_private.h"
#include "toolbox/port_state.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"

namespace {

// A window counts as a dialog exactly while it has an entry here. MakeDialog adds the entry and
// ForgetWindowControlsAndItems erases it, which destroys the record, so a DialogRecord pointer
// must not be kept beyond that.
std::map<WindowPtr, std::unique_ptr<DialogRecord>> gDialogs;
std::vector<WindowPtr> gDialogOrder;  // made order, for ModalDialog's fallback
// Shared by all dialogs and read at drawing time: after a new ParamText call, an open dialog shows
// the new strings at its next redraw, while its log entry keeps the copies made at its creation.
std::string gParams[4];

const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{65535, 65535, 65535};

// A range test, so the control kinds must keep neighbouring numbers, with the button lowest and
// the resource control highest.
bool IsControlKind(int16_t kind) { return kind >= kButtonDialogItem && kind <= kResourceControlDialogItem; }

// Item numbers count from 1 and the vector from 0. An unknown dialog or a number out of range
// gives null, which the item calls below rely on instead of checking for themselves.
DialogItem* ItemOf(DialogPtr dialog, int16_t item) {
  DialogRecord* d = FindDialogRecord(dialog);
  if (!d || item < 1 || item > static_cast<int16_t>(d->items.size())) return nullptr;
  return &d->items[item - 1];
}

// Continuation bytes have the bit form 10xxxxxx. In the two-byte character C3 A9 the first byte
// masks to C0 and the second to 80, so just the second is a continuation.
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// --- Alert icons ---------------------------------------------------------------

void DrawAlertIcon(AlertIcon icon) {
  if (icon == AlertIcon::kNone) return;
  Rect r;
  SetRect(&r, 20, 10, 52, 42);
  TextFont(systemFont);
  TextSize(18);
  TextFace(bold);
  FontInfo fi;
  // Measured after font, size and face are set, since the note icon centres its letter by these
  // figures.
  GetFontInfo(&fi);
  if (icon == AlertIcon::kStop) {
    // A red disc with a white bar: the stop sign.
    RGBColor red{0xDDDD, 0x0000, 0x0000};
    RGBForeColor(&red);
    PaintOval(&r);
    RGBForeColor(&kBlack);
    FrameOval(&r);
    Rect bar;
    SetRect(&bar, 26, 23, 46, 29);
    RGBForeColor(&kWhite);
    PaintRect(&bar);
  } else if (icon == AlertIcon::kCaution) {
    // A yellow triangle with an exclamation mark.
    RGBColor yellow{0xFFFF, 0xDDDD, 0x0000};
    int cx = 36;
    // The half width grows by one every second row: row 0 is the single column 36 and row 29 runs
    // from 22 to 50. That last row is drawn black and forms the base line.
    for (int row = 0; row < 30; ++row) {
      int half = row / 2;
      RGBForeColor(row == 29 ? &kBlack : &yellow);
      MoveTo(cx - half, 11 + row);
      LineTo(cx + half, 11 + row);
      // A line from a point to itself leaves one dot, so each row gets a black dot at both ends,
      // and together they form the sloping outlines.
      RGBForeColor(&kBlack);
      MoveTo(cx - half, 11 + row);
      LineTo(cx - half, 11 + row);
      MoveTo(cx + half, 11 + row);
      LineTo(cx + half, 11 + row);
    }
    MoveTo(cx - CharWidth('!') / 2 + 1, 38);
    DrawChar('!');
  } else {
    // A blue disc with a white "i": a note.
    RGBColor blue{0x0000, 0x4444, 0xCCCC};
    RGBForeColor(&blue);
    PaintOval(&r);
    RGBForeColor(&kBlack);
    FrameOval(&r);
    RGBForeColor(&kWhite);
    // The disc runs from 10 to 42, so its middle is 26. With an ascent of 18 and a descent of 4
    // the baseline lands at 33, which centres the letter.
    MoveTo(36 - CharWidth('i') / 2 + 1, 26 + (fi.ascent - fi.descent) / 2);
    DrawChar('i');
  }
  // Colour and face are put back, but the system font at size 18 stays set. DrawDialogItem
  // therefore chooses its own font and size.
  RGBForeColor(&kBlack);
  TextFace(normal);
}

// The ring lies outside the item: the box grows by 4 and the pen is 3 wide, which leaves a gap of
// one pixel. An item 20 high gives a ring 28 high with corner ovals of 16.
void OutlineItem(const Rect& item) {
  Rect r = item;
  InsetRect(&r, -4, -4);
  PenState keep;
  GetPenState(&keep);
  PenNormal();
  PenSize(3, 3);
  int oval = (r.bottom - r.top) / 2 + 2;
  FrameRoundRect(&r, oval, oval);
  SetPenState(&keep);
}

// Substitution comes before wrapping, because the lines must be broken by the width of the text
// really shown.
void DrawStaticText(const DialogItem& it) {
  std::string text = SubstituteParamText(it.text);
  FontInfo fi;
  GetFontInfo(&fi);
  int lineHeight = fi.ascent + fi.descent + fi.leading;
  std::vector<int> starts = WrapTextLines(text, it.rect.right - it.rect.left);
  Rect keep;
  GetClip(&keep);
  Rect clip;
  // The box is intersected with the clip already in force, so text stays inside its item and still
  // respects a narrower clip set by the caller.
  SectRect(&keep, &it.rect, &clip);
  ClipRect(&clip);
  for (std::size_t i = 0; i < starts.size(); ++i) {
    int end = i + 1 < starts.size() ? starts[i + 1] : static_cast<int>(text.size());
    // Blanks and the line break that end a line are not drawn.
    while (end > starts[i] && (text[end - 1] == ' ' || text[end - 1] == '\r' || text[end - 1] == '\n')) --end;
    int baseline = it.rect.top + fi.ascent + static_cast<int>(i) * lineHeight;
    // A line that starts at or below the bottom ends the drawing. A line that is only partly
    // inside is still drawn and cut by the clip.
    if (baseline - fi.ascent >= it.rect.bottom) break;
    MoveTo(it.rect.left, baseline);
    DrawText(text.c_str(), starts[i], end - starts[i]);
  }
  ClipRect(&keep);
}

// Takes the first visible dialog in the window list, or else the newest one made, even if hidden,
// which ModalDialog then shows. Null means that there is no dialog at all.
DialogPtr FrontDialog() {
  for (GrafPtr w : Kit().windows)
    if (w->visible && gDialogs.count(w)) return w;
  for (auto it = gDialogOrder.rbegin(); it != gDialogOrder.rend(); ++it)
    if (gDialogs.count(*it)) return *it;
  return nullptr;
}

// Uses the steady clock, so setting the system time cannot stretch or cut short a modal timeout.
// Only differences between two results have a meaning.
uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Gives the dialog the keyboard once it is on the screen (without a window
// manager the X focus otherwise follows the pointer).
void TakeKeyboardFocus(DialogPtr dialog) {
  if (!KitReady() || !dialog->canvas || !XtIsRealized(dialog->canvas)) return;
  // XSetInputFocus on a window that is not viewable is an X error, so the map state is asked of
  // the server first.
  XWindowAttributes attr;
  if (!XGetWindowAttributes(Kit().display, XtWindow(dialog->canvas), &attr) || attr.map_state != IsViewable) return;
  XSetInputFocus(Kit().display, XtWindow(dialog->canvas), RevertToParent, CurrentTime);
}

void RecordHit(DialogRecord* d, int16_t item) {
  if (ShownDialog* log = LoggedDialog(d->logIndex)) log->hits.push_back(item);
}

// Internal scrap for cut, copy and paste between text fields.
std::string gScrap;

// True means that the caller should report the field as edited: cut and paste give true, select
// all and copy give false. With "abcdef", 2 to 4 selected and "X" in the scrap, paste makes
// "abXef" and puts the caret at 3.
bool CommandEdit(DialogRecord* d, char c) {
  if (!d->focus) return false;
  DialogItem& it = d->items[d->focus - 1];
  // Puts the two ends in order, so the substring and replace calls below get a start and a length
  // that is not negative.
  int a = std::min(d->selStart, d->selEnd), b = std::max(d->selStart, d->selEnd);
  switch (c) {
    case 'a':
      FocusEditItem(d, d->focus, 0, static_cast<int>(it.text.size()));
      return false;
    case 'c':
      if (b > a) gScrap = it.text.substr(a, b - a);
      return false;
    case 'x':
    case 'v': {
      // A cut with nothing selected keeps the old scrap instead of emptying it.
      if (c == 'x' && b > a) gScrap = it.text.substr(a, b - a);
      std::string insert = c == 'v' ? gScrap : std::string();
      it.text.replace(a, b - a, insert);
      FocusEditItem(d, d->focus, a + static_cast<int>(insert.size()), a + static_cast<int>(insert.size()));
      return true;
    }
    default:
      return false;
  }
}

// Handles one event for the dialog; true when it hit an item.
bool HandleDialogEvent(DialogRecord* d, const EventRecord& e, int16_t* itemHit) {
  DialogPtr dialog = d->window;
  switch (e.what) {
    case mouseDown: {
      Point local = e.where;
      {
        // GlobalToLocal converts by the current port, so the dialog is made current for the call
        // and the former port is put back.
        GrafPtr keep = CurrentPort();
        SetPort(dialog);
        GlobalToLocal(&local);
        SetPort(keep);
      }
      int16_t item = FindDialogItem(dialog, local);
      if (item == 0) return false;
      DialogItem& it = d->items[item - 1];
      if (it.control) {
        // The control is tracked even when its item is disabled, because disabled here means that
        // the hit is not reported. Letting go outside the control gives kControlNoPart and reports
        // nothing.
        if (TrackControl(it.control, local) == kControlNoPart || it.disabled) return false;
      } else if (it.kind == kEditTextDialogItem) {
        // The field gets the click before the disabled test, so a disabled field can still take
        // the caret without ending ModalDialog.
        EditFieldClick(d, item - 1, local, (e.modifiers & shiftKey) != 0);
        if (it.disabled) return false;
      } else if (it.disabled) {
        return false;
      }
      *itemHit = item;
      return true;
    }
    case keyDown:
    case autoKey: {
      char c = static_cast<char>(e.message & charCodeMask);
      if (e.modifiers & cmdKey) {
        // Letters are made lower case, so the edit commands also work with Shift or Caps Lock.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        bool changed = CommandEdit(d, c);
        // CommandEdit returns true only when a field has the focus, so the index is valid here.
        if (changed && !d->items[d->focus - 1].disabled) {
          *itemHit = d->focus;
          return true;
        }
        return false;
      }
      // Tab is handled before the focus test, so it can look for a field even when none has the
      // keyboard, and it is not passed to a field as text.
      if (c == kTabChar) {
        int16_t next = NextEditItem(d, (e.modifiers & shiftKey) != 0);
        if (next) FocusEditItem(d, next, 0, 32767);
        return false;
      }
      if (!d->focus) return false;
      // The key goes to the field first and the disabled flag is read afterwards: a disabled field
      // still receives it, but is not reported.
      if (EditFieldKey(d, e) && !d->items[d->focus - 1].disabled) {
        *itemHit = d->focus;
        return true;
      }
      return false;
    }
    case updateEvt:
      // The message of an update event carries the window. Updates for other windows are left
      // untouched.
      if (reinterpret_cast<WindowPtr>(e.message) == dialog) {
        BeginUpdate(dialog);
        DrawDialog(dialog);
        EndUpdate(dialog);
      }
      return false;
    case nullEvent:
      EditFieldIdle(d);
      return false;
    default:
      return false;
  }
}

}  // namespace

// --- Records ---------------------------------------------------------------------

DialogRecord* FindDialogRecord(DialogPtr dialog) {
  // Gives null for a window that is no dialog or whose record is gone. The modal loop uses this to
  // notice that its dialog was disposed of.
  auto it = gDialogs.find(dialog);
  return it == gDialogs.end() ? nullptr : it->second.get();
}

bool IsDialog(WindowPtr window) { return window && gDialogs.count(window) > 0; }

// 0 stands both for a window that is no dialog and for a dialog made by NewDialog, which has no
// resource.
int16_t GetDialogResourceID(DialogPtr dialog) {
  DialogRecord* d = FindDialogRecord(dialog);
  return d ? d->resourceId : 0;
}

std::vector<std::string> ShownStaticTexts(const DialogRecord* d) {
  std::vector<std::string> texts;
  for (const DialogItem& it : d->items)
    if (it.kind == kStaticTextDialogItem && !it.hidden) texts.push_back(SubstituteParamText(it.text));
  return texts;
}

// Builds the window, the record and the items, then logs and draws the dialog. A logIndex of 0 or
// more names an entry the caller has already made; a negative one makes a new entry here. Returns
// null when the window cannot be made. The default and cancel items are left to the caller.
DialogPtr MakeDialog(const Rect& bounds, const std::string& title, int16_t procID, WindowPtr behind, bool goAway,
                     long refCon, const std::vector<DialogItemTemplate>& items, int16_t resourceId, bool isAlert,
                     int logIndex) {
  // The window starts hidden, so the caller can finish setting the dialog up before showing it.
  WindowPtr w = NewCWindow(nullptr, &bounds, title.c_str(), false, procID, behind, goAway, refCon);
  if (!w) return nullptr;
  auto d = std::make_unique<DialogRecord>();
  d->window = w;
  d->resourceId = resourceId;
  d->isAlert = isAlert;
  for (const DialogItemTemplate& t : items) {
    DialogItem it;
    it.kind = t.kind;
    it.disabled = t.disabled;
    it.rect = t.rect;
    it.text = t.text;
    it.resourceId = t.resourceId;
    if (IsControlKind(t.kind)) {
      // Check boxes and radio buttons go from 0 to 1 unless the item says more.
      int32_t max = t.procID == checkBoxProc || t.procID == radioButProc ? std::max(t.max, 1) : t.max;
      // A check box with a maximum of 0 gets 1, one with 2 keeps 2, and a scroll bar with 0 keeps
      // 0. From here on, the other methods tell a control item by this pointer being set.
      it.control = NewControl(w, &t.rect, t.text.c_str(), true, t.value, t.min, max, t.procID, 0);
    }
    d->items.push_back(std::move(it));
  }
  // Taken before the move into the map. The record itself stays at the same address, so the
  // pointer remains good.
  DialogRecord* rec = d.get();
  gDialogs[w] = std::move(d);
  gDialogOrder.push_back(w);
  // The first text field takes the keyboard with its whole text selected.
  for (std::size_t i = 0; i < rec->items.size(); ++i) {
    if (rec->items[i].kind == kEditTextDialogItem) {
      // The focus is an item number from 1; 0 means that no text field has it.
      rec->focus = static_cast<int16_t>(i + 1);
      rec->selStart = 0;
      rec->selEnd = static_cast<int>(rec->items[i].text.size());
      break;
    }
  }
  rec->logIndex = logIndex;
  if (logIndex < 0) {
    ShownDialog log;
    log.kind = isAlert ? ShownDialog::kAlert : ShownDialog::kDialog;
    log.id = resourceId;
    for (int i = 0; i < 4; ++i) log.params[i] = gParams[i];
    log.texts = ShownStaticTexts(rec);
    rec->logIndex = LogShownDialog(std::move(log));
  }
  DrawDialog(w);
  return w;
}

// Reads the DLOG first, since it names the DITL to use, which has the same id unless the template
// says otherwise. A failure in either is printed and gives null. The storage argument is ignored,
// because the record is allocated in MakeDialog.
DialogPtr GetNewDialog(int16_t id, void*, WindowPtr behind) {
  if (!KitReady()) return nullptr;
  DialogTemplate t;
  std::vector<DialogItemTemplate> items;
  std::string error;
  if (!LoadDialogTemplate(id, &t, &error) || !LoadDialogItems(t.itemsId, &items, &error)) {
    std::fprintf(stderr, "talmira: cannot make dialog %d: %s\n", id, error.c_str());
    return nullptr;
  }
  Rect bounds = t.bounds;
  Point fallback;
  SetPt(&fallback, bounds.left, bounds.top);
  // Moves the box without resizing it. A box of 300 by 200 on a screen of 800 by 600 with a menu
  // bar of 20 goes to 250, 210 with position 0x280A, and to 250, 146 with 0x300A.
  Point at = PlaceByPosition(t.position, bounds.right - bounds.left, bounds.bottom - bounds.top, fallback);
  OffsetRect(&bounds, at.h - bounds.left, at.v - bounds.top);
  DialogPtr dialog = MakeDialog(bounds, t.title, t.procID, behind, t.goAway, t.refCon, items, id, false, -1);
  if (!dialog) return nullptr;
  DialogRecord* d = FindDialogRecord(dialog);
  // Written straight into the record: this names the default item without turning on the outline,
  // as SetDialogDefaultItem would.
  d->defaultItem = t.defaultItem;
  d->cancelItem = t.cancelItem;
  if (t.visible) ShowWindow(dialog);
  return dialog;
}

// The item lines have the syntax of a DITL resource. No line numbers are passed, so an error
// message comes without a line prefix. bounds must not be null, while title may be.
DialogPtr NewDialog(const Rect* bounds, const char* title, bool visible, int16_t procID, WindowPtr behind,
                    bool goAway, long refCon, const std::vector<std::string>& itemLines) {
  if (!KitReady()) return nullptr;
  std::vector<DialogItemTemplate> items;
  std::string error;
  if (!ParseDialogItems(itemLines, {}, &items, &error)) {
    std::fprintf(stderr, "talmira: cannot make a dialog: %s\n", error.c_str());
    return nullptr;
  }
  DialogPtr dialog = MakeDialog(*bounds, title ? title : "", procID, behind, goAway, refCon, items, 0, false, -1);
  if (dialog && visible) ShowWindow(dialog);
  return dialog;
}

namespace {
void (*gModalBoxClosedHook)() = nullptr;
}  // namespace

// There is room for one hook: setting another replaces it, and null removes it.
void SetModalBoxClosedHook(void (*hook)()) { gModalBoxClosedHook = hook; }

namespace {
void (*gModalWindowService)() = nullptr;
}  // namespace

void SetModalWindowService(void (*service)()) { gModalWindowService = service; }

void ServeWindowsWhileModal() {
  static bool serving = false;  // a box opened by a window's drawing does not recurse
  if (!gModalWindowService || serving) return;
  serving = true;
  gModalWindowService();
  serving = false;
}

void ModalBoxClosed() {
  if (gModalBoxClosedHook) gModalBoxClosedHook();
}

// A window without a dialog record is left alone. The hook runs after DisposeWindow has returned.
void DisposeDialog(DialogPtr dialog) {
  if (!FindDialogRecord(dialog)) return;
  DisposeWindow(dialog);
  ModalBoxClosed();
}

// The controls go before the record whose items point to them. For a window that is no dialog both
// erase calls do nothing. Afterwards FindDialogRecord gives null for the window.
void ForgetWindowControlsAndItems(GrafPtr window) {
  KillControls(window);
  gDialogs.erase(window);
  std::erase(gDialogOrder, window);
}

// --- Drawing -------------------------------------------------------------------------

void DrawDialogItem(DialogRecord* d, int index) {
  DialogItem& it = d->items[index];
  if (it.hidden) return;
  if (it.control) {
    Draw1Control(it.control);
    return;
  }
  PortDrawingState state(d->window);
  TextFont(systemFont);
  TextSize(12);
  switch (it.kind) {
    case kStaticTextDialogItem:
      // Erased first, because the new text may be shorter than the one on the screen.
      EraseRect(&it.rect);
      DrawStaticText(it);
      break;
    case kEditTextDialogItem:
      DrawEditItem(d, index);
      break;
    case kIconDialogItem:
    case kPictureDialogItem:
      // Pictures are drawn from the ICON resource of their id (the resource
      // text has no other image type).
      PlotIconID(&it.rect, kAlignAbsoluteCenter, it.disabled ? kTransformDisabled : kTransformNone, it.resourceId);
      break;
    case kUserDialogItem:
      // A user item without a procedure draws nothing. The procedure is given the item number,
      // which counts from 1.
      if (it.draw) it.draw(d->window, static_cast<int16_t>(index + 1));
      break;
    default:
      break;
  }
}

// The order matters: erasing the background comes first, then frame and icon, then the items. The
// default ring comes last, because it reaches beyond its item and a neighbour's erasing could cut
// into it.
void DrawDialog(DialogPtr dialog) {
  DialogRecord* d = FindDialogRecord(dialog);
  if (!d) return;
  {
    PortDrawingState state(dialog);
    Rect all;
    SetRect(&all, dialog->portRect.left, dialog->portRect.top, dialog->portRect.right, dialog->portRect.bottom);
    EraseRect(&all);
    if (dialog->procID == dBoxProc) {
      // The modal box's double frame: a thin outer line and a thick inner one.
      FrameRect(&all);
      // The pen of 2 covers the third and fourth pixel in from the edge, counted from 0, which
      // leaves a white gap between the two frames.
      Rect inner = all;
      InsetRect(&inner, 3, 3);
      PenSize(2, 2);
      FrameRect(&inner);
      PenNormal();
    }
    DrawAlertIcon(d->icon);
  }
  for (std::size_t i = 0; i < d->items.size(); ++i) DrawDialogItem(d, static_cast<int>(i));
  // The range is tested here because SetDialogDefaultItem stores whatever number it is given.
  if (d->outlineDefault && d->defaultItem >= 1 && d->defaultItem <= static_cast<int16_t>(d->items.size()) &&
      !d->items[d->defaultItem - 1].hidden) {
    PortDrawingState state(dialog);
    OutlineItem(d->items[d->defaultItem - 1].rect);
  }
}

// --- Items ------------------------------------------------------------------------------

int16_t CountDITL(DialogPtr dialog) {
  DialogRecord* d = FindDialogRecord(dialog);
  return d ? static_cast<int16_t>(d->items.size()) : 0;
}

// Each result pointer may be null. For an item that does not exist the kind is 0 and the control
// null, but the box keeps its old contents.
void GetDialogItem(DialogPtr dialog, int16_t item, int16_t* kind, ControlHandle* control, Rect* box) {
  DialogItem* it = ItemOf(dialog, item);
  if (kind) *kind = it ? static_cast<int16_t>(it->kind | (it->disabled ? kItemDisableBit : 0)) : 0;
  if (control) *control = it ? it->control : nullptr;
  if (box && it) *box = it->rect;
}

void SetDialogItem(DialogPtr dialog, int16_t item, int16_t kind, const Rect* box) {
  DialogItem* it = ItemOf(dialog, item);
  if (!it) return;
  it->disabled = (kind & kItemDisableBit) != 0;
  int16_t plain = static_cast<int16_t>(kind & ~kItemDisableBit);
  // An item that has a control can change only to another control kind; otherwise its kind would
  // no longer match the control it still holds.
  if (!it->control || IsControlKind(plain)) it->kind = plain;
  if (box) {
    it->rect = *box;
    if (it->control) {
      MoveControl(it->control, box->left, box->top);
      SizeControl(it->control, box->right - box->left, box->bottom - box->top);
    }
  }
}

ControlHandle GetDialogItemControl(DialogPtr dialog, int16_t item) {
  DialogItem* it = ItemOf(dialog, item);
  return it ? it->control : nullptr;
}

void SetDialogItemDrawProc(DialogPtr dialog, int16_t item, UserItemProc proc) {
  DialogItem* it = ItemOf(dialog, item);
  if (!it) return;
  it->kind = kUserDialogItem;
  it->draw = std::move(proc);
  DrawDialogItem(FindDialogRecord(dialog), item - 1);
}

// Text items give their raw text, with ^0 to ^3 not replaced. An unknown item gives an empty
// string.
void GetDialogItemText(DialogPtr dialog, int16_t item, std::string* text) {
  DialogItem* it = ItemOf(dialog, item);
  if (!it) {
    text->clear();
  } else if (it->control) {
    GetControlTitle(it->control, text);
  } else {
    *text = it->text;
  }
}

void SetDialogItemText(DialogPtr dialog, int16_t item, const std::string& text) {
  DialogItem* it = ItemOf(dialog, item);
  if (!it) return;
  if (it->control) {
    SetControlTitle(it->control, text.c_str());
    return;
  }
  it->text = text;
  it->scroll = 0;
  DialogRecord* d = FindDialogRecord(dialog);
  // The old offsets could lie beyond a shorter text, so caret and anchor all move to its end.
  if (d->focus == item) d->selStart = d->selEnd = d->anchor = static_cast<int>(text.size());
  DrawDialogItem(d, item - 1);
}

void SelectDialogItemText(DialogPtr dialog, int16_t item, int start, int end) {
  DialogRecord* d = FindDialogRecord(dialog);
  DialogItem* it = ItemOf(dialog, item);
  if (!d || !it || it->kind != kEditTextDialogItem) return;
  FocusEditItem(d, item, start, end);
}

int16_t GetDialogKeyboardFocusItem(DialogPtr dialog) {
  DialogRecord* d = FindDialogRecord(dialog);
  return d ? d->focus : 0;
}

// A second call for the same item returns at once, so nothing is erased twice.
void HideDialogItem(DialogPtr dialog, int16_t item) {
  DialogItem* it = ItemOf(dialog, item);
  if (!it || it->hidden) return;
  it->hidden = true;
  if (it->control) {
    HideControl(it->control);
  } else {
    PortDrawingState state(dialog);
    Rect r = it->rect;
    // A text field clears 3 pixels more on each side, so what is drawn around its box goes too.
    if (it->kind == kEditTextDialogItem) InsetRect(&r, -3, -3);
    EraseRect(&r);
  }
  DialogRecord* d = FindDialogRecord(dialog);
  // A hidden field must not keep the keyboard. The focus is cleared first and passed on if another
  // field is found; otherwise it stays 0 and typed characters are ignored.
  if (d->focus == item) {
    d->focus = 0;
    int16_t next = NextEditItem(d, false);
    if (next) FocusEditItem(d, next, 0, 32767);
  }
}

// Showing a field again does not give it back the focus it lost when it was hidden.
void ShowDialogItem(DialogPtr dialog, int16_t item) {
  DialogItem* it = ItemOf(dialog, item);
  if (!it || !it->hidden) return;
  it->hidden = false;
  if (it->control) {
    ShowControl(it->control);
  } else {
    DrawDialogItem(FindDialogRecord(dialog), item - 1);
  }
}

bool IsDialogItemHidden(DialogPtr dialog, int16_t item) {
  DialogItem* it = ItemOf(dialog, item);
  return it && it->hidden;
}

// With disabled item 2 and enabled item 5 under the point the result is 5; with 2 and 4 both
// disabled it is 2. The disabled item is still returned, since a disabled text field must get its
// clicks.
int16_t FindDialogItem(DialogPtr dialog, Point local) {
  DialogRecord* d = FindDialogRecord(dialog);
  if (!d) return 0;
  // An enabled item first: a disabled title or frame that shares the spot
  // must not take the click from the item the user aims at.
  int16_t found = 0;
  for (std::size_t i = 0; i < d->items.size(); ++i) {
    const DialogItem& it = d->items[i];
    if (it.hidden || !PtInRect(local, &it.rect)) continue;
    if (!it.disabled) return static_cast<int16_t>(i + 1);
    if (found == 0) found = static_cast<int16_t>(i + 1);
  }
  return found;
}

int16_t GetDialogDefaultItem(DialogPtr dialog) {
  DialogRecord* d = FindDialogRecord(dialog);
  return d ? d->defaultItem : 0;
}

void SetDialogDefaultItem(DialogPtr dialog, int16_t item) {
  DialogRecord* d = FindDialogRecord(dialog);
  if (!d) return;
  d->defaultItem = item;
  d->outlineDefault = true;
  // The whole dialog is redrawn, which also wipes the ring around the former default item.
  DrawDialog(dialog);
}

int16_t GetDialogCancelItem(DialogPtr dialog) {
  DialogRecord* d = FindDialogRecord(dialog);
  return d ? d->cancelItem : 0;
}

void SetDialogCancelItem(DialogPtr dialog, int16_t item) {
  if (DialogRecord* d = FindDialogRecord(dialog)) d->cancelItem = item;
}

// --- ParamText and wrapping ---------------------------------------------------------------

void ParamText(const std::string& p0, const std::string& p1, const std::string& p2, const std::string& p3) {
  // All four strings are replaced at each call, so one that is passed empty does not keep its old
  // value. Open dialogs are not redrawn.
  gParams[0] = p0;
  gParams[1] = p1;
  gParams[2] = p2;
  gParams[3] = p3;
}

// The reference points at the live string, so the next ParamText call changes what it shows. An
// index outside 0 to 3 gives an empty string.
const std::string& GetParamText(int index) {
  static const std::string empty;
  return index >= 0 && index < 4 ? gParams[index] : empty;
}

// Works in one pass, so inserted text is not searched again: "Save ^0?" with "a^1" as the first
// string gives "Save a^1?". A caret before any other character stays as it is.
std::string SubstituteParamText(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      out += gParams[text[i + 1] - '0'];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Returns the offset at which each line starts; the first is 0 even for empty text. With
// characters 10 wide and a width of 50, "aa bb cc" gives 0 and 6: "aa bb" just fits, the blank
// after it is passed over, and "cc" starts the next line.
std::vector<int> WrapTextLines(const std::string& text, int width) {
  std::vector<int> starts{0};
  const int n = static_cast<int>(text.size());
  int lineStart = 0;
  for (;;) {
    int i = lineStart;
    int lastBreak = -1;  // just after the blanks that follow a word that fits
    int lastSlash = -1;  // just after a "/" that fits (a long path breaks there)
    int end = -1;        // where the next line starts; -1 while the text runs on
    bool hardBreak = false;
    while (i < n) {
      char c = text[i];
      if (c == '\r' || c == '\n') {
        // A carriage return followed by a line feed counts as one break, not two.
        end = i + 1 + ((c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 1 : 0);
        hardBreak = true;
        break;
      }
      // Blanks are passed over without measuring, so they may hang over the edge and the next line
      // starts with a word. DrawStaticText leaves them out.
      if (c == ' ') {
        while (i < n && text[i] == ' ') ++i;
        lastBreak = i;
        continue;
      }
      // Steps over a whole UTF-8 character, so no line can start in the middle of one.
      int next = i + 1;
      while (next < n && IsUtf8Continuation(text[next])) ++next;
      if (TextWidth(text.c_str(), lineStart, next - lineStart) > width) {
        // A blank is preferred to a slash, and a slash to splitting the word. Each choice lies
        // beyond lineStart, so every turn moves forward and the loop must end.
        if (lastBreak > lineStart) {
          end = lastBreak;
        } else if (lastSlash > lineStart) {
          end = lastSlash;
        } else {
          end = i > lineStart ? i : next;  // the word is split; one character at least
        }
        break;
      }
      if (c == '/') lastSlash = next;
      i = next;
    }
    // Stops when the rest fits, or when a soft break falls at the end of the text. A hard break
    // there still opens an empty last line: "ab" and a line feed give 0 and 3.
    if (end < 0 || (end >= n && !hardBreak)) break;
    starts.push_back(end);
    if (end >= n) break;
    lineStart = end;
  }
  return starts;
}

// --- The modal loop ---------------------------------------------------------------------

namespace {

int gModalDepth = 0;
uint32_t gModalBoxesOpened = 0;

// Marks one running modal loop; the outermost one takes the menu bar away.
struct ModalScope {
  ModalScope() {
    ++gModalBoxesOpened;
    // Only the step from 0 to 1 changes the menu bar, so a dialog opened from within another
    // leaves it alone. The destructor gives it back on every return path of ModalDialog.
    if (gModalDepth++ == 0) SetMenuBarModal(true);
  }
  ~ModalScope() {
    if (--gModalDepth == 0) SetMenuBarModal(false);
  }
  // A copy would lower the depth a second time and bring the menu bar back too early.
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};

}  // namespace

bool ModalDialogActive() { return gModalDepth > 0; }
uint32_t ModalBoxesOpened() { return gModalBoxesOpened; }
// Raises the count without the depth, so ModalDialogActive does not change.
void NoteModalBoxOpened() { ++gModalBoxesOpened; }

// Reports one hit and returns with the dialog still open; the caller decides whether to call again
// or dispose of it. itemHit must not be null.
void ModalDialog(const ModalFilterProc& filter, int16_t* itemHit) {
  ModalScope modal;
  DialogPtr dialog = FrontDialog();
  DialogRecord* d = FindDialogRecord(dialog);
  if (!d) {
    std::fprintf(stderr, "talmira: ModalDialog without a dialog\n");
    *itemHit = 2;
    return;
  }
  if (!IsWindowVisible(dialog)) ShowWindow(dialog);
  // An answer is taken once for each dialog, and its hits are spread over the calls: with hits 3
  // and 1, the first call gives 3, the second 1, and a third waits for input.
  if (!d->scripted) {
    std::vector<std::pair<int16_t, std::string>> texts;
    bool taken = false;
    if (d->isAlert) {
      int16_t item = 0;
      taken = TakeScriptedAlertAnswer(d->resourceId, &item);
      if (taken) d->scriptHits = {item};
    } else {
      taken = TakeScriptedDialogAnswer(d->resourceId, &d->scriptHits, &texts);
    }
    if (taken) {
      d->scripted = true;
      for (auto& [item, text] : texts) {
        SetDialogItemText(dialog, item, text);
        // SetDialogItemText leaves the caret at the end, so the whole text is selected again, as
        // in a field just opened.
        if (d->focus == item) FocusEditItem(d, item, 0, static_cast<int>(text.size()));
      }
      if (ShownDialog* log = LoggedDialog(d->logIndex)) log->scripted = true;
    }
  }
  if (d->scripted && !d->scriptHits.empty()) {
    *itemHit = d->scriptHits.front();
    d->scriptHits.erase(d->scriptHits.begin());
    PumpXEvents(0);
    RecordHit(d, *itemHit);
    return;
  }
  uint64_t lastInput = NowMs();
  bool focused = false;
  for (;;) {
    // The window service, the hook or the filter may have disposed of the dialog during the last
    // turn, and d would then point to a destroyed record.
    if (!FindDialogRecord(dialog)) {
      *itemHit = 2;
      return;
    }
    Rect update;
    GetWindowUpdateRect(dialog, &update);
    // Updates of this dialog are drawn here, because the event mask below does not ask for update
    // events.
    if (!EmptyRect(&update)) {
      BeginUpdate(dialog);
      DrawDialog(dialog);
      EndUpdate(dialog);
    }
    ServeWindowsWhileModal();
    EventRecord e;
    // The short wait keeps the loop turning without input, which the focus, the unanswered check
    // and the timeout depend on.
    bool got = WaitNextEvent(mDownMask | mUpMask | keyDownMask | autoKeyMask, &e, 2);
    if (!focused && dialog->visible) {
      TakeKeyboardFocus(dialog);
      // Stays false until the window is mapped, so the focus is tried again on later turns.
      focused = dialog->mapped;
    }
    if (focused && !d->shownHookCalled) {
      // The flag is kept in the record, so further ModalDialog calls for the same dialog do not
      // run the hook again.
      d->shownHookCalled = true;
      PumpXEvents(30);
      CallModalShownHook(dialog);
      // Time spent in the hook does not count towards the timeout.
      lastInput = NowMs();
    }
    if (got) lastInput = NowMs();
    if (focused && !got && ModalWouldWaitUnanswered()) {
      *itemHit = d->cancelItem > 0 ? d->cancelItem : d->defaultItem > 0 ? d->defaultItem : 1;
      // With cancel item 2 and default item 1, a dialog ends with 2 and an alert with 1. If
      // neither is set, the result is item 1.
      if (d->isAlert && d->defaultItem > 0) *itemHit = d->defaultItem;
      ShownDialog shown;
      if (ShownDialog* log = LoggedDialog(d->logIndex)) {
        log->unanswered = true;
        shown = *log;
      }
      // The handler gets a copy, so texts can be filled in here without changing the log.
      if (shown.texts.empty()) shown.texts = ShownStaticTexts(d);
      ReportUnansweredModal(shown);
      RecordHit(d, *itemHit);
      return;
    }
    int16_t hit = 0;
    // The filter also sees the turns without an event, and clicks outside the dialog before they
    // are refused. It may change the event, and the changed one is what goes on.
    if (filter && filter(dialog, &e, &hit)) {
      *itemHit = hit;
      RecordHit(d, hit);
      return;
    }
    if (e.what == mouseDown) {
      WindowPtr w = nullptr;
      FindWindow(e.where, &w);
      // A click outside the dialog is answered with a beep and dropped, which is what makes the
      // dialog modal.
      if (w != dialog) {
        SysBeep(1);
        continue;
      }
    }
    if (HandleDialogEvent(d, e, itemHit)) {
      RecordHit(d, *itemHit);
      return;
    }
    int timeout = ScriptModalTimeoutMs();
    // The time runs from the last event, not from the opening, so each event starts it afresh.
    if (timeout > 0 && NowMs() - lastInput > static_cast<uint64_t>(timeout)) {
      *itemHit = d->isAlert ? d->defaultItem : d->cancelItem;
      if (ShownDialog* log = LoggedDialog(d->logIndex)) log->timedOut = true;
      RecordHit(d, *itemHit);
      return;
    }
  }
}

// Turns a key into a button press. True makes ModalDialog return with the item; false lets the key
// go on to the text field.
bool StdFilterProc(DialogPtr dialog, EventRecord* e, int16_t* itemHit) {
  if (e->what != keyDown && e->what != autoKey) return false;
  DialogRecord* d = FindDialogRecord(dialog);
  if (!d) return false;
  char c = static_cast<char>(e->message & charCodeMask);
  bool command = (e->modifiers & cmdKey) != 0;
  int16_t item = 0;
  if (!command && (c == kReturnChar || c == kEnterChar)) {
    item = d->defaultItem;
  } else if ((!command && c == kEscapeChar) || (command && c == '.')) {
    item = d->cancelItem;
  } else if (command && !d->focus && std::isalpha(static_cast<unsigned char>(c))) {
    // Without a text field to edit, Command (Alt) and a letter press the
    // first button titled with that capital letter: Alt+C is "Cancel".
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < d->items.size() && !item; ++i) {
      const DialogItem& it = d->items[i];
      if (it.kind != kButtonDialogItem || it.hidden || it.disabled) continue;
      // Blanks before the title are skipped. The comparison is with the capital, so "  Cancel"
      // answers to C but "cancel" does not.
      const size_t lead = it.text.find_first_not_of(' ');
      if (lead != std::string::npos && it.text[lead] == letter) item = static_cast<int16_t>(i + 1);
    }
  }
  // Also catches 0, when no key matched or the dialog has no default or cancel item; the key is
  // then treated as ordinary input.
  if (item < 1 || item > static_cast<int16_t>(d->items.size())) return false;
  const DialogItem& it = d->items[item - 1];
  if (it.hidden || it.disabled || (it.control && GetControlHilite(it.control) == kControlInactivePart)) return false;
  if (it.control) {
    // The button is shown pressed for 8 ticks, about an eighth of a second, so the user sees which
    // one the key chose.
    HiliteControl(it.control, kControlButtonPart);
    Delay(8, nullptr);
    HiliteControl(it.control, 0);
  }
  *itemHit = item;
  return true;
}

bool IsDialogEvent(const EventRecord* e) {
  switch (e->what) {
    case updateEvt:
    case activateEvt:
      return IsDialog(reinterpret_cast<WindowPtr>(e->message));
    case mouseDown: {
      WindowPtr w = nullptr;
      // Only the content counts, so a click in a dialog's title bar is left to the program.
      return FindWindow(e->where, &w) == inContent && IsDialog(w);
    }
    case keyDown:
    case autoKey:
    case nullEvent:
      // These events name no window, so they belong to the front one.
      return IsDialog(FrontWindow());
    default:
      return false;
  }
}

// The counterpart of ModalDialog for a program with its own event loop: it handles one event and
// does not wait. False does not mean that nothing happened, since an update or a typed key may
// have been dealt with. *dialog is set whenever the event belongs to a dialog, even if the result
// is false.
bool DialogSelect(const EventRecord* e, DialogPtr* dialog, int16_t* itemHit) {
  WindowPtr w = nullptr;
  if (e->what == updateEvt || e->what == activateEvt) {
    w = reinterpret_cast<WindowPtr>(e->message);
  } else if (e->what == mouseDown) {
    FindWindow(e->where, &w);
  } else {
    w = FrontWindow();
  }
  DialogRecord* d = FindDialogRecord(w);
  if (!d) return false;
  *dialog = w;
  if (HandleDialogEvent(d, *e, itemHit)) {
    RecordHit(d, *itemHit);
    return true;
  }
  return false;
}
