// The model-building tools in the running program under Xvfb, with 1ubq:
// the Mutate tool with the amino-acid pop-up and the Accept/Discard alert
// (the 3D view's pixels change and come back exactly), Tools > Set
// Omega/Phi/Psi > Helix through the menu bar, and Build > Add Residue… on
// the last C atom. Picks reach the tools through their entries as the pick
// dispatcher hands them over (in its pick records). A screenshot goes to out/build_tools.png.
// Tools > Fix Selected Sidechains > Exhaustive Search on five residues
// selected with real clicks (xdotool) in the Control Panel: right after it
// the panel's rows show those five in red and no others, though the search
// widened the selection to their neighbourhood while it ran, and when the
// five begin the chain, the N-terminal group the search adds before them is
// not selected (screenshots out/exhaustive_panel_1.png and _27.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "analysis/pick_state.h"
#include "build/add_residue.h"
#include "build/build_hooks.h"
#include "build/mutation.h"
#include "build/sidechain_fixing.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/progress_clock.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/control_panel.h"
#include "shell/event_loop.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/quickdraw.h"
#include "toolbox/scripted.h"
#include "toolbox/standard_file.h"
#include "ui/alerts.h"
#include "ui/file_dialogs.h"
#include "view/color_schemes.h"
#include "view/display_window.h"
#include "view/tga_export.h"

namespace {

// The pixels of the 3D view, drawn and read back as File > Save > Image
// does.
std::vector<char> ViewPixels(const std::string& folder) {
  const std::string path = folder + "/view.tga";
  if (SaveImageAsTga(path) != 0) return {};
  const std::string text = ReadText(path);
  std::filesystem::remove(path);
  return std::vector<char>(text.begin(), text.end());
}

int Group(int number) {
  for (int i = 0; i < gLayer[0].groupCount(); ++i) {
    const GroupRecord& g = *gLayer[0].groups[i];
    if (g.chain == 'A' && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT))) return i;
  }
  return -1;
}

// The first pick of a tool, where the pick dispatcher puts it.
void Pick(int group, int atom) {
  PickRecord& pick = gPicks[0];
  pick.layer = 0;
  pick.group = static_cast<uint32_t>(group);
  pick.atom = static_cast<uint32_t>(atom);
  for (int k = 0; k < 3; ++k) pick.point[k] = gLayer[0].groups[group]->atom(atom)[k];
}

