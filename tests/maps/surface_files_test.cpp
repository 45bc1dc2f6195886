// Surfaces from files and what goes onto them: MSMS pairs (and the
// lysozyme surface Debian's apbs-data ships), GRASP files of either byte
// order, the program's own surface and potential files round trip, broken
// variants of each, vertex owners, map values on a surface and
// triangulated potential maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "maps/cavities.h"
#include "maps/map_readers.h"
#include "maps/surface_files.h"
#include "maps/triangulate_map.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/layer_lifecycle.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_map_files.h"
#include "toolbox/quickdraw.h"

namespace fs = std::filesystem;

namespace {

// Exercises the surface readers and writers, and the steps that tie a surface to atoms or map
// values, on layer 0. The fixture gives a test clean global state, its own folder and two one-atom
// groups, which the owner and map-level checks refer to by index. A test builds bytes or files,
// calls the code, then inspects gLayer, gMapSlots and the alert log. These are shared globals, so
// the log is cleared before a call whose alerts are counted. The tables of bad input expect an
// error code, one exact alert text and an empty surface or slot.
class SurfaceFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetMapState();
    // The running test's name becomes the folder name, so tests of this fixture do not share
    // files.
    box_ = std::make_unique<MapSandbox>(std::string("surface_files_") +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    gTempDir = box_->root;
    // Follows the reset, which closes all layers. Group 0 is a carbon at the origin, group 1 an
    // oxygen 1.5 along x.
    MakeAtomLayer(0, {{{0, 0, 0, kElementC}}, {{1.5, 0, 0, kElementO}}});
  }
  void TearDown() override {
    ResetMapState();
    box_.reset();
  }
  std::unique_ptr<MapSandbox> box_;
};

// A tetrahedron around the layer's atoms: 4 vertices, 4 faces.
const char* kMsmsVertices =
    "# MSMS solvent excluded surface vertices for test\n"
    "#vertex #sphere density probe_r\n"
    "      4       2  1.00  1.50\n"
    "    1.000    1.000    1.000    0.577    0.577    0.577       0       1  2\n"
    "   -1.000   -1.000    1.000   -0.577   -0.577    0.577       0       1  2\n"
    "   -1.000    1.000   -1.000   -0.577    0.577   -0.577       0       2  2\n"
    "    1.000   -1.000   -1.000    0.577   -0.577   -0.577       0       2  2\n";
const char* kMsmsFaces =
    "# MSMS solvent excluded surface faces for test\n"
    "#faces  #sphere density probe_r\n"
    "      4       2  1.00  1.50\n"
    "     1      2      3  3      1\n"
    "     1      4      2  3      1\n"
    "     1      3      4  3      1\n"
    "     2      4      3  3      1\n";

