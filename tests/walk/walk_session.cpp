#include "walk_session.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "build/command_checks.h"
#include "model/alerts.h"
#include "model/check_faults.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_places.h"
#include "prefs/preferences.h"
#include "shell/startup.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "walk_checks.h"
#include "walk_input.h"
#include "walk_steps.h"

namespace {

std::vector<std::string> gProgramFaults;  // the program's own check lines
std::vector<std::string> gShownFiles;     // files the program showed in text windows
int (*gOpenTextWindow)(const std::string& path) = nullptr;
UndoWitness gWitness;
std::string gBox;
bool gShaken = false;  // a step shook residues apart on purpose

int OpenAndNoteTextWindow(const std::string& path) {
  gShownFiles.push_back(path);
  return gOpenTextWindow ? gOpenTextWindow(path) : 0;
}

std::string CheckOfLine(const std::string& line) {
  if (line.find("without counting an edit") != std::string::npos) return "edit check";
  if (line.find("reads back with") != std::string::npos) return "read-back";
  return "group references";
}

bool IsSequenceFile(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  return ext == ".fasta" || ext == ".fa" || ext == ".seq";
}

}  // namespace

bool StartSession(const std::vector<std::string>& files, const std::string& box, std::string* why) {
  gBox = box;
  std::filesystem::create_directories(box + "/usrstuff");
  std::filesystem::create_directories(box + "/download");
  std::filesystem::create_directories(box + "/temp");
  // The preferences of a fresh installation, without the start-up picture
  // that waits for a click.
  InitApplicationState(1280, 1024);
  gShowSplash = 0;
  WritePreferences(box + "/usrstuff/Default.prf");
  setenv("TALMA_BASE", TALMA_SOURCE_DIR "/data", 1);
  setenv("TALMA_USRSTUFF", (box + "/usrstuff").c_str(), 1);
  setenv("TALMA_DOWNLOAD", (box + "/download").c_str(), 1);
  setenv("TALMA_TEMP", (box + "/temp").c_str(), 1);

  std::vector<std::string> structures, sequences;
  for (const std::string& f : files) (IsSequenceFile(f) ? sequences : structures).push_back(f);
  std::vector<std::string> all = {"talmira", "-new"};
  all.insert(all.end(), structures.begin(), structures.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(all.size());

  // A dialog nothing answers ends with its default (an alert) or as Cancel
  // (a dialog): the walk never waits for a user.
  ScriptSetUnansweredModalHandler([](const ShownDialog& shown) {
    std::string text;
    for (const std::string& t : shown.texts) text += t;
    NoteShownText(text);
  });
  SetCheckFaultListener([](const std::string& line) { gProgramFaults.push_back(line); });
  if (StartTalmira(argc, argv.data()) != kRunEventLoop || gQuitFlag) {
    if (why) *why = "the program did not start";
    return false;
  }
  SetUserActionChecks(true);
  gOpenTextWindow = gServices.OpenTextWindow;
  gServices.OpenTextWindow = OpenAndNoteTextWindow;
  SettleProgram(5, 10000);
  PrepareWalkFiles(sequences, box);
  if (gLastLayer < 0) {
    if (why) *why = "no file was loaded";
    return false;
  }
  TakeShownTexts();
  gProgramFaults.clear();
  gWitness = UndoWitness{};
  gShaken = false;
  return true;
}

std::vector<StepFault> RunStep(const StepKind& kind, uint64_t seed, std::string* note) {
  std::vector<StepFault> faults;
  const ModelSnapshot before = TakeModelSnapshot();
  const BondLengths bondsBefore = MeasureBonds();
  const int undoBefore = gUndoKind, redoBefore = gRedoKind;
  TakeShownTexts();
  gShownFiles.clear();

  StepContext step(seed);
  step.box = gBox;
  NoteBeforeUserAction();
  kind.run(step);
  SettleProgram();
  ScriptClearAnswers();
  ScriptSetModalTimeout(0);
  CheckAfterUserAction(kind.name);
  if (note) *note = step.note;

  for (const std::string& line : gProgramFaults) faults.push_back({CheckOfLine(line), line});
  gProgramFaults.clear();
  const std::vector<std::string> told = TakeShownTexts();
  const ModelSnapshot after = TakeModelSnapshot();
  if (note) {
    // What the step came to, for the log.
    std::string outcome = step.refused ? "refused" : SameModel(before, after) ? "" : "the model changed";
    if (!told.empty()) outcome += std::string(outcome.empty() ? "" : "; ") + "told \"" + told.front().substr(0, 80) + "\"";
    if (!outcome.empty()) *note += std::string(note->empty() ? "" : "; ") + outcome;
  }

  for (const std::string& f : step.faults) faults.push_back({"geometry", f});
  if ((kind.traits & kStepShakes) && !step.refused) gShaken = true;
  const unsigned leave = kind.geometry | step.geometry | (gShaken ? kGeometryAfterShaking : 0u);
  const BondLengths bondsAfter = MeasureBonds();
  // An Undo or Redo of a move gives back the bonds of the record's other
  // side (the Undo check holds every atom to that side).
  const bool replay = (kind.traits & (kStepUndo | kStepRedo)) && !step.refused && gWitness.known &&
                      UndoKindMovesAtoms(gWitness.kind);
  const BondLengths* givenBack =
      replay ? ((kind.traits & kStepUndo) ? &gWitness.bondsBefore : &gWitness.bondsAfter) : nullptr;
  for (const std::string& f : CompareBonds(bondsBefore, bondsAfter, leave, givenBack))
    faults.push_back({"geometry", f});

  // Undo and Redo: the record's other side, or nothing changed and the
  // user told so: the record no longer fits (and went), or it cannot be
  // replayed now (and stays on offer as it was).
  if ((kind.traits & (kStepUndo | kStepRedo)) && !step.refused) {
    const bool toldNotExact = std::find(told.begin(), told.end(), kUndoNotExactAlert) != told.end();
    const bool toldHeld = !told.empty() && gUndoKind == undoBefore && gRedoKind == redoBefore;
    for (const std::string& f :
         CheckUndoReplay(gWitness, before, after, kind.traits & kStepUndo, toldNotExact || toldHeld))
      faults.push_back({"Undo", f});
    if (toldNotExact) gWitness.known = false;
  } else if (!(kind.traits & (kStepUndo | kStepRedo))) {
    const bool changedRecord = gUndoKind != undoBefore || gRedoKind != redoBefore;
    if (gUndoKind == 0 && gRedoKind == 0) {
      gWitness = UndoWitness{};
    } else if (gRedoKind == 0 && (changedRecord || ((kind.traits & kStepRecordsUndo) && !SameModel(before, after)))) {
      gWitness.known = true;
      gWitness.kind = gUndoKind;
      gWitness.before = before;
      gWitness.after = after;
      gWitness.bondsBefore = bondsBefore;
      gWitness.bondsAfter = bondsAfter;
    }
  }
  if (gUndoKind == 0 && gRedoKind == 0) gWitness = UndoWitness{};

  if (!step.savedPath.empty())
    for (const std::string& f : CheckSavedFile(step.savedPath, step.savedFirst, step.savedLast, step.savedSelected))
      faults.push_back({"read-back", f});

  if (step.energyLayer >= 0) {
    // The report the step showed last.
    for (auto it = gShownFiles.rbegin(); it != gShownFiles.rend(); ++it) {
      const double total = ReportTotal(*it);
      if (std::isnan(total)) continue;
      for (const std::string& f : CheckEnergyReport(step.energyLayer, total, step.energyTerms))
        faults.push_back({"energy report", f});
      break;
    }
  }
  return faults;
}
