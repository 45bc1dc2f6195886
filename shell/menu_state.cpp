// The menu-state refresh. The state is read into a list of Menu Manager
// calls first (a pure function of the program's globals, which tests read
// directly), then the calls are made. With the layer table full (32 layers)
// every command that would load another layer is disabled.
#include "shell/menu_state.h"

#include "model/map_slots.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/toolbar.h"
#include "toolbox/menus.h"

namespace {

// Collects Menu Manager calls as plain records instead of making them. It holds a reference to the
// caller's vector, so that vector must outlive it, and the records stay in the order they were
// added.
class Calls {
 public:
  explicit Calls(std::vector<MenuStateCall>& out) : out_(out) {}
  void Enable(int16_t menu, int16_t item, bool on) {
    out_.push_back({on ? MenuStateCall::kEnable : MenuStateCall::kDisable, menu, item});
  }
  void Enable(int16_t menu, std::initializer_list<int16_t> items, bool on) {
    for (int16_t item : items) Enable(menu, item, on);
  }
  void Check(int16_t menu, int16_t item, bool on) {
    out_.push_back({on ? MenuStateCall::kCheck : MenuStateCall::kUncheck, menu, item});
  }

 private:
  std::vector<MenuStateCall>& out_;
};

// Menu ids.
constexpr int16_t kFile = 129, kOpenSurface = 139, kOpenPotential = 140, kOpenEdm = 11, kDiscard = 150,
                  kSave = 141, kRemoteJob = 13, kEdit = 130, kSelect = 135, kProperty = 144, kBuild = 137,
                  kTools = 131, kFit = 138, kDisplay = 132, kViews = 146, kView = 52, kLabelKind = 51,
                  kColor = 136, kOrlanda = 134, kWind = 145;

// Falls back to one shared empty record when gCurrentLayer is not a loaded layer, so
// ComputeMenuState can read counts and flags without testing for that case each time. The
// reference points into gLayer otherwise; no layer is copied.
const LayerRecord& CurrentLayer() {
  static const LayerRecord empty;
  return IsLoadedLayer(gCurrentLayer) ? gLayer[gCurrentLayer] : empty;
}

}  // namespace

