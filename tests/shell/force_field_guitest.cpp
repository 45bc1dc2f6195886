// The force field in the running program under Xvfb, with 1ubq: Build > Add
// Hydrogens draws the polar hydrogens, Tools > Compute Energy (Force Field)
// opens the per-residue report in a text window and keeps the energies for
// colouring, Tools > Energy Minimisation… refuses an empty selection and
// lowers the energy of a selected stretch; a real click (xdotool) on the
// progress box cancels a minimisation of two entries as a whole, and its
// report shows the energy of the coordinates it stopped at. Screenshots go
// to out/force_field_h.png (hydrogens), out/force_field.png (the report) and
// out/minimisation_cancel.png (the report after the cancel).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "build/force_field.h"
#include "model/alerts.h"
#include "model/progress_clock.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/event_loop.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/text_windows.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "ui/alerts.h"
#include "ui/progress.h"
#include "view/tga_export.h"

namespace {

std::string ViewPixels(const std::string& folder) {
  const std::string path = folder + "/view.tga";
  if (SaveImageAsTga(path) != 0) return {};
  std::string text = ReadText(path);
  std::filesystem::remove(path);
  return text;
}

int Group(int number) {
  for (int i = 0; i < gLayer[0].groupCount(); ++i) {
    const GroupRecord& g = *gLayer[0].groups[i];
    if (g.chain == 'A' && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT))) return i;
  }
  return -1;
}

// The text window showing a file whose name ends with `suffix`, -1 if none.
int TextWindowShowing(const std::string& suffix) {
  for (int s = 0; s < kTextWindowCount; ++s) {
    const TextWindowData& w = gTextWindowData[s];
    if (w.kind != 0 && w.path.size() >= suffix.size() &&
        w.path.compare(w.path.size() - suffix.size(), suffix.size(), suffix) == 0)
      return s;
  }
  return -1;
}

bool Noted(const std::string& text) {
  for (const LoggedAlert& a : AlertLog())
    if (a.text == text) return true;
  return false;
}

TEST(ForceFieldCommands, HydrogensReportAndMinimisationInTheRunningProgram) {
  ProgramSandbox box("force_field");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 0);
  Settle();
  const std::string plain = ViewPixels(box.user);
  ASSERT_FALSE(plain.empty());

  // Build > Add Hydrogens: the polar and aromatic hydrogens, drawn.
  ASSERT_EQ(gLayer[0].polarHydrogenCount(), 0);
  ASSERT_TRUE(ScriptChooseMenuItem(kBuildMenuId, 13));
  Settle();
  EXPECT_GT(gLayer[0].polarHydrogenCount(), 100);
  EXPECT_TRUE(gLayer[0].flags & kLayerShowHydrogens);
  EXPECT_NE(ViewPixels(box.user), plain) << "the hydrogens are drawn";
  std::system(("import -window root " + TestOutputDir() + "/force_field_h.png 2>/dev/null").c_str());

  // Tools > Compute Energy (Force Field): OK in the terms dialog, then the
  // report in a text window.
  ScriptAnswerDialog(157, {1});
  ASSERT_TRUE(ScriptChooseMenuItem(kToolsMenuId, 7));
  Settle();
  const int report = TextWindowShowing(".E1");
  ASSERT_GE(report, 0) << "the report is shown";
  const std::string text = ReadText(gTextWindowData[report].path);
  EXPECT_EQ(text.rfind("// Computations were done in vacuo with the GROMOS96 43A1", 0), 0u);
  EXPECT_NE(text.find("\n LYSH A  48 "), std::string::npos);
  EXPECT_NE(text.find("\nKJ/mol "), std::string::npos);
  ASSERT_TRUE(gLayer[0].energies);
  EXPECT_EQ(gEnergyKind, 1);

  // Tools > Energy Minimisation… wants a selection.
  ClearSelection(0, 0);
  ClearAlertLog();
  ScriptAnswerAlert(kNoteAlertId, 1);
  const std::vector<double> still = gLayer[0].groups[Group(30)]->coords;
  ASSERT_TRUE(ScriptChooseMenuItem(kToolsMenuId, 8));
  Settle();
  EXPECT_TRUE(Noted("No residues selected for minimization"));
  EXPECT_EQ(gLayer[0].groups[Group(30)]->coords, still);

  // Residues 25-35, the default schedule (one steepest-descent entry of 20
  // steps), others locked: the energy goes down, residue 50 stays.
  gMinimizeRestraint = 0;
  gMinimizeTerms &= ~kTermReport;
  const uint32_t terms = gMinimizeTerms;
  const double before = ComputeEnergy(0, 0, gLayer[0].groupCount(), terms | kTermPrepare);
  const std::vector<double> locked = gLayer[0].groups[Group(50)]->coords;
  SelectGroupRange(0, Group(25), Group(35));
  ASSERT_TRUE(ScriptChooseMenuItem(kToolsMenuId, 8));
  Settle();
  const double after = ComputeEnergy(0, 0, gLayer[0].groupCount(), terms);
  EXPECT_LT(after, before - 1.0) << before << " -> " << after;
  EXPECT_NE(gLayer[0].groups[Group(30)]->coords, still);
  EXPECT_EQ(gLayer[0].groups[Group(50)]->coords, locked);
  std::system(("import -window root " + TestOutputDir() + "/force_field.png 2>/dev/null").c_str());

  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(kFileMenuId, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
}

