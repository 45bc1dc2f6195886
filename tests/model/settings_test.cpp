// Start-up state: the screen-dependent window layout, the colour conversion
// and the empty state of the layer and map tables.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/file_handle.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "support/test_output.h"

namespace {

int Width(const Rect& r) { return r.right - r.left; }
int Height(const Rect& r) { return r.bottom - r.top; }

// One expected window layout. Width and height describe the normal bounds, the stereo fields the
// second rectangle; both top positions are checked separately because the bounds start at zero.
struct SlotCase {
  const char* name;
  const WindowSlot* slot;
  int top, left, width, height, stereoWidth, stereoHeight, stereoTop;
};

// Checks the whole layout on one screen size. Here the display is 1024 - 225 = 799 wide and 768 -
// 120 = 648 high, and the control panel starts where the display ends, at 20 + 799 = 819.
TEST(StartupDefaults, WindowSlotsOnA1024x768Screen) {
  ASSERT_EQ(InitApplicationState(1024, 768), 1);
  EXPECT_EQ(gDisplayWidth, 799);
  EXPECT_EQ(gDisplayHeight, 648);

  // The text windows are cascaded by 16 pixels: number 7 lies 7 * 16 = 112 below and to the right
  // of number 0, hence top 112 and left 10 + 112 = 122.
  const SlotCase cases[] = {
      {"toolbar", &gToolbarSlot, 0, 20, 670, 55, 670, 55, 0},
      {"display", &gDisplayWindowSlot, 71, 20, 799, 648, 799, 648, 32},
      {"control panel", &gControlPanelSlot, 0, 819, 185, 718, 185, 354, 0},
      {"rama", &gRamaSlot, 0, 32, 300, 300, 300, 300, 0},
      {"align", &gAlignSlot, 688, 4, 810, 0, 810, 0, 304},
      {"text 0", &gTextWindows[0], 0, 10, 50, 708, 50, 708, 0},
      {"text 7", &gTextWindows[7], 112, 122, 50, 708, 50, 708, 0},
      {"layer info", &gLayerInfoSlot, 0, 674, 250, 60, 250, 60, 0},
      {"map info", &gMapInfoSlot, 20, 604, 250, 60, 250, 60, 20},
      {"surface info", &gSurfaceInfoSlot, 40, 644, 250, 60, 250, 60, 20},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Start-up fills in positions only; no window is attached to a slot yet.
    EXPECT_EQ(c.slot->window, nullptr);
    EXPECT_EQ(c.slot->top, c.top);
    EXPECT_EQ(c.slot->left, c.left);
    EXPECT_EQ(c.slot->bounds.top, 0);
    EXPECT_EQ(c.slot->bounds.left, 0);
    EXPECT_EQ(Width(c.slot->bounds), c.width);
    EXPECT_EQ(Height(c.slot->bounds), c.height);
    EXPECT_EQ(Width(c.slot->stereoBounds), c.stereoWidth);
    EXPECT_EQ(Height(c.slot->stereoBounds), c.stereoHeight);
    EXPECT_EQ(c.slot->stereoTop, c.stereoTop);
  }
  EXPECT_EQ(gDisplayWindowSlot.title, "untitled");
  EXPECT_EQ(gLinkToolbarToDisplay, 1);
  EXPECT_EQ(gTextWindowCount, 0);
}

TEST(StartupDefaults, ScreenSizeEdges) {
  // Each row sits on or near a limit. The display takes the screen width less 225 but at least
  // 200, so 424 would give 199 and is raised, while 425 gives exactly 200. The stereo plot takes
  // half the height less 50 but at most 300: 768 would give 334 and is capped.
  struct Case {
    int width, height;
    int displayWidth, ramaStereo;
  } cases[] = {
      {1024, 768, 799, 300},
      {424, 768, 200, 300},   // narrower than 425: the display keeps 200 pixels
      {425, 768, 200, 300},
      {1280, 600, 1055, 250}, // 600 high: the stereo plot shrinks to H/2 - 50
      {1280, 701, 1055, 300}, // H/2 = 350 gives exactly 300
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    ASSERT_EQ(InitApplicationState(c.width, c.height), 1);
    EXPECT_EQ(gScreenWidth, c.width);
    EXPECT_EQ(gScreenHeight, c.height);
    EXPECT_EQ(gDisplayWidth, c.displayWidth);
    // The height follows the screen directly, without a lower limit in these cases: 600 gives 480.
    EXPECT_EQ(gDisplayHeight, c.height - 120);
    EXPECT_EQ(Width(gRamaSlot.stereoBounds), c.ramaStereo);
    EXPECT_EQ(Height(gRamaSlot.stereoBounds), c.ramaStereo);
  }
}

TEST(StartupDefaults, SetRGBColorTruncatesTheScaledFraction) {
  // A fraction is scaled by 65535 and its decimals dropped. For example, 0.5 gives 32767.5 and is
  // stored as 32767, where rounding would store 32768; 0.24 gives 15728.4 and is stored as 15728.
  struct Case {
    double fraction;
    uint16_t stored;
  } cases[] = {{0.0, 0}, {0.3, 19660}, {0.5, 32767}, {0.8, 52428}, {0.24, 15728}, {1.0, 65535}};
  for (const Case& c : cases) {
    RGBColor color;
    SetRGBColor(color, c.fraction, c.fraction, c.fraction);
    EXPECT_EQ(color.red, c.stored) << c.fraction;
    EXPECT_EQ(color.green, c.stored) << c.fraction;
    EXPECT_EQ(color.blue, c.stored) << c.fraction;
  }
}

TEST(StartupDefaults, EmptiesLayersAndMapsAndIdlesTheTools) {
  // Leave traces of a previous run that start-up must clear.
  gLastLayer = 3;
  gLayer[2].flags = 0;
  gLayer[2].hbonds.resize(5);
  // Slot 4 is filled although the count says 2, so a reset that walked only the counted maps would
  // leave its data behind and fail below.
  gMapCount = 2;
  gMapSlots[4].data.assign(10, 1.0f);
  gRecentFiles[1].path = "/tmp/x.pdb";

  ASSERT_EQ(InitApplicationState(1024, 768), 1);
  EXPECT_EQ(gLastLayer, -1);
  EXPECT_EQ(gFitMovingLayer, 1);
  // Every slot is checked, not just those up to the last layer, because a stale record beyond it
  // would surface when the slot is next used.
  for (int i = 0; i < kMaxLayers; ++i) {
    EXPECT_EQ(gLayer[i].flags, kEmptyLayerFlags) << i;
    EXPECT_EQ(gLayer[i].hbondCount(), 0) << i;
  }
  EXPECT_EQ(gMapCount, 0);
  for (const MapSlot& slot : gMapSlots) {
    EXPECT_TRUE(slot.data.empty());
    EXPECT_EQ(slot.level1On, 1);
    EXPECT_EQ(slot.region, 1);
    EXPECT_EQ(slot.level1Color.red, 32767);
  }
  EXPECT_EQ(gRecentFiles[1].path, "-");
  EXPECT_EQ(gRecentFiles[5].kind, '-');
  EXPECT_EQ(gPickTool, 999);
  EXPECT_EQ(gPromptText, "        Move All");
  EXPECT_EQ(gViewFramePtr, &gViewFrame);
  EXPECT_EQ(gViewFrame.m[0][0], 1.0);
  EXPECT_EQ(gViewFrame.m[4][2], 0.0);
  // An assertion rather than an expectation, since the next lines index the vector and must not
  // run if it is too short. The same holds for the two pointers tested further down.
  ASSERT_EQ(gUserColors.size(), static_cast<size_t>(kUserColorCount));
  EXPECT_EQ(gUserColors[kColorN].blue, 65535);
  EXPECT_EQ(gUserColors[kColorN].red, 15728);  // 0.24
  ASSERT_TRUE(gModellingSettings);
  EXPECT_NE(gModellingSettings->modellingServer.find("/cgi-bin/or-submit-request35.pl"),
            std::string::npos);
  ASSERT_TRUE(gRibbonSettings);
  EXPECT_EQ(gRibbonSettings->useColor[1], 1);
  EXPECT_EQ(gRibbonSettings->useColor[4], 1);
  EXPECT_EQ(gRibbonSettings->colors[0].green, 32767);
  EXPECT_EQ(gCharmmSteps[0].steps, 100);
  EXPECT_EQ(gCharmmSteps[4].enabled, 0);
  EXPECT_EQ(gAmberSteps[0].method, 1);
  EXPECT_EQ(gLocalMinimizeSteps[3].steps, 0);
  EXPECT_EQ(gAnnealParams.annealingEnd, 300);
}

// Start-up has to give up as soon as the ribbon profiles fail. The second call passes 640 x 480,
// and finding the first call's 1024 x 768 still in place shows that the failure came before the
// screen size was stored.
TEST(StartupDefaults, FailedRibbonProfilesStopBeforeTheScreenIsRead) {
  ASSERT_EQ(InitApplicationState(1024, 768), 1);
  // The service table is global, so a copy is kept and put back right after the failing call;
  // otherwise later start-ups in this process would fail too.
  const ModelServices saved = gServices;
  gServices.InitRibbonProfiles = [] { return 0; };
  EXPECT_EQ(InitApplicationState(640, 480), 0);
  gServices = saved;
  EXPECT_EQ(gScreenWidth, 1024);
  EXPECT_EQ(gScreenHeight, 768);
}

}  // namespace

