// Settings in the running program. A preferences file handed to it (as a
// second copy hands its command line over) takes effect as at start-up: the
// 3D window takes the size the file gives, the view fills it, the
// background changes and the atoms keep their element colours (checked on
// the window itself and on the picture File > Save > Image writes). The
// toolbar's first button opens the display window settings, and Tools >
// Apply Transformation on Current Layer… moves the layer by what its dialog
// holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/pref_table.h"
#include "prefs/preferences.h"
#include "shell/analysis_commands.h"
#include "shell/apple_events.h"
#include "shell/event_loop.h"
#include "shell/startup.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "view/display_window.h"
#include "view/view_fitting.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  return lines;
}

// Index in Lines() of value line n of a section: the file starts with an
// empty line and every section with its header after an empty line.
size_t LineIndex(int section, int n) {
  size_t header = 1;
  for (int s = 0; s < section; ++s) header += static_cast<size_t>(kPrefSections[s].lineCount) + 2;
  return header + static_cast<size_t>(n);
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> bgr;  // top row first
  int R(int x, int y) const { return bgr[3 * (static_cast<size_t>(y) * width + x) + 2]; }
  int G(int x, int y) const { return bgr[3 * (static_cast<size_t>(y) * width + x) + 1]; }
  int B(int x, int y) const { return bgr[3 * (static_cast<size_t>(y) * width + x)]; }
};

Picture ReadTgaFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
  Picture p;
  if (data.size() < 18) return p;
  p.width = data[12] | data[13] << 8;
  p.height = data[14] | data[15] << 8;
  p.bgr.assign(data.begin() + 18, data.end());
  if (p.bgr.size() != 3u * p.width * p.height) p = Picture();
  return p;
}

// The program started with ubiquitin, its view drawn.
void StartWithUbiquitin() {
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 0);
  ASSERT_TRUE(TurnUntil([] { return gRedrawFlags == 0; }));
}

// Chooses the item through the menu bar and lets the event loop take it.
void ChooseMenuItem(int16_t menu, int16_t item) {
  ASSERT_TRUE(ScriptChooseMenuItem(menu, item));
  for (int i = 0; i < 5 && ScriptQueuedEventCount() > 0; ++i) RunEventLoopOnce();
  TurnUntil([] { return gRedrawFlags == 0; }, 5);
}

void Quit() {
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
}

TEST(SettingsInProgram, APreferencesFileHandedOverResizesTheViewAndKeepsItsColours) {
  ProgramSandbox box("prefs_handover");
  box.Export();
  StartWithUbiquitin();

  // The program's own preferences, with a white background and a 3D window
  // of 700 x 500 at another place.
  std::vector<std::string> lines = Lines(ReadText(box.user + "/Default.prf"));
  ASSERT_GT(lines.size(), LineIndex(kPrefs32, 93));
  for (int n = 45; n <= 47; ++n) lines[LineIndex(kPrefs13, n)] = "1.000";
  lines[LineIndex(kPrefs32, 72)] = "700";
  lines[LineIndex(kPrefs32, 73)] = "500";
  lines[LineIndex(kPrefs32, 90)] = "120";
  lines[LineIndex(kPrefs32, 91)] = "60";
  lines[LineIndex(kPrefs32, 92)] = "700";
  lines[LineIndex(kPrefs32, 93)] = "500";
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::string same = box.user + "/same.prf";
  WriteText(same, text);

  ClearAlertLog();
  ASSERT_TRUE(PostAppleEvent({AppleEventKind::kOpenDocuments, {same}}));
  ASSERT_TRUE(TurnUntil([] { return gBackgroundColor.red == 65535 && gRedrawFlags == 0; }));
  ScriptPump(300);
  TurnUntil([] { return false; }, 1);
  EXPECT_TRUE(AlertLog().empty());

  // The window itself has the file's size.
  ReadDisplayWindowGeometry();
  EXPECT_EQ(gImageWidth, 700);
  EXPECT_EQ(gImageHeight, 500);
  // Preferences written while layers are shown read the window's size back
  // first, whatever the stored one says.
  gImageWidth = 1001;
  EXPECT_EQ(Lines(FormatPreferences())[LineIndex(kPrefs32, 72)], "700");
  EXPECT_EQ(gImageWidth, 700);
  EXPECT_EQ(gDisplayWidth, 700);
  EXPECT_EQ(gDisplayHeight, 500);

  // The picture fills the window: white corners, the molecule around the
  // middle, oxygens red and nitrogens blue.
  const std::string picture = box.user + "/view.tga";
  ScriptAnswerFileDialog(picture);
  ASSERT_TRUE(ScriptChooseMenuItem(141, 13));
  ASSERT_TRUE(TurnUntil([&] { return fs::exists(picture); }));
  const Picture p = ReadTgaFile(picture);
  ASSERT_EQ(p.width, 700);
  ASSERT_EQ(p.height, 500);
  for (auto [x, y] : {std::pair{0, 0}, {699, 0}, {0, 499}, {699, 499}})
    EXPECT_TRUE(p.R(x, y) == 255 && p.G(x, y) == 255 && p.B(x, y) == 255) << x << "," << y;
  long count = 0, sumX = 0, sumY = 0, red = 0, blue = 0;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const int r = p.R(x, y), g = p.G(x, y), b = p.B(x, y);
      if (r == 255 && g == 255 && b == 255) continue;
      ++count;
      sumX += x;
      sumY += y;
      red += r > 150 && g < 100 && b < 100;
      blue += b > 150 && r < 100 && g < 150;
    }
  }
  ASSERT_GT(count, 2000);
  EXPECT_NEAR(static_cast<double>(sumX) / count, 350, 70);
  EXPECT_NEAR(static_cast<double>(sumY) / count, 250, 50);
  EXPECT_GT(red, 50) << "oxygens drawn red";
  EXPECT_GT(blue, 50) << "nitrogens drawn blue";
  const std::string screenshot = TestOutputDir() + "/talmira_prefs_handover.png";
  std::system(("import -window root " + screenshot + " 2>/dev/null").c_str());

  Quit();
  // What is written at quit is the file handed over, as read.
  const std::vector<std::string> written = Lines(ReadText(box.user + "/Default.prf"));
  ASSERT_EQ(written.size(), lines.size());
  EXPECT_EQ(written[LineIndex(kPrefs13, 45)], "1.00000") << "the white it read, in colour decimals";
  EXPECT_EQ(written[LineIndex(kPrefs32, 92)], "700");
}

