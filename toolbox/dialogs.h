// Dialog Manager: modal dialogs and alerts made from the DLOG, DITL and ALRT
// resources of the resource text (toolbox/resources.h). A dialog is a window
// (DialogPtr is its WindowPtr: SetPort, ShowWindow and the rest take it)
// whose items the layer draws and tracks: buttons, check boxes, radio
// buttons and other controls (toolbox/controls.h), static texts with the
// ParamText strings ^0 to ^3, edit texts with a caret, selection and the
// keyboard, icons, pictures and user items drawn by the program.
//
//   DLOG 142
//     bounds 40 40 160 340    # top left bottom right, global
//     proc 1                  # window definition, 1 = modal box (default)
//     title "Name"            # shown by titled window kinds only
//     items 142               # the DITL
//     position 0x280A         # optional: 0x280A centred on the main screen,
//                             #   0x300A alert position (a third down)
//     visible 1  goaway 0  refcon 0      # optional, one per line
//     default 1  cancel 2                # optional: Return and Esc items
//   end
//
//   DITL 142                  # item number, kind, top left bottom right,
//     1 button 90 230 110 290 "OK"          # then text and options
//     2 button 90 150 110 210 "Cancel"
//     3 user 90 230 110 290 disabled
//     4 static 10 10 40 290 "^0" disabled
//     5 edit 50 13 66 287 "12.5"
//     6 checkbox 70 10 86 150 "Show hydrogens"
//     7 radio 70 160 86 290 "CA only"
//     8 icon 10 10 42 42 id 300
//     9 picture 10 10 42 42 id 128          # drawn from ICON 128
//     10 scrollbar 10 300 110 316 value 0 min 0 max 100
//     11 popup 120 10 140 200 "Method:" menu 300     # choices: MENU 300
//     12 control 120 10 140 200 "Title" proc 0 value 0 min 0 max 1
//   end
//
//   ALRT 199
//     bounds 57 40 250 436
//     items 199
//     stages 0x5555           # per stage: bit 3 default item 2 (else 1),
//                             #   bit 2 box shown, bits 0-1 beeps
//     position 0x300A
//     cancel 1                # optional: the item Esc presses (default 2)
//   end
//
// ModalDialog takes mouse and key events for the front dialog; clicks in
// other windows beep; update events of other windows stay queued for the
// program's own loop. Every shown dialog and alert is logged with its
// resource id and the ParamText strings, and the next ones can be answered
// by a script (toolbox/dialog_script.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/controls.h"
#include "toolbox/events.h"
#include "toolbox/types.h"

using DialogPtr = GrafPort*;
using DialogRef = GrafPort*;

// Item kinds (GetDialogItem); disabled items have kItemDisableBit added.
constexpr int16_t kUserDialogItem = 0;
constexpr int16_t kButtonDialogItem = 4;
constexpr int16_t kCheckBoxDialogItem = 5;
constexpr int16_t kRadioButtonDialogItem = 6;
constexpr int16_t kResourceControlDialogItem = 7;
constexpr int16_t kStaticTextDialogItem = 8;
constexpr int16_t kEditTextDialogItem = 16;
constexpr int16_t kIconDialogItem = 32;
constexpr int16_t kPictureDialogItem = 64;
constexpr int16_t kItemDisableBit = 128;

// A filter sees every event ModalDialog takes (null events included) before
// the dialog does; returning true ends ModalDialog with *itemHit.
using ModalFilterProc = std::function<bool(DialogPtr dialog, EventRecord* event, int16_t* itemHit)>;
// Draws a user item into the dialog's port.
using UserItemProc = std::function<void(DialogPtr dialog, int16_t item)>;

// The dialog of DLOG id, invisible or shown as its template says; null when
// the layer is not started or the DLOG or its DITL is missing or broken (the
// reason goes to standard error). behind: kFirstWindowOfClass for in front.
DialogPtr GetNewDialog(int16_t id, void* storage, WindowPtr behind);
// A dialog from item lines in the DITL syntax above (for the layer's own
// dialogs and for tests).
DialogPtr NewDialog(const Rect* bounds, const char* title, bool visible, int16_t procID, WindowPtr behind,
                    bool goAway, long refCon, const std::vector<std::string>& itemLines);
void DisposeDialog(DialogPtr dialog);
// Called once a dialog, alert or file box has gone from the screen, so that
// windows drawn outside the Toolbox (the 3D view) can repaint what it covered.
void SetModalBoxClosedHook(void (*hook)());
void ModalBoxClosed();
// Called between the events of every modal loop (dialogs, alerts, file
// boxes; the program calls it from its progress box too), so that the
// program's other windows are drawn while a box is up: their pending
// redraws and updates, and the 3D view.
void SetModalWindowService(void (*service)());
void ServeWindowsWhileModal();
bool IsDialog(WindowPtr window);
// The DLOG or ALRT id the dialog was made from (0 for NewDialog).
int16_t GetDialogResourceID(DialogPtr dialog);

