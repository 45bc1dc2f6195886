// The recent-files list: what "recfiles.ini" holds byte for byte after a
// series of opens, how it reads back, and the entries that must never get
// into it.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/paths.h"
#include "model/state.h"
#include "shell/recent_files.h"
#include "support_shell.h"
#include "toolbox/menus.h"

namespace {

// Checks the recent-files list through the globals it works on: gPath carries a path into
// AddRecentFile and the list file's own path into ReadRecentFiles, and gRecentFiles holds the
// entries. Open sets gPath and records it; a test then compares the bytes of the file, the array
// or the menu texts. A test that reads must first point gPath at iniPath, since Open leaves it on
// the file last opened.
class RecentFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeShellSandbox("recent_files");
    // Both are written into each new record, so values left by another test, such as 12 and -1,
    // would spoil the "0 0" lines that Record expects by default.
    gLastFileDirId = 0;
    gLastFileVolume = 0;
    iniPath = PathFor(kPathUser, "recfiles.ini");
  }
  void Open(const std::string& path, char kind = 'P') {
    gPath = path;
    AddRecentFile(kind);
  }
  std::string iniPath;
};

// Six records: kind and path on one line, folder id and volume on the next.
std::string Record(char kind, const std::string& path, int dirId = 0, int volume = 0) {
  // The "U" is left out here because it stands once, before the first record.
  return std::string(1, kind) + path + "\n" + std::to_string(dirId) + " " + std::to_string(volume) + "\n";
}

// A repeated path keeps its place instead of moving to the front: the second open of b leaves it
// behind c.
TEST_F(RecentFilesTest, SixthOpenDropsTheOldestAndDuplicatesAreIgnored) {
  for (const char* p : {"/d/a.pdb", "/d/b.pdb", "/d/c.pdb", "/d/b.pdb", "/d/d.pdb", "/d/e.pdb", "/d/a.pdb"})
    Open(p);
  // a..e fill the five entries (b and a again change nothing); f pushes a out.
  EXPECT_EQ(ReadText(iniPath), "U" + Record('P', "/d/e.pdb") + Record('P', "/d/d.pdb") + Record('P', "/d/c.pdb") +
                                   Record('P', "/d/b.pdb") + Record('P', "/d/a.pdb") + Record('d', "last_dir"));
  Open("/d/f.seq", 'r');
  // The "d" record stays last and is not pushed out; only the five file entries shift.
  EXPECT_EQ(ReadText(iniPath), "U" + Record('r', "/d/f.seq") + Record('P', "/d/e.pdb") + Record('P', "/d/d.pdb") +
                                   Record('P', "/d/c.pdb") + Record('P', "/d/b.pdb") + Record('d', "last_dir"));
  EXPECT_EQ(gPath, "/d/f.seq") << "recording a file leaves gPath as it was";
}

TEST_F(RecentFilesTest, FolderIdAndVolumeAreWrittenAfterThePath) {
  gLastFileDirId = 12;
  gLastFileVolume = -1;
  Open("/x/1abc.pdb");
  // The first line takes 14 bytes with its newline and "12 -1" with its newline takes 6, so 20
  // bytes cover the newest record and leave out the rest.
  EXPECT_EQ(ReadText(iniPath).substr(0, 20), "UP/x/1abc.pdb\n12 -1\n");
}

TEST_F(RecentFilesTest, ReadsBackWhatItWrote) {
  Open("/d/a.pdb");
  Open("/d/m.ccp4", '4');
  // Emptied so that the entries checked below can only have come from the file.
  for (auto& e : gRecentFiles) e = RecentFileEntry{};
  gPath = iniPath;
  ASSERT_EQ(ReadRecentFiles(), 0);
  EXPECT_EQ(gRecentFiles[0].path, "/d/m.ccp4");
  EXPECT_EQ(gRecentFiles[0].kind, '4');
  EXPECT_EQ(gRecentFiles[1].path, "/d/a.pdb");
  EXPECT_EQ(gRecentFiles[2].path, "-");
  EXPECT_EQ(gRecentFiles[5].path, "last_dir");
}

TEST_F(RecentFilesTest, DamagedOrForeignFilesLeaveTheList) {
  // A record counts only when its number line is read too: the cut-off "P/d/b" leaves entry 1 at
  // "-", and "not numbers" drops a path that was itself whole.
  struct Case {
    const char* name;
    std::string text;
    const char* firstPath;
  } cases[] = {
      {"not starting with U", "XP/d/a.pdb\n0 0\n", "-"},
      {"ends after one record", "UP/d/a.pdb\n3 4\nP/d/b", "/d/a.pdb"},
      {"numbers missing", "UP/d/a.pdb\nnot numbers\n", "-"},
      {"empty", "", "-"},
  };
  for (const Case& c : cases) {
    // Without this the "/d/a.pdb" read in the second case could linger and fail the third.
    for (auto& e : gRecentFiles) e = RecentFileEntry{};
    WriteText(iniPath, c.text);
    gPath = iniPath;
    EXPECT_EQ(ReadRecentFiles(), 0) << c.name;
    EXPECT_EQ(gRecentFiles[0].path, c.firstPath) << c.name;
    EXPECT_EQ(gRecentFiles[1].path, "-") << c.name;
  }
  gPath = iniPath + ".missing";
  // Damaged or empty content still returns 0; a file that is not there returns 1.
  EXPECT_EQ(ReadRecentFiles(), 1);
}

