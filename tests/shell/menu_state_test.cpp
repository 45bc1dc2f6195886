// The menus' enabled items and check marks for 0, 1, 2 and 32 layers,
// read back from the Menu Manager after the refresh.
#include <gtest/gtest.h>

#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/menu_state.h"
#include "support_shell.h"
#include "toolbox/menus.h"

namespace {

// Each test puts layers and settings into the global state, lets UpdateMenuState carry them over
// to the menus, and reads the items back through their menu handles. WithLayers does the first two
// steps for a given number of layers. A test that changes a global afterwards has to call
// UpdateMenuState again before it looks, since the menus keep their earlier state until then.
class MenuStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeShellSandbox("menu_state");
    LoadMenusHeadless();
  }
  // The window slot is global, so an open window left in it would reach the tests that follow.
  void TearDown() override { gDisplayWindowSlot.window = nullptr; }
  // The display window counts as open only when there is a layer; both must be set before the
  // refresh, which reads them.
  static void WithLayers(int count) {
    MakeLayers(count);
    gDisplayWindowSlot.window = count > 0 ? kDisplayWindowOpen : nullptr;
    UpdateMenuState();
  }
  static bool Enabled(int16_t menu, int16_t item) { return IsMenuItemEnabled(GetMenuHandle(menu), item); }
  // A mark is a character, and 0 means that the item has none.
  static bool Checked(int16_t menu, int16_t item) {
    char mark = 0;
    GetItemMark(GetMenuHandle(menu), item, &mark);
    return mark != 0;
  }
};

TEST_F(MenuStateTest, EnabledItemsFollowTheNumberOfLayers) {
  // Item 0 stands for the menu as a whole. At 32 layers the items that would add one (Open,
  // Import, Create Merged Layer) go off, while closing and saving stay on.
  struct Row {
    const char* what;
    int16_t menu, item;
    bool at0, at1, at2, at32;
  } rows[] = {
      {"File > Open PDB File", 129, 1, true, true, true, false},
      {"File > Import", 129, 7, true, true, true, false},
      {"File > Close", 129, 13, false, true, true, true},
      {"File > Close All Layers", 129, 14, false, false, true, true},
      {"File > Save", 129, 18, false, true, true, true},
      {"Save > Layer", 141, 1, false, true, true, true},
      {"Save > Project", 141, 2, false, false, true, true},
      {"Edit > Create Merged Layer", 130, 16, false, false, true, false},
      {"Edit > Undo", 130, 1, false, false, false, false},
      {"Edit menu", 130, 0, true, true, true, true},
      {"Prefs menu", 133, 0, true, true, true, true},
      {"Orlanda menu", 134, 0, true, true, true, true},
      {"Select menu", 135, 0, false, true, true, true},
      {"Build menu", 137, 0, false, true, true, true},
      {"Tools menu", 131, 0, false, true, true, true},
      {"Fit menu", 138, 0, false, true, true, true},
      {"Fit > fits", 138, 3, false, false, true, true},
      {"Display menu", 132, 0, false, true, true, true},
      {"Color menu", 136, 0, false, true, true, true},
      {"Wind menu", 145, 0, false, true, true, true},
      {"Tools > RMS Deviation", 131, 11, false, false, true, true},
      {"Orlanda > Set Current Layer as Reference", 134, 9, false, false, true, true},
  };
  // In the same order as at0 to at32, so that one index picks both the count and its expected
  // column: c = 2 builds 2 layers and reads at2.
  const int counts[] = {0, 1, 2, 32};
  for (int c = 0; c < 4; ++c) {
    WithLayers(counts[c]);
    for (const Row& r : rows) {
      const bool expected[] = {r.at0, r.at1, r.at2, r.at32};
      EXPECT_EQ(Enabled(r.menu, r.item), expected[c]) << r.what << " with " << counts[c] << " layers";
    }
  }
}

TEST_F(MenuStateTest, ChecksFollowTheCurrentLayerAndSettings) {
  WithLayers(2);
  gCurrentLayer = 1;
  // Hydrogens are set on layer 1 and later cleared on layer 0 only. Layer 1 keeps its flag, so the
  // mark that disappears at the end shows that the current layer decides.
  gLayer[1].flags |= kLayerShowHydrogens;
  gLayer[1].flags &= ~kLayerCaTrace;
  gSlabOn = 1;
  // The kind is also the item number in menu 51: 3 marks item 3 and leaves item 1 unmarked.
  gLabelKind = 3;
  UpdateMenuState();
  EXPECT_TRUE(Checked(132, 15));   // Show Hydrogens
  EXPECT_FALSE(Enabled(132, 15));  // ...but no polar hydrogens to show
  EXPECT_FALSE(Checked(132, 9));   // CA trace
  EXPECT_TRUE(Checked(132, 5));    // Slab
  EXPECT_TRUE(Checked(51, 3));
  EXPECT_FALSE(Checked(51, 1));
  gCurrentLayer = 0;
  gLayer[0].flags &= ~kLayerShowHydrogens;
  UpdateMenuState();
  EXPECT_FALSE(Checked(132, 15));
}

TEST_F(MenuStateTest, UndoAndRedoFollowTheRecordedKinds) {
  WithLayers(1);
  // Kind 0 means nothing to undo; a kind other than 0, here 3, enables its item.
  gUndoKind = 0;
  gRedoKind = 3;
  UpdateMenuState();
  EXPECT_FALSE(Enabled(130, 1));
  EXPECT_TRUE(Enabled(130, 2));
}

}  // namespace
