// Fit > Raw Sequence under Xvfb: a mutant of ubiquitin loaded as a raw
// sequence is aligned with the template, threaded onto it and drawn where
// the template lies.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "analysis/alignment.h"
#include "analysis/analysis_services.h"
#include "analysis/layer_alignment.h"
#include "analysis/support_analysis.h"
#include "model/alerts.h"
#include "model/load_state.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "shell/analysis_commands.h"
#include "shell/command_menus.h"
#include "shell/menus.h"
#include "shell/view_link.h"
#include "view/display_window.h"
#include "view/redraw.h"
#include "view/support_display.h"
#include "view/support_scene.h"
#include "view/view_fitting.h"
#include "view/view_hooks.h"

namespace {

constexpr int kWidth = 420, kHeight = 320;

class ThreadingView : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSceneState();
    gViewHooks = ViewHooks{};
    ASSERT_TRUE(OpenDisplayForTest(kWidth, kHeight));
    InstallViewLinks();
    InstallAnalysisServices();
    InstallCommandMenus();
    InstallAnalysisCommands();
    ASSERT_EQ(ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa"), kRotamersRead);
  }
  void TearDown() override {
    gViewHooks = ViewHooks{};
    CloseDisplayForTest();
  }
  // What the shown layers draw.
  Blob Drawn(const char* name) {
    RedrawDisplayWindow();
    PumpDisplay(40);
    const TgaPicture p = Snapshot(name);
    return FindBlob(p, p.At(0, 0));
  }
};

TEST_F(ThreadingView, RawSequenceIsThreadedOntoTheTemplate) {
  ASSERT_TRUE(SetUpMenuBar());
  const int templ = AddUbiquitin(1, 76);
  gReferenceLayer = templ;
  std::string letters;
  for (const auto& g : gLayer[templ].groups)
    if (IsAlignable(*g)) letters += g->code;
  std::string mutant = letters.substr(0, 40) + "W" + letters.substr(40);
  mutant[5] = 'W';
  mutant[20] = 'F';
  const std::string box = MakeSandbox("threading_view");
  std::ofstream(box + "/mutant.fasta") << ">mutant\n" << mutant << "\n";
  gLoadAsRawSequence = 1;
  ASSERT_EQ(LoadStructureFile(box + "/mutant.fasta", nullptr), 1);
  gLoadAsRawSequence = 0;
  RemoveSandbox(box);
  const int raw = gLastLayer;
  for (int l = 0; l <= gLastLayer; ++l) ResetLayerAlignment(l);
  gModellingSettings->autoUpdateThreading = 1;
  CenterViewOnDisplayed();

  // The template alone, then the model alone: before the fit the model is
  // the extended chain the sequence reader builds, after it the model is
  // drawn where the template was.
  gLayer[raw].flags &= ~kLayerVisible;
  const Blob templatePicture = Drawn("threading_template.tga");
  gLayer[raw].flags |= kLayerVisible;
  gLayer[templ].flags &= ~kLayerVisible;
  const Blob before = Drawn("threading_before.tga");
  ClearAlertLog();
  gResultText.clear();
  DoMenuCommand((kFitMenuId << 16) | 1);  // Fit > Raw Sequence
  EXPECT_TRUE(AlertLog().empty());
  EXPECT_EQ(gResultText.rfind("On template chain A, SIM score ", 0), 0u) << gResultText;
  const Blob after = Drawn("threading_after.tga");
  ASSERT_GT(templatePicture.count, 500);
  EXPECT_GT(std::abs(before.centreX() - templatePicture.centreX()) + std::abs(before.centreY() - templatePicture.centreY()), 20);
  EXPECT_NEAR(after.centreX(), templatePicture.centreX(), 4);
  EXPECT_NEAR(after.centreY(), templatePicture.centreY(), 4);
  EXPECT_NEAR(after.maxX - after.minX, templatePicture.maxX - templatePicture.minX, 6);
  EXPECT_NEAR(after.maxY - after.minY, templatePicture.maxY - templatePicture.minY, 6);

  // Residue p of the model lies on template residue p (p < 40) or p - 1;
  // the inserted tryptophan faces nothing and is hidden.
  const LayerRecord &T = gLayer[templ], &M = gLayer[raw];
  for (int p : {0, 5, 20, 39, 41, 60, 76}) {
    const int t = p < 40 ? p : p - 1;
    const double* a = M.groups[p]->atom(1);
    const double* b = T.groups[t]->atom(1);
    EXPECT_LT(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 1e-9) << p;
    EXPECT_TRUE(M.groups[p]->flags & kGroupShown) << p;
  }
  EXPECT_FALSE(M.groups[40]->flags & kGroupShown);

}

}  // namespace