TEST_F(SurfaceFilesTest, MsmsPairsAndTheirBrokenVariants) {
  // A '.' in a folder name does not cut the path.
  fs::create_directories(box_->root + "/v1.2");
  // The returned path is not needed: the reader is given the .face path and finds the .vert file
  // beside it by name.
  box_->Write("v1.2/tetra.vert", kMsmsVertices);
  const std::string face = box_->Write("v1.2/tetra.face", kMsmsFaces);
  ASSERT_EQ(ReadMsmsSurface(0, face), 0);
  EXPECT_EQ(gLayer[0].surfaceVertices.size(), 4u);
  ASSERT_EQ(gLayer[0].surfaceTriangles.size(), 4u);
  // Vertices count from 1 in the file and from 0 in the layer: the second face, 1 4 2, is stored
  // as 0, 3, 1.
  EXPECT_EQ(gLayer[0].surfaceTriangles[1].vertex[1], 3);
  EXPECT_FLOAT_EQ(gLayer[0].surfaceVertices[2].normal[1], 0.577f);

  std::string faces = kMsmsFaces;
  // The broken texts are cut or patched at fixed places. The two title lines take 82 characters,
  // so the vertex count 4 sits at offset 88, and seven nines over it and the blanks after it leave
  // the next number separate. Removing 60 characters ends the text inside the last 74-character
  // vertex line; removing 30 leaves one character of the last face line. The face patches change
  // the first index of the last face to 0 or 5, just outside 1 to 4.
  struct Row {
    const char* what;
    std::string vertices, faces;
    const char* alert;
  } rows[] = {
      {"wrong vertex header", std::string("# MSMS something else entirely......\n") + kMsmsVertices, kMsmsFaces,
       "No valid MSMS-Vertex file !"},
      {"empty vertex file", "", kMsmsFaces, "Can't read file"},
      {"vertices cut short", std::string(kMsmsVertices).substr(0, std::strlen(kMsmsVertices) - 60), kMsmsFaces,
       "The MSMS vertex file is truncated: it holds fewer vertices than it announces."},
      {"a vertex count the file cannot hold", std::string(kMsmsVertices).replace(88, 7, "9999999"), kMsmsFaces,
       "The MSMS vertex file is truncated: it holds fewer vertices than it announces."},
      {"wrong face header", kMsmsVertices, std::string("#") + kMsmsFaces, "No valid MSMS-FACE file format."},
      {"empty face file", kMsmsVertices, "", "Can't read FACE - file."},
      {"faces cut short", kMsmsVertices, faces.substr(0, faces.size() - 30),
       "The MSMS face file is truncated: it holds fewer faces than it announces."},
      {"vertex 0", kMsmsVertices, std::string(kMsmsFaces).replace(faces.find("     2      4"), 6, "     0"),
       "The MSMS face file names vertices its vertex file does not have."},
      {"faces of another surface", kMsmsVertices, std::string(kMsmsFaces).replace(faces.find("     2      4"), 6, "     5"),
       "The MSMS face file names vertices its vertex file does not have."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClearAlertLog();
    // Both files are rewritten for each row, so nothing of the previous variant remains.
    box_->Write("b.vert", row.vertices);
    EXPECT_EQ(ReadMsmsSurface(0, box_->Write("b.face", row.faces)), 1);
    // Layer 0 still holds the good tetrahedron when the first row runs, so this also shows that a
    // failed read does not leave the old surface behind.
    EXPECT_TRUE(gLayer[0].surfaceVertices.empty());
    EXPECT_TRUE(gLayer[0].surfaceTriangles.empty());
    // Stops the test here when the log is empty, since the next line indexes its first entry.
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, row.alert);
  }
  ClearAlertLog();
  // Neither file of the pair exists, and the alert expected is the one about the vertex file.
  EXPECT_EQ(ReadMsmsSurface(0, box_->root + "/missing.face"), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Can't open MSMS-VERTEX file. Please make sure file extensions are .face and .vert");
}

TEST_F(SurfaceFilesTest, LysozymeSurfaceOfApbsData) {
  const std::string dir = TALMA_SHARED_DIR "/data/examples/lys";
  // Fails rather than skips: the data set is a requirement of this test.
  if (!fs::exists(dir + "/geometry/Lys1.vert")) FAIL() << dir << "/geometry/Lys1.vert missing";
  // Puts the three MSMS header lines before the bare data. The announced count is the number of
  // newlines, which relies on one vertex or face per line and a newline after the last.
  auto withHeader = [](const std::string& path, const char* title) {
    std::ifstream in(path);
    std::stringstream body;
    body << in.rdbuf();
    const std::string text = body.str();
    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    return std::string(title) + " lys1\n#count\n" + std::to_string(lines) + " 0 1.0 1.4\n" + text;
  };
  box_->Write("Lys1.vert", withHeader(dir + "/geometry/Lys1.vert", "# MSMS solvent excluded surface vertices for"));
  const std::string face =
      box_->Write("Lys1.face", withHeader(dir + "/geometry/Lys1.face", "# MSMS solvent excluded surface faces for"));
  // The charges file as PDB atoms (element from the atom name's letter).
  std::ifstream pqr(dir + "/lys1_charges.pqr");
  std::string line, pdb;
  while (std::getline(pqr, line)) {
    if (line.rfind("ATOM", 0) != 0) continue;
    std::istringstream f(line);
    std::string atom, serial, name, residue, number;
    double x, y, z;
    f >> atom >> serial >> name >> residue >> number >> x >> y >> z;
    // Hydrogens are left out, so the layer holds the heavy atoms.
    if (name[0] == 'H') continue;
    char buffer[100];
    // The columns have to match what LoadPdbAtoms cuts out: coordinates from column 31 and the
    // element right-justified in 77 and 78. Using the first letter of the name turns CA into " C",
    // a carbon and not calcium.
    std::snprintf(buffer, sizeof buffer, "ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2c\n",
                  std::atoi(serial.c_str()), name.c_str(), residue.c_str(), std::atoi(number.c_str()), x, y, z,
                  name[0]);
    pdb += buffer;
  }
  // Replaces the fixture's two atoms. It comes before the surface is read because filling the
  // layer resets its record.
  LoadPdbAtoms(0, box_->Write("lys1.pdb", pdb));
  ASSERT_EQ(ReadMsmsSurface(0, face), 0);
  EXPECT_EQ(gLayer[0].surfaceVertices.size(), 7201u);
  // Fits one closed surface without handles, where the triangles number twice the vertices less
  // four: 2 x 7201 - 4 = 14398.
  EXPECT_EQ(gLayer[0].surfaceTriangles.size(), 14398u);
  ClearAlertLog();
  MapSurfaceToAtoms(0);
  EXPECT_TRUE(AlertLog().empty()) << "the surface covers lysozyme";
  ASSERT_TRUE(BuildCavityRecords(0));
  // The count is 0 although record 0 is filled: that record describes the outer surface, and inner
  // cavities would be counted beyond it.
  EXPECT_EQ(gLayer[0].cavityCount, 0);
  // One percent allows about 53 either way on the area and 159 on the volume.
  EXPECT_NEAR(gLayer[0].cavities[0].area, 5298, 0.01 * 5298);
  EXPECT_NEAR(gLayer[0].cavities[0].volume, 15940, 0.01 * 15940);
}

// GRASP bytes: records of 80 characters, then the data records.
// With `empty` it announces no vertices and no triangles.
std::string GraspBytes(bool little, bool potentials, int format = 2, bool empty = false) {
  std::string out;
  // Writes any 32-bit word in the chosen byte order; it serves for record lengths, float bits and
  // face indices alike.
  auto frame = [&](uint32_t n) {
    for (int b = 0; b < 4; ++b) out += static_cast<char>(little ? (n >> (8 * b)) & 0xFF : (n >> (24 - 8 * b)) & 0xFF);
  };
  // Padding to exactly 80 characters keeps the records the same size whatever the text, so files
  // with and without potentials agree in length up to the potentials.
  auto record = [&](std::string text) {
    text.resize(80, ' ');
    frame(80);
    out += text;
    frame(80);
  };
  // The byte length stands before and after the data, as in a Fortran unformatted record; an empty
  // list gives two zero words.
  auto floats = [&](const std::vector<float>& v) {
    frame(static_cast<uint32_t>(4 * v.size()));
    for (float f : v) {
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      frame(bits);
    }
    frame(static_cast<uint32_t>(4 * v.size()));
  };
  record("format=" + std::to_string(format));
  record("vertices,normals,triangles");
  record(potentials ? "potentials" : "");
  record(empty ? "    0    0   65 1.0" : "    4    4   65 1.0");
  record("0.0 0.0 0.0");
  if (empty) {
    // The four data records are still present but have length zero, so the record sequence stays
    // intact.
    for (int r = 0; r < 4; ++r) floats({});
    return out;
  }
  floats({1, 1, 1, -1, -1, 1, -1, 1, -1, 1, -1, -1});
  floats({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  floats({0.577f, 0.577f, 0.577f, -0.577f, -0.577f, 0.577f, -0.577f, 0.577f, -0.577f, 0.577f, -0.577f, -0.577f});
  const std::vector<uint32_t> faces = {1, 2, 3, 1, 4, 2, 1, 3, 4, 2, 4, 3};
  frame(48);
  for (uint32_t f : faces) frame(f);
  frame(48);
  // The lowest and highest values, -2.5 and 3.0, are the ones the reader's question has to quote.
  if (potentials) floats({-2.5f, 0.5f, 1.25f, 3.0f});
  return out;
}

TEST_F(SurfaceFilesTest, GraspFilesOfEitherByteOrder) {
  for (bool little : {false, true}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    const std::string plain = GraspBytes(little, false);
    MemoryMapInput input(plain);
    ClearAlertLog();
    ASSERT_EQ(ReadGraspSurfaceFrom(0, input), 0);
    EXPECT_TRUE(AlertLog().empty()) << "no question without potentials";
    ASSERT_EQ(gLayer[0].surfaceTriangles.size(), 4u);
    // The last face, 2 4 3, is stored as 1, 3, 2.
    EXPECT_EQ(gLayer[0].surfaceTriangles[3].vertex[2], 2);
    EXPECT_FLOAT_EQ(gLayer[0].surfaceVertices[1].position[0], -1);
    EXPECT_FLOAT_EQ(gLayer[0].surfaceVertices[3].normal[2], -0.577f);
    const std::string charged = GraspBytes(little, true);
    for (int answer : {1, 0}) {
      // Queued before the read, which asks its question while it runs: 1 accepts the potentials
      // and 0 declines them, leaving the vertex values at 0.
      QueueQuestionAnswers({answer});
      MemoryMapInput withPotentials(charged);
      ClearAlertLog();
      ASSERT_EQ(ReadGraspSurfaceFrom(0, withPotentials), 0);
      // The question itself is logged as an alert, so one entry is expected for either answer.
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text,
                "Note: This GRASP-File contains electrostatic potential. Min: -2.50 Max: 3.00  - Read it now?");
      EXPECT_FLOAT_EQ(gLayer[0].surfaceVertices[3].value, answer ? 3.0f : 0.0f);
    }
  }
  {
    SCOPED_TRACE("no vertices and no triangles");
    const std::string empty = GraspBytes(true, false, 2, true);
    MemoryMapInput input(empty);
    ClearAlertLog();
    // Zero vertices is a valid surface, not a truncated file: the read succeeds and the
    // tetrahedron of the previous read is gone.
    EXPECT_EQ(ReadGraspSurfaceFrom(0, input), 0);
    EXPECT_TRUE(gLayer[0].surfaceVertices.empty());
    EXPECT_TRUE(gLayer[0].surfaceTriangles.empty());
  }
  const std::string good = GraspBytes(false, false);
  std::string badIndex = good;
  // In big-endian order the lowest byte of the last index lies right before the 4-byte closing
  // length, hence five from the end.
  badIndex[badIndex.size() - 5] = 9;  // the last face's third vertex: 9
  // The cut at 600 falls in the normals: five framed text records take 440 bytes, positions and
  // zeros reach 552, and the normals end at 608. The file that announces potentials is cut to the
  // length of the one without them, so it stops right after the faces.
  struct Row {
    const char* what;
    std::string bytes;
    const char* alert;
  } rows[] = {
      {"format=1", GraspBytes(false, false, 1), "Sorry, file format not supported."},
      {"empty", "", "Sorry, file format not supported."},
      {"cut inside the normals", good.substr(0, 600), "This GRASP file is truncated: it holds fewer vertices or triangles than it announces."},
      {"potentials missing", GraspBytes(false, true).substr(0, good.size()),
       "This GRASP file is truncated: it holds fewer vertices or triangles than it announces."},
      {"a face naming vertex 9", badIndex, "This GRASP file names vertices it does not have."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClearAlertLog();
    MemoryMapInput input(row.bytes);
    EXPECT_EQ(ReadGraspSurfaceFrom(0, input), 1);
    EXPECT_TRUE(gLayer[0].surfaceVertices.empty());
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, row.alert);
  }
}

// A surface of n x n vertices on a plane with values.
void PlaneSurface(int layer, int n) {
  // Vertex j * n + i lies at x = 0.5 i, y = 0.5 j, z = 0.25, with its normal along +z. Any earlier
  // surface of the layer is dropped first.
  LayerRecord& L = gLayer[layer];
  L.surfaceVertices.clear();
  L.surfaceTriangles.clear();
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      SurfaceVertex v;
      v.position[0] = 0.5f * i;
      v.position[1] = 0.5f * j;
      v.position[2] = 0.25f;
      v.normal[2] = 1;
      v.value = static_cast<float>(i - j) / 4;
      L.surfaceVertices.push_back(v);
    }
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      // Each square gives two triangles, both counter-clockwise seen from +z. With n = 4 the first
      // square gives {0, 1, 4} and {1, 5, 4}; n = 6 makes 36 vertices and 50 triangles in all.
      const int32_t a = j * n + i;
      L.surfaceTriangles.push_back({{a, a + 1, a + n}, 0});
      L.surfaceTriangles.push_back({{a + 1, a + n + 1, a + n}, 0});
    }
}

