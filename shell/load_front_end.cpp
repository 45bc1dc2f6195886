// The load front end. For each layer of the chosen file it takes the next
// slot, logs the load in "inputlog<n>.txt" of the temporary folder, calls
// the layer loader and applies the per-load settings; then it records the
// file among the recent files, opens the display window and marks the
// windows for redrawing. Departures from the classic routine, each a mended
// fault:
// - a layer is never loaded beyond the 32nd slot: before each layer the
//   table is checked, and the alert "Sorry, no room for another layer",
//   naming the models (or project layers) left unloaded and how many the
//   file holds, ends the file's load;
// - a layer the loader refuses ends the file's load, but the layers loaded
//   before it (the earlier layers of a project) are finished like any
//   other load and shown, and the loading log is always closed;
// - gzip files are read by the loader itself, so no stale temporary copy
//   of an earlier file can stand in for one that failed to unpack;
// - the view is centred after the first foreign file whatever number of
//   layers (models) it brought: the test is that no layer was loaded before
//   the file, not that one layer is loaded after it;
// - whether the file is the program's own is decided for each file anew;
// - a load that shows the progress box keeps it up, with its Cancel, after
//   the reading: through the secondary structure and the first frame of
//   the new layers, which is drawn here, until they are shown. Cancel
//   there drops the layer being worked on (all of the file's layers at the
//   first frame), as a Cancel while reading drops the layer being read.
#include "shell/load_front_end.h"

#include <sys/stat.h>

#include <cstdio>

#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/layer_lifecycle.h"
#include "model/mol_reader.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/progress_clock.h"
#include "model/records.h"
#include "model/secondary_structure.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/undo_records.h"
#include "model/window_slots.h"
#include "shell/info_windows.h"
#include "shell/recent_files.h"
#include "shell/text_windows.h"
#include "shell/toolbar.h"
#include "toolbox/windows.h"
#include "ui/file_dialogs.h"
#include "ui/window_slots.h"
#include "view/color_schemes.h"
#include "view/display_window.h"
#include "view/view_fitting.h"
#include "analysis/alignment.h"
#include "analysis/layer_alignment.h"

uint8_t gLoadAsMolFile = 0;

namespace {

constexpr int kPathIsChosen = 100;

long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : 0;
}

bool IsMolFile(std::string path) {
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (path.ends_with(".gz")) path.resize(path.size() - 3);
  return path.ends_with(".mol") || path.ends_with(".sdf") || path.ends_with(".sd");
}

// The settings every new layer gets unless it is the program's own file
// and the defaults are for foreign files only.
void ApplyLoadDefaults(int layer) {
  LayerRecord& L = gLayer[layer];
  if (!(gLoadedOwnFile && gLoadDefaultsForeignOnly)) {
    const int32_t keepTarget = gColorTarget;
    gColorTarget = gLoadAppearance == 3 ? 3 : 0;
    switch (gLoadColoring) {
      case 1: ColorBySecondaryStructure(layer, layer); break;
      case 2: ColorByBFactor(layer, layer); break;
      default: break;  // 0 keeps the colours; 3 and 4 need the threading energy and the fits
    }
    gColorTarget = keepTarget;
    auto setFlag = [&](uint32_t flag, bool on) { L.flags = on ? (L.flags | flag) : (L.flags & ~flag); };
    setFlag(kLayerShowHydrogens, gLoadShowHydrogens != 0);
    setFlag(kLayerShowSolvent, gLoadShowSolvent != 0);
    setFlag(kLayerCaTrace, gLoadAppearance == 0);
  }
  UpdateLayerRibbonFlag(layer);
}

// Gives back a slot the loader refused.
void DropLayer(int layer) {
  FreeLayerContents(layer);
  ResetLayerRecord(layer);
  --gLastLayer;
  if (gLastLayer < 0) DisposeDisplayWindow();
}

// Keeps the box of a long load up and says whether Cancel was clicked: the
// box opens when the load has taken long enough, and opens again at once
// when the loader closed it after a layer. The bar stays full: the file is
// read.
bool LoadCancelled(ProgressClock& clock, long size) {
  const long total = size > 0 ? size : 1;
  return clock.Opened() ? clock.ReportNow(5, total, total) : clock.Report(5, total, total);
}

void OpenDisplayIfNeeded() {
  if (gDisplayWindowSlot.window) return;
  OpenToolbar();
  if (gDisplayWindowCalls.open) gDisplayWindowCalls.open(gDisplayWidth, gDisplayHeight);
}

}  // namespace

void UpdateLayerRibbonFlag(int layer) {
  if (!IsLoadedLayer(layer)) return;
  LayerRecord& L = gLayer[layer];
  bool ribbon = false;
  for (const auto& g : L.groups) ribbon = ribbon || (g->flags & kGroupRibbon);
  L.flags = ribbon ? (L.flags | kLayerHasRibbon) : (L.flags & ~kLayerHasRibbon);
}

