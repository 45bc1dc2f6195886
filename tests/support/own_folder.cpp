// Gives each unit test that ctest runs a folder of its own, as
// tests/support/own_folder.sh does for the GUI tests and the scripts, but
// inside the test program: a shell and two commands around each of the
// thousand tests of a run cost more than most tests take.
//
// ctest names the folders' root in TALMA_TEST_OUTPUT_ROOT and runs one test
// per program (--gtest_filter=Suite.Name). The test's folder,
// <root>/<Suite.Name>, is its current folder, its TMPDIR and
// TALMA_TEST_OUTPUT (tests/support/test_output.h), so whatever the test or
// the program under test writes lands there. A test that passes keeps only
// its pictures (*.png, *.tga) for a person to look at, and the folder goes
// when nothing is kept; a test that fails or crashes keeps all of it.
// Without TALMA_TEST_OUTPUT_ROOT (a test program run by hand) nothing
// changes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every entry below `dir`, folders first; folders a test made unreadable
// (to try a read that fails) are opened on the way down.
std::vector<fs::directory_entry> OwnFolderEntries(const fs::path& dir) {
  std::error_code error;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
  std::vector<fs::directory_entry> entries;
  fs::recursive_directory_iterator it(dir, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code status_error;
    if (it->symlink_status(status_error).type() == fs::file_type::directory)
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, status_error);
    entries.push_back(*it);
  }
  return entries;
}

void RemoveOwnFolder(const fs::path& dir) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(dir, error))) return;
  OwnFolderEntries(dir);
  fs::remove_all(dir, error);
}

// Removes all but the pictures, then the folders left empty, deepest first.
void KeepOnlyPictures(const fs::path& dir) {
  std::error_code error;
  if (fs::remove(dir, error)) return;  // nothing was left: the usual case
  std::vector<fs::path> folders;
  for (const fs::directory_entry& entry : OwnFolderEntries(dir)) {
    std::error_code status_error;
    if (entry.symlink_status(status_error).type() == fs::file_type::directory) {
      folders.push_back(entry.path());
      continue;
    }
    const std::string extension = entry.path().extension().string();
    if (extension != ".png" && extension != ".tga") fs::remove(entry.path(), error);
  }
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) fs::remove(*folder, error);
  fs::remove(dir, error);
}

class OwnFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* root = std::getenv("TALMA_TEST_OUTPUT_ROOT");
    if (root == nullptr || *root == '\0') return;
    std::string name = GTEST_FLAG_GET(filter);
    if (name.empty() || name.find_first_of("*?:") != std::string::npos) return;  // not one test
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = fs::path(root) / name;
    RemoveOwnFolder(dir_);
    std::error_code error;
    fs::create_directories(dir_, error);
    if (error || chdir(dir_.c_str()) != 0) {
      ADD_FAILURE() << "cannot make the test's folder " << dir_ << ": " << error.message();
      dir_.clear();
      return;
    }
    setenv("TMPDIR", dir_.c_str(), 1);
    setenv("TALMA_TEST_OUTPUT", dir_.c_str(), 1);
  }

  void TearDown() override {
    if (dir_.empty() || !::testing::UnitTest::GetInstance()->Passed()) return;
    if (chdir(dir_.parent_path().c_str()) != 0) return;
    KeepOnlyPictures(dir_);
  }

 private:
  fs::path dir_;
};

[[maybe_unused]] ::testing::Environment* const kOwnFolder = ::testing::AddGlobalTestEnvironment(new OwnFolder);

}  // namespace
