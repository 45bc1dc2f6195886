// The map readers: CCP4 in both byte orders and three axis orders against
// gemmi's reading of the same files, the placement of a non-orthogonal
// map's grid points, the DN6, X-PLOR and DelPhi layouts and their edge
// cases, the map sigma, and one alert for every broken file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include <unistd.h>

#include "maps/map_readers.h"
#include "maps/maps_hooks.h"
#include "model/alerts.h"
#include "model/crystal.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/state.h"
#include "shell/maps_link.h"
#include "support_map_files.h"

namespace {

// What gemmi's dump of one map says.
struct GemmiMap {
  // Three edges, then the three angles, in the order the dump prints them.
  double cell[6];
  int32_t first[3], extent[3];
  // The ARMS word of the header, which the reader is expected to take over as the map's sigma.
  double arms;
  std::vector<float> values;
};

// Reads the dump as a stream of keywords. A cell keyword opens a new map and the others fill the
// latest one, so cell has to come first for each map, and extent has to come before values because
// it fixes how many are read.
std::vector<GemmiMap> ParseDump(const std::string& text) {
  std::vector<GemmiMap> maps;
  std::istringstream in(text);
  std::string key;
  while (in >> key) {
    if (key == "cell") {
      maps.emplace_back();
      for (double& c : maps.back().cell) in >> c;
    } else if (key == "grid") {
      // The grid intervals are read only to step past them; no test compares them.
      int dummy;
      in >> dummy >> dummy >> dummy;
    } else if (key == "first") {
      for (int32_t& f : maps.back().first) in >> f;
    } else if (key == "extent") {
      for (int32_t& e : maps.back().extent) in >> e;
    } else if (key == "arms") {
      in >> maps.back().arms;
    } else if (key == "values") {
      const size_t n = static_cast<size_t>(maps.back().extent[0]) * maps.back().extent[1] * maps.back().extent[2];
      maps.back().values.resize(n);
      for (float& v : maps.back().values) {
        // Each value is read as a word first, because extracting a float from a stream fails on
        // nan and would stop all later reads.
        std::string word;
        in >> word;
        v = word == "nan" ? NAN : std::stof(word);
      }
    }
  }
  return maps;
}

class MapReadersTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMapState(); }
  void TearDown() override { ResetMapState(); }
};

TEST_F(MapReadersTest, Ccp4MapsOfEitherByteOrderAndThreeAxisOrdersMatchGemmi) {
  MapSandbox box("ccp4_gemmi");
  // Three different extents, three different starts and, below, three different angles make any
  // mix-up of axes show in at least one comparison.
  TestGrid grid = PatternGrid(7, 9, 11);
  grid.first[0] = -3;
  grid.first[1] = 4;
  grid.first[2] = 10;
  grid.cell[3] = 80;
  grid.cell[4] = 95;
  grid.cell[5] = 110;
  struct Row {
    // axes gives the crystal axis, 1 to 3, along which the file's columns, rows and sections run.
    // The reader must bring all the orders back to x fastest, then y, then z.
    const char* name;
    bool little;
    int axes[3];
  } rows[] = {
      {"xyz_le.ccp4", true, {1, 2, 3}},  {"xyz_be.ccp4", false, {1, 2, 3}}, {"yxz_le.ccp4", true, {2, 1, 3}},
      {"yxz_be.ccp4", false, {2, 1, 3}}, {"zxy_le.ccp4", true, {3, 1, 2}},  {"zxy_be.ccp4", false, {3, 1, 2}},
  };
  std::vector<std::string> paths;
  for (const Row& row : rows) {
    Ccp4Options options;
    options.little = row.little;
    for (int k = 0; k < 3; ++k) options.axes[k] = row.axes[k];
    paths.push_back(box.Write(row.name, Ccp4Bytes(grid, options)));
  }
  // Besides the files built here, one map written by gemmi itself and one stored map are read, so
  // that an error shared by the test's own writer and the reader cannot hide.
  std::string written = box.root + "/gemmi_written.ccp4";
  std::string output;
  if (!RunMapScript({"write", written}, output)) FAIL() << "the gemmi map script failed (python3-gemmi, installed by ./test.sh)";
  paths.push_back(written);
  paths.push_back(std::string(TALMA_SHARED_DIR) + "/data/maps/5i55_tiny.ccp4");
  std::vector<std::string> args = {"dump"};
  // The dump lists the maps in the order of these arguments, and the loop below pairs the two
  // lists by index alone.
  args.insert(args.end(), paths.begin(), paths.end());
  ASSERT_TRUE(RunMapScript(args, output));
  const std::vector<GemmiMap> gemmi = ParseDump(output);
  ASSERT_EQ(gemmi.size(), paths.size());

  for (size_t m = 0; m < paths.size(); ++m) {
    SCOPED_TRACE(paths[m]);
    ClearAlertLog();
    // The reader fills the slot named by gCurrentMap, so each file replaces the one before it in
    // slot 0.
    gCurrentMap = 0;
    ASSERT_EQ(ReadCcp4Map(paths[m]), 0);
    EXPECT_TRUE(AlertLog().empty());
    const MapSlot& slot = gMapSlots[0];
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(slot.cell[k], gemmi[m].cell[k], 1e-4);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(slot.first[k], gemmi[m].first[k]);
      EXPECT_EQ(slot.extent[k], gemmi[m].extent[k]);
      // last is inclusive: a start of -3 with 7 points ends at 3.
      EXPECT_EQ(slot.last[k], slot.first[k] + slot.extent[k] - 1);
    }
    EXPECT_FLOAT_EQ(slot.sigma, static_cast<float>(gemmi[m].arms));
    ASSERT_EQ(slot.data.size(), gemmi[m].values.size());
    // Values are compared exactly, since swapping bytes and reordering axes must not alter a
    // single bit. Counting the differences gives one message instead of hundreds. A NaN would
    // count as different even from another NaN.
    size_t differing = 0;
    for (size_t i = 0; i < slot.data.size(); ++i)
      if (slot.data[i] != gemmi[m].values[i]) ++differing;
    EXPECT_EQ(differing, 0u) << "grid values that differ from gemmi's";
    EXPECT_EQ(slot.kind, 0);
    // A density map starts with the default contour level.
    EXPECT_FLOAT_EQ(slot.level1, gDefaultLevel1);
  }
}

