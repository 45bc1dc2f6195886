// The energy, minimisation and job dialogs (DLOG 151, 153, 156, 157, 159,
// 162, 165, 201, 202). The method and restraint pop-ups keep working
// copies (MinimizeStep.popup, the restraint choice) that OK stores.
//
// Departures from the classic dialogs: numbers are read strictly against
// the limits table (step counts, constraints and weights of 0 or more; the
// clamps stay: weights at most 1000000, a negative weight becomes 1000000,
// a non-zero cutoff at least 3); the scene and job names must be plain file
// names (no "/", "..", leading "-" or control characters; a job's name no
// leading "." either, so that no job hides in its folder), and without the
// folder variable the dialog is not shown: the note says which variable is
// missing and the result is Cancel, where a bare "/name" path was built.
#include "prefs/job_dialogs.h"

#include <algorithm>

#include "model/alerts.h"
#include "model/environment.h"
#include "model/paths.h"
#include "model/settings.h"
#include "prefs/dialog_runner.h"
#include "prefs/pref_format.h"
#include "ui/dialog_utils.h"
#include "ui/popup_fields.h"

// Holds the text of item 5 as typed, without the extension that ReadJobName puts on its own copy.
// DLOG 201 and 202 share it, so a name given in one is offered in the other.
std::string gJobFileName;

