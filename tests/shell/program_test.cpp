// The program run as a process before any window exists: a missing
// directory variable ends it with only its fatal line and status 1.
#include <gtest/gtest.h>

#include "support_shell.h"

namespace {

TEST(ProgramStart, MissingUserDirectoryPrintsOnlyItsLineAndExits1) {
  const std::string root = MakeShellSandbox("program_start");
  // TALMA_TEMP is missing too: only the first missing variable is named.
  ProgramRun run = StartProgram({"-new", SharedStructure("1ubq.pdb")}, {"TALMA_DOWNLOAD=" + root + "/download"},
                                root + "/missing_usrstuff");
  EXPECT_EQ(WaitForProgram(run, 20), 1);
  EXPECT_EQ(ReadText(run.outPath),
            "FATAL: you must set an environment variable named 'TALMA_USRSTUFF' pointing on your 'usrstuff' "
            "directory (usually /usr/people/yourname/.talma/usrstuff).");
  EXPECT_EQ(ReadText(run.errPath), "");
}

}  // namespace
