// The File menu's handlers. Shift and Option count when held in the event
// being handled (the click, or the key typed in the 3D view), never from an
// earlier key. Closing and
// quitting ask before unsaved changes are lost; saving clears a layer's
// changed mark once the whole layer is written; a save never removes the
// old file before the new one is complete (the writer replaces it).
#include "shell/file_menu.h"
#include "shell/import.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <numbers>

#include "analysis/alignment_export.h"
#include "analysis/gap_edits.h"
#include "analysis/ramachandran.h"
#include "model/alerts.h"
#include "model/frames.h"
#include "model/group_kinds.h"
#include "model/layer_lifecycle.h"
#include "model/layer_writer.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/job_dialogs.h"
#include "model/environment.h"
#include "ui/file_dialogs.h"
#include "shell/align_window.h"
#include "shell/info_windows.h"
#include "shell/load_front_end.h"
#include "shell/maps_link.h"
#include "shell/menus.h"
#include "shell/picture_export.h"
#include "shell/povray_launch.h"
#include "shell/quit.h"
#include "shell/recent_files.h"
#include "shell/remote_jobs.h"
#include "shell/surface_commands.h"
#include "shell/text_windows.h"
#include "ui/window_slots.h"
#include "toolbox/events.h"
#include "toolbox/standard_file.h"
#include "toolbox/windows.h"
#include "view/tga_export.h"
#include "view/pov_export.h"

