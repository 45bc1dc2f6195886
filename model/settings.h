// Every user setting of the program, each a global of its own, with the few
// records of settings (modelling server, ribbons, lights, minimisation
// schedules, annealing) and the colour table. InitApplicationState gives
// every setting and every piece of run-time state its start value; the
// preferences file then overrides what it keeps (SetDefaultPreferences sets
// exactly those). A setting not set there starts at zero.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/reference_frame.h"
#include "toolbox/values.h"

// ---------------------------------------------------------------------------
// Colour table: 18 colour settings and the colour indices that match them.

constexpr int kUserColorCount = 18;
enum UserColor {
  kColorC = 0, kColorH, kColorN, kColorO, kColorP, kColorS, kColorOtherAtoms,
  kColorAcid, kColorBasic, kColorPolar, kColorNonPolar, kColorSSBond,
  kColorStrongHBond, kColorWeakHBond, kColorClash,
  kColorHelix, kColorStrand, kColorOtherStructure
};
extern std::vector<RGBColor> gUserColors;   // kUserColorCount entries after start-up
extern std::vector<int32_t> gColorIndices;  // filled by the colour schemes

// Each component := trunc(fraction x 65535); callers pass 0..1.
void SetRGBColor(RGBColor& color, double red, double green, double blue);

// ---------------------------------------------------------------------------
// Records of settings

struct ModellingSettings {
  std::string modellingServer;   // address of the modelling request form
  std::string templateServer;    // address of the template search
  std::string userName;          // at most 63 characters
  std::string email;             // at most 63 characters
  std::string browserCreator;    // creator type of an "other" browser
  int16_t browser = 0;           // 0 Netscape, 1 Mosaic, 2 MS Explorer, 3 other
  uint8_t autoUpdateThreading = 1;
  uint8_t alertExcludedResidues = 1;
  uint8_t alignPlot = 0;         // the Align window shows its plot area
  uint8_t autoThreadingColor = 0;
};
extern std::unique_ptr<ModellingSettings> gModellingSettings;  // null until start-up

// Colours in the order top, side, bottom of helix, strand, coil.
struct RibbonSettings {
  RGBColor colors[9];
  float helixWidth = 0, helixHeight = 0;             // Angstrom
  float helixArrowWidth = 0, helixArrowHeight = 0;   // percent
  float strandWidth = 0, strandHeight = 0;
  float strandArrowWidth = 0, strandArrowHeight = 0;
  float coilWidth = 0, coilHeight = 0;
  uint16_t quality = 0;
  uint16_t strandCount = 0;
  uint16_t motionStrandCount = 0;
  uint16_t helixShape = 0, strandShape = 0, coilShape = 0;
  uint8_t solid = 0, solidInMotion = 0;
  uint8_t helixArrow = 0, strandArrow = 0;
  uint8_t useColor[9] = {};
};
extern std::unique_ptr<RibbonSettings> gRibbonSettings;

struct LightSource {
  float x = 0, y = 0, z = 0;
  float intensity = 0;
  uint8_t enabled = 0;
  uint8_t castShadows = 0;
};
constexpr int kLightCount = 3;
extern LightSource gLights[kLightCount];

// One step of a minimisation schedule. method: 0 steepest descent,
// 1 conjugate gradients, 2 ABNR; popup is the dialog's working copy.
struct MinimizeStep {
  uint16_t method = 0;
  uint16_t popup = 0;
  uint16_t steps = 0;
  uint8_t enabled = 0;
};
constexpr int kMinimizeStepCount = 9;
extern MinimizeStep gCharmmSteps[kMinimizeStepCount];
extern MinimizeStep gAmberSteps[kMinimizeStepCount];
extern MinimizeStep gLocalMinimizeSteps[kMinimizeStepCount];  // the built-in minimiser uses 3

struct AnnealParams {
  int32_t heatingSteps = 0;
  double heatingStart = 0, heatingEnd = 0;           // Kelvin
  int32_t annealingSteps = 0;
  double annealingStart = 0, annealingEnd = 0;
  int32_t equilibrationSteps = 0;
  double equilibrationStart = 0, equilibrationEnd = 0;
  double randomSeed = 0;
  int32_t experiments = 0;
};
extern AnnealParams gAnnealParams;

// ---------------------------------------------------------------------------
// Screen and display-window size

extern int32_t gScreenWidth;
extern int32_t gScreenHeight;
extern int32_t gDisplayWidth;    // screen width - 225, at least 200
extern int32_t gDisplayHeight;   // screen height - 120

// ---------------------------------------------------------------------------
// Settings set by InitApplicationState itself

extern uint8_t gMaintainProportions;
extern uint8_t gAdjustStereoSeparation;
extern int32_t gStereoSeparation;     // pixels
extern double gStereoAngle;           // degrees
extern double gCameraDistance;
extern int32_t gVdwDotDensity;
extern int32_t gSurfaceDotDensity;
extern double gInspectRadius;         // Angstrom

