// Coulomb potentials: the map's box and spacing by volume, one charge's
// values with the 0.5 A floor, the charge and slot limits, no surface, the
// switch from Poisson-Boltzmann, reusing the current map's grid, the
// surface values, and ubiquitin's charged residues against a direct sum in
// numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "maps/electrostatics.h"
#include "maps/maps_hooks.h"
#include "maps/molecular_surface.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/map_slots.h"
#include "model/pdb_reader.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_map_files.h"

namespace {

// Checks the Coulomb code on a two-atom layer whose answers can be worked out by hand, then on a
// real protein against an independent sum. Each case puts atoms and charges into gLayer[0], sets
// the global options, calls AllocatePotentialMap or ComputeElectrostaticPotential, and reads the
// result from gMapSlots, gMapCount, the alert log or the layer's surface vertices. Since inputs
// and results all travel through globals, the fixture resets the state before and after each case
// and sets the options after the reset.
class ElectrostaticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMapState();
    gKeepPotentialMap = 1;
    gMapPotentialToSurface = 0;
    gPotentialMethod = 0;
    gPotentialCharges = 1;
    gSolventDielectric = 80;
    // Charges as the atoms hold them (a force field's).
    gMapsHooks.PrepareCharges = [](int) {};
  }
  void TearDown() override { ResetMapState(); }
};

// A layer of atoms along x spanning `length` A (a box of length x 2 x 2).
void ChargedLayer(double length, double charge, const char* name = "layer") {
  // The second atom stretches the box to the wanted length; the expected values in these tests
  // count only the charge on the first atom, at the origin.
  MakeAtomLayer(0, {{{0, 0, 0, kElementN}, {length, 2, 2, kElementO}}});
  gLayer[0].name = name;
  gLayer[0].atomInfos[0][0].charge = static_cast<float>(charge);
}

TEST_F(ElectrostaticsTest, BoxAndSpacingFollowTheVolume) {
  // The box volume is 4 times the length, so the rows straddle two limits: 10000 cubic A still
  // gets 0.5 A and 10004 gets 1 A; 50000 still gets 1 A and 50004 gets 2 A.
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
    // The margin is 15 grid steps, not 15 A, so it widens with the spacing. Both ends truncate
    // toward zero: for length 12501 at 2 A the last index is trunc(6250.5 + 15) = 6265.
    EXPECT_EQ(m.first[0], static_cast<int32_t>(std::trunc(0 / row.spacing - 15)));
    EXPECT_EQ(m.last[0], static_cast<int32_t>(std::trunc(row.length / row.spacing + 15)));
    // The last index is inclusive, so there is one interval fewer than there are points.
    EXPECT_EQ(m.intervals[0], m.last[0] - m.first[0]);
    EXPECT_EQ(m.extent[0], m.last[0] - m.first[0] + 1);
    EXPECT_EQ(m.kind, 3);
    EXPECT_FLOAT_EQ(m.level1, 1.8f);
    EXPECT_EQ(m.level2Color.red, 65535);
  }
  // The layer name is cut to its first eight characters before .pot is added.
  ChargedLayer(3, 1.0, "a-long-name");
  ASSERT_EQ(AllocatePotentialMap(0, 0), 0);
  EXPECT_EQ(gMapSlots[0].name, "a-long-n.pot");
}

TEST_F(ElectrostaticsTest, OneChargeGivesCoulombWithTheFloor) {
  ChargedLayer(3, 1.0);
  ASSERT_EQ(ComputeElectrostaticPotential(0, 0), 0);
  ASSERT_EQ(gMapCount, 1);
  const MapSlot& m = gMapSlots[0];
  // Grid indices start below zero, so first is subtracted on each axis. x runs fastest, then y,
  // then z. Nothing checks the range here; callers must stay inside the box.
  auto at = [&](int i, int j, int k) {
    return m.data[(static_cast<size_t>(k - m.first[2]) * m.extent[1] + (j - m.first[1])) * m.extent[0] + (i - m.first[0])];
  };
  // Grid point (4, 0, 0) lies 2 A from the charge; (0, 0, 0) on it.
  EXPECT_NEAR(at(4, 0, 0), 561.0 / (80 * 2.0), 1e-4);
  // The distance here is 0, so without the floor the sum would divide by zero. With 0.5 A it gives
  // 561 / 40 = 14.025, against 3.506 at 2 A.
  EXPECT_NEAR(at(0, 0, 0), 561.0 / (80 * 0.5), 1e-4);
  EXPECT_NEAR(at(1, 0, 0), 561.0 / (80 * 0.5), 1e-4) << "0.5 A away: the floor itself";
  EXPECT_EQ(gLayer[0].flags & kLayerRebuildTopologies, kLayerRebuildTopologies);
  EXPECT_EQ(gChargeSet, 0);
}

