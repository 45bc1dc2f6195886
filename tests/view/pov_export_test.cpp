// The POV-Ray scene export without a display: the line writer, the camera
// and radius declarations, the shapes of a small real structure declared
// once and placed in order, hostile names and paths, and (with Debian's
// povray) scenes that must render whole.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "maps/maps_hooks.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"
#include "support_scene.h"
#include "view/color_index.h"
#include "view/pov_export.h"
#include "view/ribbon_profiles.h"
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
    folder_ = TestOutputDir() + "/pov_export_" +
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

// The union of each group: its bounded_by box and every sphere centre and
// cylinder end written inside it.
struct PovUnion {
  std::string name;
  double min[3] = {0, 0, 0}, max[3] = {0, 0, 0};
  bool boxed = false;
  std::vector<std::array<double, 3>> points;  // as written, z negated back
};

std::vector<PovUnion> Unions(const std::string& inc) {
  std::vector<PovUnion> unions;
  std::istringstream in(inc);
  std::string line;
  const std::regex vector("<(-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+)>");
  while (std::getline(in, line)) {
    if (line.rfind("#declare A", 0) == 0) {
      unions.emplace_back();
      unions.back().name = line;
      continue;
    }
    if (unions.empty()) continue;
    PovUnion& u = unions.back();
    std::vector<std::array<double, 3>> found;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), vector); it != std::sregex_iterator(); ++it)
      found.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
    if (line.rfind("bounded_by{box{", 0) == 0 && found.size() == 2) {
      for (int k = 0; k < 3; ++k) {
        u.min[k] = std::min(found[0][k], found[1][k]);
        u.max[k] = std::max(found[0][k], found[1][k]);
      }
      u.boxed = true;
    } else if (line.rfind("cylinder{", 0) == 0 || line.rfind("sphere", 0) == 0) {
      u.points.insert(u.points.end(), found.begin(), found.end());
    }
  }
  return unions;
}

// In alpha-carbon trace mode each residue draws half of each CA-CA bond;
// with residue 3 moved 20 A away, residue 2's half-bond ends 10 A from any
// of its atoms. Every union's box holds every cylinder end (the ray tracer
// clips what lies outside).
TEST_F(PovExport, BoxesHoldEveryCylinder) {
  const int layer = Ubiquitin(1, 4);
  for (int g = 0; g < 4; ++g)
    gLayer[layer].groups[g]->flags |= (g > 0 ? kGroupLinkedPrev : 0) | (g < 3 ? kGroupLinkedNext : 0);
  GroupRecord& moved = *gLayer[layer].groups[2];
  for (int a = 0; a < moved.atomCount; ++a) moved.atom(a)[0] += 20;
  gDrawCaTraceOnly = 1;
  gShowAtoms = 1;
  ASSERT_EQ(ExportPovScene(folder_ + "/trace.pov"), 0);
  gDrawCaTraceOnly = 0;
  const std::vector<PovUnion> unions = Unions(ReadFile(folder_ + "/trace.inc"));
  ASSERT_EQ(unions.size(), 4u);
  for (const PovUnion& u : unions) {
    ASSERT_TRUE(u.boxed) << u.name;
    ASSERT_FALSE(u.points.empty()) << u.name;
    for (const auto& p : u.points)
      for (int k = 0; k < 3; ++k) {
        EXPECT_GE(p[k], u.min[k]) << u.name;
        EXPECT_LE(p[k], u.max[k]) << u.name;
      }
  }
}

// A layer with a few surface triangles of its own (one group's), a view
// frame of identity.
void AddSurface(int layer) {
  LayerRecord& record = gLayer[layer];
  record.groups[0]->flags |= kGroupSurfaceDots;
  auto vertex = [&](float x, float y, float z, float nz) {
    SurfaceVertex v;
    v.position[0] = x;
    v.position[1] = y;
    v.position[2] = z;
    v.normal[2] = nz;
    v.group = 0;
    v.colorIndex = Color2Index(RGBColor{65535, 0, 0});
    record.surfaceVertices.push_back(v);
  };
  vertex(1, 2, 3, 1);
  vertex(4, 2, 3, 1);
  vertex(1, 6, 3, 1);
  record.surfaceTriangles = {SurfaceTriangle{{0, 1, 2}, 0}};
  record.flags |= kLayerShowSurface;
}

