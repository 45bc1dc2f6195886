// The settings-dialog pattern: making and disposing of a dialog around the
// 3D view, the modal loop with its check boxes and radio groups, the Color
// Picker on working colours, and strict reading of the edit fields.
//
// Departures from reading fields as plain strtol/strtod conversions: a
// field whose whole text is not a number of its kind ("abc", "1O", "nan",
// "1e999"), or one outside its limits, is refused with a note naming the
// field and its range and is selected; nothing of the dialog is stored.
#include "prefs/dialog_runner.h"

#include <algorithm>
#include <cmath>

#include "model/alerts.h"
#include "model/number_format.h"
#include "prefs/pref_format.h"
#include "toolbox/cursors.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"
#include "toolbox/windows.h"
#include "ui/dialog_utils.h"

// Takes a settings dialog from screen set-up to checked values. The constructor and destructor
// bracket the dialog's life, so the port and the 3D view come back however the caller leaves. In
// between, Run turns item hits into check and radio changes and hands the end items to the
// caller's accept callback. That callback typically builds a FieldReader, whose reads share one
// ok_ flag: the first refusal clears it through Refuse, and later reads return at once. A read
// writes its output only after its checks pass, so callers must test ok() before storing anything.
SettingsDialog::SettingsDialog(int16_t id) {
  BeginModalOverDisplay();
  InitCursor();
  savedPort_ = CurrentPort();
  dialog_ = GetNewDialogCentered(id, nullptr, kFirstWindowOfClass, gSystemVersion);
  if (!dialog_) return;
  SetPort(dialog_);
  // With fewer than three items the lookup is skipped, and -1 can't match a user item, so no
  // outline procedure is installed.
  int16_t kind = -1;
  ControlHandle control = nullptr;
  Rect box;
  if (CountDITL(dialog_) >= 3) GetDialogItem(dialog_, 3, &kind, &control, &box);
  // The disable bit is masked off so that enabled and disabled user items both match. An item that
  // already has a handle is left alone.
  if ((kind & ~kItemDisableBit) == kUserDialogItem && !control) SetDialogItemProc(dialog_, 3, DrawDefaultButtonOutline);
}

// EndModalOverDisplay also runs when the dialog could not be made, because the constructor calls
// BeginModalOverDisplay before trying.
SettingsDialog::~SettingsDialog() {
  if (dialog_) DisposeDialog(dialog_);
  if (savedPort_) SetPort(savedPort_);
  EndModalOverDisplay();
}

int16_t SettingsDialog::Run(const DialogLoop& loop) {
  // 2 is also the second default end item, so a caller that tests for 1 treats a missing dialog as
  // a Cancel.
  if (!dialog_) return 2;
  ShowWindow(dialog_);
  const ModalFilterProc filter = loop.filter ? loop.filter : ModalFilterProc(DialogKeyFilter);
  for (;;) {
    int16_t hit = 0;
    ModalDialog(filter, &hit);
    if (std::find(loop.toggles.begin(), loop.toggles.end(), hit) != loop.toggles.end())
      SetDialogItemCheck(dialog_, hit, GetDialogItemCheck(dialog_, hit) == 0);
    for (const std::vector<int16_t>& group : loop.radioGroups) {
      if (std::find(group.begin(), group.end(), hit) == group.end()) continue;
      for (int16_t item : group) SetDialogItemCheck(dialog_, item, item == hit);
    }
    // Both buttons are inverted, so exactly one stays on only if exactly one was on when the
    // dialog was filled: on/off becomes off/on, but off/off would become on/on.
    for (const auto& [a, b] : loop.flipPairs) {
      if (hit != a && hit != b) continue;
      SetDialogItemCheck(dialog_, a, GetDialogItemCheck(dialog_, a) == 0);
      SetDialogItemCheck(dialog_, b, GetDialogItemCheck(dialog_, b) == 0);
    }
    // Runs before the end-item test, so it sees end items too, and the check boxes already hold
    // their new state.
    if (loop.onHit) loop.onHit(hit);
    if (std::find(loop.endItems.begin(), loop.endItems.end(), hit) == loop.endItems.end()) continue;
    // accept is asked about every end item, including item 2 of the default list. A false answer
    // goes round to ModalDialog again with the fields as typed.
    if (!loop.accept || loop.accept(hit)) return hit;
  }
}

void SelectWholeField(DialogPtr dialog, int16_t item) { SelectDialogItemText(dialog, item, 0, 32767); }

void SetChecks(DialogPtr dialog, const std::vector<int16_t>& items, const std::vector<bool>& values) {
  // Stops at the shorter list; items without a value keep their state.
  for (size_t i = 0; i < items.size() && i < values.size(); ++i) SetDialogItemCheck(dialog, items[i], values[i]);
}

void SetRadioChoice(DialogPtr dialog, const std::vector<int16_t>& group, int choice) {
  for (size_t i = 0; i < group.size(); ++i) SetDialogItemCheck(dialog, group[i], static_cast<int>(i) == choice);
}

int GetRadioChoice(DialogPtr dialog, const std::vector<int16_t>& group) {
  for (size_t i = 0; i < group.size(); ++i)
    if (GetDialogItemCheck(dialog, group[i])) return static_cast<int>(i);
  return -1;
}

bool PickWorkingColor(const std::string& prompt, RGBColor& working) {
  Point where;
  if (AboveBelowStereo()) {
    SetPt(&where, 40, 50);
  } else {
    SetPt(&where, -1, -1);
  }
  // The picker works on a copy, so a Cancel leaves working as it was.
  RGBColor chosen = working;
  bool ok = PickColor(where, prompt, working, chosen);
  if (ok) working = chosen;
  // Called after OK and Cancel alike; the hook may be unset.
  if (gModalDisplayHooks.recreateGlContext) gModalDisplayHooks.recreateGlContext();
  return ok;
}