// Maps of more than 8 MB are read in several blocks of sections: every
// value lands in its place across the block boundaries, whichever the
// axis order and byte order.
TEST_F(MapReadersTest, Ccp4MapsOfSeveralReadBlocks) {
  MapSandbox box("ccp4_blocks");
  // 40 x 300 x 200 points of 4 bytes make 9,600,000 bytes, enough to need a second block.
  const TestGrid grid = PatternGrid(40, 300, 200);  // 9.6 MB of values
  struct Row {
    const char* name;
    bool little;
    // With the axes permuted, a block of file sections no longer covers a run of z layers in the
    // slot, so each value's place has to be worked out from all three indices.
    int axes[3];
  } rows[] = {{"xyz_be.ccp4", false, {1, 2, 3}}, {"yxz_le.ccp4", true, {2, 1, 3}}, {"zxy_be.ccp4", false, {3, 1, 2}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ccp4Options options;
    options.little = row.little;
    for (int k = 0; k < 3; ++k) options.axes[k] = row.axes[k];
    gCurrentMap = 0;
    ASSERT_EQ(ReadCcp4Map(box.Write(row.name, Ccp4Bytes(grid, options))), 0);
    const MapSlot& slot = gMapSlots[0];
    for (int k = 0; k < 3; ++k) EXPECT_EQ(slot.extent[k], grid.extent[k]);
    ASSERT_EQ(slot.data.size(), grid.values.size());
    size_t differing = 0;
    // The comparison adds 1 for each value that differs and 0 otherwise.
    for (size_t i = 0; i < slot.data.size(); ++i) differing += slot.data[i] != grid.values[i];
    EXPECT_EQ(differing, 0u);
  }
}

TEST_F(MapReadersTest, NonOrthogonalGridPointsLieWhereGemmiPutsThem) {
  const std::string fixture = std::string(TALMA_SHARED_DIR) + "/data/maps/5i55_tiny.ccp4";
  ASSERT_EQ(ReadCcp4Map(fixture), 0);
  const MapSlot& slot = gMapSlots[0];
  // The step vectors are derived from the cell and grid just read, so this must follow the read
  // and come before CellStepA, B and C are used.
  ComputeCellVectors();
  // The two opposite corners and one mixed point. The mixed one moves the three axes by different
  // amounts, so an error in a single step vector cannot cancel out.
  const int32_t points[][3] = {{slot.first[0], slot.first[1], slot.first[2]},
                               {slot.last[0], slot.last[1], slot.last[2]},
                               {slot.first[0] + 2, slot.last[1], slot.first[2] + 5}};
  std::vector<std::string> args = {"place", fixture};
  for (const auto& p : points)
    for (int k = 0; k < 3; ++k) args.push_back(std::to_string(p[k]));
  std::string output;
  if (!RunMapScript(args, output)) FAIL() << "the gemmi map script failed (python3-gemmi, installed by ./test.sh)";
  std::istringstream in(output);
  for (const auto& p : points) {
    double want[3];
    ASSERT_TRUE(in >> want[0] >> want[1] >> want[2]);
    // In a skewed cell an index along one axis can shift more than one Cartesian coordinate, so
    // the place is the sum of the three step vectors, each times its own index.
    const Point3 ours = CellStepA() * p[0] + CellStepB() * p[1] + CellStepC() * p[2];
    EXPECT_NEAR(ours.x, want[0], 1e-4);
    EXPECT_NEAR(ours.y, want[1], 1e-4);
    EXPECT_NEAR(ours.z, want[2], 1e-4);
  }
}

TEST_F(MapReadersTest, Ccp4SpaceGroupGoesToALayerWithoutOne) {
  MapSandbox box("ccp4_group");
  // A last layer of 0 means that one layer exists, and space group 0 means that it has none yet.
  gLastLayer = 0;
  gCurrentLayer = 0;
  gLayer[0].spaceGroup = 0;
  Ccp4Options options;
  options.spaceGroup = 19;
  const std::string path = box.Write("p212121.ccp4", Ccp4Bytes(PatternGrid(4, 4, 4), options));
  ASSERT_EQ(ReadCcp4Map(path), 0);
  EXPECT_EQ(gLayer[0].spaceGroup, 19);
  EXPECT_TRUE(AlertLog().empty());
  // The layer now holds group 19 from the first map, so a map of group 4 disagrees with it. The
  // map is still read, with a single warning.
  options.spaceGroup = 4;
  const std::string other = box.Write("p21.ccp4", Ccp4Bytes(PatternGrid(4, 4, 4), options));
  ASSERT_EQ(ReadCcp4Map(other), 0) << "a different space group only warns";
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, kCcp4SpaceGroupText);
  // Back to no layers, as -1 stands for an empty list.
  gLastLayer = -1;
}

