// Start-up and shutdown in their fixed order. Departures from the classic
// program: a hand-over file that cannot be used is reported and the program
// starts on its own instead of exiting as if it had handed its files over;
// a copy that became master but cannot start the Toolbox layer gives the
// master role back; the files named on the command line are not loaded
// when start-up has already failed; an unreadable first file is named in an
// alert before the program ends; and the screen depth is left as it is (an
// X screen keeps its visual).
#include "shell/startup.h"
#include "shell/search_link.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "analysis/analysis_services.h"
#include "analysis/substitution_matrix.h"
#include "model/alerts.h"
#include "model/environment.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "prefs/preferences.h"
#include "prefs/prefs_services.h"
#include "prefs/window_rect.h"
#include "resources/embedded.h"
#include "shell/analysis_commands.h"
#include "shell/apple_events.h"
#include "shell/build_link.h"
#include "shell/command_menus.h"
#include "shell/event_loop.h"
#include "shell/idle.h"
#include "shell/load_front_end.h"
#include "shell/maps_link.h"
#include "shell/menu_state.h"
#include "shell/menus.h"
#include "shell/quit.h"
#include "shell/recent_files.h"
#include "shell/shell_services.h"
#include "shell/single_instance.h"
#include "shell/toolbar.h"
#include "shell/view_link.h"
#include "toolbox/events.h"
#include "toolbox/kit.h"
#include "toolbox/menus.h"
#include "toolbox/windows.h"
#include "ui/alerts.h"
#include "ui/file_dialogs.h"
#include "view/color_schemes.h"
#include "view/view_services.h"

uint32_t gStartFreeMemory = 0;
CursHandle gWatchCursor = nullptr;
CCrsrHandle gColorCursors[kColorCursorCount] = {};
CursHandle gCursors[kSpinnerCursorCount] = {};

namespace {

const char* const kFallbackResources[] = {"*menubarPlacement: document", "*menuManager.background: grey",
                                          "*foreground: black", nullptr};

LaunchRecord MakeLaunchRecord() {
  LaunchRecord launch;
  launch.flags = 0xFF;
  launch.creator = FourCC("KRNv");
  launch.className = "Latitude";
  launch.appName = "talma";
  launch.fallbackResources = kFallbackResources;
  launch.files[0] = {"talma", FourCC("APPL"), kEmbeddedResourceText, kEmbeddedResourceLength};
  launch.files[1] = {"System", FourCC("SYSM"), nullptr, 0};
  launch.files[2] = {"System Font", FourCC("FONT"), nullptr, 0};
  return launch;
}

// The command line after the Toolbox layer took its own options: the first
// file (after "-new") and the ones after it.
std::vector<std::string> CommandLineFiles(int argc, char** argv) {
  std::vector<std::string> files;
  int i = 1;
  if (i < argc && std::strncmp(argv[i], "-new", 4) == 0) ++i;
  // Full paths: the layers and the recent files keep them, and a relative
  // one would name another file once the current folder is another.
  for (; i < argc; ++i) {
    std::string file = argv[i];
    std::error_code error;
    if (!file.empty() && file[0] != '/') {
      const std::filesystem::path full = std::filesystem::absolute(file, error);
      if (!error) file = full.lexically_normal().string();
    }
    files.push_back(file);
  }
  return files;
}

// The menu bar along the top of the screen is taller here than the classic
// 20 pixels: a toolbar placed at the classic top would hide under it.
void KeepToolbarBelowMenuBar() {
  DrawMenuBar();
  int bottom = 0;
  for (int v = 0; v < 200; ++v) {
    Point p;
    SetPt(&p, 2, v);
    WindowPtr window = nullptr;
    if (FindWindow(p, &window) != inMenuBar) break;
    bottom = v + 1;
  }
  if (gToolbarSlot.top < bottom) gToolbarSlot.top = bottom;
}

void LoadCommandLineFiles(const std::vector<std::string>& files) {
  if (files.empty()) return;
  if (CheckFileReadable(files[0]) != 2) {
    ShowAlert("Cannot open file: " + files[0]);
    gQuitFlag = 1;
    return;
  }
  for (const std::string& file : files) {
    if (gLastLayer + 1 >= kMaxLayers) {
      ShowAlert("Sorry, no room for another layer");
      break;
    }
    gPath = file;
    OpenMoleculeFile(0, 0, 1);
  }
}

}  // namespace

void InstallServices() {
  InstallPrefsServices();
  InstallAnalysisServices();
  InstallViewServices();
  InstallShellServices();
  InstallViewLinks();
  InstallBuildLinks();
  InstallMapsLinks();
  InstallCommandMenus();
  InstallAnalysisCommands();
  InstallSearchLinks();
}

