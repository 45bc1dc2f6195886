// Fails the running test on every fault line of the debug build's checks
// that no CheckFaultCapture takes (see check_faults.h).
#include "support/check_faults.h"

#include <gtest/gtest.h>

#include <utility>

CheckFaultCapture::CheckFaultCapture()
    : outer_(SetCheckFaultListener([this](const std::string& line) { lines_.push_back(line); })) {}

CheckFaultCapture::~CheckFaultCapture() { SetCheckFaultListener(std::move(outer_)); }

std::string CheckFaultCapture::Text() const {
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";
  return text;
}

namespace {

class CheckFaultsFail : public ::testing::Environment {
 public:
  void SetUp() override {
    SetCheckFaultListener([](const std::string& line) { ADD_FAILURE() << "The debug check reports: " << line; });
  }
  void TearDown() override { SetCheckFaultListener(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const kCheckFaultsFail =
    ::testing::AddGlobalTestEnvironment(new CheckFaultsFail);

}  // namespace