TEST_F(RecentFilesTest, OverlongLineIsCutNotSpilledIntoTheNextRecord) {
  // The rest of the 2001-character path must be skipped up to its newline. Otherwise the leftover
  // letters would be taken for the number line and 7 would never reach dirId.
  const std::string longPath = "/" + std::string(2000, 'p');
  WriteText(iniPath, "UP" + longPath + "\n7 8\nP/d/b.pdb\n0 0\n");
  gPath = iniPath;
  ReadRecentFiles();
  EXPECT_EQ(gRecentFiles[0].path.size(), kMaxPathLength);
  EXPECT_EQ(gRecentFiles[0].dirId, 7);
  EXPECT_EQ(gRecentFiles[1].path, "/d/b.pdb");
}

TEST_F(RecentFilesTest, PathsThatWouldBreakTheFileAreNotRecorded) {
  Open("/d/a.pdb");
  // A newline inside a path would put "P/etc/passwd" where the reader expects the numbers. The
  // 1101-character path is refused whole, not cut as the reader does.
  for (std::string bad : {std::string("/d/evil\nP/etc/passwd"), std::string(""), "/" + std::string(1100, 'q')})
    Open(bad);
  EXPECT_EQ(gRecentFiles[0].path, "/d/a.pdb");
  EXPECT_EQ(gRecentFiles[1].path, "-");
}

TEST_F(RecentFilesTest, NothingIsRecordedWhileAFileIsReopened) {
  gRecentFilesEnabled = 0;
  Open("/d/a.pdb");
  // Switched back on before the check, as the flag is global and later tests need recording.
  gRecentFilesEnabled = 1;
  EXPECT_EQ(gRecentFiles[0].path, "-");
}

TEST_F(RecentFilesTest, MenuItemsShowTheEntries) {
  // Loaded before the opens, and nothing reloads the menu afterwards, so the texts show that
  // recording updates the items.
  LoadMenusHeadless();
  Open("/d/a.pdb");
  Open("/d/b.pdb");
  std::string text;
  GetMenuItemText(GetMenu(129), kFirstRecentFileItem, &text);
  EXPECT_EQ(text, "/d/b.pdb");
  GetMenuItemText(GetMenu(129), kFirstRecentFileItem + 1, &text);
  EXPECT_EQ(text, "/d/a.pdb");
  GetMenuItemText(GetMenu(129), kFirstRecentFileItem + 2, &text);
  EXPECT_EQ(text, "-");
}

TEST_F(RecentFilesTest, RelativePathsAreRecordedInFull) {
  const std::filesystem::path here = std::filesystem::current_path();
  Open("model.pdb");
  // The "sub" folder need not exist, and "other.pdb" must come out without the dots.
  Open("./sub/../other.pdb");
  EXPECT_EQ(gRecentFiles[1].path, (here / "model.pdb").string()) << "opens the same file from any folder";
  EXPECT_EQ(gRecentFiles[0].path, (here / "other.pdb").string());
  EXPECT_EQ(gPath, "./sub/../other.pdb") << "gPath is left as it was";
}

TEST_F(RecentFilesTest, LongPathsAreShortenedInTheMiddleForTheMenu) {
  const std::string longFolder = "/home/user/" + std::string(900, 'd') + "/projects";
  // The limit is 60 bytes, not letters. The fourth row keeps 29 bytes, three dots and 28 bytes,
  // which makes 60; the last row keeps 14 and 12 two-byte letters for the same total. Where whole
  // folders can go, as in the second row of 80 bytes, the file name stays complete.
  const struct {
    std::string path, shown;
  } rows[] = {
      {"/d/a.pdb", "/d/a.pdb"},
      {"/home/user/" + std::string(60, 'x') + "/1ubq.pdb", "/home/user/.../1ubq.pdb"},
      {longFolder + "/1ubq.pdb", "/home/user/.../1ubq.pdb"},
      {"/" + std::string(100, 'n') + ".pdb", "/" + std::string(28, 'n') + "..." + std::string(24, 'n') + ".pdb"},
      // Never cut inside a character: two-byte letters on both sides of the cut.
      {"/" + [] { std::string s; for (int i = 0; i < 50; ++i) s += "\xC3\xA9"; return s; }() + ".pdb",
       "/" + [] { std::string s; for (int i = 0; i < 14; ++i) s += "\xC3\xA9"; return s; }() + "..." +
           [] { std::string s; for (int i = 0; i < 12; ++i) s += "\xC3\xA9"; return s; }() + ".pdb"},
  };
  for (const auto& r : rows) {
    const std::string shown = MenuTextForPath(r.path);
    EXPECT_EQ(shown, r.shown) << r.path.size();
    EXPECT_LE(shown.size(), 60u);
  }
  LoadMenusHeadless();
  Open(longFolder + "/1ubq.pdb");
  std::string text;
  GetMenuItemText(GetMenu(129), kFirstRecentFileItem, &text);
  EXPECT_EQ(text, "/home/user/.../1ubq.pdb");
  EXPECT_EQ(gRecentFiles[0].path, longFolder + "/1ubq.pdb") << "the full path stays in the list";
}

}  // namespace
