// The analysis, surface, map and electrostatics dialogs (DLOG 128, 135,
// 138, 139, 140, 141, 150, 152, 154, 155, 164).
//
// Departures from the classic dialogs:
// + Cancel changes nothing: layers chosen in the RMS pop-ups and a matrix
//   read through "Matrix =" count on OK only;
// + the RMS pop-ups only ever name loaded layers (with one layer both are
//   that layer);
// + "Matrix =" reads the file chosen: one that is not the file the matrix
//   reader finds is copied into the user's matrix folder (after asking,
//   when a different file of that name is there), so the stored name names
//   that file, also on a read-only installation; Cancel removes the files
//   the dialog copied and puts back the ones it replaced; names over 31
//   characters are refused;
// + the Matrix dialog shows the whole transformation of a frame with a
//   centre (its translation t - c M) and stores the frame with a zero
//   centre; "Apply reverse transformation" needs a rotation;
// + "Highlight Residues in Structure" toggles;
// + numbers are read strictly against the limits table (an empty H-bond
//   field is refused, no longer read as 999.99), minimum distances may not
//   exceed maximum ones and the potential bounds must increase from red to
//   blue.
#include "prefs/analysis_dialogs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "maps/contour.h"
#include "maps/surface_files.h"
#include "model/alerts.h"
#include "model/dialog_services.h"
#include "model/file_handle.h"
#include "model/frames.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/reference_frame.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/dialog_runner.h"
#include "prefs/pref_format.h"
#include "ui/dialog_utils.h"
#include "ui/file_dialogs.h"
#include "ui/popup_fields.h"
#include "view/surface_colors.h"

namespace {

// The settings keep their switches as uint8_t, so the item's check state is narrowed here once for
// every Apply function.
uint8_t Check(DialogPtr d, int16_t item) { return static_cast<uint8_t>(GetDialogItemCheck(d, item)); }

// The first relation between the given pending values that does not hold,
// refused with its note on item.
void RefuseBrokenRelation(FieldReader& r, int16_t item, const std::vector<std::pair<const void*, double>>& values) {
  // An earlier refusal stands: the values read after it may be incomplete, and the user should see
  // the first problem, not a later one.
  if (!r.ok()) return;
  // Settings are matched by address, not by name or value, so a caller must pass the same pointers
  // that the relations hold. A setting missing from the list has no pending value and gives
  // nullopt.
  auto valueOf = [&](const void* setting) -> std::optional<double> {
    for (const auto& [s, v] : values)
      if (s == setting) return v;
    return std::nullopt;
  };
  const std::vector<SettingRelation> relations = BuildSettingRelations();
  if (const SettingRelation* broken = FindBrokenRelation(relations, valueOf)) r.Refuse(item, broken->note);
}

// The loaded test comes first so that gLayer is not indexed with a layer number that is out of
// range.
bool LayerHasSurface(int layer) { return IsLoadedLayer(layer) && !gLayer[layer].surfaceTriangles.empty(); }

// --- DLOG 128 -------------------------------------------------------------------------

const struct {
  // The order of the rows is part of the contract: ApplyHBondDialog reads row i into values[i] and
  // takes 0 and 1 as the minimum and maximum distance of the first set, 4 and 5 as those of the
  // second. Moving a row means changing those indices too.
  int16_t item;
  double* setting;
} kHBondFields[8] = {{4, &gHBondMinDistH}, {5, &gHBondMaxDistH}, {6, &gHBondToleranceH}, {7, &gHBondMinAngleH},
                     {8, &gHBondMinDist},  {9, &gHBondMaxDist},  {10, &gHBondTolerance},  {11, &gHBondMinAngle}};

// --- DLOG 138 -------------------------------------------------------------------------

int gWorkingReferenceLayer = 0;
// The pop-ups write to these two working layers. RunRmsDialog copies them to gFitReferenceLayer
// and gFitMovingLayer after OK, so a choice made before Cancel is dropped.
int gWorkingMovingLayer = 0;

// Row n of the pop-up is layer n. The choose callbacks store the row directly as a layer number,
// so no layer may be skipped or sorted here, not even one that is not loaded.
std::vector<std::string> LayerNames() {
  std::vector<std::string> names;
  for (int layer = 0; layer <= gLastLayer && layer < kMaxLayers; ++layer) names.push_back(gLayer[layer].name);
  return names;
}

// Gives the pop-up a row to show when the remembered layer has been closed since.
int LoadedLayerOrFirst(int layer) { return IsLoadedLayer(layer) ? layer : 0; }

// --- DLOG 141 -------------------------------------------------------------------------

struct MatrixChoice {
  // While this is false, name is empty and the matrix in use is the one gMatrixFileName names.
  bool changed = false;  // a new matrix was read and is in use now
  std::string name;      // its name in the matrix folder
  // What this dialog did to the user's matrix folder, undone by Cancel:
  // files it copied there that were not there before, and the first text
  // of each file it replaced.
  std::vector<std::string> copied;
  // Pairs of full path and former text. A path appears at most once over both lists, which
  // ChooseMatrixFile ensures with its known test.
  std::vector<std::pair<std::string, std::string>> replaced;
};
MatrixChoice gMatrixChoice;
// Working copies of the two selection colours: FillAlignmentDialog loads them, the colour picker
// changes them and only ApplyAlignmentDialog stores them in the settings.
RGBColor gWorkingSelectOnBlack;
RGBColor gWorkingSelectOnWhite;

// Read in binary so that texts compare byte for byte and a replaced file is put back exactly. A
// file that cannot be opened gives an empty string, as an empty file does.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes through a pending file and commits only after the whole text went out; a short write
// returns false before the commit. An empty text skips the write but is still committed, so
// restoring an empty file works.
bool WriteFileText(const std::string& path, const std::string& text) {
  PendingFile pending;
  if (!BeginPendingFile(pending, path)) return false;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), pending.file.get()) != text.size()) return false;
  return CommitPendingFile(pending);
}

