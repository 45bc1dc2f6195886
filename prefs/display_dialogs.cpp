// The display and rendering dialogs (DLOG 129, 130, 133, 134, 136, 137,
// 145, 147, 161).
//
// Departures from the classic dialogs:
// + Cancel changes nothing: a background colour picked in the Solid 3D or
//   Colors dialog, and a label colour picked in the Labels dialog, take
//   effect on OK only;
// + numbers are read strictly and against the limits table; the clamps the
//   dialogs always had stay (a width below 200 becomes 200 and blinks, a
//   view angle is kept within 1..179, smoothness at most 13, an alpha-carbon
//   size at least 100 %, dot densities at most 13, at most 3 decimals, at
//   most 21 ribbon strands and at least 1);
// + the display window's pixel budget is the GL's largest viewport instead
//   of free memory, and the window is never made larger than the screen.
#include "prefs/display_dialogs.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/dialog_runner.h"
#include "prefs/display_limits.h"
#include "prefs/pref_format.h"
#include "prefs/settings_effects.h"
#include "toolbox/events.h"
#include "ui/dialog_utils.h"
#include "view/display_window.h"

namespace {

// Working copies of the colours while a dialog is open.
RGBColor gWorkingBackground;
RGBColor gWorkingLabelColor;
RGBColor gWorkingMeasureColor;
// Buttons 6 to 23 of DLOG 145 write here as hit - 6, so the table needs at least 18 entries.
// RunColorsDialog refills it on each opening, so picks left from a cancelled dialog do not come
// back.
RGBColor gWorkingUserColors[kUserColorCount];
// Entry i belongs to colour button 63 + i of DLOG 147 and to r.colors[i]. FillRibbonsDialog loads
// all nine and ApplyRibbonsDialog stores them back, so Apply must not run without a Fill before
// it.
RGBColor gWorkingRibbonColors[9];

// A value read into a field reader's 64-bit slot, then narrowed.
template <typename T>
T Narrow(int64_t v) {
  return static_cast<T>(v);
}

// --- DLOG 129 -------------------------------------------------------------------------

struct DisplayWindowState {
  int64_t budget = 0;
  int32_t lastWidth = 0;
  int32_t lastHeight = 0;
};
DisplayWindowState gDisplayState;

// Adds up the groups of layers 0 to gLastLayer, never reading past kMaxLayers. With a single layer
// the window title leads the text, as in "title: 120 groups"; with more layers it reads "Molecules
// have: 120 groups".
std::string GroupCountText() {
  long groups = 0;
  for (int layer = 0; layer <= gLastLayer && layer < kMaxLayers; ++layer) groups += gLayer[layer].groupCount();
  std::string owner = gLastLayer == 0 ? gDisplayWindowSlot.title : "Molecules have";
  return owner + ": " + std::to_string(groups) + " groups";
}

void ShowBudgetWarning(DialogPtr d) {
  // Works from the remembered sides, not the fields, so a half-typed number leaves the last valid
  // size in force. One side is widened before multiplying because 65536 x 65536 no longer fits in
  // 32 bits. An image exactly as large as the budget shows no warning.
  const int64_t pixels = static_cast<int64_t>(gDisplayState.lastWidth) * gDisplayState.lastHeight;
  if (gDisplayState.budget < pixels) {
    ShowDialogItem(d, 16);
  } else {
    HideDialogItem(d, 16);
  }
}

// A field's whole number, or nothing while its text is not one (the user
// is still typing, or typed something OK will refuse).
std::optional<int32_t> FieldNumber(DialogPtr d, int16_t item) {
  int64_t v = 0;
  // The range is tested before the cast, so a number too large for 32 bits counts as no number
  // instead of wrapping to some other value.
  if (!ParseWholeNumber(GetDialogItemCString(d, item), v) || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

// After every hit: the other side follows a new width or height while the
// proportions are kept (in the ratio of the stored size), the separation
// follows the width while it is adjusted, and the warning picture shows
// while the image is larger than the budget. A side changed here counts as
// seen, so a typed width is never changed back by the rounding of its
// height.
void DisplayWindowHit(DialogPtr d, int16_t hit) {
  const std::optional<int32_t> width = FieldNumber(d, 4);
  // Both stored sides serve as divisors below, so a zero or negative one turns the coupling off
  // and the fields are only recorded.
  if (GetDialogItemCheck(d, 14) && gDisplayWidth > 0 && gDisplayHeight > 0) {
    if (width && *width != gDisplayState.lastWidth) {
      // With a stored size of 800 x 600, typing 1000 gives 1000 * 600 / 800 = 750. The product is
      // made in 64 bits and the division drops the fraction.
      const auto height = static_cast<int32_t>(int64_t(*width) * gDisplayHeight / gDisplayWidth);
      SetDialogItemNumber(height, d, 5);
      gDisplayState.lastWidth = *width;
      gDisplayState.lastHeight = height;
    }
    // The height is read again because the branch above may just have written it. With 800 x 600
    // stored, a typed width of 1001 gives 750 (from 750.75); as 750 is already in lastHeight, this
    // branch stays idle. Otherwise 750 * 800 / 600 would turn the 1001 into 1000.
    const std::optional<int32_t> height = FieldNumber(d, 5);
    if (height && *height != gDisplayState.lastHeight) {
      const auto newWidth = static_cast<int32_t>(int64_t(*height) * gDisplayWidth / gDisplayHeight);
      SetDialogItemNumber(newWidth, d, 4);
      gDisplayState.lastHeight = *height;
      gDisplayState.lastWidth = newWidth;
    }
  } else {
    // Sides are recorded even while they are independent. A size already recorded here is not
    // taken for a new edit when item 14 is checked later, so checking it does not rescale the
    // fields by itself.
    if (width) gDisplayState.lastWidth = *width;
    if (const std::optional<int32_t> height = FieldNumber(d, 5)) gDisplayState.lastHeight = *height;
  }
  // A hit on the proportions box itself leaves the separation alone. The ratio is taken from the
  // stored settings, not from the field, so rounding does not build up over many hits: with width
  // 800 and separation 40 stored, a width of 1000 gives 1000 * 40 / 800 = 50.
  if (hit != 14 && GetDialogItemCheck(d, 15) && gDisplayWidth > 0)
    SetDialogItemNumber(static_cast<int32_t>(int64_t(gDisplayState.lastWidth) * gStereoSeparation / gDisplayWidth), d,
                        12);
  ShowBudgetWarning(d);
}

// The width field after a width below 200: "200", selected, deselected and
// selected again, 15 ticks each, so the change catches the eye.
void BlinkWidthField(DialogPtr d) {
  SetDialogItemNumber(kMinDisplayWidth, d, 4);
  uint32_t ticks = 0;
  SelectWholeField(d, 4);
  DrawDialog(d);
  Delay(15, &ticks);
  SelectDialogItemText(d, 4, 0, 0);
  DrawDialog(d);
  Delay(15, &ticks);
  SelectWholeField(d, 4);
  DrawDialog(d);
  Delay(15, &ticks);
}

// --- DLOG 145, 137: colour buttons -------------------------------------------------------

constexpr const char* kChooseColor = "Choose a new color";

}  // namespace

// --- DLOG 129 "Display Window Attributes" ------------------------------------------------

int64_t DisplayPixelBudget() {
  GLint dims[2] = {0, 0};
  // glGetIntegerv needs a current context. Without one the zeros stay in dims, and the next line
  // replaces both sides, giving 4096 x 4096 = 16,777,216 pixels. A single side that is not
  // positive also replaces both.
  if (DisplayContextReady()) glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
  if (dims[0] <= 0 || dims[1] <= 0) dims[0] = dims[1] = 4096;
  return static_cast<int64_t>(dims[0]) * static_cast<int64_t>(dims[1]);
}

void FillDisplayWindowDialog(DialogPtr d) {
  SetDialogItemNumber(gDisplayWidth, d, 4);
  SetDialogItemNumber(gDisplayHeight, d, 5);
  // Item 6 takes whole degrees only, so a stored 45.6 shows as 46, and pressing OK without
  // touching the field stores 46.
  SetDialogItemNumber(static_cast<int32_t>(std::lround(gFieldOfView)), d, 6);
  SetDialogItemNumber(gVdwDotDensity, d, 7);
  SetDialogItemNumber(gSurfaceDotDensity, d, 8);
  // gSlabDepth is the distance from the slab's centre to either face, while the dialog shows the
  // full thickness. ApplyDisplayWindowDialog halves the number again, and the two must stay in
  // step.
  SetDialogItemReal(gSlabDepth * 2, d, 9);
  SetDialogItemReal(gInspectRadius, d, 10);
  SetDialogItemReal(gStereoAngle, d, 11);
  SetDialogItemNumber(gStereoSeparation, d, 12);
  SetChecks(d, {13, 14, 15}, {gStrictStereoSeparation != 0, gMaintainProportions != 0, gAdjustStereoSeparation != 0});
  // The warning starts hidden whatever the size; ShowBudgetWarning makes the decision from the
  // first hit on.
  HideDialogItem(d, 16);
  SelectWholeField(d, 4);
}

// Reads every field into locals first and returns before touching any setting if one was refused.
// What follows the ok() test can no longer fail; it only clamps and stores.
bool ApplyDisplayWindowDialog(DialogPtr d) {
  FieldReader r(d);
  int64_t width = 0, height = 0, angle = 0, vdw = 0, surface = 0, separation = 0;
  double slab = 0, inspect = 0, stereoAngle = 0;
  r.WholeIn(4, width, "Image Width (pixels)", -kMaxDisplaySize, kMaxDisplaySize);
  r.WholeIn(5, height, "Image Height (pixels)", -kMaxDisplaySize, kMaxDisplaySize);
  r.WholeIn(6, angle, "View Angle (\xC2\xB0)", INT32_MIN, INT32_MAX);
  r.WholeIn(7, vdw, "VDW Dot Density (1..12)", 1, INT32_MAX);
  r.WholeIn(8, surface, "Surface Dot Density (1..12)", 1, INT32_MAX);
  // The table's limits apply to the stored half depth, so both ends are doubled to match the full
  // thickness in item 9: limits of 1 to 50 would become 2 to 100. The result is dereferenced at
  // once, so the table must keep an entry for gSlabDepth.
  const SettingLimit slabLimit = *FindSettingLimit(&gSlabDepth);
  RealRange slabRange;
  slabRange.minimum = slabLimit.min * 2;
  slabRange.maximum = slabLimit.max * 2;
  r.RealIn(9, slab, "Slab depth (\xC3\x85)", slabRange);
  r.Real(10, inspect, &gInspectRadius);
  r.Real(11, stereoAngle, &gStereoAngle, "Stereo View Rotation (\xC2\xB0)");
  r.WholeIn(12, separation, "Stereo Separation (pixels)", 0, kMaxDisplaySize);
  // The range above lets negative heights through, and only the magnitude counts: -600 is stored
  // as 600, while 0 is refused here.
  if (r.ok() && std::abs(height) < kMinDisplayHeight) r.Refuse(5, "\"Image Height (pixels)\" must be at least 1.");
  if (!r.ok()) return false;

  // Stored ahead of the width correction because that step tests gMaintainProportions and has to
  // see the box as it is now, not as it was when the dialog opened.
  gMaintainProportions = static_cast<uint8_t>(GetDialogItemCheck(d, 14));
  gAdjustStereoSeparation = static_cast<uint8_t>(GetDialogItemCheck(d, 15));
  // Negative widths land here too and become 200. The height is rescaled from the old stored size,
  // so this must run before gDisplayWidth and gDisplayHeight are overwritten: with 800 x 600
  // stored, a typed 100 gives 200 and 200 * 600 / 800 = 150.
  if (width < kMinDisplayWidth) {
    BlinkWidthField(d);
    width = kMinDisplayWidth;
    if (gMaintainProportions && gDisplayWidth > 0) {
      height = int64_t(kMinDisplayWidth) * gDisplayHeight / gDisplayWidth;
      SetDialogItemNumber(static_cast<int32_t>(height), d, 5);
    }
  }
  gStrictStereoSeparation = static_cast<uint8_t>(GetDialogItemCheck(d, 13));
  gDisplayWidth = static_cast<int32_t>(std::abs(width));
  // The lower bound matters again after the rescaling above, which can round down to nothing: a
  // stored 2000 x 5 gives 200 * 5 / 2000 = 0.
  gDisplayHeight = static_cast<int32_t>(std::clamp<int64_t>(std::abs(height), kMinDisplayHeight, kMaxDisplaySize));
  // The reader accepts any 32-bit angle and the limit is applied here, so 0 becomes 1 and 200
  // becomes 179 without a message.
  gFieldOfView = static_cast<double>(std::clamp<int64_t>(angle, 1, 179));
  gVdwDotDensity = static_cast<int32_t>(std::min<int64_t>(vdw, 13));
  gSurfaceDotDensity = static_cast<int32_t>(std::min<int64_t>(surface, 13));
  gSlabDepth = slab / 2;
  gInspectRadius = inspect;
  // Both planes are derived from the centre and the half depth, so they are recomputed once the
  // new gSlabDepth is in place. With centre 0, a typed thickness of 30 puts them at -15 and 15.
  gSlabNear = gSlabCenter - gSlabDepth;
  gSlabFar = gSlabCenter + gSlabDepth;
  gStereoAngle = stereoAngle;
  // The separation may take up at most half of the new image width, so gDisplayWidth must be set
  // first: at 800 pixels, a typed 500 becomes 400.
  gStereoSeparation = static_cast<int32_t>(std::min<int64_t>(separation, gDisplayWidth / 2));
  gUndoKind = gRedoKind = 0;
  ApplyDisplaySize(gDisplayWidth, gDisplayHeight);
  return true;
}

int RunDisplayWindowDialog(int64_t budget) {
  ParamText(GroupCountText(), "", "", "");
  SettingsDialog dialog(kDisplayWindowDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  gDisplayState.budget = budget;
  // Starting from the stored size, which is also what the fields show, keeps the first hit from
  // being mistaken for an edit of the width or height.
  gDisplayState.lastWidth = gDisplayWidth;
  gDisplayState.lastHeight = gDisplayHeight;
  FillDisplayWindowDialog(d);
  DialogLoop loop;
  loop.toggles = {13, 14, 15};
  loop.onHit = [d](int16_t hit) { DisplayWindowHit(d, hit); };
  // Hits other than 1 pass straight through, so Cancel ends the dialog without reading a field. OK
  // ends it only when the apply step returns true. The other dialogs with an apply function use
  // the same rule.
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyDisplayWindowDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 130 "Solid 3D rendering parameters:" --------------------------------------------

void FillSolid3DDialog(DialogPtr d) {
  SetRadioChoice(d, {13, 14, 15}, gRenderEye);
  // Item numbers and values are matched by position, so the two lists must be edited together: the
  // fifth item, 39, goes with the fifth value, gCarbonsLikeBonds.
  SetChecks(d, {17, 16, 18, 10, 39, 38, 11},
            {gUseMeshes != 0, gSolidInMotion != 0, gDottedHBonds != 0, gShowAtoms != 0, gCarbonsLikeBonds != 0,
             gCaSizeOthers != 0, gKeepAtomProportions != 0});
  SetDialogItemReal(gLineWidth, d, 40);
  SetDialogItemReal(gBondRadius, d, 4);
  SetDialogItemReal(gHBondRadius, d, 5);
  SetDialogItemNumber(gBondSmoothness, d, 6);
  SetDialogItemReal(gAtomRadius, d, 7);
  SetDialogItemNumber(gCaSizePercent, d, 35);
  SetDialogItemNumber(gAtomSmoothness, d, 8);
  SetDialogItemNumber(gSpaceFillSmoothness, d, 9);
  // Loads the colour that item 12 edits and ApplySolid3DDialog stores. Without it, OK would apply
  // whatever colour the last dialog left in the shared working copy.
  gWorkingBackground = gBackgroundColor;
  SelectWholeField(d, 40);
}

bool ApplySolid3DDialog(DialogPtr d) {
  FieldReader r(d);
  double lineWidth = 0, bondRadius = 0, hbondRadius = 0, atomRadius = 0;
  int64_t bondSmooth = 0, atomSmooth = 0, caSize = 0, spaceFill = 0;
  r.Real(40, lineWidth, &gLineWidth);
  r.Real(4, bondRadius, &gBondRadius);
  r.Real(5, hbondRadius, &gHBondRadius);
  r.WholeIn(6, bondSmooth, "Smoothness (1..13)", 1, INT32_MAX);
  r.Real(7, atomRadius, &gAtomRadius);
  // Low values are let through on purpose of the clamp below, which raises anything under 100 to
  // 100; only a size above 1000 is refused.
  r.WholeIn(35, caSize, "Alpha Carbons size (relative to other C)", INT32_MIN, 1000);
  r.WholeIn(8, atomSmooth, "Atoms Smoothness (1..13)", 1, INT32_MAX);
  r.Whole(9, spaceFill, &gSpaceFillSmoothness);
  if (!r.ok()) return false;
  const int eye = GetRadioChoice(d, {13, 14, 15});
  // A negative choice means no button of the group is on, and the stored eye is then kept. The
  // label notation and the ribbon shapes are handled in the same way.
  if (eye >= 0) gRenderEye = eye;
  gUseMeshes = static_cast<uint8_t>(GetDialogItemCheck(d, 17));
  gSolidInMotion = static_cast<uint8_t>(GetDialogItemCheck(d, 16));
  gDottedHBonds = static_cast<uint8_t>(GetDialogItemCheck(d, 18));
  gShowAtoms = static_cast<uint8_t>(GetDialogItemCheck(d, 10));
  gCarbonsLikeBonds = static_cast<uint8_t>(GetDialogItemCheck(d, 39));
  gCaSizeOthers = static_cast<uint8_t>(GetDialogItemCheck(d, 38));
  gKeepAtomProportions = static_cast<uint8_t>(GetDialogItemCheck(d, 11));
  gLineWidth = static_cast<float>(lineWidth);
  gBondRadius = bondRadius;
  gHBondRadius = hbondRadius;
  // Atoms are never stored smaller than the bonds that meet in them: bond radius 0.3 with atom
  // radius 0.2 stores 0.3 for both.
  gAtomRadius = std::max(atomRadius, bondRadius);
  gBondSmoothness = static_cast<int32_t>(std::min<int64_t>(bondSmooth, 13));
  gAtomSmoothness = static_cast<int32_t>(std::min<int64_t>(atomSmooth, 13));
  gCaSizePercent = static_cast<int32_t>(std::max<int64_t>(caSize, 100));
  gSpaceFillSmoothness = Narrow<int32_t>(spaceFill);
  ApplyBackgroundColor(gWorkingBackground);
  gRedrawFlags |= kRedrawDisplay;
  return true;
}

int RunSolid3DDialog() {
  ParamText("Solid 3D rendering parameters:", "", "", "");
  SettingsDialog dialog(kSolid3DDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillSolid3DDialog(d);
  DialogLoop loop;
  loop.toggles = {10, 11, 16, 17, 18, 38, 39};
  loop.radioGroups = {{13, 14, 15}};
  loop.onHit = [](int16_t hit) {
    if (hit == 12) PickWorkingColor("New Background", gWorkingBackground);
  };
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplySolid3DDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// a, b and c supply the starting numbers and are written only after OK, all three together; on
// Cancel, or if the dialog cannot be made, they keep their values.
int RunThreeNumbersDialog(const std::string& title, int16_t& a, int16_t& b, int16_t& c) {
  ParamText(title, "", "", "");
  SettingsDialog dialog(kSolid3DDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  // A title shorter than two characters matches neither letter, so items 12 to 14 are hidden and 8
  // and 9 stay editable. The comparison is case-sensitive.
  if (title.size() < 2 || title[1] != 'R')
    for (int16_t item : {12, 13, 14}) HideDialogItem(d, item);
  if (title.size() >= 2 && title[1] == 'E') {
    for (int16_t item : {8, 9}) {
      Rect box = GetDialogItemRect(d, item);
      // Only the item's type changes; its own rectangle is handed back so that it stays in place.
      // The numbers are filled in afterwards and still read on OK, so b and c come back as they
      // were.
      SetDialogItem(d, item, kStaticTextDialogItem | kItemDisableBit, &box);
    }
  }
  SetDialogItemNumber(a, d, 7);
  SetDialogItemNumber(b, d, 8);
  SetDialogItemNumber(c, d, 9);
  SelectWholeField(d, 7);
  int64_t values[3] = {a, b, c};
  DialogLoop loop;
  loop.accept = [&](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    // The limits are those of int16_t, which makes the narrowing after the loop exact. The title
    // doubles as the field name given to the reader.
    r.WholeIn(7, values[0], title, INT16_MIN, INT16_MAX);
    r.WholeIn(8, values[1], title, INT16_MIN, INT16_MAX);
    r.WholeIn(9, values[2], title, INT16_MIN, INT16_MAX);
    return r.ok();
  };
  if (dialog.Run(loop) != 1) return 1;
  a = Narrow<int16_t>(values[0]);
  b = Narrow<int16_t>(values[1]);
  c = Narrow<int16_t>(values[2]);
  return 0;
}

// --- DLOG 133 "Real Time Display Preferences" ------------------------------------------------

void FillRealTimeDialog(DialogPtr d) {
  // Item 11 has no setting behind it: it starts cleared and is not read on OK. The remaining items
  // pair with the values by position.
  SetChecks(d, {11, 8, 7, 9, 12, 13, 10, 14},
            {false, gRealTimeSideChains != 0, gRealTimeHydrogens != 0, gRealTimeStereo != 0, gRealTimeHBonds != 0,
             gRealTimeLabels != 0, gRealTimeDensity != 0, gUpdateHBondsWhileMoving != 0});
  SetDialogItemNumber(gRealTimeLineLimit, d, 5);
  SetDialogItemNumber(gRealTimeGroupStride, d, 6);
  SelectWholeField(d, 5);
}

bool ApplyRealTimeDialog(DialogPtr d) {
  FieldReader r(d);
  int64_t limit = 0, stride = 0;
  r.Whole(5, limit, &gRealTimeLineLimit, "lines to display");
  r.WholeIn(6, stride, "draw only one group out of", INT32_MIN, 65535);
  if (!r.ok()) return false;
  gRealTimeSideChains = static_cast<uint8_t>(GetDialogItemCheck(d, 8));
  gRealTimeHydrogens = static_cast<uint8_t>(GetDialogItemCheck(d, 7));
  gRealTimeStereo = static_cast<uint8_t>(GetDialogItemCheck(d, 9));
  gRealTimeHBonds = static_cast<uint8_t>(GetDialogItemCheck(d, 12));
  gRealTimeLabels = static_cast<uint8_t>(GetDialogItemCheck(d, 13));
  gRealTimeDensity = static_cast<uint8_t>(GetDialogItemCheck(d, 10));
  gUpdateHBondsWhileMoving = static_cast<uint8_t>(GetDialogItemCheck(d, 14));
  // The setting means one group drawn out of this many, so zero and negative entries become 1,
  // which draws every group. Entries above 65535 were refused by the reader.
  gRealTimeGroupStride = static_cast<int32_t>(std::max<int64_t>(stride, 1));
  gDrawDirect = 0;
  gRealTimeLineLimit = Narrow<int32_t>(limit);
  return true;
}

int RunRealTimeDialog() {
  SettingsDialog dialog(kRealTimeDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  gDrawDirect = 0;
  FillRealTimeDialog(d);
  DialogLoop loop;
  loop.toggles = {7, 8, 9, 10, 12, 13, 14};
  loop.onHit = [d](int16_t hit) {
    // Turning hydrogens on also turns side chains on. The link works one way: clearing item 7
    // leaves item 8 as it is, and item 8 can still be cleared on its own.
    if (hit == 7 && GetDialogItemCheck(d, 7)) SetDialogItemCheck(d, 8, true);
  };
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyRealTimeDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 134 "Lights" ----------------------------------------------------------------

void FillLightsDialog(DialogPtr d) {
  for (int n = 0; n < kLightCount; ++n) {
    // Each light takes nine item numbers, starting at 4 + 9n. For n = 1 the enabled box is 13, the
    // position fields are 14 to 16, the intensity is 17 and the shadow box is 18.
    const int16_t k = static_cast<int16_t>(9 * n);
    const LightSource& light = gLights[n];
    SetDialogItemCheck(d, 4 + k, light.enabled != 0);
    SetDialogItemReal(light.x, d, 5 + k);
    SetDialogItemReal(light.y, d, 6 + k);
    SetDialogItemReal(light.z, d, 7 + k);
    SetDialogItemReal(light.intensity, d, 8 + k);
    SetDialogItemCheck(d, 9 + k, light.castShadows != 0);
  }
  SelectWholeField(d, 5);
}

bool ApplyLightsDialog(DialogPtr d) {
  FieldReader r(d);
  // The numbers wait here until the fields of all the lights have been accepted. Storing them
  // light by light would leave the first ones changed when a later field is refused.
  double values[kLightCount][4] = {};
  for (int n = 0; n < kLightCount; ++n) {
    const int16_t k = static_cast<int16_t>(9 * n);
    LightSource& light = gLights[n];
    r.Real(5 + k, values[n][0], &light.x, "Position (\xC3\x85)");
    r.Real(6 + k, values[n][1], &light.y, "Position (\xC3\x85)");
    r.Real(7 + k, values[n][2], &light.z, "Position (\xC3\x85)");
    r.Real(8 + k, values[n][3], &light.intensity, "Intensity");
  }
  if (!r.ok()) return false;
  for (int n = 0; n < kLightCount; ++n) {
    const int16_t k = static_cast<int16_t>(9 * n);
    LightSource& light = gLights[n];
    light.enabled = static_cast<uint8_t>(GetDialogItemCheck(d, 4 + k));
    light.x = static_cast<float>(values[n][0]);
    light.y = static_cast<float>(values[n][1]);
    light.z = static_cast<float>(values[n][2]);
    light.intensity = static_cast<float>(values[n][3]);
    light.castShadows = static_cast<uint8_t>(GetDialogItemCheck(d, 9 + k));
  }
  gRedrawFlags |= kRedrawDisplay;
  return true;
}

int RunLightsDialog() {
  SettingsDialog dialog(kLightsDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillLightsDialog(d);
  DialogLoop loop;
  // The enabled boxes (4, 13, 22) and the shadow boxes (9, 18, 27) written out for three lights.
  // The list does not follow kLightCount or the step of nine, so it must be changed along with
  // them.
  loop.toggles = {4, 13, 22, 9, 18, 27};
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyLightsDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 136 "Stereoscopic View Settings" ------------------------------------------------

void FillStereoDialog(DialogPtr d) {
  SetDialogItemCheck(d, 4, gRealTimeStereo != 0);
  // Two boxes stand for the values 0 and 1 of one setting, which is why they form a flip pair in
  // RunStereoDialog and are not plain toggles. Any other stored value leaves both clear, and
  // ApplyStereoDialog then keeps that value.
  SetDialogItemCheck(d, 5, gStereoHardware == 0);
  SetDialogItemCheck(d, 6, gStereoHardware == 1);
  SetDialogItemReal(gStereoAngle, d, 7);
  SetDialogItemNumber(gStereoSeparation, d, 8);
  SetDialogItemCheck(d, 9, gStrictStereoSeparation != 0);
  SetDialogItemReal(gStereoAngleHardware, d, 10);
  SetDialogItemNumber(gStereoVerticalOffset, d, 11);
  SelectWholeField(d, 7);
}

bool ApplyStereoDialog(DialogPtr d) {
  FieldReader r(d);
  double angle = 0, hardwareAngle = 0;
  int64_t separation = 0, offset = 0;
  r.Real(7, angle, &gStereoAngle);
  r.Whole(8, separation, &gStereoSeparation);
  r.Real(10, hardwareAngle, &gStereoAngleHardware);
  r.Whole(11, offset, &gStereoVerticalOffset);
  if (!r.ok()) return false;
  gRealTimeStereo = static_cast<uint8_t>(GetDialogItemCheck(d, 4));
  gStrictStereoSeparation = static_cast<uint8_t>(GetDialogItemCheck(d, 9));
  // The angle, the separation and the strict flag are also edited by DLOG 129, and gRealTimeStereo
  // by DLOG 133. Each dialog refills from the settings when it opens, so the last OK wins.
  gStereoAngle = angle;
  gStereoSeparation = Narrow<int32_t>(separation);
  gStereoAngleHardware = hardwareAngle;
  gStereoVerticalOffset = Narrow<int32_t>(offset);
  if (GetDialogItemCheck(d, 5)) {
    gStereoHardware = 0;
  } else if (GetDialogItemCheck(d, 6)) {
    gStereoHardware = 1;
  }
  return true;
}

int RunStereoDialog() {
  SettingsDialog dialog(kStereoDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillStereoDialog(d);
  DialogLoop loop;
  loop.toggles = {4, 9};
  loop.flipPairs = {{5, 6}};
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyStereoDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 137 "Labels Settings" -------------------------------------------------------------

int RunLabelsDialog() {
  SettingsDialog dialog(kLabelsDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  // One list serves to set, group and read the buttons. Its order ties each button to a
  // gLabelNotation value, so reordering it would change what stored values mean.
  const std::vector<int16_t> notation = {13, 14, 15, 16, 17, 18, 19};
  SetRadioChoice(d, notation, gLabelNotation);
  SetDialogItemNumber(gLabelTextSize, d, 9);
  SetDialogItemNumber(gMeasureTextSize, d, 22);
  SetDialogItemNumber(gMeasureDecimals, d, 24);
  // Both colours are loaded before the loop because OK stores both, whether or not their buttons
  // were used.
  gWorkingLabelColor = gLabelColor;
  gWorkingMeasureColor = gMeasureColor;
  SelectWholeField(d, 9);
  DialogLoop loop;
  loop.radioGroups = {notation};
  loop.onHit = [](int16_t hit) {
    if (hit == 10) PickWorkingColor(kChooseColor, gWorkingLabelColor);
    if (hit == 25) PickWorkingColor(kChooseColor, gWorkingMeasureColor);
  };
  // Captures by reference, which holds because d and notation live in this function until the loop
  // has ended.
  loop.accept = [&](int16_t hit) {
    if (hit != 1) return true;
    FieldReader r(d);
    int64_t size = 0, measureSize = 0, decimals = 0;
    r.Whole(9, size, &gLabelTextSize);
    r.Whole(22, measureSize, &gMeasureTextSize);
    // Fewer than 1 decimal is refused, while too many are cut further down: a typed 7 is stored as
    // 3.
    r.WholeIn(24, decimals, "Nb decimals", 1, INT32_MAX);
    if (!r.ok()) return false;
    const int choice = GetRadioChoice(d, notation);
    if (choice >= 0) gLabelNotation = choice;
    gLabelTextSize = Narrow<int32_t>(size);
    gMeasureTextSize = Narrow<int32_t>(measureSize);
    gMeasureDecimals = static_cast<int32_t>(std::min<int64_t>(decimals, 3));
    gMeasureColor = gWorkingMeasureColor;
    ApplyLabelColor(gWorkingLabelColor);
    return true;
  };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 145 "Molecule Color Settings" -----------------------------------------------------

int RunColorsDialog() {
  SettingsDialog dialog(kColorsDialogId);
  if (!dialog.ok()) return 1;
  for (int i = 0; i < kUserColorCount; ++i)
    gWorkingUserColors[i] = static_cast<size_t>(i) < gUserColors.size() ? gUserColors[i] : RGBColor{};
  gWorkingBackground = gBackgroundColor;
  DialogLoop loop;
  loop.onHit = [](int16_t hit) {
    if (hit >= 6 && hit <= 23) PickWorkingColor(kChooseColor, gWorkingUserColors[hit - 6]);
    if (hit == 28) PickWorkingColor(kChooseColor, gWorkingBackground);
  };
  const int16_t end = dialog.Run(loop);
  // This dialog has no fields that could be refused, so it needs no accept step: the working
  // colours are stored once the loop has ended with OK.
  if (end != 1) return 1;
  gUserColors.assign(gWorkingUserColors, gWorkingUserColors + kUserColorCount);
  ApplyBackgroundColor(gWorkingBackground);
  // The hook may be unset and is tested first. It runs last, when the new colours and background
  // are already stored.
  if (gModalDisplayHooks.recreateGlContext) gModalDisplayHooks.recreateGlContext();
  return 0;
}

// --- DLOG 147 "Ribbons Preferences:" ----------------------------------------------------------

namespace {

// Position i links this check box, useColor[i] and colour button 63 + i. For i = 4 that is box 23
// and button 67.
const int16_t kRibbonUseItems[9] = {14, 15, 16, 22, 23, 24, 30, 31, 32};
// In this list and the two below, the order of the buttons ties each one to a stored shape value,
// so fill and apply must share the same list.
const std::vector<int16_t> kHelixShapes = {18, 19, 20, 21};
const std::vector<int16_t> kStrandShapes = {26, 27, 28, 29};
const std::vector<int16_t> kCoilShapes = {33, 34, 35, 36};

}  // namespace

void FillRibbonsDialog(DialogPtr d) {
  const RibbonSettings& r = *gRibbonSettings;
  SetDialogItemNumber(r.strandCount, d, 5);
  SetDialogItemNumber(r.motionStrandCount, d, 6);
  SetDialogItemCheck(d, 7, r.solid != 0);
  SetDialogItemCheck(d, 83, r.solidInMotion != 0);
  SetDialogItemNumber(r.quality, d, 85);
  SetDialogItemReal(r.helixWidth, d, 8);
  SetDialogItemReal(r.helixHeight, d, 9);
  SetDialogItemReal(r.strandWidth, d, 10);
  SetDialogItemReal(r.strandHeight, d, 11);
  SetDialogItemReal(r.coilWidth, d, 12);
  SetDialogItemReal(r.coilHeight, d, 13);
  for (int i = 0; i < 9; ++i) SetDialogItemCheck(d, kRibbonUseItems[i], r.useColor[i] != 0);
  SetDialogItemCheck(d, 17, r.helixArrow != 0);
  SetDialogItemCheck(d, 25, r.strandArrow != 0);
  SetDialogItemReal(r.helixArrowWidth, d, 72);
  SetDialogItemReal(r.helixArrowHeight, d, 73);
  SetDialogItemReal(r.strandArrowWidth, d, 74);
  SetDialogItemReal(r.strandArrowHeight, d, 75);
  SetRadioChoice(d, kHelixShapes, r.helixShape);
  SetRadioChoice(d, kStrandShapes, r.strandShape);
  SetRadioChoice(d, kCoilShapes, r.coilShape);
  for (int i = 0; i < 9; ++i) gWorkingRibbonColors[i] = r.colors[i];
  SelectWholeField(d, 5);
}

bool ApplyRibbonsDialog(DialogPtr d) {
  RibbonSettings& rs = *gRibbonSettings;
  FieldReader r(d);
  int64_t strands = 0, motionStrands = 0, quality = 0;
  double sizes[10] = {};
  r.WholeIn(5, strands, "nb Strands", 0, 65535);
  r.WholeIn(6, motionStrands, "During RealTime Rotations", 0, 65535);
  r.Whole(85, quality, &rs.quality);
  // Pairs each size field with the float it sets, so the reading loop and the storing loop cannot
  // drift apart. A new row also means raising the 10 in the array, in sizes and in both loops.
  const struct {
    int16_t item;
    float* setting;
  } fields[10] = {{8, &rs.helixWidth},        {9, &rs.helixHeight},        {10, &rs.strandWidth},
                  {11, &rs.strandHeight},     {12, &rs.coilWidth},         {13, &rs.coilHeight},
                  {72, &rs.helixArrowWidth},  {73, &rs.helixArrowHeight},  {74, &rs.strandArrowWidth},
                  {75, &rs.strandArrowHeight}};
  // The setting's address is passed along, but the number goes into sizes; the floats themselves
  // change only after every field has been accepted.
  for (int i = 0; i < 10; ++i) r.Real(fields[i].item, sizes[i], fields[i].setting);
  if (!r.ok()) return false;
  for (int i = 0; i < 9; ++i) rs.colors[i] = gWorkingRibbonColors[i];
  // The reader lets 0 through and this raises it to 1, while 50 becomes 21. The count used during
  // motion has no lower clamp, so 0 stays 0 there.
  rs.strandCount = static_cast<uint16_t>(std::clamp<int64_t>(strands, 1, 21));
  rs.motionStrandCount = static_cast<uint16_t>(std::min<int64_t>(motionStrands, 21));
  rs.solid = static_cast<uint8_t>(GetDialogItemCheck(d, 7));
  rs.solidInMotion = static_cast<uint8_t>(GetDialogItemCheck(d, 83));
  rs.quality = Narrow<uint16_t>(quality);
  for (int i = 0; i < 10; ++i) *fields[i].setting = static_cast<float>(sizes[i]);
  for (int i = 0; i < 9; ++i) rs.useColor[i] = static_cast<uint8_t>(GetDialogItemCheck(d, kRibbonUseItems[i]));
  rs.helixArrow = static_cast<uint8_t>(GetDialogItemCheck(d, 17));
  rs.strandArrow = static_cast<uint8_t>(GetDialogItemCheck(d, 25));
  for (auto [group, shape] : {std::pair{&kHelixShapes, &rs.helixShape}, std::pair{&kStrandShapes, &rs.strandShape},
                              std::pair{&kCoilShapes, &rs.coilShape}}) {
    const int choice = GetRadioChoice(d, *group);
    if (choice >= 0) *shape = static_cast<uint16_t>(choice);
  }
  gRedrawFlags |= kRedrawDisplay;
  return true;
}

int RunRibbonsDialog() {
  SettingsDialog dialog(kRibbonsDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillRibbonsDialog(d);
  DialogLoop loop;
  // Holds the nine boxes of kRibbonUseItems as well as the solid and arrow boxes. A box added to
  // that table must be added here too, or clicking it will not toggle it.
  loop.toggles = {7, 83, 14, 15, 16, 22, 23, 24, 30, 31, 32, 17, 25};
  loop.radioGroups = {kHelixShapes, kStrandShapes, kCoilShapes};
  loop.onHit = [](int16_t hit) {
    if (hit >= 63 && hit <= 71) PickWorkingColor(kChooseColor, gWorkingRibbonColors[hit - 63]);
  };
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyRibbonsDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 161 "Rock and Roll" ------------------------------------------------------------------

void FillRockAndRollDialog(DialogPtr d) {
  SetDialogItemReal(gRockMaxAngle, d, 6);
  SetDialogItemReal(gRockAngleStep, d, 7);
  SetDialogItemNumber(gRockFrameDelay, d, 8);
  SetDialogItemCheck(d, 9, gRockReverse != 0);
  SelectWholeField(d, 6);
}

bool ApplyRockAndRollDialog(DialogPtr d) {
  FieldReader r(d);
  double maxAngle = 0, step = 0;
  int64_t delay = 0;
  r.Real(6, maxAngle, &gRockMaxAngle);
  r.Real(7, step, &gRockAngleStep);
  r.Whole(8, delay, &gRockFrameDelay);
  // One refused field leaves all four rocking settings as they were, including the reverse box,
  // which is read only after this test.
  if (!r.ok()) return false;
  gRockMaxAngle = maxAngle;
  gRockAngleStep = step;
  gRockFrameDelay = Narrow<int32_t>(delay);
  gRockReverse = static_cast<uint8_t>(GetDialogItemCheck(d, 9));
  return true;
}

int RunRockAndRollDialog() {
  SettingsDialog dialog(kRockAndRollDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillRockAndRollDialog(d);
  DialogLoop loop;
  // The box keeps its own state in the dialog and is read on OK, so no hit handler or working copy
  // is needed.
  loop.toggles = {9};
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyRockAndRollDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}
