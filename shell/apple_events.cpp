// The high-level events and their handlers. Documents from outside go
// through the same checks as files named on the command line: each must be
// readable and needs a free layer slot, and a preferences file is read as
// settings. Linux files carry no type, so a preferences file is known by
// its ".prf" ending.
#include "shell/apple_events.h"

#include <deque>
#include <map>

#include "model/alerts.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/preferences.h"
#include "prefs/settings_effects.h"
#include "shell/load_front_end.h"
#include "shell/quit.h"
#include "view/display_window.h"


namespace {

bool gInstalled = false;
uint32_t gNextEventId = 1;
std::map<uint32_t, AppleEvent> gPending;

bool IsPreferencesFile(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".prf") == 0;
}

}  // namespace

void InstallAppleEventHandlers() { gInstalled = true; }

bool PostAppleEvent(AppleEvent event) {
  if (!gInstalled) return false;
  const uint32_t id = gNextEventId++;
  gPending[id] = std::move(event);
  if (PostEvent(kHighLevelEvent, id) != noErr) {
    gPending.erase(id);
    return false;
  }
  return true;
}

int16_t AEProcessAppleEvent(const EventRecord& event) {
  auto it = gPending.find(static_cast<uint32_t>(event.message));
  if (it == gPending.end()) return -1708;  // errAEEventNotHandled
  AppleEvent ae = std::move(it->second);
  gPending.erase(it);
  switch (ae.kind) {
    case AppleEventKind::kOpenApplication: return HandleOpenApplication();
    case AppleEventKind::kOpenDocuments: return HandleOpenDocuments(ae.documents);
    case AppleEventKind::kPrintDocuments: return HandlePrintDocuments();
    case AppleEventKind::kQuitApplication: return HandleQuitApplication();
  }
  return -1708;
}

int16_t HandleOpenApplication() {
  if (gShowSplash) ShowSplashScreen();
  return 0;
}

int16_t HandleOpenDocuments(const std::vector<std::string>& documents) {
  size_t i = 0;
  for (; i < documents.size() && gLastLayer <= kMaxLayers - 2; ++i) {
    const std::string& path = documents[i];
    if (CheckFileReadable(path) != 2) {
      ShowAlert("Cannot open file: " + path);
      continue;
    }
    gPath = path;
    if (IsPreferencesFile(path)) ReadPreferencesWhileRunning(path);
    else OpenMoleculeFile(0, 0, 1);
  }
  if (i < documents.size())
    ShowAlert("Not all molecules could be added: the 32 layers are in use. Close a layer first.");
  return 0;
}

int16_t HandlePrintDocuments() { return 0; }

int16_t HandleQuitApplication() {
  RequestQuit();
  return 0;
}