TEST_F(SurfaceFilesTest, OwnSurfaceFilesRoundTrip) {
  PlaneSurface(0, 6);
  // Copies, because the layer's own lists are freed before the file is read back.
  const auto vertices = gLayer[0].surfaceVertices;
  const auto triangles = gLayer[0].surfaceTriangles;
  const std::string path = box_->root + "/plane.srf";
  ASSERT_EQ(WriteSurfaceFile(0, path), 0);
  // Without this the comparison could pass on the surface still in memory, even if the read did
  // nothing.
  FreeLayerSurface(0);
  ASSERT_EQ(ReadSurfaceFile(0, path), 0);
  ASSERT_EQ(gLayer[0].surfaceVertices.size(), vertices.size());
  ASSERT_EQ(gLayer[0].surfaceTriangles.size(), triangles.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    // Compares the 12 bytes of the three floats, so the round trip must be exact to the bit.
    EXPECT_EQ(std::memcmp(gLayer[0].surfaceVertices[i].position, vertices[i].position, 12), 0);
    EXPECT_EQ(gLayer[0].surfaceVertices[i].value, vertices[i].value);
  }
  for (size_t t = 0; t < triangles.size(); ++t)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(gLayer[0].surfaceTriangles[t].vertex[k], triangles[t].vertex[k]);

  // The same file from a machine of the other byte order: mark, floats
  // and 16-bit indices reversed.
  std::ifstream in(path, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string bytes = whole.str();
  // Each section marker is 21 characters long, and its data follows at once.
  const size_t triangleStart = bytes.find("-----TRIANGLES-------") + 21;
  std::string swapped = bytes;
  std::reverse(swapped.begin(), swapped.begin() + 4);
  // Reverses count items of size bytes one by one, in place, so offsets found in the untouched
  // bytes also hold for swapped.
  auto swapSection = [&](size_t from, size_t count, size_t size) {
    for (size_t i = 0; i < count; ++i) std::reverse(swapped.begin() + from + size * i, swapped.begin() + from + size * (i + 1));
  };
  const size_t nv = vertices.size(), nt = triangles.size();
  // Positions start at the fixed offset 300 and need no marker search; 36 vertices make 108
  // floats, 432 bytes.
  swapSection(300, 3 * nv, 4);
  swapSection(bytes.find("-------NORMALS-------") + 21, 3 * nv, 4);
  swapSection(bytes.find("-------CHARGES-------") + 21, nv, 4);
  // Indices are two bytes each, so they are reversed in pairs and not in fours like the floats.
  swapSection(triangleStart, 3 * nt, 2);
  MemoryMapInput other(swapped);
  ASSERT_EQ(ReadSurfaceFileFrom(0, other), 0);
  EXPECT_EQ(gLayer[0].surfaceVertices[7].value, vertices[7].value);
  // Triangle 5 is the second one of the third square, {3, 9, 8}, so the expected index is 8.
  EXPECT_EQ(gLayer[0].surfaceTriangles[5].vertex[2], triangles[5].vertex[2]) << "indices swapped too";

  // The replacements keep the length, so nothing else in the file moves: four bytes for the
  // byte-order mark, nine letters for nine. The mark is built with an explicit length because a
  // plain literal would end at its first zero byte.
  struct Row {
    const char* what;
    std::string bytes;
    const char* alert;
  } rows[] = {
      {"no byte-order mark", std::string("\x07\x00\x00\x00", 4) + bytes.substr(4), "File format not recognized. "},
      {"another file type", std::string(bytes).replace(bytes.find("Molecular"), 9, "Molecules"),
       "File format not recognized. "},
      {"cut in the triangles", bytes.substr(0, bytes.size() - 40), "Unexpected End Of File reached."},
      {"empty", "", "File format not recognized. "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClearAlertLog();
    MemoryMapInput input(row.bytes);
    EXPECT_NE(ReadSurfaceFileFrom(0, input), 0);
    EXPECT_TRUE(gLayer[0].surfaceVertices.empty());
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, row.alert);
  }
  // More vertices than 16-bit indices reach: refused, nothing written.
  PlaneSurface(0, 257);
  ClearAlertLog();
  const std::string big = box_->root + "/big.srf";
  EXPECT_EQ(WriteSurfaceFile(0, big), 1);
  EXPECT_FALSE(fs::exists(big));
  EXPECT_EQ(AlertLog().size(), 1u);
}

TEST_F(SurfaceFilesTest, OwnPotentialFilesRoundTripWithTheOriginShift) {
  const float centre[3] = {1.3f, -2.7f, 0.4f};
  std::vector<float> values(7 * 7 * 7);
  // Steps of one seventh from -20 up to about 28.86, so neighbouring points differ and a shifted
  // or reordered grid would show.
  for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) / 7.0f - 20;
  const std::string phi = DelphiBytes(7, values, 2.0f, centre, true);
  MemoryMapInput input(phi);
  ASSERT_EQ(ReadDelphiMapFrom(input, "a very long potential map name that goes on"), 0);
  // A copy, so later changes to slot 0 cannot alter the reference.
  const MapSlot written = gMapSlots[0];
  const std::string path = box_->root + "/pot.map";
  ASSERT_EQ(WritePotentialMapFile(0, path), 0);
  ASSERT_EQ(ReadPotentialMapFile(1, path), 0);
  const MapSlot& read = gMapSlots[1];
  // Grid values have to match exactly, while origin shift and spacing are compared with a small
  // tolerance.
  EXPECT_EQ(read.data, written.data);
  EXPECT_EQ(read.kind, 2);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(read.first[k], written.first[k]);
    EXPECT_EQ(read.extent[k], written.extent[k]);
    EXPECT_NEAR(read.originShift[k], written.originShift[k], 1e-5);
    EXPECT_NEAR(read.spacing[k], written.spacing[k], 1e-6);
  }
  EXPECT_EQ(read.name, "a") << "one word of the name";
  EXPECT_FLOAT_EQ(read.level2, -1.6f);

  std::ifstream in(path, std::ios::binary);
  std::stringstream whole;
  whole << in.rdbuf();
  const std::string bytes = whole.str();
  std::string swapped = bytes;
  std::reverse(swapped.begin(), swapped.begin() + 4);
  // The grid starts at byte 300 as 343 four-byte floats. The mark and the floats are reversed; the
  // text parameters read the same in either byte order and stay.
  for (size_t i = 0; i < values.size(); ++i) std::reverse(swapped.begin() + 300 + 4 * i, swapped.begin() + 304 + 4 * i);
  MemoryMapInput other(swapped);
  ASSERT_EQ(ReadPotentialMapFileFrom(2, other), 0);
  EXPECT_EQ(gMapSlots[2].data, written.data);

  std::string fewer = bytes;
  // 343 is 7 x 7 x 7; with 300 the announced points no longer agree with the extents.
  fewer.replace(fewer.find("NbGridPts     343"), 17, "NbGridPts     300");
  std::string wrongSize = bytes;
  wrongSize.replace(wrongSize.find("ByteSize      4"), 15, "ByteSize      8");
  // Starts behind the 14 characters of the marker line and moves past ten newlines, so the cut
  // leaves ten whole parameter lines and nothing of the eleventh.
  size_t tenLines = bytes.find("TALMA_PARAMS \n") + 14;
  for (int i = 0; i < 10; ++i) tenLines = bytes.find('\n', tenLines) + 1;
  std::string noParams = bytes;
  // Changing the last letter hides the marker without moving the bytes after it.
  noParams.replace(noParams.find("TALMA_PARAMS"), 12, "TALMA_PARAMZ");
  // The cut at 800 bytes leaves 125 of the 343 grid values, since (800 - 300) / 4 = 125.
  struct Row {
    const char* what;
    std::string bytes;
    const char* alert;
  } rows[] = {
      {"points that are not the extents'", fewer, "File format not recognized. "},
      {"8-byte values", wrongSize, "File format not recognized (Byte Order Problem?). "},
      {"no parameters", noParams, "File format not recognized. "},
      {"cut in the grid", bytes.substr(0, 800), "Unexpected End Of File reached."},
      {"cut after ten parameters", bytes.substr(0, tenLines), "Unexpected End Of File reached."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClearAlertLog();
    MemoryMapInput bad(row.bytes);
    EXPECT_NE(ReadPotentialMapFileFrom(3, bad), 0);
    // Slot 3 is untouched before this loop; a failed read must leave it without data and with kind
    // 0, so it still counts as empty.
    EXPECT_TRUE(gMapSlots[3].data.empty());
    EXPECT_EQ(gMapSlots[3].kind, 0);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, row.alert);
  }
}

