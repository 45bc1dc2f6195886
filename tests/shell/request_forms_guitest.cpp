// The request forms and outside programs with a fake browser and renderer
// that record their arguments: paths with blanks, quotes, "$(...)", ';' and
// "<script>" arrive as single arguments and run nothing, values appear
// escaped in the filled forms, the second browser form runs when the first
// fails, and missing commands or forms alert without writing a file. The
// modelling request goes through the real save dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/layer_alignment.h"
#include "analysis/request_forms.h"
#include "model/alerts.h"
#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "view/pov_export.h"
#include "support/gui_support.h"
#include "support_shell.h"
#include "toolbox/standard_file.h"

namespace fs = std::filesystem;

namespace {

// A folder name no shell would leave alone.
const std::string kOddName = "we ird 'q' \"d\" $(touch x);<script>";

class RequestForms : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeShellSandbox("request_forms");
    odd_ = root_ + "/" + kOddName;
    fs::create_directories(odd_);
    log_ = root_ + "/argv.log";
    // Records each call as "CALL" and one line per argument; the -remote
    // form fails when "fail-remote" exists.
    script_ = root_ + "/fakebrowser";
    WriteText(script_,
              "#!/bin/sh\n"
              "d=$(dirname \"$0\")\n"
              "{ echo CALL; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> \"$d/argv.log\"\n"
              "for a in \"$@\"; do if [ \"$a\" = -remote ] && [ -e \"$d/fail-remote\" ]; then exit 3; fi; done\n"
              "exit 0\n");
    chmod(script_.c_str(), 0755);
    gModellingSettings->modellingServer = "http://model.example/req?a=1&b=2";
    gModellingSettings->templateServer = "http://templ.example/";
    gModellingSettings->userName = "Ann <b>O'Neil</b>";
    gModellingSettings->email = "ann$@example.org";
    ClearAlertLog();
  }
  void TearDown() override {
    SetStandardFileShownHook(nullptr);
    CloseAllLayers();
    fs::remove_all(root_);
  }
  std::vector<std::vector<std::string>> Calls() {
    std::vector<std::vector<std::string>> calls;
    std::string text = ReadText(log_), line;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '\n') {
        line += text[i];
        continue;
      }
      if (line == "CALL") calls.emplace_back();
      else if (!calls.empty()) calls.back().push_back(line);
      line.clear();
    }
    return calls;
  }
  std::string root_, odd_, log_, script_;
};

TEST_F(RequestForms, FillsPlaceholdersInOrder) {
  struct Case {
    const char* templ;
    std::vector<std::string> values;
    const char* filled;
  };
  const Case cases[] = {
      {"$|$|$|$|$|$", {"a", "b", "c", "d", "e"}, "a|b|c|d|e|"},
      {"<a href=\"$\">$</a>", {"x\"y", "<script>&"}, "<a href=\"x&quot;y\">&lt;script&gt;&amp;</a>"},
      {"$ and $", {"costs $5", "'"}, "costs $5 and &#39;"},
      {"no placeholder", {"a"}, "no placeholder"},
  };
  for (const Case& c : cases) EXPECT_EQ(FillFormTemplate(c.templ, c.values), c.filled) << c.templ;
  EXPECT_EQ(PercentEncodePath("/a b/'q';$(x)<s>"), "/a%20b/%27q%27%3B%24%28x%29%3Cs%3E");
}

TEST_F(RequestForms, TemplateSearchFallsBackToANewBrowser) {
  ASSERT_EQ(LoadStructureFile(SharedStructure("1ubq.pdb"), nullptr), 1);
  ResetLayerAlignment(0);  // the FastA takes the residues with a column
  gLayer[0].name = "<script>x";
  gTempDir = odd_;  // the filled form goes beside the odd names
  WriteText(root_ + "/fail-remote", "");
  OpenTemplateSearchForm(script_ + " --profile p1");
  // The stand-in writes a call line by line: waited for until whole.
  ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 2 && Calls()[1].size() == 3; }, 10));
  const std::string url = "file://" + PercentEncodePath(odd_ + "/temp-000.htm");
  const auto calls = Calls();
  EXPECT_EQ(calls[0], (std::vector<std::string>{"--profile", "p1", "-remote", "openUrl(" + url + ")"}));
  EXPECT_EQ(calls[1], (std::vector<std::string>{"--profile", "p1", url}));
  const std::string form = ReadText(odd_ + "/temp-000.htm");
  EXPECT_NE(form.find("action=\"http://templ.example/\""), std::string::npos);
  EXPECT_NE(form.find("&gt;&lt;script&gt;x\nMQIFVKTLTG"), std::string::npos) << form;
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_FALSE(fs::exists(odd_ + "/x"));
  EXPECT_TRUE(AlertLog().empty());
}