// True while a ModalDialog loop runs; windows outside the Toolbox list (the
// 3D view) ignore their input meanwhile.
bool ModalDialogActive();
// How many times a modal box (a ModalDialog loop, an alert, a file box) has
// come up: input that began before a box came up (a key held, a drag) is
// not finished by what reaches the window after it.
uint32_t ModalBoxesOpened();
// Counts a modal box run outside ModalDialog (the file boxes).
void NoteModalBoxOpened();
void ModalDialog(const ModalFilterProc& filter, int16_t* itemHit);
// The layer's standard filter: Return and Enter press the default item, Esc
// and Command-period the cancel item, when that item is an enabled control
// (or any enabled item that is not a control).
bool StdFilterProc(DialogPtr dialog, EventRecord* event, int16_t* itemHit);
// For dialogs left open beside the program's windows: whether the event is
// one of a dialog, and, after handling it, which item it hit.
bool IsDialogEvent(const EventRecord* event);
bool DialogSelect(const EventRecord* event, DialogPtr* dialog, int16_t* itemHit);
void DrawDialog(DialogPtr dialog);

// Item access. Handles are the item's control (null for other kinds).
int16_t CountDITL(DialogPtr dialog);
void GetDialogItem(DialogPtr dialog, int16_t item, int16_t* kind, ControlHandle* control, Rect* box);
// Sets kind (with kItemDisableBit) and rectangle; a control item keeps its
// control, moved to the new rectangle.
void SetDialogItem(DialogPtr dialog, int16_t item, int16_t kind, const Rect* box);
ControlHandle GetDialogItemControl(DialogPtr dialog, int16_t item);
void SetDialogItemDrawProc(DialogPtr dialog, int16_t item, UserItemProc proc);
// The text of a static or edit text item, or a control's title.
void GetDialogItemText(DialogPtr dialog, int16_t item, std::string* text);
void SetDialogItemText(DialogPtr dialog, int16_t item, const std::string& text);
// Gives an edit text item the keyboard with the bytes start to end selected
// (end beyond the text: to its end).
void SelectDialogItemText(DialogPtr dialog, int16_t item, int start, int end);
int16_t GetDialogKeyboardFocusItem(DialogPtr dialog);
void HideDialogItem(DialogPtr dialog, int16_t item);
void ShowDialogItem(DialogPtr dialog, int16_t item);
bool IsDialogItemHidden(DialogPtr dialog, int16_t item);
// The visible item whose rectangle holds the local point: the first enabled
// one, else the first disabled one; 0 when none.
int16_t FindDialogItem(DialogPtr dialog, Point local);

// The item Return presses (1 unless the template says otherwise);
// SetDialogDefaultItem also makes the dialog outline it.
int16_t GetDialogDefaultItem(DialogPtr dialog);
void SetDialogDefaultItem(DialogPtr dialog, int16_t item);
// The item Esc presses (2 unless the template says otherwise).
int16_t GetDialogCancelItem(DialogPtr dialog);
void SetDialogCancelItem(DialogPtr dialog, int16_t item);

// The strings that replace ^0 to ^3 in static texts drawn from now on.
void ParamText(const std::string& p0, const std::string& p1, const std::string& p2, const std::string& p3);
const std::string& GetParamText(int index);
// text with ^0 to ^3 replaced by the ParamText strings.
std::string SubstituteParamText(const std::string& text);

// Alerts: the ALRT's items in a modal box with the note, caution or stop
// icon; returns the item that ended it, or -1 when the stage shows no box
// or the alert cannot be made. The default item is outlined; a static text
// too long for its box makes the box grow (up to the screen's height, where
// it is cut with an ellipsis).
int16_t Alert(int16_t id, const ModalFilterProc& filter);
int16_t NoteAlert(int16_t id, const ModalFilterProc& filter);
int16_t CautionAlert(int16_t id, const ModalFilterProc& filter);
int16_t StopAlert(int16_t id, const ModalFilterProc& filter);
int16_t GetAlertStage();
void ResetAlertStage();

// The break points of text drawn in a box width pixels wide with the current
// port's font: byte offsets where each line starts; a line ends before the
// next start (a line break character, or the blanks after the last word
// that fits, belong to the line they end). A word wider than the box is
// broken after its last "/" that fits (paths), or else between characters.
std::vector<int> WrapTextLines(const std::string& text, int width);
