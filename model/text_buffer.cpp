// Whole-file reading for the structure readers: plain or gzip-compressed
// files into memory (zlib inflate, every member of a multi-member file), and
// line splitting at LF, CR or CR LF over the text in memory.
// + a truncated or corrupt gzip file is refused, never half read;
// + a directory or other non-regular file is refused like a missing one.
#include "model/text_buffer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <sys/mman.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {

// Inflated texts above this size are refused (a gzip bomb, or a file no
// structure viewer could hold).
constexpr size_t kMaxTextBytes = size_t(4) << 30;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

bool IsGzip(std::string_view data) {
  return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
         static_cast<unsigned char>(data[1]) == 0x8b;
}

// Inflates every member of `packed`, handing the text to `append` (a
// callable taking the bytes and their count and returning false when it can
// take no more) as it comes.
template <typename Append>
FileReadStatus Inflate(std::string_view packed, Append&& append) {
  size_t offset = 0, total = 0;
  char chunk[1 << 16];
  while (offset < packed.size()) {
    // Padding zeros after the last member are tolerated, as gzip does.
    if (total && packed[offset] == '\0') {
      size_t k = offset;
      while (k < packed.size() && packed[k] == '\0') ++k;
      if (k == packed.size()) break;
    }
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return FileReadStatus::kBadGzip;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + offset));
    size_t available = packed.size() - offset;
    zs.avail_in = static_cast<uInt>(available > 0x40000000u ? 0x40000000u : available);
    int rc = Z_OK;
    while (rc == Z_OK) {
      zs.next_out = reinterpret_cast<Bytef*>(chunk);
      zs.avail_out = sizeof chunk;
      rc = inflate(&zs, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) break;
      const size_t got = sizeof chunk - zs.avail_out;
      total += got;
      if (total > kMaxTextBytes || !append(chunk, got)) {
        inflateEnd(&zs);
        return FileReadStatus::kTooLarge;
      }
      if (rc == Z_OK && zs.avail_in == 0) {
        size_t used = offset + zs.total_in;
        if (used >= packed.size()) break;  // input ended inside the member
        size_t rest = packed.size() - used;
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + used));
        zs.avail_in = static_cast<uInt>(rest > 0x40000000u ? 0x40000000u : rest);
      }
    }
    size_t used = zs.total_in;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return FileReadStatus::kBadGzip;
    offset += used;
    if (offset < packed.size() && !IsGzip(packed.substr(offset)) && packed[offset] != '\0')
      return FileReadStatus::kBadGzip;
  }
  return FileReadStatus::kOk;
}

// Pages for a file's bytes, asked for as huge pages where the system gives
// them: reading a big structure then costs a few page faults, not thousands.
char* AllocateFilePages(size_t size) {
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  if (size >= (size_t(2) << 20)) ::madvise(p, size, MADV_HUGEPAGE);
  return static_cast<char*>(p);
}

}  // namespace

FileReadStatus ReadWholeFile(const std::string& path, std::string& contents) {
  contents.clear();
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FileReadStatus::kCannotOpen;
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return FileReadStatus::kCannotOpen;
  if (static_cast<unsigned long long>(st.st_size) > kMaxTextBytes) return FileReadStatus::kTooLarge;
  std::string data;
  data.resize(static_cast<size_t>(st.st_size));
  size_t got = data.empty() ? 0 : std::fread(data.data(), 1, data.size(), f.get());
  if (std::ferror(f.get())) return FileReadStatus::kCannotOpen;
  data.resize(got);
  // A file that grew since stat (or a special file reporting size 0) is read on.
  char more[1 << 16];
  size_t n;
  while ((n = std::fread(more, 1, sizeof more, f.get())) > 0) {
    data.append(more, n);
    if (data.size() > kMaxTextBytes) return FileReadStatus::kTooLarge;
  }
  if (std::ferror(f.get())) return FileReadStatus::kCannotOpen;
  if (IsGzip(data)) return Inflate(data, [&](const char* bytes, size_t n) {
      contents.append(bytes, n);
      return true;
    });
  contents.swap(data);
  return FileReadStatus::kOk;
}

FileText::~FileText() {
  if (bytes) ::munmap(bytes, capacity);
}

void ClearFileText(FileText& file) {
  file.text = {};
  file.released = 0;
  if (file.bytes) ::munmap(file.bytes, file.capacity);
  file.bytes = nullptr;
  file.capacity = 0;
}

