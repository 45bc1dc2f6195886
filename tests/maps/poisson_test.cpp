// The Poisson-Boltzmann solver: charge spreading, a lone charge against
// Coulomb's law with equal dielectrics, a charge-free grid converging at
// once, a non-finite charge failing, a protein dielectric of 0, and
// ubiquitin's potential against apbs's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/apbs_compare.h"
#include "maps/electrostatics.h"
#include "maps/maps_hooks.h"
#include "maps/molecular_surface.h"
#include "maps/poisson_boltzmann.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/layer_lifecycle.h"
#include "model/map_slots.h"
#include "model/pdb_reader.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"
#include "support_map_files.h"

namespace {

class PoissonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMapState();
    gProteinDielectric = 4;
    gSolventDielectric = 80;
    gIonicStrength = 0;
    gPotentialUpdateDisplay = 0;
    gKeepPotentialMap = 1;
    gMapPotentialToSurface = 0;
    gMapsHooks.PrepareCharges = [](int) {};  // the atoms' own charges
  }
  void TearDown() override { ResetMapState(); }
};

TEST_F(PoissonTest, ChargeSpreadsOverItsEightCornersInsideTheBox) {
  MapSlot slot;
  for (int k = 0; k < 3; ++k) {
    slot.first[k] = 0;
    slot.last[k] = 9;
    slot.extent[k] = 10;
  }
  std::vector<float> values(1000, 0.0f);
  long dropped = 0;
  // (2.25, 3.5, 4.0): x weights 0.75/0.25, y 0.5/0.5, z 1/0.
  const int64_t best = SpreadChargeOnGrid(2.0, 2.25, 3.5, 4.0, slot, values, dropped);
  auto at = [&](int x, int y, int z) { return values[(z * 10 + y) * 10 + x]; };
  EXPECT_FLOAT_EQ(at(2, 3, 4), 2.0f * 0.75f * 0.5f);
  EXPECT_FLOAT_EQ(at(3, 3, 4), 2.0f * 0.25f * 0.5f);
  EXPECT_FLOAT_EQ(at(2, 4, 4), 2.0f * 0.75f * 0.5f);
  EXPECT_FLOAT_EQ(at(2, 3, 5), 0.0f);
  EXPECT_EQ(best, (4 * 10 + 3) * 10 + 2) << "(0,0,0) comes first among equal shares";
  EXPECT_EQ(dropped, 0);
  // Next to a face: the corners on it are dropped and counted.
  SpreadChargeOnGrid(1.0, 0.5, 5, 5, slot, values, dropped);
  EXPECT_EQ(dropped, 4);
}

// One charged carbon and the solve on its surface grid.
int SolveLoneCharge(double charge) {
  MakeAtomLayer(0, {{{0.3, -0.2, 0.1, kElementC}}});
  gLayer[0].name = "lone";
  gLayer[0].atomInfos[0][0].charge = static_cast<float>(charge);
  return ComputePoissonBoltzmannPotential(0, 0);
}

TEST_F(PoissonTest, EqualDielectricsGiveCoulombAwayFromTheCharge) {
  gProteinDielectric = gSolventDielectric = 20;
  QueueQuestionAnswers({1});
  ASSERT_EQ(SolveLoneCharge(1.0), 0);
  const MapSlot& m = gMapSlots[0];
  EXPECT_EQ(m.kind, 5);
  EXPECT_EQ(m.name, "lone.phi");
  EXPECT_EQ(gMapCount, 1);
  // Points 3 to 5 A away: within a fifth of Coulomb's value.
  int checked = 0;
  for (int64_t z = 0; z < m.extent[2]; ++z)
    for (int64_t y = 0; y < m.extent[1]; ++y)
      for (int64_t x = 0; x < m.extent[0]; ++x) {
        const double p[3] = {(m.first[0] + x) * m.spacing[0] - 0.3, (m.first[1] + y) * m.spacing[1] + 0.2,
                             (m.first[2] + z) * m.spacing[2] - 0.1};
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (r < 3 || r > 5) continue;
        const double want = CoulombTerm(1.0, r, 20);
        ASSERT_NEAR(m.data[(z * m.extent[1] + y) * m.extent[0] + x], want, 0.2 * want) << r;
        ++checked;
      }
  EXPECT_GT(checked, 100);
}

TEST_F(PoissonTest, ChargeFreeGridConvergesAfterOneSweep) {
  MakeAtomLayer(0, {{{0, 0, 0, kElementC}}});
  MapSlot& m = gMapSlots[0];
  ASSERT_EQ(ComputeSurfaceGrid(0, m, 0), 0);
  gMapCount = 1;
  ClearAlertLog();
  ASSERT_EQ(SolvePoissonBoltzmann(0, 0), 0);
  EXPECT_EQ(gPoissonSweeps, 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Converged. Iterations needed :  (1)");
}

TEST_F(PoissonTest, NonFiniteChargeFailsAndZeroProteinDielectricStaysFinite) {
  ClearAlertLog();
  EXPECT_EQ(SolveLoneCharge(NAN), 1);
  EXPECT_EQ(gMapCount, 0);
  EXPECT_TRUE(gMapSlots[0].data.empty());
  ASSERT_FALSE(AlertLog().empty());
  EXPECT_EQ(AlertLog().back().text, "The Poisson-Boltzmann computation diverged.");
  ResetMapState();
  gProteinDielectric = 0;
  QueueQuestionAnswers({1});
  ASSERT_EQ(SolveLoneCharge(1.0), 0);
  for (float v : gMapSlots[0].data) ASSERT_TRUE(std::isfinite(v));
}

// Ubiquitin's charged residues (no force field) with dielectrics 4 and 80:
// the solver's potential 2 to 4 A outside the atoms follows apbs's (same
// charges, radii, spacing and centre), and where apbs gives more than
// 1 kT/e in size both have the same sign.
TEST_F(PoissonTest, UbiquitinAgreesWithApbs) {
  if (std::system("command -v apbs > /dev/null 2>&1") != 0) FAIL() << "apbs is not installed; ./test.sh installs it";
  gMapsHooks.PrepareCharges = nullptr;
  for (int l = 0; l < kMaxLayers; ++l) ResetLayerRecord(l);
  gLastLayer = -1;
  ASSERT_EQ(LoadStructureFile(std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb", nullptr), 1);
  ASSERT_EQ(ComputePoissonBoltzmannPotential(0, 0), 0);
  const MapSlot& m = gMapSlots[0];
  // Beside the build, so that two builds testing at once keep apart.
  const std::string folder = TestOutputDir() + "/poisson_apbs";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::vector<ApbsAtom> atoms = ApbsAtoms(0);
  ApbsDx dx;
  int dime[3];
  ASSERT_TRUE(RunApbs(folder, atoms, m, gProteinDielectric, gSolventDielectric, dx, dime))
      << "see " << folder << "/apbs.log";
  const ApbsAgreement agreement = CompareWithApbs(m, atoms, dx);
  std::printf("Poisson-Boltzmann against apbs: %d sweeps, last change %.4f; %zu points, r %.3f, median relative "
              "difference %.2f, equal signs %zu of %zu where |phi| > 1 kT/e\n",
              gPoissonSweeps, gPoissonLastChange, agreement.points, agreement.r, agreement.medianRelative,
              agreement.same, agreement.strong);
  EXPECT_GT(agreement.points, 1000u);
  EXPECT_GE(agreement.r, 0.9);
  EXPECT_GT(agreement.strong, 100u);
  EXPECT_EQ(agreement.same, agreement.strong);
  std::filesystem::remove_all(folder);
}

}  // namespace
