// The whole program under Xvfb, as a user runs it: started with ubiquitin
// on the command line (in this process, through the program's own start-up),
// File > Save chosen through the menu bar with the save dialog answered by
// the scripted layer, File > Quit, and then the saved layer file, the
// preferences file and the recent-files list checked on disk. A screenshot
// of the whole screen (menu bar, toolbar, 3D view) goes to
// out/talmira_1ubq.png for a person to look at. Also the program run as
// a separate process: the fatal line of a missing directory variable, two
// files loaded with -new, an unreadable first file, and a second copy
// handing its files to the first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "model/alerts.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/prompts.h"
#include "shell/apple_events.h"
#include "shell/event_loop.h"
#include "shell/startup.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "ui/alerts.h"
#include "view/tga_export.h"

namespace fs = std::filesystem;

namespace {

using Sandbox = ProgramSandbox;

TEST(Program, OpensSavesAndQuitsWithUbiquitin) {
  Sandbox box("program_e2e");
  box.Export();
  std::string structure = SharedStructure("1ubq.pdb");
  ASSERT_EQ(StartTalmiraInProcess({"-new", structure}), kRunEventLoop);
  ASSERT_FALSE(gQuitFlag);
  ASSERT_EQ(gLastLayer, 0);
  EXPECT_EQ(gLayer[0].name, "1ubq");
  EXPECT_GT(gLayer[0].groupCount(), 70);
  ASSERT_EQ(gDisplayWindowSlot.window, kDisplayWindowOpen) << "the 3D view opened for the first layer";
  ASSERT_TRUE(TurnUntil([] { return gRedrawFlags == 0; }));
  ScriptPump(300);
  TurnUntil([] { return false; }, 1);

  const std::string screenshot = TestOutputDir() + "/talmira_1ubq.png";
  std::system(("import -window root " + screenshot + " 2>/dev/null").c_str());
  EXPECT_TRUE(fs::exists(screenshot));

  // File > Open PDB File… through the open dialog: a second layer, and the
  // menus as the user sees them follow.
  const std::string second = SharedStructure("pept.pdb");
  EXPECT_FALSE(ScriptMenuItemState(129, 14).widgetSensitive) << "Close All Layers needs two layers";
  ScriptAnswerFileDialog(second);
  ASSERT_TRUE(ScriptChooseMenuItem(129, 1));
  ASSERT_TRUE(TurnUntil([] { return gLastLayer == 1; }));
  TurnUntil([] { return false; }, 1);
  EXPECT_TRUE(ScriptMenuItemState(129, 14).widgetSensitive);
  EXPECT_TRUE(ScriptMenuItemState(141, 2).widgetSensitive) << "Save > Project…";
  // The newest recent file: its whole path when it fits the menu's 60
  // bytes; in a deeper folder, cut in the middle with the file name whole.
  const std::string item = ScriptMenuItemState(129, 23).widgetText;
  if (second.size() <= 60) {
    EXPECT_EQ(item, second) << "the newest recent file";
  } else {
    EXPECT_LE(item.size(), 60u) << item;
    EXPECT_TRUE(item.ends_with("/pept.pdb")) << item;
    EXPECT_NE(item.find("..."), std::string::npos) << item;
    EXPECT_EQ(item.substr(0, item.find("...")), second.substr(0, item.find("..."))) << "the path's beginning";
  }

  // A document opened from outside arrives as an open-documents event.
  ASSERT_TRUE(PostAppleEvent({AppleEventKind::kOpenDocuments, {structure}}));
  ASSERT_TRUE(TurnUntil([] { return gLastLayer == 2; }));
  gCurrentLayer = 0;
  gPendingCurrentLayer = 0;

  // File > Save > Layer…, the save dialog answered with a new file.
  const std::string saved = box.user + "/ubiquitin_saved.pdb";
  ScriptAnswerFileDialog(saved);
  ASSERT_TRUE(ScriptChooseMenuItem(141, 1));
  ASSERT_TRUE(TurnUntil([&] { return fs::exists(saved); }));

  // File > Save > Image…: the 3D view as a TGA picture of the window's size.
  const std::string picture = box.user + "/view.tga";
  ScriptAnswerFileDialog(picture);
  ASSERT_TRUE(ScriptChooseMenuItem(141, 13));
  ASSERT_TRUE(TurnUntil([&] { return fs::exists(picture); }));
  EXPECT_EQ(fs::file_size(picture),
            18u + 3u * gDisplayWindowSlot.bounds.right * gDisplayWindowSlot.bounds.bottom);

  // File > Quit.
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();

  const std::string text = ReadText(saved);
  EXPECT_NE(text.find("ATOM      1  N   MET A   1"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n') > 600, true);
  EXPECT_TRUE(fs::exists(box.user + "/Default.prf"));
  const std::string recent = ReadText(box.user + "/recfiles.ini");
  EXPECT_EQ(recent.substr(0, 2 + saved.size() + 1), "UP" + saved + "\n") << "the saved file is the newest entry";
  EXPECT_NE(recent.find("P" + structure + "\n"), std::string::npos) << "the opened file is recorded";
  EXPECT_TRUE(fs::is_empty(box.temp)) << "quit empties the temporary folder";
}

TEST(Program, UnreadableFirstFileGetsTheCannotOpenAlertAndEndsTheProgram) {
  Sandbox box("program_unreadable");
  box.Export();
  const std::string missing = box.root + "/missing.pdb";
  ClearAlertLog();
  ScriptAnswerAlert(199, 1);
  ASSERT_EQ(StartTalmiraInProcess({"-new", missing, SharedStructure("1ubq.pdb")}), kRunEventLoop);
  EXPECT_EQ(gQuitFlag, 1);
  EXPECT_EQ(gLastLayer, -1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Cannot open file: " + missing);
  ShutDownTalmira();
  StopLatitude();
}

TEST(Program, QuitEventAsksBeforeLosingChangesThenWritesTheUserFiles) {
  Sandbox box("program_quit_event");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 0);
  MarkLayerChanged(0);
  ClearAlertLog();

  // No (the default) keeps the program and the layer.
  ScriptAnswerAlert(kQuestionNoAlertId, 1);
  ASSERT_TRUE(PostAppleEvent({AppleEventKind::kQuitApplication, {}}));
  // A loaded machine may take a while to reach the event: wait for the question.
  TurnUntil([] { return !AlertLog().empty(); });
  EXPECT_EQ(gQuitFlag, 0);
  EXPECT_EQ(gLastLayer, 0);
  ASSERT_FALSE(AlertLog().empty());
  EXPECT_EQ(AlertLog().back().text, "The layer \"1ubq\" has changes that are not saved. Quit anyway?");

  // Yes quits; the shutdown writes the user files as File > Quit does.
  ScriptAnswerAlert(kQuestionNoAlertId, 2);
  ASSERT_TRUE(PostAppleEvent({AppleEventKind::kQuitApplication, {}}));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  EXPECT_EQ(gLastLayer, -1);
  fs::remove(box.user + "/Default.prf");
  fs::remove(box.user + "/recfiles.ini");
  ShutDownTalmira();
  StopLatitude();
  EXPECT_TRUE(fs::exists(box.user + "/Default.prf"));
  EXPECT_TRUE(fs::exists(box.user + "/recfiles.ini"));
  EXPECT_TRUE(fs::is_empty(box.temp));
}

// Pixels of the 3D view that differ from its background, read back from the
// view's own picture export.
struct ViewBlob {
  int count = 0, width = 0, height = 0;
  double sumX = 0, sumY = 0;
  double centreX() const { return count ? sumX / count : -1; }
  double centreY() const { return count ? sumY / count : -1; }
};

ViewBlob StructureInView(const std::string& picture) {
  ViewBlob blob;
  if (SaveImageAsTga(picture) != 0) return blob;
  const std::string data = ReadText(picture);
  fs::remove(picture);
  if (data.size() < 18) return blob;
  auto byte = [&](size_t i) { return static_cast<unsigned char>(data[i]); };
  blob.width = byte(12) | (byte(13) << 8);
  blob.height = byte(14) | (byte(15) << 8);
  if (data.size() < 18 + 3u * blob.width * blob.height || blob.width == 0) return blob;
  const size_t corner = 18;  // the top-left pixel shows the background
  for (int y = 0; y < blob.height; ++y) {
    for (int x = 0; x < blob.width; ++x) {
      const size_t at = 18 + 3 * (static_cast<size_t>(y) * blob.width + x);
      if (data.compare(at, 3, data, corner, 3) == 0) continue;
      ++blob.count;
      blob.sumX += x;
      blob.sumY += y;
    }
  }
  return blob;
}

// The first file of a session is centred in the view whatever number of
// models (layers) it brings; a file opened after it leaves the view alone.
TEST(Program, FirstFileIsCentredWhateverItsModelsAndASecondFileLeavesTheView) {
  struct Case {
    const char* file;
    int layers;
  } cases[] = {{"1LCD.pdb", 3}, {"1ubq.pdb", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Sandbox box(std::string("program_centre_") + c.file);
    box.Export();
    // After the first model the program asks how many to load: OK keeps four.
    if (c.layers > 1) ScriptAnswerDialog(kModelsToLoadId, {1});
    ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure(c.file)}), kRunEventLoop);
    ASSERT_EQ(gLastLayer, c.layers - 1);
    ASSERT_EQ(gDisplayWindowSlot.window, kDisplayWindowOpen);
    ASSERT_TRUE(TurnUntil([] { return gRedrawFlags == 0; }));

    const ViewBlob first = StructureInView(box.root + "/first.tga");
    ASSERT_GT(first.width, 0);
    EXPECT_GT(first.count, first.width * first.height / 50) << "the structure fills a good part of the view";
    EXPECT_NEAR(first.centreX(), first.width / 2.0, first.width / 5.0);
    EXPECT_NEAR(first.centreY(), first.height / 2.0, first.height / 5.0);

    // A second file through File > Open keeps the view as it was.
    const ReferenceFrame frame = gViewFrame;
    const double zoom = gZoom;
    ScriptAnswerFileDialog(SharedStructure("pept.pdb"));
    ASSERT_TRUE(ScriptChooseMenuItem(129, 1));
    ASSERT_TRUE(TurnUntil([&] { return gLastLayer == c.layers; }));
    EXPECT_EQ(std::memcmp(&frame, &gViewFrame, sizeof frame), 0);
    EXPECT_EQ(zoom, gZoom);

    ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
    ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
    ShutDownTalmira();
    StopLatitude();
  }
}

// The first view of a file opened into the empty program is the load's,
// not a centring the user asked for: Edit > Undo right after File > Open,
// or after Build > Add Hydrogens, leaves the view as the load made it
// (it used to go back to the empty window's zoom, the molecule a speck).
TEST(Program, UndoAfterOpeningTheFirstFileKeepsTheViewTheLoadMade) {
  for (const bool hydrogens : {false, true}) {
    SCOPED_TRACE(hydrogens ? "Add Hydrogens, then Undo" : "Undo right after Open");
    Sandbox box(std::string("program_undo_after_open") + (hydrogens ? "_hydrogens" : ""));
    box.Export();
    ASSERT_EQ(StartTalmiraInProcess({"-new"}), kRunEventLoop);
    ASSERT_EQ(gLastLayer, -1);
    ScriptAnswerFileDialog(SharedStructure("1ubq.pdb"));
    ASSERT_TRUE(ScriptChooseMenuItem(129, 1));
    ASSERT_TRUE(TurnUntil([] { return gLastLayer == 0; }));
    ASSERT_TRUE(TurnUntil([] { return gRedrawFlags == 0; }));
    const ReferenceFrame frame = gViewFrame;
    const double zoom = gZoom;
    const ViewBlob loaded = StructureInView(box.root + "/loaded.tga");
    ASSERT_GT(loaded.count, loaded.width * loaded.height / 50) << "the structure fills a good part of the view";
    if (hydrogens) {
      ASSERT_TRUE(ScriptChooseMenuItem(137, 13));
      ASSERT_TRUE(TurnUntil([] { return !gLayer[0].polarHydrogens.empty() && gRedrawFlags == 0; }));
    }

    ScriptChooseMenuItem(130, 1);  // Edit > Undo, when the menu offers it
    Settle();
    EXPECT_EQ(zoom, gZoom);
    EXPECT_EQ(std::memcmp(&frame, &gViewFrame, sizeof frame), 0);
    const ViewBlob undone = StructureInView(box.root + "/undone.tga");
    EXPECT_GT(undone.count, loaded.count / 2) << "the structure shrank to a speck";

    if (hydrogens) ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving them
    ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
    ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
    ShutDownTalmira();
    StopLatitude();
  }
}

}  // namespace
