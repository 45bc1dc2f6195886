// Start-up state and the defaults of every setting. InitApplicationState
// runs once before any window exists (and again in tests): it allocates the
// settings records, takes the screen size it is given, empties the layer and
// map slots, puts the run-time state into its idle value and sets every
// default; SetDefaultPreferences sets the ones the preferences file keeps,
// which reading that file then overrides.
#include "model/settings.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "model/frames.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/services.h"
#include "model/state.h"
#include "model/window_slots.h"

// Holds the storage for the program's settings and much of its idle state as globals, and the code
// that fills them. Control enters at InitApplicationState, which creates the two settings records,
// stores the screen size, resets the run-time state and then calls SetDefaultPreferences. That
// order matters: SetDefaultPreferences dereferences the two records and lays the window slots out
// from the stored screen and display sizes. The window layout takes its positions from
// DefaultWindowPlace, which can also be asked on its own where a slot belongs. Two steps go
// through gServices, so the hooks installed at that moment decide what they do.
std::vector<RGBColor> gUserColors;
std::vector<int32_t> gColorIndices;
// Both records are null until InitApplicationState creates them. A second run replaces them, so a
// pointer or reference to the old record must not be kept across it.
std::unique_ptr<ModellingSettings> gModellingSettings;
std::unique_ptr<RibbonSettings> gRibbonSettings;
LightSource gLights[kLightCount];
MinimizeStep gCharmmSteps[kMinimizeStepCount];
MinimizeStep gAmberSteps[kMinimizeStepCount];
MinimizeStep gLocalMinimizeSteps[kMinimizeStepCount];
AnnealParams gAnnealParams;

int32_t gScreenWidth = 0;
int32_t gScreenHeight = 0;
int32_t gDisplayWidth = 0;
int32_t gDisplayHeight = 0;

// The initial values in this group are assigned again by InitApplicationState, so a changed
// default has to be changed in both places or it is lost at start-up.
uint8_t gMaintainProportions = 1;
uint8_t gAdjustStereoSeparation = 0;
int32_t gStereoSeparation = 160;
double gStereoAngle = 4.0;
double gCameraDistance = 10.0;
int32_t gVdwDotDensity = 5;
int32_t gSurfaceDotDensity = 4;
double gInspectRadius = 7.5;

// From here to gAmberMaxCycles the initial values are repeated in SetMinimizationDefaults, which
// has the last word at start-up.
int32_t gCharmmConstraintAtoms = 1;
double gCharmmConstraint = 2.0;
double gGromosWeightSelected = 5000;
double gGromosWeightOthers = 50;
int32_t gGromosRestraint = 0;
int32_t gChargeSet = 0;
uint8_t gStopOnDeltaE = 0;
uint8_t gStopOnForce = 0;
double gStopDeltaE = 0.05;
double gStopForce = 10.0;
// Bit mask: 0xEF sets bits 0 to 3 and 5 to 7 and leaves bit 4 (0x10) clear. gEnergyTerms starts
// with the same mask but is a separate setting.
uint32_t gMinimizeTerms = 0xEF;
double gRestraintOthers = 5000;
double gRestraintSelected = 50;
int32_t gMinimizeRestraint = 0;
int32_t gAmberOption = 0;
int32_t gAmberMaxCycles = 200;

// The settings from here on that have no initialiser are zero or empty, as static storage is,
// until SetDefaultPreferences or one of its helpers gives them their defaults. Code that reads
// them earlier sees 0, not the default.
int32_t gRealTimeLineLimit;
uint8_t gRealTimeStereo;
uint8_t gRealTimeSideChains;
uint8_t gRealTimeHydrogens;
uint8_t gRealTimeHBonds;
uint8_t gRealTimeLabels;
uint8_t gRealTimeDensity;
int32_t gRealTimeGroupStride;
uint8_t gDrawDirect;

double gHBondMinDistH;
double gHBondMaxDistH;
double gHBondToleranceH;
double gHBondMinAngleH;
double gHBondMinDist;
double gHBondMaxDist;
double gHBondTolerance;
double gHBondMinAngle;
double gConnectDistance;
double gDisulfideDistSq;
uint8_t gReconnectUnusualBonds;
uint16_t gReconstructSideChains;

uint8_t gWarnDepthChange;
uint8_t gAutoAcceptDisplayAttributes;
uint8_t gWarnNoConnect;
uint8_t gWarnRebuiltSideChains;
uint8_t gWarnUnknownAsHet;
uint8_t gWarnIgnoredConect;
uint32_t gShowLoadLog;
uint8_t gShowSplash;

