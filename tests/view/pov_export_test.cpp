// The POV-Ray scene export without a display: the line writer, the camera
// and radius declarations, the shapes of a small real structure declared
// once and placed in order, hostile names and paths, and (with Debian's
// povray) scenes that must render whole.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_scene.h"
#include "view/color_index.h"
#include "view/pov_export.h"
#include "view/scene_primitives.h"
#include "view/view_services.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class PovExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSceneState();
    InstallViewServices();
    // One folder per test: ctest runs the tests of this program side by side.
    folder_ = std::string(TALMA_BINARY_DIR) + "/pov_export_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    SetIdentityFrame(gViewFrame);
    gViewFramePtr = &gViewFrame;
  }
  void TearDown() override {
    ResetSceneState();
    gLastLayer = -1;
    fs::remove_all(folder_);
  }
  // Residues of ubiquitin chain A as one layer.
  int Ubiquitin(int first, int last, const std::string& name = "1ubq") {
    std::vector<ResidueFixture> groups;
    static const std::string kSequence = "MQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG";
    for (int n = first; n <= last; ++n)
      groups.push_back(ReadResidue(StructurePath("1ubq.pdb"), 'A', n, kSequence[n - 1]));
    return AddLayer(std::move(groups), name);
  }
  std::string folder_;
};

TEST_F(PovExport, LineWriterKeepsPiecesRunningEitherWay) {
  struct Case {
    double a[3], b[3];
    const char* expected;  // "" when nothing is written
  } cases[] = {
      {{1, 1, 1}, {0, 0, 0}, "cylinder{<1.00,1.00,-1.00>,<0.00,0.00,0.00>, r_Bnd texture{pigment{ colour"},
      {{0, 0, 0}, {1, 1, 1}, "cylinder{<0.00,0.00,0.00>,<1.00,1.00,-1.00>, r_Bnd texture{pigment{ colour"},
      {{0, 0, 0}, {0, 0, 0.5}, "cylinder{<0.00,0.00,0.00>,<0.00,0.00,-0.50>"},
      {{1.001, 2.004, 3.009}, {1.0, 2.0, 3.0}, ""},  // equal to 0.01
      {{0, 0, 0}, {0.05, 0.05, 0.05}, ""},          // no coordinate differs by 0.1
  };
  for (const Case& c : cases) {
    PovTextCapture capture;
    WritePovLine(c.a, c.b);
    if (std::string(c.expected).empty()) {
      EXPECT_EQ(capture.text, "") << c.a[0] << " " << c.b[0];
    } else {
      EXPECT_EQ(capture.text.rfind(c.expected, 0), 0u) << capture.text;
    }
  }
}

TEST_F(PovExport, CameraLinesFollowEyeFieldOfViewAndSize) {
  struct Case {
    int eye;
    double stereoAngle, fieldOfView;
    int width, height;
    const char* left;
    const char* right;
    const char* direction;
    const char* ratio;
  } cases[] = {
      {0, 6, 90, 640, 480, "\n rotate < 0, 3.000, 0>", "\n// rotate < 0, -3.000, 0>", "direction < 0, 0, 0.500>",
       "right <640/480, 0, 0>"},
      {1, 6, 60, 640, 480, "\n// rotate < 0, 3.000, 0>", "\n// rotate < 0, -3.000, 0>", "direction < 0, 0, 0.866>",
       "right <640/480, 0, 0>"},
      {2, 6, 60, 320, 240, "\n// rotate < 0, 3.000, 0>", "\n rotate < 0, -3.000, 0>", "direction < 0, 0, 0.866>",
       "right <320/240, 0, 0>"},
      // A field of view outside 0..180 falls back to 20 degrees, as on screen.
      {1, 6, 0, 640, 480, "\n// rotate", "\n// rotate < 0, -", "direction < 0, 0, 2.836>", "right <640/480"},
  };
  for (const Case& c : cases) {
    gRenderEye = c.eye;
    gStereoAngle = c.stereoAngle;
    gFieldOfView = c.fieldOfView;
    gPovWidth = c.width;
    gPovHeight = c.height;
    gCameraDistance = 50;
    gZoom = 2;
    const std::string text = PovCameraText();
    EXPECT_NE(text.find(c.left), std::string::npos) << text;
    EXPECT_NE(text.find(c.right), std::string::npos) << text;
    EXPECT_NE(text.find(c.direction), std::string::npos) << text;
    EXPECT_NE(text.find(c.ratio), std::string::npos) << text;
    EXPECT_NE(text.find("location < 0, 0, -25.0 >"), std::string::npos) << text;
  }
  gZoom = 0;  // a zoom of 0 falls back to 1
  EXPECT_NE(PovCameraText().find("location < 0, 0, -50.0 >"), std::string::npos);
}