TEST_F(SurfaceFilesTest, OwnersWarningsAndMapValues) {
  struct Row {
    const char* what;
    double shift;  // the plane moved away along z
    const char* alert;
  } rows[] = {
      {"on the atoms", 0, nullptr},
      {"far from the atoms", 100, "WARNING: This surface does pobably not belong to the currently active molecule."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    PlaneSurface(0, 4);
    // PlaneSurface rebuilds the plane for each row, so the shift does not add up.
    for (SurfaceVertex& v : gLayer[0].surfaceVertices) v.position[2] += static_cast<float>(row.shift);
    ClearAlertLog();
    MapSurfaceToAtoms(0);
    // A null alert stands for no warning at all.
    if (row.alert) {
      ASSERT_EQ(AlertLog().size(), 1u);
      EXPECT_EQ(AlertLog()[0].text, row.alert);
    } else {
      EXPECT_TRUE(AlertLog().empty());
    }
  }
  // Half matched: the milder warning. Vertex (1.5, y) is nearest the oxygen.
  PlaneSurface(0, 4);
  // Lifts the first two rows, 8 of the 16 vertices, far from both atoms; the other two rows stay
  // near them.
  for (size_t i = 0; i < 8; ++i) gLayer[0].surfaceVertices[i].position[2] = 50;
  ClearAlertLog();
  MapSurfaceToAtoms(0);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Warning: Parts of this surface do not cover the currently active molecule.");
  // Vertex 11 is row 2, column 3, at (1.5, 1, 0.25), nearest the oxygen in group 1. Vertex 8
  // starts that row at x = 0 and goes to the carbon in group 0.
  EXPECT_EQ(gLayer[0].surfaceVertices[11].group, 1u);
  EXPECT_EQ(gLayer[0].surfaceVertices[8].group, 0u);

  // Map values: the nearest grid point, the upper one halfway.
  MapSlot& slot = gMapSlots[0];
  // A 4 x 4 x 4 grid with unit spacing, filled in by hand. The value at a point is its index, x +
  // 4y + 16z, so along y = z = 0 it equals x.
  slot.first[0] = slot.first[1] = slot.first[2] = 0;
  slot.extent[0] = slot.extent[1] = slot.extent[2] = 4;
  slot.last[0] = slot.last[1] = slot.last[2] = 3;
  slot.spacing[0] = slot.spacing[1] = slot.spacing[2] = 1.0;
  slot.data.resize(64);
  for (size_t i = 0; i < 64; ++i) slot.data[i] = static_cast<float>(i);
  PlaneSurface(0, 4);  // x = 0, 0.5, 1, 1.5; z = 0.25
  ASSERT_EQ(ProjectMapOnSurface(0, 0), 0);
  // Vertex 1 lies at (0.5, 0, 0.25): z goes down to 0 and x up to 1, which gives the value 1.
  EXPECT_EQ(gLayer[0].surfaceVertices[1].value, 1.0f) << "x 0.5 takes grid point 1";
  EXPECT_EQ(gLayer[0].surfaceVertices[3].value, 2.0f) << "x 1.5 takes grid point 2";
  gLayer[0].surfaceVertices[0].position[0] = -3;
  ASSERT_EQ(ProjectMapOnSurface(0, 0), 0);
  EXPECT_EQ(gLayer[0].surfaceVertices[0].value, 0.0f) << "outside the grid";
  FreeLayerSurface(0);
  // Without a surface there is nothing to colour, and the call reports an error.
  EXPECT_EQ(ProjectMapOnSurface(0, 0), 1);
}

TEST_F(SurfaceFilesTest, TriangulatedPotentialMapGoesToTwoGroupsWithOutwardNormals) {
  // Potential rising along x through 0 in the middle of a 9-point grid.
  const int n = 9;
  // With scale 1 and the centre at the origin, grid index x lies at x - 4, so the potential equals
  // the x coordinate and a level of 1.6 is crossed at x = 1.6.
  std::vector<float> values(n * n * n);
  for (int z = 0; z < n; ++z)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) values[(z * n + y) * n + x] = static_cast<float>(x - 4);
  const float centre[3] = {0, 0, 0};
  const std::string bytes = DelphiBytes(n, values, 1.0f, centre, true);
  MemoryMapInput input(bytes);
  ASSERT_EQ(ReadDelphiMapFrom(input, "ramp.phi"), 0);
  // Remembered before the call, to show that the level colours do not spill into the groups.
  const int32_t groupColors[2] = {gLayer[0].groups[0]->surfaceColor, gLayer[0].groups[1]->surfaceColor};
  TriangulateMap(0);
  const LayerRecord& L = gLayer[0];
  ASSERT_FALSE(L.surfaceTriangles.empty());
  size_t positive = 0, negative = 0;
  for (const SurfaceVertex& v : L.surfaceVertices) {
    // Group 0 marks the vertices of the positive level, group 1 those of the negative one. The
    // normals point out of the region beyond each level, so both face the middle of the grid.
    if (v.group == 0) {
      ++positive;
      EXPECT_NEAR(v.position[0], 1.6, 1e-4);
      EXPECT_LT(v.normal[0], -0.99) << "out of the region above +1.6";
    } else {
      ++negative;
      EXPECT_NEAR(v.position[0], -1.6, 1e-4);
      EXPECT_GT(v.normal[0], 0.99) << "toward the higher values from -1.6";
    }
  }
  // Both sides must occur, or the checks in the loop above would pass for a level that produced no
  // vertices.
  EXPECT_GT(positive, 0u);
  EXPECT_GT(negative, 0u);
  // The level colours sit on the vertices; the residues keep their own
  // surface colours for every later surface.
  for (const SurfaceVertex& v : L.surfaceVertices)
    EXPECT_EQ(v.colorIndex, Color2Index(v.group == 0 ? &gMapSlots[0].level1Color : &gMapSlots[0].level2Color));
  EXPECT_EQ(gLayer[0].groups[0]->surfaceColor, groupColors[0]);
  EXPECT_EQ(gLayer[0].groups[1]->surfaceColor, groupColors[1]);
  // With both levels off: no triangles.
  gMapSlots[0].level1On = gMapSlots[0].level2On = 0;
  TriangulateMap(0);
  EXPECT_TRUE(gLayer[0].surfaceTriangles.empty());
}

}  // namespace
