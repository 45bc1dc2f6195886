// File > Save Remote Job > GROMOS Energy Minimisation… in the running
// program under Xvfb with 1ubq: the "Energy Minimization" dialog proposes
// the layer's name with ".pdb", a name full of shell syntax is typed into
// it and Minimize pressed; the job is written into TALMA_MINIMIZE_PATH and
// the stand-in program of TALMA_MINIMIZE_GROMOS gets its path as one
// argument and reads the job intact, while the program goes on running.
// The dialog's screenshot goes to out/remote_job_dialog.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "build/minimize_jobs.h"
#include "model/environment.h"
#include "model/records.h"
#include "model/state.h"
#include "prefs/job_dialogs.h"
#include "shell/event_loop.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/dialogs.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "ui/alerts.h"
#include "ui/dialog_utils.h"

namespace {

namespace fs = std::filesystem;

std::string Numbers() {
  std::string s;
  for (const auto& g : gLayer[0].groups) s += std::string(g->resNumText) + g->insertionCode + g->code + ",";
  return s;
}

TEST(RemoteJobsInProgram, GromosMinimizeHandsTheJobToTheStandIn) {
  ProgramSandbox box("remote_jobs_gui");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 0);
  Settle();

  const std::string jobs = box.root + "/jobs";
  fs::create_directories(jobs);
  gJobDir = jobs;
  const std::string standIn = WriteJobStandIn(box.root);
  gGromosCommand = standIn + " --job";

  // Residues 20-30 move.
  for (auto& g : gLayer[0].groups) {
    const int n = std::atoi(g->resNumText);
    if (n >= 20 && n <= 30 && g->chain == 'A') g->flags |= kGroupSelected;
    else g->flags &= ~kGroupSelected;
  }
  const std::string numbers = Numbers();
  // Nothing waits for ever: a dialog left unanswered ends with Cancel.
  ScriptSetModalTimeout(20000);
  std::string expected;
  ScriptAnswerAlert(kNoteAlertId, 1);  // the waters are left out
  ASSERT_EQ(GromosJobText(0, expected), 0);

  const std::string name = "ubq job;$(touch pwned).pdb";
  const std::string shot = TestOutputDir() + "/remote_job_dialog.png";
  // First as a user who looks and walks away: the dialog stays on the
  // screen (a screenshot is taken meanwhile) until it gives up with Cancel,
  // which writes nothing; it proposed the layer's name with ".pdb".
  ScriptSetModalTimeout(5000);
  std::system(("(sleep 2; import -window root " + shot + ") >/dev/null 2>&1 &").c_str());
  ScriptClearDialogLog();
  ASSERT_TRUE(ScriptChooseMenuItem(kRemoteJobMenuId, 3));
  Settle();
  ASSERT_FALSE(ScriptDialogLog().empty());
  EXPECT_EQ(ScriptDialogLog()[0].id, 202);
  EXPECT_TRUE(ScriptDialogLog()[0].timedOut);
  EXPECT_EQ(gJobFileName, "1ubq.pdb");
  EXPECT_TRUE(fs::is_empty(jobs));

  // Then the name typed and Minimize pressed.
  ScriptSetModalTimeout(20000);
  ScriptAnswerDialog(202, {1}, {{5, name}});
  ScriptAnswerAlert(kNoteAlertId, 1);  // the waters are left out
  ScriptClearDialogLog();
  ASSERT_TRUE(ScriptChooseMenuItem(kRemoteJobMenuId, 3));
  Settle();
  bool sawWarning = false;
  for (const ShownDialog& d : ScriptDialogLog())
    for (const std::string& t : d.texts)
      sawWarning = sawWarning || t.find("Warning: some groups will be ignored (Nucleotides or HETATMs)") != std::string::npos;
  EXPECT_TRUE(sawWarning);

  ASSERT_TRUE(WaitUntil([&] { return fs::exists(box.root + "/argv.txt"); }, 20));
  EXPECT_FALSE(fs::exists(box.root + "/finished"));  // the program still runs: the menu did not wait
  EXPECT_EQ(ReadText(box.root + "/argv.txt"), "[--job]\n[" + jobs + "/" + name + "]\n");
  EXPECT_EQ(ReadText(box.root + "/job.copy"), expected);
  EXPECT_EQ(ReadText(jobs + "/" + name), expected);
  EXPECT_EQ(Numbers(), numbers);
  for (const std::string& folder : {std::string("."), jobs, box.root}) EXPECT_FALSE(fs::exists(folder + "/pwned"));
  WriteText(box.root + "/release", "");
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(box.root + "/finished"); }, 20));

  gJobDir.clear();
  gGromosCommand.clear();
  ScriptSetModalTimeout(0);
  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(kFileMenuId, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
}

}  // namespace
