// Colouring by RMS against gemmi: two models of 2BEG (its first model and a
// copy turned by 12 degrees about its centre, written by gemmi) are loaded
// as two layers; the per-residue backbone deviations behind Color > RMS
// equal gemmi's RMS over N, CA, C and O within 0.001 A, and each residue
// takes the ramp colour of its own deviation (blue at 0, red from 5 A).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "analysis/alignment.h"
#include "analysis/analysis_services.h"
#include "analysis/layer_alignment.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_analysis.h"
#include "view/color_index.h"
#include "view/color_schemes.h"
#include "view/comparison_colors.h"

namespace {

TEST(RmsColors, DeviationsMatchGemmiOnTwoModelsOf2BEG) {
  ASSERT_TRUE(HaveGemmi()) << "python3-gemmi is not installed; ./test.sh installs it";
  const std::string box = MakeSandbox("rms_colors");
  const std::string two = box + "/2BEG_two_models.pdb";
  const std::string theirs =
      RunScript("gemmi_backbone_rms.py", {std::string(TALMA_SHARED_DIR) + "/data/structures/2BEG.pdb", two});
  ASSERT_FALSE(theirs.empty());
  std::map<std::string, double> expected;  // "chain:number" -> RMS
  std::istringstream in(theirs);
  std::string key;
  double rms;
  while (in >> key >> rms) expected[key] = rms;
  ASSERT_GT(expected.size(), 100u);

  InstallAnalysisServices();
  ResetProgramState();
  gModelsToLoad = 2;
  ASSERT_EQ(LoadStructureFile(two, nullptr), 2);
  ASSERT_EQ(gLastLayer, 1);
  ResetLayerAlignment(0);
  ResetLayerAlignment(1);
  gReferenceLayer = 0;
  gScaleRmsColors = 0;
  gColorTarget = 0;
  ColorByRms(1);

  int compared = 0;
  double worst = 0;
  const LayerRecord& L = gLayer[1];
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& group = *L.groups[g];
    const std::string id = std::string(1, group.chain) + ":" + group.resNumText;
    const auto it = expected.find(id);
    if (it == expected.end()) continue;
    ASSERT_NE(group.alignColumn, kNotAligned) << id;
    const double ours = ComputeBackboneRmsd(1, g, 0, g);
    EXPECT_NEAR(ours, it->second, 0.001) << id;
    worst = std::max(worst, std::abs(ours - it->second));
    // The colour of that deviation on the 0..5 A ramp.
    EXPECT_EQ(group.backboneColor, Color2Index(RampColor(std::min(ours / 5.0, 1.0)))) << id;
    ++compared;
  }
  EXPECT_EQ(compared, static_cast<int>(expected.size()));
  std::printf("2BEG, two models: %d residues, largest difference from gemmi %.6f A\n", compared, worst);
  gReferenceLayer = 0;
  RemoveSandbox(box);
}

}  // namespace
