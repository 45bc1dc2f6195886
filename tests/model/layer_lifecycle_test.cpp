// Closing layers and maps and quitting: table compaction and the indices
// that follow it, the state tied to a freed layer, map slots owned by a
// layer, Align rows, hydrogens, and the temporary files removed at quit
// (only by unlink, never outside the temporary folder).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/layer_lifecycle.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"

namespace fs = std::filesystem;

namespace {

int gFitEdmCalls = 0;
void CountFitEdm() { ++gFitEdmCalls; }
void* const kOpenWindow = reinterpret_cast<void*>(0x10);

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitApplicationState(1024, 768), 1);
    saved_ = gServices;
    gServices.FitEdmInfoWindow = CountFitEdm;
    gFitEdmCalls = 0;
    ClearAlertLog();
  }
  void TearDown() override {
    gServices = saved_;
    for (int i = 0; i < kMaxLayers; ++i) gLayer[i] = LayerRecord();
    for (MapSlot& s : gMapSlots) s = MapSlot();
    gMapCount = 0;
    gLastLayer = -1;
  }
  // Layers named A, B, C... each with `groups` groups, the last one a
  // raw-sequence layer when asked.
  void OpenLayers(int count, int groups = 3) {
    for (int i = 0; i < count; ++i) {
      ResetLayerRecord(i);
      LayerRecord& L = gLayer[i];
      SetLayerName(L, std::string(1, static_cast<char>('A' + i)));
      for (int g = 0; g < groups; ++g) AppendGroup(L).flags = kGroupShown;
      L.alignRow = i + 1;
      L.hbonds.resize(2);
      L.polarHydrogens.resize(3);
    }
    gLastLayer = count - 1;
  }
  // A map slot holding a grid, following a layer.
  void AddMap(int layer) {
    MapSlot& s = gMapSlots[gMapCount++];
    s.data.assign(8, 1.0f);
    s.layer = layer;
    s.name = "map of " + gLayer[layer].name;
    s.cell[0] = 10;
    s.cell[3] = 90;
  }
  ModelServices saved_;
};

TEST_F(Lifecycle, CloseLayerCompactsAndIndicesFollow) {
  OpenLayers(3);
  gMutationLayer = 2;
  gMutationActive = 1;
  gCenterLayer = 2;
  gCenterGroup = 1;
  gReferenceLayer = 0;
  gFitMovingLayer = 2;
  gCurrentLayer = 1;
  gUndoKind = 4;
  CloseLayer(0);
  EXPECT_EQ(gLastLayer, 1);
  EXPECT_EQ(gLayer[0].name, "B");
  EXPECT_EQ(gLayer[1].name, "C");
  EXPECT_EQ(gLayer[1].groupCount(), 3);
  EXPECT_EQ(gLayer[2].groupCount(), 0);
  EXPECT_EQ(gLayer[2].flags, kEmptyLayerFlags);
  // The mutation stays on the same residue of C, now layer 1.
  EXPECT_EQ(gMutationLayer, 1);
  EXPECT_EQ(gMutationActive, 1);
  EXPECT_EQ(gCenterLayer, 1);
  EXPECT_EQ(gCenterGroup, 1);
  EXPECT_EQ(gReferenceLayer, 0);
  EXPECT_EQ(gFitMovingLayer, 1);
  EXPECT_EQ(gCurrentLayer, -1);
  EXPECT_EQ(gPendingCurrentLayer, 0);
  EXPECT_EQ(gUndoKind, 0);
  // The Align rows after A's move up.
  EXPECT_EQ(gLayer[0].alignRow, 1);
  EXPECT_EQ(gLayer[1].alignRow, 2);

  // Indices outside the open layers close nothing.
  for (int bad : {-1, 2, 40}) {
    CloseLayer(bad);
    EXPECT_EQ(gLastLayer, 1) << bad;
  }
  // The layer under mutation itself goes: the mutation ends.
  CloseLayer(1);
  EXPECT_EQ(gMutationActive, 0);
  EXPECT_EQ(gLastLayer, 0);
}

TEST_F(Lifecycle, ClosingTheOnlyLayerClosesAll) {
  OpenLayers(1);
  AddMap(0);
  gControlPanelSlot.window = kOpenWindow;
  gAlignSlot.window = nullptr;
  gDisplayWindowSlot.window = kDisplayWindowOpen;
  RotateFrameZ(gViewFrame, 1.0);
  gToolbarSlot.top = -20;
  CloseLayer(7);  // whatever index: one layer open means close all
  EXPECT_EQ(gLastLayer, -1);
  EXPECT_EQ(gMapCount, 0);
  EXPECT_TRUE(gMapSlots[0].data.empty());
  EXPECT_EQ(gMapSlots[0].cell[0], 0);
  EXPECT_EQ(gControlPanelSlot.window, nullptr);
  EXPECT_EQ(gDisplayWindowSlot.window, nullptr);
  EXPECT_EQ(gReopenControlPanel, 1);
  EXPECT_EQ(gReopenAlignWindow, 0);
  EXPECT_TRUE(IsIdentityFrame(gViewFrame));
  EXPECT_EQ(gToolbarSlot.top, 0);
  EXPECT_EQ(gLayer[0].groupCount(), 0);
}