int OpenMoleculeFile(int kind, int ask, int finish) {
  gDrawingBusy |= 1;
  long size = 0;
  if (kind != kPathIsChosen) {
    int64_t chosenSize = 0;
    if (AskFileToOpen(ask != 0, kind, &chosenSize) != 0) {
      gDrawingBusy &= ~1u;
      return 0;
    }
    size = static_cast<long>(chosenSize);
    if (ask) RedrawDisplayWindowIfLoaded();
  } else {
    size = FileSize(gPath);
  }
  const std::string chosen = gPath;
  if (gLastLayer + 1 >= kMaxLayers) {
    ShowAlert("Sorry, no room for another layer");
    gDrawingBusy &= ~1u;
    return 0;
  }
  gModelsLoaded = 0;
  gLoadedOwnFile = 0;
  const bool firstFile = gLastLayer < 0;

  // The loading log.
  ++gLoadLogCounter;
  const std::string logName = "inputlog" + std::to_string(gLoadLogCounter) + ".txt";
  const std::string logPath = PathFor(kPathTemp, logName);
  FileHandle log = logPath.empty() ? FileHandle() : OpenFile(logPath, "w");
  if (log) {
    std::fputs("By default this log will appear each time a molecule\n", log.get());
    std::fputs("is loaded. This option can be disabled in\nthe General Preferences dialog.\n \n", log.get());
    std::fprintf(log.get(), "/LOAD PDB log file for %s\n", chosen.c_str());
    std::fprintf(log.get(), "/%s\n", std::string(53, '=').c_str());
  }

  // A load long enough to show the progress box keeps it up, with its
  // Cancel, after the reading too (the loader closes its own after each
  // layer), through the secondary structure and the first frame, until the
  // layers are shown.
  ProgressClock clock(0.5);
  const bool mol = !gLoadAsRawSequence && (gLoadAsMolFile || IsMolFile(chosen));
  const std::string name = LayerNameOfPath(chosen);
  int loaded = 0;
  bool project = false;
  long resume = 0;
  do {
    if (gLastLayer + 1 >= kMaxLayers) {
      ReportNoRoomForLayers(resume, loaded);
      break;
    }
    const int layer = ++gLastLayer;
    ResetLayerRecord(layer);
    ClearUndo();  // the undo records name layers and groups as they were
    LayerRecord& L = gLayer[layer];
    L.path = chosen;
    SetLayerName(L, name);
    gDisplayWindowSlot.title = L.name;
    if (log) std::fprintf(log.get(), "/loading layer %d\n", layer);
    int result = mol ? ReadMolFile(layer, chosen) : LoadLayerFile(layer, log.get(), chosen, size, &resume, 1, 1);
    // A Cancel after the reading, while the secondary structure is found,
    // drops the layer as a Cancel while reading does.
    if (result == 0 && LoadCancelled(clock, size)) result = 1;
    if (result == 0 && gLoadDetectSS) {
      AssignSecondaryStructure(layer);
      if (LoadCancelled(clock, size)) result = 1;
    }
    if (result != 0) {
      DropLayer(layer);
      break;
    }
    ++loaded;
    if (log) {
      std::fprintf(log.get(), "/done loading layer %d:%s\n", layer, L.name.c_str());
      std::fprintf(log.get(), "/%s\n", std::string(55, '-').c_str());
    }
    if (resume != 0 && gModelsLoaded == 0) project = true;
    if (!project) ResetLayerAlignment(layer);
    BuildAlignmentRowOrder();
    ApplyLoadDefaults(layer);
    if (!finish) {
      clock.Close();
      return loaded;
    }
  } while (resume != 0);

  // A long load draws its first frame here, under its box, so that the box
  // (with Cancel) stays up until the layers are shown. The exposes a
  // display window just opened sent are dropped, since this frame paints
  // the whole view, and the idle service does not draw it again. A Cancel
  // up to the first frame drops the layers this file brought.
  bool drawn = false;
  if (loaded > 0) {
    const bool displayOpen = gDisplayWindowSlot.window != nullptr;
    OpenDisplayIfNeeded();
    // The first view of the layers, not a centring the user asked for:
    // Undo must not give back the empty window's zoom.
    if (!gLoadedOwnFile && firstFile && gDisplayWindowSlot.window) CenterViewOnDisplayed(false);
    if (clock.Opened() && gDisplayWindowSlot.window && gDisplayWindowCalls.render) {
      DropPendingExposes();
      gRedrawFlags &= ~kRedrawDisplay;
      // A display window opened now lies over the box: the box comes in
      // front of it.
      if (!displayOpen && gProgressWindow.window) BringToFront(static_cast<WindowPtr>(gProgressWindow.window));
      gDrawingBusy &= ~1u;
      gDisplayWindowCalls.render();
      gDrawingBusy |= 1;
      drawn = true;
    }
    if (clock.Opened() && LoadCancelled(clock, size)) {
      for (; loaded > 0; --loaded) DropLayer(gLastLayer);
      drawn = false;
      if (gLastLayer >= 0) {
        RefitLayerWindows(true);
        gRedrawFlags |= 0x81 | kRedrawAlign | kRedrawMenus;
      }
    }
  }
  if (loaded > 0) {
    gPath = chosen;
    AddRecentFile(gLoadAsRawSequence ? 'r' : 'P');
    RefitLayerWindows(true);
    gRedrawFlags |= (drawn ? 0x80 : 0x81) | kRedrawAlign | kRedrawMenus;
  }
  clock.Close();
  log.reset();
  if (loaded > 0 && log == nullptr && (gShowLoadLog & 1) && !logPath.empty() && !ShowLoadLogWindow(logPath))
    ShowAlert("Loading details can be found in the file: " + logPath);
  gDrawingBusy &= ~1u;
  return loaded;
}
