// Both line readers over every kind of line end, an unterminated last line
// and lines longer than the classic 1024-character buffer.
#include "model/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/file_handle.h"

namespace {

// Puts the bytes in a temporary file and returns the handle that owns it. tmpfile opens in binary
// update mode, so CR and LF reach the reader untranslated.
FileHandle FileWith(const std::string& bytes) {
  FileHandle file(std::tmpfile());
  EXPECT_TRUE(file);
  std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  // An update stream needs a repositioning call between writing and reading; this one also puts
  // the reader at the first byte.
  std::rewind(file.get());
  return file;
}

// Calls the reader picked by `records` until it returns something other than 0; what that last
// call leaves in `line` is not collected.
std::vector<std::string> AllLines(const std::string& bytes, bool records) {
  FileHandle file = FileWith(bytes);
  std::vector<std::string> lines;
  std::string line;
  while ((records ? ReadRecordLine(line, kLineBufferSize, file.get()) : ReadLine(file.get(), line)) == 0) {
    lines.push_back(line);
    // The check follows the push, so a runaway reader yields 101 lines and a failed comparison
    // instead of a hang.
    if (lines.size() > 100) break;  // a reader that never ends
  }
  return lines;
}

// Expected in two pieces, 1023 and 977 characters long.
const std::string kLong(2000, 'x');
const std::string k1023(1023, 'a');
// One character more than fits in a piece, so a lone "b" is left over.
const std::string k1024(1024, 'b');

}  // namespace

using Lines = std::vector<std::string>;

// Each line end counts here, so empty lines are kept: in "a\n\rb\n" LF ends "a" and CR ends an
// empty line. Only CR LF is taken as one end.
TEST(LineReader, ReadLine) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"LF", "ATOM\nHETATM\n", {"ATOM", "HETATM"}},
      {"CR", "ATOM\rHETATM\r", {"ATOM", "HETATM"}},
      {"CR LF", "ATOM\r\nHETATM\r\n", {"ATOM", "HETATM"}},
      {"unterminated last line", "ATOM\nEND", {"ATOM", "END"}},
      {"empty file", "", {}},
      {"one line end", "\n", {""}},
      {"LF LF", "a\n\nb\n", {"a", "", "b"}},
      {"LF CR", "a\n\rb\n", {"a", "", "b"}},
      {"CR at the end of the file", "a\r", {"a"}},
      {"2000 characters", kLong + "\nz\n", {kLong.substr(0, 1023), kLong.substr(1023), "z"}},
      {"2000 characters unterminated", kLong, {kLong.substr(0, 1023), kLong.substr(1023)}},
      {"1023 characters", k1023 + "\nz\n", {k1023, "z"}},
      {"1023 characters and CR LF", k1023 + "\r\nz", {k1023, "z"}},
      {"1024 characters", k1024 + "\n", {k1024.substr(0, 1023), "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AllLines(c.bytes, false), c.lines) << c.what;
}

// Here a second CR or LF straight after the first is swallowed, whichever pair they form. In
// "ATOM\n\n\nHETATM\n" the first LF ends "ATOM", the second goes with it and the third ends an
// empty line.
TEST(LineReader, ReadRecordLine) {
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"LF", "ATOM\nHETATM\n", {"ATOM", "HETATM"}},
      {"CR", "ATOM\rHETATM\r", {"ATOM", "HETATM"}},
      {"CR LF", "ATOM\r\nHETATM\r\n", {"ATOM", "HETATM"}},
      {"LF CR", "ATOM\n\rHETATM\n\r", {"ATOM", "HETATM"}},
      {"CR CR", "ATOM\r\rHETATM", {"ATOM", "HETATM"}},
      {"one empty line is skipped", "ATOM\n\nHETATM\n", {"ATOM", "HETATM"}},
      {"two empty lines give one", "ATOM\n\n\nHETATM\n", {"ATOM", "", "HETATM"}},
      {"unterminated last line", "ATOM\nEND", {"ATOM", "END"}},
      {"empty file", "", {}},
      {"2000 characters", kLong + "\nEND\n", {kLong.substr(0, 1023), kLong.substr(1023), "END"}},
      {"1023 characters", k1023 + "\n\nEND\n", {k1023, "END"}},
      {"1024 characters", k1024 + "\nEND\n", {k1024.substr(0, 1023), "b", "END"}},
  };
  for (const auto& c : cases) EXPECT_EQ(AllLines(c.bytes, true), c.lines) << c.what;

  // After the end both readers keep answering 1.
  FileHandle file = FileWith("x");
  std::string line;
  // "x" has no line end, yet its text is still delivered with 0; only the next call reports the
  // end.
  EXPECT_EQ(ReadRecordLine(line, kLineBufferSize, file.get()), 0);
  EXPECT_EQ(ReadRecordLine(line, kLineBufferSize, file.get()), 1);
  EXPECT_EQ(ReadLine(file.get(), line), 1);
}
