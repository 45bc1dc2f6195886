// The folder where the running test writes whatever it writes: pictures for
// a person, files it saves and reads back, sandboxes of the program. Under
// ctest it is the folder made for the test, also its current folder and
// TMPDIR (tests/support/own_folder.cpp for a unit test, own_folder.sh for
// the others), which keeps only the pictures of a test that passed; a test
// program run by hand gets <build>/test-output/<Suite.Name>, made here.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string TestOutputDir() {
  if (const char* dir = std::getenv("TALMA_TEST_OUTPUT"); dir && *dir) return dir;
  std::string name = "outside-a-test";
  if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
    name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  const std::filesystem::path dir = std::filesystem::path(TALMA_BINARY_DIR) / "test-output" / name;
  std::filesystem::create_directories(dir);
  return dir.string();
}
