// The command menus without windows: the Edit, Color, Orlanda, Window,
// Tools, Fit and Build items on small layers.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/selection.h"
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

class CommandMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakeShellSandbox("command_menus");
    LoadMenusHeadless();
    InstallCommandMenus();
    MakeLayers(3, 4);
    gCurrentLayer = 1;
    gReferenceLayer = 0;
    ClearAlertLog();
    ClearUndo();
    gRedrawFlags = 0;
  }
  std::string root;
};

TEST_F(CommandMenusTest, EditAssignsStructure) {
  for (auto& g : gLayer[1].groups) g->code = 'A';
  gLayer[1].groups[1]->flags |= kGroupSelected;
  gLayer[1].groups[2]->flags |= kGroupSelected | kGroupHelix;
  ChooseMenuCommand(kEditMenuId, 21);  // strand
  EXPECT_TRUE(gLayer[1].groups[1]->flags & kGroupStrand);
  EXPECT_FALSE(gLayer[1].groups[2]->flags & kGroupHelix);
  EXPECT_FALSE(gLayer[1].groups[0]->flags & kGroupSecondaryMask);
  EXPECT_EQ(gRedrawFlags, 0x3u);

  // The renaming dialogs (items 17 and 18) are tried under Xvfb:
  // menu_dialogs_guitest.cpp.
}

TEST_F(CommandMenusTest, EditFindAndAlignmentItems) {
  // Layer 1 reads AKAK: Find selects the first AK, Find Next the second.
  for (int g = 0; g < 4; ++g) gLayer[1].groups[g]->code = "AKAK"[g];
  gFindText = "AK";
  // Without a display the Find dialog cannot open: as on Cancel, nothing
  // is searched (the dialog's OK is tried in menu_dialogs_guitest.cpp).
  gFindStart = 7;
  ChooseMenuCommand(kEditMenuId, 12);
  EXPECT_EQ(gFindStart, 7) << "cancelled find";
  EXPECT_EQ(CountSelectedGroups(1), 0);
  gFindStart = 0;
  ChooseMenuCommand(kEditMenuId, 12, shiftKey);  // Find Next
  auto selected = [](int layer) {
    std::vector<int> out;
    for (int g = 0; g < gLayer[layer].groupCount(); ++g)
      if (gLayer[layer].groups[g]->flags & kGroupSelected) out.push_back(g);
    return out;
  };
  EXPECT_EQ(selected(1), (std::vector<int>{0, 1}));
  ChooseMenuCommand(kEditMenuId, 12, shiftKey);  // Find Next
  EXPECT_EQ(selected(1), (std::vector<int>{2, 3}));

  // Compress Gaps: a column no layer uses goes.
  for (int l = 0; l < 3; ++l) {
    for (int g = 0; g < 4; ++g) gLayer[l].groups[g]->alignColumn = static_cast<uint32_t>(g < 2 ? g : g + 1);
    gLayer[l].alignLength = 5;
  }
  ChooseMenuCommand(kEditMenuId, 9);
  for (int l = 0; l < 3; ++l) EXPECT_EQ(gLayer[l].groups[3]->alignColumn, 3u) << l;
  EXPECT_EQ(gRedrawFlags & kRedrawAlign, kRedrawAlign);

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
  gCurrentLayer = 0;
  ChooseMenuCommand(kColorMenuId, 5);
  EXPECT_EQ(LastAlert(), "Current layer is the reference layer. (RMSd to itself = 0; doesn't make sense to color it)");
  EXPECT_EQ(gUndoKind, kUndoViewRotate);
  ClearAlertLog();
  ChooseMenuCommand(kColorMenuId, 5, shiftKey);  // every layer, the reference too: no refusal
  EXPECT_TRUE(AlertLog().empty());

  // Alignment diversity with one layer: the alert, and the colours marked.
  gLastLayer = 0;
  gRedrawFlags = 0;
  ChooseMenuCommand(kColorMenuId, 14);
  EXPECT_EQ(LastAlert(), "No sequence alignment for coloring.");
  EXPECT_EQ(gRedrawFlags, 0x6Fu);
}

