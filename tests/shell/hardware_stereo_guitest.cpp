// Hardware stereo in the running program under Xvfb: the windows in their
// stereo places and back, the 3D view filling the screen, the question
// before the video mode goes back, and entries that cannot be made (the
// virtual frame buffer has neither the video-mode extension nor a stereo
// visual; a switch made to fail stands for a monitor with no slow mode).
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/align_window.h"
#include "shell/control_panel.h"
#include "shell/event_loop.h"
#include "shell/hardware_stereo.h"
#include "shell/menus.h"
#include "shell/quit.h"
#include "shell/startup.h"
#include "shell/text_windows.h"
#include "support/gui_support.h"
#include "ui/alerts.h"
#include "ui/window_slots.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"

namespace {

int gSwitches = 0;
int gRestores = 0;
std::string gSwitchAnswer;
int gRestoreAnswer = 1;

HardwareStereoCalls FakeCalls(bool stereoVisual) {
  HardwareStereoCalls calls;
  calls.switchToStereo = [] {
    ++gSwitches;
    return gSwitchAnswer;
  };
  calls.restore = [] {
    ++gRestores;
    return gRestoreAnswer;
  };
  calls.hasStereoVisual = stereoVisual ? +[] { return true; } : +[] { return false; };
  return calls;
}

int WindowTop(const WindowSlot& slot) {
  Rect r;
  GetWindowContentGlobal(static_cast<WindowPtr>(slot.window), &r);
  return r.top;
}

std::vector<std::string> AlertTexts() {
  std::vector<std::string> texts;
  for (const LoggedAlert& a : AlertLog()) texts.push_back(a.text);
  return texts;
}

const char* const kSafeNow = "It is safe now to turn on the Hardware Stereo.";
const char* const kWarning =
    "WARNING: you must turn off the Hardware Stereo device before changeing back the screen frequency. Did you "
    "already do so?";

class HardwareStereo : public ::testing::Test {
 protected:
  void SetUp() override {
    box_ = std::make_unique<ProgramSandbox>("hardware_stereo");
    box_->Export();
    ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
    ASSERT_EQ(gLastLayer, 0);
    ASSERT_EQ(gDisplayWindowSlot.window, kDisplayWindowOpen);
    Turn();
    gSwitches = gRestores = 0;
    gSwitchAnswer.clear();
    gRestoreAnswer = 1;
    ScriptSetModalTimeout(5000);
    ClearAlertLog();
  }
  void TearDown() override {
    gHardwareStereoCalls = RealHardwareStereoCalls();
    if (InHardwareStereo()) {
      ScriptAnswerAlert(kQuestionNoAlertId, 1);
      LeaveHardwareStereo();
    }
    gStereoOn = 0;
    ScriptClearAnswers();
    ScriptSetModalTimeout(0);
    gQuitFlag = 1;
    ShutDownTalmira();
    StopLatitude();
  }
  // Runs the event loop for 300 ms, and on until the queued events (a menu
  // choice posted by the test among them) are taken, as a loaded machine
  // may need longer to reach them; 20 s at the most.
  static void Turn() {
    const auto start = std::chrono::steady_clock::now();
    const auto least = start + std::chrono::milliseconds(300), most = start + std::chrono::seconds(20);
    for (auto now = start; now < least || (ScriptQueuedEventCount() > 0 && now < most);
         now = std::chrono::steady_clock::now())
      RunEventLoopOnce();
  }
  // Display > Stereo View with a hardware kind chosen in the settings.
  static void ChooseStereo(int hardware) {
    gStereoHardware = hardware;
    ASSERT_TRUE(ScriptChooseMenuItem(kDisplayMenuId, 6));
    Turn();
  }
  std::unique_ptr<ProgramSandbox> box_;
};

TEST_F(HardwareStereo, EntersAndLeavesWithTheWindowsBackInPlace) {
  gHardwareStereoCalls = FakeCalls(false);
  ASSERT_EQ(OpenControlPanel(0), 0);
  ASSERT_EQ(OpenAlignWindow(0), 0);
  ASSERT_EQ(OpenTextFileWindow(SharedStructure("1ubq.pdb")), 0);
  Turn();
  ASSERT_NE(gToolbarSlot.window, nullptr);
  ASSERT_NE(gTextWindows[0].window, nullptr);
  const int toolbarMonoTop = gToolbarSlot.top;
  const int panelMonoTop = gControlPanelSlot.top;
  const int displayMonoLeft = gDisplayWindowSlot.left;
  const int displayMonoWidth = gDisplayWidth, displayMonoHeight = gDisplayHeight;
  const uint8_t link = gLinkToolbarToDisplay;
  gToolbarSlot.stereoTop = toolbarMonoTop + 300;
  gControlPanelSlot.stereoTop = panelMonoTop + 40;

  ScriptAnswerAlert(kNoteAlertId, 1);
  gStereoHardware = 1;
  gStereoOn = 1;  // what Stereo View does before the entry (the menu's own path is used below)
  EnterHardwareStereo();
  EXPECT_EQ(gDisplayWindowSlot.left, 0) << "placed at the screen's top left";
  EXPECT_EQ(gDisplayWindowSlot.top, -10);
  Turn();
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{kSafeNow});
  ASSERT_TRUE(InHardwareStereo());
  EXPECT_EQ(gStereoOn, 1);
  EXPECT_EQ(gStereoMode, 1);
  EXPECT_EQ(gSwitches, 1);
  // The 3D view fills the screen; the toolbar moved to its stereo place;
  // the Control Panel, the Align window and the text window closed.
  EXPECT_EQ(gDisplayWindowSlot.window, kDisplayWindowOpen);
  EXPECT_EQ(gDisplayWidth, gScreenWidth);
  EXPECT_EQ(gDisplayHeight, gScreenHeight + 35);
  EXPECT_EQ(gLinkToolbarToDisplay, 0);
  EXPECT_EQ(gToolbarSlot.top, toolbarMonoTop + 300);
  EXPECT_EQ(WindowTop(gToolbarSlot), toolbarMonoTop + 300);
  EXPECT_EQ(gToolbarSlot.wasOpen, 1);
  for (const WindowSlot* slot : {&gControlPanelSlot, &gAlignSlot}) {
    EXPECT_EQ(slot->window, nullptr);
    EXPECT_EQ(slot->wasOpen, 1);
  }
  // Text windows close with the 3D view first: none reopens later.
  EXPECT_EQ(gTextWindows[0].window, nullptr);
  EXPECT_EQ(gTextWindows[0].wasOpen, 0);
  EXPECT_EQ(gRamaSlot.wasOpen, 0);