TEST_F(PovExport, RadiiFollowTheProportionsSetting) {
  for (bool keep : {true, false}) {
    gKeepAtomProportions = keep ? 1 : 0;
    const std::string text = PovRadiusText();
    EXPECT_NE(text.find(keep ? " #declare rC = 1.70 * VDW_factor\n" : " #declare rC = 1.00 * VDW_factor\n"),
              std::string::npos);
    EXPECT_NE(text.find(" #declare rC_ = 1.70\n"), std::string::npos);
    EXPECT_NE(text.find(keep ? " #declare rCA = 1.70 * VDW_factor * CA_relativeSize\n"
                             : " #declare rCA = 1.00 * VDW_factor * CA_relativeSize\n"),
              std::string::npos);
    // The unknown element's radii are declared too.
    EXPECT_NE(text.find(" #declare rxx = "), std::string::npos);
    EXPECT_NE(text.find(" #declare rxx_ = "), std::string::npos);
  }
}

TEST_F(PovExport, NamesAreMadeHarmless) {
  EXPECT_EQ(PovCommentText("x\n#declare y"), "x?#declare y");
  EXPECT_EQ(PovStringText("a\"b\\c\td"), "a\\\"b\\\\c?d");
  EXPECT_TRUE(PovPathIsSafe("/tmp/a b/scene.pov"));
  for (const char* bad : {"/tmp/a\"b.pov", "/tmp/a\\b.pov", "/tmp/a\nb.pov", ""}) EXPECT_FALSE(PovPathIsSafe(bad));
}

TEST_F(PovExport, EveryShapeIsDeclaredOnceAndPlacedInOrder) {
  const int layer = Ubiquitin(1, 12);
  gLayer[layer].groups[3]->flags |= kGroupVdwDots;  // residue 4 space-filled
  gLayer[layer].groups[5]->flags |= kGroupLabelShown;
  gLabelKind = 1;
  gShowAtoms = 1;
  const std::string scene = folder_ + "/ubq.pov";
  ASSERT_EQ(ExportPovScene(scene), 0);
  const std::string inc = ReadFile(folder_ + "/ubq.inc");
  const std::string pov = ReadFile(scene);
  ASSERT_FALSE(inc.empty());
  ASSERT_FALSE(pov.empty());
  EXPECT_EQ(inc.substr(inc.size() - 6), "//END\n");
  EXPECT_EQ(pov.substr(pov.size() - 6), "//END\n");
  EXPECT_NE(pov.find("#include \"" + folder_ + "/ubq.inc\""), std::string::npos);

  // Twelve residues, twelve unions, declared and placed 0..11 in order.
  const std::regex declared("#declare A([0-9]+)_shape=union");
  int expected = 0;
  for (auto it = std::sregex_iterator(inc.begin(), inc.end(), declared); it != std::sregex_iterator(); ++it)
    EXPECT_EQ(std::stoi((*it)[1]), expected++);
  EXPECT_EQ(expected, 12);
  const std::regex placed("object\\{ A([0-9]+)_shape \\}");
  expected = 0;
  for (auto it = std::sregex_iterator(pov.begin(), pov.end(), placed); it != std::sregex_iterator(); ++it)
    EXPECT_EQ(std::stoi((*it)[1]), expected++);
  EXPECT_EQ(expected, 12);

  // The space-filled residue writes spheres with the "_" radii and no
  // bonds; the others ball-and-stick atoms coloured by element.
  const size_t ile = inc.find("\n// PHE4\n");
  ASSERT_NE(ile, std::string::npos);
  const std::string phe = inc.substr(ile, inc.find("\n// VAL5", ile) - ile);
  EXPECT_EQ(Count(phe, "cylinder{"), 0);
  EXPECT_GT(Count(phe, ",rC_ texture{C_tex}}"), 5);
  EXPECT_NE(inc.find(",rCA texture{C_tex}}\n"), std::string::npos);
  EXPECT_NE(inc.find(",r_Bnd open texture{N_tex}}\n"), std::string::npos);
  // The label of residue 6 follows its object.
  EXPECT_NE(pov.find("// LYS6\n   text{ttf \"cyrvetic.ttf\", \"LYS6\""), std::string::npos) << pov.substr(0, 0);
  EXPECT_EQ(inc.find("nan"), std::string::npos);
  EXPECT_EQ(inc.find("inf"), std::string::npos);
}

