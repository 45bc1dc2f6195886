// What every modal dialog of the program shares: the constructor that
// places it, the keyboard filter, the outline of the default button, and
// accessors that read and write items as numbers, reals, texts and check
// boxes.
//
// How a settings dialog runs (the runners live with their settings):
//   BeginModalOverDisplay();                     // erases the 3D view in above/below stereo
//   InitCursor();
//   DialogPtr d = GetNewDialogCentered(id, nullptr, kFirstWindowOfClass, gSystemVersion);
//   if (!d) { EndModalOverDisplay(); return 1; }  // behaves as Cancel
//   SetPort(d);
//   SetDialogItemProc(d, 3, DrawDefaultButtonOutline);
//   ... fill the items, SelectDialogItemText(d, first edit, 0, 32767) ...
//   ShowWindow(d);
//   int16_t hit = 0;
//   do { ModalDialog(DialogKeyFilter, &hit); ... check boxes, radio groups ... } while (hit != 1 && hit != 2);
//   if (hit == 1) ... read the items back ...
//   DisposeDialog(d);
//   EndModalOverDisplay();                       // redraws the 3D view in above/below stereo
#pragma once

#include <cstdint>
#include <string>

#include "toolbox/dialogs.h"

// --- Around every modal box ------------------------------------------------------
// In the above/below stereo mode the 3D view covers the lower half of the
// screen: it is erased before a modal box and redrawn after it; after the
// colour picker its GL context is made again. These are the 3D view's own
// calls (view/redraw.h, view/display_window.h); tests put counters in their
// place.
struct ModalDisplayHooks {
  void (*erase)() = nullptr;
  void (*redraw)() = nullptr;
  void (*recreateGlContext)() = nullptr;
};
extern ModalDisplayHooks gModalDisplayHooks;
bool AboveBelowStereo();  // gStereoOn set and gStereoMode 1
void BeginModalOverDisplay();
void EndModalOverDisplay();

// --- Constructor and filters -------------------------------------------------------
// The system version the dialogs are placed for. The layer's dialogs are
// those of a system 7.6 (0x0760): a DLOG keeps the place its template gives
// (its bounds, or its position word, 0x280A for centred).
extern int gSystemVersion;

// The dialog of DLOG id, placed as the program places every dialog: below
// system version 0x0700 centred horizontally with its top a third of the
// free height below the menu bar (at least 15 pixels below it); in the
// above/below stereo mode in the upper half of the screen. Null when the
// DLOG or the dialog cannot be made.
DialogPtr GetNewDialogCentered(int16_t id, void* storage, WindowPtr behind, int systemVersion);
// The classic centring rule on a rectangle of global coordinates: screen is
// the main screen's rectangle, menuBar the menu bar's height.
void PlaceDialogRect(Rect* r, const Rect& screen, int menuBar);

// The standard ModalDialog and alert filter: key-down and auto-key events
// go to HandleDialogKey, everything else to the Dialog Manager.
bool DialogKeyFilter(DialogPtr dialog, EventRecord* event, int16_t* itemHit);
// Return/Enter press the default item, Esc the cancel item (both flashed,
// both only when enabled); Command with a letter the first enabled button,
// check box or radio button whose title begins with it (shell/dialog_keys.h).
// True when the key was turned into an item.
bool HandleDialogKey(DialogPtr dialog, EventRecord* event, int16_t* itemHit);
// The item Command-letter would press, 0 when none.
int16_t FindDialogItemByKey(DialogPtr dialog, char letter);

// --- User items -----------------------------------------------------------------------
// The rounded 3-pixel outline 4 pixels outside the item's box: installed on
// item 3 of every settings dialog, which lies on the OK button.
void DrawDefaultButtonOutline(DialogPtr dialog, int16_t item);
// Highlights a button for 8 ticks.
void FlashDialogButton(DialogPtr dialog, int16_t item);
// Frames the item's box with a 1-pixel grey pen.
void FrameDialogItem(DialogPtr dialog, int16_t item);

// --- Item accessors ----------------------------------------------------------------------
// Numbers: the text's leading integer (0 when it starts with none).
int32_t GetDialogItemNumber(DialogPtr dialog, int16_t item);
void SetDialogItemNumber(int32_t value, DialogPtr dialog, int16_t item);
// Reals: written with 3 decimals; read as strtod does in the "C" locale, an
// empty field reading 999.99 (the value angle fields take as "keep").
constexpr double kEmptyRealField = 999.99;
double GetDialogItemReal(DialogPtr dialog, int16_t item);
void SetDialogItemReal(double value, DialogPtr dialog, int16_t item);
// Texts (the whole text; there is no 255-character limit).
std::string GetDialogItemCString(DialogPtr dialog, int16_t item);
void SetDialogItemCString(DialogPtr dialog, int16_t item, const std::string& text);
void SetDialogItemPString(DialogPtr dialog, int16_t item, const std::string& text);
// Check boxes and radio buttons: value 0 or 1.
void SetDialogItemCheck(DialogPtr dialog, int16_t item, bool on);
int GetDialogItemCheck(DialogPtr dialog, int16_t item);
// Controls not dimmed (highlight other than 255); other items: not disabled.
bool IsDialogItemEnabled(DialogPtr dialog, int16_t item);
void SetDialogItemEnabled(DialogPtr dialog, int16_t item, bool on);
void SetDialogItemProc(DialogPtr dialog, int16_t item, const UserItemProc& proc);
int16_t GetDefaultDialogItem(DialogPtr dialog);
Rect GetDialogItemRect(DialogPtr dialog, int16_t item);
