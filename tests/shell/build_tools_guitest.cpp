// The model-building tools in the running program under Xvfb, with 1ubq:
// the Mutate tool with the amino-acid pop-up and the Accept/Discard alert
// (the 3D view's pixels change and come back exactly), Tools > Set
// Omega/Phi/Psi > Helix through the menu bar, and Build > Add Residue… on
// the last C atom. Picks reach the tools through their entries as the pick
// dispatcher hands them over (in its pick records). A screenshot goes to out/build_tools.png.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/pick_state.h"
#include "build/add_residue.h"
#include "build/build_hooks.h"
#include "build/mutation.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/event_loop.h"
#include "shell/startup.h"
#include "ui/alerts.h"
#include "ui/file_dialogs.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "toolbox/standard_file.h"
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
  std::system(("import -window root " + std::string(TALMA_BINARY_DIR) + "/build_tools.png 2>/dev/null").c_str());

  ASSERT_TRUE(gLayer[0].unsavedChanges);
  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
}

}  // namespace