TEST_F(RequestForms, MissingCommandsAndForms) {
  ASSERT_EQ(LoadStructureFile(SharedStructure("1ubq.pdb"), nullptr), 1);
  OpenTemplateSearchForm("");
  SubmitModellingRequest("  ");
  OpenPageInBrowser("", "manual.htm");
  LaunchPovRay("", root_ + "/scene.pov");
  std::vector<std::string> texts;
  for (const auto& a : AlertLog()) texts.push_back(a.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"environment variable 'TALMA_WWW' is not defined.",
                                             "environment variable 'TALMA_WWW' is not defined.",
                                             "environment variable 'TALMA_WWW' is not defined.",
                                             "environment variable 'TALMA_POV' is not defined."}));
  EXPECT_FALSE(fs::exists(gTempDir + "/temp-000.htm"));
  // A browser that cannot start: both forms fail, one alert.
  ClearAlertLog();
  OpenPageInBrowser(root_ + "/no-such-browser", "manual.htm");
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "system command failed: can't launch your web browser ");
  // A page or form missing from its folder names the folder.
  ClearAlertLog();
  OpenPageInBrowser(script_, "user.htm");
  gBaseDir = root_;
  OpenTemplateSearchForm(script_);
  ASSERT_EQ(AlertLog().size(), 2u);
  EXPECT_NE(AlertLog()[0].text.find(gUserDir), std::string::npos);
  EXPECT_NE(AlertLog()[1].text.find(root_ + "/_stuff_/"), std::string::npos);
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(RequestForms, ModellingRequestThroughTheSaveDialog) {
  ASSERT_TRUE(StartKitForTests());
  ASSERT_EQ(LoadStructureFile(SharedStructure("1ubq.pdb"), nullptr), 1);
  SetStandardFileFolder(odd_);
  SetStandardFileShownHook([] {
    SetStandardFileText("myreq.htm");
    PressStandardFileButton(true);
  });
  SubmitModellingRequest(script_);
  const std::string request = odd_ + "/myreq.htm", project = odd_ + "/proj_myreq.pdb";
  ASSERT_TRUE(fs::exists(project));
  EXPECT_NE(ReadText(project).find("ATOM"), std::string::npos);
  const std::string form = ReadText(request);
  EXPECT_NE(form.find("action=\"http://model.example/req?a=1&amp;b=2\""), std::string::npos) << form;
  EXPECT_NE(form.find("value=\"ann$@example.org\""), std::string::npos);
  EXPECT_NE(form.find("value=\"Ann &lt;b&gt;O&#39;Neil&lt;/b&gt;\""), std::string::npos);
  EXPECT_NE(form.find("value=\"myreq\""), std::string::npos);
  EXPECT_NE(form.find(HtmlEscape(project)), std::string::npos);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);  // the -remote form succeeded
  EXPECT_EQ(calls[0], (std::vector<std::string>{"-remote", "openUrl(file://" + PercentEncodePath(request) + ")"}));
  EXPECT_FALSE(fs::exists(odd_ + "/x"));
}

TEST_F(RequestForms, PovRayGetsItsOptionsAndTheScene) {
  gPovAntialias = 1;
  gPovStereo = 0;
  gPovWidth = 640;
  gPovHeight = 480;
  const std::string scene = odd_ + "/scene.pov";
  LaunchPovRay(script_ + " +V", scene);
  ASSERT_TRUE(WaitUntil([&] { return Calls().size() == 1 && Calls()[0].size() == 7; }, 10));
  EXPECT_EQ(Calls()[0], (std::vector<std::string>{"+V", "-a", "-w", "640", "-h", "480", scene}));
  EXPECT_TRUE(AlertLog().empty());
  // The stand-in ends well but draws nothing: that is told once it ends.
  ASSERT_TRUE(WaitUntil(
      [] {
        CheckPovRayRenders();
        return PendingPovRayRenders() == 0;
      },
      10));
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "POV-Ray made no picture of scene.pov.");
  ClearAlertLog();
  LaunchPovRay(root_ + "/no-such-povray", scene);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "system command failed: can't launch POV-Ray ");
}

