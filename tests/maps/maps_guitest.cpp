// The whole program under Xvfb: ubiquitin loaded from the command line, its
// density map (computed by gemmi) opened through File > Open Electron
// Density Map > CCP4 with the file dialog and the contour settings
// answered, the contour mesh seen in the 3D view's picture, a second map
// abandoned with Cancel in the contour settings, and a DelPhi map opened
// through File > Open Electrostatic Potential; then Tools > Compute
// Molecular Surface with cavity colouring. A screenshot goes to
// build/maps_1ubq.png for a person to look at. Then, in a second run,
// Tools > Compute Electrostatic Potential with its settings dialog: the
// potential map listed and drawn as blue and red contours
// (build/maps_potential_1ubq.png), and Prefs > Electrostatic… projecting it
// onto a surface when "Map Potential to Surface" is turned on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "build/force_field.h"
#include "maps/maps_hooks.h"
#include "model/alerts.h"
#include "model/layer_lifecycle.h"
#include "model/map_slots.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/event_loop.h"
#include "shell/menus.h"
#include "shell/recent_files.h"
#include "shell/startup.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_map_files.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "ui/alerts.h"
#include "ui/window_slots.h"

namespace fs = std::filesystem;

namespace {

// The pixels of the 3D view (blue, green, red from the 19th byte on)
// through File > Save > Image.
std::string SaveView(const std::string& path) {
  ScriptAnswerFileDialog(path);
  if (!ScriptChooseMenuItem(141, 13)) return "";
  if (!TurnUntil([&] { return fs::exists(path); })) return "";
  TurnUntil([] { return false; }, 1);
  std::string bytes = ReadText(path);
  fs::remove(path);
  return bytes.size() > 18 ? bytes.substr(18) : "";
}

// Pixels of the magenta the contour settings give the first level.
int MagentaPixels(const std::string& bgr) {
  int n = 0;
  for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
    const auto b = static_cast<unsigned char>(bgr[i]), g = static_cast<unsigned char>(bgr[i + 1]),
               r = static_cast<unsigned char>(bgr[i + 2]);
    n += r > 150 && b > 150 && g < 90;
  }
  return n;
}

// Pixels of a pure colour: 'b' blue or 'r' red, the potential's levels.
int PurePixels(const std::string& bgr, char which) {
  int n = 0;
  for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
    const auto b = static_cast<unsigned char>(bgr[i]), g = static_cast<unsigned char>(bgr[i + 1]),
               r = static_cast<unsigned char>(bgr[i + 2]);
    n += which == 'b' ? (b > 150 && r < 90 && g < 90) : (r > 150 && b < 90 && g < 90);
  }
  return n;
}

