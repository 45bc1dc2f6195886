// The preferences file line by line: eight sections ("TALMA1.3" to
// "TALMA3.2"), each a fixed list of lines holding settings, colours, texts,
// window rectangles and a few fillers.
//
// Where this layout goes beyond a plain list of values:
// + line 16 of section 2.0, a flag no setting used, now keeps
//   gCarbonsLikeBonds (start-up value 0 as before), so the Solid 3D box
//   "same color as bonds for C atoms" survives between runs and files of
//   earlier versions read as before;
// + texts that become paths or addresses are checked: the substitution
//   matrix must be a bare file name in its folder, the local PDB folder an
//   absolute path without "." or ".." parts, the data server a dotted IPv4
//   address with a port 0..65535;
// + image sizes and the display window's size keep to the limits of the
//   Display Window dialog;
// + the two term masks (force field, minimiser) are only replaced when all
//   their lines were read.
#include "prefs/pref_table.h"

#include "model/map_slots.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/display_limits.h"
#include "view/display_window.h"

// Lays out the preferences file as data: one builder per section turns settings into PrefItem
// entries, BuildPrefTable joins them in file order, and CheckPrefTable tests that they cover the
// lines without gap or overlap. The reader and the writer then walk the same entries, so a line
// changed here changes for both. Items hold raw addresses of settings, and a few carry hooks that
// run around their own line. The entries of this array stand in the order of PrefSectionIndex,
// which serves as the index into it, and each count must equal the lines its builder adds.
const PrefSection kPrefSections[kPrefSectionCount] = {
    {"TALMA1.3", 67}, {"TALMA2.0", 107}, {"TALMA2.2", 59}, {"TALMA2.3", 89},
    {"TALMA2.6", 17}, {"TALMA2.61", 25}, {"TALMA3.1", 25}, {"TALMA3.2", 137},
};

// Starts with the defaults given in the struct. A file that ends before one of these lines leaves
// its value as it was, and the next writing puts that value out.
PrefSpareValues gPrefSpareValues;

int PrefItem::LineCount() const {
  switch (encoding) {
    case PrefEncoding::kColor:
    case PrefEncoding::kColorCopy:
    case PrefEncoding::kStereoRect:
      return 3;
    case PrefEncoding::kWindowRect:
      return 4;
    default:
      return 1;
  }
}

namespace {

using E = PrefEncoding;
using S = PrefStorage;

// Adds the items of one section; each call names the item's first line.
class SectionBuilder {
 public:
  // Keeps a reference to the caller's table, so the builder must not outlive it. The section
  // number given here is stamped on each item added.
  SectionBuilder(std::vector<PrefItem>& table, int section) : table_(table), section_(section) {}

