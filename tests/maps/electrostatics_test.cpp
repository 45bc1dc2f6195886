// Coulomb potentials: the map's box and spacing by volume, one charge's
// values with the 0.5 A floor, the charge and slot limits, no surface, the
// switch from Poisson-Boltzmann, reusing the current map's grid, and the
// surface values.
#include <gtest/gtest.h>

#include <cmath>

#include "maps/electrostatics.h"
#include "maps/maps_hooks.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/map_slots.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_map_files.h"

namespace {

class ElectrostaticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMapState();
    gKeepPotentialMap = 1;
    gMapPotentialToSurface = 0;
    gPotentialMethod = 0;
    gPotentialCharges = 1;
    gSolventDielectric = 80;
  }
  void TearDown() override { ResetMapState(); }
};

// A layer of atoms along x spanning `length` A (a box of length x 2 x 2).
void ChargedLayer(double length, double charge, const char* name = "layer") {
  MakeAtomLayer(0, {{{0, 0, 0, kElementN}, {length, 2, 2, kElementO}}});
  gLayer[0].name = name;
  gLayer[0].atomInfos[0][0].charge = static_cast<float>(charge);
}

TEST_F(ElectrostaticsTest, BoxAndSpacingFollowTheVolume) {
  struct Row {
    double length;
    double spacing;
  } rows[] = {{2500, 0.5}, {2501, 1.0}, {12500, 1.0}, {12501, 2.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    ChargedLayer(row.length, 1.0);
    ASSERT_EQ(AllocatePotentialMap(0, 0), 0);
    const MapSlot& m = gMapSlots[0];
    EXPECT_DOUBLE_EQ(m.spacing[0], row.spacing);
    EXPECT_EQ(m.first[0], static_cast<int32_t>(std::trunc(0 / row.spacing - 15)));
    EXPECT_EQ(m.last[0], static_cast<int32_t>(std::trunc(row.length / row.spacing + 15)));
    EXPECT_EQ(m.intervals[0], m.last[0] - m.first[0]);
    EXPECT_EQ(m.extent[0], m.last[0] - m.first[0] + 1);
    EXPECT_EQ(m.kind, 3);
    EXPECT_FLOAT_EQ(m.level1, 1.8f);
    EXPECT_EQ(m.level2Color.red, 65535);
  }
  ChargedLayer(3, 1.0, "a-long-name");
  ASSERT_EQ(AllocatePotentialMap(0, 0), 0);
  EXPECT_EQ(gMapSlots[0].name, "a-long-n.pot");
}

TEST_F(ElectrostaticsTest, OneChargeGivesCoulombWithTheFloor) {
  ChargedLayer(3, 1.0);
  ASSERT_EQ(ComputeElectrostaticPotential(0, 0), 0);
  ASSERT_EQ(gMapCount, 1);
  const MapSlot& m = gMapSlots[0];
  auto at = [&](int i, int j, int k) {
    return m.data[(static_cast<size_t>(k - m.first[2]) * m.extent[1] + (j - m.first[1])) * m.extent[0] + (i - m.first[0])];
  };
  // Grid point (4, 0, 0) lies 2 A from the charge; (0, 0, 0) on it.
  EXPECT_NEAR(at(4, 0, 0), 561.0 / (80 * 2.0), 1e-4);
  EXPECT_NEAR(at(0, 0, 0), 561.0 / (80 * 0.5), 1e-4);
  EXPECT_NEAR(at(1, 0, 0), 561.0 / (80 * 0.5), 1e-4) << "0.5 A away: the floor itself";
  EXPECT_EQ(gLayer[0].flags & kLayerRebuildTopologies, kLayerRebuildTopologies);
  EXPECT_EQ(gChargeSet, 0);
}

TEST_F(ElectrostaticsTest, LimitsAndRefusals) {
  struct Row {
    const char* what;
    double charge;
    int maps;
    bool keep, toSurface;
    int method;
    int result;
    const char* alert;
  } rows[] = {
      {"a charge of 4 is used", 4.0, 0, true, false, 0, 0, nullptr},
      {"5.7 is noted as 5 and left out", 5.7, 0, true, false, 0, 1, "Strange atom charge found - ignored.   (5)"},
      {"six maps loaded", 1.0, 6, true, false, 0, 1, "Maximum numer of Maps exceeded."},
      {"no surface and no map", 1.0, 0, false, true, 0, 1, "Error: No surface for potential calculation loaded."},
      {"Poisson-Boltzmann switched to Coulomb", 1.0, 0, true, false, 1, 0,
       "Poisson-Boltzman not yet available. You have been switched to Coulomb"},
      {"no charge at all", 0.0, 0, true, false, 0, 1,
       "This layer has no charged atom with a position: no potential was computed."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ResetMapState();
    ChargedLayer(3, row.charge);
    gMapCount = row.maps;
    gKeepPotentialMap = row.keep;
    gMapPotentialToSurface = row.toSurface;
    gPotentialMethod = row.method;
    EXPECT_EQ(ComputeElectrostaticPotential(0, gMapCount), row.result);
    EXPECT_EQ(gPotentialMethod, 0);
    if (row.alert) {
      ASSERT_FALSE(AlertLog().empty());
      EXPECT_EQ(AlertLog()[0].text, row.alert);
    }
    if (row.result != 0) {
      EXPECT_EQ(gMapCount, row.maps) << "no slot counted";
      if (row.maps < kMapSlotCount) {
        EXPECT_TRUE(gMapSlots[row.maps].data.empty());
      }
    }
  }
}

TEST_F(ElectrostaticsTest, ReusedGridAndSurfaceValues) {
  ChargedLayer(3, -1.0);
  ASSERT_EQ(ComputeElectrostaticPotential(0, 0), 0);
  gLayer[0].atomInfos[0][0].charge = 1.0f;
  for (int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    gCurrentMap = 0;
    gMapCount = 1;
    QueueQuestionAnswers({answer});
    ClearAlertLog();
    ASSERT_EQ(ComputeElectrostaticPotential(0, 1), 0);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, "Should we use the same Grid as the current Potential Map?.");
    EXPECT_EQ(gMapSlots[1].data.size(), gMapSlots[0].data.size());
    EXPECT_EQ(gMapSlots[1].first[0], gMapSlots[0].first[0]);
    EXPECT_NEAR(gMapSlots[1].data[7], -gMapSlots[0].data[7], 1e-6);
    std::vector<float>().swap(gMapSlots[1].data);
  }
  // Surface values: the same sum at each vertex.
  gKeepPotentialMap = 0;
  gMapPotentialToSurface = 1;
  gLayer[0].surfaceVertices.resize(2);
  gLayer[0].surfaceVertices[1].position[0] = 3.0f;
  gMapCount = 0;
  ASSERT_EQ(ComputeElectrostaticPotential(0, 0), 0);
  EXPECT_NEAR(gLayer[0].surfaceVertices[0].value, 561.0 / (80 * 0.5), 1e-4);
  EXPECT_NEAR(gLayer[0].surfaceVertices[1].value, 561.0 / (80 * 3.0), 1e-4);
  EXPECT_EQ(gMapCount, 0);
}

}  // namespace