TEST(MapsProgram, OpensAUbiquitinMapAndDrawsItsContour) {
  ProgramSandbox box("maps_e2e");
  box.Export();
  const std::string map = box.root + "/1ubq.ccp4";
  std::string output;
  if (!RunMapScript({"density", SharedStructure("1ubq.pdb"), map}, output)) FAIL() << "the gemmi map script failed (python3-gemmi, installed by ./test.sh)";

  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_EQ(gDisplayWindowSlot.window, kDisplayWindowOpen);
  ASSERT_TRUE(TurnUntil([] { return gRedrawFlags == 0; }));
  const std::string before = SaveView(box.root + "/before.tga");
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(MagentaPixels(before), 0);

  // The contour settings answered with OK and a magenta first level drawn
  // solid around the centre atom.
  static int dialogs = 0;
  static int answer = 0;
  gMapsHooks.RunMapContourDialog = [] {
    ++dialogs;
    MapSlot& slot = gMapSlots[gCurrentMap];
    SetRGBColor(slot.level1Color, 1, 0, 1);
    slot.level1Dotted = 0;
    slot.region = 1;
    return answer;
  };
  EXPECT_TRUE(ScriptMenuItemState(11, 2).widgetSensitive) << "CCP4 with a layer and the 3D view";
  ScriptAnswerFileDialog(map);
  ASSERT_TRUE(ScriptChooseMenuItem(11, 2));
  ASSERT_TRUE(TurnUntil([] { return gMapCount == 1; }));
  ASSERT_TRUE(TurnUntil([] { return gRedrawFlags == 0; }));
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(gMapSlots[0].name, "1ubq.ccp4");
  EXPECT_GT(gMapSlots[0].sigma, 0);
  // A long path shows shortened in the menu, as every recent file does.
  EXPECT_EQ(ScriptMenuItemState(129, 23).widgetText, MenuTextForPath(map)) << "the map is the newest recent file";
  TurnUntil([] { return false; }, 1);
  std::system(("import -window root " + TestOutputDir() + "/maps_1ubq.png 2>/dev/null").c_str());
  const std::string after = SaveView(box.root + "/after.tga");
  EXPECT_GT(MagentaPixels(after), 200) << "the mesh in the first level's colour";

  // Cancel in the contour settings: no second map.
  answer = 1;
  ScriptAnswerFileDialog(map);
  ASSERT_TRUE(ScriptChooseMenuItem(11, 2));
  ASSERT_TRUE(TurnUntil([] { return dialogs == 2; }));
  TurnUntil([] { return false; }, 1);
  EXPECT_EQ(gMapCount, 1);
  EXPECT_TRUE(gMapSlots[1].data.empty());

  // A DelPhi potential map: blue and red levels, no contour settings asked.
  std::vector<float> values(21 * 21 * 21);
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 21) / 5.0f - 2.0f;
  const float centre[3] = {30, 25, 15};
  MapSandbox files("maps_e2e_files");
  const std::string phimap = files.Write("test.phi", DelphiBytes(21, values, 1.0f, centre, true));
  ScriptAnswerFileDialog(phimap);
  ASSERT_TRUE(ScriptChooseMenuItem(140, 2));
  ASSERT_TRUE(TurnUntil([] { return gMapCount == 2; }));
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(gMapSlots[1].kind, 2);

  // Tools > Compute Molecular Surface, coloured by cavity: the pieces are
  // measured and the Surface Infos window opens.
  DisposeWindowRef(&gSurfaceInfoSlot);
  gSurfaceColoring = 0;
  gCurrentLayer = 0;
  ASSERT_TRUE(ScriptChooseMenuItem(131, 2));
  ASSERT_TRUE(TurnUntil([] { return gSurfaceInfoSlot.window != nullptr; }));
  EXPECT_GT(gLayer[0].surfaceTriangles.size(), 2000u);
  ASSERT_EQ(gLayer[0].cavities.size(), static_cast<size_t>(gLayer[0].cavityCount) + 1);
  EXPECT_GT(gLayer[0].cavities[0].area + gLayer[0].cavities[gLayer[0].cavityCount].area, 3000);
  EXPECT_EQ(gMapCount, 2) << "the maps stay";

  gMapsHooks.RunMapContourDialog = nullptr;
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
  fs::remove_all(box.root);
}