// Energy minimisation
extern int32_t gCharmmConstraintAtoms;
extern double gCharmmConstraint;
extern double gGromosWeightSelected;
extern double gGromosWeightOthers;
extern int32_t gGromosRestraint;
extern int32_t gChargeSet;
extern uint8_t gStopOnDeltaE;
extern uint8_t gStopOnForce;
extern double gStopDeltaE;
extern double gStopForce;
extern uint32_t gMinimizeTerms;
extern double gRestraintOthers;
extern double gRestraintSelected;
extern int32_t gMinimizeRestraint;
extern int32_t gAmberOption;
extern int32_t gAmberMaxCycles;

// ---------------------------------------------------------------------------
// Settings the preferences file keeps (SetDefaultPreferences)

// Real-time display
extern int32_t gRealTimeLineLimit;
extern uint8_t gRealTimeStereo;
extern uint8_t gRealTimeSideChains;
extern uint8_t gRealTimeHydrogens;
extern uint8_t gRealTimeHBonds;
extern uint8_t gRealTimeLabels;
extern uint8_t gRealTimeDensity;
extern int32_t gRealTimeGroupStride;
extern uint8_t gDrawDirect;

// H-bond detection and connectivity
extern double gHBondMinDistH;
extern double gHBondMaxDistH;
extern double gHBondToleranceH;
extern double gHBondMinAngleH;       // degrees
extern double gHBondMinDist;
extern double gHBondMaxDist;
extern double gHBondTolerance;
extern double gHBondMinAngle;
extern double gConnectDistance;      // Angstrom
extern double gDisulfideDistSq;      // Angstrom squared
extern uint8_t gReconnectUnusualBonds;
extern uint16_t gReconstructSideChains;  // 0 off; 2 while a raw sequence loads

// General and loading notes
extern uint8_t gWarnDepthChange;
extern uint8_t gAutoAcceptDisplayAttributes;
extern uint8_t gWarnNoConnect;
extern uint8_t gWarnRebuiltSideChains;
extern uint8_t gWarnUnknownAsHet;
extern uint8_t gWarnIgnoredConect;
extern uint32_t gShowLoadLog;        // bit 0 read
extern uint8_t gShowSplash;

// Labels and measures
extern int32_t gLabelNotation;       // 0 "LYS45"
extern int32_t gLabelTextSize;
extern int32_t gMeasureTextSize;
extern int32_t gMeasureDecimals;     // 1..3
extern RGBColor gLabelColor;
extern RGBColor gMeasureColor;
extern RGBColor gSelectionColor;
extern RGBColor gUnselectedColor;
extern int32_t gLabelColorIndex;     // colour index of gLabelColor, kept by the colour schemes
constexpr int kDistinctColorCount = 33;
extern RGBColor gDistinctColors[kDistinctColorCount];

// 3D rendering
extern double gBondRadius;
extern double gHBondRadius;
extern double gAtomRadius;
extern int32_t gBondSmoothness;
extern int32_t gAtomSmoothness;
extern int32_t gSpaceFillSmoothness;
extern uint8_t gShowAtoms;
extern uint8_t gKeepAtomProportions;
extern uint8_t gCarbonsLikeBonds;
extern uint8_t gCaSizeOthers;
extern int32_t gCaSizePercent;
extern RGBColor gBackgroundColor;
extern uint8_t gPovMegaSyntax;
extern uint8_t gUseMeshes;
extern uint8_t gSolidInMotion;
extern uint8_t gDither3D;
extern uint8_t gDottedHBonds;
// The backbone-oxygen and side-chain options (layer flag bits 0x20, 0x40) of
// the layer drawn last: the drawing code sets them before each layer, the
// preferences file keeps their last values.
extern uint8_t gDrawBackboneO;
extern uint8_t gDrawSideAlone;
extern float gLineWidth;
extern int32_t gRenderEye;
extern int32_t gLastPrefsDialog;

// Analysis thresholds
extern double gRmsCutoff;
extern double gCisTorsionCutoff;     // degrees
extern double gAccessibilityThreshold;
extern double gNeighborRadius;       // Angstrom
extern double gNeighborConeAngle;    // degrees
extern int32_t gNeighborAction;
extern uint8_t gNeighborAllLayers;
extern int32_t gEnergySmoothWindow;
extern uint8_t gScaleRmsColors;
extern uint8_t gScaleBFactorColors;

// Surfaces and electrostatics
extern int32_t gSurfaceStyle;        // 1 plain lines
extern uint16_t gSurfaceStyleRealTime; // 0 not drawn while moving, 1..3 as gSurfaceStyle + 1
extern uint16_t gContourCentroids;
extern uint16_t gSurfaceIgnoreSelected;
extern uint8_t gSurfaceTransparency;
extern int32_t gSurfaceQuality;
extern int32_t gSurfaceColoring;     // 0 cavities, 1 atom type, 2 potential
extern int32_t gPotentialCharges;
extern float gProteinDielectric;
extern float gSolventDielectric;
extern uint8_t gMapPotentialToSurface;
extern uint8_t gKeepPotentialMap;
extern float gPotentialRed;
extern float gPotentialWhite;
extern float gPotentialBlue;
extern int32_t gPotentialMethod;     // 0 Coulomb
extern uint8_t gPotentialUpdateDisplay;
extern int32_t gPotentialUpdateCycles;
extern float gIonicStrength;

