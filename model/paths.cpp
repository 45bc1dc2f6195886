// The path builder and file-name helpers. This is the only place that spells
// the installation's folder names.
//
// + The builder refuses a path longer than the path buffer of 1024
//   characters instead of writing past it, and refuses names that would
//   leave their folder ("/" inside, or ".."): downloads and topology files
//   are named from outside input. A refused path leaves gPath empty.
// + A temporary file asked for before the temporary folder is known (a
//   library caller that never set it) goes to the system's temporary
//   folder, never to the root of the file system.
// + FileExists answers false for a directory, which fopen would open.
// + Substitution matrices are looked for in the user's folder first
//   (usrstuff/matrix of TALMA_USRSTUFF), then in the installation's.
#include "model/paths.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "model/file_handle.h"

std::string gPath;
std::string gBaseDir;
std::string gUserDir;
std::string gDownloadDir;
std::string gTempDir;

std::string PathFor(int kind, const std::string& name) {
  if (name.find('/') != std::string::npos || name == "..") return {};
  std::string path;
  switch (kind) {
    case kPathBase: path = gBaseDir; break;
    case kPathData: path = gBaseDir + "/_stuff_"; break;
    case kPathUser: path = gUserDir; break;
    case kPathMatrix: path = gBaseDir + "/usrstuff/matrix"; break;
    case kPathTopology: path = gBaseDir + "/_stuff_/grmtopol"; break;
    case kPathParameters: path = gBaseDir + "/_stuff_/grmparam"; break;
    case kPathDownload: path = gDownloadDir; break;
    case kPathTemp:
      path = gTempDir;
      if (path.empty()) {
        std::error_code error;
        path = std::filesystem::temp_directory_path(error).string();
        if (error || path.empty()) path = "/tmp";
        while (path.size() > 1 && path.back() == '/') path.pop_back();
      }
      break;
    case kPathUserMatrix:
      if (gUserDir.empty()) return {};
      path = gUserDir + "/matrix";
      break;
    default: return {};
  }
  path += '/';
  path += name;
  if (path.size() > kMaxPathLength) return {};
  return path;
}

std::string MatrixFilePath(const std::string& name) {
  // A read-only installation keeps its matrices; the ones a user chose
  // are copied into the user's folder, which comes first.
  const std::string own = PathFor(kPathUserMatrix, name);
  if (!own.empty() && FileExists(own)) return own;
  return PathFor(kPathMatrix, name);
}

bool BuildPath(int kind, const std::string& name) {
  gPath = PathFor(kind, name);
  return !gPath.empty();
}

void SplitPath(const std::string& path, std::string& name, std::string* directory) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    name = path.substr(0, kMaxFileNameLength);
    if (directory) directory->clear();
    return;
  }
  name = path.substr(slash + 1, kMaxFileNameLength);
  if (directory) *directory = path.substr(0, slash);
}

void ReplaceExtension(std::string& text, const std::string& suffix) {
  if (text.size() > 4 && text[text.size() - 4] == '.') text.resize(text.size() - 4);
  text += suffix;
}

void StripExtension(std::string& text) {
  if (text.size() <= 4) return;
  for (std::size_t back = 1; back <= 4; ++back) {
    if (text[text.size() - back] == '.') {
      text.resize(text.size() - back);
      return;
    }
  }
}

bool FileExists(const std::string& path) {
  // A folder, a named pipe or a device is not a file.
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return OpenFile(path, "rb") != nullptr;
}

std::string SafeFileName(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
  for (size_t at = s.find(".."); at != std::string::npos; at = s.find("..")) s[at] = '_';
  if (s.empty()) return std::string(1, '_');
  return s;
}
