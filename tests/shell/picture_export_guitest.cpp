// File > Save > Image… in the running program under Xvfb: with the
// Ramachandran plot in front it writes a picture file that ImageMagick reads
// as the window shows it; with the 3D view in front a name ending in ".pict"
// gives the view as a picture (the same pixels as its TGA picture); a
// folder that cannot be written gives the file alert and leaves no file.
// The converted pictures stay beside the test output for a person.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"
#include "ui/window_slots.h"

namespace fs = std::filesystem;

namespace {

struct Image {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;  // rows top to bottom
};

// A picture file through ImageMagick into a binary PPM.
bool ReadThroughImageMagick(const std::string& pict, Image& out) {
  const std::string ppm = pict + ".ppm";
  fs::remove(ppm);
  if (std::system(("/usr/bin/convert '" + pict + "' -depth 8 '" + ppm + "'").c_str()) != 0) return false;
  std::system(("/usr/bin/convert '" + pict + "' '" + pict + ".png' 2>/dev/null").c_str());
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> out.w >> out.h >> maxval;
  in.get();
  if (magic != "P6" || out.w <= 0 || out.h <= 0) return false;
  out.rgb.resize(static_cast<size_t>(out.w) * out.h * 3);
  in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
  return static_cast<bool>(in);
}

// The program's own TGA picture (24 bits, first row the top row).
bool ReadTgaFile(const std::string& path, Image& out) {
  std::ifstream in(path, std::ios::binary);
  uint8_t head[18];
  if (!in.read(reinterpret_cast<char*>(head), 18)) return false;
  out.w = head[12] | head[13] << 8;
  out.h = head[14] | head[15] << 8;
  std::vector<uint8_t> bgr(static_cast<size_t>(out.w) * out.h * 3);
  if (!in.read(reinterpret_cast<char*>(bgr.data()), static_cast<std::streamsize>(bgr.size()))) return false;
  out.rgb.resize(bgr.size());
  for (size_t i = 0; i < bgr.size(); i += 3) {
    out.rgb[i] = bgr[i + 2];
    out.rgb[i + 1] = bgr[i + 1];
    out.rgb[i + 2] = bgr[i];
  }
  return true;
}

// The share of pixels whose components differ by at most 2.
double SameShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  size_t same = 0;
  for (size_t i = 0; i < a.size(); i += 3)
    if (std::abs(a[i] - b[i]) <= 2 && std::abs(a[i + 1] - b[i + 1]) <= 2 && std::abs(a[i + 2] - b[i + 2]) <= 2) ++same;
  return static_cast<double>(same) / static_cast<double>(a.size() / 3);
}

size_t DistinctColours(const std::vector<uint8_t>& rgb) {
  std::vector<uint32_t> seen;
  for (size_t i = 0; i < rgb.size(); i += 3) {
    const uint32_t c = static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    if (seen.size() > 50) break;
  }
  return seen.size();
}