  // The overloads let the type of the variable choose the storage, while the caller chooses the
  // width in the file. This matters because the setting is kept as a void pointer and cast back by
  // its storage: a wrong pairing would read or write the wrong number of bytes.
  PrefItem& Int(int line, E e, int32_t& v) { return Add(line, e, S::kInt32, &v); }
  PrefItem& Int(int line, E e, uint32_t& v) { return Add(line, e, S::kUInt32, &v); }
  PrefItem& Int(int line, E e, int16_t& v) { return Add(line, e, S::kInt16, &v); }
  PrefItem& Int(int line, E e, uint16_t& v) { return Add(line, e, S::kUInt16, &v); }
  PrefItem& Int(int line, E e, uint8_t& v) { return Add(line, e, S::kUInt8, &v); }
  // A real setting kept as a whole number in the file: LoadInteger drops the fraction on writing,
  // so 12.7 is written as 12 and comes back as 12.0.
  PrefItem& Int(int line, E e, double& v) { return Add(line, e, S::kDouble, &v); }
  // The reader refuses a flag value such as 2, and that makes the whole section keep its earlier
  // settings.
  PrefItem& Flag(int line, uint8_t& v) { return Add(line, E::kFlag, S::kUInt8, &v); }
  PrefItem& Real(int line, double& v) { return Add(line, E::kReal, S::kDouble, &v); }
  PrefItem& Real(int line, float& v) { return Add(line, E::kReal, S::kFloat, &v); }
  PrefItem& Color(int line, RGBColor& v) { return Add(line, E::kColor, S::kColor, &v); }
  PrefItem& ColorCopy(int line, RGBColor& v) { return Add(line, E::kColorCopy, S::kColor, &v); }
  // The capacity and the rule are applied on reading, by TextPasses. An empty text skips both and
  // depends on emptyAllowed alone, which stays true unless the caller clears it.
  PrefItem& Text(int line, std::string& v, size_t capacity, PrefTextRule rule = PrefTextRule::kAny) {
    PrefItem& item = Add(line, E::kText, S::kText, &v);
    item.capacity = capacity;
    item.rule = rule;
    return item;
  }
  PrefItem& Zero(int line) { return Add(line, E::kFillerZero, S::kNone, nullptr); }
  // Has no setting of its own: the writer repeats whatever text it wrote last, so the meaning of
  // this line depends on the item placed before it.
  PrefItem& Repeat(int line) { return Add(line, E::kFillerRepeat, S::kNone, nullptr); }
  PrefItem& Window(int line, WindowSlot& slot) { return Add(line, E::kWindowRect, S::kWindow, &slot); }
  PrefItem& Stereo(int line, WindowSlot& slot) { return Add(line, E::kStereoRect, S::kWindow, &slot); }
  // Several of these share one mask variable. The reader collects their bits from zero and stores
  // the result at the item marked lastBit, so exactly the final line of a mask must carry that
  // mark; without it the collected bits would never reach the setting.
  PrefItem& Bit(int line, uint32_t& mask, uint32_t bit) {
    PrefItem& item = Add(line, E::kMaskBit, S::kUInt32, &mask);
    item.bit = bit;
    return item;
  }
  // Method, number of steps and enabled flag of each step in turn.
  void Steps(int line, MinimizeStep* steps, int count) {
    for (int i = 0; i < count; ++i) {
      Int(line + 3 * i, E::kUInt16, steps[i].method);
      Int(line + 3 * i + 1, E::kUInt16, steps[i].steps);
      Flag(line + 3 * i + 2, steps[i].enabled);
    }
  }

