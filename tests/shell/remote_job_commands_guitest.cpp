// File > Save Remote Job under Xvfb: the real settings and job dialogs
// answered as a user would (OK, Save, Minimize or Cancel, the job's name
// typed), the program by a script of the test's own that records its
// arguments, copies the job it was given and then waits for the test to
// let it go. Covers the folder and command checks, names that would leave
// the job folder or hide the job, asking before an old job is replaced,
// and names full of shell syntax reaching the program as one argument
// without anything run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "build/minimize_jobs.h"
#include "model/alerts.h"
#include "model/environment.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/job_dialogs.h"
#include "shell/file_menu.h"
#include "shell/remote_jobs.h"
#include "support/gui_support.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"

namespace {

namespace fs = std::filesystem;

long Shown(int16_t id) {
  return std::count_if(ScriptDialogLog().begin(), ScriptDialogLog().end(),
                       [id](const ShownDialog& d) { return d.kind == ShownDialog::kDialog && d.id == id; });
}

// Queues what a user answers for a job of item (1 CHARMM, 2 AMBER, 3
// GROMOS): OK in the settings dialog of the first two, then the job
// dialog's button with the name typed (a refused name is followed by
// Cancel).
void AnswerJob(int item, int16_t button, const std::string& name, bool refused = false) {
  if (item == 1) ScriptAnswerDialog(kCharmmDialogId, {1});
  if (item == 2) ScriptAnswerDialog(kAmberDialogId, {1});
  if (refused) ScriptAnswerDialog(kMinimizeJobDialogId, {button, 2}, {{5, name}});
  else ScriptAnswerDialog(kMinimizeJobDialogId, {button}, {{5, name}});
}

// Three Gly of chain A, the middle one selected.
void MakeGlycines() {
  MakeLayers(1, 0);
  LayerRecord& L = gLayer[0];
  SetLayerName(L, "gly3.ent");
  const char* names[] = {" N  ", " CA ", " C  ", " O  "};
  for (int r = 0; r < 3; ++r) {
    GroupRecord& g = AppendGroup(L);
    const std::string number = std::to_string(r + 1);
    InitGroupHeader(g, kGroupShown | (r == 1 ? kGroupSelected : 0), 1, 'A', "GLY", number.c_str(), 'G', 0);
    ResizeGroupAtoms(g, L.atomInfos.back(), 4, 0);
    for (int a = 0; a < 4; ++a) {
      std::memcpy(L.atomInfos.back()[static_cast<size_t>(a)].name, names[a], 4);
      g.atom(a)[0] = 3.8 * r + 0.5 * a;
      g.atom(a)[1] = a % 2;
      g.atom(a)[2] = 0;
    }
  }
  gCurrentLayer = 0;
}

class RemoteJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    root_ = MakeShellSandbox("remote_jobs");
    jobs_ = root_ + "/jobs";
    fs::create_directories(jobs_);
    gJobDir = jobs_;
    gCharmmCommand.clear();
    gAmberCommand.clear();
    gGromosCommand.clear();
    MakeGlycines();
    ScriptClearAnswers();
    ScriptClearDialogLog();
    ClearAlertLog();
    // A dialog the script leaves waiting ends as Cancel instead of hanging.
    ScriptSetModalTimeout(4000);
  }
  void TearDown() override {
    ScriptSetModalTimeout(0);
    ScriptClearAnswers();
    gJobDir.clear();
    gCharmmCommand.clear();
    gAmberCommand.clear();
    gGromosCommand.clear();
  }
  std::vector<std::string> Alerts() {
    std::vector<std::string> texts;
    for (const LoggedAlert& a : AlertLog()) texts.push_back(a.text);
    return texts;
  }
  int FilesIn(const std::string& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  // The stand-in program (WriteJobStandIn) in the test's folder.
  std::string StandIn() { return WriteJobStandIn(root_); }
  std::string root_, jobs_;
};

TEST_F(RemoteJobs, FolderUnsetAlertsBeforeAnyDialog) {
  gJobDir.clear();
  for (int item = 1; item <= 3; ++item) {
    ClearAlertLog();
    DoRemoteJobMenu(item);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"Cannot save job: Directory 'TALMA_MINIMIZE_PATH' not defined"});
  }
  EXPECT_TRUE(ScriptDialogLog().empty());
}