int32_t gLabelNotation;
int32_t gLabelTextSize;
int32_t gMeasureTextSize;
int32_t gMeasureDecimals = 2;
RGBColor gLabelColor;
RGBColor gMeasureColor;
RGBColor gSelectionColor;
RGBColor gUnselectedColor;
int32_t gLabelColorIndex = 0;
RGBColor gDistinctColors[kDistinctColorCount];

double gBondRadius;
double gHBondRadius;
double gAtomRadius;
int32_t gBondSmoothness;
int32_t gAtomSmoothness;
int32_t gSpaceFillSmoothness;
uint8_t gShowAtoms;
uint8_t gKeepAtomProportions;
uint8_t gCarbonsLikeBonds;
uint8_t gCaSizeOthers;
int32_t gCaSizePercent;
RGBColor gBackgroundColor;
uint8_t gPovMegaSyntax;
uint8_t gUseMeshes;
uint8_t gSolidInMotion;
uint8_t gDither3D;
uint8_t gDottedHBonds;
uint8_t gDrawBackboneO;
uint8_t gDrawSideAlone;
float gLineWidth;
int32_t gRenderEye;
int32_t gLastPrefsDialog;

double gRmsCutoff;
double gCisTorsionCutoff;
double gAccessibilityThreshold;
double gNeighborRadius;
double gNeighborConeAngle;
int32_t gNeighborAction;
uint8_t gNeighborAllLayers;
int32_t gEnergySmoothWindow;
uint8_t gScaleRmsColors;
uint8_t gScaleBFactorColors;

int32_t gSurfaceStyle;
uint16_t gSurfaceStyleRealTime;
uint16_t gContourCentroids;
uint16_t gSurfaceIgnoreSelected;
uint8_t gSurfaceTransparency;
int32_t gSurfaceQuality;
int32_t gSurfaceColoring;
int32_t gPotentialCharges;
float gProteinDielectric;
float gSolventDielectric;
uint8_t gMapPotentialToSurface;
uint8_t gKeepPotentialMap;
float gPotentialRed;
float gPotentialWhite;
float gPotentialBlue;
int32_t gPotentialMethod;
uint8_t gPotentialUpdateDisplay;
int32_t gPotentialUpdateCycles;
float gIonicStrength;

uint8_t gRamaBlackBackground;
uint8_t gRamaIgnoreGly;
uint8_t gRamaIgnorePro;
uint8_t gRamaWhiteImages;

uint8_t gAlignBlackBackground;
uint8_t gAlignColorSequence;
uint8_t gAlignWriteNumbers;
uint8_t gAlignChunksOf10;
uint8_t gAlignMarkSimilar;
uint8_t gAlignDotIdentical;
uint8_t gAlignIncludeSS;
uint8_t gDrawIgnoredAsStar;
int32_t gAlignCharsPerLine;
int32_t gSimilarityThreshold;
int32_t gGapOpenPenalty;
int32_t gGapExtendPenalty;
RGBColor gAlignSelectColorOnBlack;
RGBColor gAlignSelectColorOnWhite;
std::string gMatrixFileName;

int32_t gLoadAppearance;
int32_t gLoadColoring;
uint8_t gLoadDetectSS;
uint8_t gCenterOnLoad;
uint8_t gLoadMagicFit;
uint8_t gLoadStructuralAlignment;
uint8_t gLoadThreadingEnergy;
uint8_t gLoadIgnoreSolvent;
uint8_t gLoadDefaultsForeignOnly;
uint8_t gLoadShowHydrogens;
uint8_t gLoadShowSolvent;
int32_t gModelsToLoad;
uint8_t gReopenControlPanel;
uint8_t gReopenAlignWindow;
uint8_t gReopenLayerInfo;

uint8_t gLinkToolbarToDisplay;
uint8_t gSavedLinkToolbarToDisplay;
int32_t gTextWindowCount;

int32_t gToolbarCycleState;
uint8_t gMoveCTerminal;
uint8_t gStrictStereoSeparation;
uint8_t gSlabOn;
double gSlabCenter;
double gSlabDepth;
double gSlabNear;
double gSlabFar;
uint8_t gTransformReverse;
uint8_t gTransformAllLayers;
ReferenceFrame gTransformMatrix{};
uint8_t gShowAxis;
uint8_t gBuildInsertions;
uint8_t gFixDeletions;
uint8_t gMoveSelectionOnly;
uint8_t gUpdateHBondsWhileMoving;
uint32_t gEnergyTerms;
float gNonBondedCutoff;
int32_t gEnergyKind;
uint8_t gRockReverse;
uint8_t gRockAndRollOn;
double gRockMaxAngle;
double gRockAngle;
double gRockAngleStep;
double gRockDirection;
int32_t gRockFrameDelay;