namespace {

uint8_t Check(DialogPtr d, int16_t item) { return static_cast<uint8_t>(GetDialogItemCheck(d, item)); }

// The row order is part of the stored data: StoreSteps saves the row plus methodOffset as the
// method. Reordering or inserting rows would change the meaning of settings already stored.
const std::vector<std::string> kCharmmMethods = {"Steepest Descent", "Conjugate Gradients",
                                                 "Adopted Basis Newton-Raphson"};
// Used with a methodOffset of 1, so "Steepest Descent" is stored as method 1 and "Conjugate
// Gradients" as 2, unlike the CHARMm list, where they are 0 and 1.
const std::vector<std::string> kTwoMethods = {"Steepest Descent", "Conjugate Gradients"};
const std::vector<std::string> kRestraints = {"Nothing", "CA", "Backbone"};

// One working copy serves the CHARMm and AMBER dialogs. Each sets it from its own setting before
// the pop-up is installed, so a choice left by a cancelled dialog is never taken over.
int gRestraintPopupChoice = 0;

// A method pop-up of step i showing choices, whose working copy is the
// step's popup field.
PopupField StepPopup(int16_t item, MinimizeStep& step, const std::vector<std::string>& choices) {
  PopupField f;
  f.item = item;
  // The list is captured by reference and read after this function has returned, so choices must
  // outlive the dialog. The lists at the top of the file do; a temporary vector would not.
  f.choices = [&choices] { return choices; };
  f.choice = [&step] { return static_cast<int>(step.popup); };
  // A pick changes step.popup at once but leaves step.method alone. Cancel therefore needs no
  // undo: the next FillSteps overwrites popup from method.
  f.choose = [&step](int row) { step.popup = static_cast<uint16_t>(row); };
  return f;
}

PopupField RestraintPopup(int16_t item) {
  PopupField f;
  f.item = item;
  f.choices = [] { return kRestraints; };
  f.choice = [] { return gRestraintPopupChoice; };
  f.choose = [](int row) { gRestraintPopupChoice = row; };
  return f;
}

// Rows of a step table: "Do" check boxes from doItem, step counts from
// stepsItem, method pop-ups from methodItem.
struct StepRows {
  // Points into one of the global step arrays and owns nothing; FillSteps and StoreSteps write
  // through it even though the StepRows itself is const.
  MinimizeStep* steps;
  int count;
  int16_t doItem, stepsItem, methodItem;
  int methodOffset;  // the pop-up choice is the method minus this
};

// Also sets up the pop-up working copies, so it has to run before SetPopupFields; otherwise the
// pop-ups could start from choices left by an earlier, cancelled dialog.
void FillSteps(DialogPtr d, const StepRows& rows) {
  for (int i = 0; i < rows.count; ++i) {
    MinimizeStep& step = rows.steps[i];
    const int16_t k = static_cast<int16_t>(i);
    SetDialogItemCheck(d, rows.doItem + k, step.enabled != 0);
    SetDialogItemNumber(step.steps, d, rows.stepsItem + k);
    // The subtraction is done in int and held at 0. With an offset of 1, method 2 gives row 1,
    // while method 0 would give -1, which as uint16_t would be row 65535; it becomes row 0
    // instead.
    step.popup = static_cast<uint16_t>(std::max(0, static_cast<int>(step.method) - rows.methodOffset));
  }
}

// Only reads: counts[i] belongs to rows.steps[i], and no step changes. Callers may ignore the
// result, because a refusal stays in r and is seen by their own r.ok() test after the remaining
// fields.
bool ReadSteps(FieldReader& r, const StepRows& rows, std::vector<int64_t>& counts) {
  counts.assign(static_cast<size_t>(rows.count), 0);
  for (int i = 0; i < rows.count; ++i)
    r.WholeIn(static_cast<int16_t>(rows.stepsItem + i), counts[static_cast<size_t>(i)], "Steps of", 0, 65535);
  return r.ok();
}

// Call this only after r.ok(), with the counts filled by ReadSteps for the same rows. The limit of
// 65535 there is what keeps the cast to uint16_t from wrapping.
void StoreSteps(DialogPtr d, const StepRows& rows, const std::vector<int64_t>& counts) {
  for (int i = 0; i < rows.count; ++i) {
    MinimizeStep& step = rows.steps[i];
    step.enabled = Check(d, static_cast<int16_t>(rows.doItem + i));
    step.steps = static_cast<uint16_t>(counts[static_cast<size_t>(i)]);
    // Reverses the subtraction in FillSteps: row 1 with offset 1 is stored as method 2. A method
    // of 0 shown as row 0 under that offset is stored as 1 after OK.
    step.method = static_cast<uint16_t>(step.popup + rows.methodOffset);
  }
}

// Gives consecutive item numbers: ItemRange(4, 9) is 4 to 12, the column of "Do" boxes that ends
// just before the step counts at 13.
std::vector<int16_t> ItemRange(int16_t first, int count) {
  std::vector<int16_t> items;
  for (int i = 0; i < count; ++i) items.push_back(static_cast<int16_t>(first + i));
  return items;
}

// Weights and restraint constants: at most 1000000, a negative entry
// giving 1000000.
double ClampWeight(int64_t v) { return v < 0 || v > 1000000 ? 1000000.0 : static_cast<double>(v); }

// The columns start at 4, 13 and 22, nine items apart, and item 31 follows the last one. More than
// nine steps would make one column run into the next.
const StepRows kCharmmRows = {gCharmmSteps, kMinimizeStepCount, 4, 13, 22, 0};
// The GROMOS dialog edits gAmberSteps; RunAmberDialog does not touch that array.
const StepRows kGromosRows = {gAmberSteps, kMinimizeStepCount, 4, 13, 22, 1};
// Three steps in columns of three: boxes 4 to 6, counts 7 to 9 and pop-ups 10 to 12.
const StepRows kLocalRows = {gLocalMinimizeSteps, 3, 4, 7, 10, 1};

}  // namespace

// The length is counted in bytes, so 255 pass and 256 do not. A leading dot is accepted here, as
// in ".scene"; ReadJobName refuses it for jobs only.
bool IsJobFileName(const std::string& name) {
  return !name.empty() && name[0] != '-' && name.size() <= 255 && IsPlainFileName(name);
}

// --- DLOG 151 "CHARMm Energy Minimisation Parameters" ------------------------------------------

