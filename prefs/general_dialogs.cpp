// The general, loading, network, Import and modelling-server dialogs
// (DLOG 131, 149, 167, 168, 143).
//
// Departures from the classic dialogs: texts longer than their settings
// are refused with a note instead of being cut; the server address must be
// a dotted IPv4 address (an empty field means no server, "0.0.0.0"), the
// port 1..65535 once an address is given, and the local PDB folder an
// absolute path without "." or ".." parts, the same checks the preferences
// reader makes.
#include "prefs/general_dialogs.h"

#include "model/settings.h"
#include "prefs/dialog_runner.h"
#include "prefs/pref_format.h"
#include "ui/dialog_utils.h"

namespace {

// The fill, apply and run functions of DLOG 149 all use this same list, so the buttons shown,
// clicked and read back are the same four items. A button added to the dialog has to be added here
// only.
const std::vector<int16_t> kAppearance = {12, 13, 14, 15};
const std::vector<int16_t> kColoring = {17, 18, 19, 20, 21};
const std::vector<int16_t> kBrowsers = {8, 9, 10, 11};

uint8_t Check(DialogPtr d, int16_t item) { return static_cast<uint8_t>(GetDialogItemCheck(d, item)); }

}  // namespace

// --- DLOG 131 "General Preferences" ---------------------------------------------------------

void FillGeneralDialog(DialogPtr d) {
  // Items and values are paired by position, not by item number: 16 stands seventh, so it takes
  // gReconnectUnusualBonds, the seventh value. Inserting an item in one list without its value at
  // the same place shifts all the later boxes.
  SetChecks(d, {4, 5, 6, 7, 8, 9, 16, 10, 11, 12, 13, 14},
            {gWarnDepthChange != 0, gShowSplash != 0, gAutoAcceptDisplayAttributes != 0, gCenterOnLoad != 0,
             (gShowLoadLog & 1) != 0, gWarnNoConnect != 0, gReconnectUnusualBonds != 0, gWarnUnknownAsHet != 0,
             gWarnRebuiltSideChains != 0, gReconstructSideChains != 0, gScaleBFactorColors != 0,
             gScaleRmsColors != 0});
  SetDialogItemReal(gConnectDistance, d, 15);
  SelectWholeField(d, 15);
}

// Item 15 is the only entry that can be refused, so it is read into a local first. A refusal
// returns before any setting changes, and the check boxes are never half stored.
bool ApplyGeneralDialog(DialogPtr d) {
  FieldReader r(d);
  double distance = 0;
  // The address names the setting whose limits apply to the number; the result goes to distance,
  // and gConnectDistance is written only further down.
  r.Real(15, distance, &gConnectDistance);
  if (!r.ok()) return false;
  gWarnDepthChange = Check(d, 4);
  gShowSplash = Check(d, 5);
  gAutoAcceptDisplayAttributes = Check(d, 6);
  gCenterOnLoad = Check(d, 7);
  // The box owns bit 0 alone, and the other bits of gShowLoadLog must survive. With the box off a
  // value of 7 becomes 6, and with it on 6 becomes 7; plain assignment would lose the 6.
  gShowLoadLog = (gShowLoadLog & ~1u) | Check(d, 8);
  gWarnNoConnect = Check(d, 9);
  gReconnectUnusualBonds = Check(d, 16);
  gConnectDistance = distance;
  gWarnUnknownAsHet = Check(d, 10);
  gWarnRebuiltSideChains = Check(d, 11);
  gReconstructSideChains = Check(d, 12);
  gScaleBFactorColors = Check(d, 13);
  gScaleRmsColors = Check(d, 14);
  return true;
}