TEST(SettingsInProgram, ToolbarDisplayButtonAndApplyTransformationRow) {
  ProgramSandbox box("settings_commands");
  box.Export();
  StartWithUbiquitin();

  // The toolbar's first button: the display window dialog, whose OK
  // resizes the 3D window.
  // While "Maintain Proportions" is checked the height follows the width.
  const int height = static_cast<int>(std::lround(640.0 * gDisplayHeight / gDisplayWidth));
  ScriptClearDialogLog();
  ScriptAnswerDialog(129, {1}, {{4, "640"}});
  ClickToolbarButton(10);
  TurnUntil([] { return gRedrawFlags == 0; }, 5);
  ASSERT_EQ(ScriptDialogLog().size(), 1u);
  EXPECT_EQ(ScriptDialogLog()[0].id, 129);
  ReadDisplayWindowGeometry();
  EXPECT_EQ(gImageWidth, 640);
  EXPECT_NEAR(gImageHeight, height, 1);

  // Tools > Apply Transformation on Current Layer…: Cancel moves nothing,
  // OK with a shift of (1, 2, -3) moves the layer by it.
  SelectAll(0, 0);
  const double minX = GetLayerBoxMinX(0), minY = GetLayerBoxMinY(0), maxZ = GetLayerBoxMaxZ(0);
  const std::vector<std::pair<int16_t, std::string>> shift = {
      {4, "1"}, {5, "0"}, {6, "0"}, {7, "0"}, {8, "1"}, {9, "0"}, {10, "0"}, {11, "0"}, {12, "1"},
      {13, "1"}, {14, "2"}, {15, "-3"}};
  ScriptAnswerDialog(155, {2}, shift);
  ChooseMenuItem(131, 14);
  EXPECT_DOUBLE_EQ(GetLayerBoxMinX(0), minX);
  ScriptAnswerDialog(155, {1}, shift);
  ChooseMenuItem(131, 14);
  EXPECT_NEAR(GetLayerBoxMinX(0), minX + 1, 1e-3);
  EXPECT_NEAR(GetLayerBoxMinY(0), minY + 2, 1e-3);
  EXPECT_NEAR(GetLayerBoxMaxZ(0), maxZ - 3, 1e-3);
  EXPECT_EQ(gUndoKind, 8);
  // Edit > Undo puts the layer back where it was.
  ChooseMenuItem(130, 1);
  EXPECT_NEAR(GetLayerBoxMinX(0), minX, 1e-3);
  EXPECT_NEAR(GetLayerBoxMinY(0), minY, 1e-3);
  EXPECT_NEAR(GetLayerBoxMaxZ(0), maxZ, 1e-3);
  EXPECT_EQ(ScriptQueuedAnswerCount(), 0);
  ScriptClearAnswers();
  // The moved layer is unsaved: Quit asks, "Yes" discards it.
  ScriptAnswerAlert(195, 2);
  Quit();
}

}  // namespace