  // A window opened in stereo takes its stereo place.
  ASSERT_EQ(OpenControlPanel(0), 0);
  Turn();
  EXPECT_EQ(WindowTop(gControlPanelSlot), panelMonoTop + 40);
  DisposeWindowRef(&gControlPanelSlot);

  // Yes: the video mode goes back, the windows return, the closed ones that
  // can reopen do, the text window stays closed.
  ClearAlertLog();
  ScriptAnswerAlert(kQuestionNoAlertId, 2);
  ASSERT_TRUE(ScriptChooseMenuItem(kDisplayMenuId, 6));
  Turn();
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{kWarning});
  EXPECT_EQ(gRestores, 1);
  EXPECT_FALSE(InHardwareStereo());
  EXPECT_EQ(gStereoOn, 0);
  EXPECT_EQ(gToolbarSlot.top, toolbarMonoTop);
  EXPECT_EQ(WindowTop(gToolbarSlot), toolbarMonoTop);
  EXPECT_EQ(gToolbarSlot.stereoTop, toolbarMonoTop + 300) << "kept for the next time";
  EXPECT_NE(gControlPanelSlot.window, nullptr);
  EXPECT_EQ(gControlPanelSlot.top, panelMonoTop);
  EXPECT_NE(gAlignSlot.window, nullptr);
  EXPECT_EQ(gTextWindows[0].window, nullptr);
  EXPECT_EQ(gDisplayWindowSlot.window, kDisplayWindowOpen);
  EXPECT_EQ(gDisplayWidth, displayMonoWidth);
  EXPECT_EQ(gDisplayHeight, displayMonoHeight);
  EXPECT_EQ(gDisplayWindowSlot.left, displayMonoLeft);
  EXPECT_EQ(gLinkToolbarToDisplay, link);

  // Quad-buffered stereo where a stereo visual exists: half the screen
  // high. No to the warning keeps the video mode but still restores the
  // windows and turns stereo off.
  gHardwareStereoCalls = FakeCalls(true);
  ClearAlertLog();
  ScriptAnswerAlert(kNoteAlertId, 1);
  ChooseStereo(2);
  ASSERT_TRUE(InHardwareStereo());
  EXPECT_EQ(gStereoMode, 2);
  EXPECT_EQ(gDisplayHeight, gScreenHeight / 2 - 24);
  EXPECT_EQ(gControlPanelSlot.window, nullptr);
  ScriptAnswerAlert(kQuestionNoAlertId, 1);
  LeaveStereoForQuit();  // what File > Quit does first
  Turn();
  EXPECT_EQ(gRestores, 1) << "No leaves the video mode alone";
  EXPECT_EQ(gStereoOn, 0);
  EXPECT_NE(gControlPanelSlot.window, nullptr);
  EXPECT_EQ(gToolbarSlot.top, toolbarMonoTop);
  EXPECT_EQ(gDisplayHeight, displayMonoHeight);
}