// Works out the state afresh from the globals on each call and changes none of them. Enabling and
// check marks are separate records, so an item that needs both gets two.
std::vector<MenuStateCall> ComputeMenuState() {
  std::vector<MenuStateCall> out;
  Calls c(out);
  // An index, not a count: -1 with no layer, 0 with one, so L > 0 and L >= 1 both mean at least
  // two layers.
  const int L = gLastLayer;
  const bool D = gDisplayWindowSlot.window != nullptr;
  // The test of L comes first so that layer 0 is read only when it is loaded. This looks at the
  // first layer, whereas cur below is the current one.
  const bool G0 = L >= 0 && gLayer[0].groupCount() > 0;
  const bool M0 = !gMapSlots[0].data.empty();
  const LayerRecord& cur = CurrentLayer();
  const bool S = cur.surfaceVertexCount() != 0;
  const bool T = cur.surfaceTriangleCount() != 0;
  const bool A = gAlignSlot.window != nullptr;
  const bool R = gRamaSlot.window != nullptr;
  const bool F = (cur.flags & kLayerFrameMoved) != 0;
  const bool hbonds = cur.hbondCount() != 0;
  const bool hydrogens = cur.polarHydrogenCount() != 0;
  const bool anyLayer = L >= 0;
  const bool twoLayers = L >= 1;
  // With 5 maps open another can still be chosen, with 6 it cannot. OpenMapFileIntoNextSlot makes
  // its own check against kMapSlotCount.
  const bool mapsFree = gMapCount <= 5;
  auto bit = [&](uint32_t flag) { return (cur.flags & flag) != 0; };

  // File
  c.Enable(kFile, 13, anyLayer || gTextWindowCount != 0);
  c.Enable(kFile, 14, twoLayers);
  // The same limit as in OpenMoleculeFile: of 32 slots, L = 30 leaves the last one free and the
  // item enabled, L = 31 means a full table and disables it.
  c.Enable(kFile, 1, L <= kMaxLayers - 2);
  c.Enable(kFile, 7, L <= kMaxLayers - 2);
  c.Enable(kFile, 17, D && G0);
  c.Check(kFile, 17, gSaveOriginalOrientation != 0);
  c.Enable(kFile, {18, 19}, anyLayer);
  // A surface on the current layer is enough by itself; a map counts only while the display window
  // is open.
  c.Enable(kFile, 15, (D && M0) || S);
  // Discard
  c.Enable(kDiscard, 3, D && M0);
  c.Enable(kDiscard, 1, D && S);
  c.Enable(kDiscard, 2, D && M0);
  // Open EDM, Open Surface, Open Potential
  const bool canOpenMap = mapsFree && D && anyLayer;
  c.Enable(kOpenEdm, {1, 2, 3}, canOpenMap);
  c.Enable(kOpenSurface, {1, 2, 3}, canOpenMap);
  c.Enable(kOpenPotential, {1, 2}, canOpenMap);
  // Save
  c.Enable(kSave, {1, 3, 4}, D && G0);
  c.Enable(kSave, 2, D && G0 && L > 0);
  c.Enable(kSave, 6, D && anyLayer && S);
  c.Enable(kSave, 7, D && gMapCount != 0);
  c.Enable(kSave, {9, 13, 14, 16, 17}, D && G0);
  // Items 10 and 11 follow the alignment and Ramachandran windows, not the display window as the
  // other items of this menu do.
  c.Enable(kSave, 10, A && G0);
  c.Enable(kSave, 11, R && G0);
  c.Enable(kSave, 18, D && G0 && gQuickDraw3DDisplay);
  // RemoteJob
  c.Enable(kRemoteJob, {1, 2, 3}, D && G0);

  // Edit
  c.Enable(kEdit, 1, gUndoKind != 0);
  c.Enable(kEdit, 2, gRedoKind != 0);
  c.Enable(kEdit, {4, 5, 6, 7}, false);
  c.Enable(kEdit, {9, 10}, A && L > 0);
  c.Enable(kEdit, {12, 14}, anyLayer);
  c.Enable(kEdit, 13, anyLayer && !gFindText.empty());
  // Needs two layers to start from and a free slot for one more, so L must lie between 1 and 30.
  c.Enable(kEdit, 16, L >= 1 && L <= kMaxLayers - 2);
  c.Enable(kEdit, {17, 18, 20, 21, 22}, anyLayer);

  // Fit
  c.Enable(kFit, 0, anyLayer);
  bool rawLayer = false;
  // One raw-sequence layer anywhere in the table is enough, whichever layer is current.
  for (int i = 0; i <= L && i < kMaxLayers; ++i) rawLayer = rawLayer || (gLayer[i].flags & kLayerRawSequence);
  c.Enable(kFit, 1, rawLayer && L > 0);
  c.Enable(kFit, 9, A && L > 0);
  c.Enable(kFit, {3, 4, 5, 7, 8}, twoLayers);
  c.Enable(kFit, 11, anyLayer && F);
  c.Enable(kFit, 12, twoLayers && F);

  // Select
  c.Enable(kSelect, 0, anyLayer);
  c.Enable(kSelect, {2, 11, 13, 17, 20}, G0);
  c.Enable(kSelect, {4, 19}, G0 && L > 0);
  c.Enable(kSelect, 12, gHasRebuiltGroups != 0);
  c.Enable(kSelect, {14, 15, 21}, A && L > 0);
  // Property
  c.Enable(kProperty, {1, 2, 3, 4}, G0);

  // Build
  c.Enable(kBuild, 0, anyLayer);
  c.Enable(kBuild, 13, anyLayer);
  c.Enable(kBuild, {18, 19}, hydrogens);
  c.Enable(kBuild, 17, hbonds);
  c.Enable(kBuild, 3, M0);

  // Tools
  c.Enable(kTools, 0, anyLayer);
  c.Enable(kTools, {11, 12}, twoLayers);
  c.Enable(kTools, 4, M0);
  c.Enable(kTools, 19, T);
  c.Check(kTools, 25, gMoveCTerminal != 0);

  // Wind
  c.Enable(kWind, 0, anyLayer);
  c.Enable(kWind, 12, gTextWindowCount != 0);
  c.Enable(kWind, 7, M0);
  c.Enable(kWind, 8, T);
  c.Check(kWind, 10, gLinkToolbarToDisplay != 0);

  // Display
  c.Enable(kDisplay, 0, anyLayer);
  c.Check(kDisplay, 5, gSlabOn != 0);
  c.Check(kDisplay, 6, gStereoOn != 0);
  c.Check(kDisplay, 7, gShowAxis != 0);
  c.Check(kDisplay, 9, bit(kLayerCaTrace));
  c.Check(kDisplay, 10, bit(kLayerShowCarbonyl));
  c.Check(kDisplay, 11, bit(kLayerSideChainMode));
  c.Check(kDisplay, 12, bit(kLayerShowSurface));
  c.Check(kDisplay, 13, bit(kLayerShowForces));
  // The mark follows the layer's flag even when the next call disables the item for want of
  // hydrogens.
  c.Check(kDisplay, 15, bit(kLayerShowHydrogens));
  c.Enable(kDisplay, 15, hydrogens);
  c.Check(kDisplay, 16, bit(kLayerShowHBonds));
  c.Enable(kDisplay, 16, hbonds);
  c.Check(kDisplay, 17, bit(kLayerShowHBondDistances));
  c.Enable(kDisplay, 17, hbonds);
  c.Enable(kDisplay, {18, 19}, hbonds);
  c.Check(kDisplay, 21, gQuickDraw3DDisplay != 0);
  c.Check(kDisplay, 22, gDither3D != 0);

  // Label Kind, View, Views
  c.Enable(kLabelKind, 7, cur.labelCount() != 0);
  // Marks the item equal to gLabelKind and clears the other four; a value outside 1 to 5 leaves
  // all five unmarked.
  for (int16_t item = 1; item <= 5; ++item) c.Check(kLabelKind, item, gLabelKind == item);
  // gViewOrientation counts from 0 and the items from 1, so orientation 0 marks item 1 and
  // orientation 5 marks item 6.
  for (int16_t item = 1; item <= 6; ++item) c.Check(kView, item, item == gViewOrientation + 1);
  c.Enable(kViews, 2, cur.savedViewCount() != 0);

  // Color
  if (L < 0) {
    // Without layers the disabled title is enough; the items' states are set again once a layer is
    // loaded.
    c.Enable(kColor, 0, false);
  } else {
    c.Enable(kColor, 0, true);
    c.Enable(kColor, {5, 14}, twoLayers);
    // The target already in force is the one disabled. The last two do not run in step: target 5
    // belongs to item 24 and target 4 to item 25.
    c.Enable(kColor, 21, gColorTarget != 1);
    c.Enable(kColor, 22, gColorTarget != 2);
    c.Enable(kColor, 23, gColorTarget != 3);
    c.Enable(kColor, 24, gColorTarget != 5);
    c.Enable(kColor, 25, gColorTarget != 4);
  }

  // Orlanda
  const bool autoThreading = gModellingSettings && gModellingSettings->autoUpdateThreading;
  const bool autoColor = gModellingSettings && gModellingSettings->autoThreadingColor;
  c.Enable(kOrlanda, 17, false);
  c.Enable(kOrlanda, 2, twoLayers && A);
  c.Enable(kOrlanda, 24, anyLayer);
  c.Enable(kOrlanda, 3, A && L > 0);
  // These two depend on the setting that item 7 shows with its check mark.
  c.Enable(kOrlanda, {5, 6}, A && gDrawIgnoredAsStar);
  c.Enable(kOrlanda, 7, A && L > 0);
  c.Check(kOrlanda, 7, gDrawIgnoredAsStar != 0);
  c.Enable(kOrlanda, {13, 14, 16}, A && L > 0);
  c.Enable(kOrlanda, {25, 18}, twoLayers);
  // Available only while the automatic update, marked on item 20, is off.
  c.Enable(kOrlanda, 21, twoLayers && !autoThreading);
  c.Enable(kOrlanda, 20, twoLayers);
  c.Check(kOrlanda, 20, autoThreading);
  c.Enable(kOrlanda, {22, 9, 10, 11}, twoLayers);
  c.Check(kOrlanda, 22, autoColor);
  return out;
}

// Nothing is remembered between calls, so this has to run again after a change to any global that
// ComputeMenuState reads.
void UpdateMenuState() {
  for (const MenuStateCall& call : ComputeMenuState()) {
    MenuHandle menu = GetMenuHandle(call.menu);
    // GetMenuHandle gives null for a menu that is not in the menu list; its calls are skipped and
    // the rest still go through.
    if (!menu) continue;
    switch (call.op) {
      case MenuStateCall::kEnable: EnableItem(menu, call.item); break;
      case MenuStateCall::kDisable: DisableItem(menu, call.item); break;
      case MenuStateCall::kCheck: CheckItem(menu, call.item, true); break;
      case MenuStateCall::kUncheck: CheckItem(menu, call.item, false); break;
    }
  }
  // Titles enabled or disabled through item 0 show their new state only once the bar is redrawn,
  // so one redraw follows all the calls.
  DrawMenuBar();
}