int32_t gPovWidth;
int32_t gPovHeight;
uint8_t gPovAntialias;
uint8_t gPovStereo;
int32_t gImageWidth;
int32_t gImageHeight;
double gStereoAngleHardware;
int32_t gStereoMode;
int32_t gStereoHardware;
int32_t gStereoVerticalOffset;
int32_t gStereoImage;

int32_t gServerPort;
std::string gServerAddress;
std::string gLocalPdbPath;

namespace {

// The modelling server's host (a reserved name until the user enters the
// real one); the request form and the template search are CGI scripts there.
constexpr const char* kModellingHost = "http://modelling.example.org";
constexpr const char* kPlaceholderEmail = "please.enter.your.own@example.org";

// Takes the 16-bit components as they are, while SetRGBColor scales fractions of 1. Passing 1 here
// gives almost black, not full intensity.
RGBColor Stored(uint16_t r, uint16_t g, uint16_t b) {
  RGBColor c;
  c.red = r;
  c.green = g;
  c.blue = b;
  return c;
}

// Writes the method to popup as well, so that the two fields start out equal.
void SetStep(MinimizeStep& step, uint16_t method, uint16_t steps, uint8_t enabled) {
  step.method = method;
  step.popup = method;
  step.steps = steps;
  step.enabled = enabled;
}

// A slot closed, at (top, left), size width x height, in stereo mode at
// stereoTop with the stereo size.
void SetSlot(WindowSlot& slot, int top, int left, int width, int height, int stereoWidth,
             int stereoHeight, int stereoTop) {
  // The window and scroll bar pointers are simply set to null and no closing hook is called, so a
  // slot has to be closed before it comes through here.
  slot.window = nullptr;
  slot.scrollBar = nullptr;
  slot.scrollBar2 = nullptr;
  slot.top = top;
  slot.left = left;
  slot.bounds = SizeRect(width, height);
  // The normal size and top start as copies of the current ones. The stereo place has a size and a
  // top but no left of its own.
  slot.normalBounds = slot.bounds;
  slot.normalTop = top;
  slot.stereoBounds = SizeRect(stereoWidth, stereoHeight);
  slot.stereoTop = stereoTop;
  slot.visibleCount = 0;
  slot.wasOpen = 0;
}

void ResetRunTimeState() {
  // -1 stands for no layer, because 0 is already the index of the first one.
  gLastLayer = -1;
  gCurrentLayer = 0;
  gReferenceLayer = 0;
  gFitReferenceLayer = 0;
  // The moving layer starts at 1 so that it differs from the reference layer 0.
  gFitMovingLayer = 1;
  gPendingCurrentLayer = 0;
  for (double& c : gCenterShift) c = 0;
  gUndoZoomStep = gUndoZoomStepA = gUndoZoomStepB = 100.0;
  gUndoKind = gRedoKind = 0;
  gToolbarTool = gActiveView = gViewsMenuCount = gPanelAnchorRow = 0;
  gStereoPairOffset = gRmsAtomSet = gAlignSelectionKind = gColorTarget = 0;
  gDotType = gLoopsFound = 0;
  gRender3D = 0;
  gMutationActive = gTorsionActive = gAlignMutateArmed = 0;
  gLoadAsRawSequence = gQuickDraw3DDisplay = gStereoOn = 0;
  gTypeAheadChain = ' ';
  gLabelKind = 1;
  gRamaDisplayMode = 1;
  SetIdentityFrame(gViewFrame);
  gViewFramePtr = &gViewFrame;
  // Has to follow SetIdentityFrame, since the undo frame takes over whatever the view frame holds
  // at this point.
  CopyFrame(gUndoViewFrame, gViewFrame);
  // Copies the hook's present value. A 3D view that installs its RotateDrag after this line
  // changes gServices but not gMotionHandler, which would keep the do-nothing default; the
  // installer therefore has to run before InitApplicationState.
  gMotionHandler = gServices.RotateDrag;
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
}

// Called from InitApplicationState and not from SetDefaultPreferences, so going back to the
// default preferences alone leaves the minimisation settings as they are.
void SetMinimizationDefaults() {
  SetStep(gCharmmSteps[0], 0, 100, 1);
  SetStep(gCharmmSteps[1], 1, 200, 1);
  SetStep(gCharmmSteps[2], 2, 200, 1);
  SetStep(gCharmmSteps[3], 2, 200, 1);
  // The remaining entries get a usable method and step count but stay disabled, so switching one
  // on needs no other value. The enabled ones add up to 100 + 200 + 200 + 200 = 700 steps.
  for (int i = 4; i < kMinimizeStepCount; ++i) SetStep(gCharmmSteps[i], 2, 200, 0);

  SetStep(gAmberSteps[0], 1, 300, 1);
  SetStep(gAmberSteps[1], 2, 200, 1);
  SetStep(gAmberSteps[2], 2, 200, 1);
  // Same scheme as above with three enabled entries: 300 + 200 + 200 = 700 steps.
  for (int i = 3; i < kMinimizeStepCount; ++i) SetStep(gAmberSteps[i], 2, 200, 0);

  SetStep(gLocalMinimizeSteps[0], 1, 20, 1);
  SetStep(gLocalMinimizeSteps[1], 1, 20, 0);
  SetStep(gLocalMinimizeSteps[2], 1, 20, 0);
  // Unlike in the two tables above, the unused entries are reset to an empty MinimizeStep instead
  // of being preset with a method and a step count.
  for (int i = 3; i < kMinimizeStepCount; ++i) gLocalMinimizeSteps[i] = MinimizeStep{};

  // These assignments repeat the initialisers at the definitions, so that a second initialisation
  // also undoes changes made since the first.
  gCharmmConstraintAtoms = 1;
  gCharmmConstraint = 2.0;
  gGromosWeightSelected = 5000;
  gGromosWeightOthers = 50;
  gGromosRestraint = 0;
  gChargeSet = 0;
  gStopOnDeltaE = gStopOnForce = 0;
  gStopDeltaE = 0.05;
  gStopForce = 10.0;
  gMinimizeTerms = 0xEF;
  gRestraintOthers = 5000;
  gRestraintSelected = 50;
  gMinimizeRestraint = 0;
  gAmberOption = 0;
  gAmberMaxCycles = 200;
}

void SetModellingDefaults(ModellingSettings& m) {
  // Both server addresses are put together from kModellingHost, so changing that constant moves
  // the two together while the script paths stay here.
  m.modellingServer = std::string(kModellingHost) + "/cgi-bin/or-submit-request35.pl";
  m.templateServer = std::string(kModellingHost) + "/cgi-bin/blastqrpdb.pl";
  m.userName.clear();
  m.email = kPlaceholderEmail;
  m.browserCreator.clear();
  m.browser = 0;
  m.autoUpdateThreading = 1;
  m.alertExcludedResidues = 1;
  m.alignPlot = 0;
  m.autoThreadingColor = 0;
}

void SetRibbonDefaults(RibbonSettings& r) {
  const double colors[9][3] = {
      {1, 0.5, 0},     {0.8, 0.8, 0.8}, {0, 1, 0},        // helix
      {0, 1, 1},       {0.8, 0.8, 0.8}, {0.5, 0.5, 1},    // strand
      {0.5, 0.5, 0.5}, {0.8, 0.8, 0.8}, {0.5, 0.5, 0.5},  // coil
  };
  // The rows are stored in table order: 0 to 2 belong to the helix, 3 to 5 to the strand and 6 to
  // 8 to the coil. A reordered row would colour the wrong element.
  for (int i = 0; i < 9; ++i) SetRGBColor(r.colors[i], colors[i][0], colors[i][1], colors[i][2]);
  r.helixWidth = 3.0f;
  r.helixHeight = 1.0f;
  r.helixArrowWidth = 165;
  r.helixArrowHeight = 100;
  r.strandWidth = 2.0f;
  r.strandHeight = 0.5f;
  r.strandArrowWidth = 175;
  r.strandArrowHeight = 100;
  r.coilWidth = 0.4f;
  r.coilHeight = 0.4f;
  r.quality = 1;
  r.strandCount = 5;
  r.motionStrandCount = 1;
  r.helixShape = 1;
  r.strandShape = 0;
  r.coilShape = 2;
  r.solid = r.solidInMotion = 0;
  r.helixArrow = 0;
  r.strandArrow = 1;
  // Nine flags, as many as there are colours above, with just entries 1 and 4 set. The copy below
  // needs r.useColor to have room for nine.
  const uint8_t use[9] = {0, 1, 0, 0, 1, 0, 0, 0, 0};
  std::copy(use, use + 9, r.useColor);
}

// A slot at its start-up place, with its size and stereo-mode size.
void SetSlotAtDefaultPlace(WindowSlot& slot, int width, int height, int stereoWidth, int stereoHeight,
                           int stereoTop) {
  // DefaultWindowPlace leaves both values alone for a slot it does not know, so the zeros put such
  // a slot in the top left corner.
  int top = 0, left = 0;
  DefaultWindowPlace(slot, top, left);
  SetSlot(slot, top, left, width, height, stereoWidth, stereoHeight, stereoTop);
}

// Reads gScreenWidth, gScreenHeight, gDisplayWidth and gDisplayHeight, which have to be set
// beforehand. Every slot it handles is marked closed by SetSlot, so it is meant for a time when no
// window is open.
void SetWindowSlotDefaults() {
  const int W = gScreenWidth, H = gScreenHeight, halfH = H / 2;
  SetSlotAtDefaultPlace(gToolbarSlot, 670, 55, 670, 55, 0);
  SetSlotAtDefaultPlace(gDisplayWindowSlot, gDisplayWidth, gDisplayHeight, gDisplayWidth, gDisplayHeight, 32);
  // Set separately because SetSlot does not touch the title.
  gDisplayWindowSlot.title = "untitled";
  // With a screen height of 1000 the panel is 950 high normally and 500 - 30 = 470 in stereo mode.
  SetSlotAtDefaultPlace(gControlPanelSlot, 185, H - 50, 185, halfH - 30, 0);
  // The stereo size of the plot shrinks on low screens: a height of 600 gives min(300, 250) = 250,
  // and from a height of 700 on it stays at 300.
  const int rama = std::min(300, halfH - 50);
  SetSlotAtDefaultPlace(gRamaSlot, 300, 300, rama, rama, 0);
  // The integer division rounds the width down to a multiple of ten: a screen 1024 wide gives 819,
  // then 81 * 10 = 810.
  const int alignWidth = (W - 205) / 10 * 10;
  // The height is 0 in both modes. In stereo mode the top moves from H - 80 to halfH - 80, for a
  // height of 1000 from 920 to 420.
  SetSlotAtDefaultPlace(gAlignSlot, alignWidth, 0, alignWidth, 0, halfH - 80);
  for (int i = 0; i < kTextWindowCount; ++i) SetSlotAtDefaultPlace(gTextWindows[i], 50, H - 60, 50, H - 60, 0);
  SetSlotAtDefaultPlace(gLayerInfoSlot, 250, 60, 250, 60, 0);
  SetSlotAtDefaultPlace(gMapInfoSlot, 250, 60, 250, 60, 20);
  SetSlotAtDefaultPlace(gSurfaceInfoSlot, 250, 60, 250, 60, 20);
  gLinkToolbarToDisplay = 1;
  gSavedLinkToolbarToDisplay = 1;
  gTextWindowCount = 0;
}

}  // namespace

