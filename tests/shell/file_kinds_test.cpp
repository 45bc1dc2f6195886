// The open kinds (which files are listed) and save kinds (prompt and
// proposed name) of the file dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_output.h"
#include "ui/file_dialogs.h"

// Runs the file dialogs' helper functions over tables of expected results, one row per case. The
// save half checks text only: a recognised extension is replaced by the kind's own, other names
// get it appended, and kinds 3 and 5 propose a fixed name whatever the layer. The open half writes
// small sample files first, because its filter is given paths to real files and folders.
TEST(FileKinds, SaveProposesTheLayerNameWithTheKindsExtension) {
  struct Row {
    int kind;
    const char* layer;
    const char* name;
    const char* prompt;
  };
  const Row rows[] = {
      {0, "1abc.pdb", "1abc.pdb", "Save PDB file as…"},
      {0, "model", "model.pdb", "Save PDB file as…"},
      {0, "1abc.ent", "1abc.pdb", "Save PDB file as…"},
      {0, "a.b", "a.b.pdb", "Save PDB file as…"},  // too short to carry an extension
      {1, "1crn.pdb", "1crn.pov", "Save MegaPov file as…"},
      {2, "1crn.pdb", "1crn.pov", "Save POV3 file as…"},
      {3, "1crn.pdb", "YourName.prf", "Save Current Prefs as…"},
      {4, "1crn.pdb", "1crn.txt", "Save Phi/Psi Values as…"},
      {5, "1crn.pdb", "Alignment.txt", "Save Alignment as…"},
      // A symmetry copy is named by its operator: its "/" would make a folder.
      {0, "X-Y,X,Z+1/6", "X-Y,X,Z+1_6.pdb", "Save PDB file as…"},
      {2, "-X,-Y,Z+1/2", "-X,-Y,Z+1_2.pov", "Save POV3 file as…"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(SaveKindDefaultName(r.kind, r.layer), r.name) << r.kind << " " << r.layer;
    EXPECT_EQ(SaveKindPrompt(r.kind), r.prompt);
  }
}

TEST(FileKinds, OpenKindsListTextPrefsEverythingOrNothing) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(TestOutputDir()) / "file_kinds_test";
  // Clears what an interrupted earlier run may have left, so the "missing" row really names no
  // file.
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto write = [&](const char* name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is returned.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  const std::string pdb = write("1crn.pdb", "ATOM      1  N   THR A   1      17.047  14.099   3.625\n");
  // The explicit length keeps the NUL bytes; built from the bare literal, the string would end at
  // the first one, after three bytes.
  const std::string gz = write("1crn.pdb.gz", std::string("\x1f\x8b\x08\x00\x00\x00", 6) + std::string(1, '\0'));
  const std::string map = write("map.ccp4", std::string("\x10\x00\x00\x00\x20\x00", 6) + std::string(40, '\0'));
  const std::string prf = write("Mine.prf", std::string("1.3\0\0", 5));
  const std::string empty = write("empty.txt", "");

  struct Row {
    int kind;
    std::string path;
    bool listed;
  };
  // NUL bytes alone don't decide: kind 0 lists gz but not map, and kind 3 lists prf but not map.
  const Row rows[] = {
      {0, pdb, true},   {0, gz, true},    {0, map, false},  {0, empty, true},
      {3, prf, true},   {3, pdb, true},   {3, map, false},  {9, pdb, true},
      {8, map, true},   {8, pdb, true},   {12, map, true},  {15, map, true},
      {11, pdb, true},  {13, map, false}, {17, pdb, true},  {1, pdb, false},
      {1, map, false},  {0, dir.string(), false},  // folders are the dialog's own business
      {0, (dir / "missing").string(), false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(FileMatchesOpenFilter(OpenKindFilter(r.kind), r.path), r.listed) << r.kind << " " << r.path;
  // Reached even when rows fail, since EXPECT_EQ records a failure and carries on.
  fs::remove_all(dir);
}
