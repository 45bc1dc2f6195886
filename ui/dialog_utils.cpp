// The program's modal dialog utilities over the Toolbox layer's Dialog
// Manager: the centred constructor, the common key filter, the
// default-button outline and the item accessors every settings dialog,
// prompt and question uses.
//
// Esc presses the dialog's cancel item (item 2 unless the dialog names
// another), so that the question whose default is No answers No to Esc.
#include "ui/dialog_utils.h"

#include <algorithm>
#include <cstdlib>

#include "model/number_format.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/controls.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "ui/dialog_keys.h"
#include "view/display_window.h"
#include "view/redraw.h"

namespace {
// Wraps CreateGlContext in a plain void() function, the type the recreateGlContext hook needs.
void RecreateDisplayContext() { CreateGlContext(); }
}  // namespace

// The initialisers are positional and share one type, so swapping two of them would still compile.
// The order must stay erase, redraw, recreateGlContext.
ModalDisplayHooks gModalDisplayHooks{EraseDisplayWindow, RedrawDisplayWindow, RecreateDisplayContext};
int gSystemVersion = 0x0760;

namespace {

bool IsPressableKind(int16_t kind) {
  // The disable bit is masked off first, so a disabled button still counts as a button. The
  // disabled state travels separately in disabledInList.
  int16_t plain = static_cast<int16_t>(kind & ~kItemDisableBit);
  return plain >= kButtonDialogItem && plain <= kResourceControlDialogItem;
}

// Adds one entry for every item, pressable or not, because DecideDialogKey takes items[i - 1] as
// item i. Leaving any out would shift the numbers it returns.
std::vector<DialogKeyItem> KeyItems(DialogPtr dialog) {
  std::vector<DialogKeyItem> items;
  for (int16_t i = 1; i <= CountDITL(dialog); ++i) {
    int16_t kind = 0;
    ControlHandle control = nullptr;
    Rect box;
    GetDialogItem(dialog, i, &kind, &control, &box);
    DialogKeyItem k;
    k.pressable = IsPressableKind(kind) && control && !IsDialogItemHidden(dialog, i);
    k.disabledInList = (kind & kItemDisableBit) != 0;
    // For a control this reflects dimming only, so the item list's own disable bit is recorded
    // separately above.
    k.enabled = IsDialogItemEnabled(dialog, i);
    if (control) GetControlTitle(control, &k.title);
    items.push_back(k);
  }
  return items;
}

// A screen of the given size with the menu bar above the free area.
Rect MainScreen() {
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  Rect r;
  SetRect(&r, 0, 0, w, h);
  return r;
}

}  // namespace

// --- Around every modal box --------------------------------------------------------

bool AboveBelowStereo() { return gStereoOn != 0 && gStereoMode == 1; }

void BeginModalOverDisplay() {
  if (AboveBelowStereo() && gModalDisplayHooks.erase) gModalDisplayHooks.erase();
}

// Tests the stereo mode afresh, since nothing records whether BeginModalOverDisplay erased. If the
// box changed the mode, the redraw follows the new one.
void EndModalOverDisplay() {
  if (AboveBelowStereo() && gModalDisplayHooks.redraw) gModalDisplayHooks.redraw();
}

// --- Constructor and filters -----------------------------------------------------------

void PlaceDialogRect(Rect* r, const Rect& screen, int menuBar) {
  int w = r->right - r->left, h = r->bottom - r->top;
  int screenW = screen.right - screen.left, screenH = screen.bottom - screen.top;
  int left = screen.left + (screenW - w) / 2;
  int minTop = screen.top + menuBar + 15;
  // On a 1024 x 768 screen with a 20-pixel menu bar, a 400 x 200 box gets left 312 and top (768 -
  // 35 - 200) / 3 + 35 = 212.
  int top = screen.top + (screenH - (menuBar + 15) - h) / 3 + menuBar + 15;
  // A box taller than the free height makes the third negative: height 760 gives top 26, which is
  // raised to 35.
  if (top < minTop) top = minTop;
  SetRect(r, left, top, left + w, top + h);
}