TEST_F(ElectrostaticsTest, LimitsAndRefusals) {
  // maps is both the number of slots already counted and the index of the slot the new map would
  // take.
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
    gMapsHooks.PrepareCharges = [](int) {};
    ChargedLayer(3, row.charge);
    gMapCount = row.maps;
    gKeepPotentialMap = row.keep;
    gMapPotentialToSurface = row.toSurface;
    gPotentialMethod = row.method;
    EXPECT_EQ(ComputeElectrostaticPotential(0, gMapCount), row.result);
    // The method must read Coulomb after every row, including the one that starts with it set to
    // 1.
    EXPECT_EQ(gPotentialMethod, 0);
    if (row.alert) {
      ASSERT_FALSE(AlertLog().empty());
      // Only the first alert is compared, so a row may log more after it.
      EXPECT_EQ(AlertLog()[0].text, row.alert);
    }
    if (row.result != 0) {
      EXPECT_EQ(gMapCount, row.maps) << "no slot counted";
      // With all slots taken the index would lie past the last slot, so the grid is looked at only
      // for a slot that exists.
      if (row.maps < kMapSlotCount) {
        EXPECT_TRUE(gMapSlots[row.maps].data.empty());
      }
    }
  }
}

TEST_F(ElectrostaticsTest, ReusedGridAndSurfaceValues) {
  ChargedLayer(3, -1.0);
  ASSERT_EQ(ComputeElectrostaticPotential(0, 0), 0);
  // Slot 0 now holds the map of charge -1. Turning the charge to +1 makes each later map its exact
  // negative, which shows that the values were computed anew and not copied with the grid.
  gLayer[0].atomInfos[0][0].charge = 1.0f;
  // Either answer must give the same grid, because the atoms, and so the box, have not moved.
  for (int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    // A successful run counts its map, so the count goes back to 1 and map 0 is made current again
    // before each pass.
    gCurrentMap = 0;
    gMapCount = 1;
    // The question is asked inside the call, so its answer has to be queued first. It is also
    // logged as an alert, which is why the log is cleared.
    QueueQuestionAnswers({answer});
    ClearAlertLog();
    ASSERT_EQ(ComputeElectrostaticPotential(0, 1), 0);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, "Should we use the same Grid as the current Potential Map?.");
    EXPECT_EQ(gMapSlots[1].data.size(), gMapSlots[0].data.size());
    EXPECT_EQ(gMapSlots[1].first[0], gMapSlots[0].first[0]);
    EXPECT_NEAR(gMapSlots[1].data[7], -gMapSlots[0].data[7], 1e-6);
    // Swapping with an empty vector releases the memory too, so the second answer starts from an
    // empty slot.
    std::vector<float>().swap(gMapSlots[1].data);
  }
  // Surface values: the same sum at each vertex.
  gKeepPotentialMap = 0;
  gMapPotentialToSurface = 1;
  // Vertex 0 stays at the origin, on the charge, and gets the floor value 14.025; vertex 1, 3 A
  // away, gets 561 / 240 = 2.3375.
  gLayer[0].surfaceVertices.resize(2);
  gLayer[0].surfaceVertices[1].position[0] = 3.0f;
  gMapCount = 0;
  ASSERT_EQ(ComputeElectrostaticPotential(0, 0), 0);
  EXPECT_NEAR(gLayer[0].surfaceVertices[0].value, 561.0 / (80 * 0.5), 1e-4);
  EXPECT_NEAR(gLayer[0].surfaceVertices[1].value, 561.0 / (80 * 3.0), 1e-4);
  // A run that only colours the surface must not count a map.
  EXPECT_EQ(gMapCount, 0);
}