// The line of the renderer's output the failure alert quotes.
TEST(RenderErrors, FirstErrorLineOfTheRenderersOutput) {
  struct Row {
    const char* output;
    const char* line;
  } rows[] = {
      {"Persistence of Vision(tm) Ray Tracer\nFile 'a.pov' line 1: Parse Error: Expected 'numeric expression'\n"
       "Fatal error in parser: Cannot parse input.\n",
       "File 'a.pov' line 1: Parse Error: Expected 'numeric expression'"},
      {"povray: error: cannot open a.pov\n", "povray: error: cannot open a.pov"},
      {"Render failed\r\n", "Render failed"},
      {"\n  \nsomething odd happened  \n", "something odd happened"},
      {"", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(FirstRenderErrorLine(row.output), row.line) << row.output;
}

// The real renderer through the wrapper the README names: a scene whose
// name holds a blank renders beside itself, and a MegaPov scene, which
// POV-Ray refuses at its "#version unofficial MegaPov 0.4;" line, fails
// with an alert naming the scene and POV-Ray's parse error.
TEST_F(RequestForms, PovRayRendersANameWithABlankAndTellsAFailure) {
  if (std::system("command -v povray > /dev/null 2>&1") != 0) FAIL() << "povray is not installed; ./talmira.sh installs it";
  ASSERT_EQ(LoadStructureFile(SharedStructure("1ubq.pdb"), nullptr), 1);
  gPovAntialias = 0;
  gPovStereo = 0;
  gPovWidth = 48;
  gPovHeight = 36;
  const std::string wrapper = std::string(TALMA_SOURCE_DIR) + "/data/talma-pov";
  auto render = [&](const std::string& scene) {
    ClearAlertLog();
    ASSERT_EQ(ExportPovScene(scene), 0) << scene;
    ASSERT_EQ(LaunchPovRay(wrapper, scene), 0) << scene;
    EXPECT_TRUE(WaitUntil(
        [] {
          CheckPovRayRenders();
          return PendingPovRayRenders() == 0;
        },
        300));
  };
  gPovMegaSyntax = 0;
  render(root_ + "/my scene.pov");
  EXPECT_TRUE(fs::exists(root_ + "/my scene.png"));
  EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;

  gPovMegaSyntax = 1;
  render(root_ + "/mega scene.pov");
  gPovMegaSyntax = 0;
  EXPECT_FALSE(fs::exists(root_ + "/mega scene.png"));
  ASSERT_EQ(AlertLog().size(), 1u);
  const std::string& text = AlertLog()[0].text;
  EXPECT_NE(text.find("POV-Ray could not render mega scene.pov"), std::string::npos) << text;
  EXPECT_NE(text.find("Parse Error"), std::string::npos) << text;
}

}  // namespace

// Every way a render can go, as (renderer) x (scene): the wrapper the
// README names, POV-Ray run bare (it reads the "-h" of the height as a
// request for help, prints it and exits 0), a renderer that is not there,
// against a good scene and a scene POV-Ray cannot parse. Each ends in a
// picture newer than its scene or in one alert that says why; never in
// silence. A picture left from an earlier render does not count.
TEST_F(RequestForms, ARenderEndsInAFreshPictureOrAnAlert) {
  if (std::system("command -v povray > /dev/null 2>&1") != 0) FAIL() << "povray is not installed; ./talmira.sh installs it";
  ASSERT_EQ(LoadStructureFile(SharedStructure("1ubq.pdb"), nullptr), 1);
  gPovAntialias = 0;
  gPovStereo = 0;
  gPovWidth = 40;
  gPovHeight = 30;
  gPovMegaSyntax = 0;
  const std::string wrapper = std::string(TALMA_SOURCE_DIR) + "/data/talma-pov";
  struct Renderer {
    const char* name;
    std::string command;
    bool launches;
  };
  const Renderer renderers[] = {
      {"wrapper", wrapper, true},
      {"bare povray", "povray", true},
      {"missing renderer", root_ + "/no-such-povray", false},
  };
  struct Scene {
    const char* name;
    bool good;
  };
  const Scene scenes[] = {{"good", true}, {"parse error", false}};
  for (const Renderer& renderer : renderers) {
    for (const Scene& scene : scenes) {
      SCOPED_TRACE(std::string(renderer.name) + " x " + scene.name + " scene");
      const std::string path = root_ + "/" + (scene.good ? "good" : "broken") + ".pov";
      const std::string picture = root_ + "/" + (scene.good ? "good" : "broken") + ".png";
      // A picture from an earlier render, older than the scene.
      WriteText(picture, "stale");
      fs::last_write_time(picture, fs::file_time_type::clock::now() - std::chrono::hours(1));
      ASSERT_EQ(ExportPovScene(path), 0);
      if (!scene.good) {
        std::string text = ReadText(path);
        text += "\nsphere { <0, 0, 0>, oops }\n";
        WriteText(path, text);
      }
      ClearAlertLog();
      const int started = LaunchPovRay(renderer.command, path);
      EXPECT_EQ(started == 0, renderer.launches);
      ASSERT_TRUE(WaitUntil(
          [] {
            CheckPovRayRenders();
            return PendingPovRayRenders() == 0;
          },
          300));
      const bool fresh = ReadText(picture) != "stale" && fs::exists(picture) &&
                         fs::last_write_time(picture) >= fs::last_write_time(path);
      const bool expectPicture = renderer.launches && scene.good && renderer.command == wrapper;
      EXPECT_EQ(fresh, expectPicture);
      if (expectPicture) {
        EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
        continue;
      }
      ASSERT_EQ(AlertLog().size(), 1u) << "one alert says why there is no picture";
      const std::string& text = AlertLog()[0].text;
      if (!renderer.launches) {
        EXPECT_EQ(text, "system command failed: can't launch POV-Ray ");
      } else if (renderer.command == wrapper) {
        EXPECT_NE(text.find("POV-Ray could not render broken.pov"), std::string::npos) << text;
        EXPECT_NE(text.find("Parse Error"), std::string::npos) << text;
      } else {
        EXPECT_NE(text.find("POV-Ray made no picture of " + std::string(scene.good ? "good" : "broken") + ".pov"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("talma-pov"), std::string::npos) << "the alert names the wrapper: " << text;
      }
    }
  }
}