TEST_F(Lifecycle, MapSlotsOfAClosedLayer) {
  OpenLayers(3);
  AddMap(0);
  AddMap(1);
  AddMap(1);
  AddMap(2);
  gMapInfoSlot.window = kOpenWindow;
  CloseLayer(1);
  // Both maps of B went; C's map moved down and still follows C.
  ASSERT_EQ(gMapCount, 2);
  EXPECT_EQ(gMapSlots[0].name, "map of A");
  EXPECT_EQ(gMapSlots[1].name, "map of C");
  EXPECT_EQ(gMapSlots[1].layer, 1);
  EXPECT_FALSE(gMapSlots[1].data.empty());
  EXPECT_TRUE(gMapSlots[2].data.empty());
  EXPECT_EQ(gMapInfoSlot.window, kOpenWindow);
  EXPECT_EQ(gFitEdmCalls, 2);

  CloseMapSlot(5);  // holds no grid: nothing
  EXPECT_EQ(gMapCount, 2);
  CloseMapSlot(0);
  CloseMapSlot(0);
  EXPECT_EQ(gMapCount, 0);
  EXPECT_EQ(gMapInfoSlot.window, nullptr);  // the last map closes the EDM Infos window
  EXPECT_EQ(gMapSlots[0].cell[0], 0);
}

// A potential map shown with blue and red levels, both levels on and the
// cell outline drawn, then discarded: the slot it leaves (at the end, or
// the last one after the later maps moved down) starts from the defaults,
// so the next map opened there is not dressed as the old one.
TEST_F(Lifecycle, FreedMapSlotStartsFromTheDefaults) {
  MapSlot defaults;
  ResetMapSlotDefaults(defaults);
  auto dressAsPotential = [](MapSlot& s) {
    s.kind = 3;
    s.level2On = 1;
    s.drawCell = 1;
    s.level1 = 3;
    s.region = 0;
    SetRGBColor(s.level1Color, 0, 0, 1);
    SetRGBColor(s.level2Color, 1, 0, 0);
  };
  auto expectDefaults = [&](const MapSlot& s, const char* what) {
    EXPECT_TRUE(s.data.empty()) << what;
    EXPECT_EQ(s.kind, defaults.kind) << what;
    EXPECT_EQ(s.level1On, defaults.level1On) << what;
    EXPECT_EQ(s.level2On, defaults.level2On) << what;
    EXPECT_EQ(s.drawCell, defaults.drawCell) << what;
    EXPECT_EQ(s.level1, defaults.level1) << what;
    EXPECT_EQ(s.region, defaults.region) << what;
    EXPECT_EQ(s.level1Color, defaults.level1Color) << what;
    EXPECT_EQ(s.level2Color, defaults.level2Color) << what;
  };
  OpenLayers(1);
  AddMap(0);
  AddMap(0);
  dressAsPotential(gMapSlots[1]);
  CloseMapSlot(1);  // the last map
  ASSERT_EQ(gMapCount, 1);
  expectDefaults(gMapSlots[1], "last slot closed");

  AddMap(0);
  dressAsPotential(gMapSlots[0]);
  CloseMapSlot(0);  // the second map moves down into slot 0
  ASSERT_EQ(gMapCount, 1);
  EXPECT_EQ(gMapSlots[0].name, "map of " + gLayer[0].name);
  EXPECT_FALSE(gMapSlots[0].data.empty());
  expectDefaults(gMapSlots[1], "slot left by the map that moved");

  dressAsPotential(gMapSlots[0]);
  CloseAllLayers();
  expectDefaults(gMapSlots[0], "every layer closed");
}

TEST_F(Lifecycle, AlignRowsAndRawSequences) {
  OpenLayers(4);
  for (int i = 0; i < 4; ++i) gLayer[i].alignRow = i + 1;  // rows 1..4
  gLayer[1].flags |= kLayerRawSequence;                      // row 2
  FreeLayerContents(1);
  EXPECT_EQ(gLayer[2].alignRow, 3);
  gLayer[1].flags &= ~kLayerRawSequence;
  FreeLayerContents(1);
  EXPECT_EQ(gLayer[0].alignRow, 1);
  EXPECT_EQ(gLayer[2].alignRow, 2);
  EXPECT_EQ(gLayer[3].alignRow, 3);
}

