// The environment the program reads at start-up: the three required
// directories (the first missing one named in the fatal line) and the
// defaults of the optional variables.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "model/environment.h"
#include "model/paths.h"

namespace {

// Runs the start-up reading against a map instead of the process environment and returns its fatal
// line, empty on success. A name not in the map yields nullptr, as getenv does, so an unset
// variable stays distinct from one set to "". The pointers handed out belong to the map's strings,
// so env must outlive the call.
std::string Read(const std::map<std::string, std::string>& env) {
  return ReadEnvironmentFrom([&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

// Expected both when the variable is unset and when it is set but empty.
const std::string kUsrstuffLine =
    "FATAL: you must set an environment variable named 'TALMA_USRSTUFF' pointing on your 'usrstuff' directory "
    "(usually /usr/people/yourname/.talma/usrstuff).";

TEST(EnvironmentTest, FirstMissingRequiredDirectoryIsNamed) {
  struct Case {
    // Labels the row in a failure message; it plays no part in the reading.
    const char* name;
    std::map<std::string, std::string> env;
    std::string fatal;
  } cases[] = {
      {"all set", {{"TALMA_USRSTUFF", "/u"}, {"TALMA_DOWNLOAD", "/d"}, {"TALMA_TEMP", "/t"}}, ""},
      {"usrstuff and temp missing", {{"TALMA_DOWNLOAD", "/d"}}, kUsrstuffLine},
      {"usrstuff empty", {{"TALMA_USRSTUFF", ""}, {"TALMA_DOWNLOAD", "/d"}, {"TALMA_TEMP", "/t"}}, kUsrstuffLine},
      {"download missing",
       {{"TALMA_USRSTUFF", "/u"}, {"TALMA_TEMP", "/t"}},
       "FATAL: you must set an environment variable named 'TALMA_DOWNLOAD' pointing on your 'download' directory "
       "(usually /usr/people/yourname/.talma/usrstuff)."},
      {"temp missing",
       {{"TALMA_USRSTUFF", "/u"}, {"TALMA_DOWNLOAD", "/d"}},
       "FATAL: you must set an environment variable named 'TALMA_TEMP' pointing on your 'temp' directory "
       "(usually /usr/people/yourname/.talma/usrstuff)."},
  };
  // The second row lacks two directories yet expects only the usrstuff line, which pins the order
  // of the checks.
  for (const Case& c : cases) EXPECT_EQ(Read(c.env), c.fatal) << c.name;
}

TEST(EnvironmentTest, DirectoriesAndCommandsWithTheirDefaults) {
  // Asserted, since the globals checked below mean nothing if the reading stopped at a fatal line.
  ASSERT_EQ(Read({{"TALMA_USRSTUFF", "/u"},
                  {"TALMA_DOWNLOAD", "/d"},
                  {"TALMA_TEMP", "/t"},
                  {"TALMA_BASE", "/inst"},
                  {"TALMA_MINIMIZE_PATH", "/jobs"}}),
            "");
  EXPECT_EQ(gBaseDir, "/inst");
  EXPECT_EQ(gUserDir, "/u");
  EXPECT_EQ(gDownloadDir, "/d");
  EXPECT_EQ(gTempDir, "/t");
  EXPECT_EQ(gJobDir, "/jobs");
  EXPECT_EQ(gCacheDir, "/u") << "the cache defaults to the per-user directory";
  // The map sets nothing for this or the next two: the stereo command has a built-in default, the
  // others stay empty.
  EXPECT_EQ(gStereoCommand, "/usr/gfx/setmon -n STR_RECT");
  EXPECT_EQ(gPovDir, "");
  EXPECT_EQ(gBrowserCommand, "");
}

}  // namespace