// The matrix file chosen for the dialog, copied into the user's matrix
// folder unless it is the file the matrix reader finds already (a
// different file of that name there is replaced only when the user
// agrees), and read. True when it is in use now. A file that does not read
// as a matrix leaves the folder as it was. The installation's folder is
// never written: it may be read-only and is shared by every user.
bool ChooseMatrixFile(DialogPtr d) {
  // A result other than 0 means that no file was chosen, and nothing has been touched yet.
  int64_t size = 0;
  if (AskFileToOpen(true, 0, &size) != 0) return false;
  // The file dialog leaves its answer in the global gPath. The copy keeps the choice fixed,
  // whatever the calls below do with that global.
  const std::string chosen = gPath;
  const size_t slash = chosen.find_last_of('/');
  const std::string name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
  if (name.size() > kMaxFileNameLength || !IsPlainFileName(name)) {
    ShowAlert("Sorry, a matrix file name has at most 31 characters.");
    return false;
  }
  // target is where a copy would go, in the user's folder; found is the file that the matrix
  // reader would open for this name now. They can differ, for example when the name exists only in
  // the installation's folder.
  const std::string target = PathFor(kPathUserMatrix, name);
  const std::string found = MatrixFilePath(name);
  if (target.empty() || found.empty()) return false;
  std::error_code ec;
  // equivalent compares the files themselves, so a link or another spelling of the path counts as
  // the same file and is not copied onto itself. With ec it reports an error as false instead of
  // throwing.
  const bool same = FileExists(found) && std::filesystem::equivalent(chosen, found, ec);
  const bool there = std::filesystem::exists(target, ec);
  bool copied = false, replaced = false;
  std::string replacedText;
  if (!same) {
    const std::string text = FileText(chosen);
    if (there) replacedText = FileText(target);
    // When the target already holds the same bytes nothing is written and both flags stay false,
    // so Cancel will neither remove nor rewrite that file.
    if (!there || replacedText != text) {
      if (there && !ConfirmAlert("A different matrix file \"" + name +
                                 "\" is in the matrix folder already. Replace it with the one chosen?"))
        return false;
      // The error code is not looked at here: if the folder could not be made, the write that
      // follows fails and gives the alert.
      std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
      if (!WriteFileText(target, text)) {
        ShowAlert("Cannot copy the matrix file into the matrix folder.");
        return false;
      }
      // After a write exactly one of the two flags is set. It decides whether undoing means
      // deleting the file or writing the old text back.
      copied = !there;
      replaced = there;
    }
  }
  // The reader is given a name and finds the file itself, so the copy has to be in the folder
  // before this call.
  const int result = gDialogActions.ReadSubstitutionMatrix(name);
  if (result != 0) {
    // Only what this call did to the folder is reversed. Files from earlier choices in the same
    // dialog stay, since one of them may be the matrix to be read again just below.
    if (replaced) WriteFileText(target, replacedText);
    if (copied) std::filesystem::remove(target, ec);
    // The matrix in use stays the one read before.
    gDialogActions.ReadSubstitutionMatrix(gMatrixChoice.changed ? gMatrixChoice.name : gMatrixFileName);
    ShowAlert(result == 1 ? "Can't open file"
                          : "Wrong Matrix Format. Check that matrix is similar to default.txt matrix.");
    return false;
  }
  MatrixChoice& m = gMatrixChoice;
  // Only the first change to a path is noted, because that one holds the state before the dialog.
  // If a file with text O is replaced by A and then by B, a second entry with A would be written
  // back after O and Cancel would leave A. A file copied and then replaced stays in copied only,
  // so Cancel removes it.
  const bool known = std::find(m.copied.begin(), m.copied.end(), target) != m.copied.end() ||
                     std::any_of(m.replaced.begin(), m.replaced.end(), [&](const auto& r) { return r.first == target; });
  if (copied && !known) m.copied.push_back(target);
  if (replaced && !known) m.replaced.emplace_back(target, replacedText);
  m.changed = true;
  m.name = name;
  SetDialogItemCString(d, 26, name);
  return true;
}

// After Cancel: the matrix in use before, replaced files back and files
// this dialog copied gone (a file that was there before stays).
void UndoMatrixChoice() {
  // The files go back before the matrix is read again: gMatrixFileName may name one that was
  // replaced, and reading first would load the replacement. That name still stands for the old
  // matrix because only ApplyAlignmentDialog changes it.
  std::error_code ec;
  for (const auto& [path, text] : gMatrixChoice.replaced) WriteFileText(path, text);
  for (const std::string& path : gMatrixChoice.copied) std::filesystem::remove(path, ec);
  if (gMatrixChoice.changed) gDialogActions.ReadSubstitutionMatrix(gMatrixFileName);
}

}  // namespace

