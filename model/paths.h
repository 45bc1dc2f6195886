// File paths: the four directories the program is given at start-up, the
// path builder that joins a directory kind and a file name, the program-wide
// path buffer, and small helpers on file names.
#pragma once

#include <string>

// gPath holds the last built or chosen path. It is rewritten by BuildPath, a
// successful GunzipFile and the file dialogs: use or copy it before calling
// anything that may rewrite it.
extern std::string gPath;
// A path has at most this many characters (the classic buffer of 1024 with
// its terminator); the builder refuses longer ones.
constexpr std::size_t kMaxPathLength = 1023;

// Set once at start-up from TALMA_BASE, TALMA_USRSTUFF, TALMA_DOWNLOAD and
// TALMA_TEMP, each unchanged.
extern std::string gBaseDir;      // installation directory
extern std::string gUserDir;      // per-user directory
extern std::string gDownloadDir;  // download directory
extern std::string gTempDir;      // temporary directory

// Directory kinds of the path builder.
enum PathKind {
  kPathBase = 1,         // gBaseDir/name
  kPathData = 2,         // gBaseDir/_stuff_/name
  kPathUser = 3,         // gUserDir/name
  kPathMatrix = 4,       // gBaseDir/usrstuff/matrix/name
  kPathTopology = 5,     // gBaseDir/_stuff_/grmtopol/name
  kPathParameters = 6,   // gBaseDir/_stuff_/grmparam/name
  kPathDownload = 7,     // gDownloadDir/name
  kPathTemp = 8,         // gTempDir/name
  kPathUserMatrix = 9,   // gUserDir/matrix/name: the user's own matrix files
};

// The path of name in the directory of that kind, with one "/" after the
// directory whatever it ends with (an empty name leaves the trailing "/").
// Returns an empty text for an unknown kind, for a name that would leave its
// folder (one holding "/" or being ".."), or for a result longer than
// kMaxPathLength.
std::string PathFor(int kind, const std::string& name);
// The substitution-matrix file of that name the program reads: the user's
// copy (kPathUserMatrix) when there is one, else the installation's
// (kPathMatrix). Empty when the name is refused.
std::string MatrixFilePath(const std::string& name);
// gPath := PathFor(kind, name). Returns false, leaving gPath empty, when the
// path is refused, so a caller that goes on opens nothing.
bool BuildPath(int kind, const std::string& name);

// Layer names and other file names taken from a path keep at most this many
// characters.
constexpr std::size_t kMaxFileNameLength = 31;
// Splits at the last "/": name gets what follows (the whole path without a
// "/"), cut to kMaxFileNameLength; directory, when given, what precedes
// (empty without a "/" or when the slash is the first character).
void SplitPath(const std::string& path, std::string& name, std::string* directory = nullptr);
// Cuts a three-letter extension (text longer than 4 characters whose fourth
// character from the end is "."), then appends suffix.
void ReplaceExtension(std::string& text, const std::string& suffix);
// Cuts a text longer than 4 characters at the last "." among its last four
// characters.
void StripExtension(std::string& text);
// True when the file opens for binary reading.
bool FileExists(const std::string& path);
// A name (a layer name, a chain letter) made safe to use as a file name
// inside a folder: "/", "\" and control characters become "_", every ".."
// becomes "_.", and an empty name becomes "_"; so the file stays in the
// folder it is written to.
std::string SafeFileName(const std::string& name);
