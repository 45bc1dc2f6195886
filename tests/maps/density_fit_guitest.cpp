// The whole program under Xvfb: ubiquitin from the command line, gemmi's
// density map of it opened through File > Open Electron Density Map > CCP4,
// the sequence through Orlanda > Load Raw Sequence to Model, residues 23-27
// made poly-Ala and selected; Build > Find Best Fitting Peptides… opens the
// list of placements, the poly-Ala trace stays as it was, and a click on
// the IENVK line turns the fragment into those residues. A screenshot goes
// to build/maps_fit_1ubq.png for a person to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "build/mutation.h"
#include "maps/maps_hooks.h"
#include "model/map_slots.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/window_slots.h"
#include "shell/event_loop.h"
#include "shell/startup.h"
#include "shell/text_window_clicks.h"
#include "shell/text_windows.h"
#include "support/gui_support.h"
#include "support/test_output.h"
#include "support_map_files.h"
#include "support_shell.h"
#include "toolbox/dialog_script.h"
#include "toolbox/kit.h"
#include "toolbox/scripted.h"

namespace fs = std::filesystem;

namespace {

int FragmentWindow() {
  for (int s = 0; s < kTextWindowCount; ++s)
    if (gTextWindowData[s].kind == kTextFragments) return s;
  return -1;
}

std::string Codes(int first, int n) {
  std::string codes;
  for (int k = 0; k < n; ++k) codes += gLayer[0].groups[first + k]->code;
  return codes;
}

TEST(DensityFitProgram, FindBestFittingPeptidesListsAndAppliesTheSequence) {
  ProgramSandbox box("fit_e2e");
  box.Export();
  const std::string map = box.root + "/1ubq.ccp4";
  std::string output;
  if (!RunMapScript({"density_box", SharedStructure("1ubq.pdb"), map}, output))
    FAIL() << "the gemmi map script failed (python3-gemmi, installed by ./test.sh)";
  const std::string fasta = box.root + "/1ubq.fasta";
  std::ofstream(fasta) << ">1ubq\nMQIFVKTLTGKTITLEVEPSDTIENVKAKIQDKEGIPPDQQRLIFAGKQLEDGRTLSDYNIQKESTLHLVLRLRGG\n";

  ASSERT_EQ(StartTalmiraInProcess({"-new", SharedStructure("1ubq.pdb")}), kRunEventLoop);
  ASSERT_TRUE(TurnUntil([] { return gRedrawFlags == 0; }, 60));

  gMapsHooks.RunMapContourDialog = [] {
    MapSlot& slot = gMapSlots[gCurrentMap];
    SetRGBColor(slot.level1Color, 1, 0, 1);
    slot.level1Dotted = 0;
    return 0;
  };
  ScriptAnswerFileDialog(map);
  ASSERT_TRUE(ScriptChooseMenuItem(11, 2));
  ASSERT_TRUE(TurnUntil([] { return gMapCount == 1; }, 60));
  ScriptAnswerFileDialog(fasta);
  ASSERT_TRUE(ScriptChooseMenuItem(134, 1));
  ASSERT_TRUE(TurnUntil([] { return gLastLayer == 1; }, 60));
  ASSERT_TRUE(gLayer[1].flags & kLayerRawSequence);

  // The traced stretch: residues 23-27 as Ala, selected, the view on it.
  int first = -1;
  for (int i = 0; i < gLayer[0].groupCount(); ++i)
    if (std::atoi(gLayer[0].groups[i]->resNumText) == 23) first = i;
  ASSERT_GE(first, 0);
  for (auto& g : gLayer[0].groups) g->flags &= ~kGroupSelected;
  for (int k = 0; k < 5; ++k) {
    gMutationLayer = 0;
    gMutationGroup = first + k;
    gMutationActive = 0;
    MutateGroup('A', 0);
    AcceptMutation();
    gLayer[0].groups[first + k]->flags |= kGroupSelected;
  }
  gCurrentLayer = 0;
  gCenterLayer = 0;
  gCenterGroup = first + 2;
  gCenterAtom = 1;
  gRedrawFlags |= kRedrawDisplay;
  ASSERT_TRUE(TurnUntil([] { return gRedrawFlags == 0; }, 60));
  std::vector<std::vector<double>> trace;
  for (int k = 0; k < 5; ++k) trace.push_back(gLayer[0].groups[first + k]->coords);

  ASSERT_TRUE(ScriptChooseMenuItem(137, 3));
  ASSERT_TRUE(TurnUntil([] { return FragmentWindow() >= 0; }, 60));
  const int slot = FragmentWindow();
  EXPECT_EQ(Codes(first, 5), "AAAAA");
  for (int k = 0; k < 5; ++k) EXPECT_EQ(gLayer[0].groups[first + k]->coords, trace[k]) << k;

  // The list: the header, then the placements best first.
  std::ifstream in(gTextWindowData[slot].path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GT(lines.size(), 1u);
  int line = -1;
  for (size_t i = 1; i < lines.size(); ++i)
    if (lines[i].starts_with("IENVK ")) line = static_cast<int>(i);
  ASSERT_GT(line, 0);
  ASSERT_LT(line, 20) << "in the first screen of the list";
  TextWindowClick(slot, 20, 10 * line + 5, 0);
  ASSERT_TRUE(TurnUntil([] { return gRedrawFlags == 0; }, 60));
  EXPECT_EQ(Codes(first, 5), "IENVK");
  EXPECT_TRUE(gLayer[0].unsavedChanges);
  TurnUntil([] { return false; }, 1);
  std::system(("import -window root " + TestOutputDir() + "/maps_fit_1ubq.png 2>/dev/null").c_str());

  gMapsHooks.RunMapContourDialog = nullptr;
  gLayer[0].unsavedChanges = 0;  // quit without the save question
  ASSERT_TRUE(ScriptChooseMenuItem(129, 21));
  ASSERT_TRUE(TurnUntil([] { return gQuitFlag != 0; }, 60));
  ShutDownTalmira();
  StopLatitude();
  fs::remove_all(box.root);
}

}  // namespace