TEST_F(CommandMenusTest, OrlandaRefusalsAndToggles) {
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

  // With a raw sequence and the settings: the services run, past every
  // refusal.
  ClearAlertLog();
  gLayer[2].flags |= kLayerRawSequence;
  gModellingSettings->templateServer = "templates.example.org";
  gModellingSettings->userName = "A. User";
  gModellingSettings->email = "a.user@example.org";
  gModellingSettings->modellingServer = "models.example.org";
  gReferenceLayer = 0;
  for (int item : {2, 21, 24, 25}) ChooseMenuCommand(kOrlandaMenuId, item);
  for (const auto& alert : AlertLog())
    for (const Case& c : refusals) EXPECT_NE(alert.text, c.alert);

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

TEST_F(CommandMenusTest, WindowItemsWithoutAWindowSystem) {
  // Without a display no window opens; the cavity item still looks for the
  // cavities of the current layer's surface (none without a surface) and
  // keeps the record of the outer surface.
  for (int item : {2, 3, 4, 6, 7, 8}) ChooseMenuCommand(kWindMenuId, item);
  ChooseMenuCommand(kWindMenuId, 4, shiftKey);
  for (WindowSlot* slot : {&gControlPanelSlot, &gAlignSlot, &gLayerInfoSlot, &gRamaSlot, &gMapInfoSlot,
                           &gSurfaceInfoSlot})
    EXPECT_EQ(slot->window, nullptr);
  EXPECT_EQ(gLayer[1].cavities.size(), 1u) << "the outer surface alone";
}

TEST_F(CommandMenusTest, ToolsFitAndBuildRowsGuardAndChooseTheirLayers) {
  gModellingSettings.reset();

  // The raw-sequence question: No ends the command, Yes goes on; Shift
  // takes every layer.
  gLayer[1].flags |= kLayerRawSequence;
  QueueQuestionAnswers({0, 1});
  // Each layer's hydrogen table reports its residues without a topology.
  auto reports = [this] {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/temp"))
      n += entry.path().filename().string().starts_with("error_list");
    return n;
  };
  ChooseMenuCommand(kBuildMenuId, 13);
  EXPECT_EQ(reports(), 0);
  ChooseMenuCommand(kBuildMenuId, 13, shiftKey);
  EXPECT_EQ(reports(), 3);
  gLayer[1].flags &= ~kLayerRawSequence;

  // Minimisation without a selection: the alert, the busy word as it was.
  gDrawingBusy = 0x4;
  gLocalMinimizeSteps[0].enabled = 1;
  gLocalMinimizeSteps[0].method = 1;
  gLocalMinimizeSteps[0].steps = 50;
  ChooseMenuCommand(kToolsMenuId, 8);
  EXPECT_EQ(LastAlert(), "No residues selected for minimization");
  EXPECT_EQ(gDrawingBusy, 0x4u);
  gLayer[1].groups[2]->flags |= kGroupSelected;
  ChooseMenuCommand(kToolsMenuId, 8);
  EXPECT_EQ(reports(), 4) << "the current layer alone";
  EXPECT_EQ(gDrawingBusy, 0x4u);
  gDrawingBusy = 0;

  // Rows with their own refusals.
  ChooseMenuCommand(kToolsMenuId, 15);
  EXPECT_EQ(LastAlert(), "No cell size infos were available. Click on a CRYST1 line of the PDB file to load them.");
  ChooseMenuCommand(kToolsMenuId, 18);
  EXPECT_EQ(LastAlert(), "In Development");

  // Randomize asks for the displacement first: without a display the
  // prompt cannot open and nothing is shaken (the prompt's answers are
  // tried in menu_dialogs_guitest.cpp).
  ClearAlertLog();
  gRedrawFlags = 0;
  ChooseMenuCommand(kToolsMenuId, 23);
  EXPECT_TRUE(AlertLog().empty());
  EXPECT_EQ(gRedrawFlags & kRedrawDisplay, 0u);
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
