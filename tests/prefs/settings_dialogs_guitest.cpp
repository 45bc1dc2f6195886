// The settings dialogs under Xvfb, answered as a user answers them: the
// clamps and toggles each dialog applies on OK, the radio pairs that flip,
// the keys, and the input every dialog refuses (the note, the dialog left
// open, the settings unchanged). Also a picture of every dialog the Prefs
// menu does not open, for a person to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/environment.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/reference_frame.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/analysis_dialogs.h"
#include "prefs/display_dialogs.h"
#include "prefs/general_dialogs.h"
#include "prefs/job_dialogs.h"
#include "prefs/rename_dialogs.h"
#include "support/gui_support.h"
#include "support_prefs.h"
#include "toolbox/dialog_script.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "ui/dialog_utils.h"
#include "view/color_index.h"

namespace {

// Runs the settings dialogs with scripted clicks, texts and key events, and checks the globals
// they store into. A typical case resets the settings with InitApplicationState, adjusts them,
// queues its answers, runs the dialog and then looks at the result, the settings and the alert
// log. The order matters: a reset after the adjustments would wipe them, and answers must be
// waiting when the dialog opens. Tests that replace folders, hooks or the matrix reader put them
// back at the end, because these are shared by the whole process.
class SettingsDialogs : public PrefsDialogTest {};

using Texts = std::vector<std::pair<int16_t, std::string>>;

// One answer to one dialog: the texts typed, the hits, and what must hold
// afterwards.
struct Answer {
  const char* what;
  // May be null when the start-up settings will do.
  std::function<void()> before;  // settings the case starts from
  int16_t dialog;
  std::function<int()> run;
  // Item numbers clicked in this order; the last one, 1 for OK or 2 for Cancel, closes the dialog.
  std::vector<int16_t> hits;
  Texts texts;
  // These dialogs return 0 after OK and 1 after Cancel.
  int result;
  std::function<bool()> holds;
};

// Runs each answer from fresh start-up settings, so rows do not depend on their order. No alert
// answer is queued, since a clamp is applied silently and any note counts as a failure.
void RunAnswers(const std::vector<Answer>& answers) {
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.what);
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    // ASSERT leaves this helper and not the calling test: the remaining answers are skipped and
    // the caller goes on.
    ASSERT_EQ(InitApplicationState(w, h), 1);
    // Must follow InitApplicationState, which would overwrite the values set here.
    if (a.before) a.before();
    ClearAlertLog();
    ScriptClearAnswers();
    ScriptAnswerDialog(a.dialog, a.hits, a.texts);
    EXPECT_EQ(a.run(), a.result);
    EXPECT_TRUE(a.holds());
    // The message needs the conditional because it must not index an empty log.
    EXPECT_TRUE(NotesShown().empty()) << (NotesShown().empty() ? "" : NotesShown()[0]);
  }
}

