// Whole-file reading (plain, gzip, truncated gzip, directories) and line
// splitting at every kind of line end.
#include "model/text_buffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support_loading.h"

namespace {

std::string TempPath(const std::string& name) { return std::string(TALMA_BINARY_DIR) + "/text_buffer_" + name; }

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST(TextBuffer, LinesEndAtLfCrAndCrLf) {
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
  std::string contents;
  WriteBytes(TempPath("plain.pdb"), text);
  ASSERT_EQ(ReadWholeFile(TempPath("plain.pdb"), contents), FileReadStatus::kOk);
  EXPECT_EQ(contents, text);
  WriteBytes(TempPath("one.pdb.gz"), Gzip(text));
  ASSERT_EQ(ReadWholeFile(TempPath("one.pdb.gz"), contents), FileReadStatus::kOk);
  EXPECT_EQ(contents, text);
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
  WriteBytes(TempPath("nocrc.gz"), packed.substr(0, packed.size() - 4));
  EXPECT_EQ(ReadWholeFile(TempPath("nocrc.gz"), contents), FileReadStatus::kBadGzip);
  std::string corrupt = packed;
  corrupt[corrupt.size() - 6] ^= 0x55;  // the CRC no longer matches
  WriteBytes(TempPath("bad.gz"), corrupt);
  EXPECT_EQ(ReadWholeFile(TempPath("bad.gz"), contents), FileReadStatus::kBadGzip);
  WriteBytes(TempPath("trail.gz"), packed + "garbage");
  EXPECT_EQ(ReadWholeFile(TempPath("trail.gz"), contents), FileReadStatus::kBadGzip);
  EXPECT_EQ(ReadWholeFile(TALMA_BINARY_DIR, contents), FileReadStatus::kCannotOpen);
  EXPECT_EQ(ReadWholeFile(TempPath("missing"), contents), FileReadStatus::kCannotOpen);
  EXPECT_EQ(ReadWholeFile("", contents), FileReadStatus::kCannotOpen);
}

// A reader that has passed the start of a big plain file gives those pages
// back in whole steps; the rest of the text stays as read. A gzip file's
// inflated text is never given back (its pages are the string's).
TEST(TextBuffer, PassedPagesOfAPlainFileAreGivenBack) {
  std::string text;
  for (int i = 0; text.size() < 3 * kTextReleaseStep + 1000; ++i) text += "line " + std::to_string(i) + "\n";
  WriteBytes(TempPath("big.pdb"), text);
  FileText file;
  ASSERT_EQ(ReadFileText(TempPath("big.pdb"), file), FileReadStatus::kOk);
  struct Case {
    size_t offset;
    size_t released;  // after the call; it never goes back
  } cases[] = {
      {kTextReleaseStep - 1, 0},
      {kTextReleaseStep + 17, kTextReleaseStep},
      {kTextReleaseStep / 2, kTextReleaseStep},
      {3 * kTextReleaseStep - 1, 2 * kTextReleaseStep},
      {size_t(1) << 40, 3 * kTextReleaseStep},  // past the end: the last whole step
  };
  for (const Case& c : cases) {
    ReleaseFileTextBefore(file, c.offset);
    EXPECT_EQ(file.released, c.released) << c.offset;
    EXPECT_EQ(file.text.substr(file.released), std::string_view(text).substr(file.released)) << c.offset;
  }
  EXPECT_EQ(file.text.size(), text.size());
  ClearFileText(file);
  EXPECT_EQ(file.released, 0u);

  WriteBytes(TempPath("big.pdb.gz"), Gzip(text));
  ASSERT_EQ(ReadFileText(TempPath("big.pdb.gz"), file), FileReadStatus::kOk);
  ReleaseFileTextBefore(file, 2 * kTextReleaseStep);
  EXPECT_EQ(file.released, 0u);
  EXPECT_EQ(file.text, text);
}