TEST_F(PovExport, RefusedPathsWriteNothing) {
  Ubiquitin(1, 2);
  ClearAlertLog();
  for (const std::string& name : {std::string("a\"b.pov"), std::string("a\\b.pov"), std::string("a\nb.pov")}) {
    EXPECT_NE(ExportPovScene(folder_ + "/" + name), 0);
  }
  EXPECT_TRUE(fs::is_empty(folder_));
  // A folder that does not exist: "Cannot create file", nothing made.
  ClearAlertLog();
  EXPECT_NE(ExportPovScene(folder_ + "/missing/x.pov"), 0);
  ASSERT_FALSE(AlertLog().empty());
  EXPECT_EQ(AlertLog().back().text, "Cannot create file");
  gPovWidth = 0;
  EXPECT_NE(ExportPovScene(folder_ + "/zero.pov"), 0);
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(PovExport, LightsOffLeaveBackgroundOnly) {
  Ubiquitin(1, 1);
  for (LightSource& l : gLights) l.enabled = 0;
  ASSERT_EQ(ExportPovScene(folder_ + "/dark.pov"), 0);
  const std::string pov = ReadFile(folder_ + "/dark.pov");
  EXPECT_NE(pov.find("background { color rgb <"), std::string::npos);
  EXPECT_EQ(pov.find("light_source"), std::string::npos);
}

// Debian's povray parses and renders the scene: exit 0, no parse error.
bool Renders(const std::string& scene, std::string* log = nullptr) {
  if (std::system("command -v povray >/dev/null 2>&1") != 0) return true;
  const fs::path p(scene);
  const std::string out = p.parent_path().string() + "/render.log";
  const std::string command = "cd '" + p.parent_path().string() + "' && povray +FT +W80 +H60 -D +I'" +
                              p.filename().string() + "' +O'" + p.stem().string() + ".tga' >'" + out + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string text = ReadFile(out);
  if (log) *log = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && text.find("Parse Error") == std::string::npos;
}

TEST_F(PovExport, HostileAndOddStructuresRenderWhole) {
  if (std::system("command -v povray >/dev/null 2>&1") != 0) GTEST_SKIP() << "no povray";
  // A layer name that would end its comment, a label with quotes and
  // backslashes, two atoms at one place, an unknown element, a disulfide
  // and a space-filled potassium ion.
  const int layer = Ubiquitin(1, 3, "x\n#declare");
  GroupRecord& g = *gLayer[layer].groups[1];
  for (int k = 0; k < 3; ++k) g.atom(5)[k] = g.atom(4)[k];  // CD on CG
  DistanceLabel label;
  for (int k = 0; k < 3; ++k) {
    label.point1[k] = gLayer[layer].groups[0]->atom(1)[k];
    label.point2[k] = gLayer[layer].groups[2]->atom(1)[k];
  }
  std::snprintf(label.text, sizeof label.text, "a\"b\\c");
  gLayer[layer].labels.push_back(label);
  gLayer[layer].groups[0]->flags |= kGroupLabelShown;
  std::snprintf(gLayer[layer].groups[0]->resName, sizeof gLayer[layer].groups[0]->resName, "M\"\\");
  gLabelKind = 1;
  // A potassium ion, space-filled, far from the rest (its union must not
  // be cut), and an atom of an element nobody knows.
  auto lone = [layer](const char* name, int element, double x, bool spaceFilled) {
    auto ion = std::make_unique<GroupRecord>();
    std::vector<AtomInfo> infos;
    ResizeGroupAtoms(*ion, infos, 1, 0);
    ion->code = kHetCode;
    std::snprintf(ion->resName, sizeof ion->resName, "%s", name);
    std::snprintf(ion->resNumText, sizeof ion->resNumText, "101");
    ion->flags = kGroupShown | (spaceFilled ? kGroupVdwDots : 0);
    ion->sideChainColor = ion->backboneColor = Color2Index(gBackgroundColor);
    ion->atom(0)[0] = x;
    ion->atom(0)[1] = 25;
    ion->atom(0)[2] = 10;
    infos[0].element = element;
    std::snprintf(infos[0].name, sizeof infos[0].name, "%-4s", name);
    gLayer[layer].groups.push_back(std::move(ion));
    gLayer[layer].atomInfos.push_back(std::move(infos));
  };
  lone("K", 19, 30, true);
  lone("UNK", 0, 20, false);
  gShowAtoms = 1;
  const std::string scene = folder_ + "/hostile.pov";
  ASSERT_EQ(ExportPovScene(scene), 0);
  const std::string pov = ReadFile(scene);
  const std::string inc = ReadFile(folder_ + "/hostile.inc");
  EXPECT_NE(pov.find("// ----- x?#declare -----"), std::string::npos);
  EXPECT_NE(inc.find("\"a\\\"b\\\\c\""), std::string::npos);
  EXPECT_NE(inc.find(",rxx texture{"), std::string::npos);
  // The ion's box holds the whole sphere of radius rK_.
  const size_t k = inc.find("\n// K101\n");
  ASSERT_NE(k, std::string::npos);
  EXPECT_NE(inc.find(",rK_ texture{"), std::string::npos);
  std::string log;
  EXPECT_TRUE(Renders(scene, &log)) << log;
}

}  // namespace