// Finds the start-up position of one of the program's slots. Returns false, with top and left
// unchanged, for any other slot, so the caller must give them a value first or check the result.
bool DefaultWindowPlace(const WindowSlot& slot, int& top, int& left) {
  const int W = gScreenWidth, H = gScreenHeight;
  struct Place {
    const WindowSlot* slot;
    int top, left;
  };
  // Built anew on each call because the right-hand positions follow the current screen width. With
  // W = 1024 the control panel starts at 819, and its default width of 185 leaves 20 free at the
  // right edge.
  const Place places[] = {
      {&gToolbarSlot, 0, 20},           {&gDisplayWindowSlot, 71, 20}, {&gControlPanelSlot, 0, W - 205},
      {&gRamaSlot, 0, 32},              {&gAlignSlot, H - 80, 4},      {&gLayerInfoSlot, 0, W - 350},
      {&gMapInfoSlot, 20, W - 420},     {&gSurfaceInfoSlot, 40, W - 380},
  };
  for (const Place& p : places) {
    // Slots are told apart by address and not by content, so a copy of a slot is not recognised.
    if (p.slot != &slot) continue;
    top = p.top;
    left = p.left;
    return true;
  }
  for (int i = 0; i < kTextWindowCount; ++i) {
    if (&gTextWindows[i] != &slot) continue;
    // The text windows are cascaded, each 16 further down and to the right: index 2 gets top 32
    // and left 42.
    top = 16 * i;
    left = 16 * i + 10;
    return true;
  }
  return false;
}

