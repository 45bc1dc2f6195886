// The limits table. Where a dialog clamps a value (a view angle of 200
// becomes 179) the limit is the clamp's range, so the reader refuses what
// the dialog never stores. Where nothing clamps, a limit keeps out what
// would break the program: sizes and distances of 0 or below, angles
// outside 0..180, choices outside their list, counts below 1 where the
// program divides by them or loops over them, and sizes far beyond what a
// window, a mesh or a file can hold.
#include "prefs/setting_limits.h"

#include <cmath>

#include "model/map_slots.h"
#include "model/number_format.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/display_limits.h"

namespace {

using S = LimitStorage;
using K = LimitKind;

// Collects SettingLimit entries into the caller's vector. Each overload binds to a variable by
// non-const reference, so the compiler picks the storage tag from the variable's own type, and a
// variable of a type without an overload does not compile. That keeps the tag in step with the
// cast CurrentSettingValue later makes through the untyped address.
class LimitBuilder {
 public:
  // Keeps a reference and owns nothing, so the vector must outlive the builder.
  explicit LimitBuilder(std::vector<SettingLimit>& table) : table_(table) {}

  void Whole(int32_t& v, const char* name, double min, double max) { Add(&v, S::kInt32, K::kWhole, name, min, max); }
  void Whole(uint32_t& v, const char* name, double min, double max) { Add(&v, S::kUInt32, K::kWhole, name, min, max); }
  void Whole(int16_t& v, const char* name, double min, double max) { Add(&v, S::kInt16, K::kWhole, name, min, max); }
  void Whole(uint16_t& v, const char* name, double min, double max) { Add(&v, S::kUInt16, K::kWhole, name, min, max); }
  void Whole(uint8_t& v, const char* name, double min, double max) { Add(&v, S::kUInt8, K::kWhole, name, min, max); }
  // Whole numbers kept in a double (the restraint weights).
  void WholeInReal(double& v, const char* name, double min, double max) { Add(&v, S::kDouble, K::kWhole, name, min, max); }
  void Real(double& v, const char* name, double min, double max) { Add(&v, S::kDouble, K::kReal, name, min, max); }
  void Real(float& v, const char* name, double min, double max) { Add(&v, S::kFloat, K::kReal, name, min, max); }
  // The entry added last, for setting a flag that Add does not take. Call it right after the add
  // it refers to: the vector must not be empty, and the next add may move the entries and leave
  // the reference dangling.
  SettingLimit& Last() { return table_.back(); }

