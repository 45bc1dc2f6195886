// Where a map reader takes its bytes from: a file (the program) or a block
// of memory (the fuzz targets and tests). Readers ask for bytes at an
// offset and check how many came; a short read is the end of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class MapInput {
 public:
  virtual ~MapInput() = default;
  // The length in bytes (as when the input was opened).
  virtual int64_t Length() const = 0;
  // Reads up to n bytes at offset into out; the number read.
  virtual size_t ReadAt(int64_t offset, void* out, size_t n) = 0;
};

class FileMapInput : public MapInput {
 public:
  explicit FileMapInput(const std::string& path);
  ~FileMapInput() override;
  FileMapInput(const FileMapInput&) = delete;
  FileMapInput& operator=(const FileMapInput&) = delete;
  bool IsOpen() const { return file_ != nullptr; }
  int64_t Length() const override { return length_; }
  size_t ReadAt(int64_t offset, void* out, size_t n) override;

 private:
  std::FILE* file_ = nullptr;
  int64_t length_ = 0;
  int64_t position_ = -1;  // where the next sequential read starts
};

class MemoryMapInput : public MapInput {
 public:
  explicit MemoryMapInput(std::string_view bytes) : bytes_(bytes) {}
  // The bytes must outlive the input.
  explicit MemoryMapInput(std::string&&) = delete;
  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  size_t ReadAt(int64_t offset, void* out, size_t n) override;

 private:
  std::string_view bytes_;
};

// Text lines of an input, read in blocks. A line ends at LF, CR or CR LF
// (as the program's text files), and the last line needs no line end.
class MapLineReader {
 public:
  explicit MapLineReader(MapInput& input, int64_t start = 0) : input_(input), offset_(start) {}
  // false at the end of the input.
  bool Next(std::string& line);
  // The byte offset just after the last line delivered.
  int64_t Position() const { return offset_ - static_cast<int64_t>(buffer_.size() - start_); }

 private:
  bool Fill();
  MapInput& input_;
  int64_t offset_ = 0;
  std::string buffer_;
  size_t start_ = 0;
  bool eof_ = false;
};