TEST_F(MapReadersTest, ArmsThatIsNoSigmaIsComputedFromTheGrid) {
  MapSandbox box("ccp4_arms");
  TestGrid grid = PatternGrid(2, 2, 1);
  // The mean is 2.5 and the squared deviations add up to 5, so the sample deviation is sqrt(5 / 3)
  // = 1.2909944.
  grid.values = {1, 2, 3, 4};
  // NaN is tried beside 0 and a negative value because it fails ordered comparisons: a test for
  // "not above 0" and one for "0 or below" treat it differently.
  for (float arms : {0.0f, -1.0f, NAN}) {
    Ccp4Options options;
    options.arms = arms;
    ASSERT_EQ(ReadCcp4Map(box.Write("arms.ccp4", Ccp4Bytes(grid, options))), 0);
    EXPECT_FLOAT_EQ(gMapSlots[0].sigma, 1.2909944f) << "ARMS " << arms;
  }
}

TEST_F(MapReadersTest, MapSigmaIsTheSampleDeviation) {
  // The divisor is the count less one, so a single value would divide by zero and must give 0, as
  // an empty grid does. A NaN is left out of both sum and count: 1 and 3 have mean 2 and deviation
  // sqrt(2 / 1) = 1.4142135.
  struct Row {
    std::vector<float> values;
    float sigma;
  } rows[] = {{{1, 2, 3, 4}, 1.2909944f}, {{5}, 0.0f}, {{}, 0.0f}, {{2, 2, 2}, 0.0f}, {{1, NAN, 3}, 1.4142135f}};
  for (const Row& row : rows) {
    // Slot 2 is used to show that the function works on the slot it is given.
    MapSlot& slot = gMapSlots[2];
    slot.data = row.values;
    // The extents are set to match the data, since they describe the same grid as the vector does.
    slot.extent[0] = static_cast<int32_t>(row.values.size());
    slot.extent[1] = slot.extent[2] = 1;
    EXPECT_FLOAT_EQ(ComputeMapSigma(2), row.sigma);
  }
}