// --- DLOG 128 "H-bond detection threshold" --------------------------------------------------

void FillHBondDialog(DialogPtr d) {
  for (const auto& f : kHBondFields) SetDialogItemReal(*f.setting, d, f.item);
  SelectWholeField(d, 4);
}

// All eight fields go into local values first and are stored together at the end, so a refused
// field leaves every threshold as it was. The other Apply functions with typed fields follow the
// same order: read, check, store.
bool ApplyHBondDialog(DialogPtr d) {
  FieldReader r(d);
  double values[8] = {};
  for (int i = 0; i < 8; ++i) r.Real(kHBondFields[i].item, values[i], kHBondFields[i].setting);
  // The relation is tested on the pending values, not on the stored ones; otherwise raising both
  // distances at once could be judged against an old maximum.
  RefuseBrokenRelation(r, 4, {{&gHBondMinDistH, values[0]}, {&gHBondMaxDistH, values[1]}});
  RefuseBrokenRelation(r, 8, {{&gHBondMinDist, values[4]}, {&gHBondMaxDist, values[5]}});
  if (!r.ok()) return false;
  for (int i = 0; i < 8; ++i) *kHBondFields[i].setting = values[i];
  return true;
}

// Returns 0 when the settings were accepted and 1 after Cancel or when the dialog could not be
// made. The other Run functions here use the same convention.
int RunHBondDialog() {
  SettingsDialog dialog(kHBondDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillHBondDialog(d);
  DialogLoop loop;
  // Hit 1 is OK and the only one that reads the fields. Every other hit is accepted as it is, so
  // Cancel works even while a field holds something invalid.
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyHBondDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 135 "Display Radius", 150 "Display Spherical Section" ------------------------------

namespace {
// The position in the list is the stored value: item 4 stands for action 0 and item 7 for action
// 3. Reordering the items would change the meaning of the saved setting. The other radio lists in
// these dialogs work the same way.
const std::vector<int16_t> kNeighborActions = {4, 5, 6, 7};
}

// Serves two dialogs that number their common items alike. Item 9, the cone angle, is touched only
// with spherical set, both here and in ApplyDisplayRadiusDialog.
void FillDisplayRadiusDialog(DialogPtr d, bool spherical) {
  SetRadioChoice(d, kNeighborActions, gNeighborAction);
  SetDialogItemReal(gNeighborRadius, d, 8);
  if (spherical) SetDialogItemReal(gNeighborConeAngle, d, 9);
  SetDialogItemCheck(d, 10, gNeighborAllLayers != 0);
  SelectWholeField(d, 8);
}

bool ApplyDisplayRadiusDialog(DialogPtr d, bool spherical) {
  FieldReader r(d);
  // The angle starts from the current setting, because it is stored below in both cases: without
  // spherical the field is not read and the old angle is written back unchanged.
  double radius = 0, angle = gNeighborConeAngle;
  r.Real(8, radius, &gNeighborRadius, spherical ? "\xC3\x85 of the picked group." : "\xC3\x85 of the picked atom.");
  if (spherical) r.Real(9, angle, &gNeighborConeAngle);
  if (!r.ok()) return false;
  // A negative choice means that no button of the group is on; the former action is then kept.
  if (int choice = GetRadioChoice(d, kNeighborActions); choice >= 0) gNeighborAction = choice;
  gNeighborRadius = radius;
  gNeighborConeAngle = angle;
  gNeighborAllLayers = Check(d, 10);
  return true;
}

int RunDisplayRadiusDialog(bool spherical) {
  SettingsDialog dialog(spherical ? kSphericalSectionDialogId : kDisplayRadiusDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillDisplayRadiusDialog(d, spherical);
  DialogLoop loop;
  loop.toggles = {10};
  loop.radioGroups = {kNeighborActions};
  loop.accept = [d, spherical](int16_t hit) { return hit != 1 || ApplyDisplayRadiusDialog(d, spherical); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 138 "RMS & "Auto Fit" options" ------------------------------------------------

int RunRmsDialog() {
  // With at most two layers there is nothing to choose: layers 0 and 1 give reference 0 and moving
  // 1, and a single layer gives 0 for both. This replaces whatever pair was remembered, each time
  // the dialog is opened.
  if (gLastLayer <= 1) {
    gFitReferenceLayer = 0;
    gFitMovingLayer = gLastLayer >= 1 ? 1 : 0;
  }
  gWorkingReferenceLayer = LoadedLayerOrFirst(gFitReferenceLayer);
  gWorkingMovingLayer = LoadedLayerOrFirst(gFitMovingLayer);
  gCurrentDialogId = kRmsDialogId;
  SettingsDialog dialog(kRmsDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  const std::vector<int16_t> atoms = {6, 7, 8, 9};
  SetRadioChoice(d, atoms, gRmsAtomSet);
  auto several = [] { return gLastLayer > 0; };
  PopupField reference;
  reference.item = 11;
  reference.choices = LayerNames;
  reference.choice = [] { return gWorkingReferenceLayer; };
  reference.choose = [](int row) { gWorkingReferenceLayer = row; };
  reference.active = several;
  // The copy takes over the list of names and the active test; only the item number and the
  // working layer it reads and writes differ.
  PopupField moving = reference;
  moving.item = 12;
  moving.choice = [] { return gWorkingMovingLayer; };
  moving.choose = [](int row) { gWorkingMovingLayer = row; };
  SetPopupFields(d, {reference, moving});
  DialogLoop loop;
  loop.filter = PopupDialogFilter;
  loop.radioGroups = {atoms};
  // No accept callback is needed, as the dialog has no typed field that could be refused. The
  // buttons are read after the loop, while dialog still owns the window.
  if (dialog.Run(loop) != 1) return 1;
  if (int choice = GetRadioChoice(d, atoms); choice >= 0) gRmsAtomSet = choice;
  // Tested again because LayerNames lists every row up to gLastLayer, loaded or not. A row without
  // a loaded layer leaves the former setting.
  if (IsLoadedLayer(gWorkingReferenceLayer)) gFitReferenceLayer = gWorkingReferenceLayer;
  if (IsLoadedLayer(gWorkingMovingLayer)) gFitMovingLayer = gWorkingMovingLayer;
  return 0;
}

// --- DLOG 139 "Surfaces Preferences" -----------------------------------------------------

namespace {
const std::vector<int16_t> kSurfaceStyles = {4, 5, 6};
const std::vector<int16_t> kRealTimeStyles = {26, 27, 28, 29};
const std::vector<int16_t> kSurfaceColorings = {13, 14, 15};
}  // namespace

void FillSurfacesDialog(DialogPtr d) {
  SetRadioChoice(d, kSurfaceStyles, gSurfaceStyle);
  SetRadioChoice(d, kRealTimeStyles, gSurfaceStyleRealTime);
  SetDialogItemNumber(gSurfaceQuality, d, 7);
  SetDialogItemNumber(gSurfaceTransparency, d, 8);
  SetRadioChoice(d, kSurfaceColorings, gSurfaceColoring);
  SetDialogItemCheck(d, 31, gSurfaceIgnoreSelected != 0);
  SetDialogItemReal(gPotentialRed, d, 10);
  SetDialogItemReal(gPotentialWhite, d, 11);
  SetDialogItemReal(gPotentialBlue, d, 12);
  SelectWholeField(d, 7);
}

// Checks the fields, stores them and then recolours the current layer's surface only as far as the
// new settings require. Surfaces of other layers keep their colours.
bool ApplySurfacesDialog(DialogPtr d) {
  FieldReader r(d);
  int64_t quality = 0, transparency = 0;
  double red = 0, white = 0, blue = 0;
  // The wide range accepts any whole number that fits 32 bits; the limit is applied when the value
  // is stored. Anything outside 0 to 6 becomes 6, so both 9 and -1 give 6.
  r.WholeIn(7, quality, "Quality [0..6]", INT32_MIN, INT32_MAX);
  r.Whole(8, transparency, &gSurfaceTransparency);
  r.Real(10, red, &gPotentialRed);
  r.Real(11, white, &gPotentialWhite);
  r.Real(12, blue, &gPotentialBlue);
  RefuseBrokenRelation(r, 10, {{&gPotentialRed, red}, {&gPotentialWhite, white}, {&gPotentialBlue, blue}});
  if (!r.ok()) return false;
  // The old colouring and bounds must be taken before the settings are overwritten, since the
  // recolouring below compares them with the new ones.
  const int oldColoring = gSurfaceColoring;
  const float oldRed = gPotentialRed, oldWhite = gPotentialWhite, oldBlue = gPotentialBlue;
  gSurfaceTransparency = static_cast<uint8_t>(transparency);
  if (int choice = GetRadioChoice(d, kSurfaceStyles); choice >= 0) gSurfaceStyle = choice;
  if (int choice = GetRadioChoice(d, kRealTimeStyles); choice >= 0) gSurfaceStyleRealTime = static_cast<uint16_t>(choice);
  gSurfaceQuality = quality < 0 || quality > 6 ? 6 : static_cast<int32_t>(quality);
  gPotentialRed = static_cast<float>(red);
  gPotentialWhite = static_cast<float>(white);
  gPotentialBlue = static_cast<float>(blue);
  if (int choice = GetRadioChoice(d, kSurfaceColorings); choice >= 0) gSurfaceColoring = choice;
  gSurfaceIgnoreSelected = Check(d, 31);
  if (LayerHasSurface(gCurrentLayer)) {
    const bool boundsChanged = oldRed != gPotentialRed || oldWhite != gPotentialWhite || oldBlue != gPotentialBlue;
    const bool coloringChanged = oldColoring != gSurfaceColoring;
    // Potential colours depend on the three bounds, so a change of bounds alone is enough to redo
    // them. Element and cavity colours do not use the bounds and are redone only when the
    // colouring itself was switched.
    if (gSurfaceColoring == 2 && (coloringChanged || boundsChanged)) {
      ColorSurfaceByPotential(gCurrentLayer);
    } else if (gSurfaceColoring == 1 && coloringChanged) {
      ColorSurfaceByElement(gCurrentLayer);
    } else if (gSurfaceColoring == 0 && coloringChanged) {
      ColorSurfaceByCavity(gCurrentLayer);
    }
  }
  return true;
}

int RunSurfacesDialog() {
  SettingsDialog dialog(kSurfacesDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillSurfacesDialog(d);
  DialogLoop loop;
  loop.toggles = {31};
  loop.radioGroups = {kSurfaceStyles, kRealTimeStyles, kSurfaceColorings};
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplySurfacesDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 140 "Ramachandran Plot Preferences" --------------------------------------------------

void FillRamachandranDialog(DialogPtr d) {
  // Items and values are paired by position, so both lists must keep the same order and length.
  SetChecks(d, {6, 7, 8, 9},
            {gRamaBlackBackground != 0, gRamaIgnoreGly != 0, gRamaIgnorePro != 0, gRamaWhiteImages != 0});
}

// Four check boxes cannot hold an invalid value, so there is nothing to refuse and OK succeeds at
// once.
bool ApplyRamachandranDialog(DialogPtr d) {
  gRamaBlackBackground = Check(d, 6);
  gRamaIgnoreGly = Check(d, 7);
  gRamaIgnorePro = Check(d, 8);
  gRamaWhiteImages = Check(d, 9);
  return true;
}

int RunRamachandranDialog() {
  SettingsDialog dialog(kRamachandranDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillRamachandranDialog(d);
  DialogLoop loop;
  loop.toggles = {6, 7, 8, 9};
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyRamachandranDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 141 "Alignment Preferences" ------------------------------------------------------

void FillAlignmentDialog(DialogPtr d) {
  SetChecks(d, {6, 7, 9, 10, 11, 12, 14},
            {gAlignBlackBackground != 0, gAlignColorSequence != 0, gAlignWriteNumbers != 0, gAlignChunksOf10 != 0,
             gAlignDotIdentical != 0, gAlignMarkSimilar != 0, gAlignIncludeSS != 0});
  SetDialogItemNumber(gGapOpenPenalty, d, 15);
  SetDialogItemNumber(gGapExtendPenalty, d, 16);
  // The name is only displayed here. ApplyAlignmentDialog does not read the item back but takes
  // the name from gMatrixChoice.
  SetDialogItemCString(d, 26, gMatrixFileName);
  SetDialogItemNumber(gAlignCharsPerLine, d, 8);
  SetDialogItemNumber(gSimilarityThreshold, d, 13);
  gWorkingSelectOnBlack = gAlignSelectColorOnBlack;
  gWorkingSelectOnWhite = gAlignSelectColorOnWhite;
  // Starts the dialog with an empty record, so that Cancel reverses only what is done from now on.
  gMatrixChoice = MatrixChoice{};
  SelectWholeField(d, 15);
}

bool ApplyAlignmentDialog(DialogPtr d) {
  FieldReader r(d);
  int64_t open = 0, extend = 0, perLine = 0, similar = 0;
  r.Whole(15, open, &gGapOpenPenalty);
  r.Whole(16, extend, &gGapExtendPenalty);
  r.WholeIn(8, perLine, "Number of AA on each line", INT32_MIN, INT32_MAX);
  // Zero is refused, while a negative number or one over 500 is stored as 500 below: -5 and 800
  // both give 500. The ok test keeps an earlier refusal from being followed by a second one.
  if (r.ok() && perLine == 0) r.Refuse(8, "\"Number of AA on each line\" must be a whole number from 1 to 500.");
  r.Whole(13, similar, &gSimilarityThreshold);
  if (!r.ok()) return false;
  gAlignBlackBackground = Check(d, 6);
  gAlignColorSequence = Check(d, 7);
  gAlignWriteNumbers = Check(d, 9);
  gAlignChunksOf10 = Check(d, 10);
  gAlignDotIdentical = Check(d, 11);
  gAlignMarkSimilar = Check(d, 12);
  gAlignIncludeSS = Check(d, 14);
  gGapOpenPenalty = static_cast<int32_t>(open);
  gGapExtendPenalty = static_cast<int32_t>(extend);
  gAlignCharsPerLine = perLine < 0 || perLine > 500 ? 500 : static_cast<int32_t>(perLine);
  gSimilarityThreshold = static_cast<int32_t>(similar);
  gAlignSelectColorOnBlack = gWorkingSelectOnBlack;
  gAlignSelectColorOnWhite = gWorkingSelectOnWhite;
  // The matrix itself was already read when it was chosen; OK only makes its name the setting.
  // Clearing the record afterwards drops the undo data, so the copied and replaced files stay in
  // the folder.
  if (gMatrixChoice.changed) gMatrixFileName = gMatrixChoice.name;
  gMatrixChoice = MatrixChoice{};
  return true;
}

int RunAlignmentDialog() {
  SettingsDialog dialog(kAlignmentDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillAlignmentDialog(d);
  DialogLoop loop;
  loop.toggles = {6, 7, 9, 10, 11, 12, 14};
  loop.onHit = [d](int16_t hit) {
    // The colour edited is the one for the background ticked in the dialog at this moment, not for
    // the stored setting. By switching item 6 the user can change both colours before pressing OK.
    if (hit == 24) {
      if (GetDialogItemCheck(d, 6)) {
        PickWorkingColor("for black BG", gWorkingSelectOnBlack);
      } else {
        PickWorkingColor("for white BG", gWorkingSelectOnWhite);
      }
    }
    // The result is not needed: on success the function has updated the shown name and the record,
    // and on failure the former matrix is still in use.
    if (hit == 25) ChooseMatrixFile(d);
  };
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyAlignmentDialog(d); };
  if (dialog.Run(loop) == 1) return 0;
  // Choosing a matrix acts at once on the folder and on the matrix in use, so unlike in the other
  // dialogs leaving without OK has something to reverse. The same path is taken for every ending
  // other than 1.
  UndoMatrixChoice();
  gMatrixChoice = MatrixChoice{};
  return 1;
}

// --- DLOG 152 "Find Sequence/Vespine" --------------------------------------------------------

void FillFindDialog(DialogPtr d) {
  SetDialogItemCString(d, 4, gFindText);
  SetDialogItemNumber(gFindMismatches, d, 5);
  SetDialogItemCheck(d, 6, gFindHighlight != 0);
  SelectWholeField(d, 4);
}

bool ApplyFindDialog(DialogPtr d) {
  FieldReader r(d);
  std::string pattern;
  int64_t mismatches = 0;
  r.Text(4, pattern, "Find Sequence/Vespine", 255);
  r.Whole(5, mismatches, &gFindMismatches);
  if (!r.ok()) return false;
  // Only the plain letters a to z are raised, independent of the locale: "acDe" becomes "ACDE".
  // All other characters, among them the bytes of accented letters, pass unchanged.
  for (char& c : pattern)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  gFindMismatches = static_cast<int32_t>(mismatches);
  gFindText = pattern;
  gFindHighlight = Check(d, 6);
  return true;
}

int RunFindDialog() {
  SettingsDialog dialog(kFindDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillFindDialog(d);
  DialogLoop loop;
  loop.toggles = {6};
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyFindDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 154 "Electron Density Map Parameters" ---------------------------------------------

namespace {
// Edited by the colour buttons and written to the slot only by ApplyMapContourDialog, as with the
// selection colours of the alignment dialog.
RGBColor gWorkingLevel1Color;
RGBColor gWorkingLevel2Color;
const std::vector<int16_t> kMapRegions = {36, 37, 38};

// gCurrentMap may lie outside the slots, for example -1 with no map chosen; the clamp then gives
// slot 0, so callers get a valid reference in any case.
MapSlot& CurrentMapSlot() { return gMapSlots[std::clamp(gCurrentMap, 0, kMapSlotCount - 1)]; }
}  // namespace

// Items 4 to 18, the cell, the intervals and the section limits, are for information:
// ApplyMapContourDialog does not read them back. Only the box, the levels and the switches can be
// changed.
void FillMapContourDialog(DialogPtr d) {
  const MapSlot& slot = CurrentMapSlot();
  SetDialogItemCheck(d, 58, slot.drawCell != 0);
  for (int i = 0; i < 3; ++i) {
    const int16_t k = static_cast<int16_t>(i);
    SetDialogItemReal(slot.cell[i], d, 4 + k);
    SetDialogItemReal(slot.cell[3 + i], d, 7 + k);
    // Shown one higher than stored: 47 intervals appear as 48.
    SetDialogItemNumber(slot.intervals[i] + 1, d, 10 + k);
    SetDialogItemNumber(slot.first[i], d, 13 + k);
    SetDialogItemNumber(slot.last[i], d, 16 + k);
    SetDialogItemNumber(slot.fromSection[i], d, 19 + k);
    SetDialogItemNumber(slot.toSection[i], d, 22 + k);
    SetDialogItemReal(slot.halfBox[i], d, 25 + k);
    SetDialogItemCheck(d, 55 + k, slot.coarse[i] != 0);
  }
  SetRadioChoice(d, kMapRegions, slot.region);
  SetDialogItemCheck(d, 28, slot.level1On != 0);
  SetDialogItemReal(slot.level1, d, 29);
  SetDialogItemCheck(d, 31, slot.level1Dotted != 0);
  SetDialogItemCheck(d, 32, slot.level2On != 0);
  SetDialogItemReal(slot.level2, d, 33);
  SetDialogItemCheck(d, 35, slot.level2Dotted != 0);
  gWorkingLevel1Color = slot.level1Color;
  gWorkingLevel2Color = slot.level2Color;
  SelectWholeField(d, 29);
}

bool ApplyMapContourDialog(DialogPtr d) {
  MapSlot& slot = CurrentMapSlot();
  FieldReader r(d);
  int64_t from[3] = {}, to[3] = {};
  double half[3] = {}, level1 = 0, level2 = 0;
  for (int i = 0; i < 3; ++i) {
    const int16_t k = static_cast<int16_t>(i);
    // These limits only keep the numbers well inside 32 bits for the casts below. Fitting them to
    // the map's own sections is left to SetMapContourBox.
    r.WholeIn(19 + k, from[i], "Display from Section", -1000000, 1000000);
    r.WholeIn(22 + k, to[i], "to Section", -1000000, 1000000);
    r.Real(25 + k, half[i], &slot.halfBox[i]);
  }
  r.Real(29, level1, &slot.level1);
  r.Real(33, level2, &slot.level2);
  if (!r.ok()) return false;
  int32_t from32[3], to32[3];
  for (int i = 0; i < 3; ++i) {
    from32[i] = static_cast<int32_t>(from[i]);
    to32[i] = static_cast<int32_t>(to[i]);
    slot.halfBox[i] = half[i];
    slot.coarse[i] = Check(d, static_cast<int16_t>(55 + i));
  }
  slot.level1 = static_cast<float>(level1);
  slot.level2 = static_cast<float>(level2);
  slot.level1On = Check(d, 28);
  slot.level1Dotted = Check(d, 31);
  slot.level2On = Check(d, 32);
  slot.level2Dotted = Check(d, 35);
  slot.drawCell = Check(d, 58);
  // Any state other than item 36 or 37 being on counts as region 2, so the slot gets a valid
  // region even if no button is set.
  slot.region = GetDialogItemCheck(d, 36) ? 0 : GetDialogItemCheck(d, 37) ? 1 : 2;
  // The contour engine keeps the box within the slot's grid.
  const int32_t keepMap = gCurrentMap;
  // SetMapContourBox takes no slot, so the global is pointed for the call at the slot that
  // CurrentMapSlot returned. Without this an out-of-range gCurrentMap would not match the slot
  // filled above. The former value is put back afterwards, whatever it was.
  gCurrentMap = std::clamp(gCurrentMap, 0, kMapSlotCount - 1);
  SetMapContourBox(from32[0], from32[1], from32[2], to32[0], to32[1], to32[2]);
  gCurrentMap = keepMap;
  slot.level1Color = gWorkingLevel1Color;
  slot.level2Color = gWorkingLevel2Color;
  return true;
}

int RunMapContourDialog() {
  SettingsDialog dialog(kMapContourDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillMapContourDialog(d);
  DialogLoop loop;
  loop.toggles = {28, 31, 32, 35, 55, 56, 57, 58};
  loop.radioGroups = {kMapRegions};
  loop.onHit = [](int16_t hit) {
    if (hit == 30) PickWorkingColor("Choose a new contour color", gWorkingLevel1Color);
    if (hit == 34) PickWorkingColor("Choose a new contour color", gWorkingLevel2Color);
  };
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyMapContourDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 155 "Transformation Matrix" ---------------------------------------------------------

void FillMatrixDialog(DialogPtr d) {
  // The frame holds three axis rows, the centre in row 3 and the translation in row 4, while the
  // dialog has room for nine coefficients and one translation only. The centre is therefore folded
  // into the translation shown.
  const ReferenceFrame& f = gTransformMatrix;
  // Row j of the box is the equation of coordinate j: the coefficients of
  // X, Y and Z in it are column j of the axis rows.
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) SetDialogItemReal(f.m[i][j], d, static_cast<int16_t>(4 + 3 * j + i));
    // This is t - c M for coordinate j. With the identity as axes, centre 10 and translation 12 on
    // X, the box shows 12 - 10 * 1 = 2, the actual shift of every atom.
    double translation = f.m[4][j];
    for (int i = 0; i < 3; ++i) translation -= f.m[3][i] * f.m[i][j];
    SetDialogItemReal(translation, d, static_cast<int16_t>(13 + j));
  }
  SetDialogItemCheck(d, 16, gTransformAllLayers != 0);
  SetDialogItemCheck(d, 17, gTransformReverse != 0);
  SelectWholeField(d, 4);
}

bool ApplyMatrixDialog(DialogPtr d) {
  FieldReader r(d);
  RealRange any;
  any.minimum = -1e6;
  any.maximum = 1e6;
  // Row 3, the centre, stays zero: the translation typed is already the whole one, as
  // FillMatrixDialog shows it. Keeping the old centre would count it twice.
  ReferenceFrame f{};
  for (int j = 0; j < 3; ++j) {
    // The same transposed layout as in FillMatrixDialog: for j = 1 and i = 2 item 9 goes to
    // m[2][1]. Both loops must change together, or OK without any edit would transpose the matrix.
    for (int i = 0; i < 3; ++i) r.RealIn(static_cast<int16_t>(4 + 3 * j + i), f.m[i][j], "Rotation", any);
  }
  for (int j = 0; j < 3; ++j) r.RealIn(static_cast<int16_t>(13 + j), f.m[4][j], "Translation", any);
  // The rotation test applies only while the reverse box is ticked; a matrix that scales or
  // flattens may still be used forward. The refusal is placed on item 4, the first coefficient.
  if (r.ok() && GetDialogItemCheck(d, 17) && !IsTypedRotationFrame(f))
    r.Refuse(4, "The reverse of this transformation cannot be applied: its 3 x 3 part is not a rotation.");
  if (!r.ok()) return false;
  gTransformMatrix = f;
  gTransformAllLayers = Check(d, 16);
  gTransformReverse = Check(d, 17);
  return true;
}

int RunMatrixDialog() {
  SettingsDialog dialog(kMatrixDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillMatrixDialog(d);
  DialogLoop loop;
  loop.toggles = {16, 17};
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyMatrixDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}

// --- DLOG 164 "Electrostatic Potential" -----------------------------------------------------

namespace {
const std::vector<int16_t> kCharges = {4, 5};
const std::vector<int16_t> kMethods = {12, 13};
}  // namespace

// The three potential bounds are the same settings that the surfaces dialog edits, but there they
// are items 10 to 12 and here items 9 to 11.
void FillElectrostaticDialog(DialogPtr d) {
  SetDialogItemReal(gSolventDielectric, d, 16);
  SetRadioChoice(d, kCharges, gPotentialCharges);
  SetDialogItemCheck(d, 8, gKeepPotentialMap != 0);
  SetDialogItemCheck(d, 7, gMapPotentialToSurface != 0);
  SetDialogItemReal(gPotentialRed, d, 9);
  SetDialogItemReal(gPotentialWhite, d, 10);
  SetDialogItemReal(gPotentialBlue, d, 11);
  SetRadioChoice(d, kMethods, gPotentialMethod);
  SetDialogItemReal(gProteinDielectric, d, 6);
  SetDialogItemReal(gIonicStrength, d, 17);
  SetDialogItemCheck(d, 14, gPotentialUpdateDisplay != 0);
  SetDialogItemNumber(gPotentialUpdateCycles, d, 15);
  SelectWholeField(d, 16);
}

bool ApplyElectrostaticDialog(DialogPtr d) {
  FieldReader r(d);
  RealRange any;
  any.minimum = -1e9;
  any.maximum = 1e9;
  double solvent = 0, protein = 0, ionic = 0, red = 0, white = 0, blue = 0;
  int64_t cycles = 0;
  // The two dielectric constants and the ionic strength are read with a very wide range and
  // limited when stored, whereas the bounds and the cycle count are refused when outside their
  // limits.
  r.RealIn(16, solvent, "Dielectric Constant (solvent)", any);
  r.RealIn(6, protein, "Dielectric Constant (protein)", any);
  r.RealIn(17, ionic, "Solvent Ionic Strength [mol/l]", any);
  r.Real(9, red, &gPotentialRed);
  r.Real(10, white, &gPotentialWhite);
  r.Real(11, blue, &gPotentialBlue);
  RefuseBrokenRelation(r, 9, {{&gPotentialRed, red}, {&gPotentialWhite, white}, {&gPotentialBlue, blue}});
  r.Whole(15, cycles, &gPotentialUpdateCycles);
  if (!r.ok()) return false;
  const float oldRed = gPotentialRed, oldWhite = gPotentialWhite, oldBlue = gPotentialBlue;
  // Remembered before the switch is overwritten, to tell an option just turned on from one that
  // was on already.
  const bool wasMapped = gMapPotentialToSurface != 0;
  // Limits a constant to 1 to 255: 0.5 is stored as 1, 80 stays and 300 becomes 255.
  auto dielectric = [](double v) { return static_cast<float>(v <= 1 ? 1 : v > 255 ? 255 : v); };
  gSolventDielectric = dielectric(solvent);
  gProteinDielectric = dielectric(protein);
  gIonicStrength = static_cast<float>(std::clamp(ionic, 0.0, 2000.0));
  // With only two buttons the first one decides; the setting is 1 whenever item 4 is off. The
  // method is read from item 12 in the same way.
  gPotentialCharges = GetDialogItemCheck(d, 4) ? 0 : 1;
  gPotentialMethod = GetDialogItemCheck(d, 12) ? 0 : 1;
  gKeepPotentialMap = Check(d, 8);
  gMapPotentialToSurface = Check(d, 7);
  gPotentialRed = static_cast<float>(red);
  gPotentialWhite = static_cast<float>(white);
  gPotentialBlue = static_cast<float>(blue);
  gPotentialUpdateDisplay = Check(d, 14);
  gPotentialUpdateCycles = static_cast<int32_t>(cycles);
  // With the mapping option off, new bounds are stored but the surface keeps its colours.
  if (LayerHasSurface(gCurrentLayer) && gMapPotentialToSurface) {
    const int map = std::clamp(gCurrentMap, 0, kMapSlotCount - 1);
    // The map is projected only when the option has just been turned on and the slot really holds
    // a map; the kind test leaves out an empty slot.
    if (!wasMapped && gMapSlots[map].kind != 0 && gMapCount >= 1) {
      ProjectMapOnSurface(map, gCurrentLayer);
    }
    // A separate test, not an else: when the option and the bounds change together, the map is
    // projected first and the surface then coloured with the new bounds.
    if (oldRed != gPotentialRed || oldWhite != gPotentialWhite || oldBlue != gPotentialBlue)
      ColorSurfaceByPotential(gCurrentLayer);
  }
  return true;
}

int RunElectrostaticDialog() {
  SettingsDialog dialog(kElectrostaticDialogId);
  if (!dialog.ok()) return 1;
  DialogPtr d = dialog.get();
  FillElectrostaticDialog(d);
  DialogLoop loop;
  loop.toggles = {7, 8, 14};
  loop.radioGroups = {kCharges, kMethods};
  loop.accept = [d](int16_t hit) { return hit != 1 || ApplyElectrostaticDialog(d); };
  return dialog.Run(loop) == 1 ? 0 : 1;
}
