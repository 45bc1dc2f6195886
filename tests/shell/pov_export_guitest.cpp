// The POV-Ray export in the running program under Xvfb, with 1ubq and 4oz7
// shown as ribbons, sticks, H-bonds, accessible dots and a residue label: Save >
// Pov-Ray3 Scene… with the batch dialog writes NAME.pov and NAME.inc;
// Debian's povray renders the scene into a picture whose silhouette
// matches the OpenGL view's (a mirror image would not); Render starts
// TALMA_POV with the scene as one argument, in the scene's folder, without
// a shell. Pictures go to out/pov_export_NAME_gl.tga and out/pov_export_NAME_pov.tga.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/environment.h"
#include "model/hbonds.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "shell/event_loop.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "ui/alerts.h"
#include "view/tga_export.h"

namespace {

namespace fs = std::filesystem;

// An uncompressed 24-bit TGA: the mask of pixels unlike the background.
struct Mask {
  int width = 0, height = 0;
  std::vector<uint8_t> on;
  int Count() const {
    int n = 0;
    for (uint8_t v : on) n += v;
    return n;
  }
};

bool ReadMask(const std::string& path, const RGBColor& background, Mask& out) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 24) return false;
  const int w = bytes[12] | (bytes[13] << 8), h = bytes[14] | (bytes[15] << 8);
  const bool topFirst = bytes[17] & 0x20;
  const size_t start = 18 + bytes[0];
  if (bytes.size() < start + static_cast<size_t>(w) * h * 3) return false;
  out.width = w;
  out.height = h;
  out.on.assign(static_cast<size_t>(w) * h, 0);
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &bytes[start + (static_cast<size_t>(row) * w + x) * 3];
      const int y = topFirst ? row : h - 1 - row;
      const int d = std::abs(p[2] - background.red / 257) + std::abs(p[1] - background.green / 257) +
                    std::abs(p[0] - background.blue / 257);
      out.on[static_cast<size_t>(y) * w + x] = d > 40 ? 1 : 0;
    }
  return true;
}

// Intersection over union of b against a sampled at b's size.
double IoU(const Mask& a, const Mask& b, bool mirror = false) {
  int both = 0, either = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const int ax = x * a.width / b.width, ay = y * a.height / b.height;
      const bool va = a.on[static_cast<size_t>(ay) * a.width + (mirror ? a.width - 1 - ax : ax)];
      const bool vb = b.on[static_cast<size_t>(y) * b.width + x];
      both += va && vb;
      either += va || vb;
    }
  return either ? static_cast<double>(both) / either : 0;
}

// One scene per row: the structure the program starts with, what is shown
// (ribbons, H-bonds, accessible dots on two residues, a label) and the
// least H-bond count the structure has.
struct SceneCase {
  const char* file;
  const char* scene;
  int labelled;  // group with the label and the dots
  int hbonds;
};