TEST_F(MapReadersTest, Dn6BricksSizesAndDensities) {
  MapSandbox box("dn6");
  // 10 points along x: two bricks, the second holding two used cells.
  TestGrid grid = PatternGrid(10, 8, 9);
  // At prod 200 one byte step is worth half a unit, so values rounded to halves survive the trip
  // through bytes and can be compared closely.
  for (float& v : grid.values) v = std::round(v * 2) / 2;  // what bytes at prod 200 hold
  grid.first[0] = -4;
  const std::string bytes = Dn6Bytes(grid, 200, 100);
  // A 512-byte header and then bricks of 8 x 8 x 8 bytes: 10 points need two bricks, 8 need one
  // and 9 need two, so 512 + 4 x 512 = 2560.
  ASSERT_EQ(bytes.size(), 512u + 512u * 2 * 1 * 2);
  MemoryMapInput bricks(bytes);
  ASSERT_EQ(ReadDn6MapFrom(bricks, "/x/map.dn6", static_cast<int64_t>(bytes.size())), 0);
  const MapSlot& slot = gMapSlots[0];
  // The slot takes the file's name without its folder.
  EXPECT_EQ(slot.name, "map.dn6");
  EXPECT_EQ(slot.first[0], -4);
  // Ten points starting at -4 end at 5, and a 20 A edge over ten intervals gives the 2 A step
  // checked below.
  EXPECT_EQ(slot.last[0], 5);
  ASSERT_EQ(slot.data.size(), grid.values.size());
  for (size_t i = 0; i < grid.values.size(); ++i) ASSERT_NEAR(slot.data[i], grid.values[i], 1e-5) << i;
  EXPECT_DOUBLE_EQ(slot.cell[0], 20);
  EXPECT_DOUBLE_EQ(slot.spacing[0], 2);

  // A byte equal to plus is 0; one above it is 1 at prod 100.
  TestGrid small = PatternGrid(8, 8, 8);
  for (float& v : small.values) v = 0;
  // One single point is set, at a different index on each axis, so that a swap of axes inside a
  // brick would move it.
  small.at(1, 2, 3) = 1;
  const std::string exact = Dn6Bytes(small, 100, 50);
  struct Row {
    size_t size;
    int result;
    size_t alerts;
    const char* alert;
  } rows[] = {{exact.size(), 0, 0, ""},
              {exact.size() - 1, 1, 1, kDn6BadSizeText},
              {exact.size() + 1, 0, 1, kDn6LargerText}};
  for (const Row& row : rows) {
    ClearAlertLog();
    std::string sized = exact;
    // Resizing either cuts the last byte or adds a zero at the end.
    sized.resize(row.size, '\0');
    MemoryMapInput input(sized);
    EXPECT_EQ(ReadDn6MapFrom(input, "m.dn6", static_cast<int64_t>(sized.size())), row.result) << row.size;
    ASSERT_EQ(AlertLog().size(), row.alerts);
    if (row.alerts) {
      EXPECT_EQ(AlertLog()[0].text, row.alert);
    }
    if (row.result == 0) {
      EXPECT_FLOAT_EQ(gMapSlots[0].data[0], 0.0f);
      // Point (1, 2, 3) with x fastest: (3 x 8 + 2) x 8 + 1 = 209.
      EXPECT_FLOAT_EQ(gMapSlots[0].data[(3 * 8 + 2) * 8 + 1], 1.0f);
    } else {
      // A refused file must leave no partly filled grid in the slot.
      EXPECT_TRUE(gMapSlots[0].data.empty());
    }
  }
}

TEST_F(MapReadersTest, XplorSectionsAndModeLine) {
  // 13 values a section: two full lines and one of a single value.
  TestGrid grid = PatternGrid(13, 1, 3);
  // A start below zero checks that the sign of the section range is kept: three sections from -1
  // end at 1.
  grid.first[2] = -1;
  const std::string text = XplorText(grid);
  MemoryMapInput input(text);
  ASSERT_EQ(ReadXplorMapFrom(input, "map.xplor"), 0);
  const MapSlot& slot = gMapSlots[0];
  EXPECT_EQ(slot.first[2], -1);
  EXPECT_EQ(slot.last[2], 1);
  ASSERT_EQ(slot.data.size(), grid.values.size());
  for (size_t i = 0; i < grid.values.size(); ++i) EXPECT_NEAR(slot.data[i], grid.values[i], 1e-5);
  // The slot's sigma must agree with the one computed from the grid that was read.
  EXPECT_NEAR(slot.sigma, ComputeMapSigma(0), 1e-7);
  // CR LF line ends read the same.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  MemoryMapInput crlfInput(crlf);
  ASSERT_EQ(ReadXplorMapFrom(crlfInput, "map.xplor"), 0);
  // Value 12 is the last of the first section and stands alone on its line after two lines of six,
  // so a carriage return that was not skipped would show here or in the section that follows.
  EXPECT_NEAR(gMapSlots[0].data[12], grid.values[12], 1e-5);
  // The mode word must match exactly: a trailing blank is refused just as another axis order is.
  for (const char* mode : {"ZYX ", "XYZ"}) {
    ClearAlertLog();
    const std::string text = XplorText(grid, mode);
    MemoryMapInput bad(text);
    EXPECT_EQ(ReadXplorMapFrom(bad, "map.xplor"), 1);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, kXplorModeText);
  }
}