TEST_F(Lifecycle, TablesOfALayer) {
  OpenLayers(1);
  LayerRecord& L = gLayer[0];
  L.flags &= ~kLayerRebuildHydrogens;
  FreeHBondAndHydrogenTables(0);
  EXPECT_EQ(L.hbondCount(), 0);
  EXPECT_EQ(L.polarHydrogenCount(), 0);
  EXPECT_TRUE(L.flags & kLayerRebuildHydrogens);

  ClearLayerLabels(0);
  EXPECT_EQ(L.labelCount(), 0);
  L.labels.resize(2);
  ClearLayerLabels(0);
  EXPECT_EQ(L.labelCount(), 0);

  L.surfaceVertices.resize(5);
  L.cavities.resize(2);
  L.cavityCount = 1;
  gSurfaceInfoSlot.window = kOpenWindow;
  FreeLayerSurface(0);
  EXPECT_EQ(L.surfaceVertexCount(), 0u);
  EXPECT_EQ(L.cavityCount, 0);
  EXPECT_EQ(gSurfaceInfoSlot.window, nullptr);
}

TEST_F(Lifecycle, RemoveHydrogensDropsTerminalPseudoGroups) {
  OpenLayers(1, 0);
  LayerRecord& L = gLayer[0];
  const uint32_t flags[] = {kGroupHHT, kGroupAfterHHT | kGroupSelected, 0, kGroupSelected};
  for (uint32_t f : flags) AppendGroup(L).flags = f;
  RemoveHydrogens(0, 0, true);
  ASSERT_EQ(L.groupCount(), 3);
  EXPECT_EQ(L.groups[0]->flags & (kGroupAfterHHT | kGroupSelected), kGroupSelected);
  EXPECT_EQ(L.groups[1]->flags & kGroupSelected, 0u);
  EXPECT_EQ(L.groups[2]->flags & kGroupSelected, kGroupSelected);
  EXPECT_EQ(L.polarHydrogenCount(), 0);
  // Without deleteTerminal only the tables go.
  L.groups[0]->flags |= kGroupHHT;
  RemoveHydrogens(0, 0, false);
  EXPECT_EQ(L.groupCount(), 3);
}

class TemporaryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "talma_quit_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    temp_ = root_ / "temp";
    fs::create_directories(temp_);
    gTempDir = temp_.string();
    savedCounter_ = gLoadLogCounter;
  }
  void TearDown() override {
    gTempDir.clear();
    gLoadLogCounter = savedCounter_;
    fs::remove_all(root_);
  }
  static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
  fs::path root_, temp_;
  int32_t savedCounter_ = 0;
};

TEST_F(TemporaryFiles, QuitEmptiesTheTemporaryFolderOnly) {
  gLoadLogCounter = 2;
  for (const char* name : {"inputlog1.txt", "inputlog2.txt", "temp-000.htm", "tmpunzip.pdb",
                           "talma_cnct_merge.tmp", "name with blanks; rm -rf x", "-rf"})
    Touch(temp_ / name);
  fs::create_directories(temp_ / "keep");
  Touch(temp_ / "keep" / "inner.txt");
  Touch(root_ / "outside.txt");
  fs::create_symlink(root_ / "outside.txt", temp_ / "link");
  EXPECT_EQ(RemoveTemporaryFiles(), 8);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(temp_)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"keep"});
  EXPECT_TRUE(fs::exists(temp_ / "keep" / "inner.txt"));
  EXPECT_TRUE(fs::exists(root_ / "outside.txt"));
}

TEST_F(TemporaryFiles, RefusesEmptyAndRootSettings) {
  Touch(temp_ / "a.txt");
  for (const char* dir : {"", "/", "//"}) {
    gTempDir = dir;
    EXPECT_EQ(RemoveTemporaryFiles(), 0) << dir;
  }
  gTempDir = temp_.string() + "/missing";
  EXPECT_EQ(RemoveTemporaryFiles(), 0);
  EXPECT_TRUE(fs::exists(temp_ / "a.txt"));
}

std::vector<std::string> gQuitCalls;

TEST_F(TemporaryFiles, QuitWritesSettingsClosesTextWindowsAndEmptiesTheFolder) {
  const ModelServices saved = gServices;
  gQuitCalls.clear();
  gUserDir = (root_ / "user").string();
  gServices.WriteRecentFiles = [] { gQuitCalls.push_back("recent " + gPath); };
  gServices.WritePreferences = [](const std::string& path) {
    gQuitCalls.push_back("prefs " + path);
    return 0;
  };
  gServices.TextWindowKind = [](int slot) { return slot == 2 || slot == 5 ? 1 : 0; };
  gServices.CloseTextWindow = [](int slot) { gQuitCalls.push_back("close " + std::to_string(slot)); };
  Touch(temp_ / "inputlog1.txt");
  gLoadLogCounter = 1;
  CleanUpAtQuit();
  gServices = saved;
  gUserDir.clear();
  EXPECT_EQ(gQuitCalls, (std::vector<std::string>{"recent " + (root_ / "user" / "recfiles.ini").string(),
                                                   "prefs " + (root_ / "user" / "Default.prf").string(),
                                                   "close 2", "close 5"}));
  EXPECT_TRUE(fs::is_empty(temp_));
}

}  // namespace
