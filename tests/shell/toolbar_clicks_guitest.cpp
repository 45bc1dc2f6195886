// Clicks on the toolbar's second row in the running program under Xvfb,
// with 1ubq, posted as mouse-downs through the event loop: the cycle
// button, the layer-file button (the layer's own file, or with Option a
// file chosen in the open dialog), the status band, the help icon and the
// rotamer arrows during a mutation of Lys48. A layer without a file, or
// whose file is gone, gives one alert and opens nothing. A screenshot goes
// to out/toolbar_clicks.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/pick_state.h"
#include "build/mutation.h"
#include "model/alerts.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/event_loop.h"
#include "shell/startup.h"
#include "shell/text_windows.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"

namespace {

int Group(int number) {
  for (int i = 0; i < gLayer[0].groupCount(); ++i) {
    const GroupRecord& g = *gLayer[0].groups[i];
    if (g.chain == 'A' && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT))) return i;
  }
  return -1;
}

// A press on the toolbar at (h, v) with these modifiers, taken by the
// event loop; the button stays down for `held` of the program's held-button
// checks. Returns how many checks the program made. The loop is not turned
// again, so the redraw bits the click set are still there.
int PressToolbar(int h, int v, uint16_t modifiers = 0, int held = 0) {
  SelectWindow(static_cast<WindowPtr>(gToolbarSlot.window));
  ScriptPump(50);
  TurnUntil([] { return ScriptQueuedEventCount() == 0; }, 5);
  const Point where = ToolbarGlobal(h, v);
  ScriptSetMouse(where, held > 0);
  int queries = 0;
  ScriptSetMouseStep([&queries, where, held] {
    ++queries;
    ScriptSetMouse(where, queries < held);
  });
  EventRecord click{};
  click.what = mouseDown;
  click.where = where;
  click.modifiers = modifiers;
  gRedrawFlags = 0;
  ScriptPostEvent(click);
  TurnUntil([] { return ScriptQueuedEventCount() == 0; }, 5);
  ScriptSetMouseStep(nullptr);
  ScriptReleaseMouse();
  return queries;
}

// The open text windows' paths.
std::vector<std::string> TextWindowPaths() {
  std::vector<std::string> paths;
  for (int i = 0; i < kTextWindowCount; ++i)
    if (TextWindowKind(i)) paths.push_back(gTextWindowData[i].path);
  return paths;
}

void CloseTextWindows() {
  for (int i = 0; i < kTextWindowCount; ++i)
    if (TextWindowKind(i)) CloseTextWindow(i);
}

std::vector<std::string> Notes() {
  std::vector<std::string> notes;
  for (const LoggedAlert& a : AlertLog())
    if (a.kind == LoggedAlert::kNote) notes.push_back(a.text);
  return notes;
}