// Converts fractions of full intensity into 16-bit components. Each fraction has to lie between 0
// and 1, because converting a floating value that does not fit into uint16_t is undefined.
void SetRGBColor(RGBColor& color, double red, double green, double blue) {
  auto component = [](double f) {
    // The product is cut off, not rounded: 1 gives 65535 and 0.5 gives 32767 from 32767.5.
    return static_cast<uint16_t>(std::trunc(static_cast<long double>(f) * 65535.0L));
  };
  color.red = component(red);
  color.green = component(green);
  color.blue = component(blue);
}

// Covers more than stored preferences: it also closes the window slots, puts the pick tool into
// its idle state and clears the pending redraw flags. Calling it in a running session therefore
// resets those too.
void SetDefaultPreferences() {
  // Real-time display
  gRealTimeLineLimit = 10000;
  gRealTimeStereo = 1;
  gRealTimeSideChains = 1;
  gRealTimeHydrogens = gRealTimeHBonds = gRealTimeLabels = gRealTimeDensity = 0;
  gRealTimeGroupStride = 1;
  gDrawDirect = 0;

  // H-bond detection and connectivity
  gHBondMinDistH = 1.2;
  gHBondMaxDistH = 2.76;
  gHBondToleranceH = 0.05;
  gHBondMinAngleH = 120;
  // A second, separate set of the same four limits. It accepts a range of 2.195 to 3.3 from an
  // angle of 90, against 1.2 to 2.76 from 120 in the H set, so a change to one set does not carry
  // over to the other.
  gHBondMinDist = 2.195;
  gHBondMaxDist = 3.3;
  gHBondTolerance = 0.05;
  gHBondMinAngle = 90;
  gConnectDistance = 2.0;
  // Kept as a square, 2.2 * 2.2 = 4.84, whereas gConnectDistance above is a plain distance.
  gDisulfideDistSq = 4.84;
  gReconnectUnusualBonds = 1;
  gReconstructSideChains = 1;

  // General and loading notes
  gWarnDepthChange = 1;
  gAutoAcceptDisplayAttributes = 0;
  gWarnNoConnect = gWarnRebuiltSideChains = gWarnUnknownAsHet = gWarnIgnoredConect = 1;
  gShowLoadLog = 15;
  gShowSplash = 1;

  // Labels and measures
  gLabelNotation = 0;
  gLabelTextSize = gMeasureTextSize = 9;
  gMeasureDecimals = 2;
  SetRGBColor(gLabelColor, 1, 1, 1);
  SetRGBColor(gMeasureColor, 1, 1, 0);
  SetRGBColor(gSelectionColor, 0, 1, 1);
  SetRGBColor(gUnselectedColor, 0.5, 0.5, 0.5);
  const double distinct[20][3] = {
      {1, 1, 0},     {0.3, 0.3, 1}, {0, 1, 0},       {1, 0, 0},     {0.8, 0.8, 0.8},
      {1, 0, 1},     {0, 1, 1},     {1, 0.5, 0.5},   {0.5, 0.5, 1}, {0.5, 1, 0.5},
      {1, 1, 0.3},   {0.6, 0.3, 1}, {0, 1, 0.3},     {1, 0, 0.3},   {0.3, 0.3, 0.3},
      {1, 0.3, 1},   {0.3, 1, 1},   {1, 0.5, 0.8},   {0.8, 0.5, 1}, {0.5, 1, 0.8},
  };
  // The table has 20 rows while the array has kDistinctColorCount entries. The test on i keeps the
  // loop from reading past the table, and entries beyond it become black.
  for (int i = 0; i < kDistinctColorCount; ++i) {
    if (i < 20)
      SetRGBColor(gDistinctColors[i], distinct[i][0], distinct[i][1], distinct[i][2]);
    else
      gDistinctColors[i] = RGBColor{};
  }

  // Lights
  gLights[0] = LightSource{-15, 15, 12, 0.8f, 1, 0};
  // The values go to the fields by position, so a field inserted into LightSource would shift
  // those after it.
  gLights[1] = LightSource{0, 20, 20, 0.5f, 0, 0};
  gLights[2] = LightSource{20, 20, 20, 0.5f, 0, 0};

  // 3D rendering
  gBondRadius = 0.2;
  gHBondRadius = 0.075;
  gAtomRadius = 0.2;
  gBondSmoothness = 2;
  gAtomSmoothness = 2;
  gSpaceFillSmoothness = 4;
  gShowAtoms = gKeepAtomProportions = gCarbonsLikeBonds = 0;
  gCaSizeOthers = 1;
  gCaSizePercent = 100;
  // Given as a raw component: 8192 of 65535 is one eighth of full blue, a very dark blue.
  gBackgroundColor = Stored(0, 0, 8192);
  gPovMegaSyntax = gUseMeshes = gSolidInMotion = gDither3D = 0;
  gDottedHBonds = 1;
  gDrawBackboneO = gDrawSideAlone = 0;
  gLineWidth = 2.0f;
  gRenderEye = 1;
  gLastPrefsDialog = 6;

  // Analysis thresholds
  gRmsCutoff = 2.0;
  gCisTorsionCutoff = 175.0;
  gAccessibilityThreshold = 30.0;
  gNeighborRadius = 6.0;
  gNeighborConeAngle = 200.0;
  gNeighborAction = 0;
  gNeighborAllLayers = 0;
  gEnergySmoothWindow = 2;
  gScaleRmsColors = 0;
  gScaleBFactorColors = 0;

  // Surfaces and electrostatics
  gSurfaceStyle = 1;
  gSurfaceStyleRealTime = gContourCentroids = gSurfaceIgnoreSelected = gSurfaceTransparency = 0;
  gSurfaceQuality = 1;
  gSurfaceColoring = 1;
  gPotentialCharges = 0;
  gProteinDielectric = 4.0f;
  gSolventDielectric = 80.0f;
  gMapPotentialToSurface = gKeepPotentialMap = 1;
  gPotentialRed = -1.8f;
  gPotentialWhite = 0.0f;
  gPotentialBlue = 1.8f;
  gPotentialMethod = 0;
  gPotentialUpdateDisplay = 1;
  gPotentialUpdateCycles = 20;
  gIonicStrength = 0.0f;

  // Ramachandran plot
  gRamaBlackBackground = 1;
  gRamaIgnoreGly = gRamaIgnorePro = gRamaWhiteImages = 0;

  // Alignment
  gAlignBlackBackground = gAlignColorSequence = gAlignWriteNumbers = 1;
  gAlignChunksOf10 = gAlignMarkSimilar = 1;
  gAlignDotIdentical = gAlignIncludeSS = gDrawIgnoredAsStar = 0;
  gAlignCharsPerLine = 50;
  gSimilarityThreshold = 1;
  gGapOpenPenalty = 6;
  gGapExtendPenalty = 4;
  gAlignSelectColorOnBlack = Stored(40000, 1000, 40000);
  // Three equal components make a light grey of about 81 percent, 53248 of 65535.
  gAlignSelectColorOnWhite = Stored(53248, 53248, 53248);
  gMatrixFileName = "default.txt";

  // Modelling server and ribbons
  SetModellingDefaults(*gModellingSettings);
  // Like the call before it, this dereferences a record that InitApplicationState creates; with
  // the pointer still null it must not be reached.
  SetRibbonDefaults(*gRibbonSettings);

  // Colour table, in the order of UserColor
  const double colors[kUserColorCount][3] = {
      {1, 1, 1},             {0.3, 0.8, 1},         {0.24, 0.32, 1},        {1, 0, 0},
      {1, 0.66, 0.09},       {1, 0.94, 0},          {0.625, 0.625, 0.625},  {1, 0, 0},
      {0.25, 0.25, 0.9},     {1, 0.9, 0},           {0.625, 0.625, 0.625},  {1, 0.94, 0},
      {0, 1, 0},             {0.5625, 0.6875, 0.5625}, {1, 0.43, 1},        {1, 0, 0},
      {1, 1, 0},             {0.625, 0.625, 0.625},
  };
  // Gives the vector its full size before the loop indexes it, whatever its size was. The rows
  // above are matched to UserColor by position, so a new colour needs its row at the same place;
  // rows left out at the end would come out black.
  gUserColors.resize(kUserColorCount);
  for (int i = 0; i < kUserColorCount; ++i)
    SetRGBColor(gUserColors[i], colors[i][0], colors[i][1], colors[i][2]);

  // Loading
  gLoadAppearance = 2;
  gLoadColoring = 0;
  gLoadDetectSS = 1;
  gCenterOnLoad = gLoadMagicFit = gLoadStructuralAlignment = 0;
  gLoadThreadingEnergy = 0;
  gLoadIgnoreSolvent = gLoadDefaultsForeignOnly = gLoadShowHydrogens = gLoadShowSolvent = 1;
  // The default AskModelsToLoad hook returns 0 without changing this value, so without a dialog 4
  // is the number that applies.
  gModelsToLoad = 4;
  gReopenControlPanel = 1;
  gReopenAlignWindow = gReopenLayerInfo = 0;

  // Window slots
  SetWindowSlotDefaults();

  // Views, slab, transformation and motion
  gToolbarCycleState = 1;
  gMoveCTerminal = 1;
  gStrictStereoSeparation = 1;
  gSlabOn = 0;
  gSlabCenter = 0.0;
  gSlabDepth = 5.0;
  // Near and far are the centre minus and plus the depth, 0 - 5 and 0 + 5. All four values are
  // stored, so a change to the default centre or depth has to be carried over to these two by
  // hand.
  gSlabNear = -5.0;
  gSlabFar = 5.0;
  gTransformReverse = gTransformAllLayers = 0;
  SetIdentityFrame(gTransformMatrix);
  gShowAxis = gBuildInsertions = gFixDeletions = gMoveSelectionOnly = 0;
  gUpdateHBondsWhileMoving = 0;
  gEnergyTerms = 0xEF;
  gNonBondedCutoff = 10.0f;
  gEnergyKind = 0;
  gRockReverse = 1;
  gRockAndRollOn = 0;
  gRockMaxAngle = 30.0;
  gRockAngle = 0.0;
  // The maximum of 30 is six steps of 5 away from the starting angle 0.
  gRockAngleStep = 5.0;
  gRockDirection = 1.0;
  gRockFrameDelay = 100;

  // Exports and stereo hardware
  gPovWidth = 640;
  gPovHeight = 480;
  gPovAntialias = gPovStereo = 0;
  gImageWidth = 600;
  gImageHeight = 400;
  gStereoAngleHardware = 4.0;
  gStereoMode = gStereoHardware = gStereoVerticalOffset = gStereoImage = 0;

  // Simulated annealing
  gAnnealParams = AnnealParams{20, 1000, 1000, 200, 1000, 300, 100, 300, 300, 0.0, 1};

  // Tools and server
  gPickTool = 999;
  gPickStep = 999;
  // The same idle state that the default EndPickTool hook sets: tool and step 999 and this text,
  // which is the one for gMoveSelectionOnly being 0, as set above. The spaces are part of the text
  // and have to match there.
  gPromptText = "        Move All";
  gResultText.clear();
  gDrawingBusy = 0;
  // Drops redraw requests that are still pending, whereas the default EndPickTool hook adds some.
  gRedrawFlags = 0;
  gServerPort = 0;
  gServerAddress = "0.0.0.0";
  gLoadLogCounter = 0;
}