// A moved layer's surface is written where the screen shows it: through the
// layer's frame.
TEST_F(PovExport, SurfaceOfAMovedLayerFollowsItsFrame) {
  const int layer = Ubiquitin(1, 2);
  AddSurface(layer);
  gSurfaceStyle = 2;
  LayerRecord& record = gLayer[layer];
  SetIdentityFrame(record.frame);
  record.frame.m[4][0] = 10;  // a translation
  record.frame.m[4][2] = -5;
  record.flags |= kLayerFrameMoved;
  ASSERT_EQ(ExportPovScene(folder_ + "/moved.pov"), 0);
  const std::string inc = ReadFile(folder_ + "/moved.inc");
  double p[3];
  MapFloatPointToFrame(p, 1, 2, 3, record.frame);
  ASSERT_NE(p[0], 1.0);
  char expected[96];
  std::snprintf(expected, sizeof expected, "smooth_triangle {<%.3f,%.3f,%.3f>", p[0], p[1], -p[2]);
  EXPECT_NE(inc.find(expected), std::string::npos) << expected << "\n" << inc.substr(inc.find("-- surface --"), 300);
  EXPECT_EQ(inc.find("smooth_triangle {<1.000,2.000,-3.000>"), std::string::npos);
}

// Map contours are written once for the scene, however many layers are
// shown: the real contour of a small grid whose one corner lies above the
// level, a triangle through the three edges that leave that corner.
TEST_F(PovExport, ContoursAreWrittenOnce) {
  Ubiquitin(1, 2, "first");
  Ubiquitin(3, 4, "second");
  MapSlot& slot = gMapSlots[0];
  const MapSlot kept = slot;
  slot.cell[0] = slot.cell[1] = slot.cell[2] = 8;
  slot.cell[3] = slot.cell[4] = slot.cell[5] = 90;
  for (int k = 0; k < 3; ++k) {
    slot.intervals[k] = slot.extent[k] = 2;
    slot.first[k] = slot.fromSection[k] = 0;
    slot.last[k] = slot.toSection[k] = 1;
    slot.spacing[k] = 4;
  }
  slot.data.assign(8, 0.0f);
  slot.data[0] = 2.0f;  // grid point (0, 0, 0); the level (1) is crossed halfway along each edge
  slot.region = 0;
  slot.drawCell = 0;
  slot.level1On = 1;
  slot.level2On = 0;
  slot.sigma = 1;
  slot.level1 = 1;
  gCurrentMap = 0;
  // The maps write their lines through the scene export, as the program
  // connects them.
  const MapsHooks maps = gMapsHooks;
  gMapsHooks.WritePovLine = WritePovLine;
  const int result = ExportPovScene(folder_ + "/map.pov");
  gMapsHooks = maps;
  slot = kept;
  ASSERT_EQ(result, 0);
  const std::string inc = ReadFile(folder_ + "/map.inc");
  EXPECT_EQ(Count(inc, "//---- Electron Density Map ----"), 1);
  // Every line of the map joins two of the three crossings, and each of
  // the triangle's three sides is there once.
  const std::regex line(R"(cylinder\{<([-0-9.]+),([-0-9.]+),([-0-9.]+)>,<([-0-9.]+),([-0-9.]+),([-0-9.]+)>, rEDM texture\{EDM1_tex\}\})");
  std::vector<std::string> sides;
  for (std::sregex_iterator it(inc.begin(), inc.end(), line), end; it != end; ++it) {
    int axes[2] = {-1, -1};
    for (int end = 0; end < 2; ++end) {
      double p[3];
      for (int k = 0; k < 3; ++k) p[k] = std::fabs(std::stod((*it)[1 + 3 * end + k]));
      for (int k = 0; k < 3; ++k)
        if (std::fabs(p[k] - 2) < 0.02 && std::fabs(p[(k + 1) % 3]) < 0.02 && std::fabs(p[(k + 2) % 3]) < 0.02)
          axes[end] = k;
      EXPECT_GE(axes[end], 0) << it->str();
    }
    sides.push_back(std::to_string(std::min(axes[0], axes[1])) + std::to_string(std::max(axes[0], axes[1])));
  }
  std::sort(sides.begin(), sides.end());
  EXPECT_EQ(sides, (std::vector<std::string>{"01", "02", "12"})) << inc.substr(inc.find("//---- Electron"), 600);
}