TEST_F(RemoteJobs, DialogsOrderNameAndCancel) {
  // CHARMM and AMBER ask for their settings first; GROMOS does not. The
  // job name proposed is the layer's with ".pdb".
  const int16_t settings[] = {kCharmmDialogId, kAmberDialogId};
  for (int item = 1; item <= 3; ++item) {
    ScriptClearDialogLog();
    gJobFileName.clear();
    AnswerJob(item, 2, "ignored.pdb");
    DoRemoteJobMenu(item);
    EXPECT_EQ(Shown(kCharmmDialogId) + Shown(kAmberDialogId), item == 3 ? 0 : 1) << item;
    if (item < 3) {
      EXPECT_EQ(Shown(settings[item - 1]), 1) << item;
    }
    EXPECT_EQ(Shown(kMinimizeJobDialogId), 1) << item;
    EXPECT_EQ(gJobFileName, "gly3.pdb");
  }
  // Cancel in the settings dialog ends the command.
  ScriptClearDialogLog();
  ScriptAnswerDialog(kCharmmDialogId, {2});
  DoRemoteJobMenu(1);
  ScriptAnswerDialog(kAmberDialogId, {2});
  DoRemoteJobMenu(2);
  EXPECT_EQ(Shown(kCharmmDialogId) + Shown(kAmberDialogId), 2);
  EXPECT_EQ(Shown(kMinimizeJobDialogId), 0);
  EXPECT_EQ(ScriptQueuedAnswerCount(), 0);
  EXPECT_EQ(FilesIn(jobs_), 0);
  EXPECT_TRUE(AlertLog().empty());
}

TEST_F(RemoteJobs, NamesLeavingOrHidingInTheFolderAreRefused) {
  // The job dialog refuses each with its note and stays open until Cancel.
  fs::create_directories(jobs_ + "/sub");
  for (const char* name : {"sub/x.pdb", "../x.pdb", ".hidden.pdb", "..", "."}) {
    AnswerJob(3, 4, name, true);
    ClearAlertLog();
    DoRemoteJobMenu(3);
    ASSERT_EQ(Alerts().size(), 1u) << name;
    EXPECT_EQ(Alerts()[0].rfind("\"Filename\" must", 0), 0u) << name << ": " << Alerts()[0];
    EXPECT_EQ(ScriptQueuedAnswerCount(), 0) << name;
  }
  EXPECT_EQ(FilesIn(jobs_), 0);
  EXPECT_EQ(FilesIn(jobs_ + "/sub"), 0);
  EXPECT_FALSE(fs::exists(root_ + "/x.pdb"));
}

TEST_F(RemoteJobs, OldJobIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string path = jobs_ + "/job.pdb";
  WriteText(path, "old\n");
  QueueQuestionAnswers({0});
  AnswerJob(3, 4, "job.pdb");
  DoRemoteJobMenu(3);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].kind, LoggedAlert::kQuestionNo);
  EXPECT_EQ(AlertLog()[0].text, "A job named \"job.pdb\" is already in the job folder. Replace it?");
  EXPECT_EQ(ReadText(path), "old\n");
  QueueQuestionAnswers({1});
  AnswerJob(3, 4, "job.pdb");
  DoRemoteJobMenu(3);
  std::string expected;
  ASSERT_EQ(GromosJobText(0, expected), 0);
  EXPECT_EQ(ReadText(path), expected);  // afresh: the old text is gone
}

TEST_F(RemoteJobs, BadLayerInputAlertsAndWritesNothing) {
  for (auto& g : gLayer[0].groups) g->flags &= ~kGroupSelected;
  for (int item = 1; item <= 3; ++item) {
    ClearAlertLog();
    AnswerJob(item, 4, "job.pdb");
    DoRemoteJobMenu(item);
    EXPECT_EQ(Alerts(), std::vector<std::string>{"No amino-acids selected for minimisation"}) << item;
  }
  gLayer[0].groups[1]->flags |= kGroupSelected;
  std::strcpy(gLayer[0].groups[2]->resNumText, "9");
  ClearAlertLog();
  AnswerJob(2, 4, "job.pdb");
  DoRemoteJobMenu(2);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0].rfind("Job not created: residues numbering problem.", 0), 0u);
  EXPECT_EQ(FilesIn(jobs_), 0);
}