TEST(MapsProgram, ComputesUbiquitinsPotentialAsBlueAndRedContours) {
  ProgramSandbox box("maps_potential_e2e");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_TRUE(TurnUntil([] { return gRedrawFlags == 0; }));
  const std::string before = SaveView(box.root + "/before.tga");
  ASSERT_FALSE(before.empty());

  // A raw-sequence layer is asked about first; No computes nothing.
  gLayer[0].flags |= kLayerRawSequence;
  ScriptAnswerAlert(kQuestionYesAlertId, 2);
  ASSERT_TRUE(ScriptChooseMenuItem(131, 3));
  TurnUntil([] { return false; }, 1);
  EXPECT_EQ(ScriptQueuedAnswerCount(), 0);
  EXPECT_EQ(gMapCount, 0);
  gLayer[0].flags &= ~kLayerRawSequence;

  // Cancel in the settings dialog: nothing computed.
  gKeepPotentialMap = 1;
  gMapPotentialToSurface = 0;
  gPotentialMethod = 0;
  gPotentialCharges = 0;
  gCurrentLayer = 0;
  // The energy before and after: the potential's charge set must not stay
  // in the atoms.
  constexpr uint32_t kTermsAndPrepare = 0x7F | 0x100;
  const double energyBefore = ComputeEnergy(0, 0, gLayer[0].groupCount(), kTermsAndPrepare);
  ScriptAnswerDialog(164, {2});
  ASSERT_TRUE(ScriptChooseMenuItem(131, 3));
  TurnUntil([] { return false; }, 1);
  EXPECT_EQ(gMapCount, 0);

  ScriptAnswerDialog(164, {1});
  ASSERT_TRUE(ScriptChooseMenuItem(131, 3));
  ASSERT_TRUE(TurnUntil([] { return gMapCount == 1; }, 60));
  ASSERT_TRUE(TurnUntil([] { return gRedrawFlags == 0; }));
  EXPECT_EQ(gMapSlots[0].name, "1ubq.pot");
  EXPECT_EQ(gMapSlots[0].kind, 3);
  EXPECT_FLOAT_EQ(gMapSlots[0].level1, 1.8f);
  EXPECT_FLOAT_EQ(gMapSlots[0].level2, -1.8f);
  // The force field's charged-residue set, put into the atoms (the
  // program's own set, used without a force field, writes none): 11 Lys,
  // 4 Arg, 11 carboxylates, the termini.
  int charged = 0;
  for (const std::vector<AtomInfo>& infos : gLayer[0].atomInfos)
    for (const AtomInfo& a : infos) charged += a.charge != 0;
  EXPECT_GT(charged, 30);
  EXPECT_LT(charged, 200);
  EXPECT_EQ(gChargeSet, 0);
  EXPECT_TRUE(gLayer[0].flags & kLayerRebuildTopologies);
  EXPECT_DOUBLE_EQ(ComputeEnergy(0, 0, gLayer[0].groupCount(), kTermsAndPrepare), energyBefore);
  TurnUntil([] { return false; }, 1);
  std::system(("import -window root " + TestOutputDir() + "/maps_potential_1ubq.png 2>/dev/null").c_str());
  const std::string after = SaveView(box.root + "/after.tga");
  EXPECT_GT(PurePixels(after, 'b'), PurePixels(before, 'b') + 300) << "the +1.8 kT/e contour in blue";
  EXPECT_GT(PurePixels(after, 'r'), PurePixels(before, 'r') + 300) << "the -1.8 kT/e contour in red";

  // Prefs > Electrostatic… with "Map Potential to Surface" turned on
  // projects the potential onto the layer's surface: a small surface of a
  // few vertices beside Lys 6's atoms, each with a value no map holds.
  LayerRecord& L = gLayer[0];
  int lys6 = 0;
  while (lys6 < L.groupCount() && std::atoi(L.groups[lys6]->resNumText) != 6) ++lys6;
  ASSERT_LT(lys6, L.groupCount());
  for (int a = 0; a < L.groups[lys6]->atomCount; ++a) {
    SurfaceVertex v;
    for (int k = 0; k < 3; ++k) v.position[k] = static_cast<float>(L.groups[lys6]->atom(a)[k]) + 1.5f;
    v.value = 12345.0f;
    v.group = static_cast<uint32_t>(lys6);
    v.atom = static_cast<uint32_t>(a);
    L.surfaceVertices.push_back(v);
  }
  L.surfaceTriangles.push_back(SurfaceTriangle{{0, 1, 2}, 0});
  gMapPotentialToSurface = 0;
  gCurrentMap = 0;
  ClearAlertLog();
  ScriptAnswerDialog(164, {7, 1});
  ASSERT_TRUE(ScriptChooseMenuItem(kPrefsMenuId, 15));
  TurnUntil([] { return false; }, 1);
  EXPECT_EQ(ScriptQueuedAnswerCount(), 0);
  EXPECT_EQ(gMapPotentialToSurface, 1);
  EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
  int nonZero = 0;
  for (const SurfaceVertex& v : L.surfaceVertices) {
    EXPECT_NE(v.value, 12345.0f) << "every vertex takes its map value";
    nonZero += v.value != 0.0f;
  }
  EXPECT_GT(nonZero, 0) << "Lys 6's side chain lies in the positive potential";
  FreeLayerSurface(0);

  // The potential gave the layer its terminal groups and hydrogens: quitting
  // asks about the unsaved layer.
  ScriptAnswerAlert(kQuestionNoAlertId, 2);
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
  fs::remove_all(box.root);
}

}  // namespace
