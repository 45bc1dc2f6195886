// Files no loader should trust: empty, binary, endless lines, cut lines,
// huge groups, damaged gzip, a folder instead of a file. Each gets a clear
// alert or loads what it holds; none crashes or hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "model/alerts.h"
#include "model/pdb_reader.h"
#include "model/state.h"
#include "support/test_output.h"
#include "support_loading.h"

namespace {

const std::string kIgnored = "test: File Ignored (either it is not a valid PDB file, or it contains only a Carbon Alpha trace).";
// The 3 is the number of hydrogen lines in the case that expects this alert; the two must change
// together.
const std::string kOnlyHydrogens = "test: File Ignored: it holds only hydrogens (3 atoms), from which no residue can be built.";
const std::string kNoRecords =
    "test: File Ignored: it holds no ATOM or HETATM record, so it is no structure file this program can read.";

// Opened in binary mode so that the bytes arrive unchanged, which the cuts by column and the
// packed copies rely on.
std::string ReadShared(const std::string& file) {
  std::ifstream in(SharedStructure(file), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses the steady clock, so a change of the system time cannot upset the time limits.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

TEST(BadInput, FilesWithoutAStructureAreIgnoredWithTheAlert) {
  std::string binary;
  // The factor is odd, so the low byte runs through all 256 values before it repeats: 0, 239, 222
  // and so on. The product stays below 800 million and fits an int.
  for (int i = 0; i < 100000; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  std::string endless(10 << 20, 'A');  // one 10 MB line
  const std::string kBinary = "test: File Ignored: it holds binary data, not the text of a structure file.";
  const struct {
    std::string text;
    // A reference is enough because the texts it names outlive the table.
    const std::string& note;
  } cases[] = {{std::string(), kNoRecords},
               {binary, kBinary},
               {endless, kNoRecords},
               {std::string("\n\n\r\r\n"), kNoRecords},
               {std::string("END\n"), kNoRecords},
               {"HEADER    A\n" + std::string(1000, '\0') + "ATOM\n", kBinary},
               // The hydrogens of a residue without the residue.
               {"ATOM      1  H   ALA A   1      10.000  10.000  10.000  1.00  0.00           H\n"
                "ATOM      2  HA  ALA A   1      11.000  10.000  10.000  1.00  0.00           H\n"
                "ATOM      3 1HB  ALA A   1      12.000  10.000  10.000  1.00  0.00\n",
                kOnlyHydrogens}};
  for (const auto& c : cases) {
    ResetLoaderTestState();
    EXPECT_EQ(LoadTestText(c.text), 0);
    // The whole list is compared, so a second alert would fail the test as surely as a wrong one.
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{c.note});
  }
  // An atom line 10 MB long is one atom of an unknown residue.
  ResetLoaderTestState();
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(LoadTestText("ATOM  " + std::string(10 << 20, '9')), 1);
  // The limit is generous for a slow machine, but catches work that grows with the square of the
  // line length.
  EXPECT_LT(Seconds(start), 10.0);
  EXPECT_EQ(gLayer[0].groups[0]->atomCount, 1);
}

TEST(BadInput, LinesCutAtEveryColumnLoadWhatTheyHold) {
  // 1ubq's first residue, every line cut after column n.
  std::string full = ReadShared("1ubq.pdb");
  size_t start = full.find("ATOM      1");
  // Runs from atom 1 up to, but not including, atom 9: the eight atoms of the methionine, ending
  // with a line break.
  std::string residue = full.substr(start, full.find("ATOM      9") - start);
  for (size_t cut = 0; cut <= 80; cut += 4) {
    std::string text;
    for (size_t pos = 0; pos < residue.size();) {
      size_t end = residue.find('\n', pos);
      // A line shorter than the cut is kept whole, and each line gets its break back, so even a
      // cut of 0 leaves eight empty lines.
      text += residue.substr(pos, std::min(end - pos, cut)) + "\n";
      pos = end + 1;
    }
    ResetLoaderTestState();
    int layers = LoadTestText(text);
    EXPECT_LE(layers, 1) << cut;
    // With the coordinates there, the residue is the methionine it was.
    if (cut >= 56) {
      ASSERT_EQ(layers, 1) << cut;
      EXPECT_EQ(gLayer[0].groups[0]->code, 'M') << cut;
      EXPECT_DOUBLE_EQ(gLayer[0].groups[0]->atom(0)[2], 2.614) << cut;
    }
  }
}

TEST(BadInput, HundredThousandAtomsInOneHetGroup) {
  // A 47 x 47 x 46 lattice 1.5 A apart: each atom bonds to its 6 neighbours.
  std::string text;
  text.reserve(100000 * 81);
  int serial = 0;
  char line[96];
  // The full lattice would have 101614 points, so all three loops also stop at 100000 atoms.
  for (int i = 0; i < 47 && serial < 100000; ++i)
    for (int j = 0; j < 47 && serial < 100000; ++j)
      for (int k = 0; k < 46 && serial < 100000; ++k, ++serial) {
        // The remainder keeps the serial number within its five columns; a sixth digit would shift
        // every field after it.
        std::snprintf(line, sizeof line, "HETATM%5d  C   BIG A   1    %8.3f%8.3f%8.3f  1.00 10.00           C\n",
                      serial % 100000, i * 1.5, j * 1.5, k * 1.5);
        text += line;
      }
  ResetLoaderTestState();
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(LoadTestText(text), 1);
  EXPECT_LT(Seconds(start), 30.0);  // no all-pairs search
  const GroupRecord& g = *gLayer[0].groups[0];
  EXPECT_EQ(g.atomCount, 100000);
  // Every lattice neighbour pair once (the atoms at 1.5 A, none at 2.12 A).
  long edges = 0;
  for (int n = 0; n < 100000; ++n) {
    // Undoes the loop order: the next atom along k is 1 further on, along j 46 and along i 2162.
    // Looking only forward counts each pair once. The check against 100000 is needed because the
    // last slab, i = 46, holds just 548 atoms.
    int i = n / (47 * 46), j = (n / 46) % 47, k = n % 46;
    if (k + 1 < 46 && n + 1 < 100000) ++edges;
    if (j + 1 < 47 && n + 46 < 100000) ++edges;
    if (i + 1 < 47 && n + 47 * 46 < 100000) ++edges;
  }
  EXPECT_EQ(g.bondCount(), edges);
}

TEST(BadInput, AtomsPiledOnOnePointAreLeftUnbondedWithANote) {
  std::string text;
  char line[96];
  // All 20000 atoms lie at distance 0 from one another, which makes about 200 million pairs; the
  // time limit below shows that they are not all bonded or searched at length.
  for (int i = 0; i < 20000; ++i) {
    std::snprintf(line, sizeof line, "HETATM%5d  C   PIL A   1       0.000   0.000   0.000  1.00 10.00           C\n", i);
    text += line;
  }
  ResetLoaderTestState();
  auto start = std::chrono::steady_clock::now();
  // The group is still loaded as a layer; only its bonds are given up, and the note counts groups,
  // not atoms.
  ASSERT_EQ(LoadTestText(text), 1);
  EXPECT_LT(Seconds(start), 30.0);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                              "test : some HETATM groups have atoms piled on one another; they were not bonded by distance. Nb of "
                              "HETATM groups in this case:   (1)"});
}

TEST(BadInput, DamagedGzipFoldersAndMissingFiles) {
  // The process number keeps test runs that go on at the same time out of each other's folder.
  std::string folder = TestOutputDir() + "/bad_input_" + std::to_string(::getpid());
  ::mkdir(folder.c_str(), 0700);
  std::string packed = Gzip(ReadShared("1ubq.pdb"));
  // The damaged copies lose their second half, or just the last 8 bytes, where gzip keeps its
  // checksum and length. In the latter the packed data is complete, yet the file must still be
  // refused.
  struct Case {
    std::string name;
    std::string bytes;
    int layers;
    std::string alert;  // empty: loads without one
  } cases[] = {
      {"whole.pdb.gz", packed, 1, ""},
      {"cut.pdb.gz", packed.substr(0, packed.size() / 2), 0, "Cannot read " + folder + "/cut.pdb.gz: the compressed file is damaged or incomplete."},
      {"nocrc.pdb.gz", packed.substr(0, packed.size() - 8), 0, "Cannot read " + folder + "/nocrc.pdb.gz: the compressed file is damaged or incomplete."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder + "/" + c.name;
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the loader opens it.
    std::ofstream(path, std::ios::binary) << c.bytes;
    ResetLoaderTestState();
    EXPECT_EQ(LoadStructureFile(path, nullptr), c.layers);
    if (c.layers) {
      // Both endings are dropped from the layer name: whole.pdb.gz becomes whole.
      EXPECT_EQ(gLayer[0].name, "whole");
    }
    EXPECT_EQ(AlertTexts(), c.alert.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.alert});
    // Each file is removed after its case, because rmdir at the end removes only an empty folder.
    std::remove(path.c_str());
  }
  // The folder still exists here, so the first path can be found but is no file; it must give the
  // same alert as a path that does not exist.
  for (const std::string& path : {folder, folder + "/missing.pdb"}) {
    ResetLoaderTestState();
    EXPECT_EQ(LoadStructureFile(path, nullptr), 0);
    EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Cannot open file: " + path});
    // A failed load must not leave a layer behind: the index stays at -1, the value for none
    // loaded.
    EXPECT_EQ(gLastLayer, -1);
  }
  ::rmdir(folder.c_str());
}
