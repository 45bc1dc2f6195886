// The settings dialogs and prompts that the libraries below the dialogs
// need: a table of hooks, like model/services.h, so that the view's
// comparison colours and the building commands can ask for a value or run
// a settings dialog without linking the dialogs themselves (the shell and
// analysis, which link the dialogs, call every dialog by its header in
// prefs/).
// Every member starts as a body that answers Cancel (nothing asked,
// nothing changed); InstallPrefsServices (prefs/prefs_services.h) puts the
// real dialogs in place. Tests of those libraries may put their own
// answers in.
//
// Results follow the dialogs: 0 when OK ended the dialog, 1 on Cancel or
// when the dialog cannot be made. Numbers typed into a prompt are read
// strictly: text that is not a number, or a number outside the range the
// caller gives, gets a note naming the field and its range and the prompt
// stays open.
#pragma once

#include <cstdint>
#include <string>

// Values a real prompt accepts: minimum..maximum, the minimum itself
// refused when minimumExcluded is set (a cutoff that must stay above 0).
// Values are compared as the field shows them, with 3 decimals.
struct RealRange {
  double minimum = -1e9;
  double maximum = 1e9;
  bool minimumExcluded = false;
  // An emptied field reads 999.99 (kKeepValue), which the caller takes as
  // "keep the value it had"; otherwise an empty field is refused.
  bool emptyKeeps = false;
};
constexpr double kKeepValue = 999.99;

struct DialogServices {
  // The three backbone torsions in degrees (-360..360); an empty field
  // gives kKeepValue.
  int (*AskPhiPsiOmega)(double& phi, double& psi, double& omega);
  // The force-field terms (gEnergyTerms).
  int (*RunForceFieldDialog)();
  // The side-chain annealing settings.
  int (*RunAnnealDialog)();
};

extern DialogServices gDialogs;

// Services of the parts above the settings dialogs that the dialogs call
// after OK: the one table of that direction. Every member starts with a
// body that changes nothing (noted per member), so a program without the
// higher parts never calls an empty member; start-up (InstallServices,
// shell/startup.h) puts the real services in.
struct DialogActions {
  // Reads the named file of the matrix folder as the substitution matrix
  // in use: 0 read, 1 cannot open, 2 not a matrix. Default: 1.
  int (*ReadSubstitutionMatrix)(const std::string& name);
  // Leaves hardware stereo (restores the video mode and the mono places of
  // the windows); a changed stereo hardware setting asks for it. Default:
  // nothing (no window is in stereo).
  void (*LeaveHardwareStereo)();
};

extern DialogActions gDialogActions;
