// Part of every GUI test program: a dialog or alert that nothing queued,
// posted or hooked can answer fails the running test at once with its text,
// and closes, instead of waiting for input that never comes.
#include <gtest/gtest.h>

#include <string>

#include "toolbox/dialog_script.h"

namespace {

class UnansweredModals : public ::testing::Environment {
 public:
  void SetUp() override {
    ScriptSetUnansweredModalHandler([](const ShownDialog& shown) {
      std::string text;
      for (const std::string& t : shown.texts) {
        if (t.empty()) continue;
        if (!text.empty()) text += " | ";
        text += t;
      }
      ADD_FAILURE() << (shown.kind == ShownDialog::kDialog ? "A dialog" : "An alert")
                    << " nobody answers (id " << shown.id << "): " << text;
    });
  }
  void TearDown() override { ScriptSetUnansweredModalHandler(nullptr); }
};

[[maybe_unused]] ::testing::Environment* const kUnansweredModals =
    ::testing::AddGlobalTestEnvironment(new UnansweredModals);

}  // namespace