DialogPtr GetNewDialogCentered(int16_t id, void* storage, WindowPtr behind, int systemVersion) {
  DialogPtr dialog = GetNewDialog(id, storage, behind);
  if (!dialog) return nullptr;
  Rect content;
  GetWindowContentGlobal(dialog, &content);
  int w = content.right - content.left, h = content.bottom - content.top;
  // With the default gSystemVersion of 0x0760 this step is skipped and the template's position
  // stands.
  if (systemVersion < 0x0700) {
    Rect r = content;
    PlaceDialogRect(&r, MainScreen(), 20);
    MoveWindow(dialog, r.left, r.top, false);
  }
  // Runs last, so in this mode it overrides any earlier placement. On a 1024 x 768 screen a 400 x
  // 200 box gets top (384 - 200 - 25) / 3 + 25 = 78 and ends at 278, above the lower half.
  if (AboveBelowStereo()) {
    int screenW = gScreenWidth > 0 ? gScreenWidth : MainScreen().right;
    int screenH = gScreenHeight > 0 ? gScreenHeight : MainScreen().bottom;
    MoveWindow(dialog, (screenW - w) / 2, (screenH / 2 - h - 25) / 3 + 25, false);
  }
  return dialog;
}

bool DialogKeyFilter(DialogPtr dialog, EventRecord* event, int16_t* itemHit) {
  if (event->what != keyDown && event->what != autoKey) return false;
  return HandleDialogKey(dialog, event, itemHit);
}

bool HandleDialogKey(DialogPtr dialog, EventRecord* event, int16_t* itemHit) {
  const int c = static_cast<int>(event->message & charCodeMask);
  const bool command = (event->modifiers & cmdKey) != 0;
  // The item list is rebuilt for each key, so items dimmed, hidden or retitled since the last key
  // are judged as they are now.
  int item = DecideDialogKey(c, command, GetDialogDefaultItem(dialog), GetDialogCancelItem(dialog), KeyItems(dialog));
  // Event and itemHit are still untouched here, so the Dialog Manager can treat the key as typing.
  if (item == 0) return false;
  if (command) {
    // Seen by the Dialog Manager as a click, not as typing.
    event->what = mouseDown;
  } else {
    FlashDialogButton(dialog, static_cast<int16_t>(item));
  }
  *itemHit = static_cast<int16_t>(item);
  return true;
}

int16_t FindDialogItemByKey(DialogPtr dialog, char letter) {
  // The unsigned cast keeps characters above 127 from turning negative, matching how
  // DecideDialogKey reads title bytes.
  return static_cast<int16_t>(DecideDialogKey(static_cast<unsigned char>(letter), true, GetDialogDefaultItem(dialog),
                                              GetDialogCancelItem(dialog), KeyItems(dialog)));
}

// --- User items ------------------------------------------------------------------------

void DrawDefaultButtonOutline(DialogPtr dialog, int16_t item) {
  Rect r = GetDialogItemRect(dialog, item);
  // The 3-pixel pen draws inward from this enlarged box, leaving a 1-pixel gap around the item.
  InsetRect(&r, -4, -4);
  GrafPtr keep = CurrentPort();
  SetPort(dialog);
  PenState pen;
  // Pen state belongs to the current port, so it is saved after SetPort(dialog) and restored
  // before the old port returns.
  GetPenState(&pen);
  PenNormal();
  PenSize(3, 3);
  // Corners follow the height: a 20-pixel button gives a 28-pixel frame and an oval of 16.
  int oval = (r.bottom - r.top) / 2 + 2;
  FrameRoundRect(&r, oval, oval);
  SetPenState(&pen);
  SetPort(keep);
}

