// The value prompts. Each runs as every settings dialog does
// (prefs/dialog_runner.h). Departures from plain prompts: numbers are read
// strictly and within the caller's range (an empty real field reads 999.99
// only where the caller takes that as "keep"), and a text longer than the
// caller's buffer is refused instead of being cut.
#include "prefs/prompts.h"

#include "model/settings.h"
#include "prefs/dialog_runner.h"
#include "ui/dialog_utils.h"

namespace {

// Item number of the edit field in the single-field prompts below. AskPhiPsiOmega has three
// fields, items 4 to 6, and numbers them itself.
constexpr int16_t kValueField = 4;

}  // namespace

// Returns 0 only after item 1 (OK) with a number that was accepted. On any other exit it returns 1
// and value is as the caller left it. ParamText comes before the dialog is made because it sets
// the strings that replace the placeholders in the dialog's text.
int AskReal(const std::string& title, const std::string& label, double& value, const RealRange& range) {
  ParamText(title, label, "", "");
  SettingsDialog dialog(kRealPromptId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  SetDialogItemReal(value, d, kValueField);
  SelectWholeField(d, kValueField);
  double read = value;
  DialogLoop loop;
  loop.accept = [&](int16_t hit) {
    // Only OK reads the field, so the dialog can be left by another item even while the field
    // holds bad text.
    if (hit != 1) return true;
    FieldReader r(d);
    r.RealIn(kValueField, read, title, range);
    return r.ok();
  };
  if (dialog.Run(loop) != 1) return 1;
  value = read;
  return 0;
}

int AskInteger(const std::string& title, const std::string& label, int32_t& value, int32_t min, int32_t max) {
  ParamText(title, label, "", "");
  SettingsDialog dialog(kRealPromptId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  SetDialogItemNumber(value, d, kValueField);
  SelectWholeField(d, kValueField);
  // Held in 64 bits until accepted: 3000000000 does not fit an int32_t, but it can still be
  // compared with max here. The cast after the loop loses nothing, since min and max are
  // themselves int32_t.
  int64_t read = value;
  DialogLoop loop;
  loop.accept = [&](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    r.WholeIn(kValueField, read, title, min, max);
    return r.ok();
  };
  if (dialog.Run(loop) != 1) return 1;
  value = static_cast<int32_t>(read);
  return 0;
}

// Kind 1 asks for a name, any other kind for a symmetry operator. The field starts empty whatever
// buffer holds, and buffer is replaced only after OK.
int AskText(std::string& buffer, int kind, size_t maxLength) {
  if (kind == 1) {
    ParamText("Name", "Please provide a name.", "", "");
  } else {
    ParamText("Build Symmetry", "Type a Symmetry operator such as:  x+1/2,y,-z+1/2", "", "");
  }
  SettingsDialog dialog(kTextPromptId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  SetDialogItemCString(d, kValueField, "");
  SelectWholeField(d, kValueField);
  std::string read;
  DialogLoop loop;
  loop.accept = [&](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    r.Text(kValueField, read, kind == 1 ? "Name" : "Symmetry operator", maxLength);
    return r.ok();
  };
  if (dialog.Run(loop) != 1) return 1;
  buffer = read;
  return 0;
}

int AskPhiPsiOmega(double& phi, double& psi, double& omega) {
  SettingsDialog dialog(kPhiPsiOmegaPromptId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  for (int16_t item : {4, 5, 6}) SetDialogItemCString(d, item, "");
  SelectWholeField(d, 4);
  RealRange angle;
  angle.minimum = -360;
  angle.maximum = 360;
  // An empty field gives 999.99, which no typed angle between -360 and 360 can equal. Typing -60,
  // nothing and 180 returns -60, 999.99 and 180.
  angle.emptyKeeps = true;
  double read[3] = {kKeepValue, kKeepValue, kKeepValue};
  DialogLoop loop;
  loop.accept = [&](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    r.RealIn(4, read[0], "Phi", angle);
    r.RealIn(5, read[1], "Psi", angle);
    r.RealIn(6, read[2], "Omega", angle);
    // One reader takes all three fields, so a single bad angle refuses the OK and none of the
    // caller's angles change.
    return r.ok();
  };
  if (dialog.Run(loop) != 1) return 1;
  phi = read[0];
  psi = read[1];
  omega = read[2];
  return 0;
}

// Unlike the other prompts, this one stores its answer straight in the setting gModelsToLoad, and
// only after OK.
int AskModelsToLoad() {
  SettingsDialog dialog(kModelsToLoadId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  SetDialogItemNumber(gModelsToLoad, d, kValueField);
  SelectWholeField(d, kValueField);
  int64_t read = gModelsToLoad;
  DialogLoop loop;
  loop.accept = [&](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    r.Whole(kValueField, read, &gModelsToLoad, "Load");
    return r.ok();
  };
  if (dialog.Run(loop) != 1) return 1;
  gModelsToLoad = static_cast<int32_t>(read);
  return 0;
}
