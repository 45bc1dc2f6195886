// The command menus without windows: which items still answer "not
// available yet" once every service the program has is installed, and the
// Edit, Color, Orlanda and Window items on small layers with recording hooks.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/command_hooks.h"
#include "model/dialog_services.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "model/window_slots.h"
#include "shell/apple_events.h"
#include "shell/command_menus.h"
#include "shell/event_loop.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "ui/window_slots.h"
#include "view/view_hooks.h"
#include "support_shell.h"
#include "toolbox/events.h"
#include "toolbox/menus.h"

namespace {

std::string LastAlert() { return AlertLog().empty() ? "" : AlertLog().back().text; }

std::vector<std::vector<int>> gCalls;

class CommandMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeShellSandbox("command_menus");
    LoadMenusHeadless();
    InstallCommandMenus();
    gCommandHooks = CommandHooks{};
    savedDialogs = gDialogs;
    MakeLayers(3, 4);
    gCurrentLayer = 1;
    gReferenceLayer = 0;
    ClearAlertLog();
    ClearUndo();
    gRedrawFlags = 0;
    gCalls.clear();
  }
  void TearDown() override {
    gCommandHooks = CommandHooks{};
    gDialogs = savedDialogs;
  }
  std::string root;
  DialogServices savedDialogs{};
};

// Every item of these menus that says "not available yet" after the
// program's start-up installed its services. A part of the program that
// supplies a service removes its rows here.
TEST_F(CommandMenusTest, ItemsStillNotAvailableAfterStartUp) {
  // The start-up's hooks stay in this test only.
  const ModelServices services = gServices;
  const ViewHooks viewHooks = gViewHooks;
  const DisplayWindowCalls displayCalls = gDisplayWindowCalls;
  const auto follow = gFollowToolbarWindow;
  const auto splash = gShowSplashScreen;
  InstallServices();
  const CommandHooks installed = gCommandHooks;
  gServices = services;
  gViewHooks = viewHooks;
  gDisplayWindowCalls = displayCalls;
  gFollowToolbarWindow = follow;
  gShowSplashScreen = splash;
  InstallCommandMenus();
  gCommandHooks = installed;
  const std::vector<std::string> expected = {
  };
  std::vector<std::string> missing;
  for (int16_t menu : {kEditMenuId, kSelectMenuId, kGroupKindMenuId, kPropertyMenuId, kSSMenuId, kDisplayMenuId,
                       kViewsMenuId, kViewMenuId, kLabelKindMenuId, kWindMenuId, kColorMenuId, kOrlandaMenuId,
                       kToolsMenuId, kFitMenuId, kBuildMenuId}) {
    MenuHandle m = GetMenu(menu);
    ASSERT_NE(m, nullptr) << menu;
    std::string title;
    GetMenuTitle(m, &title);
    for (int16_t item = 1; item <= CountMenuItems(m); ++item) {
      std::string text;
      GetMenuItemText(m, item, &text);
      if (text == "-" || MenuItemAvailable(menu, item)) continue;
      missing.push_back(title + " > " + text);
    }
  }
  EXPECT_EQ(missing, expected);
}

// Option + About: a note of two sentences on the program itself.
TEST_F(CommandMenusTest, OptionAboutShowsANoteOnTalmiraItself) {
  ChooseMenuCommand(kAppleMenuId, 1, optionKey);
  ASSERT_EQ(AlertLog().size(), 1u);
  const std::string note = LastAlert();
  EXPECT_EQ(note.rfind("Talmira is ", 0), 0u) << note;
  int sentences = 0;
  for (size_t at = note.find(". "); at != std::string::npos; at = note.find(". ", at + 1)) ++sentences;
  EXPECT_EQ(sentences + (note.ends_with(".") ? 1 : 0), 2) << note;
  EXPECT_NE(note.find("protein and nucleic-acid structures"), std::string::npos) << note;
}

TEST_F(CommandMenusTest, MissingServiceChangesNothing) {
  gLayer[1].groups[0]->flags |= kGroupSelected;
  const uint32_t flags = gLayer[1].groups[0]->flags;
  ChooseMenuCommand(kOrlandaMenuId, 5);
  EXPECT_EQ(LastAlert(), "Sorry, \"Ignore Selected AA during modeling\" is not available yet.");
  EXPECT_EQ(gLayer[1].groups[0]->flags, flags);
  EXPECT_EQ(gRedrawFlags, 0u);
  ChooseMenuCommand(kEditMenuId, 12, shiftKey);
  EXPECT_EQ(LastAlert(), "Sorry, \"Find Sequence\" is not available yet.");
  ChooseMenuCommand(kEditMenuId, 12);
  EXPECT_EQ(LastAlert(), "Sorry, \"Find Sequence\" is not available yet.") << "the dialog waits for the search";
}