int RunGeneralPrefsDialog() {
  SettingsDialog dialog(kGeneralDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillGeneralDialog(d);
  DialogLoop loop;
  loop.toggles = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16};
  // Cancel and other hits pass without reading the fields, so a bad number cannot keep the user in
  // the dialog. Only OK (1) runs the apply step, whose false result refuses the hit.
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyGeneralDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 149 "Loading Molecule Preferences" -------------------------------------------------

void FillLoadingPrefsDialog(DialogPtr d) {
  // Items 24 and 25 come before 22 and 23, and the values follow the same order. Item 8 edits
  // gCenterOnLoad, which is also item 7 of DLOG 131, so a change in either dialog shows in the
  // other.
  SetChecks(d, {7, 8, 9, 10, 11, 24, 25, 22, 23},
            {gLoadDetectSS != 0, gCenterOnLoad != 0, gLoadMagicFit != 0, gLoadStructuralAlignment != 0,
             gLoadThreadingEnergy != 0, gLoadShowHydrogens != 0, gLoadShowSolvent != 0,
             gLoadDefaultsForeignOnly != 0, gLoadIgnoreSolvent != 0});
  SetRadioChoice(d, kAppearance, gLoadAppearance);
  SetRadioChoice(d, kColoring, gLoadColoring);
}

bool ApplyLoadingPrefsDialog(DialogPtr d) {
  gLoadDetectSS = Check(d, 7);
  gCenterOnLoad = Check(d, 8);
  gLoadMagicFit = Check(d, 9);
  gLoadStructuralAlignment = Check(d, 10);
  gLoadThreadingEnergy = Check(d, 11);
  gLoadDefaultsForeignOnly = Check(d, 22);
  gLoadIgnoreSolvent = Check(d, 23);
  gLoadShowHydrogens = Check(d, 24);
  gLoadShowSolvent = Check(d, 25);
  // A negative choice means that no button of the group is on; the old setting is then kept
  // instead of storing an index that matches no button.
  if (int choice = GetRadioChoice(d, kAppearance); choice >= 0) gLoadAppearance = choice;
  if (int choice = GetRadioChoice(d, kColoring); choice >= 0) gLoadColoring = choice;
  return true;
}

int RunLoadingPrefsDialog() {
  SettingsDialog dialog(kLoadingPrefsDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillLoadingPrefsDialog(d);
  DialogLoop loop;
  loop.toggles = {7, 8, 9, 10, 11, 22, 23, 24, 25};
  loop.radioGroups = {kAppearance, kColoring};
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyLoadingPrefsDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 167 "Network Settings" ----------------------------------------------------------------

void FillNetworkDialog(DialogPtr d) {
  SetDialogItemCString(d, 4, gServerAddress == "0.0.0.0" ? std::string() : gServerAddress);
  SetDialogItemNumber(gServerPort, d, 5);
  SetDialogItemCString(d, 6, gLocalPdbPath);
  SelectWholeField(d, 4);
}

// The three entries are checked in order, and each own test runs only while r is still ok, so the
// user gets the first refusal and not a later one caused by it. The settings are written after all
// three have passed.
bool ApplyNetworkDialog(DialogPtr d) {
  FieldReader r(d);
  std::string address, path;
  int64_t port = 0;
  r.Text(4, address, "IP address", 15);
  // This has to come before the IsDottedIPv4 test, which refuses an empty string because its first
  // part has no digits.
  if (r.ok() && address.empty()) address = "0.0.0.0";
  if (r.ok() && !IsDottedIPv4(address))
    r.Refuse(4, "\"IP address\" must be four numbers from 0 to 255 joined by dots, such as 192.168.1.20.");
  r.Whole(5, port, &gServerPort);
  if (r.ok() && !ServerPortAllowed(address, port))
    r.Refuse(5, "\"Port\" must be a whole number from 1 to 65535 once a server address is given.");
  r.Text(6, path, "Path of your Local PDB files", 1023);
  // An empty path is allowed and stored as such; IsPlainFolderPath alone would refuse it.
  if (r.ok() && !path.empty() && !IsPlainFolderPath(path))
    r.Refuse(6, "\"Path of your Local PDB files\" must be a folder path starting with \"/\", without \".\" or \"..\" "
                "parts.");
  if (!r.ok()) return false;
  gServerAddress = address;
  gServerPort = static_cast<int32_t>(port);
  gLocalPdbPath = path;
  return true;
}

int RunNetworkDialog() {
  SettingsDialog dialog(kNetworkDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillNetworkDialog(d);
  DialogLoop loop;
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyNetworkDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 168 "Import" ----------------------------------------------------------------------

int RunImportDialog(std::string& name, int16_t dialogId) {
  SettingsDialog dialog(dialogId);
  if (!dialog.ok()) return 0;
  DialogPtr d = dialog.get();
  SelectWholeField(d, 4);
  // Filled inside accept and used after Run, so it must live outside the lambda. The caller's name
  // is assigned only once Cancel has been ruled out.
  std::string typed;
  DialogLoop loop;
  loop.endItems = {1, 2, 5, 6, 7, 8, 9, 10, 11};
  loop.accept = [&](int16_t hit) {
    if (hit == 2) return true;
    FieldReader r(d);
    r.Text(4, typed, "Name", 255);
    return r.ok();
  };
  int16_t hit = dialog.Run(loop);
  if (hit == 2) return 0;
  name = typed;
  // Only DLOG 168 has its results 1 and 5 exchanged. With another dialogId the button number is
  // returned as hit, so callers must read the result according to the dialog they asked for.
  if (dialogId == kImportDialogId) {
    if (hit == 1) return 5;
    if (hit == 5) return 1;
  }
  return hit;
}

// --- DLOG 143 "Orlanda Settings" -----------------------------------------------------------

void FillModellingPrefsDialog(DialogPtr d) {
  const ModellingSettings& m = *gModellingSettings;
  SetDialogItemCString(d, 4, m.modellingServer);
  SetDialogItemCString(d, 5, m.templateServer);
  SetDialogItemCString(d, 6, m.userName);
  SetDialogItemCString(d, 7, m.email);
  SetRadioChoice(d, kBrowsers, m.browser);
  SetDialogItemCString(d, 12, m.browserCreator);
  SetDialogItemCheck(d, 13, m.alertExcludedResidues != 0);
  SelectWholeField(d, 6);
}

// All five texts are read before the one test of r, so a text that is too long in the last field
// leaves the first four settings unchanged too. Item 12 is read and stored whichever browser
// button is on.
bool ApplyModellingPrefsDialog(DialogPtr d) {
  ModellingSettings& m = *gModellingSettings;
  FieldReader r(d);
  std::string server, templates, user, email, creator;
  r.Text(4, server, "Modelling Server", 255);
  r.Text(5, templates, "Template Server", 255);
  r.Text(6, user, "Your Name", 63);
  r.Text(7, email, "Your E-Mail", 63);
  r.Text(12, creator, "Other (specify creator type)", 255);
  if (!r.ok()) return false;
  m.modellingServer = server;
  m.templateServer = templates;
  m.userName = user;
  m.email = email;
  m.browserCreator = creator;
  if (int choice = GetRadioChoice(d, kBrowsers); choice >= 0) m.browser = static_cast<int16_t>(choice);
  m.alertExcludedResidues = Check(d, 13);
  return true;
}

int RunModellingPrefsDialog() {
  SettingsDialog dialog(kModellingPrefsDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillModellingPrefsDialog(d);
  DialogLoop loop;
  loop.toggles = {13};
  loop.radioGroups = {kBrowsers};
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyModellingPrefsDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}
