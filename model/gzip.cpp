// Whole-file gzip through zlib's gz* interface, written by replace-by-rename
// so that a failure leaves no partial file under the final name.
//
// + GunzipFile reports a truncated or corrupt input (a read error or a bad
//   check value from zlib) as a failure and removes what it had written;
//   before, it returned success with a half-decompressed file.
// + GzipFile checks its writes and zlib's close, so a full disk is a
//   failure, not a silently cut archive.
#include "model/gzip.h"

#include <zlib.h>

#include <unistd.h>

#include <vector>

#include "model/file_handle.h"
#include "model/paths.h"

namespace {

constexpr unsigned kBlock = 64 * 1024;

}  // namespace

int GzipFile(const std::string& source, const std::string& gzipPath) {
  FileHandle in = OpenFile(source, "rb");
  if (!in) return -1;
  PendingFile out;
  if (!BeginPendingFile(out, gzipPath)) return -1;
  // zlib writes through its own descriptor; the pending file keeps its own.
  std::fflush(out.file.get());
  const int fd = dup(fileno(out.file.get()));
  if (fd < 0) return -1;
  gzFile gz = gzdopen(fd, "wb");
  if (!gz) {
    close(fd);
    return -1;
  }
  std::vector<char> buffer(kBlock);
  bool ok = true;
  for (;;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (n > 0 && gzwrite(gz, buffer.data(), static_cast<unsigned>(n)) != static_cast<int>(n)) {
      ok = false;
      break;
    }
    if (n < buffer.size()) break;
  }
  if (std::ferror(in.get())) ok = false;
  if (gzclose(gz) != Z_OK) ok = false;
  if (!ok) return -1;
  return CommitPendingFile(out) ? 1 : -1;
}

int GunzipFile(const std::string& gzipPath, const std::string& outputName, bool toTemporary) {
  gzFile gz = gzopen(gzipPath.c_str(), "rb");
  if (!gz) return 1;
  const std::string outputPath = PathFor(toTemporary ? kPathTemp : kPathBase, outputName);
  PendingFile out;
  if (outputPath.empty() || !BeginPendingFile(out, outputPath)) {
    gzclose(gz);
    return 1;
  }
  std::vector<char> buffer(kBlock);
  bool ok = true;
  for (;;) {
    const int n = gzread(gz, buffer.data(), kBlock);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out.file.get()) !=
        static_cast<std::size_t>(n)) {
      ok = false;
      break;
    }
  }
  // A stream cut short can surface only at the close.
  if (gzclose(gz) != Z_OK) ok = false;
  if (!ok || !CommitPendingFile(out)) return 1;
  gPath = outputPath;
  return 0;
}

uint32_t FileAdler32(const std::string& path) {
  uLong sum = adler32(0L, Z_NULL, 0);
  if (path.empty()) return static_cast<uint32_t>(sum);
  FileHandle in = OpenFile(path, "rb");
  if (!in) return static_cast<uint32_t>(sum);
  std::vector<unsigned char> buffer(kBlock);
  for (;;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in.get());
    if (n > 0) sum = adler32(sum, buffer.data(), static_cast<uInt>(n));
    if (n < buffer.size()) break;
  }
  return static_cast<uint32_t>(sum);
}