TEST_F(CommandMenusTest, EditAssignsStructureAndRunsTheRenamingDialogs) {
  for (auto& g : gLayer[1].groups) g->code = 'A';
  gLayer[1].groups[1]->flags |= kGroupSelected;
  gLayer[1].groups[2]->flags |= kGroupSelected | kGroupHelix;
  ChooseMenuCommand(kEditMenuId, 21);  // strand
  EXPECT_TRUE(gLayer[1].groups[1]->flags & kGroupStrand);
  EXPECT_FALSE(gLayer[1].groups[2]->flags & kGroupHelix);
  EXPECT_FALSE(gLayer[1].groups[0]->flags & kGroupSecondaryMask);
  EXPECT_EQ(gRedrawFlags, 0x3u);

  static int renamed = 0;
  gDialogs.RunRenameLayerDialog = [] { ++renamed; };
  gDialogs.CheckSelectedHetatms = [](int layer) { return layer == 1 ? 0 : 1; };
  gDialogs.RunRenameHetatmDialog = [] { ++renamed; };
  gLayer[1].flags &= ~kLayerRebuildTopologies;
  gLayer[2].flags &= ~kLayerRebuildTopologies;
  gRedrawFlags = 0;
  ChooseMenuCommand(kEditMenuId, 17);
  EXPECT_EQ(renamed, 1);
  EXPECT_TRUE(gLayer[1].flags & kLayerRebuildTopologies);
  EXPECT_EQ(gRedrawFlags, 0x2Fu);
  gCurrentLayer = 2;  // the check refuses (its alert is its own): no dialog
  gRedrawFlags = 0;
  ChooseMenuCommand(kEditMenuId, 18);
  EXPECT_EQ(renamed, 1);
  EXPECT_FALSE(gLayer[2].flags & kLayerRebuildTopologies);
  EXPECT_EQ(gRedrawFlags, 0u);
  gCurrentLayer = 1;
  ChooseMenuCommand(kEditMenuId, 18);
  EXPECT_EQ(renamed, 2);
}

TEST_F(CommandMenusTest, EditFindAndAlignmentItems) {
  gDialogs.RunFindDialog = [] { return static_cast<int>(gCalls.size() == 0); };  // first time Cancel
  gCommandHooks.FindSequence = [](int layer) { gCalls.push_back({layer}); };
  gCommandHooks.RemoveGapColumns = [] { gCalls.push_back({-1}); };
  gCommandHooks.SetAlignScrollRange = [] { gCalls.push_back({-2}); };
  gFindStart = 7;
  ChooseMenuCommand(kEditMenuId, 12);
  EXPECT_TRUE(gCalls.empty()) << "cancelled find";
  EXPECT_EQ(gFindStart, 7);
  gCalls.push_back({99});
  ChooseMenuCommand(kEditMenuId, 12);
  EXPECT_EQ(gFindStart, 0);
  ChooseMenuCommand(kEditMenuId, 12, shiftKey);  // Find Next
  ChooseMenuCommand(kEditMenuId, 9);
  EXPECT_EQ(gCalls, (std::vector<std::vector<int>>{{99}, {1}, {1}, {-1}, {-2}}));

  // Reset Alignment: every layer with Shift.
  for (int l = 0; l < 3; ++l)
    for (auto& g : gLayer[l].groups) {
      g->code = 'G';
      g->alignColumn = 40;
    }
  ChooseMenuCommand(kEditMenuId, 10);
  EXPECT_EQ(gLayer[1].groups[3]->alignColumn, 3u);
  EXPECT_EQ(gLayer[0].groups[3]->alignColumn, 40u);
  ChooseMenuCommand(kEditMenuId, 10, shiftKey);
  EXPECT_EQ(gLayer[0].groups[3]->alignColumn, 3u);
  EXPECT_EQ(gRedrawFlags & kRedrawAlign, kRedrawAlign);
}