// Without a force field, ubiquitin's charged residues carry the charges:
// 7 lysines, 4 arginines, 5 aspartates, 6 glutamates and both chain ends,
// a net charge of 0. The map and surface values match a direct sum in
// double precision by numpy.
TEST_F(ElectrostaticsTest, UbiquitinChargedResiduesAgainstNumpy) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) FAIL() << "python3-numpy is not installed; ./test.sh installs it";
  // With no hook to prepare charges, the potential falls back on charges by residue.
  gMapsHooks.PrepareCharges = nullptr;
  for (int l = 0; l < kMaxLayers; ++l) ResetLayerRecord(l);
  gLastLayer = -1;
  ASSERT_EQ(LoadStructureFile(std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb", nullptr), 1);
  const LayerRecord& L = gLayer[0];
  // mkdtemp replaces the X's in place, so folder holds the real name only after that call.
  std::string folder = (std::filesystem::temp_directory_path() / "talma_electrostatics_XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  // A failed ASSERT returns from the test early; this destructor still removes the folder then,
  // and the error code keeps it from throwing.
  struct RemoveFolder {
    std::string path;
    ~RemoveFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeFolder{folder};
  std::ofstream charges(folder + "/charges.txt");
  int charged = 0;
  double net = 0;
  for (size_t g = 0; g < L.groups.size(); ++g)
    for (int a = 0; a < L.groups[g]->atomCount; ++a) {
      // The script receives the same charges the program uses, so it checks the summation; the
      // count and net charge below check how they are assigned.
      const double q = PotentialCharge(*L.groups[g], L.atomInfos[g][a]);
      if (q == 0) continue;
      ++charged;
      net += q;
      const double* p = L.groups[g]->atom(a);
      charges << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << q << '\n';
    }
  charges.close();
  // A lysine carries its charge on one atom, the other three residues on two each, and the chain
  // ends on one and two: 40 atoms. The charges balance as 7 + 4 + 1 against 5 + 6 + 1.
  EXPECT_EQ(charged, 7 + 4 * 2 + 5 * 2 + 6 * 2 + 1 + 2);
  EXPECT_NEAR(net, 0.0, 1e-9);

  gSurfaceQuality = 1;
  gTempDir = folder;  // the surface's temporary file goes to this test's own folder
  // The surface must exist before the potential is computed, because the values are stored on its
  // vertices.
  ASSERT_EQ(ComputeMolecularSurface(0, 0), 0);
  gMapPotentialToSurface = 1;
  ASSERT_EQ(ComputeElectrostaticPotential(0, 0), 0);
  EXPECT_EQ(gMapSlots[0].name, "1ubq.pot");
  EXPECT_EQ(L.atomInfos[0][0].charge, 0.0f) << "the atoms keep their own charges";
  const MapSlot& m = gMapSlots[0];
  std::ofstream points(folder + "/points.txt");
  // Nine significant digits are enough to carry a float through text unchanged.
  points.precision(9);
  size_t listed = 0;
  // Every 211th grid point is sampled, and its offset is split back into x, y and z to give the
  // script a position in A.
  for (size_t i = 0; i < m.data.size(); i += 211, ++listed) {
    const int64_t x = static_cast<int64_t>(i % m.extent[0]), y = static_cast<int64_t>(i / m.extent[0] % m.extent[1]),
                  z = static_cast<int64_t>(i / m.extent[0] / m.extent[1]);
    points << (m.first[0] + x) * m.spacing[0] << ' ' << (m.first[1] + y) * m.spacing[1] << ' '
           << (m.first[2] + z) * m.spacing[2] << ' ' << m.data[i] << '\n';
  }
  for (size_t v = 0; v < L.surfaceVertices.size(); v += 7, ++listed) {
    const SurfaceVertex& s = L.surfaceVertices[v];
    points << s.position[0] << ' ' << s.position[1] << ' ' << s.position[2] << ' ' << s.value << '\n';
  }
  // Closing flushes the file; the script would otherwise read a cut list.
  points.close();
  ASSERT_GT(listed, 1000u);
  const std::string command = "/usr/bin/python3 '" + std::string(TALMA_MAPS_SCRIPTS) + "/coulomb_sum.py' '" + folder +
                              "/charges.txt' '" + folder + "/points.txt' 80";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << output;
  // The offsets 13 and 11 used below are the lengths of these two labels, trailing space included.
  const size_t relative = output.rfind("max_relative "), scaled = output.rfind("max_scaled ");
  ASSERT_TRUE(relative != std::string::npos && scaled != std::string::npos) << output;
  const double worst = std::atof(output.c_str() + relative + 13), worstScaled = std::atof(output.c_str() + scaled + 11);
  std::printf("Coulomb map and surface values against numpy: relative %.3g (|phi| >= 0.1 kT/e), %.3g of the terms' sizes\n",
              worst, worstScaled);
  // Relative error means little where opposite charges nearly cancel, so those points are held by
  // the second bound, which measures the error against the size of the terms.
  EXPECT_LT(worst, 1e-4);
  EXPECT_LT(worstScaled, 1e-5);
  std::filesystem::remove_all(folder);
}

}  // namespace