TEST(PictureExportInProgram, ThePlotAndTheViewAreSavedAsTheWindowsShowThem) {
  ProgramSandbox box("picture_export");
  box.Export();
  const std::string out = TestOutputDir() + "/picture_export";
  fs::create_directories(out);
  ScriptSetModalTimeout(5000);  // a dialog nobody answers ends the test, not the run
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  InProcessProgramGuard guard;
  ASSERT_EQ(gLastLayer, 0);
  Settle();

  // Window > Ramachandran Plot with every residue marked, in front:
  // Save > Image… writes the plot.
  ASSERT_TRUE(ScriptChooseMenuItem(kSelectMenuId, 2));  // All
  ASSERT_TRUE(ScriptChooseMenuItem(kWindMenuId, 6));
  Settle();
  WindowPtr plot = static_cast<WindowPtr>(gRamaSlot.window);
  ASSERT_NE(plot, nullptr);
  SelectWindow(plot);
  Settle();
  ASSERT_EQ(FrontWindow(), plot);
  const std::string plotPath = out + "/plot.pict";
  fs::remove(plotPath);
  ScriptClearDialogLog();
  ScriptAnswerFileDialog(plotPath);
  ASSERT_TRUE(ScriptChooseMenuItem(kSaveMenuId, 13));
  Settle();
  ASSERT_FALSE(ScriptDialogLog().empty());
  EXPECT_EQ(ScriptDialogLog().back().defaultName, "Ramachandran Plot.pict");
  Image saved;
  ASSERT_TRUE(ReadThroughImageMagick(plotPath, saved)) << plotPath;
  Rect bounds;
  GetWindowPortBounds(plot, &bounds);
  EXPECT_EQ(saved.w, bounds.right - bounds.left);
  EXPECT_EQ(saved.h, bounds.bottom - bounds.top);
  std::vector<RGBColor> shown;
  ASSERT_TRUE(ScriptReadPortPixels(plot, bounds, &shown));
  std::vector<uint8_t> shownRgb;
  for (const RGBColor& c : shown) {
    shownRgb.push_back(static_cast<uint8_t>(c.red >> 8));
    shownRgb.push_back(static_cast<uint8_t>(c.green >> 8));
    shownRgb.push_back(static_cast<uint8_t>(c.blue >> 8));
  }
  // The hover strip at the top may differ; the frame, regions and marks not.
  EXPECT_GE(SameShare(saved.rgb, shownRgb), 0.99);
  EXPECT_GE(DistinctColours(saved.rgb), 4u) << "background and marks, frame, core and allowed regions";

  // The 3D view in front: ".pict" gives a picture, ".tga" the TGA picture
  // of the same frame.
  DisposeWindowRef(&gRamaSlot);
  Settle();
  const std::string viewPict = out + "/view.pict", viewTga = out + "/view.tga";
  fs::remove(viewPict);
  fs::remove(viewTga);
  ScriptAnswerFileDialog(viewPict);
  ASSERT_TRUE(ScriptChooseMenuItem(kSaveMenuId, 13));
  Settle();
  ScriptAnswerFileDialog(viewTga);
  ASSERT_TRUE(ScriptChooseMenuItem(kSaveMenuId, 13));
  Settle();
  Image view, tga;
  ASSERT_TRUE(ReadThroughImageMagick(viewPict, view)) << viewPict;
  ASSERT_TRUE(ReadTgaFile(viewTga, tga));
  EXPECT_EQ(view.w, tga.w);
  EXPECT_EQ(view.h, tga.h);
  EXPECT_GE(SameShare(view.rgb, tga.rgb), 0.999);
  EXPECT_GE(DistinctColours(view.rgb), 3u) << "background and atoms";

  // The stereo item: both eyes side by side, the right one as the view is.
  const std::string pairPict = out + "/pair.pict";
  fs::remove(pairPict);
  ScriptAnswerFileDialog(pairPict);
  ASSERT_TRUE(ScriptChooseMenuItem(kSaveMenuId, 14));
  Settle();
  Image pair;
  ASSERT_TRUE(ReadThroughImageMagick(pairPict, pair)) << pairPict;
  ASSERT_EQ(pair.w, 2 * tga.w);
  ASSERT_EQ(pair.h, tga.h);
  std::vector<uint8_t> rightHalf;
  for (int y = 0; y < pair.h; ++y) {
    const auto row = pair.rgb.begin() + (static_cast<long>(y) * pair.w + tga.w) * 3;
    rightHalf.insert(rightHalf.end(), row, row + static_cast<long>(tga.w) * 3);
  }
  EXPECT_GE(SameShare(rightHalf, tga.rgb), 0.999);

  // A folder that is not there: the file alert, nothing written.
  ClearAlertLog();
  const std::string nowhere = out + "/no such folder/view.pict";
  ScriptAnswerFileDialog(nowhere);
  ScriptAnswerAlert(kNoteAlertId, 1);
  ASSERT_TRUE(ScriptChooseMenuItem(kSaveMenuId, 13));
  Settle();
  ASSERT_FALSE(AlertLog().empty());
  EXPECT_EQ(AlertLog().back().text, "Could not open output file.");
  EXPECT_FALSE(fs::exists(nowhere));

  ScriptClearAnswers();
  ScriptSetModalTimeout(0);
  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(kFileMenuId, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
  guard.Release();
}

}  // namespace