 private:
  // Stores the address of the setting, not its value. The address is also the key FindSettingLimit
  // compares, so an entry stays usable just as long as the variable it points to exists.
  void Add(const void* setting, S storage, K kind, const char* name, double min, double max) {
    SettingLimit limit;
    limit.setting = setting;
    limit.storage = storage;
    limit.kind = kind;
    limit.name = name;
    limit.min = min;
    limit.max = max;
    table_.push_back(limit);
  }
  std::vector<SettingLimit>& table_;
};

// Distances and radii in Angstrom: above 0 (as kept with 3 decimals).
constexpr double kSmallest = 0.001;

void AddDisplayLimits(LimitBuilder& b) {
  b.Whole(gRealTimeLineLimit, "lines to display", 0, INT32_MAX);
  b.Whole(gRealTimeGroupStride, "draw only one group out of", 1, 65535);
  b.Real(gSlabDepth, "Slab depth (\xC3\x85)", kSmallest, 10000);
  // Each light gets four entries of its own. The labels repeat from light to light, so an entry is
  // told apart by its address and not by its name.
  for (LightSource& light : gLights) {
    b.Real(light.x, "Position (\xC3\x85)", -10000, 10000);
    b.Real(light.y, "Position (\xC3\x85)", -10000, 10000);
    b.Real(light.z, "Position (\xC3\x85)", -10000, 10000);
    b.Real(light.intensity, "Intensity", 0, 10);
  }
  b.Real(gBondRadius, "Radius (\xC3\x85) of bonds", kSmallest, 10);
  b.Real(gHBondRadius, "H-bond radius", kSmallest, 10);
  b.Real(gAtomRadius, "Radius (\xC3\x85) of atoms", kSmallest, 10);
  b.Whole(gBondSmoothness, "Smoothness (1..13)", 1, 13);
  b.Whole(gAtomSmoothness, "Atoms Smoothness (1..13)", 1, 13);
  b.Whole(gSpaceFillSmoothness, "Spacefilled atoms smoothness (1..13)", 1, 13);
  b.Whole(gRenderEye, "Render image", 0, 2);
  b.Whole(gLabelNotation, "Notation Type", 0, 6);
  b.Whole(gLabelTextSize, "Text Size", 1, 127);
  b.Whole(gMeasureTextSize, "Text Size", 1, 127);
  b.Whole(gMeasureDecimals, "Nb decimals", 1, 3);
  b.Whole(gCaSizePercent, "Alpha Carbons size (relative to other C)", 100, 1000);
  b.Whole(gVdwDotDensity, "VDW Dot Density (1..12)", 1, 13);
  b.Whole(gSurfaceDotDensity, "Surface Dot Density (1..12)", 1, 13);
  b.Whole(gStereoSeparation, "Stereo Separation (pixels)", 0, kMaxDisplaySize / 2);
  b.Real(gStereoAngle, "Rotation angle (\xC2\xB0)", -180, 180);
  b.Real(gStereoAngleHardware, "Rotation angle (\xC2\xB0)", -180, 180);
  b.Whole(gStereoVerticalOffset, "Vertical Offset (pixels)", -kMaxDisplaySize, kMaxDisplaySize);
  b.Whole(gStereoHardware, "stereo kind", 0, 1);
  b.Real(gFieldOfView, "View Angle (\xC2\xB0)", 1, 179);
  b.Real(gInspectRadius, "Auto Center & Inspect Radius (\xC3\x85)", kSmallest, 1000);
  b.Whole(gImageWidth, "Image Width (pixels)", kMinDisplayWidth, kMaxDisplaySize);
  b.Whole(gImageHeight, "Image Height (pixels)", kMinDisplayHeight, kMaxDisplaySize);
  b.Real(gLineWidth, "Line Width", kSmallest, 100);
  b.Real(gRockMaxAngle, "Max Rotation Angle", kSmallest, 180);
  b.Real(gRockAngleStep, "Angle Step", kSmallest, 180);
  b.Whole(gRockFrameDelay, "Frame Delay", 0, 60000);

  // Dereferenced without a test here; BuildSettingLimits returns before this call when the pointer
  // is null. The entries below point into the object it refers to now, so a table kept across a
  // change of gRibbonSettings would still describe the former object.
  RibbonSettings& r = *gRibbonSettings;
  b.Whole(r.strandCount, "nb Strands", 1, 21);
  // Unlike strandCount above, 0 is accepted here.
  b.Whole(r.motionStrandCount, "During RealTime Rotations", 0, 21);
  b.Whole(r.quality, "Quality [1..2]", 1, 2);
  // The list holds pointers so that the loop registers the fields themselves; a list of values
  // would register the addresses of copies that are gone after the loop.
  for (uint16_t* shape : {&r.helixShape, &r.strandShape, &r.coilShape}) b.Whole(*shape, "Shape", 0, 3);
  for (float* width : {&r.helixWidth, &r.strandWidth, &r.coilWidth}) b.Real(*width, "Width (\xC3\x85)", kSmallest, 100);
  for (float* height : {&r.helixHeight, &r.strandHeight, &r.coilHeight})
    b.Real(*height, "Height (\xC3\x85)", kSmallest, 100);
  for (float* w : {&r.helixArrowWidth, &r.strandArrowWidth}) b.Real(*w, "Width (%)", kSmallest, 1000);
  for (float* h : {&r.helixArrowHeight, &r.strandArrowHeight}) b.Real(*h, "Height (%)", kSmallest, 1000);
}

void AddAnalysisLimits(LimitBuilder& b) {
  // The minimum and maximum distances are limited one by one here. A minimum of 5 with a maximum
  // of 3 passes both limits, and it takes the pairs from BuildSettingRelations to refuse it.
  b.Real(gHBondMinDistH, "Min dist.", kSmallest, 20);
  b.Real(gHBondMaxDistH, "Max dist.", kSmallest, 20);
  b.Real(gHBondToleranceH, "+", 0, 5);
  b.Real(gHBondMinAngleH, "Min angle", 0, 180);
  b.Real(gHBondMinDist, "Min dist.", kSmallest, 20);
  b.Real(gHBondMaxDist, "Max dist.", kSmallest, 20);
  b.Real(gHBondTolerance, "+", 0, 5);
  b.Real(gHBondMinAngle, "Min angle", 0, 180);
  b.Real(gConnectDistance, "Distance threshold to connect two atoms", kSmallest, 20);
  b.Real(gRmsCutoff, "RMS cutoff", kSmallest, 100);
  b.Real(gAccessibilityThreshold, "% Accessible Surface", 0, 100);
  b.Real(gCisTorsionCutoff, "Torsion Cutoff", 0, 180);
  b.Real(gNeighborRadius, "\xC3\x85 of the picked atom", kSmallest, 1000);
  // A section of 360 degrees or more is the whole sphere (200 at start-up).
  b.Real(gNeighborConeAngle, "Degrees Section", 0, 360);
  b.Whole(gNeighborAction, "neighbourhood action", 0, 3);
  b.Whole(gEnergySmoothWindow, "nb of aa to average", 1, 1000);
  b.Whole(gRmsAtomSet, "RMS atoms", 0, 3);
  b.Whole(gGapOpenPenalty, "Open Gap Penalty", 0, 1000);
  b.Whole(gGapExtendPenalty, "Extend Gap Penalty", 0, 1000);
  b.Whole(gAlignCharsPerLine, "Number of AA on each line", 1, 500);
  b.Whole(gSimilarityThreshold, "Minimum score needed to be similar", -1000, 1000);
  b.Whole(gFindMismatches, "Mismatches Allowed", 0, 255);
  b.Whole(gLastPrefsDialog, "last Prefs dialog", 0, 28);
  b.Whole(gLoadAppearance, "Default Appareance", 0, 3);
  b.Whole(gLoadColoring, "Default Color", 0, 4);
  // The same range as the prompt for the number of models accepts, so a value typed there also
  // passes here.
  b.Whole(gModelsToLoad, "models", 1, 65535);
}

void AddSurfaceAndMapLimits(LimitBuilder& b) {
  b.Whole(gSurfaceColoring, "Default Surface Color", 0, 2);
  b.Whole(gSurfaceQuality, "Quality [0..6]", 0, 6);
  b.Whole(gSurfaceStyle, "General Appearance", 0, 2);
  b.Whole(gSurfaceTransparency, "Transparency", 0, 100);
  b.Whole(gPotentialCharges, "charges", 0, 1);
  b.Whole(gPotentialMethod, "Computation Method", 0, 1);
  b.Real(gProteinDielectric, "Dielectric Constant (protein)", 1, 255);
  b.Real(gSolventDielectric, "Dielectric Constant (solvent)", 1, 255);
  b.Real(gIonicStrength, "Solvent Ionic Strength [mol/l]", 0, 2000);
  // The three bounds share one wide range; their order, red below white below blue, is kept by
  // BuildSettingRelations.
  b.Real(gPotentialRed, "Red", -10000, 10000);
  b.Real(gPotentialWhite, "White", -10000, 10000);
  b.Real(gPotentialBlue, "Blue", -10000, 10000);
  b.Whole(gPotentialUpdateCycles, "cycles", 1, 65535);
  b.Real(gDefaultLevel1, "sigma", -1000, 1000);
  b.Real(gDefaultLevel2, "sigma", -1000, 1000);
  for (MapSlot& slot : gMapSlots) {
    b.Real(slot.level1, "sigma with", -1000, 1000);
    b.Real(slot.level2, "sigma with", -1000, 1000);
    // By reference, so that the entry holds the address of the element inside the slot and not of
    // a loop copy.
    for (double& half : slot.halfBox) b.Real(half, "Display around CA", kSmallest, 1000);
    b.Whole(slot.region, "Display region", 0, 2);
  }
}

void AddEnergyLimits(LimitBuilder& b) {
  for (MinimizeStep& step : gCharmmSteps) b.Whole(step.method, "method", 0, 2);
  for (MinimizeStep& step : gAmberSteps) b.Whole(step.method, "method", 0, 2);
  for (MinimizeStep& step : gLocalMinimizeSteps) b.Whole(step.method, "method", 0, 2);
  b.Whole(gCharmmConstraintAtoms, "constraint atoms", 0, 2);
  b.Real(gCharmmConstraint, "Apply additional positional constraint of", 0, 1000000);
  b.Whole(gAmberOption, "In addition, lock positions of", 0, 2);
  b.Whole(gAmberMaxCycles, "Steps", 0, 1000000);
  b.Whole(gGromosRestraint, "GROMOS restraint", 0, 1);
  b.Whole(gMinimizeRestraint, "minimisation restraint", 0, 1);
  // Kept in a double but checked as a whole number: 100 passes and 1.5 is refused. Real would let
  // 1.5 through.
  b.WholeInReal(gGromosWeightSelected, "(selected residues)", 0, 1000000);
  b.WholeInReal(gGromosWeightOthers, "(non-selected residues)", 0, 1000000);
  b.WholeInReal(gRestraintSelected, "(selected residues)", 0, 1000000);
  b.WholeInReal(gRestraintOthers, "(non-selected residues)", 0, 1000000);
  b.Real(gStopDeltaE, "KJ/mol", 0, 1000000);
  b.Real(gStopForce, "Stop when Force acting on any atom is below", 0, 1000000);
  // With the flag set on the next line the accepted values are 0 and 3..1000: 0 passes, 2.5 is
  // refused, 3 passes.
  b.Real(gNonBondedCutoff, "Cutoff", 3, 1000);
  b.Last().zeroAllowed = true;  // 0: no cutoff

  AnnealParams& a = gAnnealParams;
  for (int32_t* steps : {&a.heatingSteps, &a.annealingSteps, &a.equilibrationSteps})
    b.Whole(*steps, "steps", 0, 100000000);
  for (double* t : {&a.heatingStart, &a.heatingEnd, &a.annealingStart, &a.annealingEnd, &a.equilibrationStart,
                    &a.equilibrationEnd})
    b.Real(*t, "Temp. (\xC2\xB0K)", 0, 100000);
  // Checked as a real number, so a seed with a fraction passes. The range is symmetric and leaves
  // out -2147483648.
  b.Real(a.randomSeed, "Random Seed", -2147483647.0, 2147483647.0);
  b.Whole(a.experiments, "experiments", 0, 1000000);

  b.Whole(gPovWidth, "Width", 1, kMaxDisplaySize);
  b.Whole(gPovHeight, "Height", 1, kMaxDisplaySize);
  b.Whole(gServerPort, "Port", 0, 65535);
}

}  // namespace

