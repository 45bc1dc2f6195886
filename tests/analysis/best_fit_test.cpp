// Fit > Best (with Struct. Align)…: the fit kept pairs at least as many
// residues within 3 A as Explore Alternate Fits does on the same two
// layers, on an antibody's light and heavy chains (two domains each; the
// sequence fit alone misregisters them) and on lactate dehydrogenases and
// cytochromes of the theseus examples; on the antibody the conserved
// cysteines of the domains laid on each other share their columns; the
// moving layer's axis points follow the fit kept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "analysis/alignment.h"
#include "analysis/analysis_services.h"
#include "analysis/best_fit.h"
#include "analysis/layer_alignment.h"
#include "analysis/sse_matching.h"
#include "analysis/substitution_matrix.h"
#include "analysis/superposition.h"
#include "analysis/support_analysis.h"
#include "analysis/three_pair_fit.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/frames.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// The ATOM records of one chain of a PDB file, written to path.
bool WriteFabChain(const std::string& from, char chain, const std::string& path) {
  std::ifstream in(from);
  std::ofstream out(path);
  int atoms = 0;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ATOM  ", 0) == 0 && line.size() > 21 && line[21] == chain) {
      out << line << '\n';
      ++atoms;
    }
  out << "END\n";
  return atoms > 0 && static_cast<bool>(out);
}

bool GunzipTheseusExample(const std::string& from, const std::string& to) {
  return std::system(("gzip -dc '" + from + "' > '" + to + "' 2>/dev/null").c_str()) == 0;
}

// The group of a layer with this residue number.
int GroupOfResidueNumber(int layer, int number) {
  for (int g = 0; g < gLayer[layer].groupCount(); ++g) {
    const GroupRecord& r = *gLayer[layer].groups[g];
    if (std::atoi(r.resNumText) == number && r.insertionCode == ' ' && IsAlignable(r)) return g;
  }
  return -1;
}

class BestFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallAnalysisServices();
    ResetSubstitutionMatrix();
    gGapOpenPenalty = 6;
    gGapExtendPenalty = 4;
    gSimilarityThreshold = 1;
    box_ = MakeSandbox("best_fit");
    savedTemp_ = gTempDir;
    gTempDir = box_;
  }
  void TearDown() override {
    gTempDir = savedTemp_;
    RemoveSandbox(box_);
  }
  // Loads the reference (layer 0) and the moving layer (1) afresh.
  void Load(const std::string& reference, const std::string& moving) {
    ResetProgramState();
    ASSERT_EQ(LoadStructureFile(reference, nullptr), 1) << reference;
    ASSERT_EQ(LoadStructureFile(moving, nullptr), 1) << moving;
    ResetLayerAlignment(0);
    ResetLayerAlignment(1);
    gReferenceLayer = gFitReferenceLayer = 0;
    gCurrentLayer = gFitMovingLayer = 1;
    ClearAlertLog();
  }
  std::string box_, savedTemp_;
};

TEST_F(BestFitTest, PairsAtLeastAsManyAsExploreAlternateFits) {
  // The antibody Fab 1a0q of Debian freesasa's test data.
  const std::string fab = TALMA_SHARED_DIR "/data/examples/1a0q.pdb";
  ASSERT_TRUE(WriteFabChain(fab, 'L', box_ + "/light.pdb")) << fab << " missing";
  ASSERT_TRUE(WriteFabChain(fab, 'H', box_ + "/heavy.pdb"));
  const std::string theseus = TALMA_SHARED_DIR "/data/examples/";
  for (const char* name : {"ldh/1ldm_A", "ldh/1a5z_A", "ldh/1bmd_A", "cytochromes/d1cih__", "cytochromes/d1yeb__"}) {
    const std::string file = box_ + "/" + std::string(name).substr(std::string(name).find('/') + 1) + ".pdb";
    ASSERT_TRUE(GunzipTheseusExample(theseus + name + ".pdb.gz", file)) << name << " of tests/data/examples missing";
  }
  struct Case {
    const char *reference, *moving;
    bool antibody;
  };
  const Case cases[] = {
      {"heavy", "light", true},
      {"light", "heavy", true},
      {"1ldm_A", "1a5z_A", false},
      {"1ldm_A", "1bmd_A", false},
      {"d1cih__", "d1yeb__", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.moving) + " onto " + c.reference);
    const std::string reference = box_ + "/" + c.reference + ".pdb", moving = box_ + "/" + c.moving + ".pdb";
    // Explore Alternate Fits, as the Fit menu runs it.
    Load(reference, moving);
    gRmsAtomSet = 1;
    MatchSecondaryStructures(6, 0.3, 1.65);
    const int explore = CountAlignedPairsWithin(0, 1, 3.0);
    // The sequence fit refined alone.
    Load(reference, moving);
    gRmsAtomSet = 0;
    int count = 0;
    FitBySequenceAlignment(0, 1, -1, count);
    ImproveLayerFit();
    const int sequence = CountAlignedPairsWithin(0, 1, 3.0);
    // Best.
    Load(reference, moving);
    gRmsAtomSet = 0;
    ASSERT_EQ(BestStructuralFit(), 0);
    EXPECT_EQ(gRmsAtomSet, 0) << "the user's atom set comes back";
    const int best = CountAlignedPairsWithin(0, 1, 3.0);
    // The axis points, from which a drag of the layer makes its frame
    // again, lie where the frame kept puts them, not where a placement
    // tried last left them (up to the rounding of the fits' frames, which
    // are kept in single precision).
    for (int i = 0; i < 4; ++i) {
      const Point3 tip = MapPointToFrame(Point3(i == 0, i == 1, i == 2), gLayer[1].frame);
      EXPECT_LT(Length(Point3(gLayer[1].axisPoints[i]) - tip), 1e-4) << "axis point " << i;
    }
    std::printf("%s onto %s: pairs within 3 A: best %d, explore alternate fits %d, sequence fit alone %d\n", c.moving,
                c.reference, best, explore, sequence);
    EXPECT_GE(best, explore);
    EXPECT_GE(best, sequence);
    EXPECT_EQ(CheckAlignmentOrder(1), 0);
    if (!c.antibody) continue;
    // The domain laid on the other chain's brings its two cysteines to the
    // other's: the variable domains (light 23, 88; heavy 22, 92) or the
    // constant ones (light 134, 194; heavy 140, 195).
    const bool lightMoves = std::string(c.moving) == "light";
    const int l = lightMoves ? 1 : 0, h = lightMoves ? 0 : 1;
    auto paired = [&](int lightCys, int heavyCys) {
      const int a = GroupOfResidueNumber(l, lightCys), b = GroupOfResidueNumber(h, heavyCys);
      return a >= 0 && b >= 0 && gLayer[l].groups[a]->alignColumn == gLayer[h].groups[b]->alignColumn;
    };
    const bool variable = paired(23, 22) && paired(88, 92), constant = paired(134, 140) && paired(194, 195);
    EXPECT_TRUE(variable || constant) << "V: " << paired(23, 22) << paired(88, 92) << " C: " << paired(134, 140)
                                      << paired(194, 195);
  }
}

}  // namespace