TEST_F(MapReadersTest, DelphiLayoutsByteOrdersAndPlacement) {
  const float centre[3] = {20, 20, 20};
  // The fixed layout: 65 points, no size field, exactly 1098662 bytes.
  std::vector<float> values(65 * 65 * 65);
  // The values run from -3 to 3 over and over, so a shift by a few points changes what is read.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 7) - 3;
  const std::string fixed = DelphiBytes(65, values, 2.0f, centre, false);
  // The 65 x 65 x 65 floats take 1,098,500 bytes; the other 162 are labels, record marks and the
  // scale and centre.
  ASSERT_EQ(fixed.size(), 1098662u);
  MemoryMapInput input(fixed);
  ASSERT_EQ(ReadDelphiMapFrom(input, "phimap.grd"), 0);
  const MapSlot& slot = gMapSlots[0];
  // Kind 1 marks the fixed layout and kind 2 the sized one.
  EXPECT_EQ(slot.kind, 1);
  for (int k = 0; k < 3; ++k) {
    // File point 0 lies at 20 - 32 / 2 = 4 A: grid index 8 at 0.5 A a step.
    EXPECT_EQ(slot.first[k], 8);
    // 65 points from index 8 end at 72. The 64 steps of 0.5 A between them give the 32 A cell
    // edge.
    EXPECT_EQ(slot.last[k], 72);
    EXPECT_DOUBLE_EQ(slot.spacing[k], 0.5);
    EXPECT_DOUBLE_EQ(slot.cell[k], 32);
    EXPECT_DOUBLE_EQ(slot.originShift[k], 0);
  }
  EXPECT_EQ(slot.data[100], values[100]);
  // A potential map opens with two levels of opposite sign instead of the density default.
  EXPECT_FLOAT_EQ(slot.level1, 1.6f);
  EXPECT_FLOAT_EQ(slot.level2, -1.6f);
  EXPECT_EQ(slot.region, 0);
  EXPECT_EQ(slot.level2Color.red, 65535);

  // The sized layout in either byte order; a centre off the grid keeps the
  // rest of a step as the origin shift.
  const float offCentre[3] = {1.3f, -2.7f, 0.0f};
  std::vector<float> small(5 * 5 * 5);
  // Each value equals its own index, so a wrong byte order or offset is seen at once.
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<float>(i);
  for (bool little : {false, true}) {
    const std::string bytes = DelphiBytes(5, small, 2.0f, offCentre, true, little);
    MemoryMapInput sized(bytes);
    ASSERT_EQ(ReadDelphiMapFrom(sized, "phimap"), 0) << little;
    EXPECT_EQ(gMapSlots[0].kind, 2);
    EXPECT_EQ(gMapSlots[0].data[37], 37.0f);
    for (int k = 0; k < 3; ++k) {
      // Five points at 2 points per A span 2 A, so the first lies 1 A below the centre: on x at
      // 1.3 - 1 = 0.3 A.
      const double filePointZero = offCentre[k] - 2.0 / 2.0;
      EXPECT_NEAR(gMapSlots[0].first[k] * gMapSlots[0].spacing[k] + gMapSlots[0].originShift[k], filePointZero, 1e-6);
      // The start is rounded to the nearest grid step, so the shift never exceeds half of one. On
      // x, 0.3 A becomes index 1 at 0.5 A with a shift of -0.2 A.
      EXPECT_LE(std::fabs(gMapSlots[0].originShift[k]), 0.25 + 1e-9);
    }
  }
  // A fixed-size file whose label is not where the fixed layout has it is
  // tried as the sized layout (and refused here).
  std::string moved = fixed;
  moved[fixed.size() - 43] = 'E';
  MemoryMapInput movedInput(moved);
  ClearAlertLog();
  EXPECT_EQ(ReadDelphiMapFrom(movedInput, "phimap"), 1);
  EXPECT_EQ(AlertLog().size(), 1u);
}

