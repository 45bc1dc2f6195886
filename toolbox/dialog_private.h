// Inside the Toolbox layer only: the records behind dialogs, the templates
// read from DLOG, DITL and ALRT resources, and the calls the Dialog
// Manager's files make into each other.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "toolbox/dialog_script.h"
#include "toolbox/dialogs.h"

struct DialogItemTemplate {
  int16_t kind = kUserDialogItem;  // without kItemDisableBit
  bool disabled = false;
  Rect rect;
  std::string text;
  int16_t resourceId = 0;  // icon and picture
  int16_t procID = 0;      // controls
  int32_t value = 0, min = 0, max = 0;
};

struct DialogTemplate {
  Rect bounds;
  int16_t procID = 1;  // dBoxProc
  bool visible = true;
  bool goAway = false;
  long refCon = 0;
  int16_t itemsId = 0;
  std::string title;
  uint16_t position = 0;
  int16_t defaultItem = 1;
  int16_t cancelItem = 2;
};

struct AlertTemplate {
  Rect bounds;
  int16_t itemsId = 0;
  uint16_t stages = 0x5555;
  uint16_t position = 0;
  int16_t cancelItem = 2;
};

// Parsing; false with *error naming the resource line on a mistake.
bool ParseDialogItems(const std::vector<std::string>& lines, const std::vector<int>& lineNumbers,
                      std::vector<DialogItemTemplate>* items, std::string* error);
bool LoadDialogTemplate(int16_t id, DialogTemplate* t, std::string* error);
bool LoadAlertTemplate(int16_t id, AlertTemplate* t, std::string* error);
bool LoadDialogItems(int16_t id, std::vector<DialogItemTemplate>* items, std::string* error);
// The global top-left of a box of that size for a position word (0 keeps
// the template's own place, given as fallback).
Point PlaceByPosition(uint16_t position, int width, int height, Point fallback);

struct DialogItem {
  int16_t kind = kUserDialogItem;
  bool disabled = false;
  bool hidden = false;
  Rect rect;
  std::string text;
  int16_t resourceId = 0;
  ControlHandle control = nullptr;
  UserItemProc draw;
  int scroll = 0;  // edit text: pixels scrolled to keep the caret in view
};

enum class AlertIcon { kNone, kNote, kCaution, kStop };

struct DialogRecord {
  WindowPtr window = nullptr;
  int16_t resourceId = 0;
  bool isAlert = false;
  AlertIcon icon = AlertIcon::kNone;
  std::vector<DialogItem> items;
  int16_t defaultItem = 1;
  int16_t cancelItem = 2;
  bool outlineDefault = false;
  int16_t focus = 0;  // edit text item with the keyboard, 0 none
  int selStart = 0, selEnd = 0;
  int anchor = 0;     // the fixed end of a selection being extended
  bool caretShown = false;
  uint32_t caretTick = 0;
  int logIndex = -1;  // entry in the dialog log
  bool shownHookCalled = false;
  // Scripted answer taken over for this dialog (texts set, hits left).
  bool scripted = false;
  std::vector<int16_t> scriptHits;
};

DialogRecord* FindDialogRecord(DialogPtr dialog);
// Builds the window and the items; the window is left invisible. The dialog
// logs itself under logIndex, or in a new entry of the dialog log when
// logIndex is -1.
DialogPtr MakeDialog(const Rect& globalBounds, const std::string& title, int16_t procID, WindowPtr behind,
                     bool goAway, long refCon, const std::vector<DialogItemTemplate>& items, int16_t resourceId,
                     bool isAlert, int logIndex);
void DrawDialogItem(DialogRecord* d, int index);  // index from 0

// Shows a modal box of the items with the icon, the default item outlined,
// until an enabled item is hit; the log entry is logIndex. Without a filter
// StdFilterProc is used. Returns the item, -1 when the box cannot be made.
int16_t RunBuiltAlert(const std::vector<DialogItemTemplate>& items, const Rect& bounds, AlertIcon icon,
                      int logIndex, int16_t id, int16_t defaultItem, int16_t cancelItem,
                      const ModalFilterProc& filter);

// Edit texts (edit_fields.cpp).
void DrawEditItem(DialogRecord* d, int index);
void EditFieldClick(DialogRecord* d, int index, Point local, bool shift);
// Handles a typed character for the focused field; true when the text changed.
bool EditFieldKey(DialogRecord* d, const EventRecord& event);
void EditFieldIdle(DialogRecord* d);
void FocusEditItem(DialogRecord* d, int16_t item, int start, int end);
// The next (or previous) edit text after the focused one, 0 when none.
int16_t NextEditItem(const DialogRecord* d, bool backwards);

// The dialog log and the scripted answers (dialog_script.cpp).
int LogShownDialog(ShownDialog entry);
ShownDialog* LoggedDialog(int index);
// Takes the scripted answer queued for a dialog or alert of this id, if the
// next queued one is for it.
bool TakeScriptedDialogAnswer(int16_t id, std::vector<int16_t>* hits,
                              std::vector<std::pair<int16_t, std::string>>* texts);
bool TakeScriptedAlertAnswer(int16_t id, int16_t* item);
bool TakeScriptedFileAnswer(std::optional<std::string>* path);
bool TakeScriptedColorAnswer(std::optional<RGBColor>* color);
int ScriptModalTimeoutMs();
void CallModalShownHook(WindowPtr dialog);
// True when an unanswered-modal handler is set and no queued answer, hook
// or timeout can answer the dialog that just waited for input in vain.
bool ModalWouldWaitUnanswered();
void ReportUnansweredModal(const ShownDialog& shown);
// The static texts of a dialog as shown now (for the log).
std::vector<std::string> ShownStaticTexts(const DialogRecord* d);
