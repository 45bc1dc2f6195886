// The Fit menu in the running program under Xvfb, chosen with real clicks
// (xdotool) and the RMS settings box closed with a real Return: Best (with
// Struct. Align)… lays an antibody's light chain on its heavy chain at
// least as well as Explore Alternate Fits (pairs within 3 A), with the
// conserved cysteines of the domains laid on each other in one column; Raw
// Sequence threads a homologue of the Fab's heavy chain onto that chain
// and says so in the status text. Screenshots go to out/fit_best.png and
// out/fit_raw_sequence.png.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/best_fit.h"
#include "analysis/layer_alignment.h"
#include "model/alerts.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/text_windows.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "ui/alerts.h"

namespace {

const std::string kFab = TALMA_SHARED_DIR "/data/examples/1a0q.pdb";  // the antibody Fab, from Debian freesasa's test data

int Sh(const std::string& command) { return std::system(command.c_str()); }
void Xdo(const std::string& args) { Sh("xdotool " + args + " >/dev/null 2>&1"); }

void ClickAt(int x, int y) { Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 click 1"); }

// Fit > item with real clicks on the menu bar's title and on the item.
void ClickFitItem(int16_t item) {
  Widget title = XtNameToWidget(GetTopLevelShell(), ("*title" + std::to_string(kFitMenuId)).c_str());
  int x = 0, y = 0;
  ASSERT_TRUE(WidgetPoint(title, &x, &y)) << "the Fit menu's title";
  ClickAt(x, y);
  Widget w = ScriptMenuItemWidget(kFitMenuId, item);
  ASSERT_TRUE(TurnUntil([w] { return Viewable(w); }, 5)) << "Fit item " << item;
  TurnFor(100);
  ASSERT_TRUE(WidgetPoint(w, &x, &y, 0.3));
  ClickAt(x, y);
}

// The RMS settings box, when it comes, is closed with Return (OK).
void ReturnClosesTheRmsBox(bool* shown) {
  ScriptSetModalShownHook([shown](WindowPtr) {
    *shown = true;
    Sh("(sleep 0.2; xdotool key Return >/dev/null 2>&1) &");
  });
}

void CloseTextWindows() {
  for (int i = 0; i < kTextWindowCount; ++i)
    if (TextWindowKind(i)) CloseTextWindow(i);
}

bool WriteChain(char chain, const std::string& path) {
  std::ifstream in(kFab);
  std::ofstream out(path);
  int atoms = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM  ", 0) == 0 && line.size() > 21 && line[21] == chain) {
      out << line << '\n';
      ++atoms;
    }
  out << "END\n";
  return atoms > 0;
}

int GroupNumbered(int layer, int number, char chain = 0) {
  for (int g = 0; g < gLayer[layer].groupCount(); ++g) {
    const GroupRecord& r = *gLayer[layer].groups[g];
    if (std::atoi(r.resNumText) == number && r.insertionCode == ' ' && IsAlignable(r) && (!chain || r.chain == chain))
      return g;
  }
  return -1;
}

class FitMenu : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& files) {
    ASSERT_EQ(Sh("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
    std::vector<std::string> args = {"-new"};
    args.insert(args.end(), files.begin(), files.end());
    // The Fab lacks a few side-chain atoms: each load says so once.
    for (size_t i = 0; i < files.size(); ++i) ScriptAnswerAlert(kNoteAlertId, 1);
    ASSERT_EQ(StartTalmiraInProcess(args), kRunEventLoop);
    Settle();
    CloseTextWindows();  // the loading log
    ScriptClearDialogLog();
    ScriptSetModalTimeout(8000);
    ClearAlertLog();
    Settle();
  }
  void TearDown() override {
    ScriptSetModalShownHook(nullptr);
    ScriptSetModalTimeout(0);
    if (!LatitudeStarted()) return;
    ScriptClearAnswers();
    SetAlertPresenter(AlertPresenter{});
    ShutDownTalmira();
    StopLatitude();
  }
  // Runs a Fit item that asks for the RMS settings; true when the box came
  // and the command ended.
  bool RunWithRmsBox(int16_t item) {
    bool shown = false;
    ReturnClosesTheRmsBox(&shown);
    ClickFitItem(item);
    const bool came = TurnUntil([&] { return shown; }, 10);
    ScriptSetModalShownHook(nullptr);
    TurnFor(1500);
    Settle();
    return came;
  }
};

TEST_F(FitMenu, BestLaysTheLightChainOnTheHeavyChainAsWellAsExploreAlternateFits) {
  ProgramSandbox box("fit_best");
  box.Export();
  const std::string heavy = box.root + "/heavy.pdb", light = box.root + "/light.pdb";
  ASSERT_TRUE(WriteChain('H', heavy) && WriteChain('L', light)) << kFab << " missing";
  Start({heavy, light});
  ASSERT_EQ(gLastLayer, 1);
  gReferenceLayer = 0;
  gCurrentLayer = 1;

  ASSERT_TRUE(RunWithRmsBox(5)) << "Explore Alternate Fits… asks for the RMS settings";
  const int explore = CountAlignedPairsWithin(0, 1, 3.0);
  CloseTextWindows();  // the list of solutions
  // The run makes the reference current; the light chain again, then
  // UnFit Current Layer.
  EXPECT_EQ(gCurrentLayer, 0);
  gPendingCurrentLayer = 1;  // as a click on its row in the control panel
  Settle();
  ASSERT_EQ(gCurrentLayer, 1);
  ClickFitItem(11);
  TurnFor(500);
  Settle();
  ASSERT_FALSE(gLayer[1].flags & kLayerFrameMoved);
  ASSERT_LT(CountAlignedPairsWithin(0, 1, 3.0), explore / 2);

  ClearAlertLog();
  ASSERT_TRUE(RunWithRmsBox(4)) << "Best (with Struct. Align)… asks for the RMS settings";
  EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
  const int best = CountAlignedPairsWithin(0, 1, 3.0);
  std::printf("light onto heavy in the program: Best %d, Explore Alternate Fits %d pairs within 3 A\n", best, explore);
  EXPECT_GE(best, explore);
  EXPECT_GT(explore, 80);
  EXPECT_TRUE(gLayer[1].flags & kLayerFrameMoved);
  EXPECT_EQ(gResultText.rfind("nb atoms involved: ", 0), 0u) << gResultText;
  auto paired = [](int lightCys, int heavyCys) {
    const int a = GroupNumbered(1, lightCys), b = GroupNumbered(0, heavyCys);
    return a >= 0 && b >= 0 && gLayer[1].groups[a]->alignColumn == gLayer[0].groups[b]->alignColumn;
  };
  EXPECT_TRUE((paired(23, 22) && paired(88, 92)) || (paired(134, 140) && paired(194, 195)));
  Sh("import -window root " + TestOutputDir() + "/fit_best.png 2>/dev/null");
}

TEST_F(FitMenu, RawSequenceGoesOntoTheHeavyChainAndSaysSo) {
  ProgramSandbox box("fit_raw");
  box.Export();
  Start({kFab});
  ASSERT_EQ(gLastLayer, 0) << kFab << " missing";
  // A homologue of the heavy chain: every fifth residue changed.
  std::string raw;
  std::vector<int> heavy;
  const char* swap = "WYFHKRDENQ";
  for (int g = 0; g < gLayer[0].groupCount(); ++g) {
    const GroupRecord& r = *gLayer[0].groups[g];
    if (r.chain != 'H' || !IsAlignable(r)) continue;
    char letter = r.code;
    if (heavy.size() % 5 == 2) letter = swap[heavy.size() % 10] == r.code ? 'G' : swap[heavy.size() % 10];
    heavy.push_back(g);
    raw += letter;
  }
  WriteText(box.root + "/homologue.fasta", ">homologue\n" + raw + "\n");
  gLoadAsRawSequence = 1;
  ASSERT_EQ(LoadStructureFile(box.root + "/homologue.fasta", nullptr), 1);
  gLoadAsRawSequence = 0;
  ASSERT_EQ(gLastLayer, 1);
  ResetLayerAlignment(1);
  gReferenceLayer = 0;
  gModellingSettings->autoUpdateThreading = 1;
  CloseTextWindows();
  Settle();
  ClearAlertLog();
  gResultText.clear();
  ClickFitItem(1);
  ASSERT_TRUE(TurnUntil([] { return !gResultText.empty(); }, 10));
  Settle();
  EXPECT_TRUE(AlertLog().empty()) << AlertLog()[0].text;
  EXPECT_EQ(gResultText.rfind("On template chain H, SIM score ", 0), 0u) << gResultText;
  // The model's residues lie on the heavy chain's.
  int onHeavy = 0, residues = 0;
  for (const auto& g : gLayer[1].groups) {
    if (!IsAlignable(*g)) continue;
    const int t = heavy[static_cast<size_t>(residues++)];
    const double *a = g->atom(1), *b = gLayer[0].groups[t]->atom(1);
    onHeavy += std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) < 0.01 ? 1 : 0;
  }
  EXPECT_GE(onHeavy, residues * 9 / 10) << onHeavy << " of " << residues;
  Sh("import -window root " + TestOutputDir() + "/fit_raw_sequence.png 2>/dev/null");
}

}  // namespace