// gemmi's density of ubiquitin over the model box, written placed by its
// start words and again with start words 0 and the position in ORIGIN (as
// electron-microscopy maps are written): both forms put every grid point at
// the same place, and the highest density sits on an atom of the model.
TEST_F(MapReadersTest, MapPlacedByItsOriginWordsLandsOnItsAtoms) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // folder.
  MapSandbox box("origin_" + std::to_string(::getpid()));
  const std::string pdb = std::string(TALMA_SHARED_DIR) + "/data/structures/1ubq.pdb";
  const std::string startMap = box.root + "/start.ccp4", originMap = box.root + "/origin.mrc";
  std::string output;
  if (!RunMapScript({"origin_pair", pdb, startMap, originMap}, output)) FAIL() << "the gemmi map script failed (python3-gemmi, installed by ./test.sh)";
  // The atoms go into layer 0 and supply the positions at which the density is read.
  ASSERT_GE(LoadPdbAtoms(0, pdb), 600);
  gCurrentLayer = 0;
  const std::string paths[2] = {startMap, originMap};
  // Position in A of the first grid point, for each form of the file and each axis. The index and
  // the shift may differ between the forms; only their sum has to agree.
  double cornerPlace[2][3];
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(paths[form]);
    ASSERT_EQ(ReadCcp4Map(paths[form]), 0);
    const MapSlot& slot = gMapSlots[0];
    // 1ubq's cell is orthogonal: each axis on its own.
    for (int k = 0; k < 3; ++k) cornerPlace[form][k] = slot.first[k] * slot.spacing[k] + slot.originShift[k];
    // The density at the grid point nearest each atom of the model (the
    // atoms all lie inside the box): on the atoms, well above the map's
    // sigma; a map placed at the cell origin reads near-zero there.
    double sum = 0;
    int atoms = 0;
    for (const auto& g : gLayer[0].groups)
      for (int a = 0; a < g->atomCount; ++a) {
        const double* q = g->atom(a);
        int64_t index[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
          // This undoes the placement: take off the shift, divide by the step, round to the
          // nearest grid point, then count from the first index of the box.
          index[k] = std::llround((q[k] - slot.originShift[k]) / slot.spacing[k]) - slot.first[k];
          inside = inside && index[k] >= 0 && index[k] < slot.extent[k];
        }
        // This stops the test before the index is used, since a negative one would turn into a
        // huge offset when cast to size_t.
        ASSERT_TRUE(inside) << "atom at " << q[0] << " " << q[1] << " " << q[2];
        sum += slot.data[static_cast<size_t>((index[2] * slot.extent[1] + index[1]) * slot.extent[0] + index[0])];
        ++atoms;
      }
    // The mean over the atoms is used because single atoms can have weak density; a misplaced map
    // would bring the mean down.
    EXPECT_GT(sum / atoms, 2.0 * slot.sigma) << "mean density on the atoms";
  }
  // Both forms describe one map, so their corners must meet to within a thousandth of an A.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(cornerPlace[1][k], cornerPlace[0][k], 1e-3) << "axis " << k;
}

TEST_F(MapReadersTest, DensityMapReadIntoAVacatedSlotIsADensityMap) {
  MapSandbox box("vacated");
  // These are values a DelPhi map leaves behind. A reader that set only its own fields would let
  // the density map be treated as a shifted potential.
  gMapSlots[0].kind = 2;
  gMapSlots[0].originShift[1] = 0.3;
  ASSERT_EQ(ReadCcp4Map(box.Write("m.ccp4", Ccp4Bytes(PatternGrid(3, 3, 3)))), 0);
  EXPECT_EQ(gMapSlots[0].kind, 0);
  EXPECT_EQ(gMapSlots[0].originShift[1], 0);
}

