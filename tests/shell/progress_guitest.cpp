// The progress box through the alert service, in pixels under Xvfb: the
// bar fill for (total, done) steps, a total of 0 painting nothing, a held
// mouse button cancelling without drawing, a real click (xdotool) on the box
// between two calls cancelling once, a new message starting the bar again,
// and the box closed at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "model/alerts.h"
#include "model/window_slots.h"
#include "support/gui_support.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"
#include "ui/progress.h"

namespace {

const RGBColor kBlack{0, 0, 0};

class ProgressWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartKitForTests());
    ScriptResetEvents();
    ScriptReleaseMouse();
    InstallAlertPresenter();
  }
  void TearDown() override {
    CloseProgress();
    ScriptReleaseMouse();
    SetAlertPresenter(AlertPresenter{});
  }
  WindowPtr Box() { return static_cast<WindowPtr>(gProgressWindow.window); }
  // The end of the black run on the fill row (v 33), inside the frame (h 17
  // to 318; the frame's own columns are 16 and 319).
  int FilledTo() {
    std::vector<RGBColor> px;
    Rect row;
    SetRect(&row, 17, 33, 319, 34);
    if (!ScriptReadPortPixels(Box(), row, &px)) return -1;
    int end = 17;
    for (std::size_t i = 0; i < px.size(); ++i)
      if (SameColor(px[i], kBlack)) end = 17 + static_cast<int>(i) + 1;
    return end;
  }
};

TEST_F(ProgressWindow, FillsTheBarInStepsAndClosesAtTheEnd) {
  struct Row {
    long total, done;
    int filledTo;
  };
  // One operation (message 5): the scale is fixed at its first call.
  const Row rows[] = {{100, 0, 17}, {100, 25, 92}, {100, 50, 168}, {100, 100, 319}};
  for (const Row& r : rows) {
    EXPECT_EQ(UpdateProgress(5, r.total, r.done), 0);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(FilledTo(), r.filledTo) << r.done << " of " << r.total;
  }
  Rect content;
  GetWindowContentGlobal(Box(), &content);
  EXPECT_EQ(content, (Rect{100, 100, 150, 450}));
  std::string title;
  GetWTitle(Box(), &title);
  EXPECT_EQ(title, "Completion");
  CloseProgress();
  EXPECT_EQ(Box(), nullptr);
}

TEST_F(ProgressWindow, TotalOfZeroPaintsNoBar) {
  EXPECT_EQ(UpdateProgress(32, 0, 0), 0);
  EXPECT_EQ(UpdateProgress(32, 0, 50), 0);
  EXPECT_EQ(FilledTo(), 17);
  // A download of unknown size: the count only, and no bar.
  EXPECT_EQ(UpdateProgress(0, 0, 4096), 0);
  EXPECT_EQ(FilledTo(), 17);
}

TEST_F(ProgressWindow, HeldButtonCancelsWithoutDrawing) {
  EXPECT_EQ(UpdateProgress(18, 200, 50), 0);
  int before = FilledTo();
  Point p;
  SetPt(&p, 600, 600);
  ScriptSetMouse(p, true);
  EXPECT_EQ(UpdateProgress(18, 200, 150), 1);
  EXPECT_EQ(FilledTo(), before);
  ScriptSetMouse(p, false);
  EXPECT_EQ(UpdateProgress(18, 200, 150), 0);
  EXPECT_GT(FilledTo(), before);
}

TEST_F(ProgressWindow, ClickBetweenTwoCallsCancelsOnce) {
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
  // A click is over long before the next call comes: only the box's own
  // click cancels, and it is used up by the call that reports it.
  struct Row {
    const char* what;
    int h, v;  // global
    int answer;
  } rows[] = {
      {"on the bar", 275, 133, 1},
      {"on the title line", 120, 110, 1},
      {"outside every window", 700, 700, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(UpdateProgress(32, 100, 10), 0);
    ASSERT_NE(Box(), nullptr);
    const int before = FilledTo();
    const std::string click = "xdotool mousemove " + std::to_string(r.h) + " " + std::to_string(r.v) +
                              " click 1 mousemove 5 1000 >/dev/null 2>&1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(UpdateProgress(32, 100, 60), r.answer);
    if (r.answer == 1) {
      EXPECT_EQ(FilledTo(), before) << "a cancel draws nothing";
    }
    EXPECT_EQ(UpdateProgress(32, 100, 70), 0) << "one click, one cancel";
    EventRecord e;
    EXPECT_FALSE(EventAvail(mDownMask | mUpMask, &e)) << "the click is not left for a window after the work";
    CloseProgress();
  }
}

TEST_F(ProgressWindow, NewMessageStartsTheBarAgain) {
  UpdateProgress(22, 10, 9);
  EXPECT_GT(FilledTo(), 250);
  UpdateProgress(26, 10, 1);  // another step of the operation, another title
  EXPECT_LT(FilledTo(), 60);
}

}  // namespace