// Ramachandran plot
extern uint8_t gRamaBlackBackground;
extern uint8_t gRamaIgnoreGly;
extern uint8_t gRamaIgnorePro;
extern uint8_t gRamaWhiteImages;

// Alignment
extern uint8_t gAlignBlackBackground;
extern uint8_t gAlignColorSequence;
extern uint8_t gAlignWriteNumbers;
extern uint8_t gAlignChunksOf10;
extern uint8_t gAlignMarkSimilar;
extern uint8_t gAlignDotIdentical;
extern uint8_t gAlignIncludeSS;
extern uint8_t gDrawIgnoredAsStar;
extern int32_t gAlignCharsPerLine;
extern int32_t gSimilarityThreshold;
extern int32_t gGapOpenPenalty;
extern int32_t gGapExtendPenalty;
extern RGBColor gAlignSelectColorOnBlack;
extern RGBColor gAlignSelectColorOnWhite;
extern std::string gMatrixFileName;

// Loading
extern int32_t gLoadAppearance;      // 2 backbone and side chains
extern int32_t gLoadColoring;        // 0 CPK
extern uint8_t gLoadDetectSS;
extern uint8_t gCenterOnLoad;
extern uint8_t gLoadMagicFit;
extern uint8_t gLoadStructuralAlignment;
extern uint8_t gLoadThreadingEnergy;
extern uint8_t gLoadIgnoreSolvent;
extern uint8_t gLoadDefaultsForeignOnly;
extern uint8_t gLoadShowHydrogens;
extern uint8_t gLoadShowSolvent;
extern int32_t gModelsToLoad;
extern uint8_t gReopenControlPanel;
extern uint8_t gReopenAlignWindow;
extern uint8_t gReopenLayerInfo;

// Window linking (the slots themselves are in model/window_slots.h)
extern uint8_t gLinkToolbarToDisplay;
extern uint8_t gSavedLinkToolbarToDisplay;  // kept across the hardware-stereo switch
extern int32_t gTextWindowCount;

// Views, slab, transformation and motion
extern int32_t gToolbarCycleState;
extern uint8_t gMoveCTerminal;
extern uint8_t gStrictStereoSeparation;
extern uint8_t gSlabOn;
extern double gSlabCenter;
extern double gSlabDepth;
extern double gSlabNear;
extern double gSlabFar;
extern uint8_t gTransformReverse;
extern uint8_t gTransformAllLayers;
extern ReferenceFrame gTransformMatrix;
extern uint8_t gShowAxis;
extern uint8_t gBuildInsertions;
extern uint8_t gFixDeletions;
extern uint8_t gMoveSelectionOnly;
extern uint8_t gUpdateHBondsWhileMoving;
extern uint32_t gEnergyTerms;
extern float gNonBondedCutoff;       // Angstrom
extern int32_t gEnergyKind;          // 0 threading, 1 force field
extern uint8_t gRockReverse;
extern uint8_t gRockAndRollOn;
extern double gRockMaxAngle;
extern double gRockAngle;
extern double gRockAngleStep;
extern double gRockDirection;
extern int32_t gRockFrameDelay;      // milliseconds

// Exports and stereo hardware
extern int32_t gPovWidth;
extern int32_t gPovHeight;
extern uint8_t gPovAntialias;
extern uint8_t gPovStereo;
extern int32_t gImageWidth;
extern int32_t gImageHeight;
extern double gStereoAngleHardware;
extern int32_t gStereoMode;
extern int32_t gStereoHardware;
extern int32_t gStereoVerticalOffset;
extern int32_t gStereoImage;

// Data server
extern int32_t gServerPort;
extern std::string gServerAddress;   // dotted IPv4, "0.0.0.0" unset
extern std::string gLocalPdbPath;

// The place a window slot gets at start-up on the current screen
// (gScreenWidth, gScreenHeight); false for a slot that is not one of the
// program's windows.
struct WindowSlot;
bool DefaultWindowPlace(const WindowSlot& slot, int& top, int& left);

// ---------------------------------------------------------------------------
// Start-up

// Allocates the settings blocks, reads the screen size given, empties the 32
// layer slots and the 6 map slots, puts the run-time state into its idle
// value and gives every setting its default. Returns 1, or 0 when a settings
// block or the ribbon profiles could not be allocated.
int InitApplicationState(int screenWidth, int screenHeight);
// The defaults of the settings the preferences file keeps; called by
// InitApplicationState.
void SetDefaultPreferences();