// Out-of-range values that the dialogs correct on OK instead of refusing. Some corrections depend
// on a second field: a separation of 500 with a width of 600 becomes 300, half the width, and an
// atom radius of 0.3 is raised to the bond radius of 0.5.
TEST_F(SettingsDialogs, ClampsTogglesAndRadioPairsOfThePrefsDialogs) {
  // Binds the argument, so that this dialog fits the same signature as those that take none.
  auto displayWindow = [] { return RunDisplayWindowDialog(INT64_MAX); };
  // Check boxes that share one word must change their own bits only. In the minimisation row
  // 0x10EF loses 0x1 and gains 0x800, giving 0x18EE; in the force-field row 0x1EF loses 0x80 and
  // 0x1, giving 0x16E; and the load log goes from 15 to 14.
  RunAnswers({
      {"a width of 100 is stored as 200", nullptr, 129, displayWindow, {1}, {{4, "100"}}, 0,
       [] { return gDisplayWidth == 200; }},
      {"a view angle of 0 is stored as 1", nullptr, 129, displayWindow, {1}, {{6, "0"}}, 0,
       [] { return gFieldOfView == 1; }},
      {"a view angle of 200 is stored as 179", nullptr, 129, displayWindow, {1}, {{6, "200"}}, 0,
       [] { return gFieldOfView == 179; }},
      {"a separation beyond half the width", nullptr, 129, displayWindow, {1}, {{4, "600"}, {12, "500"}}, 0,
       [] { return gDisplayWidth == 600 && gStereoSeparation == 300; }},
      {"dot densities at most 13", nullptr, 129, displayWindow, {1}, {{7, "20"}, {8, "13"}}, 0,
       [] { return gVdwDotDensity == 13 && gSurfaceDotDensity == 13; }},
      {"the slab field is twice the slab depth", nullptr, 129, displayWindow, {1}, {{9, "12"}}, 0,
       [] { return gSlabDepth == 6 && gSlabFar - gSlabNear == 12; }},
      {"a new width changes the height at once in proportion", [] {
         // With proportions kept, halving the width from 600 to 300 halves the height from 400 to
         // 200. The hit on item 4 before OK is what makes the dialog take up the new width while
         // it is open.
         gDisplayWidth = 600;
         gDisplayHeight = 400;
         gMaintainProportions = 1;
       }, 129, displayWindow, {4, 1}, {{4, "300"}}, 0,
       [] { return gDisplayWidth == 300 && gDisplayHeight == 200; }},
      {"an alpha-carbon size of 50 % is stored as 100", nullptr, 130, RunSolid3DDialog, {1}, {{35, "50"}}, 0,
       [] { return gCaSizePercent == 100; }},
      {"the atom radius is raised to the bond radius", nullptr, 130, RunSolid3DDialog, {1},
       {{4, "0.5"}, {7, "0.3"}}, 0, [] { return gAtomRadius == 0.5; }},
      {"smoothness at most 13", nullptr, 130, RunSolid3DDialog, {1}, {{6, "40"}, {8, "14"}}, 0,
       [] { return gBondSmoothness == 13 && gAtomSmoothness == 13; }},
      {"the render eye is the radio checked", nullptr, 130, RunSolid3DDialog, {15, 1}, {}, 0,
       [] { return gRenderEye == 2; }},
      {"Hydrogens checks Sidechains too", [] { gRealTimeSideChains = gRealTimeHydrogens = 0; }, 133,
       RunRealTimeDialog, {7, 1}, {}, 0, [] { return gRealTimeHydrogens == 1 && gRealTimeSideChains == 1; }},
      {"unchecking Hydrogens leaves Sidechains", [] { gRealTimeSideChains = gRealTimeHydrogens = 1; }, 133,
       RunRealTimeDialog, {7, 1}, {}, 0, [] { return gRealTimeHydrogens == 0 && gRealTimeSideChains == 1; }},
      {"a stride below 1 is 1", nullptr, 133, RunRealTimeDialog, {1}, {{6, "-4"}}, 0,
       [] { return gRealTimeGroupStride == 1 && gDrawDirect == 0; }},
      {"clicking the selected stereo radio selects the other", [] { gStereoHardware = 0; }, 136, RunStereoDialog,
       {5, 1}, {}, 0, [] { return gStereoHardware == 1; }},
      {"and back", [] { gStereoHardware = 1; }, 136, RunStereoDialog, {5, 1}, {}, 0,
       [] { return gStereoHardware == 0; }},
      {"decimals above 3 are 3", nullptr, 137, RunLabelsDialog, {1}, {{24, "5"}}, 0,
       [] { return gMeasureDecimals == 3; }},
      {"the notation radio", nullptr, 137, RunLabelsDialog, {18, 1}, {}, 0, [] { return gLabelNotation == 5; }},
      {"12 strands in real time and 0 strands", nullptr, 147, RunRibbonsDialog, {1}, {{5, "0"}, {6, "12"}}, 0,
       [] { return gRibbonSettings->strandCount == 1 && gRibbonSettings->motionStrandCount == 12; }},
      {"strands at most 21", nullptr, 147, RunRibbonsDialog, {1}, {{5, "30"}, {6, "40"}}, 0,
       [] { return gRibbonSettings->strandCount == 21 && gRibbonSettings->motionStrandCount == 21; }},
      {"ribbon shapes are radio groups", nullptr, 147, RunRibbonsDialog, {21, 26, 1}, {}, 0,
       [] { return gRibbonSettings->helixShape == 3 && gRibbonSettings->strandShape == 0; }},
      {"lights are stored", nullptr, 134, RunLightsDialog, {13, 1}, {{23, "-3.5"}}, 0,
       [] { return gLights[1].enabled == 1 && gLights[2].x == -3.5f; }},
      {"reverse toggles", [] { gRockReverse = 1; }, 161, RunRockAndRollDialog, {9, 1}, {{8, "40"}}, 0,
       [] { return gRockReverse == 0 && gRockFrameDelay == 40; }},
      {"unchecking the load log clears only bit 0", [] { gShowLoadLog = 15; }, 131, RunGeneralPrefsDialog, {8, 1},
       {}, 0, [] { return gShowLoadLog == 14; }},
      {"a reconstruct setting of 5 shows checked and is stored as 1", [] { gReconstructSideChains = 5; }, 131,
       RunGeneralPrefsDialog, {1}, {}, 0, [] { return gReconstructSideChains == 1; }},
      {"the loading radio groups", nullptr, 149, RunLoadingPrefsDialog, {12, 21, 1}, {}, 0,
       [] { return gLoadAppearance == 0 && gLoadColoring == 4; }},
      {"a surface quality of 9 is 6", nullptr, 139, RunSurfacesDialog, {1}, {{7, "9"}}, 0,
       [] { return gSurfaceQuality == 6; }},
      {"a negative quality is 6", nullptr, 139, RunSurfacesDialog, {1}, {{7, "-1"}}, 0,
       [] { return gSurfaceQuality == 6; }},
      {"1000 residues per line is 500", nullptr, 141, RunAlignmentDialog, {1}, {{8, "1000"}}, 0,
       [] { return gAlignCharsPerLine == 500; }},
      {"a pattern typed in lower case", nullptr, 152, RunFindDialog, {6, 1}, {{4, "gly?ser-12"}}, 0,
       [] { return gFindText == "GLY?SER-12" && gFindHighlight == 0; }},
      {"dielectric constants of 0 and 300", nullptr, 164, RunElectrostaticDialog, {1},
       {{16, "0"}, {6, "300"}, {17, "-1"}}, 0,
       [] { return gSolventDielectric == 1 && gProteinDielectric == 255 && gIonicStrength == 0; }},
      {"the charge and method radios", nullptr, 164, RunElectrostaticDialog, {5, 13, 1}, {}, 0,
       [] { return gPotentialCharges == 1 && gPotentialMethod == 1; }},
      {"a cutoff of 2 is 3", nullptr, 165, RunLocalMinimizeDialog, {1}, {{20, "2"}}, 0,
       [] { return gNonBondedCutoff == 3; }},
      {"a cutoff of 0 stays 0", nullptr, 165, RunLocalMinimizeDialog, {1}, {{20, "0"}}, 0,
       [] { return gNonBondedCutoff == 0; }},
      {"a restraint of two million is 1000000", nullptr, 165, RunLocalMinimizeDialog, {1},
       {{27, "2000000"}, {28, "-5"}}, 0, [] { return gRestraintSelected == 1000000 && gRestraintOthers == 1000000; }},
      {"clicking the selected lock radio selects the constraint", [] { gMinimizeRestraint = 0; }, 165,
       RunLocalMinimizeDialog, {25, 1}, {}, 0, [] { return gMinimizeRestraint == 1; }},
      {"a step shown with Conjugate Gradients keeps method 2", [] { gLocalMinimizeSteps[1].method = 2; }, 165,
       RunLocalMinimizeDialog, {1}, {}, 0, [] { return gLocalMinimizeSteps[1].method == 2; }},
      {"the term boxes set their bits, the others stay", [] { gMinimizeTerms = 0x10EF; }, 165,
       RunLocalMinimizeDialog, {13, 29, 1}, {}, 0, [] { return gMinimizeTerms == (0x10EF ^ 0x1 ^ 0x800); }},
      {"GROMOS weights", nullptr, 162, RunGromosDialog, {32, 1}, {{33, "-1"}, {34, "70"}}, 0,
       [] { return gGromosWeightSelected == 1000000 && gGromosWeightOthers == 70 && gGromosRestraint == 1; }},
      {"a GROMOS step with Conjugate Gradients keeps method 2", [] { gAmberSteps[4].method = 2; }, 162,
       RunGromosDialog, {8, 1}, {{17, "55"}}, 0,
       [] { return gAmberSteps[4].method == 2 && gAmberSteps[4].steps == 55 && gAmberSteps[4].enabled == 1; }},
      {"CHARMm steps and constraint", nullptr, 151, RunCharmmDialog, {4, 1}, {{13, "10"}, {31, "0"}}, 0,
       [] { return gCharmmSteps[0].enabled == 0 && gCharmmSteps[0].steps == 10 && gCharmmConstraint == 0; }},
      {"AMBER steps", nullptr, 153, RunAmberDialog, {1}, {{4, "500"}}, 0, [] { return gAmberMaxCycles == 500; }},
      {"force-field boxes leave other bits", [] { gEnergyTerms = 0x1EF; }, 157, RunForceFieldDialog, {4, 11, 1},
       {}, 0, [] { return gEnergyTerms == (0x1EF & ~0x81u); }},
      {"build model boxes", nullptr, 156, RunBuildModelDialog, {4, 5, 1}, {}, 0,
       [] { return gFixDeletions == 1 && gBuildInsertions == 1; }},
      {"annealing values", nullptr, 159, RunAnnealDialog, {1}, {{6, "30"}, {14, "250.5"}, {16, "3"}}, 0,
       [] {
         // 250.5 has an exact binary form, so comparing with == is enough here.
         return gAnnealParams.heatingSteps == 30 && gAnnealParams.equilibrationEnd == 250.5 &&
                gAnnealParams.experiments == 3;
       }},
      {"Cancel changes nothing", nullptr, 130, RunSolid3DDialog, {10, 2}, {{4, "0.9"}}, 1,
       [] { return gBondRadius == 0.2 && gShowAtoms == 0; }},
  });
}