TEST_F(RemoteJobs, SaveWritesWithoutStartingAndMinimizeNeedsTheCommand) {
  gGromosCommand = StandIn();
  AnswerJob(3, 4, "job.pdb");
  DoRemoteJobMenu(3);
  EXPECT_TRUE(fs::exists(jobs_ + "/job.pdb"));
  EXPECT_TRUE(AlertLog().empty());
  gGromosCommand.clear();
  AnswerJob(3, 1, "second.pdb");
  DoRemoteJobMenu(3);
  EXPECT_TRUE(fs::exists(jobs_ + "/second.pdb"));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Cannot launch job: Command 'TALMA_MINIMIZE_GROMOS' not defined"});
  EXPECT_FALSE(WaitUntil([&] { return fs::exists(root_ + "/argv.txt"); }, 1));
  // A program that cannot be started is said.
  ClearAlertLog();
  gAmberCommand = root_ + "/no-such-program --fast";
  AnswerJob(2, 1, "third.pdb");
  DoRemoteJobMenu(2);
  ASSERT_EQ(Alerts().size(), 1u);
  EXPECT_EQ(Alerts()[0], "Cannot launch job: the command of 'TALMA_MINIMIZE_AMBER' could not be started: " + root_ +
                             "/no-such-program");
}

// A job that cannot be written starts nothing.
TEST_F(RemoteJobs, NoProgramWithoutItsJob) {
  gGromosCommand = StandIn();
  gJobDir = root_ + "/missing-folder";
  AnswerJob(3, 1, "job.pdb");
  DoRemoteJobMenu(3);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Cannot create file"});
  EXPECT_FALSE(WaitUntil([&] { return fs::exists(root_ + "/argv.txt"); }, 1));
}

// Names holding blanks, quotes, ";" and "$(...)" reach the program as one
// argument, after the command's own words; nothing of them runs; the menu
// returns while the program still runs.
TEST_F(RemoteJobs, StandInGetsTheJobAsOneArgumentAndRunsInTheBackground) {
  const std::string standIn = StandIn();
  const std::vector<std::string> names = {"two words.pdb", "quote\"d'.pdb", "semi;touch pwned1.pdb",
                                          "$(touch pwned2).pdb"};
  for (int item = 1; item <= 3; ++item) {
    std::string* command = item == 1 ? &gCharmmCommand : item == 2 ? &gAmberCommand : &gGromosCommand;
    *command = standIn + "  -v\tfast ";
    for (const std::string& name : names) {
      for (const char* f : {"argv.txt", "job.copy", "release", "finished"}) fs::remove(root_ + "/" + f);
      fs::remove(jobs_ + "/" + name);
      AnswerJob(item, 1, name);
      ClearAlertLog();
      DoRemoteJobMenu(item);
      EXPECT_TRUE(AlertLog().empty()) << name << ": " << AlertLog()[0].text;
      ASSERT_TRUE(WaitUntil([&] { return fs::exists(root_ + "/argv.txt"); }, 20)) << name;
      EXPECT_FALSE(fs::exists(root_ + "/finished")) << "the menu waited for the program";
      const std::string path = jobs_ + "/" + name;
      EXPECT_EQ(ReadText(root_ + "/argv.txt"), "[-v]\n[fast]\n[" + path + "]\n") << name;
      std::string expected;
      ASSERT_EQ(MinimizeJobFileText(item, 0, expected), 0);
      EXPECT_EQ(ReadText(root_ + "/job.copy"), expected) << name;
      WriteText(root_ + "/release", "");
      EXPECT_TRUE(WaitUntil([&] { return fs::exists(root_ + "/finished"); }, 20));
    }
    command->clear();
  }
  for (const std::string& folder : {std::string("."), jobs_, root_})
    for (const char* f : {"pwned1", "pwned2", "pwned1.pdb"}) EXPECT_FALSE(fs::exists(folder + "/" + f)) << folder << f;
  EXPECT_EQ(MinimizeJobArguments("prog  a\tb ", "/j/x y.pdb"), (std::vector<std::string>{"prog", "a", "b", "/j/x y.pdb"}));
}

}  // namespace