// --- Reading fields ------------------------------------------------------------------

std::string ShortReal(double value) {
  std::string text = FormatReal(value, 3);
  // Zeros are cut only after a decimal point, so 2.500 becomes 2.5 and 3.000 becomes 3, while a
  // plain 100 keeps its zeros.
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  // A tiny negative such as -0.0001 rounds to zero but can keep its sign.
  if (text == "-0") text = "0";
  return text;
}

std::string RangeNote(const std::string& name, bool whole, const RealRange& range, bool zeroAllowed) {
  std::string text = "\"" + name + "\" must be ";
  if (zeroAllowed) text += "0 or ";
  text += whole ? "a whole number " : "a number ";
  if (range.minimumExcluded) {
    text += "above " + ShortReal(range.minimum) + " and up to " + ShortReal(range.maximum) + ".";
  } else {
    text += "from " + ShortReal(range.minimum) + " to " + ShortReal(range.maximum) + ".";
  }
  return text;
}

void FieldReader::Refuse(int16_t item, const std::string& note) {
  if (!ok_) return;
  // Cleared before the note appears, so only the first bad field of a pass is reported.
  ok_ = false;
  // The note box takes the ParamText strings; the dialog under it shows
  // its own again when it is redrawn.
  const std::string saved[4] = {GetParamText(0), GetParamText(1), GetParamText(2), GetParamText(3)};
  ShowAlert(note);
  ParamText(saved[0], saved[1], saved[2], saved[3]);
  if (item > 0) SelectWholeField(dialog_, item);
}

void FieldReader::Whole(int16_t item, int64_t& value, const void* setting, const char* name) {
  if (!ok_) return;
  std::optional<SettingLimit> limit = FindSettingLimit(setting);
  // A setting without an entry in the limits table is still held to the 32-bit range.
  if (!limit) {
    WholeIn(item, value, name ? name : "value", INT32_MIN, INT32_MAX);
    return;
  }
  const std::string label = name ? name : limit->name;
  int64_t v = 0;
  if (!ParseWholeNumber(GetDialogItemCString(dialog_, item), v) || !WithinLimit(*limit, static_cast<double>(v))) {
    Refuse(item, RangeNote(label, true, RangeOf(*limit), limit->zeroAllowed));
    return;
  }
  value = v;
}

void FieldReader::Real(int16_t item, double& value, const void* setting, const char* name) {
  if (!ok_) return;
  std::optional<SettingLimit> limit = FindSettingLimit(setting);
  if (!limit) {
    RealIn(item, value, name ? name : "value", RealRange{});
    return;
  }
  const std::string label = name ? name : limit->name;
  const bool whole = limit->kind == LimitKind::kWhole;
  bool read = false;
  double v = 0;
  // The table decides the syntax, not the double output: for a whole-number setting, "2.5" is
  // refused here.
  if (whole) {
    int64_t w = 0;
    read = ParseWholeNumber(GetDialogItemCString(dialog_, item), w);
    v = static_cast<double>(w);
  } else {
    read = ParseDecimalNumber(GetDialogItemCString(dialog_, item), v);
  }
  if (!read || !WithinLimit(*limit, v)) {
    Refuse(item, RangeNote(label, whole, RangeOf(*limit), limit->zeroAllowed));
    return;
  }
  value = v;
}

void FieldReader::WholeIn(int16_t item, int64_t& value, const std::string& name, int64_t min, int64_t max) {
  if (!ok_) return;
  int64_t v = 0;
  if (!ParseWholeNumber(GetDialogItemCString(dialog_, item), v) || v < min || v > max) {
    RealRange range;
    range.minimum = static_cast<double>(min);
    range.maximum = static_cast<double>(max);
    Refuse(item, RangeNote(name, true, range));
    return;
  }
  value = v;
}

void FieldReader::RealIn(int16_t item, double& value, const std::string& name, const RealRange& range) {
  if (!ok_) return;
  const std::string text = GetDialogItemCString(dialog_, item);
  // A blank field yields the marker kKeepValue instead of a number, so callers that set emptyKeeps
  // must test for it before using value.
  if (range.emptyKeeps && text.find_first_not_of(" \t") == std::string::npos) {
    value = kKeepValue;
    return;
  }
  double v = 0;
  bool fits = ParseDecimalNumber(text, v);
  if (fits) {
    // Compared as the field shows it, with 3 decimals.
    double shown = AsKeptInFile(v);
    // With a maximum of 10, 10.0004 counts as 10 and passes; with an excluded minimum of 0, 0.0004
    // counts as 0 and is refused.
    fits = (range.minimumExcluded ? shown > range.minimum : shown >= range.minimum) && shown <= range.maximum;
  }
  if (!fits) {
    Refuse(item, RangeNote(name, false, range));
    return;
  }
  // Stores the number as typed, not the rounded one used for the comparison.
  value = v;
}

void FieldReader::Text(int16_t item, std::string& value, const std::string& name, size_t maxLength) {
  if (!ok_) return;
  std::string text = GetDialogItemCString(dialog_, item);
  // The length is counted in bytes of the string; empty text passes and blanks are not trimmed.
  if (text.size() > maxLength) {
    Refuse(item, "\"" + name + "\" holds at most " + std::to_string(maxLength) + " characters.");
    return;
  }
  value = text;
}