// The energy on the report's closing line ("KJ/mol ... // E=").
double ReportTotal(const std::string& text) {
  const size_t line = text.rfind("\nKJ/mol ");
  if (line == std::string::npos) return NAN;
  const size_t e = text.find("// E=", line);
  return e == std::string::npos ? NAN : std::atof(text.c_str() + e + 5);
}

TEST(ForceFieldCommands, ClickOnTheProgressBoxCancelsTheMinimisation) {
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
  ProgramSandbox box("minimise_cancel");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  InProcessProgramGuard guard;
  Settle();
  ASSERT_TRUE(ScriptChooseMenuItem(kBuildMenuId, 13));  // Add Hydrogens
  Settle();

  // Two entries far too long to finish, with the report; residues 25-35
  // move. The box opens at the first check, and its first report clicks on
  // it for real; the box itself (UpdateProgressWindow) answers.
  for (MinimizeStep& step : gLocalMinimizeSteps) step.enabled = 0;
  gLocalMinimizeSteps[0] = {1, 0, 60000, 1};
  gLocalMinimizeSteps[1] = {1, 0, 60000, 1};
  gMinimizeRestraint = 0;
  gStopOnForce = gStopOnDeltaE = 0;
  gMinimizeTerms |= kTermReport;
  SelectGroupRange(0, Group(25), Group(35));
  const double savedFirst = gProgressFirstReport;
  gProgressFirstReport = 0;
  static long reports, lastDone, cancelledAt;
  reports = 0, lastDone = -1, cancelledAt = -1;
  AlertPresenter presenter;
  presenter.progress = [](int message, long total, long done) {
    if (reports++ == 0)
      std::system("(sleep 0.3; xdotool mousemove 275 133 click 1 mousemove 640 1000) >/dev/null 2>&1 &");
    // The steps' reports (the hydrogens placed again around the moved
    // residues after the run report their own count).
    if (total == 60000) lastDone = done;
    const int answer = UpdateProgressWindow(message, static_cast<double>(total), static_cast<double>(done));
    if (answer) cancelledAt = done;
    return answer;
  };
  presenter.close_progress = CloseProgressWindow;
  SetAlertPresenter(presenter);
  // Report files are numbered on from those of earlier runs in this process.
  const std::string first = ".E" + std::to_string(gEnergyReportCount + 1);
  const std::string second = ".E" + std::to_string(gEnergyReportCount + 2);
  ASSERT_TRUE(ScriptChooseMenuItem(kToolsMenuId, 8));
  Settle();
  InstallAlertPresenter();
  gProgressFirstReport = savedFirst;

  EXPECT_GE(cancelledAt, 0) << "the click cancelled";
  EXPECT_LT(cancelledAt, 60000);
  EXPECT_EQ(lastDone, cancelledAt) << "no report after the cancel: the second entry did not run";
  EXPECT_EQ(gProgressWindow.window, nullptr) << "the box is closed";
  EventRecord e;
  EXPECT_FALSE(EventAvail(mDownMask | mUpMask, &e)) << "the click did not reach a window after the run";

  // One report, shown, of the coordinates the run stopped at.
  EXPECT_LT(TextWindowShowing(second), 0) << "the second entry wrote no report";
  const int report = TextWindowShowing(first);
  ASSERT_GE(report, 0) << "the report is shown";
  const double shown = ReportTotal(ReadText(gTextWindowData[report].path));
  const double now = ComputeEnergy(0, 0, gLayer[0].groupCount(), gMinimizeTerms & ~(kTermReport | kTermPrepare));
  EXPECT_NEAR(shown, now, 0.01);
  std::system(("import -window root " + TestOutputDir() + "/minimisation_cancel.png 2>/dev/null").c_str());

  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(kFileMenuId, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
  guard.Release();
}

}  // namespace