namespace {

bool ShiftHeld() { return (gEventModifiers & shiftKey) != 0; }
bool OptionHeld() { return (gEventModifiers & optionKey) != 0; }

// The slot of the frontmost program window; null for the toolbar, the 3D
// view or no window (the layer commands).
WindowSlot* FrontSlot(int* textSlot) {
  *textSlot = -1;
  void* front = FrontWindow();
  if (!front || front == gToolbarSlot.window) return nullptr;
  for (WindowSlot* slot : {&gRamaSlot, &gAlignSlot, &gControlPanelSlot, &gLayerInfoSlot, &gMapInfoSlot,
                           &gSurfaceInfoSlot})
    if (slot->window == front) return slot;
  for (int i = 0; i < kTextWindowCount; ++i)
    if (gTextWindows[i].window == front) {
      *textSlot = i;
      return &gTextWindows[i];
    }
  return nullptr;
}

void CloseAll() {
  if (!ConfirmDiscardAllLayers(false)) return;
  gResultText.clear();
  CloseAllLayers();
  gToolbarTool = 0;
}

// Close, or with Shift Close All Layers (the menu names Shift with the same
// key): the window in front, else the current layer.
void CloseFront() {
  int textSlot = -1;
  if (ShiftHeld()) {
    CloseAll();
  } else if (WindowSlot* slot = FrontSlot(&textSlot)) {
    if (textSlot >= 0) CloseTextWindow(textSlot);
    else DisposeWindowRef(slot);
  } else if (OptionHeld()) {
    CloseAll();
  } else if (IsLoadedLayer(gCurrentLayer) && ConfirmDiscardLayer(gCurrentLayer)) {
    CloseCurrentLayer();
    gResultText.clear();
    gRedrawFlags |= 0x804;
  }
  Delay(10, nullptr);
}

void Quit() { RequestQuit(); }

bool EndsWithPict(const std::string& path) {
  if (path.size() < 5) return false;
  std::string end = path.substr(path.size() - 5);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".pict";
}

// The Ramachandran plot in front is saved as a picture file. The 3D view is
// saved as a TGA picture, or as a picture file when the name ends in
// ".pict"; a stereo pair is two TGA files, the left eye turned by the stereo
// angle and the right one as the view is, or one picture of both side by
// side.
void SaveImage(bool stereo) {
  gStereoImage = stereo ? 1 : 0;
  void* front = FrontWindow();
  StandardFileReply reply;
  Point where;
  SetPt(&where, -1, -1);
  if (front && front == gRamaSlot.window) {
    StandardPutFile("save picture as", "Ramachandran Plot.pict", where, &reply);
    if (reply.good) ExportWindowPicture(reply.path, kPictureRamaPlot);
  } else if (gDisplayWindowSlot.window) {
    StandardPutFile("save picture as", SafeFileName(gDisplayWindowSlot.title) + ".tga", where, &reply);
    if (reply.good) {
      gPath = reply.path;
      if (EndsWithPict(gPath)) {
        ExportWindowPicture(gPath, stereo || gStereoOn ? kPictureStereoPair : kPictureView);
      } else if (!stereo) {
        SaveImageAsTga(gPath);
      } else {
        const std::string base = gPath;
        const double angle = gStereoAngle * std::numbers::pi / 180.0;
        RotateFrameY(gViewFrame, -angle);
        const int left = SaveImageAsTga(base + "L.tga");
        RotateFrameY(gViewFrame, angle);
        if (left == 0) SaveImageAsTga(base + "R.tga");
      }
    }
  }
  gStereoImage = 0;
}

// Save > Pov-Ray3 Scene / Mega-Pov Scene: the batch dialog names the scene
// in the POV-Ray folder; Render also starts the renderer. Without the folder
// (TALMA_POV_PATH) the scene is still saved where the save dialog says.
void SavePovScene(bool mega) {
  gPovMegaSyntax = mega ? 1 : 0;
  if (gPovDir.empty()) {
    if (gPovDir.empty()) ShowAlert("environment variable 'TALMA_POV_PATH' is not defined.");
    if (AskFileToSave(mega ? 1 : 2) == 0) ExportPovScene(gPath);
  } else {
    gJobFileName = IsLoadedLayer(gCurrentLayer) ? SafeFileName(gLayer[gCurrentLayer].name) : std::string("scene");
    ReplaceExtension(gJobFileName, ".pov");
    const int button = RunPovBatchDialog();
    std::error_code error;
    if ((button == 1 || button == 4) && !std::filesystem::is_directory(gPovDir, error)) {
      ShowAlert("Cannot create file: the POV-Ray folder '" + gPovDir +
                "' (TALMA_POV_PATH) does not exist or is not a folder.");
    } else if (button == 1 || button == 4) {
      const std::string scene = gPath;
      if (ExportPovScene(scene) == 0 && button == 1) LaunchPovRay(scene);
    }
  }
  gPovMegaSyntax = 0;
}

// Saves the current layer (all groups or the selected ones) or every layer
// as a project, after the save dialog.
void SaveLayers(bool project, bool allGroups) {
  if (!IsLoadedLayer(gCurrentLayer)) return;
  if (!project && !allGroups) {
    // A file without atoms would only be refused when it is opened again.
    // A terminal group is written with its residue alone: the N-terminal
    // hydrogens and C-terminal oxygen of two chains met, selected without
    // the residues they belong to, write no atom.
    const LayerRecord& L = gLayer[gCurrentLayer];
    auto selected = [&](int g) { return g >= 0 && L.groups[g] && (L.groups[g]->flags & kGroupSelected); };
    bool any = false;
    for (int g = 0; g < L.groupCount() && !any; ++g)
      any = selected(g) && (!IsPseudoGroup(*L.groups[g]) || selected(TerminalGroupResidue(L, g)));
    if (!any) {
      ShowAlert("No residue is selected.");
      return;
    }
  }
  if (AskFileToSave(0) != 0) return;
  const std::string path = gPath;
  const int result = project ? SaveProjectFile(path) : SaveLayerFile(gCurrentLayer, path, allGroups);
  if (result != 0) return;
  if (project) {
    for (int i = 0; i <= gLastLayer; ++i) gLayer[i].unsavedChanges = 0;
  } else if (allGroups) {
    gLayer[gCurrentLayer].unsavedChanges = 0;
  }
  gPath = path;
  AddRecentFile('P');
}

}  // namespace

void CloseCurrentLayer() {
  CloseLayer(gCurrentLayer);
  // The closed layer's residues may have held columns alone: the next
  // sequence is aligned into the columns left, not into gaps.
  RemoveGapColumns();
  SetAlignScrollRange();
  FitAlignWindow();
  RefitLayerWindows(false);
  gRedrawFlags |= kRedrawAlign;
}