namespace {

TEST(StartupFiles, CheckFileReadable) {
  // The result is 2 for a regular file that can be read and 1 for whatever cannot be used: a
  // missing file, a folder, an empty path or a pipe.
  const std::string existing = std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  const struct {
    std::string path;
    int expected;
  } cases[] = {
      {existing, 2},
      {std::string(TALMA_SHARED_DIR) + "/data/structures/no-such-file.pdb", 1},
      {std::string(TALMA_SHARED_DIR) + "/data/structures", 1},  // a folder is no file
      {"", 1},
      {TestOutputDir() + "/readable_check.fifo", 1},  // a named pipe would wait for ever
  };
  // Creating a pipe fails when the name already exists, so one left by an interrupted run is
  // removed first.
  unlink(cases[4].path.c_str());
  ASSERT_EQ(mkfifo(cases[4].path.c_str(), 0600), 0);
  for (const auto& c : cases) EXPECT_EQ(CheckFileReadable(c.path), c.expected) << c.path;
  // Opening a pipe for reading normally blocks until a writer appears. None ever does here, so an
  // open that waited would hang the test instead of failing it.
  EXPECT_FALSE(OpenFile(cases[4].path, "rb")) << "reading never waits on a pipe";
  EXPECT_FALSE(FileExists(cases[4].path));
  unlink(cases[4].path.c_str());
}

TEST(StartupFiles, WorkBufferHasItsSize) {
  // Zero means success here, unlike InitApplicationState, which returns 1.
  ASSERT_EQ(AllocateWorkBuffer(), 0);
  EXPECT_EQ(gWorkBuffer.size(), kWorkBufferSize);
}

}  // namespace