// Builds a new table on each call from the current addresses of the settings. The table is empty
// while gRibbonSettings is null, and FindSettingLimit then finds no limit for any setting.
std::vector<SettingLimit> BuildSettingLimits() {
  std::vector<SettingLimit> table;
  if (!gRibbonSettings) return table;
  // Only saves reallocations; the table may grow past this number.
  table.reserve(160);
  LimitBuilder b(table);
  AddDisplayLimits(b);
  AddAnalysisLimits(b);
  AddSurfaceAndMapLimits(b);
  AddEnergyLimits(b);
  return table;
}

// Pairs that must be in order, lower first. The flag makes the order strict: equal H-bond
// distances such as 2.5 and 2.5 pass, while red and white both at 0 are refused.
std::vector<SettingRelation> BuildSettingRelations() {
  return {
      {&gHBondMinDistH, &gHBondMaxDistH, false, "The minimum H-bond distance with hydrogens must not exceed the maximum."},
      {&gHBondMinDist, &gHBondMaxDist, false, "The minimum H-bond distance without hydrogens must not exceed the maximum."},
      // The colour ramp divides by the differences of the three bounds.
      {&gPotentialRed, &gPotentialWhite, true, "The potential shown red must lie below the one shown white."},
      {&gPotentialWhite, &gPotentialBlue, true, "The potential shown white must lie below the one shown blue."},
  };
}