TEST_F(CommandMenusTest, MergedLayerOfTheSelections) {
  gPath = SharedStructure("1A8O.pdb");
  // One layer with a selection: the alert, nothing written.
  gLayer[0].groups[0]->flags |= kGroupSelected;
  ChooseMenuCommand(kEditMenuId, 16);
  EXPECT_EQ(LastAlert(), "You need to select at least one group in two layers to create a merged layer.");
  EXPECT_FALSE(std::filesystem::exists(root + "/temp/_merge_.pdb"));

  // A folder that refuses the file: the writer's alert, nothing loaded, the
  // two settings back.
  gLayer[1].groups[0]->flags |= kGroupSelected;
  gCenterOnLoad = 1;
  gSaveOriginalOrientation = 1;
  const std::string temp = gTempDir;
  gTempDir = root + "/no-such-folder";
  ClearAlertLog();
  ChooseMenuCommand(kEditMenuId, 16);
  gTempDir = temp;
  EXPECT_EQ(gLastLayer, 2);
  EXPECT_FALSE(AlertLog().empty());
  EXPECT_EQ(gCenterOnLoad, 1);
  EXPECT_EQ(gSaveOriginalOrientation, 1);
}

TEST_F(CommandMenusTest, ColourSchemesSaveTheirColoursForUndo) {
  for (int l = 0; l < 3; ++l)
    for (auto& g : gLayer[l].groups) {
      g->code = 'K';
      g->backboneColor = g->sideChainColor = 3;
    }
  gColorTarget = 0;
  ChooseMenuCommand(kColorMenuId, 11);  // Layer: every layer whatever the modifiers
  EXPECT_EQ(gUndoKind, kUndoColors);
  EXPECT_EQ(gUndoLayer, kUndoAllLayers);
  const int32_t layer2 = gLayer[2].groups[0]->backboneColor;
  EXPECT_NE(layer2, 3);
  ChooseMenuCommand(kEditMenuId, 1);
  for (int l = 0; l < 3; ++l) EXPECT_EQ(gLayer[l].groups[0]->backboneColor, 3) << l;
  ChooseMenuCommand(kEditMenuId, 2);
  EXPECT_EQ(gLayer[2].groups[0]->backboneColor, layer2);

  // Type on the current layer only.
  ChooseMenuCommand(kColorMenuId, 4);
  EXPECT_EQ(gUndoLayer, 1);

  // A cancelled colour picker changes nothing and keeps the undo in force.
  RecordUndo(kUndoViewRotate);
  QueuePickedColors({std::nullopt});
  ChooseMenuCommand(kColorMenuId, 20);
  EXPECT_EQ(gUndoKind, kUndoViewRotate);

  // RMS on the reference layer: the alert, no colour, no undo.
  gCommandHooks.ColorByRms = [](int layer) { gCalls.push_back({layer}); };
  gCurrentLayer = 0;
  ChooseMenuCommand(kColorMenuId, 5);
  EXPECT_EQ(LastAlert(), "Current layer is the reference layer. (RMSd to itself = 0; doesn't make sense to color it)");
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(gUndoKind, kUndoViewRotate);
  ChooseMenuCommand(kColorMenuId, 5, shiftKey);
  EXPECT_EQ(gCalls, (std::vector<std::vector<int>>{{0}, {1}, {2}}));

  // Alignment diversity with one layer: the alert, and the colours marked.
  gCommandHooks.ColorByAlignmentDiversity = [](int first, int last) { gCalls.push_back({first, last}); };
  gCalls.clear();
  gLastLayer = 0;
  gRedrawFlags = 0;
  ChooseMenuCommand(kColorMenuId, 14);
  EXPECT_EQ(LastAlert(), "No sequence alignment for coloring.");
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(gRedrawFlags, 0x6Fu);
}

