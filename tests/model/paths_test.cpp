// The path builder over its eight directory kinds, its refusals (unknown
// kind, a name leaving its folder, a path longer than the buffer), and the
// file-name helpers.
#include "model/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/test_output.h"

namespace {

// Fills the four global folders that BuildPath joins names to and empties them again when the
// object goes out of scope. A test holds one as its first local variable, so the folders are set
// before its first call.
struct Directories {
  Directories() {
    gBaseDir = "/opt/talmira";
    gUserDir = "/home/ana/.talmira";
    gDownloadDir = "/home/ana/pdb/";  // a trailing slash is kept
    gTempDir = "/tmp/talma";
  }
  // The destructor also runs when a failed ASSERT returns early from the test, so no folder leaks
  // into the next one.
  ~Directories() { gBaseDir = gUserDir = gDownloadDir = gTempDir = ""; }
};

}  // namespace

TEST(Paths, BuildPathForEveryKind) {
  Directories dirs;
  struct Case {
    int kind;
    const char* name;
    const char* path;
  } cases[] = {
      {1, "Default.prf", "/opt/talmira/Default.prf"},
      {2, "CtrlPanl.hlp", "/opt/talmira/_stuff_/CtrlPanl.hlp"},
      {3, "recfiles.ini", "/home/ana/.talmira/recfiles.ini"},
      {4, "BLOSUM62", "/opt/talmira/usrstuff/matrix/BLOSUM62"},
      {5, "ALA", "/opt/talmira/_stuff_/grmtopol/ALA"},
      {6, "bonds.prm", "/opt/talmira/_stuff_/grmparam/bonds.prm"},
      {7, "1crn.pdb", "/home/ana/pdb//1crn.pdb"},
      {8, "tmpunzip.pdb", "/tmp/talma/tmpunzip.pdb"},
      {8, "*", "/tmp/talma/*"},
      {8, "", "/tmp/talma/"},           // empty name: the folder with its "/"
      {8, "a..b.pdb", "/tmp/talma/a..b.pdb"},
      {9, "BLOSUM62", "/home/ana/.talmira/matrix/BLOSUM62"},  // the user's own matrices
  };
  // gPath is compared straight after BuildPath, before PathFor runs, so the match is owed to
  // BuildPath alone.
  for (const auto& c : cases) {
    EXPECT_TRUE(BuildPath(c.kind, c.name)) << c.name;
    EXPECT_EQ(gPath, c.path);
    EXPECT_EQ(PathFor(c.kind, c.name), c.path);
  }
}

TEST(Paths, BuildPathRefusesAndLeavesNoStalePath) {
  Directories dirs;
  // Kinds 0 and 10 lie just outside the accepted range of 1 to 9. A name that is ".." or holds a
  // "/" is refused, while the two dots inside "a..b.pdb" pass in the test above.
  struct Case {
    int kind;
    std::string name;
  } cases[] = {
      {0, "x"}, {10, "x"},
      {7, "../../.bashrc"}, {7, ".."}, {5, "A/B"}, {8, "/etc/passwd"},
      {8, std::string(1024, 'a')},
  };
  // A good path is built before each refusal, so an empty gPath afterwards shows that the refusal
  // cleared it.
  for (const auto& c : cases) {
    ASSERT_TRUE(BuildPath(8, "before"));
    EXPECT_FALSE(BuildPath(c.kind, c.name)) << c.name.substr(0, 20);
    EXPECT_EQ(gPath, "");
  }
  // The longest path that fits the buffer, and one more character.
  const std::string dir = "/tmp/talma/";
  // The folder takes 11 characters, so the name gets 1012 and the whole path is 1023 long. One
  // more "n" makes 1024, which is refused.
  const std::string fits(1023 - dir.size(), 'n');
  EXPECT_TRUE(BuildPath(8, fits));
  EXPECT_EQ(gPath.size(), 1023u);
  EXPECT_FALSE(BuildPath(8, fits + "n"));
}

// Without a temporary folder set, temporary files go to the system's (TMPDIR),
// never to "/".
TEST(Paths, TemporaryFilesWithoutAFolderGoToTheSystemsTemporaryFolder) {
  gTempDir = "";
  const char* before = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer that getenv returned. The
  // pointer itself is later only tested for null.
  const std::string kept = before ? before : "";
  const std::string folder = TestOutputDir();
  // A trailing slash in TMPDIR must not double the separator, so both spellings have to give the
  // same path.
  for (const std::string& tmpdir : {folder, folder + "/"}) {
    setenv("TMPDIR", tmpdir.c_str(), 1);
    EXPECT_EQ(PathFor(8, "error_list1.txt"), folder + "/error_list1.txt") << tmpdir;
  }
  // A variable that was not set has to be removed again, since an empty TMPDIR is not the same as
  // none.
  if (before) {
    setenv("TMPDIR", kept.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST(Paths, FileNameHelpers) {
  struct Split {
    const char* path;
    const char* name;
    const char* directory;
  } splits[] = {
      {"1crn.pdb", "1crn.pdb", ""},
      {"/1crn.pdb", "1crn.pdb", ""},
      {"/data/pdb/1crn.pdb", "1crn.pdb", "/data/pdb"},
      {"/d/a_very_long_file_name_of_forty_chars.pdb", "a_very_long_file_name_of_forty_", "/d"},
      {"/data/", "", "/data"},
  };
  for (const auto& s : splits) {
    // The directory starts as "stale" so that the rows expecting "" show that SplitPath really
    // writes it. The long row shows the name cut to 31 characters.
    std::string name, directory = "stale";
    SplitPath(s.path, name, &directory);
    EXPECT_EQ(name, s.name);
    EXPECT_EQ(directory, s.directory);
    SplitPath(s.path, name);
    EXPECT_EQ(name, s.name);
  }

  struct Edit {
    const char* text;
    const char* suffix;
    const char* replaced;
    const char* stripped;
  } edits[] = {
      {"1crn.pdb", ".lay", "1crn.lay", "1crn"},
      {"a.pd", ".lay", "a.pd.lay", "a.pd"},        // 4 characters: only appended
      {"model.mol2", ".pdb", "model.mol2.pdb", "model.mol2"},  // four letters: kept
      {"layer.", "", "layer.", "layer"},           // a trailing "." is cut
      {"abc.d", ".x", "abc.d.x", "abc"},
      {"abc.de", ".x", "abc.de.x", "abc"},
      {"tiny", ".pdb", "tiny.pdb", "tiny"},
      {"noextension", ".pdb", "noextension.pdb", "noextension"},
      {"x.y.gz", "", "x.y.gz", "x.y"},
  };
  // ReplaceExtension swaps only a dot and three letters: "1crn.pdb" becomes "1crn.lay", but
  // "abc.de" gets the suffix appended. StripExtension also cuts shorter endings, and just the last
  // one, so "x.y.gz" becomes "x.y".
  for (const auto& e : edits) {
    std::string text = e.text;
    ReplaceExtension(text, e.suffix);
    EXPECT_EQ(text, e.replaced);
    // Both helpers edit their argument in place, so the text is set afresh before the second one.
    text = e.text;
    StripExtension(text);
    EXPECT_EQ(text, e.stripped);
  }
}

TEST(Paths, FileExists) {
  const std::string folder = testing::TempDir();
  const std::string file = folder + "/exists_test.txt";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(folder));  // a folder is not a file
  EXPECT_FALSE(FileExists(folder + "/no such file"));
  EXPECT_FALSE(FileExists(""));
  std::remove(file.c_str());
}
