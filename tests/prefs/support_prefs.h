// Shared by the settings-dialog tests: the Toolbox layer with the program's
// resources and alert boxes, the settings at their start-up values for the
// real screen, scripted answers cleared, and helpers that read what a
// scripted dialog showed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolbox/dialog_script.h"
#include "toolbox/types.h"

class PrefsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The log entries of the dialogs (not alerts) with this DLOG id, in order.
std::vector<ShownDialog> ShownDialogs(int16_t id);
// The notes shown (alert texts), in order, since the test began.
std::vector<std::string> NotesShown();
// A folder under the build tree for one test, emptied; removed by the
// caller (RemoveSandbox).
std::string MakePrefsSandbox(const std::string& name);
void RemoveSandbox(const std::string& path);
// Writes what the screen shows of the window (and a margin around it) to
// build/dialogs/<name>.png, for a person to look at.
void SaveDialogPicture(WindowPtr window, const std::string& name);
// Answers the next modal box by saving its picture and then posting the
// key (Return or Esc) a user would press.
void PictureThenKey(const std::string& name, char key);