TEST_F(HardwareStereo, FailedEntryIsToldOnceAndLeavesStereoOff) {
  struct Case {
    const char* name;
    int hardware;
    bool real;            // the X server's own answers (no extension, no stereo visual)
    const char* failure;  // the fake switch's answer
    std::string alertStart;
    int switches;
  };
  const Case cases[] = {
      {"no slow mode", 1, false,
       "Could not find a video mode line in your XF86Config file that matches. Please add a line to this file with "
       "a different resolution than you are using and which has at most 60 Hz refresh time.",
       "Could not find a video mode line", 1},
      {"no video-mode extension", 1, true, "", "Sorry, this X server cannot change the video mode", 0},
      {"quad-buffered without a stereo visual", 2, true, "", "Sorry, this display offers no OpenGL visual", 0},
      {"quad-buffered, fake switch not reached", 2, false, "unused", "Sorry, this display offers no OpenGL visual",
       0},
  };
  ASSERT_EQ(OpenControlPanel(0), 0);
  Turn();
  const int panelTop = WindowTop(gControlPanelSlot);
  const int width = gDisplayWidth, height = gDisplayHeight;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gHardwareStereoCalls = c.real ? RealHardwareStereoCalls() : FakeCalls(false);
    gSwitchAnswer = c.failure;
    gSwitches = 0;
    gStereoMode = 0;
    ClearAlertLog();
    ScriptAnswerAlert(kNoteAlertId, 1);
    ChooseStereo(c.hardware);
    ASSERT_EQ(AlertLog().size(), 1u) << "one alert";
    EXPECT_EQ(AlertLog()[0].text.rfind(c.alertStart, 0), 0u) << AlertLog()[0].text;
    EXPECT_EQ(gSwitches, c.switches);
    EXPECT_FALSE(InHardwareStereo());
    EXPECT_EQ(gStereoOn, 0) << "the next Stereo View enters again";
    EXPECT_EQ(gStereoMode, 0);
    EXPECT_NE(gControlPanelSlot.window, nullptr);
    EXPECT_EQ(WindowTop(gControlPanelSlot), panelTop);
    EXPECT_EQ(gDisplayWidth, width);
    EXPECT_EQ(gDisplayHeight, height);
    // Leaving a stereo that never began asks nothing and moves nothing.
    ClearAlertLog();
    gStereoOn = 1;
    gStereoMode = c.hardware;
    ASSERT_TRUE(ScriptChooseMenuItem(kDisplayMenuId, 6));
    Turn();
    EXPECT_TRUE(AlertLog().empty());
    EXPECT_EQ(gStereoOn, 0);
    EXPECT_NE(gControlPanelSlot.window, nullptr);
  }

  // A restore that fails is told; the windows come back all the same.
  gHardwareStereoCalls = FakeCalls(false);
  gSwitchAnswer.clear();
  gRestoreAnswer = 0;
  ScriptAnswerAlert(kNoteAlertId, 1);
  ChooseStereo(1);
  ASSERT_TRUE(InHardwareStereo());
  EXPECT_EQ(gControlPanelSlot.window, nullptr);
  ClearAlertLog();
  ScriptAnswerAlert(kQuestionNoAlertId, 2);
  ScriptAnswerAlert(kNoteAlertId, 1);
  LeaveHardwareStereo();
  Turn();
  EXPECT_EQ(AlertTexts(), (std::vector<std::string>{kWarning, "Could not find your old setting for the video mode."}));
  EXPECT_NE(gControlPanelSlot.window, nullptr);
  EXPECT_EQ(WindowTop(gControlPanelSlot), panelTop);
  EXPECT_EQ(gStereoOn, 0);
}

}  // namespace