void ReleaseFileTextBefore(FileText& file, size_t offset) {
  if (!file.bytes || file.text.data() != file.bytes) return;
  offset = std::min(offset, file.text.size());
  // Up to a boundary of the step in the address space: the pages may be
  // huge pages of that size, which are given back whole only.
  const uintptr_t base = reinterpret_cast<uintptr_t>(file.bytes);
  const uintptr_t boundary = (base + offset) / kTextReleaseStep * kTextReleaseStep;
  if (boundary <= base) return;
  const size_t end = boundary - base;
  if (end <= file.released) return;
  if (::madvise(file.bytes + file.released, end - file.released, MADV_DONTNEED) == 0) file.released = end;
}

FileReadStatus ReadFileText(const std::string& path, FileText& out) {
  ClearFileText(out);
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return FileReadStatus::kCannotOpen;
  if (static_cast<unsigned long long>(st.st_size) > kMaxTextBytes) return FileReadStatus::kTooLarge;
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return FileReadStatus::kCannotOpen;
  // The size from stat; a file that changes meanwhile is read as far as it goes.
  size_t size = static_cast<size_t>(st.st_size);
  if (size == 0) return FileReadStatus::kOk;
  out.capacity = size;
  out.bytes = AllocateFilePages(size);
  if (!out.bytes) {
    out.capacity = 0;
    return FileReadStatus::kTooLarge;
  }
  size_t got = std::fread(out.bytes, 1, size, f.get());
  if (std::ferror(f.get())) {
    ClearFileText(out);
    return FileReadStatus::kCannotOpen;
  }
  std::string_view data(out.bytes, got);
  if (IsGzip(data)) {
    // The text goes into pages of its own too, so that a reader can give
    // back what it has passed. They start at the size the last member's
    // trailer gives (the whole text for a single-member file) and grow by
    // remapping, which moves no bytes.
    const size_t trailer = got >= 4 ? (size_t(static_cast<unsigned char>(data[got - 4])) |
                                       size_t(static_cast<unsigned char>(data[got - 3])) << 8 |
                                       size_t(static_cast<unsigned char>(data[got - 2])) << 16 |
                                       size_t(static_cast<unsigned char>(data[got - 1])) << 24)
                                    : 0;
    // Deflate packs at most about 1032 to 1: a larger trailer is no hint.
    const size_t hint = std::min(trailer, 1032 * got);
    FileText packed;
    packed.bytes = out.bytes;
    packed.capacity = out.capacity;
    out.bytes = nullptr;
    out.capacity = 0;
    size_t size = 0;
    auto append = [&](const char* bytes, size_t n) {
      if (size + n > out.capacity) {
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        size_t wanted = std::max({size + n, 2 * out.capacity, hint, size_t(1) << 20});
        wanted = (wanted + page - 1) / page * page;
        char* grown = out.bytes ? static_cast<char*>(::mremap(out.bytes, out.capacity, wanted, MREMAP_MAYMOVE))
                                : AllocateFilePages(wanted);
        if (!grown || grown == MAP_FAILED) return false;
        out.bytes = grown;
        out.capacity = wanted;
      }
      std::memcpy(out.bytes + size, bytes, n);
      size += n;
      return true;
    };
    FileReadStatus status = Inflate(data, append);
    ClearFileText(packed);
    if (status != FileReadStatus::kOk) {
      ClearFileText(out);
      return status;
    }
    out.text = std::string_view(out.bytes, size);
    return FileReadStatus::kOk;
  }
  out.text = data;
  return FileReadStatus::kOk;
}

bool NextTextLine(std::string_view text, size_t& pos, std::string_view& line) {
  if (pos >= text.size()) return false;
  const char* begin = text.data() + pos;
  size_t rest = text.size() - pos;
  const void* lf = std::memchr(begin, '\n', rest);
  size_t len = lf ? static_cast<const char*>(lf) - begin : rest;
  // A lone CR also ends a line; look for one only inside the candidate line.
  const void* cr = std::memchr(begin, '\r', len);
  if (cr) {
    len = static_cast<const char*>(cr) - begin;
    line = std::string_view(begin, len);
    pos += len + 1;
    if (pos < text.size() && text[pos] == '\n') ++pos;
    return true;
  }
  line = std::string_view(begin, len);
  pos += len + (lf ? 1 : 0);
  return true;
}
