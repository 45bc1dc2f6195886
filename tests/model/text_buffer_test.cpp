// Whole-file reading (plain, gzip, truncated gzip, directories) and line
// splitting at every kind of line end.
#include "model/text_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "support/test_output.h"
#include "support_loading.h"

namespace {

std::string TempPath(const std::string& name) { return TestOutputDir() + "/text_buffer_" + name; }

// The stream is a temporary, closed at the end of the statement, so the bytes are on file before
// the next read. Binary mode keeps CR and LF as given.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(TextBuffer, LinesEndAtLfCrAndCrLf) {
  // CR LF counts as one end, so no empty line comes between "two" and "three", while the double LF
  // gives one. "last" has no line end and must still be returned.
  std::string text = "one\ntwo\r\nthree\rfour\n\nlast";
  std::vector<std::string> lines;
  size_t pos = 0;
  std::string_view line;
  while (NextTextLine(text, pos, line)) lines.emplace_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four", "", "last"}));
}

TEST(TextBuffer, PlainGzipAndMultiMemberFilesRead) {
  std::string text(5000, 'x');
  text += "\nEND\n";
  // One string serves every read below, so the equality checks also show that a read replaces the
  // earlier contents instead of adding to them.
  std::string contents;
  WriteBytes(TempPath("plain.pdb"), text);
  ASSERT_EQ(ReadWholeFile(TempPath("plain.pdb"), contents), FileReadStatus::kOk);
  EXPECT_EQ(contents, text);
  WriteBytes(TempPath("one.pdb.gz"), Gzip(text));
  ASSERT_EQ(ReadWholeFile(TempPath("one.pdb.gz"), contents), FileReadStatus::kOk);
  EXPECT_EQ(contents, text);
  // Two complete gzip members back to back must read as their texts joined, not stop after the
  // first.
  WriteBytes(TempPath("two.gz"), Gzip("first\n") + Gzip("second\n"));
  ASSERT_EQ(ReadWholeFile(TempPath("two.gz"), contents), FileReadStatus::kOk);
  EXPECT_EQ(contents, "first\nsecond\n");
  ASSERT_EQ(ReadWholeFile(TALMA_SHARED_DIR "/data/structures/1lzh.pdb.gz", contents), FileReadStatus::kOk);
  EXPECT_NE(contents.find("ATOM"), std::string::npos);
}

TEST(TextBuffer, DamagedGzipAndNonFilesAreRefused) {
  std::string packed = Gzip(std::string(20000, 'a') + "\n");
  std::string contents = "stale";
  WriteBytes(TempPath("cut.gz"), packed.substr(0, packed.size() / 2));
  EXPECT_EQ(ReadWholeFile(TempPath("cut.gz"), contents), FileReadStatus::kBadGzip);
  // A gzip member ends in eight bytes, the CRC and then the length. Cutting four removes the
  // length alone, so the compressed data is whole and only the incomplete trailer can give the
  // damage away.
  WriteBytes(TempPath("nocrc.gz"), packed.substr(0, packed.size() - 4));
  EXPECT_EQ(ReadWholeFile(TempPath("nocrc.gz"), contents), FileReadStatus::kBadGzip);
  std::string corrupt = packed;
  // The CRC lies 8 to 5 bytes from the end, so 6 from the end hits it and leaves data and length
  // intact.
  corrupt[corrupt.size() - 6] ^= 0x55;  // the CRC no longer matches
  WriteBytes(TempPath("bad.gz"), corrupt);
  EXPECT_EQ(ReadWholeFile(TempPath("bad.gz"), contents), FileReadStatus::kBadGzip);
  WriteBytes(TempPath("trail.gz"), packed + "garbage");
  EXPECT_EQ(ReadWholeFile(TempPath("trail.gz"), contents), FileReadStatus::kBadGzip);
  EXPECT_EQ(ReadWholeFile(TALMA_BINARY_DIR, contents), FileReadStatus::kCannotOpen);
  EXPECT_EQ(ReadWholeFile(TempPath("missing"), contents), FileReadStatus::kCannotOpen);
  EXPECT_EQ(ReadWholeFile("", contents), FileReadStatus::kCannotOpen);
}

// A reader that has passed the start of a big file, plain or compressed,
// gives those pages back; the rest of the text stays as read.
TEST(TextBuffer, PassedPagesAreGivenBack) {
  std::string text;
  // Numbered lines make the stretches of text differ, so a misplaced page would show. The length
  // keeps every offset below inside the text except the last.
  for (int i = 0; text.size() < 4 * kTextReleaseStep + 1000; ++i) text += "line " + std::to_string(i) + "\n";
  WriteBytes(TempPath("big.pdb"), text);
  WriteBytes(TempPath("big.pdb.gz"), Gzip(text));
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  for (const char* name : {"big.pdb", "big.pdb.gz"}) {
    FileText file;
    ASSERT_EQ(ReadFileText(TempPath(name), file), FileReadStatus::kOk) << name;
    ASSERT_EQ(file.text, text) << name;
    size_t before = 0;
    // Offsets in the order a reader passes them, then one behind (nothing
    // comes back) and one past the end.
    for (size_t offset : {size_t(0), kTextReleaseStep / 2, kTextReleaseStep + 17, 3 * kTextReleaseStep - 1,
                          kTextReleaseStep, size_t(1) << 40}) {
      ReleaseFileTextBefore(file, offset);
      const size_t reached = std::min(offset, text.size());
      EXPECT_GE(file.released, before) << name << " " << offset;
      // Nothing ahead of the reader may go. The maximum with the earlier value covers the offset
      // that steps back, where the count stays as it was.
      EXPECT_LE(file.released, std::max(before, reached)) << name << " " << offset;
      // The release may lag, but by less than two steps: at 3 steps - 1, more than 1 step - 1 must
      // be gone. Below two steps nothing is demanded.
      if (reached >= 2 * kTextReleaseStep) {
        EXPECT_GT(file.released, reached - 2 * kTextReleaseStep) << name << " " << offset;
      }
      EXPECT_EQ(file.text.substr(file.released), std::string_view(text).substr(file.released)) << name << " " << offset;
      before = file.released;
    }
    EXPECT_GT(file.released, 2 * kTextReleaseStep) << name;
    // The pages given back are no longer resident.
    std::vector<unsigned char> resident(file.released / page);
    // One byte per page; the division above rounds down, so a partly released last page is not
    // asked about.
    ASSERT_EQ(::mincore(file.bytes, resident.size() * page, resident.data()), 0);
    size_t held = 0;
    // Only the lowest bit tells whether a page is resident; the others are reserved.
    for (unsigned char r : resident) held += r & 1;
    EXPECT_EQ(held, 0u) << name;
    ClearFileText(file);
    EXPECT_EQ(file.released, 0u);
  }
}