int RunCharmmDialog() {
  gCurrentDialogId = kCharmmDialogId;
  SettingsDialog dialog(kCharmmDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillSteps(d, kCharmmRows);
  SetDialogItemReal(gCharmmConstraint, d, 31);
  // Brings a stored value outside the list to a row that exists, so 7 selects row 2. The setting
  // itself keeps its value until OK.
  gRestraintPopupChoice = std::clamp(gCharmmConstraintAtoms, 0, 2);
  std::vector<PopupField> popups;
  // Item 22 + i must match methodItem of kCharmmRows, and the step must be the same
  // gCharmmSteps[i], so that the choice made in a row is the one StoreSteps saves for it.
  for (int i = 0; i < kMinimizeStepCount; ++i)
    popups.push_back(StepPopup(static_cast<int16_t>(22 + i), gCharmmSteps[i], kCharmmMethods));
  popups.push_back(RestraintPopup(32));
  SetPopupFields(d, popups);
  SelectWholeField(d, 13);
  DialogLoop loop;
  loop.filter = PopupDialogFilter;
  loop.toggles = ItemRange(4, 9);
  loop.accept = [d](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    std::vector<int64_t> counts;
    double constraint = 0;
    // The result is not needed: the test below covers the step counts and the constraint together,
    // and nothing is stored unless all of them are accepted.
    ReadSteps(r, kCharmmRows, counts);
    r.Real(31, constraint, &gCharmmConstraint);
    if (!r.ok()) return false;
    StoreSteps(d, kCharmmRows, counts);
    gCharmmConstraint = constraint;
    gCharmmConstraintAtoms = gRestraintPopupChoice;
    return true;
  };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 153 "AMBER Energy Minimisation Parameters" --------------------------------------------

int RunAmberDialog() {
  gCurrentDialogId = kAmberDialogId;
  SettingsDialog dialog(kAmberDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  SetDialogItemNumber(gAmberMaxCycles, d, 4);
  // Puts the AMBER setting into the shared working copy, replacing whatever the CHARMm dialog left
  // there.
  gRestraintPopupChoice = std::clamp(gAmberOption, 0, 2);
  SetPopupFields(d, {RestraintPopup(6)});
  SelectWholeField(d, 4);
  DialogLoop loop;
  loop.filter = PopupDialogFilter;
  loop.accept = [d](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    int64_t cycles = 0;
    r.Whole(4, cycles, &gAmberMaxCycles);
    if (!r.ok()) return false;
    gAmberMaxCycles = static_cast<int32_t>(cycles);
    gAmberOption = gRestraintPopupChoice;
    return true;
  };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 156 "Build Preliminary Model Preferences" ---------------------------------------------

int RunBuildModelDialog() {
  SettingsDialog dialog(kBuildModelDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  SetChecks(d, {4, 5}, {gFixDeletions != 0, gBuildInsertions != 0});
  DialogLoop loop;
  loop.toggles = {4, 5};
  // Two check boxes hold nothing to refuse, so there is no accept step. The boxes are read after
  // Run, while the local dialog object still exists.
  if (dialog.Run(loop) != 1) return 1;
  gFixDeletions = Check(d, 4);
  gBuildInsertions = Check(d, 5);
  return 0;
}

// --- DLOG 157 "Force Field Settings" ------------------------------------------------------

namespace {
// Ties each box to its bit, and the filling, toggling and storing loops all run over it. The bits
// do not follow the item order: item 6 is 0x8 and item 7 is 0x4, so they cannot be worked out from
// the item number.
const struct {
  int16_t item;
  uint32_t bit;
} kEnergyTermItems[7] = {{4, 0x1}, {5, 0x2}, {6, 0x8}, {7, 0x4}, {8, 0x20}, {9, 0x40}, {11, 0x80}};
}  // namespace

int RunForceFieldDialog() {
  SettingsDialog dialog(kForceFieldDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  for (const auto& t : kEnergyTermItems) SetDialogItemCheck(d, t.item, (gEnergyTerms & t.bit) != 0);
  DialogLoop loop;
  for (const auto& t : kEnergyTermItems) loop.toggles.push_back(t.item);
  if (dialog.Run(loop) != 1) return 1;
  for (const auto& t : kEnergyTermItems) {
    // Bits without a box must be kept, so each one is set or cleared by itself. With only item 4
    // checked, 0x1FF becomes 0x111: 0x100 and 0x10 are not in the table and stay.
    if (GetDialogItemCheck(d, t.item)) {
      gEnergyTerms |= t.bit;
    } else {
      gEnergyTerms &= ~t.bit;
    }
  }
  return 0;
}

// --- DLOG 159 "Simulated Annealing" -----------------------------------------------------

int RunAnnealDialog() {
  SettingsDialog dialog(kAnnealDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  AnnealParams& a = gAnnealParams;
  // These pointer tables let one loop serve the three phases. The row order must match the dialog:
  // row k uses items 6 + 3k to 8 + 3k, so heating has 6 to 8, annealing 9 to 11 and equilibration
  // 12 to 14.
  int32_t* steps[3] = {&a.heatingSteps, &a.annealingSteps, &a.equilibrationSteps};
  double* temps[3][2] = {{&a.heatingStart, &a.heatingEnd},
                         {&a.annealingStart, &a.annealingEnd},
                         {&a.equilibrationStart, &a.equilibrationEnd}};
  for (int row = 0; row < 3; ++row) {
    const int16_t k = static_cast<int16_t>(3 * row);
    SetDialogItemNumber(*steps[row], d, 6 + k);
    SetDialogItemReal(*temps[row][0], d, 7 + k);
    SetDialogItemReal(*temps[row][1], d, 8 + k);
  }
  SetDialogItemReal(a.randomSeed, d, 15);
  SetDialogItemNumber(a.experiments, d, 16);
  SelectWholeField(d, 6);
  DialogLoop loop;
  // Captures the local pointer tables by reference, which holds because Run is called before this
  // function returns.
  loop.accept = [&](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    int64_t counts[3] = {}, experiments = 0;
    double t[3][2] = {}, seed = 0;
    for (int row = 0; row < 3; ++row) {
      const int16_t k = static_cast<int16_t>(3 * row);
      // The address of each setting selects its limits, while the value goes to a local array. The
      // three rows pass the same labels.
      r.Whole(6 + k, counts[row], steps[row], "steps");
      r.Real(7 + k, t[row][0], temps[row][0], "initial");
      r.Real(8 + k, t[row][1], temps[row][1], "final");
    }
    r.Real(15, seed, &a.randomSeed);
    r.Whole(16, experiments, &a.experiments);
    if (!r.ok()) return false;
    // Storing is a second loop on purpose: done in the reading loop, a refusal in the last row
    // would come after the first rows had already been changed.
    for (int row = 0; row < 3; ++row) {
      *steps[row] = static_cast<int32_t>(counts[row]);
      *temps[row][0] = t[row][0];
      *temps[row][1] = t[row][1];
    }
    a.randomSeed = seed;
    a.experiments = static_cast<int32_t>(experiments);
    return true;
  };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 162 "GROMOS Energy Minimisation Parameters" -------------------------------------------

int RunGromosDialog() {
  gCurrentDialogId = kGromosDialogId;
  SettingsDialog dialog(kGromosDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillSteps(d, kGromosRows);
  // Items 31 and 32 act as a pair showing one flag: 31 is on for zero and 32 for any other value.
  // Since flipPairs handles them, they are left out of toggles.
  SetDialogItemCheck(d, 31, gGromosRestraint == 0);
  SetDialogItemCheck(d, 32, gGromosRestraint != 0);
  // The fields take whole numbers, so a weight of 2.5 is shown as 2 and OK then stores 2.
  SetDialogItemNumber(static_cast<int32_t>(gGromosWeightSelected), d, 33);
  SetDialogItemNumber(static_cast<int32_t>(gGromosWeightOthers), d, 34);
  std::vector<PopupField> popups;
  for (int i = 0; i < kMinimizeStepCount; ++i)
    popups.push_back(StepPopup(static_cast<int16_t>(22 + i), gAmberSteps[i], kTwoMethods));
  SetPopupFields(d, popups);
  SelectWholeField(d, 13);
  DialogLoop loop;
  loop.filter = PopupDialogFilter;
  loop.toggles = ItemRange(4, 9);
  loop.flipPairs = {{31, 32}};
  loop.accept = [d](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    std::vector<int64_t> counts;
    int64_t selected = 0, others = 0;
    ReadSteps(r, kGromosRows, counts);
    // The whole 32-bit range is let through so that ClampWeight can decide: -5 and 2000000 both
    // become 1000000 instead of being refused.
    r.WholeIn(33, selected, "(selected residues)", INT32_MIN, INT32_MAX);
    r.WholeIn(34, others, "(non-selected residues)", INT32_MIN, INT32_MAX);
    if (!r.ok()) return false;
    // Reading item 31 is enough, as the pair holds opposite states. OK reduces the setting to 0 or
    // 1.
    gGromosRestraint = GetDialogItemCheck(d, 31) ? 0 : 1;
    StoreSteps(d, kGromosRows, counts);
    gGromosWeightSelected = ClampWeight(selected);
    gGromosWeightOthers = ClampWeight(others);
    return true;
  };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 165 "Energy Minimisation Preferences" --------------------------------------------------

namespace {
// Items 13 to 19 stand for the same bits as the seven boxes of DLOG 157, with 0x8 again before
// 0x4, and item 29 adds 0x800. They are kept in gMinimizeTerms, apart from gEnergyTerms.
const struct {
  int16_t item;
  uint32_t bit;
} kMinimizeTermItems[8] = {{13, 0x1}, {14, 0x2}, {15, 0x8}, {16, 0x4}, {17, 0x20}, {18, 0x40}, {19, 0x80}, {29, 0x800}};
}  // namespace

int RunLocalMinimizeDialog() {
  gCurrentDialogId = kLocalMinimizeDialogId;
  SettingsDialog dialog(kLocalMinimizeDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillSteps(d, kLocalRows);
  for (const auto& t : kMinimizeTermItems) SetDialogItemCheck(d, t.item, (gMinimizeTerms & t.bit) != 0);
  SetDialogItemReal(gNonBondedCutoff, d, 20);
  SetDialogItemCheck(d, 21, gStopOnDeltaE != 0);
  SetDialogItemReal(gStopDeltaE, d, 23);
  SetDialogItemCheck(d, 22, gStopOnForce != 0);
  SetDialogItemReal(gStopForce, d, 24);
  SetDialogItemCheck(d, 25, gMinimizeRestraint == 0);
  SetDialogItemCheck(d, 26, gMinimizeRestraint != 0);
  SetDialogItemNumber(static_cast<int32_t>(gRestraintSelected), d, 27);
  SetDialogItemNumber(static_cast<int32_t>(gRestraintOthers), d, 28);
  std::vector<PopupField> popups;
  for (int i = 0; i < 3; ++i)
    popups.push_back(StepPopup(static_cast<int16_t>(10 + i), gLocalMinimizeSteps[i], kTwoMethods));
  SetPopupFields(d, popups);
  SelectWholeField(d, 7);
  DialogLoop loop;
  loop.filter = PopupDialogFilter;
  // Must list each item of kMinimizeTermItems as well as the step boxes 4 to 6 and the stop
  // conditions 21 and 22. A term added to the table but not here would be shown but not toggled by
  // a click.
  loop.toggles = {4, 5, 6, 13, 14, 15, 16, 17, 18, 19, 21, 22, 29};
  loop.flipPairs = {{25, 26}};
  loop.accept = [d](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    std::vector<int64_t> counts;
    RealRange any;
    // The low minimum lets negative cutoffs past RealIn, so that the test further down can refuse
    // them with a note that names both accepted forms, 0 and 3 to 1000.
    any.minimum = -1e9;
    any.maximum = 1000;
    double cutoff = 0, deltaE = 0, force = 0;
    int64_t selected = 0, others = 0;
    ReadSteps(r, kLocalRows, counts);
    r.RealIn(20, cutoff, "Cutoff", any);
    r.Real(23, deltaE, &gStopDeltaE);
    r.Real(24, force, &gStopForce);
    r.WholeIn(27, selected, "(selected residues)", INT32_MIN, INT32_MAX);
    r.WholeIn(28, others, "(non-selected residues)", INT32_MIN, INT32_MAX);
    if (r.ok() && cutoff < 0) r.Refuse(20, "\"Cutoff\" must be 0 or a number from 3 to 1000.");
    if (!r.ok()) return false;
    gMinimizeRestraint = GetDialogItemCheck(d, 25) ? 0 : 1;
    // 0 is kept as a value of its own, while 0.5 is raised to 3 and 8.5 stays. Negative numbers
    // have been refused by now; here they would turn into 3.
    gNonBondedCutoff = static_cast<float>(cutoff != 0 && cutoff < 3 ? 3 : cutoff);
    gStopDeltaE = deltaE;
    gStopForce = force;
    gStopOnDeltaE = Check(d, 21);
    gStopOnForce = Check(d, 22);
    // Changes only the bits in the table, as in the force-field dialog, so other bits of
    // gMinimizeTerms outlast an OK.
    for (const auto& t : kMinimizeTermItems) {
      if (GetDialogItemCheck(d, t.item)) {
        gMinimizeTerms |= t.bit;
      } else {
        gMinimizeTerms &= ~t.bit;
      }
    }
    StoreSteps(d, kLocalRows, counts);
    gRestraintSelected = ClampWeight(selected);
    gRestraintOthers = ClampWeight(others);
    return true;
  };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 201 "POV-Ray Batch Rendering", 202 "Energy Minimization" -------------------------------

namespace {

// The name of item 5, checked, with its extension replaced; false after
// the refusal note.
bool ReadJobName(FieldReader& r, const char* suffix, std::string& name) {
  r.Text(5, name, "Filename", 255);
  if (r.ok() && !IsJobFileName(name))
    r.Refuse(5, "\"Filename\" must be a plain file name: not empty, without \"/\", not \"..\", not starting with "
                "\"-\".");
  // A job (".pdb") must not become a hidden file of the job folder.
  if (r.ok() && std::string(suffix) == ".pdb" && name[0] == '.')
    r.Refuse(5, "\"Filename\" must not start with \".\".");
  // Tests r as a whole, not just the name, so a refusal from fields the caller read earlier also
  // gives false.
  if (!r.ok()) return false;
  // Works on the copy in name after the checks. Item 5 keeps the typed text, which is what the
  // callers save in gJobFileName.
  ReplaceExtension(name, suffix);
  return true;
}

}  // namespace

int RunPovBatchDialog() {
  if (gPovDir.empty()) {
    ShowAlert("Cannot save scene: Directory 'TALMA_POV_PATH' not defined");
    return 2;
  }
  SettingsDialog dialog(kPovBatchDialogId);
  // Failure has to be 2 in this dialog, since 1 would tell the caller that Render was pressed.
  if (!dialog.ok()) return 2;
  DialogPtr d = dialog.get();
  SetDialogItemCString(d, 5, gJobFileName);
  SetDialogItemNumber(gPovWidth, d, 6);
  SetDialogItemNumber(gPovHeight, d, 7);
  SetChecks(d, {8, 9}, {gPovAntialias != 0, gPovStereo != 0});
  SelectWholeField(d, 5);
  // Set by accept on Render or Save and used after Run to build gPath, so it is declared outside
  // the lambda.
  std::string name;
  DialogLoop loop;
  loop.endItems = {1, 2, 4};
  loop.toggles = {8, 9};
  loop.accept = [&](int16_t hit) {
    if (hit == 2) return true;
    FieldReader r(d);
    int64_t width = 0, height = 0;
    r.Whole(6, width, &gPovWidth);
    r.Whole(7, height, &gPovHeight);
    // Being last, this one test also covers width and height; no setting is written before it.
    if (!ReadJobName(r, ".pov", name)) return false;
    gPovWidth = static_cast<int32_t>(width);
    gPovHeight = static_cast<int32_t>(height);
    gPovAntialias = Check(d, 8);
    gPovStereo = Check(d, 9);
    return true;
  };
  const int16_t hit = dialog.Run(loop);
  if (hit == 2) return 2;
  // The typed text is remembered, but the path uses the checked name: typing "scene" leaves
  // "scene" for next time and makes gPath end in "/scene.pov". Cancel has already returned, so it
  // changes neither.
  gJobFileName = GetDialogItemCString(d, 5);
  gPath = gPovDir + "/" + name;
  return hit;
}

int RunMinimizeJobDialog() {
  if (gJobDir.empty()) {
    ShowAlert("Cannot save job: Directory 'TALMA_MINIMIZE_PATH' not defined");
    return 2;
  }
  SettingsDialog dialog(kMinimizeJobDialogId);
  if (!dialog.ok()) return 2;
  DialogPtr d = dialog.get();
  SetDialogItemCString(d, 5, gJobFileName);
  SelectWholeField(d, 5);
  std::string name;
  DialogLoop loop;
  loop.endItems = {1, 2, 4};
  loop.accept = [&](int16_t hit) {
    if (hit == 2) return true;
    FieldReader r(d);
    // The ".pdb" suffix does two things: it becomes the extension and it switches on the refusal
    // of a leading dot.
    return ReadJobName(r, ".pdb", name);
  };
  const int16_t hit = dialog.Run(loop);
  if (hit == 2) return 2;
  // With the shared name, a "helix.pov" typed for a scene is offered here as it is, and its path
  // then ends in "/helix.pdb".
  gJobFileName = GetDialogItemCString(d, 5);
  gPath = gJobDir + "/" + name;
  return hit;
}
