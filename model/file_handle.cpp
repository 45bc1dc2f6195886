// Owned stdio handles and replace-by-rename writing of new files.
#include "model/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

FileHandle OpenFile(const std::string& path, const char* mode) {
  const std::string m = mode ? mode : "";
  if (m.empty() || m[0] != 'r' || m.find('+') != std::string::npos) return FileHandle(std::fopen(path.c_str(), mode));
  // Reading takes regular files only: opening a named pipe would wait for
  // a writer for ever, and a folder or a device is no file to load.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, mode);
  if (!f) close(fd);
  return FileHandle(f);
}

FileHandle CreateFreshFile(const std::string& path) {
  ::unlink(path.c_str());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return FileHandle();
  std::FILE* f = ::fdopen(fd, "w");
  if (!f) ::close(fd);
  return FileHandle(f);
}

FileHandle AppendToOwnFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FileHandle();
  std::FILE* f = ::fdopen(fd, "a");
  if (!f) ::close(fd);
  return FileHandle(f);
}

PendingFile::~PendingFile() { DiscardPendingFile(*this); }

namespace {

// The file a path finally names: symbolic links are followed (a relative
// target is read from the link's folder), so that saving over a link
// replaces the file it points to and keeps the link. A loop of links, or
// one that cannot be read, leaves the last path reached.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(4096);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
    if (n <= 0) return path;
    std::string next(target.data(), static_cast<size_t>(n));
    if (next[0] != '/') {
      const size_t slash = path.find_last_of('/');
      if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    }
    path = next;
  }
  return path;
}

}  // namespace

bool BeginPendingFile(PendingFile& pending, const std::string& finalPath) {
  DiscardPendingFile(pending);
  const std::string path = FollowLinks(finalPath);
  pending.path = path;
  std::vector<char> name(path.begin(), path.end());
  const char suffix[] = ".XXXXXX";
  name.insert(name.end(), suffix, suffix + sizeof suffix);  // with the terminator
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  pending.tempPath = name.data();

  // mkstemp makes the file private; give it the mode a plain fopen would
  // have, or that of the file it replaces.
  struct stat old;
  mode_t mode;
  if (stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) { /* keep the private mode */ }

  pending.file.reset(fdopen(fd, "wb"));
  if (!pending.file) {
    close(fd);
    std::remove(pending.tempPath.c_str());
    pending.tempPath.clear();
    return false;
  }
  return true;
}

bool CommitPendingFile(PendingFile& pending) {
  if (!pending.file) return false;
  bool ok = std::fflush(pending.file.get()) == 0 && !std::ferror(pending.file.get());
  ok = std::fclose(pending.file.release()) == 0 && ok;
  if (ok) ok = std::rename(pending.tempPath.c_str(), pending.path.c_str()) == 0;
  if (!ok) std::remove(pending.tempPath.c_str());
  pending.tempPath.clear();
  return ok;
}

void DiscardPendingFile(PendingFile& pending) {
  pending.file.reset();
  if (!pending.tempPath.empty()) std::remove(pending.tempPath.c_str());
  pending.tempPath.clear();
}
