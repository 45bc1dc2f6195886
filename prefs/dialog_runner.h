// The pattern every settings dialog and prompt of the program follows: a
// runner makes the dialog from its DLOG, fills the items from the settings,
// runs the modal loop until OK or Cancel, and on OK reads the items back.
//
//   SettingsDialog dialog(141);                // erased 3D view, cursor, outline on item 3
//   if (!dialog.ok()) return 1;                // a dialog that cannot be made is a Cancel
//   FillAlignmentDialog(dialog.get());
//   DialogLoop loop;
//   loop.toggles = {6, 7, 9, 10, 11, 12, 14};
//   loop.accept = [&](int16_t) { return ApplyAlignmentDialog(dialog.get()); };
//   return dialog.Run(loop) == 1 ? 0 : 1;
//
// Numbers are read strictly (prefs/pref_format.h): a field whose text is
// not a number of the field's kind, or lies outside the limits of the
// setting it edits (prefs/setting_limits.h, the table the preferences
// reader checks too), gets a note naming the field and its range; the
// field is selected, nothing is stored and the dialog stays open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/dialog_services.h"
#include "prefs/setting_limits.h"
#include "toolbox/dialogs.h"

// How the modal loop of one dialog treats its items.
struct DialogLoop {
  ModalFilterProc filter;                         // empty: DialogKeyFilter
  std::vector<int16_t> endItems = {1, 2};         // items that end the loop
  std::vector<int16_t> toggles;                   // check boxes: value 1 - value on a hit
  std::vector<std::vector<int16_t>> radioGroups;  // the hit one on, the others off
  // Two-button groups where a hit on either button toggles both, so that a
  // click on the selected one selects the other.
  std::vector<std::pair<int16_t, int16_t>> flipPairs;
  std::function<void(int16_t hit)> onHit;         // after the toggles, for every hit
  // For an end item: true ends the loop; false (a refused field) keeps the
  // dialog open. Empty: every end item ends it.
  std::function<bool(int16_t hit)> accept;
};

// One modal dialog, open while the object lives.
class SettingsDialog {
 public:
  // Erases the 3D view in the above/below stereo mode, puts the arrow
  // cursor back, makes the dialog (placed as GetNewDialogCentered places
  // every dialog), makes it the current port and draws the default-button
  // outline through item 3 when item 3 is a user item.
  explicit SettingsDialog(int16_t id);
  // Disposes of the dialog, gives the previous port back and redraws the
  // 3D view in the above/below stereo mode.
  ~SettingsDialog();
  SettingsDialog(const SettingsDialog&) = delete;
  SettingsDialog& operator=(const SettingsDialog&) = delete;

  bool ok() const { return dialog_ != nullptr; }
  DialogPtr get() const { return dialog_; }
  // Shows the dialog and runs the loop; the end item that ended it.
  int16_t Run(const DialogLoop& loop);

 private:
  DialogPtr dialog_ = nullptr;
  GrafPtr savedPort_ = nullptr;
};

// Selects the whole text of an edit item and gives it the keyboard.
void SelectWholeField(DialogPtr dialog, int16_t item);

// Check boxes and radio groups.
void SetChecks(DialogPtr dialog, const std::vector<int16_t>& items, const std::vector<bool>& values);
// Checks the item of the group at index choice (none when choice is out of
// the group) and clears the others.
void SetRadioChoice(DialogPtr dialog, const std::vector<int16_t>& group, int choice);
// The index of the first checked item of the group, or -1.
int GetRadioChoice(DialogPtr dialog, const std::vector<int16_t>& group);

// The Color Picker on a working colour: at (v 50, h 40) in the above/below
// stereo mode, at its default place otherwise; the 3D view's GL context is
// made again afterwards. True on OK (working replaced).
bool PickWorkingColor(const std::string& prompt, RGBColor& working);

// Reads the edit fields of a dialog being applied. Every read checks its
// field; the first refused field shows its note and is selected, and every
// later read is skipped, so one call chain reads a whole dialog:
//   FieldReader r(d);
//   double radius = 0;  int32_t smooth = 0;
//   r.Real(4, radius, &gBondRadius);
//   r.Whole(6, smooth, &gBondSmoothness);
//   if (!r.ok()) return false;
class FieldReader {
 public:
  explicit FieldReader(DialogPtr dialog) : dialog_(dialog) {}
  bool ok() const { return ok_; }

  // A field that edits a setting of the limits table: its limits and its
  // name come from the table (name given here when the dialog shows the
  // field under another name). The value is whatever the text says; a Part
  // of the dialog may clamp it afterwards.
  void Whole(int16_t item, int64_t& value, const void* setting, const char* name = nullptr);
  void Real(int16_t item, double& value, const void* setting, const char* name = nullptr);
  // Fields clamped by the dialog itself: any whole number, or any finite
  // number, within the given range (the type of the field).
  void WholeIn(int16_t item, int64_t& value, const std::string& name, int64_t min, int64_t max);
  void RealIn(int16_t item, double& value, const std::string& name, const RealRange& range);
  // A text of at most maxLength characters.
  void Text(int16_t item, std::string& value, const std::string& name, size_t maxLength);
  // Refuses with the given note, selecting item (0: none).
  void Refuse(int16_t item, const std::string& note);

 private:
  bool Begin() const { return ok_; }
  DialogPtr dialog_;
  bool ok_ = true;
};

// The note for a number outside its range: "\"Name\" must be a whole
// number from 1 to 13." and the like.
std::string RangeNote(const std::string& name, bool whole, const RealRange& range, bool zeroAllowed = false);
// A real as notes and fields show it: up to 3 decimals, trailing zeros cut.
std::string ShortReal(double value);