// Searches by address, so pass the address of the setting variable itself, not of a copy. The
// result is a copy because the table ends with the loop. The whole table is rebuilt for each call,
// so a caller with many settings does better to build it once.
std::optional<SettingLimit> FindSettingLimit(const void* setting) {
  for (const SettingLimit& limit : BuildSettingLimits())
    if (limit.setting == setting) return limit;
  return std::nullopt;
}

// Sends the value through its text with 3 decimals, so that checks see what a reader of the file
// would get back: 0.0001 becomes 0. Infinities and NaN are returned as they are.
double AsKeptInFile(double value) {
  if (!std::isfinite(value)) return value;
  return ParseReal(FormatReal(value, 3));
}

bool WithinLimit(const SettingLimit& limit, double value) {
  if (!std::isfinite(value)) return false;
  if (limit.kind == LimitKind::kWhole) {
    // Whole numbers are tested before any rounding, so 2.0001 is refused instead of passing as 2.
    if (value != std::trunc(value)) return false;
  } else {
    // Rounding comes before the comparison: 0.0001 becomes 0 and fails a minimum of 0.001, and
    // 180.0001 becomes 180 and passes a maximum of 180.
    value = AsKeptInFile(value);
  }
  // Must come before the range test, which would refuse 0 for a minimum of 3. For a real setting
  // the value is already rounded here, so 0.0001 counts as 0 too.
  if (limit.zeroAllowed && value == 0) return true;
  return value >= limit.min && value <= limit.max;
}