 private:
  // The returned reference points into the vector and holds only until the next item is added,
  // since growth may move the elements. Callers therefore set the extra fields of an item before
  // they add another one.
  PrefItem& Add(int line, E e, S s, void* setting) {
    PrefItem item;
    item.section = section_;
    item.line = line;
    item.encoding = e;
    item.storage = s;
    item.setting = setting;
    table_.push_back(item);
    return table_.back();
  }
  std::vector<PrefItem>& table_;
  int section_;
};

// The display window follows the image size read just before.
void DisplayFollowsImageSize() {
  // Keeps the low 16 bits, the width of the window fields. The slot and the two display variables
  // are set together so that they agree; SectionSnapshot keeps them too, so a rejected section
  // also undoes this step.
  int16_t width = static_cast<int16_t>(gImageWidth & 0xFFFF);
  int16_t height = static_cast<int16_t>(gImageHeight & 0xFFFF);
  gDisplayWindowSlot.bounds.right = width;
  gDisplayWindowSlot.bounds.bottom = height;
  gDisplayWidth = width;
  gDisplayHeight = height;
}

// Before the image size is written: while layers are shown, the display
// window's current placement and size are what the next start should get.
void RefreshDisplayGeometry() {
  // A negative gLastLayer means that no layer is there, and then the stored size is written
  // unchanged.
  if (gLastLayer >= 0) ReadDisplayWindowGeometry();
}

// The program never starts in hardware stereo.
void NoHardwareStereoAtStart() {
  if (gStereoHardware == 1 && gStereoOn) gStereoOn = 0;
}

void AddSection13(std::vector<PrefItem>& t) {
  SectionBuilder b(t, kPrefs13);
  b.Int(1, E::kInt32, gRealTimeLineLimit);
  b.Flag(2, gRealTimeStereo);
  b.Flag(3, gRealTimeSideChains);
  b.Flag(4, gRealTimeHydrogens);
  b.Int(5, E::kUInt16, gRealTimeGroupStride);
  b.Repeat(6);
  b.Repeat(7);
  b.Real(8, gHBondMinDistH);
  b.Real(9, gHBondMaxDistH);
  b.Real(10, gHBondToleranceH);
  b.Real(11, gHBondTolerance);
  b.Real(12, gHBondMinDist);
  b.Real(13, gHBondMaxDist);
  b.Real(14, gHBondMinAngle);
  b.Flag(15, gWarnDepthChange);
  b.Flag(16, gAutoAcceptDisplayAttributes);
  b.Flag(17, gWarnNoConnect);
  b.Flag(18, gWarnUnknownAsHet);
  b.Flag(19, gWarnRebuiltSideChains);
  // The file holds the unsigned form of a signed value: -1 is written as 65535, and CutToFileWidth
  // turns 65535 back into -1 before it is stored.
  b.Int(20, E::kInt16Unsigned, gReconstructSideChains);
  b.Flag(21, gShowSplash);
  b.Real(22, gConnectDistance);
  b.Real(23, gSlabDepth);
  for (int i = 0; i < kLightCount; ++i) {
    int line = 24 + 6 * i;
    b.Real(line, gLights[i].x);
    b.Real(line + 1, gLights[i].y);
    b.Real(line + 2, gLights[i].z);
    b.Real(line + 3, gLights[i].intensity);
    b.Flag(line + 4, gLights[i].enabled);
    b.Flag(line + 5, gLights[i].castShadows);
  }
  b.Real(42, gBondRadius);
  b.Real(43, gHBondRadius);
  b.Real(44, gAtomRadius);
  b.Color(45, gBackgroundColor);
  b.Int(48, E::kInt16, gBondSmoothness);
  b.Int(49, E::kInt16, gAtomSmoothness);
  b.Int(50, E::kInt16, gSpaceFillSmoothness);
  b.Flag(51, gShowAtoms);
  b.Flag(52, gKeepAtomProportions);
  b.Flag(53, gUseMeshes);
  b.Flag(54, gDottedHBonds);
  b.Flag(55, gSolidInMotion);
  b.Int(56, E::kInt16, gRenderEye);
  b.Int(57, E::kUInt16, gLabelNotation);
  b.Int(58, E::kUInt16, gLabelTextSize);
  b.Int(59, E::kUInt16, gMeasureTextSize);
  b.Int(60, E::kUInt16, gMeasureDecimals);
  b.Color(61, gLabelColor);
  b.Color(64, gMeasureColor);
  b.Zero(67);
}

void AddSection20(std::vector<PrefItem>& t) {
  SectionBuilder b(t, kPrefs20);
  // Dereferenced without a test here: the reader and the writer both call SettingsReady first,
  // which also makes sure that gUserColors is long enough for the loop at the end of this section.
  ModellingSettings& m = *gModellingSettings;
  b.Int(1, E::kInt16, gCaSizePercent);
  b.Flag(2, gDither3D);
  b.Flag(3, gDrawBackboneO);
  b.Flag(4, gCenterOnLoad);
  b.Real(5, gRmsCutoff);
  b.Int(6, E::kUInt16, gSurfaceColoring);
  b.Int(7, E::kUInt16, gSurfaceQuality);
  b.Int(8, E::kUInt16, gSurfaceStyle);
  b.Int(9, E::kInt16, gSurfaceTransparency);
  b.ColorCopy(10, gLabelColor);
  b.Flag(13, gRamaBlackBackground);
  b.Flag(14, gRamaIgnoreGly);
  b.Flag(15, gRamaIgnorePro);
  b.Flag(16, gCarbonsLikeBonds);
  b.Flag(17, gRamaWhiteImages);
  b.Flag(18, gAlignBlackBackground);
  b.Flag(19, gAlignColorSequence);
  b.Flag(20, gAlignDotIdentical);
  b.Flag(21, gAlignWriteNumbers);
  b.Flag(22, gAlignChunksOf10);
  b.Flag(23, gAlignIncludeSS);
  b.Int(24, E::kInt16, gGapOpenPenalty);
  b.Int(25, E::kInt16, gGapExtendPenalty);
  b.Int(26, E::kUInt16, gAlignCharsPerLine);
  b.Flag(27, gAlignMarkSimilar);
  b.Int(28, E::kInt16, gSimilarityThreshold);
  b.Flag(29, gDrawIgnoredAsStar);
  b.Text(30, m.modellingServer, 255);
  b.Text(31, m.templateServer, 255);
  b.Text(32, m.userName, 63);
  b.Text(33, m.email, 63);
  b.Text(34, m.browserCreator, 255);
  b.Int(35, E::kInt16, m.browser);
  b.Flag(36, m.autoUpdateThreading);
  b.Flag(37, m.alertExcludedResidues);
  b.Window(38, gAlignSlot);
  b.Window(42, gRamaSlot);
  // The width line is still read and must be a whole number, but 185 replaces it; the height comes
  // from the file.
  b.Window(46, gControlPanelSlot).fixedWidth = 185;
  for (int line = 50; line <= 53; ++line) b.Repeat(line);
  for (int i = 0; i < kUserColorCount; ++i) b.Color(54 + 3 * i, gUserColors[i]);
}

void AddSection22(std::vector<PrefItem>& t) {
  SectionBuilder b(t, kPrefs22);
  RibbonSettings& r = *gRibbonSettings;
  b.Int(1, E::kUInt16, gToolbarCycleState);
  b.Flag(2, gScaleBFactorColors);
  b.Zero(3);
  b.Flag(4, r.solid);
  b.Flag(5, r.helixArrow);
  b.Flag(6, r.strandArrow);
  for (int i = 0; i < 9; ++i) b.Flag(7 + i, r.useColor[i]);
  b.Int(16, E::kUInt16, r.strandCount);
  b.Int(17, E::kUInt16, r.motionStrandCount);
  // Only the low byte reaches the file, although the variable has 32 bits: 300 would be written as
  // 44.
  b.Int(18, E::kByte, gPrefSpareValues.ribbonByte1);
  b.Int(19, E::kByte, gPrefSpareValues.ribbonByte2);
  b.Int(20, E::kUInt16, r.helixShape);
  b.Int(21, E::kUInt16, r.strandShape);
  b.Int(22, E::kUInt16, r.coilShape);
  b.Real(23, r.helixWidth);
  b.Real(24, r.strandWidth);
  b.Real(25, r.coilWidth);
  b.Real(26, r.helixHeight);
  b.Real(27, r.strandHeight);
  b.Real(28, r.coilHeight);
  b.Real(29, r.helixArrowWidth);
  b.Real(30, r.strandArrowWidth);
  b.Real(31, r.helixArrowHeight);
  b.Real(32, r.strandArrowHeight);
  for (int i = 0; i < 9; ++i) b.Color(33 + 3 * i, r.colors[i]);
}

void AddSection23(std::vector<PrefItem>& t) {
  SectionBuilder b(t, kPrefs23);
  MapSlot& map = gMapSlots[0];
  b.Int(1, E::kUInt16, gLastPrefsDialog);
  b.Flag(2, gDrawSideAlone);
  b.Flag(3, gMoveCTerminal);
  b.Real(4, gAccessibilityThreshold);
  b.Real(5, gCisTorsionCutoff);
  b.Int(6, E::kUInt16, gLoadAppearance);
  b.Int(7, E::kUInt16, gLoadColoring);
  b.Flag(8, gLoadDetectSS);
  b.Flag(9, gCenterOnLoad);
  b.Flag(10, gLoadMagicFit);
  b.Flag(11, gLoadStructuralAlignment);
  b.Flag(12, gLoadThreadingEnergy);
  b.Flag(13, gLoadDefaultsForeignOnly);
  b.Color(14, gAlignSelectColorOnBlack);
  b.Color(17, gAlignSelectColorOnWhite);
  b.Int(20, E::kUInt16, gVdwDotDensity);
  b.Int(21, E::kUInt16, gSurfaceDotDensity);
  b.Flag(22, gMaintainProportions);
  b.Flag(23, gAdjustStereoSeparation);
  b.Flag(24, gStrictStereoSeparation);
  b.Flag(25, gStereoOn);
  b.Int(26, E::kInt16, gStereoSeparation);
  b.Real(27, gStereoAngle);
  b.Window(28, gTextWindows[0]);
  b.Int(32, E::kUInt16, gEnergySmoothWindow);
  b.Real(33, gNeighborConeAngle);
  b.Real(34, gAccessibilityThreshold);
  b.Flag(35, gDrawDirect);
  b.Int(36, E::kUInt16, gCharmmConstraintAtoms);
  b.Real(37, gCharmmConstraint);
  b.Steps(38, gCharmmSteps, kMinimizeStepCount);
  b.Int(65, E::kUInt16, gAmberOption);
  b.Real(66, gPrefSpareValues.section23Real);
  b.Flag(67, map.level1On);
  b.Flag(68, map.level2On);
  b.Flag(69, map.level1Dotted);
  b.Flag(70, map.level2Dotted);
  b.Real(71, map.level1);
  b.Real(72, map.level2);
  b.Color(73, map.level1Color);
  b.Color(76, map.level2Color);
  for (int i = 0; i < 3; ++i) b.Real(79 + i, map.halfBox[i]);
  b.Int(82, E::kInt32, map.region);
  b.Window(83, gTextWindows[0]);
  for (int i = 0; i < 3; ++i) b.Flag(87 + i, map.coarse[i]);
}

void AddSection26(std::vector<PrefItem>& t) {
  SectionBuilder b(t, kPrefs26);
  ModellingSettings& m = *gModellingSettings;
  b.Flag(1, gSaveOriginalOrientation);
  b.Real(2, gNeighborRadius);
  b.Flag(3, gNeighborAllLayers);
  b.Int(4, E::kUInt16, gNeighborAction);
  b.Int(5, E::kUInt16, gEnergySmoothWindow);
  b.Flag(6, gCaSizeOthers);
  b.Flag(7, m.alignPlot);
  b.Flag(8, m.autoThreadingColor);
  b.Window(9, gLayerInfoSlot);
  b.Real(13, gFieldOfView);
  b.Flag(14, gScaleRmsColors);
  b.Flag(15, gMapSlots[0].drawCell);
  b.Flag(16, gShowAxis);
  b.Flag(17, gLoadIgnoreSolvent);
}

void AddSection261(std::vector<PrefItem>& t) {
  SectionBuilder b(t, kPrefs261);
  b.Flag(1, gLoadShowHydrogens);
  b.Flag(2, gLoadShowSolvent);
  b.Flag(3, gFixDeletions);
  b.Flag(4, gBuildInsertions);
  b.Flag(5, gPrefSpareValues.section261Flag);
  b.Bit(6, gEnergyTerms, 0x1);   // bonds
  b.Bit(7, gEnergyTerms, 0x2);   // angles
  b.Bit(8, gEnergyTerms, 0x8);   // torsions
  b.Bit(9, gEnergyTerms, 0x4);   // impropers
  b.Bit(10, gEnergyTerms, 0x20); // non-bonded
  b.Bit(11, gEnergyTerms, 0x40); // electrostatic
  b.Zero(12);
  b.Bit(13, gEnergyTerms, 0x80).lastBit = true;  // show the energy report
  b.Flag(14, gRealTimeDensity);
  b.Real(15, gInspectRadius);
  b.Color(16, gMapSlots[1].level1Color);
  b.Color(19, gMapSlots[1].level2Color);
  b.Window(22, gMapInfoSlot);
}

void AddSection31(std::vector<PrefItem>& t) {
  SectionBuilder b(t, kPrefs31);
  AnnealParams& a = gAnnealParams;
  b.Int(1, E::kInt32, a.heatingSteps);
  b.Real(2, a.heatingStart);
  b.Real(3, a.heatingEnd);
  b.Int(4, E::kInt32, a.annealingSteps);
  b.Real(5, a.annealingStart);
  b.Real(6, a.annealingEnd);
  b.Int(7, E::kInt32, a.equilibrationSteps);
  b.Real(8, a.equilibrationStart);
  b.Real(9, a.equilibrationEnd);
  b.Real(10, a.randomSeed);
  b.Int(11, E::kInt32, a.experiments);
  b.Int(12, E::kInt16Unsigned, gModelsToLoad);
  b.Flag(13, gPrefSpareValues.section31Flag);
  b.Int(14, E::kInt32, gPrefSpareValues.section31Int);
  b.Real(15, gNonBondedCutoff);
  b.Flag(16, gRealTimeHBonds);
  b.Flag(17, gRealTimeLabels);
  PrefItem& matrix = b.Text(18, gMatrixFileName, 255, PrefTextRule::kFileName);
  // A "$" line, which stands for the empty text, is refused here, so the setting always keeps a
  // file name it had or gets a new one that passed the check.
  matrix.emptyAllowed = false;
  b.Flag(19, gReopenAlignWindow);
  b.Flag(20, gReopenControlPanel);
  b.Flag(21, gReopenLayerInfo);
  b.Real(22, gRockMaxAngle);
  b.Real(23, gRockAngleStep);
  b.Int(24, E::kInt32, gRockFrameDelay);
  b.Flag(25, gRockReverse);
}

void AddSection32(std::vector<PrefItem>& t) {
  SectionBuilder b(t, kPrefs32);
  b.Int(1, E::kUInt16, gPotentialCharges);
  b.Real(2, gProteinDielectric);
  b.Flag(3, gMapPotentialToSurface);
  b.Flag(4, gKeepPotentialMap);
  b.Real(5, gPotentialRed);
  b.Real(6, gPotentialWhite);
  b.Real(7, gPotentialBlue);
  b.Int(8, E::kUInt16, gPotentialMethod);
  b.Flag(9, gPotentialUpdateDisplay);
  b.Int(10, E::kUInt16, gPotentialUpdateCycles);
  b.Real(11, gSolventDielectric);
  b.Real(12, gIonicStrength);
  b.Int(13, E::kUInt16, gMinimizeRestraint);
  // The GROMOS restraint weights, 5000 and 50 at start-up, in that order.
  b.Int(14, E::kInt32, gGromosWeightSelected);
  b.Int(15, E::kInt32, gGromosWeightOthers);
  b.Int(16, E::kUInt16, gGromosRestraint);
  b.Steps(17, gAmberSteps, kMinimizeStepCount);
  b.Int(44, E::kInt32, gRestraintOthers);
  b.Int(45, E::kInt32, gRestraintSelected);
  b.Real(46, gPrefSpareValues.section32Real46);
  b.Real(47, gPrefSpareValues.section32Real47);
  b.Real(48, gStopDeltaE);
  b.Real(49, gStopForce);
  b.Real(50, gNonBondedCutoff);
  b.Bit(51, gMinimizeTerms, 0x800);  // restraint on alpha carbons only
  b.Bit(52, gMinimizeTerms, 0x1);
  b.Bit(53, gMinimizeTerms, 0x2);
  b.Bit(54, gMinimizeTerms, 0x8);
  b.Bit(55, gMinimizeTerms, 0x4);
  b.Bit(56, gMinimizeTerms, 0x20);
  b.Bit(57, gMinimizeTerms, 0x40);
  b.Bit(58, gMinimizeTerms, 0x80).lastBit = true;
  b.Flag(59, gStopOnForce);
  b.Flag(60, gStopOnDeltaE);
  b.Steps(61, gLocalMinimizeSteps, 3);
  b.Int(70, E::kInt32, gPrefSpareValues.section32Int70).beforeWrite = RefreshDisplayGeometry;
  b.Int(71, E::kInt32, gPrefSpareValues.section32Int71);
  PrefItem& width = b.Int(72, E::kInt32, gImageWidth);
  width.min = kMinDisplayWidth;
  width.max = kMaxDisplaySize;
  PrefItem& height = b.Int(73, E::kInt32, gImageHeight);
  height.min = kMinDisplayHeight;
  height.max = kMaxDisplaySize;
  height.afterRead = DisplayFollowsImageSize;
  b.Int(74, E::kUInt16, gSurfaceStyleRealTime);
  b.Int(75, E::kUInt16, gContourCentroids);
  b.Int(76, E::kUInt16, gSurfaceIgnoreSelected);
  b.Window(77, gSurfaceInfoSlot);
  b.Real(81, gLineWidth);
  b.Real(82, gPrefSpareValues.section32Real82);
  b.Real(83, gPrefSpareValues.section32Real83);
  b.Real(84, gDefaultLevel1);
  b.Real(85, gDefaultLevel2);
  PrefItem& toolbar = b.Window(86, gToolbarSlot);
  toolbar.fixedWidth = 670;
  toolbar.fixedHeight = 55;
  // A size outside the limits is not adjusted: the reader marks the line as bad, and the section
  // goes back to its earlier values.
  b.Window(90, gDisplayWindowSlot).displaySizeLimits = true;
  b.Flag(94, gLinkToolbarToDisplay);
  b.Int(95, E::kInt16, gStereoVerticalOffset);
  WindowSlot* stereo[] = {&gTextWindows[0], &gToolbarSlot,   &gLayerInfoSlot,
                          &gMapInfoSlot,    &gSurfaceInfoSlot, &gRamaSlot,
                          &gControlPanelSlot, &gAlignSlot,   &gDisplayWindowSlot};
  for (int i = 0; i < 9; ++i) b.Stereo(96 + 3 * i, *stereo[i]);
  b.Real(123, gStereoAngleHardware);
  b.Int(124, E::kInt16, gStereoHardware).afterRead = NoHardwareStereoAtStart;
  b.Repeat(125);
  PrefItem& address = b.Text(126, gServerAddress, 15, PrefTextRule::kIPv4);
  address.emptyAllowed = false;
  b.Text(127, gPrefSpareValues.serverHostName, 31);
  // Kept as a 32-bit value in the file so that the limits see the number as written: 70000 is
  // refused, whereas a cut to 16 bits would turn it into 4464 and let it pass.
  PrefItem& port = b.Int(128, E::kInt32, gServerPort);
  port.min = 0;
  port.max = 65535;
  b.Int(129, E::kInt32, gShowLoadLog);
  b.Text(130, gLocalPdbPath, 1023, PrefTextRule::kFolderPath);
  b.Int(131, E::kUInt16, gFindMismatches);
  b.Flag(132, gFindHighlight);
  b.Flag(133, gUpdateHBondsWhileMoving);
  b.Flag(134, gRibbonSettings->solidInMotion);
  b.Int(135, E::kUInt16, gRibbonSettings->quality);
  b.Flag(136, gReconnectUnusualBonds);
  b.Real(137, gHBondMinAngleH);
}

}  // namespace