TEST(BuildTools, MutateHelixAndAddResidueInTheRunningProgram) {
  ProgramSandbox box("build_tools");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 0);
  // The mutation refreshes the H-bond records of the mutated group (the
  // loaded layer has none yet), so the pictures compared below leave the
  // H-bonds out: they compare the drawing of the structure.
  gLayer[0].flags &= ~kLayerShowHBonds;
  Settle();
  const std::vector<char> original = ViewPixels(box.user);
  ASSERT_FALSE(original.empty());

  // A file box closed over the view leaves no hole: the view is drawn whole.
  ASSERT_EQ(gRedrawFlags & kRedrawDisplay, 0u);
  SetStandardFileShownHook([] { PressStandardFileButton(false); });
  int64_t size = 0;
  EXPECT_EQ(AskFileToOpen(true, 0, &size), 1);
  SetStandardFileShownHook(nullptr);
  EXPECT_NE(gRedrawFlags & kRedrawDisplay, 0u);
  Settle();

  // Mutate Lys48 to Trp through the pop-up.
  const int lys = Group(48);
  const std::vector<double> before = gLayer[0].groups[lys]->coords;
  PickMutateGroup(1, -1);
  EXPECT_EQ(gPickTool, 7);
  Pick(lys, 1);
  PickMutateGroup(1, -1);
  ASSERT_TRUE(gMutationShell != nullptr) << "the amino-acid pop-up is up";
  MutationMenuChoice(FindAminoAcid("TRP"));
  EXPECT_TRUE(gMutationActive);
  EXPECT_EQ(gLayer[0].groups[lys]->code, 'W');
  Settle();
  EXPECT_NE(ViewPixels(box.user), original) << "the tryptophan is drawn";
  StepRotamer(1);
  Settle();
  EXPECT_EQ(gResultText.rfind("R: ", 0), 0u) << gResultText;

  // The tool again asks Accept or Discard; Discard puts Lys48 back.
  ScriptClearDialogLog();
  ScriptAnswerAlert(197, 2);
  PickMutateGroup(1, -1);
  ASSERT_FALSE(ScriptDialogLog().empty());
  const ShownDialog& alert = ScriptDialogLog().back();
  EXPECT_EQ(alert.id, 197);
  EXPECT_EQ(alert.params[0], "Mutation   LYS48");
  EXPECT_EQ(alert.params[1], "TRP48");
  EXPECT_EQ(gLayer[0].groups[lys]->code, 'K');
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(gLayer[0].groups[lys]->coords[i], before[i], 1e-9);
  Settle();
  EXPECT_EQ(ViewPixels(box.user), original) << "the view is as before the mutation";

  // The Align window's "*" key, then Lys48 pointed at: it keeps its type and
  // takes its best rotamer, browsed from there; Discard puts it back.
  StartAlignMutation(0, lys);
  EXPECT_TRUE(gMutationActive);
  EXPECT_EQ(gMutationGroup, lys);
  EXPECT_EQ(gLayer[0].groups[lys]->code, 'K');
  ScriptAnswerAlert(197, 2);
  PickMutateGroup(1, -1);
  EXPECT_FALSE(gMutationActive);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_NEAR(gLayer[0].groups[lys]->coords[i], before[i], 1e-9);

  // Tools > Set Omega/Phi/Psi > Helix on residues 10-21.
  SelectGroupRange(0, Group(10), Group(21));
  ASSERT_TRUE(ScriptChooseMenuItem(142, 1));
  Settle();
  for (int n = 10; n <= 21; ++n) {
    double phi, psi;
    MeasurePhiPsi(0, Group(n), phi, psi);
    EXPECT_NEAR(phi, -65, 1e-6);
    EXPECT_NEAR(psi, -40, 1e-6);
  }

  // Build > Add Residue… on the C of Gly76; the pop-up makes it a serine.
  const int count = gLayer[0].groupCount();
  ASSERT_TRUE(ScriptChooseMenuItem(137, 9));
  ASSERT_TRUE(TurnUntil([] { return gPickTool == 14; }));
  Pick(Group(76), 2);
  PickAddResidue();
  ASSERT_TRUE(gMutationShell != nullptr);
  MutationMenuChoice(FindAminoAcid("SER"));
  EXPECT_EQ(gLayer[0].groupCount(), count + 1);
  EXPECT_EQ(gLayer[0].groups[Group(77)]->code, 'S');
  QueueQuestionAnswers({1});
  ScriptAnswerAlert(197, 1);
  PickMutateGroup(1, -1);
  EXPECT_FALSE(gMutationActive);
  Settle();
  std::system(("import -window root " + TestOutputDir() + "/build_tools.png 2>/dev/null").c_str());

  ASSERT_TRUE(gLayer[0].unsavedChanges);
  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
}

// The screen point of (h, v) in the Control Panel.
Point PanelGlobal(int h, int v) {
  Point p;
  SetPt(&p, h, v);
  GrafPtr keep;
  GetPort(&keep);
  SetPort(static_cast<GrafPtr>(gControlPanelSlot.window));
  LocalToGlobal(&p);
  SetPort(keep);
  return p;
}

// The panel's rows from its first row top (v 68), 12 pixels each.
int PanelRowTop(int group) { return 68 + 12 * (group - PanelScrollValue()); }

void ClickPanelName(int group, bool shift) {
  const Point p = PanelGlobal(40, PanelRowTop(group) + 6);
  std::string click = "xdotool mousemove " + std::to_string(p.h) + " " + std::to_string(p.v) + " sleep 0.1 ";
  click += shift ? "keydown shift click 1 keyup shift" : "click 1";
  std::system((click + " >/dev/null 2>&1").c_str());
}