void InitStartupResources() {
  gWatchCursor = GetCursor(watchCursor);
  const int16_t colorIds[kColorCursorCount] = {128, 129, 130, 131, 134, 135, 136, 137, 133};
  for (int i = 0; i < kColorCursorCount; ++i) gColorCursors[i] = GetCCursor(colorIds[i]);
  for (int i = 0; i < kSpinnerCursorCount; ++i) gCursors[i] = GetCursor(static_cast<int16_t>(330 + i));

  for (WindowSlot* slot : {&gDisplayWindowSlot, &gToolbarSlot, &gControlPanelSlot, &gRamaSlot, &gAlignSlot,
                           &gLayerInfoSlot, &gMapInfoSlot, &gSurfaceInfoSlot}) {
    slot->scrollBar = nullptr;
    slot->scrollBar2 = nullptr;
  }
  for (WindowSlot& slot : gTextWindows) slot.scrollBar = slot.scrollBar2 = nullptr;

  if (BuildPath(kPathUser, "Default.prf") && ReadPreferences(gPath) != 0 && BuildPath(kPathUser, "Default.prf"))
    WritePreferences(gPath);

  // A file from another screen never leaves a window larger than this one
  // or out of reach.
  FitWindowSlotsToScreen();
  gDisplayWidth = gDisplayWindowSlot.bounds.right;
  gDisplayHeight = gDisplayWindowSlot.bounds.bottom;
  UpdateColorIndices();
  gProgressWindow.window = nullptr;
}

int StartTalmira(int& argc, char** argv) {
  gQuitFlag = 0;
  ReadEnvironment();

  if (!(argc > 1 && std::strcmp(argv[1], "-new") == 0)) {
    int handedOver = 0;
    if (int err = init_shared_mem(argc, argv, &handedOver); err != 0) {
      std::fprintf(stderr, "Cannot use the hand-over file (%s); starting without it.\n", std::strerror(err));
    } else if (!gIsMaster) {
      // Said only of what the running copy took; the rest was named on
      // standard error.
      if (handedOver == argc - 1)
        std::fputs("data transmitted to another running copy of talma.\nUse -new to launch a second instance.\n",
                   stdout);
      else
        std::printf("%d of %d files handed over to another running copy of talma.\n", handedOver, argc - 1);
      std::fflush(stdout);
      ReleaseSharedArea();
      return handedOver == argc - 1 ? 0 : 1;
    } else {
      SetEventPassTask(QueueHandedOverFiles);
    }
  }

  if (StartLatitude(argc, argv, MakeLaunchRecord()) != 0) {
    ReleaseSharedArea();
    return 1;
  }
  gQuitFlag = 0;
  FlushEvents(everyEvent, 0);
  InitCursor();
  InstallServices();
  InstallAlertPresenter();

  SetUpMenuBar();
  int screenWidth = 0, screenHeight = 0;
  GetScreenSize(&screenWidth, &screenHeight);
  if (InitApplicationState(screenWidth, screenHeight) == 0)
    ShowAlert("Fatal Error: Cannot allocate memory for preferences, color table, and ribbons shapes", true);

  const std::vector<std::string> files = CommandLineFiles(argc, argv);
  InitStartupResources();
  LoadMatrixAtStartup();  // the preferences name the matrix
  KeepToolbarBelowMenuBar();
  OpenToolbar();
  DrawToolbar();  // an alert of the start-up would otherwise stand over an empty toolbar
  InstallAppleEventHandlers();
  PostAppleEvent({AppleEventKind::kOpenApplication, {}});

  if (LoadRotamerLibrary() != kRotamersRead) {
    gQuitFlag = 1;
  } else {
    gQuitFlag = static_cast<uint8_t>(AllocateWorkBuffer());
    UpdateMenuState();
    gTypeAheadDigits.clear();
    gTypeAheadTick = TickCount();
  }
  LoadRecentFiles();
  // Folders have no ids here: the first file dialog opens in the folder of
  // the newest recent file instead of the one the folder record names.
  if (gRecentFiles[0].kind != '-' && !gRecentFiles[0].path.empty() && gRecentFiles[0].path[0] == '/') {
    std::string name, folder;
    SplitPath(gRecentFiles[0].path, name, &folder);
    if (!folder.empty()) SetFileDialogFolder(folder);
  }
  gDrawDirect = 0;
  if (!gQuitFlag) LoadCommandLineFiles(files);
  return kRunEventLoop;
}

void ShutDownTalmira() {
  // A start-up failure comes here without the quit request: leave stereo
  // and close the layers the same way.
  LeaveStereoForQuit();
  if (gLastLayer >= 0 || gToolbarSlot.window) QuitApplication();
  ReleaseSharedArea();
  CleanUpAtQuit();
  FreeRotamerLibrary();
  // The alert boxes belong to the program just shut down: a later alert
  // (a caller that goes on in the same process, a test after this one)
  // goes to standard error instead of waiting on a box nobody answers.
  SetAlertPresenter(AlertPresenter{});
}

int TalmiraMain(int argc, char** argv) {
  int status = StartTalmira(argc, argv);
  if (status != kRunEventLoop) return status;
  RunEventLoop();
  ShutDownTalmira();
  return 0;
}