void FlashDialogButton(DialogPtr dialog, int16_t item) {
  ControlHandle c = GetDialogItemControl(dialog, item);
  if (!c) return;
  HiliteControl(c, kControlButtonPart);
  Delay(8, nullptr);
  // Ends at highlight 0, which is the enabled look, so call this only for a control that is not
  // dimmed.
  HiliteControl(c, 0);
}

void FrameDialogItem(DialogPtr dialog, int16_t item) {
  Rect r = GetDialogItemRect(dialog, item);
  GrafPtr keep = CurrentPort();
  SetPort(dialog);
  PenState pen;
  GetPenState(&pen);
  PenNormal();
  PenPat(&kGrayPattern);
  FrameRect(&r);
  SetPenState(&pen);
  SetPort(keep);
}

// --- Item accessors -----------------------------------------------------------------------

int32_t GetDialogItemNumber(DialogPtr dialog, int16_t item) {
  std::string text = GetDialogItemCString(dialog, item);
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  // strtoll saturates on overflow and this clamps to 32 bits, so "3000000000" reads as 2147483647.
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

void SetDialogItemNumber(int32_t value, DialogPtr dialog, int16_t item) {
  SetDialogItemText(dialog, item, FormatInt(value));
}

double GetDialogItemReal(DialogPtr dialog, int16_t item) {
  std::string text = GetDialogItemCString(dialog, item);
  // Typing 999.99 gives the same value as an empty field, so callers can't tell the two apart.
  if (text.empty()) return kEmptyRealField;
  return ParseReal(text);
}

void SetDialogItemReal(double value, DialogPtr dialog, int16_t item) {
  // Only three decimals survive a write and read back, even if the user leaves the field alone.
  SetDialogItemText(dialog, item, FormatReal(value, 3));
}

std::string GetDialogItemCString(DialogPtr dialog, int16_t item) {
  std::string text;
  GetDialogItemText(dialog, item, &text);
  return text;
}

void SetDialogItemCString(DialogPtr dialog, int16_t item, const std::string& text) {
  SetDialogItemText(dialog, item, text);
}

void SetDialogItemPString(DialogPtr dialog, int16_t item, const std::string& text) {
  SetDialogItemText(dialog, item, text);
}

void SetDialogItemCheck(DialogPtr dialog, int16_t item, bool on) {
  if (ControlHandle c = GetDialogItemControl(dialog, item)) SetControlValue(c, on ? 1 : 0);
}

int GetDialogItemCheck(DialogPtr dialog, int16_t item) {
  ControlHandle c = GetDialogItemControl(dialog, item);
  return c ? GetControlValue(c) & 0xFF : 0;
}

bool IsDialogItemEnabled(DialogPtr dialog, int16_t item) {
  int16_t kind = 0;
  ControlHandle c = nullptr;
  Rect box;
  GetDialogItem(dialog, item, &kind, &c, &box);
  // A control is judged by its highlight alone; the list's disable bit decides only for items
  // without one.
  if (c) return GetControlHilite(c) != kControlInactivePart;
  return (kind & kItemDisableBit) == 0;
}

void SetDialogItemEnabled(DialogPtr dialog, int16_t item, bool on) {
  // Items without a control are left unchanged, so this can't alter what IsDialogItemEnabled says
  // of them.
  if (ControlHandle c = GetDialogItemControl(dialog, item)) HiliteControl(c, on ? 0 : kControlInactivePart);
}

void SetDialogItemProc(DialogPtr dialog, int16_t item, const UserItemProc& proc) {
  SetDialogItemDrawProc(dialog, item, proc);
}

int16_t GetDefaultDialogItem(DialogPtr dialog) { return GetDialogDefaultItem(dialog); }

Rect GetDialogItemRect(DialogPtr dialog, int16_t item) {
  Rect r;
  // The box is in the dialog's local coordinates, so the drawing methods set the dialog's port
  // before using it.
  GetDialogItem(dialog, item, nullptr, nullptr, &r);
  return r;
}