// Returns 1 when everything is set up and 0 when memory ran out or the ribbon profiles could not
// be built. After a 0 the defaults have not been set, so the caller must not go on.
int InitApplicationState(int screenWidth, int screenHeight) {
  gProgramVersion = 360;
  gProgramBeta = 2;
  gServerNoteFlags = 0xFFFFFFFFu;

  // The allocations come before the layers, maps and window slots are touched, so a failure here
  // leaves those as they were.
  try {
    gUserColors.assign(kUserColorCount, RGBColor{});
    gColorIndices.assign(kUserColorCount, 0);
    gModellingSettings = std::make_unique<ModellingSettings>();
    gRibbonSettings = std::make_unique<RibbonSettings>();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // A result of 0 means that the profiles found no memory. The hook's default body returns 1, so a
  // program without the 3D view gets past this line.
  if (!gServices.InitRibbonProfiles()) return 0;

  gScreenHeight = screenHeight;
  gScreenWidth = screenWidth;
  gDisplayHeight = gScreenHeight - 120;
  // The width never falls below 200, which takes effect on screens narrower than 425. A screen of
  // 1280 by 1024 gives a display of 1055 by 904.
  gDisplayWidth = std::max(gScreenWidth - 225, 200);

  ResetRunTimeState();

  // Assigned again although the definitions already carry these values, so that a repeated call
  // starts from the same state as the first.
  gMaintainProportions = 1;
  gAdjustStereoSeparation = 0;
  gStereoSeparation = 160;
  gStereoAngle = 4.0;
  gCameraDistance = 10.0;
  gVdwDotDensity = 5;
  gSurfaceDotDensity = 4;

  SetMinimizationDefaults();
  // Has to come after the allocations and the display size above, because it writes into both
  // settings records and sizes the window slots.
  SetDefaultPreferences();

  for (MapSlot& slot : gMapSlots) ResetMapSlotDefaults(slot);
  gCurrentMap = 0;
  gMapCount = 0;

  gFindText.clear();
  gFindStart = 0;
  gFindMismatches = 0;
  gFindHighlight = 1;
  gDefaultLevel1 = 1.0f;
  gDefaultLevel2 = 1.5f;
  gRecentFilesEnabled = 1;
  for (RecentFileEntry& entry : gRecentFiles) entry = RecentFileEntry{};
  // Cleared here and not in SetDefaultPreferences, so resetting the preferences alone keeps the
  // path.
  gLocalPdbPath.clear();

  gFieldOfView = 20.0;
  gZoom = 1.0;
  gSaveOriginalOrientation = 1;
  gInspectRadius = 7.5;

  // Clears the force-field tables if that subsystem has installed its hook by now; the default
  // body does nothing. There is no result to check, so start-up counts as successful from here.
  gServices.InitForceField();
  return 1;
}