// A label on a group of one atom stands on that atom.
TEST_F(PovExport, LabelOfAOneAtomGroupStandsOnItsAtom) {
  const int layer = Ubiquitin(1, 1);
  auto ion = std::make_unique<GroupRecord>();
  std::vector<AtomInfo> infos;
  ResizeGroupAtoms(*ion, infos, 1, 0);
  ion->code = kHetCode;
  std::snprintf(ion->resName, sizeof ion->resName, "ZN");
  std::snprintf(ion->resNumText, sizeof ion->resNumText, "201");
  ion->flags = kGroupShown | kGroupLabelShown;
  ion->sideChainColor = ion->backboneColor = Color2Index(gBackgroundColor);
  ion->atom(0)[0] = 12.5;
  ion->atom(0)[1] = -3.25;
  ion->atom(0)[2] = 7;
  infos[0].element = 30;
  std::snprintf(infos[0].name, sizeof infos[0].name, "ZN  ");
  gLayer[layer].groups.push_back(std::move(ion));
  gLayer[layer].atomInfos.push_back(std::move(infos));
  gLabelKind = 1;
  gShowAtoms = 1;
  ASSERT_EQ(ExportPovScene(folder_ + "/ion.pov"), 0);
  const std::string pov = ReadFile(folder_ + "/ion.pov");
  const size_t label = pov.find("\"ZN201\"");
  ASSERT_NE(label, std::string::npos) << pov;
  EXPECT_NE(pov.find("translate <12.500+Label_XDecal,-3.250+Label_YDecal,-7.000+Label_ZDecal>", label),
            std::string::npos)
      << pov.substr(label, 200);
}

// The dashes of a user label stand in one union whose Label_tex colours
// them: no dash carries a texture of its own (a group's colour).
TEST_F(PovExport, UserLabelDashesTakeTheLabelTexture) {
  const int layer = Ubiquitin(1, 3);
  DistanceLabel label;
  for (int k = 0; k < 3; ++k) {
    label.point1[k] = gLayer[layer].groups[0]->atom(1)[k];
    label.point2[k] = gLayer[layer].groups[2]->atom(1)[k];
  }
  std::snprintf(label.text, sizeof label.text, "7.1");
  gLayer[layer].labels.push_back(label);
  gLayer[layer].groups[2]->sideChainColor = gLayer[layer].groups[2]->backboneColor = Color2Index(RGBColor{0, 65535, 0});
  ASSERT_EQ(ExportPovScene(folder_ + "/dashes.pov"), 0);
  const std::string inc = ReadFile(folder_ + "/dashes.inc");
  const size_t start = inc.find("//---- User Labels ----");
  ASSERT_NE(start, std::string::npos);
  const size_t end = inc.find(" texture{Label_tex}}", start);
  ASSERT_NE(end, std::string::npos);
  const std::string dashes = inc.substr(start, end - start);
  EXPECT_EQ(Count(dashes, "cylinder{"), 7);
  EXPECT_EQ(Count(dashes, ",r_UserDist open }\n"), 7);
  EXPECT_EQ(dashes.find("texture"), std::string::npos) << dashes;
}

// Under a locale whose decimal mark is a comma (made here with localedef),
// every number is still written with '.'.
TEST_F(PovExport, DecimalPointsUnderACommaLocale) {
  if (std::system("command -v localedef >/dev/null 2>&1") != 0) FAIL() << "localedef (libc-bin) is not installed";
  const std::string locales = folder_ + "/locales";
  fs::create_directories(locales);
  if (std::system(("localedef -i de_DE -f UTF-8 '" + locales + "/de_DE.UTF-8' >/dev/null 2>&1").c_str()) != 0 &&
      !fs::exists(locales + "/de_DE.UTF-8"))
    FAIL() << "localedef cannot make de_DE.UTF-8 (the locales package, installed by ./test.sh)";
  const char* old = std::getenv("LOCPATH");
  const std::string saved = old ? old : "";
  setenv("LOCPATH", locales.c_str(), 1);
  const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const int layer = Ubiquitin(1, 3);
  AddSurface(layer);
  gLayer[layer].groups[1]->flags |= kGroupLabelShown;
  gLabelKind = 1;
  gShowAtoms = 1;
  const int result = ExportPovScene(folder_ + "/comma.pov");
  std::setlocale(LC_ALL, "C");
  if (old) setenv("LOCPATH", saved.c_str(), 1);
  else unsetenv("LOCPATH");
  ASSERT_TRUE(comma) << "the de_DE.UTF-8 locale made by localedef could not be set";
  ASSERT_STREQ(probe, "1,5");  // the locale was in force
  ASSERT_EQ(result, 0);
  const std::regex commaDecimal("[0-9],[0-9]{2,3}[^0-9.]");
  for (const char* file : {"/comma.pov", "/comma.inc"}) {
    const std::string text = ReadFile(folder_ + file);
    std::smatch m;
    EXPECT_FALSE(std::regex_search(text, m, commaDecimal)) << file << ": " << m.str();
    EXPECT_TRUE(std::regex_search(text, std::regex("[0-9]\\.[0-9]{2}"))) << file;
  }
}