TEST(ToolbarClicks, SecondRowButtonsHelpIconAndRotamerArrows) {
  InProcessProgramGuard guard;
  ProgramSandbox box("toolbar_clicks");
  box.Export();
  const std::string structure = SharedStructure("1ubq.pdb");
  ASSERT_EQ(StartTalmiraInProcess({"-new", structure}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 0);
  ASSERT_EQ(gLayer[0].path, structure);
  Settle();
  CloseTextWindows();  // the loading log
  Settle();

  // The cycle button (h <= 15): 0 becomes 1, anything else 0.
  struct CycleCase {
    int32_t before, after;
  } cycles[] = {{0, 1}, {1, 0}, {2, 0}};
  for (const CycleCase& c : cycles) {
    gToolbarCycleState = c.before;
    PressToolbar(8, 45);
    EXPECT_EQ(gToolbarCycleState, c.after) << "from " << c.before;
    EXPECT_TRUE(gRedrawFlags & kRedrawToolbar) << "from " << c.before;
  }
  PressToolbar(8, 38);  // above the row: nothing
  EXPECT_EQ(gToolbarCycleState, 0);

  // The layer-file button (16..35), the help icon (442..450 x 3..11): the
  // text window they open, or the one alert they give; the file button waits
  // for the release. Each case starts with no text window and puts the
  // layer's path back.
  const std::string gone = box.root + "/gone.pdb";
  const std::string help = std::filesystem::canonical(PathFor(kPathData, "DispWnd.hlp")).string();
  struct FileCase {
    const char* name;
    int h, v;
    uint16_t modifiers;
    std::string layerPath;     // "-" keeps the layer's own
    std::string dialogAnswer;  // the open dialog's choice; "" no dialog expected
    std::string opened;        // the text window's file; "" none
    bool alert;
  } files[] = {
      {"layer file", 25, 45, 0, "-", "", structure, false},
      {"layer file, left edge", 16, 50, 0, "-", "", structure, false},
      {"option: the file chosen", 30, 45, optionKey, "-", help, help, false},
      {"layer without a file", 25, 45, 0, "", "", "", true},
      {"layer file gone", 25, 45, 0, gone, "", "", true},
      {"help icon", 446, 7, 0, "-", "", help, false},
      {"help icon corner", 450, 3, 0, "-", "", help, false},
      {"beside the help icon", 446, 13, 0, "-", "", "", false},
  };
  for (const FileCase& c : files) {
    SCOPED_TRACE(c.name);
    CloseTextWindows();
    ClearAlertLog();
    ScriptClearDialogLog();
    const std::string keep = gLayer[0].path;
    if (c.layerPath != "-") gLayer[0].path = c.layerPath;
    if (!c.dialogAnswer.empty()) ScriptAnswerFileDialog(c.dialogAnswer);
    if (c.alert) ScriptAnswerAlert(kNoteAlertId, 1);
    const int checks = PressToolbar(c.h, c.v, c.modifiers, 3);
    gLayer[0].path = keep;
    const std::vector<std::string> paths = TextWindowPaths();
    if (c.opened.empty()) {
      EXPECT_TRUE(paths.empty());
    } else {
      ASSERT_EQ(paths.size(), 1u);
      EXPECT_EQ(std::filesystem::canonical(paths[0]).string(), std::filesystem::canonical(c.opened).string());
    }
    EXPECT_EQ(Notes().size(), c.alert ? 1u : 0u);
    if (c.h <= 35) {
      EXPECT_GE(checks, 3) << "waited for the release";
    }
    bool asked = false;
    for (const ShownDialog& d : ScriptDialogLog()) asked |= d.kind == ShownDialog::kOpenFile;
    EXPECT_EQ(asked, !c.dialogAnswer.empty());
    EXPECT_EQ(ScriptQueuedAnswerCount(), 0);
  }
  ScriptClearAnswers();
  CloseTextWindows();
  Settle();

  // The status band (50..128): "move selection only" switches, a running
  // tool ends and the prompt tells the mode; the press is waited out.
  PressToolbar(160, 20);  // the distance tool
  ASSERT_TRUE(TurnUntil([] { return gPickTool == kPickDistance; }, 5));
  gMoveSelectionOnly = 0;
  EXPECT_GE(PressToolbar(90, 45, 0, 3), 3);
  EXPECT_EQ(gMoveSelectionOnly, 1);
  EXPECT_EQ(gPickTool, kNoPickTool);
  EXPECT_EQ(gPromptText, "     Move Selection");
  PressToolbar(50, 52);
  EXPECT_EQ(gMoveSelectionOnly, 0);
  EXPECT_EQ(gPromptText, "        Move All");
  PressToolbar(129, 45);  // past the band
  EXPECT_EQ(gMoveSelectionOnly, 0);

  // The rotamer arrows (370..383 back, 384..396 forward, v 39..47) only
  // while a mutation is pending.
  const int lys = Group(48);
  ASSERT_GE(lys, 0);
  gRotamerIndex = 0;
  PressToolbar(375, 43);
  EXPECT_EQ(gRotamerIndex, 0) << "no mutation: nothing";
  StartAlignMutation(0, lys);
  ASSERT_TRUE(gMutationActive);
  ASSERT_GT(gRotamerCount, 2);
  const int count = gRotamerCount;
  struct ArrowCase {
    int h, v, from, to;
  } arrows[] = {
      {370, 39, 0, count - 1}, {383, 47, count - 1, count - 2}, {384, 43, count - 1, 0},
      {396, 47, 0, 1},         {390, 48, 1, 1},                 {369, 43, 1, 1},
  };
  for (const ArrowCase& a : arrows) {
    SCOPED_TRACE(testing::Message() << "h " << a.h << " v " << a.v << " from " << a.from);
    gRotamerIndex = a.from;
    gRotamerScore = -1;
    PressToolbar(a.h, a.v);
    EXPECT_EQ(gRotamerIndex, a.to);
    if (a.to != a.from) {
      EXPECT_EQ(gRedrawFlags & 0x901u, 0x901u);
      const std::vector<double> placed = gLayer[0].groups[lys]->coords;
      EXPECT_EQ(gRotamerScore, ApplyRotamer()) << "the score of the rotamer shown";
      EXPECT_EQ(gLayer[0].groups[lys]->coords, placed);
    }
  }
  gToolbarCycleState = 1;
  gRedrawFlags |= kRedrawDisplay | kRedrawToolbar | kRedrawRotamerStatus | kRedrawPromptLine;
  Settle();
  std::system(("import -window root " + TestOutputDir() + "/toolbar_clicks.png 2>/dev/null").c_str());
  ScriptAnswerAlert(197, 2);  // Discard
  PickMutateGroup(1, -1);
  EXPECT_FALSE(gMutationActive);

  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
  guard.Release();
}

}  // namespace