// The addresses are those of this moment, so the table must not be kept after a settings block or
// gUserColors is replaced. Reading and writing each build their own.
std::vector<PrefItem> BuildPrefTable() {
  std::vector<PrefItem> table;
  // Room for the 404 items that cover the file's 526 value lines, so adding them does not move the
  // vector.
  table.reserve(480);
  AddSection13(table);
  AddSection20(table);
  AddSection22(table);
  AddSection23(table);
  AddSection26(table);
  AddSection261(table);
  AddSection31(table);
  AddSection32(table);
  return table;
}

// Walks the items with the line that is due next. Each item must start exactly there, which finds
// gaps, overlaps and wrong order in one pass.
std::string CheckPrefTable(const std::vector<PrefItem>& table) {
  int section = 0;
  int next = 1;
  for (const PrefItem& item : table) {
    if (item.section != section) {
      // A new section may begin only when it is the direct successor and the one before is
      // complete: after the 67 lines of the first section, next must be 68.
      if (item.section != section + 1 || next != kPrefSections[section].lineCount + 1) {
        return std::string("section ") + kPrefSections[section].tag + " ends at line " +
               std::to_string(next - 1);
      }
      section = item.section;
      next = 1;
    }
    if (item.line != next) {
      return std::string("section ") + kPrefSections[section].tag + ": item at line " +
             std::to_string(item.line) + " where line " + std::to_string(next) + " was due";
    }
    next += item.LineCount();
  }
  if (section != kPrefSectionCount - 1 || next != kPrefSections[section].lineCount + 1) {
    return std::string("the table ends in section ") + kPrefSections[section].tag + " at line " +
           std::to_string(next - 1);
  }
  return std::string();
}