// Each dialog is run twice: red is picked and cancelled, then green is picked and confirmed. The
// second run shows that the first kept its colour because of Cancel and not because the picker had
// no effect.
TEST_F(SettingsDialogs, CancelLeavesPickedColoursAsTheyWere) {
  const RGBColor red{65535, 0, 0}, green{0, 65535, 0};
  struct Row {
    const char* what;
    int16_t dialog;
    std::function<int()> run;
    // The item that opens the colour picker; the closing item is added in the loop.
    std::vector<int16_t> hits;
    // Reads the setting afresh at each call, since the dialog may change it between two calls.
    std::function<RGBColor()> colour;
  } rows[] = {
      {"background in Solid 3D", 130, RunSolid3DDialog, {12}, [] { return gBackgroundColor; }},
      {"background in Colors", 145, RunColorsDialog, {28}, [] { return gBackgroundColor; }},
      {"label colour in Labels", 137, RunLabelsDialog, {10}, [] { return gLabelColor; }},
      {"selection colour in Alignments", 141, RunAlignmentDialog, {24}, [] { return gAlignSelectColorOnBlack; }},
      {"contour colour in the map dialog", 154, RunMapContourDialog, {30}, [] { return gMapSlots[0].level1Color; }},
      {"ribbon colour", 147, RunRibbonsDialog, {63}, [] { return gRibbonSettings->colors[0]; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    ASSERT_EQ(InitApplicationState(w, h), 1);
    // A copy taken before the run, so it still holds the old colour after the dialog has written
    // to the setting.
    const RGBColor before = r.colour();
    ScriptAnswerColorPicker(red);
    // Copied because the row is const and its last hit changes from Cancel to OK between the two
    // runs.
    std::vector<int16_t> hits = r.hits;
    hits.push_back(2);
    ScriptAnswerDialog(r.dialog, hits);
    EXPECT_EQ(r.run(), 1);
    EXPECT_TRUE(SameColor(r.colour(), before)) << "Cancel kept the picked colour";
    // Also the starting point of the second run, which is made without another reset.
    ScriptAnswerColorPicker(green);
    hits.back() = 1;
    ScriptAnswerDialog(r.dialog, hits);
    EXPECT_EQ(r.run(), 0);
    EXPECT_TRUE(SameColor(r.colour(), green));
  }
}

// A group drawn by element carries the background's colour index. When the background changes,
// that index has to change with it, or the group would from then on count as painted in the old
// background colour.
TEST_F(SettingsDialogs, ANewBackgroundKeepsGroupsThatWereDrawnByElement) {
  gLastLayer = 0;
  gLayer[0].groups.clear();
  gLayer[0].groups.push_back(std::make_unique<GroupRecord>());
  // One entry to match the one group, as the two vectors are indexed alike.
  gLayer[0].atomInfos.resize(1);
  // The group is held through a unique_ptr, so this reference stays good until the groups are
  // cleared at the end of the test.
  GroupRecord& g = *gLayer[0].groups[0];
  // Has to be computed before the dialog runs, while gBackgroundColor still has the old value.
  const int32_t byElement = Color2Index(gBackgroundColor);
  const int32_t blue = Color2Index(RGBColor{0, 0, 65535});
  g.backboneColor = g.sideChainColor = byElement;
  // A colour other than the background's, here blue, is the group's own and must survive the
  // change.
  g.labelColor = blue;
  const RGBColor white{65535, 65535, 65535};
  ScriptAnswerColorPicker(white);
  ScriptAnswerDialog(145, {28, 1});
  EXPECT_EQ(RunColorsDialog(), 0);
  EXPECT_EQ(g.backboneColor, Color2Index(white));
  EXPECT_EQ(g.sideChainColor, Color2Index(white));
  EXPECT_EQ(g.labelColor, blue);
  // Leaves no layer behind, as this fixture adds no clean-up of its own.
  gLayer[0].groups.clear();
  gLayer[0].atomInfos.clear();
  gLastLayer = -1;
}

// Input that is refused rather than corrected. The line between the two can run through one field:
// a width of 100 is raised to 200 but "abc" is refused, and 5 decimals become 3 while 0 decimals
// are refused.
TEST_F(SettingsDialogs, RefusedInputKeepsTheDialogOpenAndTheSettings) {
  auto displayWindow = [] { return RunDisplayWindowDialog(INT64_MAX); };
  struct Row {
    const char* what;
    int16_t dialog;
    std::function<int()> run;
    Texts texts;
    // The exact text of the single note. It quotes the field's title, so a changed title in the
    // dialog shows up here too.
    const char* note;
    // Compares with the start-up value in most rows, so a changed default has to be changed here
    // as well.
    std::function<bool()> unchanged;
  } rows[] = {
      {"a width that is no number", 129, displayWindow, {{4, "abc"}},
       "\"Image Width (pixels)\" must be a whole number from -16384 to 16384.", [] { return gDisplayWidth > 200; }},
      {"a height of 0", 129, displayWindow, {{5, "0"}}, "\"Image Height (pixels)\" must be at least 1.",
       [] { return gDisplayHeight > 1; }},
      {"a fraction for the view angle", 129, displayWindow, {{6, "20.5"}},
       "\"View Angle (\xC2\xB0)\" must be a whole number from -2147483648 to 2147483647.",
       [] { return gFieldOfView == 20; }},
      {"a zero slab", 129, displayWindow, {{9, "0"}}, "\"Slab depth (\xC3\x85)\" must be a number from 0.002 to 20000.",
       [] { return gSlabDepth == 5; }},
      {"a zero bond radius", 130, RunSolid3DDialog, {{4, "0"}},
       "\"Radius (\xC3\x85) of bonds\" must be a number from 0.001 to 10.", [] { return gBondRadius == 0.2; }},
      {"a bond smoothness of 0", 130, RunSolid3DDialog, {{6, "0"}},
       "\"Smoothness (1..13)\" must be a whole number from 1 to 2147483647.", [] { return gBondSmoothness == 2; }},
      {"a negative label size", 137, RunLabelsDialog, {{9, "-2"}}, "\"Text Size\" must be a whole number from 1 to 127.",
       [] { return gLabelTextSize == 9; }},
      {"0 decimals", 137, RunLabelsDialog, {{24, "0"}}, "\"Nb decimals\" must be a whole number from 1 to 2147483647.",
       [] { return gMeasureDecimals == 2; }},
      {"a zero ribbon width", 147, RunRibbonsDialog, {{8, "0"}}, "\"Width (\xC3\x85)\" must be a number from 0.001 to 100.",
       [] { return gRibbonSettings->helixWidth == 3.0f; }},
      {"an empty H-bond field", 128, RunHBondDialog, {{6, ""}}, "\"+\" must be a number from 0 to 5.",
       [] { return gHBondToleranceH == 0.05; }},
      {"a minimum above the maximum", 128, RunHBondDialog, {{8, "3.5"}},
       "The minimum H-bond distance without hydrogens must not exceed the maximum.",
       [] { return gHBondMinDist == 2.195; }},
      {"an angle beyond 180", 128, RunHBondDialog, {{7, "200"}}, "\"Min angle\" must be a number from 0 to 180.",
       [] { return gHBondMinAngleH == 120; }},
      {"white not above red", 139, RunSurfacesDialog, {{11, "-1.8"}},
       "The potential shown red must lie below the one shown white.", [] { return gPotentialWhite == 0; }},
      {"a transparency of 150", 139, RunSurfacesDialog, {{8, "150"}}, "\"Transparency\" must be a whole number from 0 to 100.",
       [] { return gSurfaceTransparency == 0; }},
      {"blue below white", 164, RunElectrostaticDialog, {{11, "-0.5"}},
       "The potential shown white must lie below the one shown blue.", [] { return gPotentialBlue == 1.8f; }},
      {"0 update cycles", 164, RunElectrostaticDialog, {{15, "0"}}, "\"cycles\" must be a whole number from 1 to 65535.",
       [] { return gPotentialUpdateCycles == 20; }},
      {"0 residues per line", 141, RunAlignmentDialog, {{8, "0"}},
       "\"Number of AA on each line\" must be a whole number from 1 to 500.", [] { return gAlignCharsPerLine == 50; }},
      {"a connect distance of 0", 131, RunGeneralPrefsDialog, {{15, "0"}},
       "\"Distance threshold to connect two atoms\" must be a number from 0.001 to 20.",
       [] { return gConnectDistance == 2; }},
      {"an address that is not IPv4", 167, RunNetworkDialog, {{4, "10.0.0.300"}},
       "\"IP address\" must be four numbers from 0 to 255 joined by dots, such as 192.168.1.20.",
       [] { return gServerAddress == "0.0.0.0"; }},
      {"an address without a port", 167, RunNetworkDialog, {{4, "10.0.0.3"}, {5, "0"}},
       "\"Port\" must be a whole number from 1 to 65535 once a server address is given.",
       [] { return gServerAddress == "0.0.0.0"; }},
      {"a relative PDB folder", 167, RunNetworkDialog, {{6, "pdb/files"}},
       "\"Path of your Local PDB files\" must be a folder path starting with \"/\", without \".\" or \"..\" parts.",
       [] { return gLocalPdbPath.empty(); }},
      {"a user name over 63 characters", 143, RunModellingPrefsDialog, {{6, std::string(64, 'n')}},
       "\"Your Name\" holds at most 63 characters.", [] { return gModellingSettings->userName.empty(); }},
      {"a pattern over 255 characters", 152, RunFindDialog, {{4, std::string(256, 'A')}},
       "\"Find Sequence/Vespine\" holds at most 255 characters.", [] { return gFindText.empty(); }},
      {"a cutoff below 0", 165, RunLocalMinimizeDialog, {{20, "-1"}}, "\"Cutoff\" must be 0 or a number from 3 to 1000.",
       [] { return gNonBondedCutoff == 10; }},
      {"a negative step count", 151, RunCharmmDialog, {{14, "-5"}}, "\"Steps of\" must be a whole number from 0 to 65535.",
       [] { return gCharmmSteps[1].steps == 200; }},
      {"a negative CHARMm constraint", 151, RunCharmmDialog, {{31, "-2"}},
       "\"Apply additional positional constraint of\" must be a number from 0 to 1000000.",
       [] { return gCharmmConstraint == 2; }},
      {"a zero half box", 154, RunMapContourDialog, {{25, "0"}}, "\"Display around CA\" must be a number from 0.001 to 1000.",
       [] { return gMapSlots[0].halfBox[0] == 7.5; }},
      {"the reverse of a matrix that is no rotation", 155, [] {
         // Set inside run, after the loop's reset. Typing 2 into the first coefficient of the
         // identity makes the 3 x 3 part stretch one axis, so it is no rotation and cannot be
         // reversed.
         gTransformReverse = 1;
         return RunMatrixDialog();
       }, {{4, "2"}}, "The reverse of this transformation cannot be applied: its 3 x 3 part is not a rotation.",
       [] { return gTransformMatrix.m[0][0] == 1; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    ASSERT_EQ(InitApplicationState(w, h), 1);
    // The identity with no centre and no shift, so that the typed 2 is the only thing wrong in the
    // matrix row and m[0][0] is known to start at 1.
    gTransformMatrix = ReferenceFrame{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}}};
    ClearAlertLog();
    // The log is read at position 0 below, so dialogs of earlier rows must be gone from it.
    ScriptClearDialogLog();
    // OK is refused and Cancel then closes the dialog, which is why run returns 1 in each row.
    ScriptAnswerDialog(r.dialog, {1, 2}, r.texts);
    ScriptAnswerAlert(199, 1);
    EXPECT_EQ(r.run(), 1);
    ASSERT_EQ(NotesShown().size(), 1u);
    EXPECT_EQ(NotesShown()[0], r.note);
    // Had OK closed the dialog, the log would hold the first hit only.
    EXPECT_EQ(ShownDialogs(r.dialog).at(0).hits, (std::vector<int16_t>{1, 2})) << "OK left the dialog open";
    EXPECT_TRUE(r.unchanged());
    ScriptClearAnswers();
  }
}

TEST_F(SettingsDialogs, TheMatrixShowsTheWholeTransformationAndStoresItWithoutCentre) {
  // A frame from a drag: a quarter turn about z, centred on (1, 2, 3),
  // moved by (10, 0, 0): X' = -Y + 12, Y' = X - 1, Z' = Z - 3.
  gTransformMatrix = ReferenceFrame{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 2, 3}, {10, 0, 0}}};
  // The fields read along the equations, but m keeps them the other way round: items 4 to 6 are
  // m[0][0], m[1][0] and m[2][0]. Row 3 of m is the centre and row 4 the shift, so the x constant
  // shown is 10 + 2 = 12.
  std::vector<std::string> shown;
  // The hook runs while the dialog is up, the only time its fields can be read. It then posts
  // Return, which presses OK and ends the run.
  ScriptSetModalShownHook([&](WindowPtr d) {
    for (int16_t item = 4; item <= 15; ++item) shown.push_back(GetDialogItemCString(d, item));
    EventRecord e{};
    e.what = keyDown;
    e.message = kReturnChar;
    ScriptPostEvent(e);
  });
  EXPECT_EQ(RunMatrixDialog(), 0);
  // The hook refers to the local vector, so it must not stay installed after this test, nor post a
  // key into the next dialog.
  ScriptSetModalShownHook(nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"0.000", "-1.000", "0.000", "1.000", "0.000", "0.000", "0.000", "0.000",
                                             "1.000", "12.000", "-1.000", "-3.000"}));
  // OK without edits keeps the transformation but folds the centre into the shift: the centre
  // becomes 0 and the shift (10, 0, 0) becomes (12, -1, -3).
  const ReferenceFrame want{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0}, {12, -1, -3}}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(gTransformMatrix.m[r][c], want.m[r][c]) << r << " " << c;
  // Typed coefficients go where the equations say.
  ScriptAnswerDialog(155, {16, 17, 1}, {{4, "1"}, {5, "0"}, {6, "0"}, {7, "0"}, {8, "0"}, {9, "-1"}, {10, "0"},
                                        {11, "1"}, {12, "0"}, {13, "5"}, {14, "6"}, {15, "7"}});
  EXPECT_EQ(RunMatrixDialog(), 0);
  // Typed as X' = X + 5, Y' = -Z + 6, Z' = Y + 7. The -1 from item 9 therefore lands in m[2][1]
  // and the 1 from item 11 in m[1][2].
  const ReferenceFrame typed{{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, 0}, {5, 6, 7}}};
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(gTransformMatrix.m[r][c], typed.m[r][c]) << r << " " << c;
  // Items 16 and 17 were clicked once each and both boxes end up checked.
  EXPECT_EQ(gTransformAllLayers, 1);
  // The typed matrix is a quarter turn about x, so reversing it is accepted, unlike the stretched
  // matrix in the refusal table.
  EXPECT_EQ(gTransformReverse, 1) << "a rotation may be reversed";
}