TEST_F(CommandMenusTest, OrlandaRefusalsAndToggles) {
  gCommandHooks.LoadKerafitAlignment = [] { gCalls.push_back({2}); };
  gCommandHooks.ThreadModelOnTemplate = [](int t, int m) { gCalls.push_back({t, m}); };
  gCommandHooks.OpenTemplateSearchForm = [] { gCalls.push_back({24}); };
  gDialogs.RunModellingPrefsDialog = [] {
    gCalls.push_back({143});
    return 1;
  };
  gCommandHooks.SubmitModellingRequest = [] { gCalls.push_back({25}); };
  gModellingSettings->templateServer.clear();
  gModellingSettings->userName.clear();

  struct Case {
    int item;
    const char* alert;
  } refusals[] = {
      {2, "Sorry, you must load a raw amino-acids sequence before loading a Kerafit Alignment"},
      {21, "Sorry, you need to load a raw sequence first"},
      {24, "You need to set the address of your Template server in the \"Orlanda Preferences\" dialog before "
           "looking for templates"},
      {25, "You need to set your name and e-mail address in the \"Orlanda Preferences\" dialog before submitting "
           "a modelling request"},
      {9, "In Development"},
      {16, "In development."},
  };
  for (const Case& c : refusals) {
    ChooseMenuCommand(kOrlandaMenuId, c.item);
    EXPECT_EQ(LastAlert(), c.alert) << c.item;
  }
  EXPECT_EQ(gCalls, (std::vector<std::vector<int>>{{143}})) << "only the settings dialog after the name alert";

  // With a raw sequence and the settings: the services run.
  gCalls.clear();
  gLayer[2].flags |= kLayerRawSequence;
  gModellingSettings->templateServer = "templates.example.org";
  gModellingSettings->userName = "A. User";
  gModellingSettings->email = "a.user@example.org";
  gModellingSettings->modellingServer = "models.example.org";
  gReferenceLayer = 0;
  for (int item : {2, 21, 24, 25}) ChooseMenuCommand(kOrlandaMenuId, item);
  EXPECT_EQ(gCalls, (std::vector<std::vector<int>>{{2}, {0, 2}, {24}, {0, 2}, {25}}));

  // A second raw sequence is refused before any file dialog opens.
  ClearAlertLog();
  ChooseMenuCommand(kOrlandaMenuId, 1);
  EXPECT_EQ(LastAlert(), "Sorry, you can't load more than one raw seq at the same time");
  EXPECT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(gLoadAsRawSequence, 0);

  // Locking and the toggles.
  gLayer[1].groups[2]->flags |= kGroupSelected;
  ChooseMenuCommand(kOrlandaMenuId, 13);
  EXPECT_TRUE(gLayer[1].groups[2]->flags & kGroupLocked);
  EXPECT_FALSE(gLayer[1].groups[1]->flags & kGroupLocked);
  ChooseMenuCommand(kOrlandaMenuId, 14);
  EXPECT_FALSE(gLayer[1].groups[2]->flags & kGroupLocked);
  const uint8_t star = gDrawIgnoredAsStar, autoColor = gModellingSettings->autoThreadingColor;
  ChooseMenuCommand(kOrlandaMenuId, 7);
  ChooseMenuCommand(kOrlandaMenuId, 22);
  EXPECT_EQ(gDrawIgnoredAsStar, !star);
  EXPECT_EQ(gModellingSettings->autoThreadingColor, !autoColor);
}

TEST_F(CommandMenusTest, WindowItemsReachTheirWindows) {
  gCommandHooks.OpenControlPanel = [](int layer) { gCalls.push_back({2, layer}); };
  gCommandHooks.OpenAlignWindow = [](int mode) { gCalls.push_back({3, mode}); };
  gCommandHooks.OpenLayerInfo = [] { gCalls.push_back({4}); };
  gCommandHooks.OpenRamaPlot = [](int layer) { gCalls.push_back({6, layer}); };
  gCommandHooks.OpenEdmInfo = [] { gCalls.push_back({7}); };
  gCommandHooks.FindSurfaceCavities = [](int layer) {
    gLayer[layer].cavityCount = 2;
    gCalls.push_back({8, layer});
  };
  gCommandHooks.ColorSurfaceByCavity = [](int layer) { gCalls.push_back({81, layer}); };
  gCommandHooks.MeasureCavities = [](int layer) { gCalls.push_back({82, layer}); };
  gCommandHooks.OpenSurfaceInfo = [](int layer) { gCalls.push_back({83, layer}); };
  for (int item : {2, 3, 4, 6, 7, 8}) ChooseMenuCommand(kWindMenuId, item);
  // Layer Infos with Shift: the EDM window only when the first map slot
  // holds a grid.
  ChooseMenuCommand(kWindMenuId, 4, shiftKey);
  gMapSlots[0].data.assign(8, 1.0f);
  ChooseMenuCommand(kWindMenuId, 4, shiftKey);
  gMapSlots[0].data.clear();
  EXPECT_EQ(gCalls, (std::vector<std::vector<int>>{
                        {2, 1}, {3, 0}, {4}, {6, 1}, {7}, {8, 1}, {81, 1}, {82, 1}, {83, 1}, {7}}));
  EXPECT_EQ(gLayer[1].cavities.size(), 3u) << "one record per cavity and the outer surface";
}