// Reads the live variable through the type its tag names. A double holds each of these integer
// types exactly. A float such as 0.1 widens to about 0.1000000015, which the 3-decimal rounding in
// WithinLimit evens out.
double CurrentSettingValue(const SettingLimit& limit) {
  switch (limit.storage) {
    case LimitStorage::kInt32: return *static_cast<const int32_t*>(limit.setting);
    case LimitStorage::kUInt32: return *static_cast<const uint32_t*>(limit.setting);
    case LimitStorage::kInt16: return *static_cast<const int16_t*>(limit.setting);
    case LimitStorage::kUInt16: return *static_cast<const uint16_t*>(limit.setting);
    case LimitStorage::kUInt8: return *static_cast<const uint8_t*>(limit.setting);
    case LimitStorage::kDouble: return *static_cast<const double*>(limit.setting);
    case LimitStorage::kFloat: return *static_cast<const float*>(limit.setting);
  }
  return 0;
}

// Carries over the two bounds only. For the non-bonded cutoff the range reads 3..1000 and does not
// show that 0 is accepted as well.
RealRange RangeOf(const SettingLimit& limit) {
  RealRange range;
  range.minimum = limit.min;
  range.maximum = limit.max;
  return range;
}

// Returns the first broken pair in table order, or null when none is broken. The pointer refers
// into the vector passed in, so that vector must outlive the use of the result. valueOf is given
// the address of a setting and supplies the value to test, which need not be the one stored there.
const SettingRelation* FindBrokenRelation(const std::vector<SettingRelation>& relations,
                                          const std::function<std::optional<double>(const void*)>& valueOf) {
  for (const SettingRelation& r : relations) {
    std::optional<double> lower = valueOf(r.lower), upper = valueOf(r.upper);
    // A pair with either value missing is skipped, not reported.
    if (!lower || !upper) continue;
    double a = AsKeptInFile(*lower), b = AsKeptInFile(*upper);
    // Compared as kept in the file: 0.0001 and 0.0002 both become 0, which breaks a strict pair.
    // Negating the comparison, instead of testing a >= b, makes a NaN count as broken.
    if (r.strict ? !(a < b) : !(a <= b)) return &r;
  }
  return nullptr;
}

// Port 0 is accepted only when the address names no server; with a server the port must be
// 1..65535. The limit on gServerPort cannot express this, as it sees the port alone. The port
// comes as 64 bits, so 65536 is refused here instead of wrapping to 0 in a 16-bit type.
bool ServerPortAllowed(const std::string& address, int64_t port) {
  if (port < 0 || port > 65535) return false;
  bool noServer = address.empty() || address == "0.0.0.0";
  return noServer || port >= 1;
}