TEST_F(MapReadersTest, CancelInTheContourSettingsAbandonsTheMap) {
  MapSandbox box("cancel");
  // A return of 1 from the contour dialog means Cancel.
  gMapsHooks.RunMapContourDialog = [] { return 1; };
  const std::string paths[] = {box.Write("m.ccp4", Ccp4Bytes(PatternGrid(3, 3, 3))),
                               box.Write("m.dn6", Dn6Bytes(PatternGrid(8, 8, 8), 100, 50)),
                               box.Write("m.xplor", XplorText(PatternGrid(3, 3, 3)))};
  // The letters pair with the paths by index: 4 is CCP4, d is DN6 and M is X-PLOR.
  const char kinds[] = {'4', 'd', 'M'};
  for (int i = 0; i < 3; ++i) {
    // The opener takes the path from this global and only the kind and size as arguments.
    gPath = paths[i];
    // By the time the dialog runs the file has been found good, so cancelling has to give up the
    // slot as a failed read does.
    EXPECT_EQ(OpenMapFileIntoNextSlot(kinds[i], static_cast<int64_t>(std::filesystem::file_size(paths[i]))), 1);
    EXPECT_EQ(gMapCount, 0);
    EXPECT_TRUE(gMapSlots[0].data.empty());
  }
  EXPECT_TRUE(AlertLog().empty()) << "Cancel says nothing";
}

