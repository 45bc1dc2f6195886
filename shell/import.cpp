// File > Import and the program update. Departures from the classic
// commands, each a mended fault or a safety change:
// - a code becomes a file name and request text only when it is 1 to 32
//   letters, digits, "_", "-" and "." (not first "." or "-"), the same for
//   codes typed in the dialog and codes from text-window lines; the mirror
//   paths use the same check, and the subfolder try needs 3 characters;
// - a request too long for its 96-byte buffer is refused, never cut;
// - the update is saved as it came in the per-user folder, mode 0644: it is
//   never unpacked, run, or made executable, and no shell is started.
#include "shell/import.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "model/alerts.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "prefs/general_dialogs.h"
#include "shell/data_server.h"
#include "shell/load_front_end.h"
#include "shell/text_windows.h"

namespace {

constexpr int16_t kImportDialog = 168;
constexpr size_t kMaxEntryCode = 32;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool RawSequenceLoaded() {
  for (int l = 0; l <= gLastLayer; ++l)
    if (IsLoadedLayer(l) && (gLayer[l].flags & kLayerRawSequence)) return true;
  return false;
}

// Downloads request into the download folder under name; 0 on success.
int Download(const std::string& request, const std::string& name, uint8_t* update, std::string* path) {
  *path = PathFor(kPathDownload, name);
  if (path->empty()) {
    ShowAlert("Cannot create temp. file");
    return 1;
  }
  return DownloadFromServer(request, *path, false, false, update);
}

int ImportFromMirror(const std::string& code) {
  if (gLocalPdbPath.empty()) {
    ShowAlert("Please define the directory where your local PDB files are stored.");
    RunNetworkDialog();
    return 1;
  }
  const std::vector<std::string> paths = MirrorPaths(gLocalPdbPath, code);
  for (const std::string& path : paths) {
    if (FileExists(path)) {
      gPath = path;
      OpenMoleculeFile(0, 0, 1);
      return 0;
    }
  }
  ShowAlert("Can't open " + paths.back() + " (even with extensions .gz .pdb .pdb.gz or /XX/PDBxXXx.GZ)");
  return 1;
}

}  // namespace

std::string ServerRequestPrefix() {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "LINUX %4u %4u ", gProgramVersion, gProgramBeta);
  return prefix;
}

bool CleanEntryCode(std::string& code) {
  size_t a = 0, b = code.size();
  while (a < b && (code[a] == ' ' || code[a] == '\t')) ++a;
  while (b > a && (code[b - 1] == ' ' || code[b - 1] == '\t')) --b;
  const std::string s = code.substr(a, b - a);
  if (s.empty() || s.size() > kMaxEntryCode || s[0] == '.' || s[0] == '-') return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  code = s;
  return true;
}

std::vector<std::string> MirrorPaths(const std::string& folder, const std::string& code) {
  std::vector<std::string> paths;
  for (const std::string& c : {code, Upper(code)})
    for (const char* extension : {"", ".gz", ".pdb", ".pdb.gz"}) paths.push_back(folder + "/" + c + extension);
  const std::string lower = Lower(code);
  if (lower.size() >= 3) paths.push_back(folder + "/" + lower.substr(1, 2) + "/pdb" + lower + ".gz");
  return paths;
}

int ImportEntry(std::string& name, int kind) {
  const std::string prefix = ServerRequestPrefix();
  if (kind == -1) {
    kind = RunImportDialog(name, kImportDialog);
    if (kind == 0) return 0;
  }
  if (kind != 5 && !ServerIsSet()) {
    ShowAlert("To download files from the network, you need to define the server IP address and port where to "
              "connect to.");
    RunNetworkDialog();
    return 1;
  }
  if (!CleanEntryCode(name)) {
    ShowAlert("\"" + name.substr(0, 40) +
              "\" is not an entry code: use 1 to 32 letters, digits, \"_\", \"-\" or \".\", not starting with \".\" "
              "or \"-\".");
    return 1;
  }
  if (kind == 5) return ImportFromMirror(name);
  const char* keyword = nullptr;
  switch (kind) {
    case 1: keyword = "GET_PDB "; break;
    case 6: keyword = "GET_QRPDB "; name = Lower(name); break;
    case 8: keyword = "GET_VP_SEQ "; break;
    case 9: keyword = "GET_VP "; break;
    case 11: keyword = "GET_VESPINE "; break;
    default: return 0;
  }
  const std::string request = prefix + keyword + name;
  if (request.size() + 1 > kServerRequestBufferBytes) {
    ShowAlert("The name is too long for a request to the server.");
    return 1;
  }
  name = kind == 1 || kind == 6 ? Lower(name) : Upper(name);
  uint8_t update = 0;
  std::string path;
  const int result = Download(request, name, &update, &path);
  if (result == 0) {
    switch (kind) {
      case 1:
      case 6:
        gPath = path;
        OpenMoleculeFile(0, 0, 1);
        break;
      case 8:
        if (RawSequenceLoaded()) {
          ShowAlert("Sorry, you can't load more than one raw seq at the same time");
        } else {
          gPath = path;
          gLoadAsRawSequence = 1;
          OpenMoleculeFile(9, 0, 1);
          gLoadAsRawSequence = 0;
        }
        break;
      default:
        OpenTextFileWindow(path);
        break;
    }
  }
  if (update && (gServerNoteFlags & 4u)) {
    gServerNoteFlags &= ~4u;
    if (ConfirmAlert("There is a newer version of Talmira available. Do you want to update your program?") == 1)
      DownloadProgramUpdate();
  }
  return kind == 6 ? result : 0;
}

void DownloadProgramUpdate() {
  const std::string path = PathFor(kPathUser, "newtalma.gz");
  if (path.empty()) {
    ShowAlert("Cannot create temp. file");
    return;
  }
  if (DownloadFromServer(ServerRequestPrefix() + "UPDATE talma", path, true, true, nullptr) != 0) return;
  ::chmod(path.c_str(), 0644);
  ShowAlert("The new version of Talmira was saved as " + path +
            ". It was neither checked nor unpacked nor made executable: check where it came from before you "
            "install it.");
}
