// The force field in the running program under Xvfb, with 1ubq: Build > Add
// Hydrogens draws the polar hydrogens, Tools > Compute Energy (Force Field)
// opens the per-residue report in a text window and keeps the energies for
// colouring, Tools > Energy Minimisation… refuses an empty selection and
// lowers the energy of a selected stretch. Screenshots go to
// out/force_field_h.png (hydrogens) and out/force_field.png (the report).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "build/force_field.h"
#include "model/alerts.h"
#include "model/records.h"
#include "model/selection.h"
#include "model/settings.h"
#include "model/state.h"
#include "shell/event_loop.h"
#include "shell/menus.h"
#include "shell/startup.h"
#include "shell/text_windows.h"
#include "ui/alerts.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"
#include "view/tga_export.h"

namespace {

std::string ViewPixels(const std::string& folder) {
  const std::string path = folder + "/view.tga";
  if (SaveImageAsTga(path) != 0) return {};
  std::string text = ReadText(path);
  std::filesystem::remove(path);
  return text;
}

int Group(int number) {
  for (int i = 0; i < gLayer[0].groupCount(); ++i) {
    const GroupRecord& g = *gLayer[0].groups[i];
    if (g.chain == 'A' && std::atoi(g.resNumText) == number && !(g.flags & (kGroupHHT | kGroupOXT))) return i;
  }
  return -1;
}

// The text window showing a file whose name ends with `suffix`, -1 if none.
int TextWindowShowing(const std::string& suffix) {
  for (int s = 0; s < kTextWindowCount; ++s) {
    const TextWindowData& w = gTextWindowData[s];
    if (w.kind != 0 && w.path.size() >= suffix.size() &&
        w.path.compare(w.path.size() - suffix.size(), suffix.size(), suffix) == 0)
      return s;
  }
  return -1;
}

bool Noted(const std::string& text) {
  for (const LoggedAlert& a : AlertLog())
    if (a.text == text) return true;
  return false;
}

TEST(ForceFieldCommands, HydrogensReportAndMinimisationInTheRunningProgram) {
  ProgramSandbox box("force_field");
  box.Export();
  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_EQ(gLastLayer, 0);
  Settle();
  const std::string plain = ViewPixels(box.user);
  ASSERT_FALSE(plain.empty());

  // Build > Add Hydrogens: the polar and aromatic hydrogens, drawn.
  ASSERT_EQ(gLayer[0].polarHydrogenCount(), 0);
  ASSERT_TRUE(ScriptChooseMenuItem(kBuildMenuId, 13));
  Settle();
  EXPECT_GT(gLayer[0].polarHydrogenCount(), 100);
  EXPECT_TRUE(gLayer[0].flags & kLayerShowHydrogens);
  EXPECT_NE(ViewPixels(box.user), plain) << "the hydrogens are drawn";
  std::system(("import -window root " + std::string(TALMA_BINARY_DIR) + "/force_field_h.png 2>/dev/null").c_str());

  // Tools > Compute Energy (Force Field): OK in the terms dialog, then the
  // report in a text window.
  ScriptAnswerDialog(157, {1});
  ASSERT_TRUE(ScriptChooseMenuItem(kToolsMenuId, 7));
  Settle();
  const int report = TextWindowShowing(".E1");
  ASSERT_GE(report, 0) << "the report is shown";
  const std::string text = ReadText(gTextWindowData[report].path);
  EXPECT_EQ(text.rfind("// Computations were done in vacuo with the GROMOS96 43A1", 0), 0u);
  EXPECT_NE(text.find("\n LYSH A  48 "), std::string::npos);
  EXPECT_NE(text.find("\nKJ/mol "), std::string::npos);
  ASSERT_TRUE(gLayer[0].energies);
  EXPECT_EQ(gEnergyKind, 1);

  // Tools > Energy Minimisation… wants a selection.
  ClearSelection(0, 0);
  ClearAlertLog();
  ScriptAnswerAlert(kNoteAlertId, 1);
  const std::vector<double> still = gLayer[0].groups[Group(30)]->coords;
  ASSERT_TRUE(ScriptChooseMenuItem(kToolsMenuId, 8));
  Settle();
  EXPECT_TRUE(Noted("No residues selected for minimization"));
  EXPECT_EQ(gLayer[0].groups[Group(30)]->coords, still);

  // Residues 25-35, the default schedule (one steepest-descent entry of 20
  // steps), others locked: the energy goes down, residue 50 stays.
  gMinimizeRestraint = 0;
  gMinimizeTerms &= ~kTermReport;
  const uint32_t terms = gMinimizeTerms;
  const double before = ComputeEnergy(0, 0, gLayer[0].groupCount(), terms | kTermPrepare);
  const std::vector<double> locked = gLayer[0].groups[Group(50)]->coords;
  SelectGroupRange(0, Group(25), Group(35));
  ASSERT_TRUE(ScriptChooseMenuItem(kToolsMenuId, 8));
  Settle();
  const double after = ComputeEnergy(0, 0, gLayer[0].groupCount(), terms);
  EXPECT_LT(after, before - 1.0) << before << " -> " << after;
  EXPECT_NE(gLayer[0].groups[Group(30)]->coords, still);
  EXPECT_EQ(gLayer[0].groups[Group(50)]->coords, locked);
  std::system(("import -window root " + std::string(TALMA_BINARY_DIR) + "/force_field.png 2>/dev/null").c_str());

  ScriptAnswerAlert(kQuestionNoAlertId, 2);  // quit without saving
  ASSERT_TRUE(ScriptChooseMenuItem(kFileMenuId, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }));
  ShutDownTalmira();
  StopLatitude();
}

}  // namespace
