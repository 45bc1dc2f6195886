// Whole-file gzip: a real compressed entry, a round trip, plain input, and
// the failures that must leave no file behind (truncated or corrupt input,
// missing source, unwritable target).
#include "model/gzip.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "model/paths.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh temporary directory as gTempDir, and another as gBaseDir.
class Gzip : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(testing::TempDir()) / ("gzip_test_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "temp");
    fs::create_directories(root_ / "base");
    gTempDir = (root_ / "temp").string();
    gBaseDir = (root_ / "base").string();
  }
  void TearDown() override {
    fs::remove_all(root_);
    gTempDir = gBaseDir = gPath = "";
  }
  // Files in the temporary directory.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root_ / "temp")) names.push_back(e.path().filename().string());
    return names;
  }
  fs::path root_;
};

const std::string kShared = TALMA_SHARED_DIR "/data/structures/";

}  // namespace

TEST_F(Gzip, UnpacksARealEntryIntoTheTemporaryDirectory) {
  // 1lzh.pdb.gz as distributed; its text has 42120 bytes, Adler-32 3651866743.
  gPath = kShared + "1lzh.pdb.gz";
  ASSERT_EQ(GunzipFile(gPath, "tmpunzip.pdb", true), 0);  // gPath itself as the source
  EXPECT_EQ(gPath, gTempDir + "/tmpunzip.pdb");
  EXPECT_EQ(fs::file_size(gPath), 42120u);
  EXPECT_EQ(FileAdler32(gPath), 3651866743u);
  EXPECT_EQ(ReadAll(gPath).substr(0, 6), "HEADER");

  ASSERT_EQ(GunzipFile(kShared + "1lzh.pdb.gz", "unpacked.pdb", false), 0);
  EXPECT_EQ(gPath, gBaseDir + "/unpacked.pdb");
}

TEST_F(Gzip, RoundTripAndPlainInput) {
  const std::string source = kShared + "1ubq.pdb";
  const std::string packed = gTempDir + "/1ubq.pdb.gz";
  ASSERT_EQ(GzipFile(source, packed), 1);
  EXPECT_LT(fs::file_size(packed), fs::file_size(source));
  ASSERT_EQ(GunzipFile(packed, "1ubq.pdb", true), 0);
  EXPECT_EQ(ReadAll(gPath), ReadAll(source));

  // An uncompressed file is copied as it is, and an existing output replaced.
  ASSERT_EQ(GunzipFile(kShared + "pept.pdb", "1ubq.pdb", true), 0);
  EXPECT_EQ(ReadAll(gPath), ReadAll(kShared + "pept.pdb"));

  // An empty file round-trips too.
  WriteAll(gTempDir + "/empty", "");
  ASSERT_EQ(GzipFile(gTempDir + "/empty", gTempDir + "/empty.gz"), 1);
  ASSERT_EQ(GunzipFile(gTempDir + "/empty.gz", "empty.out", true), 0);
  EXPECT_EQ(fs::file_size(gPath), 0u);
}

TEST_F(Gzip, DamagedInputIsRefusedAndLeavesNothing) {
  const std::string packed = ReadAll(kShared + "1lzh.pdb.gz");
  std::string corrupt = packed;
  corrupt[corrupt.size() / 2] ^= 0x55;
  std::string badCheck = packed;
  badCheck[badCheck.size() - 6] ^= 0x01;  // the CRC-32 of the trailer
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut in the middle", packed.substr(0, packed.size() / 2)},
      {"trailer missing", packed.substr(0, packed.size() - 8)},
      {"one byte short", packed.substr(0, packed.size() - 1)},
      {"corrupt data", corrupt},
      {"wrong check value", badCheck},
  };
  for (const auto& c : cases) {
    WriteAll(root_ / "bad.gz", c.bytes);
    gPath = "unchanged";
    EXPECT_EQ(GunzipFile((root_ / "bad.gz").string(), "tmpunzip.pdb", true), 1) << c.what;
    EXPECT_EQ(gPath, "unchanged") << c.what;
    EXPECT_TRUE(TempFiles().empty()) << c.what;
  }
  // A good output already there stays as it was.
  WriteAll(gTempDir + "/tmpunzip.pdb", "previous");
  WriteAll(root_ / "bad.gz", packed.substr(0, 100));
  EXPECT_EQ(GunzipFile((root_ / "bad.gz").string(), "tmpunzip.pdb", true), 1);
  EXPECT_EQ(ReadAll(gTempDir + "/tmpunzip.pdb"), "previous");
}

TEST_F(Gzip, MissingSourceOrTargetFolder) {
  gPath = "unchanged";
  EXPECT_EQ(GunzipFile((root_ / "missing.gz").string(), "x", true), 1);
  EXPECT_EQ(gPath, "unchanged");
  EXPECT_EQ(GunzipFile(kShared + "1lzh.pdb.gz", "../escape.pdb", true), 1);
  EXPECT_FALSE(fs::exists(root_ / "escape.pdb"));

  EXPECT_EQ(GzipFile((root_ / "missing").string(), gTempDir + "/missing.gz"), -1);
  EXPECT_EQ(GzipFile(kShared + "1ubq.pdb", (root_ / "no folder" / "x.gz").string()), -1);
  EXPECT_TRUE(TempFiles().empty());

  // The checksum of nothing is zlib's starting value.
  EXPECT_EQ(FileAdler32(""), 1u);
  EXPECT_EQ(FileAdler32((root_ / "missing").string()), 1u);
}