void DoFileMenu(int item) {
  switch (item) {
    case 1:
      if (ShiftHeld()) ShowAlert("In Development");
      else OpenMoleculeFile(0, 1, 1);
      break;
    case 2:
    case 6:
      ShowAlert("In Development");
      break;
    case 3:
      gLoadAsMolFile = 1;
      OpenMoleculeFile(9, 1, 1);
      gLoadAsMolFile = 0;
      break;
    case 5:
      if (int64_t size = 0; AskFileToOpen(true, 9, &size) == 0) OpenTextWindow();
      break;
    case 7: {
      std::string name;
      ImportEntry(name, -1);
      break;
    }
    case 13:
      CloseFront();
      break;
    case 14:
      CloseAll();
      break;
    case 17:
      gSaveOriginalOrientation = !gSaveOriginalOrientation;
      if (!gSaveOriginalOrientation) ShowAlert("Note: From version 3.6, this flag is no longer used.");
      break;
    case 21:
      Quit();
      break;
    default:
      if (item >= kFirstRecentFileItem && item < kFirstRecentFileItem + 5)
        OpenRecentFile(item - kFirstRecentFileItem, 1);
      break;
  }
  gRedrawFlags |= kRedrawMenus;
}

// Save > "Sequence (FASTA)…" and "Sequence Alignment…" (as FastA with
// Option): the current layer's sequence or the alignment text.
static void SaveSequenceOrAlignment(bool alignment) {
  if (!IsLoadedLayer(gCurrentLayer) || AskFileToSave(5) != 0) return;
  if (alignment) WriteAlignmentText(gPath, gAlignCharsPerLine);
  else WriteFastaFile(gCurrentLayer, gPath);
}

void DoSaveMenu(int item) {
  switch (item) {
    case 1:
      if (ShiftHeld()) SaveLayers(true, true);
      else SaveLayers(false, !OptionHeld());
      break;
    case 2:
      SaveLayers(true, true);
      break;
    case 3:
      SaveLayers(false, false);
      break;
    case 4:
      ShowAlert("In Development");
      break;
    case 6:
      DoSaveSurface();
      break;
    case 11:
      if (AskFileToSave(4) == 0) WritePhiPsiFile(gCurrentLayer, gPath);
      break;
    case 7:
      DoSavePotential();
      break;
    case 16:
    case 17:
      SavePovScene(item == 17);
      break;
    case 9:
    case 10:
      SaveSequenceOrAlignment(item == 10 && !OptionHeld());
      break;
    case 13:
    case 14:
      SaveImage(item == 14 || ShiftHeld());
      break;
    case 18:
      RedrawDisplayWindowIfLoaded();
      break;
    default:
      break;
  }
}

void DoOpenEdmMenu(int item) {
  gResultText.clear();
  static constexpr struct {
    int fileKind;
    char recentKind;
  } kMapKinds[] = {{8, 'd'}, {8, '4'}, {11, 'M'}};
  if (item < 1 || item > 3) return;
  if (gMapCount >= kMapSlotCount) {
    ShowAlert("You can't open more EDM. Close one first");
    return;
  }
  int64_t size = 0;
  if (AskFileToOpen(true, kMapKinds[item - 1].fileKind, &size) != 0) return;
  if (OpenMapFileIntoNextSlot(kMapKinds[item - 1].recentKind, size) == 0) AddRecentFile(kMapKinds[item - 1].recentKind);
}

void DoOpenSurfaceMenu(int item) { DoOpenSurfaceItem(item); }

void DoOpenPotentialMenu(int item) {
  if (item == 1) {
    DoOpenOwnPotential();
    return;
  }
  if (item != 2) return;
  if (gMapCount >= kMapSlotCount) {
    ShowAlert("You can't open more EDM. Close one first");
    return;
  }
  int64_t size = 0;
  if (AskFileToOpen(true, 15, &size) != 0) return;
  OpenMapFileIntoNextSlot('g', size);
}

void DoDiscardMenu(int item) {
  switch (item) {
    case 1:
      if (IsLoadedLayer(gCurrentLayer)) FreeLayerSurface(gCurrentLayer);
      gRedrawFlags |= kRedrawDisplay;
      break;
    case 2:
    case 3:
      CloseMapSlot(gCurrentMap);
      gResultText.clear();
      gRedrawFlags |= kRedrawPromptLine;
      break;
    default:
      break;
  }
}

void DoRemoteJobMenu(int item) { DoRemoteJobCommand(item); }