// The MegaPov variant: both files carry its version line, and a filled
// surface is written as meshes whose corners take their own textures; the
// POV-Ray 3 variant writes neither.
TEST_F(PovExport, MegaPovVariantText) {
  const int layer = Ubiquitin(1, 2);
  AddSurface(layer);
  gSurfaceStyle = 2;
  const std::string version = "#version unofficial MegaPov 0.4;";
  for (int mega : {1, 0}) {
    SCOPED_TRACE(mega);
    gPovMegaSyntax = static_cast<uint8_t>(mega);
    ASSERT_EQ(ExportPovScene(folder_ + "/mega.pov"), 0);
    const std::string pov = ReadFile(folder_ + "/mega.pov");
    const std::string inc = ReadFile(folder_ + "/mega.inc");
    EXPECT_EQ(Count(pov, version), mega);
    EXPECT_EQ(Count(inc, version), mega);
    EXPECT_EQ(Count(pov, "#version 3    // this scene uses POV-Ray 3.x syntax"), 1 - mega);
    EXPECT_EQ(Count(inc, "#version 3"), 0);
    EXPECT_EQ(Count(inc, "texture_list {c_1 c_2 c_3}"), mega);
    EXPECT_EQ(Count(inc, "#declare  c_1 = texture{"), mega);
    EXPECT_EQ(Count(inc, "\nsmooth_triangle {<1.000,2.000,-3.000>"), 1 - mega);
    // The version line comes before anything it governs.
    if (mega) {
      EXPECT_LT(pov.find(version), pov.find("#include \"colors.inc\""));
    }
  }
  gPovMegaSyntax = 0;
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
  if (std::system("command -v povray >/dev/null 2>&1") != 0) FAIL() << "povray is not installed; ./talmira.sh installs it";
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

// Ubiquitin's ribbon in every setting renders in POV-Ray without a parse
// error, and without the degenerate pieces POV-Ray warns about: the spline
// joins between residues meet exactly, and a join of no length is left out.
TEST_F(PovExport, RibbonsRenderAtEveryQuality) {
  if (std::system("command -v povray >/dev/null 2>&1") != 0) FAIL() << "povray is not installed; ./talmira.sh installs it";
  ASSERT_EQ(InitRibbonProfiles(), 1);  // the solid ribbon's profiles, as at start-up
  const int layer = Ubiquitin(1, 76);
  gLayer[layer].flags |= kLayerHasRibbon;
  for (size_t i = 0; i < gLayer[layer].groups.size(); ++i) {
    GroupRecord& g = *gLayer[layer].groups[i];
    g.flags |= kGroupRibbon;
    if (i + 1 < gLayer[layer].groups.size()) g.flags |= kGroupLinkedNext;
    if (i > 0) g.flags |= kGroupLinkedPrev;
    g.flags &= ~(kGroupShown | kGroupSideChainShown);
  }
  for (uint16_t quality : {1, 2}) {
    for (uint8_t solid : {0, 1}) {
      SCOPED_TRACE("quality " + std::to_string(quality) + (solid ? " solid" : " flat"));
      gRibbonSettings->quality = quality;
      gRibbonSettings->solid = solid;
      gRibbonSettings->strandCount = 3;
      const std::string scene = folder_ + "/ribbon.pov";
      ASSERT_EQ(ExportPovScene(scene), 0);
      const std::string inc = ReadFile(folder_ + "/ribbon.inc");
      EXPECT_NE(inc.find(solid ? "smooth_triangle" : "rRIBN"), std::string::npos);
      std::string log;
      EXPECT_TRUE(Renders(scene, &log)) << log;
      EXPECT_EQ(log.find("egenerate"), std::string::npos) << log;
    }
  }
}

}  // namespace