std::set<int> SelectedNumbers() {
  std::set<int> numbers;
  for (const auto& g : gLayer[0].groups)
    if ((g->flags & kGroupSelected) && !(g->flags & (kGroupHHT | kGroupOXT))) numbers.insert(std::atoi(g->resNumText));
  return numbers;
}

TEST(BuildTools, ControlPanelShowsTheSelectionRightAfterExhaustiveSearch) {
  ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is not installed";
  ProgramSandbox box("exhaustive_panel");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  InProcessProgramGuard guard;
  if (!gControlPanelSlot.window) {
    ASSERT_EQ(OpenControlPanel(0), 0);
  }
  Settle();
  auto* panel = static_cast<WindowPtr>(gControlPanelSlot.window);
  ASSERT_NE(panel, nullptr);
  SetPanelScrollValue(0);

  // Five residues at a time, a click and a Shift-click on their names: Met 1
  // to Gln 5 first (the search's preparation adds the N-terminal group
  // before Met 1, which takes Met 1's selection with it), then Lys 27 to
  // Gln 31.
  for (const int first : {1, 27}) {
    SCOPED_TRACE(first);
    const std::set<int> five = {first, first + 1, first + 2, first + 3, first + 4};
    SetPanelScrollValue(std::max(0, Group(first) - 3));
    Settle();
    ClickPanelName(Group(first), false);
    ASSERT_TRUE(TurnUntil([&] { return SelectedNumbers() == std::set<int>{first}; }, 10));
    ClickPanelName(Group(first + 4), true);
    ASSERT_TRUE(TurnUntil([&] { return SelectedNumbers() == five; }, 10));
    Settle();

    // The progress box from the first check on: the windows are served while
    // the search runs, with its neighbourhood selected.
    const double savedFirst = gProgressFirstReport;
    gProgressFirstReport = 0;
    gExhaustiveCombinations = 0;
    ASSERT_TRUE(ScriptChooseMenuItem(kFixSidechainsMenuId, 2));
    ASSERT_TRUE(TurnUntil([] { return gExhaustiveCombinations > 0 && gProgressWindow.window == nullptr; }, 60));
    Settle();
    gProgressFirstReport = savedFirst;
    EXPECT_EQ(SelectedNumbers(), five);
    const LayerRecord& L = gLayer[0];
    for (const auto& g : L.groups)
      EXPECT_FALSE((g->flags & (kGroupHHT | kGroupOXT)) && (g->flags & kGroupSelected))
          << "the terminal group " << g->resName << " " << g->resNumText << " is selected";

    // What the user sees: a red name in every selected row and in no other.
    const int last = std::min(L.groupCount(), PanelScrollValue() + gControlPanelSlot.visibleCount) - 1;
    int redRows = 0;
    for (int g = PanelScrollValue(); g <= last; ++g) {
      std::vector<RGBColor> px;
      Rect name;
      SetRect(&name, 26, PanelRowTop(g) + 1, 64, PanelRowTop(g) + 11);
      ASSERT_TRUE(ScriptReadScreenPixels(panel, name, &px));
      const bool red = std::any_of(px.begin(), px.end(), [](const RGBColor& c) { return SameColor(c, gRedColor); });
      const bool selected = (L.groups[g]->flags & kGroupSelected) != 0;
      EXPECT_EQ(red, selected) << "row of " << L.groups[g]->resName << " " << L.groups[g]->resNumText;
      redRows += red ? 1 : 0;
    }
    EXPECT_EQ(redRows, 5);
    std::system(("import -window root " + TestOutputDir() + "/exhaustive_panel_" + std::to_string(first) +
                 ".png 2>/dev/null")
                    .c_str());
  }

  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(kFileMenuId, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
  guard.Release();
}

}  // namespace