TEST(PovExportInProgram, ScenesRenderLikeTheScreen) {
  ProgramSandbox box("pov_export");
  box.Export();
  const SceneCase cases[] = {{"1ubq.pdb", "ubq", 10, 20}, {"4oz7.pdb", "oz7", 2, 2}};
  for (const SceneCase& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure(c.file)}), kRunEventLoop);
    InProcessProgramGuard guard;  // shuts the program down if a check below ends the test
    ASSERT_EQ(gLastLayer, 0);

    // Ribbons, H-bonds, accessible dots on two residues, a label.
    LayerRecord& L = gLayer[0];
    for (auto& g : L.groups) g->flags |= kGroupRibbon;
    L.groups[c.labelled]->flags |= kGroupAccessDots | kGroupLabelShown;
    L.groups[c.labelled + 1]->flags |= kGroupAccessDots;
    L.flags |= kLayerHasRibbon | kLayerShowHBonds | kLayerShowDotSurface;
    ComputeLayerHBonds(0);
    ASSERT_GE(L.hbondCount(), c.hbonds);
    gLabelKind = 1;
    gRender3D = 1;  // solid sticks on the screen too
    gShowAtoms = 1;
    gRedrawFlags |= kRedrawDisplay;
    Settle();

    // Save > Pov-Ray3 Scene…: the batch dialog's Save button (4).
    const std::string folder = box.root + "/pov";
    fs::create_directories(folder);
    gPovDir = folder;
    const int w = gDisplayWidth / 2, h = gDisplayHeight / 2;
    const std::string scene = c.scene;
    ScriptAnswerDialog(201, {4}, {{5, scene}, {6, std::to_string(w)}, {7, std::to_string(h)}});
    ASSERT_TRUE(ScriptChooseMenuItem(kSaveMenuId, 16));
    Settle();
    ASSERT_TRUE(fs::exists(folder + "/" + scene + ".pov"));
    ASSERT_TRUE(fs::exists(folder + "/" + scene + ".inc"));
    const std::string inc = ReadText(folder + "/" + scene + ".inc");
    EXPECT_NE(inc.find("\n//---- H-Bonds ----\n"), std::string::npos);
    EXPECT_NE(inc.find("\n//---- Ribbon ----\n"), std::string::npos);
    EXPECT_NE(inc.find("rDOT_SURF"), std::string::npos);
    const GroupRecord& labelled = *L.groups[c.labelled];
    const std::string label = std::string(labelled.resName, strnlen(labelled.resName, 3)) + labelled.resNumText;
    EXPECT_NE(ReadText(folder + "/" + scene + ".pov").find("text{ttf \"cyrvetic.ttf\", \"" + label + "\""),
              std::string::npos)
        << label;

    const std::string glPicture = TestOutputDir() + "/pov_export_" + scene + "_gl.tga";
    ASSERT_EQ(SaveImageAsTga(glPicture), 0);
    std::system(
        ("import -window root " + TestOutputDir() + "/pov_export_" + scene + ".png 2>/dev/null").c_str());

    if (std::system("command -v povray >/dev/null 2>&1") == 0) {
      const std::string povPicture = TestOutputDir() + "/pov_export_" + scene + "_pov.tga";
      const std::string log = folder + "/render.log";
      const auto started = std::chrono::steady_clock::now();
      const int status =
          std::system(("cd '" + folder + "' && povray +FT +W" + std::to_string(w) + " +H" + std::to_string(h) +
                       " -D +I" + scene + ".pov +O'" + povPicture + "' >'" + log + "' 2>&1")
                          .c_str());
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const std::string text = ReadText(log);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
      EXPECT_EQ(text.find("Parse Error"), std::string::npos) << text;
      Mask gl, pov;
      ASSERT_TRUE(ReadMask(glPicture, gBackgroundColor, gl));
      ASSERT_TRUE(ReadMask(povPicture, gBackgroundColor, pov));
      ASSERT_GT(gl.Count(), 1000);
      const double iou = IoU(gl, pov);
      std::printf("%s: povray %dx%d in %.1f s, IoU with the screen %.3f (mirrored %.3f)\n", c.file, w, h, seconds, iou,
                  IoU(gl, pov, true));
      EXPECT_GE(iou, 0.6) << "mirror: " << IoU(gl, pov, true);
      EXPECT_LT(IoU(gl, pov, true), iou);
    }
    // Render (first row): the stand-in renderer records its arguments and
    // folder, and leaves a picture beside the scene as a renderer does. A
    // name with blanks, ';' and "$(...)" stays one argument; nothing runs it.
    if (&c == &cases[0]) {
      const std::string stub = box.root + "/stub-pov";
      const std::string record = box.root + "/argv.txt";
      WriteText(stub, "#!/bin/sh\npwd > '" + record + ".tmp'\nfor a in \"$@\"; do echo \"[$a]\" >> '" + record +
                          ".tmp'; done\nfor a in \"$@\"; do last=$a; done\n: > \"${last%.pov}.png\"\nmv '" + record +
                          ".tmp' '" + record + "'\n");
      fs::permissions(stub, fs::perms::owner_all);
      gPovCommand = stub + " --quiet";
      const std::string hostile = "a b;$(touch x)";
      ScriptAnswerDialog(201, {1}, {{5, hostile}, {6, "64"}, {7, "48"}});
      ASSERT_TRUE(ScriptChooseMenuItem(kSaveMenuId, 16));
      Settle();
      ASSERT_TRUE(WaitUntil([&] { return fs::exists(record); }, 10));
      const std::string got = ReadText(record);
      EXPECT_EQ(got, folder + "\n[--quiet]\n[-w]\n[64]\n[-h]\n[48]\n[" + folder + "/" + hostile + ".pov]\n");
      EXPECT_FALSE(fs::exists(folder + "/x"));
      EXPECT_FALSE(fs::exists("x"));
      EXPECT_TRUE(fs::exists(folder + "/" + hostile + ".inc"));
      gPovCommand.clear();

      // A POV-Ray folder that is not there: Render's alert names it, and
      // nothing is written or started.
      const std::string missing = box.root + "/no-such-folder";
      gPovDir = missing;
      gPovCommand = stub;
      fs::remove(record);
      ClearAlertLog();
      ScriptAnswerAlert(kNoteAlertId, 1);
      ScriptAnswerDialog(201, {1}, {{5, "gone"}, {6, "64"}, {7, "48"}});
      ASSERT_TRUE(ScriptChooseMenuItem(kSaveMenuId, 16));
      Settle();
      ASSERT_FALSE(AlertLog().empty());
      EXPECT_NE(AlertLog().back().text.find("'" + missing + "'"), std::string::npos) << AlertLog().back().text;
      EXPECT_FALSE(fs::exists(missing));
      EXPECT_FALSE(fs::exists(record)) << "no renderer started";
      gPovCommand.clear();
    }

    gPovDir.clear();
    ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
    ASSERT_TRUE(ScriptChooseMenuItem(kFileMenuId, 21));
    ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
    ShutDownTalmira();
    StopLatitude();
    guard.Release();
  }
}

}  // namespace