// A three-letter extension is replaced and anything else is kept: "scene.txt" gives scene.pov, but
// "my.scene" gives my.scene.pov. Names with a slash, a leading "-" or no characters are refused; a
// leading dot is refused for a job and accepted for a scene.
TEST_F(SettingsDialogs, JobDialogsBuildPlainFileNamesInTheirFolders) {
  // Both folders are process-wide, so their values are kept here and put back at the end.
  const std::string savedPov = gPovDir, savedJob = gJobDir;
  gPovDir = "/tmp/scenes";
  gJobDir = "/tmp/jobs";
  struct Row {
    const char* what;
    int16_t dialog;
    std::function<int()> run;
    std::vector<int16_t> hits;
    std::string typed;
    // Here the result is the number of the closing item, 1, 4 or 2, and not the 0 or 1 of the
    // settings dialogs.
    int result;
    std::string path;  // gPath afterwards ("" unchanged)
    bool refused;
  } rows[] = {
      {"a three-letter extension becomes .pov", 201, RunPovBatchDialog, {1}, "scene.txt", 1, "/tmp/scenes/scene.pov", false},
      {"a name without one", 201, RunPovBatchDialog, {4}, "scene", 4, "/tmp/scenes/scene.pov", false},
      {"a longer extension", 201, RunPovBatchDialog, {1}, "my.scene", 1, "/tmp/scenes/my.scene.pov", false},
      {"Cancel", 201, RunPovBatchDialog, {2}, "other", 2, "", false},
      {"a name leaving the folder", 201, RunPovBatchDialog, {1, 2}, "../x", 2, "", true},
      {"a name that looks like an option", 201, RunPovBatchDialog, {4, 2}, "-x", 2, "", true},
      {"an empty name", 201, RunPovBatchDialog, {1, 2}, "", 2, "", true},
      {"a minimisation job", 202, RunMinimizeJobDialog, {1}, "job.txt", 1, "/tmp/jobs/job.pdb", false},
      {"saved only", 202, RunMinimizeJobDialog, {4}, "job", 4, "/tmp/jobs/job.pdb", false},
      {"a job name with a slash", 202, RunMinimizeJobDialog, {1, 2}, "a/b", 2, "", true},
      {"a hidden job", 202, RunMinimizeJobDialog, {4, 2}, ".job", 2, "", true},
      {"a scene may start with a dot", 201, RunPovBatchDialog, {4}, ".scene", 4, "/tmp/scenes/.scene.pov", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Marker values: finding them afterwards shows that a cancelled or refused dialog wrote
    // nothing.
    gPath = "unchanged";
    gJobFileName = "before";
    ClearAlertLog();
    ScriptAnswerDialog(r.dialog, r.hits, {{5, r.typed}, {6, "800"}});
    ScriptAnswerAlert(199, 1);
    EXPECT_EQ(r.run(), r.result);
    EXPECT_EQ(gPath, r.path.empty() ? "unchanged" : r.path);
    // The name is stored as typed, "scene.txt" included; the new extension appears only in gPath.
    EXPECT_EQ(gJobFileName, r.path.empty() ? "before" : r.typed);
    EXPECT_EQ(NotesShown().size(), r.refused ? 1u : 0u);
    if (r.dialog == 201) {
      // The 800 typed into item 6 is stored together with the path or not at all; after Cancel the
      // width is still 640.
      EXPECT_EQ(gPovWidth, r.path.empty() ? 640 : 800);
    }
    // Rows do not go through InitApplicationState, so the width is put back by hand for the next
    // one.
    gPovWidth = 640;
    ScriptClearAnswers();
  }
  // Without the folder variables the dialogs say so and give Cancel.
  gPovDir.clear();
  gJobDir.clear();
  ClearAlertLog();
  // One alert answer for each of the two dialogs. No dialog answer is queued: without its folder
  // each call gives its note and returns 2.
  ScriptAnswerAlert(199, 1);
  ScriptAnswerAlert(199, 1);
  EXPECT_EQ(RunPovBatchDialog(), 2);
  EXPECT_EQ(RunMinimizeJobDialog(), 2);
  EXPECT_EQ(NotesShown(), (std::vector<std::string>{"Cannot save scene: Directory 'TALMA_POV_PATH' not defined",
                                                    "Cannot save job: Directory 'TALMA_MINIMIZE_PATH' not defined"}));
  gPovDir = savedPov;
  gJobDir = savedJob;
}

// Items 1 and 5 come back exchanged: the default button, item 1, returns 5, and item 5 returns 1.
// Items 6 and 11 return their own number, and Cancel returns 0.
TEST_F(SettingsDialogs, TheImportDialogReturnsItsButtons) {
  struct Row {
    const char* what;
    std::vector<int16_t> hits;
    int result;
    std::string name;
  } rows[] = {
      {"the default button: the PDB file from disk", {1}, 5, "1crn"},
      {"the PDB file from the server", {5}, 1, "1crn"},
      {"a QrPDB file", {6}, 6, "1crn"},
      {"a pattern", {11}, 11, "1crn"},
      {"Cancel", {2}, 0, "kept"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Starts with a value of its own, so the Cancel row can show that the name is left alone
    // although text was typed.
    std::string name = "kept";
    ScriptAnswerDialog(168, r.hits, {{4, "1crn"}});
    EXPECT_EQ(RunImportDialog(name, 168), r.result);
    EXPECT_EQ(name, r.name);
  }
  // Return presses the default button.
  std::string name;
  ScriptSetModalShownHook([](WindowPtr) {
    // The characters are posted one by one as key events, followed by Return, so the name goes
    // through the dialog's own key handling instead of being set as an answer.
    for (char c : std::string("2ptc") + char(kReturnChar)) {
      EventRecord e{};
      e.what = keyDown;
      // The cast through uint8_t keeps a char above 127 from being sign-extended into the upper
      // bytes of the message.
      e.message = static_cast<uint8_t>(c);
      ScriptPostEvent(e);
    }
  });
  // Return has the effect of item 1, hence 5 as in the first row.
  EXPECT_EQ(RunImportDialog(name, 168), 5);
  ScriptSetModalShownHook(nullptr);
  EXPECT_EQ(name, "2ptc");
}

TEST_F(SettingsDialogs, CommandLettersPressTheFirstTitleWithThatLetter) {
  // Starting from no bits, the final value is just what the two letters switched on.
  gEnergyTerms = 0;
  // Command-B the "Bonds" box, Command-E "Electrostatic", Command-O OK.
  ScriptSetModalShownHook([](WindowPtr) {
    // The order counts: "o" presses OK and closes the dialog, so it has to come last.
    for (char c : {'b', 'e', 'o'}) {
      EventRecord e{};
      e.what = keyDown;
      e.message = static_cast<uint8_t>(c);
      // Marks each letter as a command key, not as text for a field.
      e.modifiers = cmdKey;
      ScriptPostEvent(e);
    }
  });
  EXPECT_EQ(RunForceFieldDialog(), 0);
  ScriptSetModalShownHook(nullptr);
  // 0x41 is 0x40 and 0x01, one bit for each of the two boxes; a letter that pressed a different
  // box would give another value.
  EXPECT_EQ(gEnergyTerms, 0x41u);
}

TEST_F(SettingsDialogs, TheRmsPopupsNameLoadedLayersAndCountOnOk) {
  // Fills the first slots with names L0, L1 and so on. Slots past count are not cleared;
  // gLastLayer alone tells the dialog where the loaded layers end.
  auto makeLayers = [](int count) {
    for (int i = 0; i < count; ++i) {
      gLayer[i].name = "L" + std::to_string(i);
      gLayer[i].groups.clear();
    }
    gLastLayer = count - 1;
  };
  // One layer: both pop-ups name it, never an empty slot.
  makeLayers(1);
  // Both indices lie past the only loaded layer, 0, as after closing layers, so the dialog has to
  // bring them back to 0.
  gFitReferenceLayer = 3;
  gFitMovingLayer = 7;
  ScriptAnswerDialog(138, {9, 1});
  EXPECT_EQ(RunRmsDialog(), 0);
  EXPECT_EQ(gFitReferenceLayer, 0);
  EXPECT_EQ(gFitMovingLayer, 0);
  EXPECT_EQ(gRmsAtomSet, 3);
  // Three layers: a layer chosen with the mouse in the reference pop-up,
  // then Cancel, keeps the old one; OK takes it.
  makeLayers(3);
  // Cancel comes first and must leave the reference at 0; the same choice is then repeated with OK
  // and must give 2.
  for (int16_t end : {2, 1}) {
    gFitReferenceLayer = 0;
    gFitMovingLayer = 1;
    // end is captured by value, so each pass posts its own closing key.
    ScriptSetModalShownHook([end](WindowPtr d) {
      Rect r = GetDialogItemRect(d, 11);
      Point p;
      SetPt(&p, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
      GrafPtr keep = CurrentPort();
      // LocalToGlobal converts from the current port, so the dialog is made current for the
      // conversion and the former port is set again afterwards.
      SetPort(d);
      LocalToGlobal(&p);
      SetPort(keep);
      EventRecord down{};
      down.what = mouseDown;
      down.where = p;
      // The list opens over the field: row 2 ("L2") lies two rows below.
      Point row2 = p;
      // Rows are 12 pixels high: two rows down and 2 pixels more puts the point 26 below the
      // middle of the field, inside row 2.
      row2.v = static_cast<int16_t>(p.v + 2 * 12 + 2);
      // The pointer is moved to row 2 before the press is posted, so the list already finds it
      // there when it opens. The press itself stays at the field.
      ScriptSetMouse(row2, false);
      ScriptPostEvent(down);
      EventRecord key{};
      key.what = keyDown;
      key.message = end == 1 ? kReturnChar : kEscapeChar;
      // Posted after the press, so the choice is made before the key closes the dialog.
      ScriptPostEvent(key);
    });
    EXPECT_EQ(RunRmsDialog(), end == 1 ? 0 : 1);
    ScriptSetModalShownHook(nullptr);
    // Takes the scripted pointer away again, so the next pass and later tests do not inherit its
    // position.
    ScriptReleaseMouse();
    EXPECT_EQ(gFitReferenceLayer, end == 1 ? 2 : 0) << "end item " << end;
    // The moving layer was not touched, so it stays 1 whichever way the dialog ends.
    EXPECT_EQ(gFitMovingLayer, 1);
  }
  gLastLayer = -1;
}

// A stand-in for the alignment's matrix reader: a file the reader finds
// (the user's matrix folder, then the installation's) whose first line
// starts with "#" is a matrix; the last one read is the one in use.
std::string gMatrixInUse;
// Returns 0 when the matrix is taken, 1 when the file cannot be opened and 2 when its first line
// does not start with "#". gMatrixInUse changes on success only, so a failed read leaves the
// earlier matrix in use.
int FakeReadMatrix(const std::string& name) {
  std::ifstream in(MatrixFilePath(name));
  if (!in) return 1;
  std::string first;
  std::getline(in, first);
  if (first.empty() || first[0] != '#') return 2;
  // The first line is kept with the name, because two files may both be called blosum.txt; the
  // text tells which folder was read.
  gMatrixInUse = name + " " + first;
  return 0;
}

// "Matrix =" copies a file chosen elsewhere into the user's matrix folder,
// never into the installation (which may be read-only); Cancel removes
// what the dialog copied and puts back what it replaced.
TEST_F(SettingsDialogs, TheMatrixButtonCopiesTheChosenFileIntoTheUsersMatrixFolder) {
  // Everything lives in a sandbox: base stands for the installation, user for the user's folder,
  // and the files directly in the box for those chosen elsewhere.
  const std::string box = MakePrefsSandbox("matrix");
  const std::string savedBase = gBaseDir, savedUser = gUserDir;
  gBaseDir = box + "/base";
  gUserDir = box + "/user";
  const std::string installed = gBaseDir + "/usrstuff/matrix";
  const std::string own = gUserDir + "/matrix";
  std::filesystem::create_directories(installed);
  // The matrix folder under the user's folder is not made here, so in rows without a file of the
  // user's own the dialog has to create it when it copies.
  std::filesystem::create_directories(gUserDir);
  std::ofstream(installed + "/default.txt") << "# default\n";
  std::ofstream(installed + "/blosum.txt") << "# the installed blosum\n";
  std::ofstream(box + "/blosum.txt") << "# a new blosum\n";
  std::ofstream(box + "/pam.txt") << "# pam\n";
  std::ofstream(box + "/bad.txt") << "not a matrix\n";
  // With its extension this name has 36 characters, past the 31 that a matrix file name may have.
  std::ofstream(box + "/" + std::string(32, 'm') + ".txt") << "# long\n";
  // Gives the whole file as text, and an empty string when the file cannot be opened.
  auto text = [](const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The reader is a process-wide hook; it is replaced for each row and put back at the end of the
  // test.
  auto savedReader = gDialogActions.ReadSubstitutionMatrix;
  struct Row {
    const char* what;
    std::string ownBlosum;  // the user's blosum.txt before ("" none)
    std::string chosen;
    int16_t end;
    // Expected only when the user's folder holds a different file of the same name. An installed
    // file of that name raises no question, because it is not overwritten.
    int question;  // answer to the replace question: 1 Yes, 2 No, 0 none asked
    const char* note;
    std::string stored;  // gMatrixFileName afterwards
    // The name and first line recorded by FakeReadMatrix. After Cancel this must be the default
    // again, so the dialog has to read the old matrix back in and not just restore its name.
    std::string inUse;
    std::string ownBlosumAfter;  // "" none
    bool ownPamAfter;
  } rows[] = {
      {"a file from elsewhere, OK", "", box + "/pam.txt", 1, 0, "", "pam.txt", "pam.txt # pam", "", true},
      {"a file from elsewhere, Cancel removes the copy", "", box + "/pam.txt", 2, 0, "", "default.txt",
       "default.txt # default", "", false},
      {"a file of the installation: nothing copied", "", installed + "/blosum.txt", 1, 0, "", "blosum.txt",
       "blosum.txt # the installed blosum", "", false},
      {"a file named as an installed one goes to the user's folder", "", box + "/blosum.txt", 1, 0, "", "blosum.txt",
       "blosum.txt # a new blosum", "# a new blosum\n", false},
      {"the same, then Cancel removes it", "", box + "/blosum.txt", 2, 0, "", "default.txt", "default.txt # default",
       "", false},
      {"replacing the user's different file, OK", "# my blosum\n", box + "/blosum.txt", 1, 1, "", "blosum.txt",
       "blosum.txt # a new blosum", "# a new blosum\n", false},
      {"replacing, then Cancel puts the user's file back", "# my blosum\n", box + "/blosum.txt", 2, 1, "",
       "default.txt", "default.txt # default", "# my blosum\n", false},
      {"not replacing", "# my blosum\n", box + "/blosum.txt", 1, 2, "", "default.txt", "default.txt # default",
       "# my blosum\n", false},
      {"the user's own file: nothing copied, Cancel keeps it", "# my blosum\n", own + "/blosum.txt", 2, 0, "",
       "default.txt", "default.txt # default", "# my blosum\n", false},
      {"a file that is no matrix", "", box + "/bad.txt", 1, 0,
       "Wrong Matrix Format. Check that matrix is similar to default.txt matrix.", "default.txt",
       "default.txt # default", "", false},
      {"a name of 35 characters", "", box + "/" + std::string(32, 'm') + ".txt", 1, 0,
       "Sorry, a matrix file name has at most 31 characters.", "default.txt", "default.txt # default", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gMatrixFileName = "default.txt";
    gMatrixInUse = "default.txt # default";
    // Removes what the row before copied, so that a file found later was put there by this row.
    std::filesystem::remove_all(own);
    if (!r.ownBlosum.empty()) {
      std::filesystem::create_directories(own);
      std::ofstream(own + "/blosum.txt") << r.ownBlosum;
    }
    gDialogActions.ReadSubstitutionMatrix = FakeReadMatrix;
    ClearAlertLog();
    ScriptAnswerFileDialog(r.chosen);
    // Queued only when the row expects the question; the count of leftover answers below would
    // otherwise not come to 0.
    if (r.question) ScriptAnswerAlert(196, static_cast<int16_t>(r.question));
    if (*r.note) ScriptAnswerAlert(199, 1);
    // Item 25 opens the file dialog, and the second hit ends the session with OK or Cancel.
    ScriptAnswerDialog(141, {25, r.end});
    // A refused or declined file does not close the dialog, so the result depends on the closing
    // item alone.
    EXPECT_EQ(RunAlignmentDialog(), r.end == 1 ? 0 : 1);
    EXPECT_EQ(gMatrixFileName, r.stored);
    EXPECT_EQ(gMatrixInUse, r.inUse);
    // Compared by content, since the row that copies another blosum.txt would otherwise overwrite
    // this file unnoticed.
    EXPECT_EQ(text(installed + "/blosum.txt"), "# the installed blosum\n") << "the installation is never written";
    EXPECT_FALSE(std::filesystem::exists(installed + "/pam.txt"));
    EXPECT_EQ(std::filesystem::exists(own + "/blosum.txt"), !r.ownBlosumAfter.empty());
    if (!r.ownBlosumAfter.empty()) {
      EXPECT_EQ(text(own + "/blosum.txt"), r.ownBlosumAfter);
    }
    EXPECT_EQ(std::filesystem::exists(own + "/pam.txt"), r.ownPamAfter);
    if (r.ownPamAfter) {
      EXPECT_EQ(text(own + "/pam.txt"), "# pam\n");
    }
    if (*r.note) {
      ASSERT_EQ(NotesShown().size(), 1u);
      EXPECT_EQ(NotesShown()[0], r.note);
    } else {
      EXPECT_TRUE(NotesShown().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(own + "/bad.txt")) << "a file that is no matrix is not left behind";
    // Zero means that each queued answer was used, so a question or note that should have come and
    // did not is caught here.
    EXPECT_EQ(ScriptQueuedAnswerCount(), 0);
    ScriptClearAnswers();
  }
  // Two files chosen in one session, then Cancel: both copies go.
  std::filesystem::remove_all(own);
  gMatrixFileName = "default.txt";
  gDialogActions.ReadSubstitutionMatrix = FakeReadMatrix;
  // The answers are taken in the order they were queued: pam.txt for the first click on item 25
  // and blosum.txt for the second.
  ScriptAnswerFileDialog(box + "/pam.txt");
  ScriptAnswerFileDialog(box + "/blosum.txt");
  ScriptAnswerDialog(141, {25, 25, 2});
  EXPECT_EQ(RunAlignmentDialog(), 1);
  // Both copies must go, so the dialog has to remember each file it copied in the session and not
  // just the last.
  EXPECT_FALSE(std::filesystem::exists(own + "/pam.txt"));
  EXPECT_FALSE(std::filesystem::exists(own + "/blosum.txt"));
  // After two successful reads the default is in use again, although two matrices have been read
  // since.
  EXPECT_EQ(gMatrixInUse, "default.txt # default");
  ScriptClearAnswers();
  gDialogActions.ReadSubstitutionMatrix = savedReader;
  gBaseDir = savedBase;
  gUserDir = savedUser;
  RemoveSandbox(box);
}

// Opens each dialog once, takes its picture and closes it with Escape. The check is only that the
// right dialog came up; the look of it is left to a person.
TEST_F(SettingsDialogs, PicturesOfTheDialogsOtherCommandsOpen) {
  // Without these folders the scene and job dialogs return with a note instead of opening, and
  // there would be no picture.
  gPovDir = "/tmp";
  gJobDir = "/tmp";
  std::string name;
  struct Row {
    int16_t id;
    const char* name;
    // A void signature, since the results are not used; this lets dialogs with different arguments
    // share one table.
    std::function<void()> run;
  } rows[] = {
      {129, "DisplayWindow", [] { RunDisplayWindowDialog(1); }},
      {135, "DisplayRadius", [] { RunDisplayRadiusDialog(false); }},
      {138, "Rms", [] { RunRmsDialog(); }},
      {146, "RenameLayer", [] {
         // The rename dialog works on a loaded layer, so one is provided for this row and taken
         // away again afterwards.
         gLastLayer = 0;
         gLayer[0].name = "1ubq";
         RunRenameLayerDialog();
         gLastLayer = -1;
       }},
      {150, "SphericalSection", [] { RunDisplayRadiusDialog(true); }},
      {151, "Charmm", [] { RunCharmmDialog(); }},
      {152, "Find", [] { RunFindDialog(); }},
      {153, "Amber", [] { RunAmberDialog(); }},
      {155, "Matrix", [] { RunMatrixDialog(); }},
      {156, "BuildModel", [] { RunBuildModelDialog(); }},
      {157, "ForceField", [] { RunForceFieldDialog(); }},
      {159, "Anneal", [] { RunAnnealDialog(); }},
      {162, "Gromos", [] { RunGromosDialog(); }},
      {168, "Import", [&name] { RunImportDialog(name, 168); }},
      {201, "PovBatch", [] { RunPovBatchDialog(); }},
      {202, "MinimizeJob", [] { RunMinimizeJobDialog(); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Cleared for each row, so the count below covers this run alone.
    ScriptClearDialogLog();
    // Has to be set up before the dialog runs, because run returns only once the key has closed
    // it. The file name joins the id and the name, such as "138-Rms".
    PictureThenKey(std::to_string(r.id) + "-" + r.name, kEscapeChar);
    r.run();
    EXPECT_EQ(ShownDialogs(r.id).size(), 1u);
  }
  gPovDir.clear();
  gJobDir.clear();
}

}  // namespace