// Every broken file: one alert, no slot counted, no grid left.
TEST_F(MapReadersTest, BrokenFilesGiveOneAlertEach) {
  MapSandbox box("broken");
  const TestGrid grid = PatternGrid(4, 5, 6);
  // Builds the bytes of the good grid with one change to the default options, so each row is
  // broken in one respect.
  auto ccp4 = [&](auto change) {
    Ccp4Options o;
    change(o);
    return Ccp4Bytes(grid, o);
  };
  // Works on a copy, so the shared grid stays good for the other rows.
  auto cell = [&](double a, double alpha, double beta, double gamma) {
    TestGrid g = grid;
    g.cell[0] = a;
    g.cell[3] = alpha;
    g.cell[4] = beta;
    g.cell[5] = gamma;
    return g;
  };
  const std::string good = Ccp4Bytes(grid);
  // One byte less than the 1024 of a full header.
  std::string noWords = good.substr(0, 1023);
  std::string bigHeader = good;
  // The low byte of the first word: 4 columns become 127, and 127 x 5 x 6 floats are far more than
  // the file holds.
  bigHeader[0] = 0x7F;  // NC far beyond the file
  std::string hugeSymmetry = good;
  // Adding even the header's 1024 bytes to this count would overflow a signed 32-bit sum, so the
  // size check has to be made in a wider type.
  hugeSymmetry[92] = static_cast<char>(0xF0);  // NSYMBT 0x7FFFFFF0
  hugeSymmetry[93] = hugeSymmetry[94] = static_cast<char>(0xFF);
  hugeSymmetry[95] = 0x7F;
  const float centre[3] = {0, 0, 0};
  std::string delphi = DelphiBytes(3, std::vector<float>(27, 1.0f), 1.0f, centre, true);
  std::string delphiShort = delphi;
  // Taking four bytes out of the middle leaves a length that no longer fits the stated number of
  // points.
  delphiShort.erase(120, 4);
  // The scale is in points per A, so 0 would leave the grid step without a finite value.
  const std::string delphiZero = DelphiBytes(3, std::vector<float>(27, 1.0f), 0.0f, centre, true);
  // One point has no interval, so there is no cell edge to work out.
  std::string delphiN1 = DelphiBytes(1, std::vector<float>(1, 1.0f), 1.0f, centre, true);
  std::string xplor = XplorText(grid);
  // Dropping the last 60 characters cuts into the values of the final section.
  std::string xplorShort = xplor.substr(0, xplor.size() - 60);
  std::string xplorGarbage = xplor;
  // Thirteen characters on from the mode word lie past the first section's number line, in the
  // first value.
  xplorGarbage.replace(xplorGarbage.find("ZYX\n") + 13, 3, "abc");
  std::string xplorGrid = xplor;
  // Two lines of 72 characters and their line ends, the grid and the cell, come before the mode
  // word, so 146 back is the first field of the grid line.
  xplorGrid.replace(xplorGrid.find("ZYX\n") - 146, 8, "      xx");  // NA of the grid line
  TestGrid flat = grid;
  // A grid step is the edge divided by the intervals, so 0 has to be refused before that division.
  flat.intervals[1] = 0;
  std::string dn6Short = Dn6Bytes(PatternGrid(8, 8, 8), 100, 50).substr(0, 300);
  TestGrid dn6Grid = PatternGrid(8, 8, 8);
  std::string dn6NoScale = Dn6Bytes(dn6Grid, 100, 50);
  // Two zero bytes clear the header word by which the cell's edges and angles are scaled.
  dn6NoScale[34] = dn6NoScale[35] = 0;
  std::string dn6NoProd = Dn6Bytes(dn6Grid, 100, 50);
  // Clears the density scale, which is a divisor when bytes are turned into values.
  dn6NoProd[30] = dn6NoProd[31] = 0;

  // kind is the letter given to the opener, so each row also passes through the choice of reader.
  // Among the cells, three angles of 120 degrees add up to 360: the axes lie in one plane and the
  // volume is 0, although each angle alone is possible.
  struct Row {
    const char* what;
    char kind;
    std::string bytes;
    const char* alert;
  } rows[] = {
      {"empty CCP4", '4', "", kCcp4ModeText},
      {"CCP4 cut inside its header", '4', noWords, kCcp4ModeText},
      {"CCP4 cut inside its grid", '4', good.substr(0, good.size() - 4), kCcp4TruncatedText},
      {"CCP4 mode 0", '4', ccp4([](Ccp4Options& o) { o.mode = 0; }), kCcp4ModeText},
      {"CCP4 without a stamp, mode 1", '4', ccp4([](Ccp4Options& o) { o.mode = 1; o.stamp = false; }), kCcp4ModeText},
      {"CCP4 without the MAP tag", '4', ccp4([](Ccp4Options& o) { o.tag = false; }), kCcp4TagText},
      {"CCP4 axes 1 1 3", '4', ccp4([](Ccp4Options& o) { o.axes[1] = 1; }), kCcp4BadAxesText},
      {"CCP4 axes 0 2 3", '4', ccp4([](Ccp4Options& o) { o.axes[0] = 0; }), kCcp4BadAxesText},
      {"CCP4 axes ZYX", '4', ccp4([](Ccp4Options& o) { o.axes[0] = 3; o.axes[2] = 1; }), kCcp4AxisOrderText},
      {"CCP4 axes XZY", '4', ccp4([](Ccp4Options& o) { o.axes[1] = 3; o.axes[2] = 2; }), kCcp4AxisOrderText},
      {"CCP4 sizes beyond the file", '4', bigHeader, kCcp4TruncatedText},
      {"CCP4 symmetry bytes beyond the file", '4', hugeSymmetry, kCcp4TruncatedText},
      {"CCP4 cell edge 0", '4', Ccp4Bytes(cell(0, 90, 90, 90)), kMapBadCellText},
      {"CCP4 angle 190", '4', Ccp4Bytes(cell(20, 190, 90, 90)), kMapBadCellText},
      {"CCP4 cell of no volume", '4', Ccp4Bytes(cell(20, 120, 120, 120)), kMapBadCellText},
      {"CCP4 0 intervals", '4', Ccp4Bytes(flat), kMapBadCellText},
      {"empty DN6", 'd', "", kDn6BadSizeText},
      {"DN6 shorter than its header", 'd', dn6Short, kDn6BadSizeText},
      {"DN6 cell scale 0", 'd', dn6NoScale, kMapBadCellText},
      {"DN6 density scale 0", 'd', dn6NoProd, kDn6BadScaleText},
      {"empty X-PLOR", 'M', "", kXplorGridText},
      {"X-PLOR bad grid line", 'M', xplorGrid, kXplorGridText},
      {"X-PLOR short last section", 'M', xplorShort, kXplorTruncatedText},
      {"X-PLOR value that is no number", 'M', xplorGarbage, kXplorTruncatedText},
      {"X-PLOR cell edge 0", 'M', XplorText(cell(0, 90, 90, 90)), kMapBadCellText},
      {"empty DelPhi", 'g', "", kDelphiText},
      {"DelPhi four bytes short", 'g', delphiShort, kDelphiText},
      {"DelPhi scale 0", 'g', delphiZero, kDelphiText},
      {"DelPhi of one point", 'g', delphiN1, kDelphiText},
      {"DelPhi that is a CCP4 map", 'g', good, kDelphiText},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClearAlertLog();
    gPath = box.Write("broken", row.bytes);
    // Because the count stays 0, each row is read into slot 0 again, and a grid left there by one
    // row would be caught by the check below.
    EXPECT_EQ(OpenMapFileIntoNextSlot(row.kind, static_cast<int64_t>(row.bytes.size())), 1);
    EXPECT_EQ(gMapCount, 0);
    EXPECT_TRUE(gMapSlots[0].data.empty());
    // Exactly one alert: the reader that finds the fault reports it, and the opener must not add a
    // second.
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, row.alert);
  }
}

}  // namespace