TEST_F(CommandMenusTest, ToolsFitAndBuildRowsGuardAndChooseTheirLayers) {
  gCommandHooks.BuildHydrogenTable = [](int layer) { gCalls.push_back({13, layer}); };
  gCommandHooks.RandomizeSelectedGroups = [](int layer, double d) { gCalls.push_back({23, layer, int(d * 10)}); };
  gCommandHooks.MinimizeSteepestDescent = [](int layer, int steps) { gCalls.push_back({8, layer, steps}); };
  gCommandHooks.TriangulateMap = [](int layer) { gCalls.push_back({4, layer}); };
  gCommandHooks.FitBySequenceAlignment = [](int ref, int layer, int chain, int&) { gCalls.push_back({3, ref, layer, chain}); };
  gCommandHooks.ShiftIsolatedGaps = [] {};
  gCommandHooks.JoinIsolatedResidues = [] {};
  gCommandHooks.RefineGapsByBackboneDistance = [] {};
  gCommandHooks.SetAlignScrollRange = [] {};
  gCommandHooks.ImproveLayerFit = [] { return 0; };
  static int rmsDialogs = 0;
  rmsDialogs = 0;
  gDialogs.RunRmsDialog = [] { return ++rmsDialogs, 1; };
  gModellingSettings.reset();

  // The raw-sequence question: No ends the command, Yes goes on; Shift
  // takes every layer.
  gLayer[1].flags |= kLayerRawSequence;
  QueueQuestionAnswers({0, 1});
  ChooseMenuCommand(kBuildMenuId, 13);
  EXPECT_TRUE(gCalls.empty());
  ChooseMenuCommand(kBuildMenuId, 13, shiftKey);
  EXPECT_EQ(gCalls, (std::vector<std::vector<int>>{{13, 0}, {13, 1}, {13, 2}}));
  EXPECT_EQ(AlertLog().size(), 2u);
  gLayer[1].flags &= ~kLayerRawSequence;

  // Minimisation without a selection: the alert, the busy word as it was.
  gCalls.clear();
  gDrawingBusy = 0x4;
  gLocalMinimizeSteps[0].enabled = 1;
  gLocalMinimizeSteps[0].method = 1;
  gLocalMinimizeSteps[0].steps = 50;
  ChooseMenuCommand(kToolsMenuId, 8);
  EXPECT_EQ(LastAlert(), "No residues selected for minimization");
  EXPECT_EQ(gDrawingBusy, 0x4u);
  gLayer[1].groups[2]->flags |= kGroupSelected;
  ChooseMenuCommand(kToolsMenuId, 8);
  EXPECT_EQ(gCalls, (std::vector<std::vector<int>>{{8, 1, 50}}));
  EXPECT_EQ(gDrawingBusy, 0x4u);
  gDrawingBusy = 0;

  // Rows with their own refusals.
  ChooseMenuCommand(kToolsMenuId, 15);
  EXPECT_EQ(LastAlert(), "No cell size infos were available. Click on a CRYST1 line of the PDB file to load them.");
  ChooseMenuCommand(kToolsMenuId, 18);
  EXPECT_EQ(LastAlert(), "In Development");

  // Randomize: a displacement of 0 shakes nothing and says why; a
  // positive one shakes the current layer.
  static double answer = 0;
  gDialogs.AskReal = [](const std::string&, const std::string&, double& v, const RealRange&) {
    v = answer;
    return 0;
  };
  gCalls.clear();
  ChooseMenuCommand(kToolsMenuId, 23);
  EXPECT_TRUE(gCalls.empty());
  EXPECT_EQ(LastAlert(), "The displacement must be a positive number of Angstroms.");
  answer = 1.5;
  ChooseMenuCommand(kToolsMenuId, 23);
  EXPECT_EQ(gCalls, (std::vector<std::vector<int>>{{23, 1, 15}}));
}

TEST_F(CommandMenusTest, RemoveSelectedResiduesForgetsTheUndo) {
  gLayer[2].groups[1]->flags |= kGroupSelected;
  gLayer[1].groups[0]->flags |= kGroupSelected;
  RecordGroupFlagUndo(1, kGroupShown);
  ChooseMenuCommand(kBuildMenuId, 15, shiftKey);
  EXPECT_EQ(gLayer[1].groupCount(), 3);
  EXPECT_EQ(gLayer[2].groupCount(), 3);
  EXPECT_EQ(gLayer[0].groupCount(), 4);
  EXPECT_EQ(gUndoKind, 0);
  EXPECT_EQ(gRedrawFlags & 0x2Fu, 0x2Fu);
}

}  // namespace
