// The batch helpers: chain sequences (modified residues, terminal
// pseudo-groups), the chain splitter's files (the 15-letter limit, blank
// chains, HET groups near a chain and before it, names that must not leave
// the output folder) and safe file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

#include "model/alerts.h"
#include "model/chain_splitter.h"
#include "model/layer_lifecycle.h"
#include "model/frames.h"
#include "model/gzip.h"
#include "model/layer_writer.h"
#include "model/pdb_reader.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_layers.h"
#include "support_loading.h"

namespace fs = std::filesystem;

namespace {

// A group of one atom at (x, y, 0).
GroupRecord& AddOne(LayerRecord& L, const char* name, char chain, char code, double x, double y,
                    uint32_t flags = kGroupShown) {
  GroupRecord& g = AppendGroup(L);
  InitGroupHeader(g, flags, 0, chain, name, "1", code, 0);
  ResizeGroupAtoms(g, L.atomInfos.back(), 1, 0);
  StorePoint(g.atom(0), {x, y, 0});
  std::memcpy(L.atomInfos.back()[0].name, " CA ", 4);
  L.atomInfos.back()[0].occupancy = 100;
  return g;
}

class ChainSplitter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitApplicationState(1024, 768), 1);
    ResetLayerRecord(0);
    gLastLayer = 0;
    SetIdentityFrame(gLayer[0].frame);
    std::string pattern = (std::filesystem::temp_directory_path() / "talma_split_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    ClearAlertLog();
  }
  void TearDown() override {
    fs::remove_all(dir_);
    gLayer[0] = LayerRecord();
    gLastLayer = -1;
  }
  std::set<std::string> Files() {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      names.insert(fs::relative(e.path(), dir_).string());
    return names;
  }
  fs::path dir_;
};

TEST_F(ChainSplitter, Sequences) {
  LayerRecord& L = gLayer[0];
  AddOne(L, "HHT", 'A', 'X', 0, 0, kGroupHHT);
  AddOne(L, "ALA", 'A', 'A', 0, 0);
  AddOne(L, "MSE", 'A', 'X', 0, 0);
  AddOne(L, "SO4", 'A', kHetCode, 0, 0);
  AddOne(L, "  A", 'A', 'a', 0, 0);
  for (const char* name : {"TPO", "SEP", "HYP", "PCA", "PLS", "PTR", "TYS", "ABC"})
    AddOne(L, name, 'A', 'X', 0, 0);
  AddOne(L, "TRP", 'A', 'W', 0, 0);
  AddOne(L, "OXT", 'A', 'X', 0, 0, kGroupOXT);
  std::string sequence;
  int first = 0, last = L.groupCount() - 1;
  EXPECT_EQ(ChainSequence(0, sequence, first, last), 11);
  EXPECT_EQ(sequence, "AMTSPESYYXW");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, L.groupCount() - 2);
  // A range that ends on the C-terminal oxygen stops before it.
  first = 12;
  last = 14;
  EXPECT_EQ(ChainSequence(0, sequence, first, last), 2);
  EXPECT_EQ(sequence, "XW");
  EXPECT_EQ(last, 13);
}

TEST(SafeFileNames, StayInTheirFolder) {
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {{"1ubq", "1ubq"},   {"../../etc/passwd", "_.__._etc_passwd"}, {"..", "_."},
               {"a/b", "a_b"},     {"", "_"},                          {"x\ny", "x_y"},
               {".hidden", ".hidden"}, {"a..b", "a_.b"}};
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.name), c.safe) << c.name;
}

TEST_F(ChainSplitter, FilesOfEachLongChain) {
  LayerRecord& L = gLayer[0];
  SetLayerName(L, "../up/model");
  // A HET group of another chain near residue 3 of chain A but before it
  // in the layer; chain A with its C-terminal oxygen and a HET group of its
  // own; a HET group of another chain near residue 10, after chain A.
  AddOne(L, "SO4", 'W', kHetCode, 3 * 3.8, 2.0);
  for (int i = 0; i < 16; ++i) AddOne(L, "ALA", 'A', 'A', i * 3.8, 0);
  AddOne(L, "OXT", 'A', 'X', 15 * 3.8 + 1.2, 0, kGroupOXT);
  AddOne(L, "NAG", 'A', kHetCode, 10 * 3.8, 9.0);
  AddOne(L, "GOL", 'W', kHetCode, 10 * 3.8, -2.5);
  for (int i = 0; i < 15; ++i) AddOne(L, "GLY", 'B', 'G', i * 3.8, 50);  // 15 letters: no files
  for (int i = 0; i < 16; ++i) AddOne(L, "SER", ' ', 'S', i * 3.8, 100);
  AddOne(L, "  G", ' ', 'g', 0, 120);

  testing::internal::CaptureStdout();
  ASSERT_EQ(SplitChains(0, dir_.string()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "HET_IN_FRONT_WARNING: 0 DESELECTED\n");
  EXPECT_EQ(Files(), (std::set<std::string>{"_._up_modelA", "_._up_modelA.pdb", "_._up_model_",
                                            "_._up_model_.pdb", "_._up_model.ncf"}));
  EXPECT_EQ(ReadWholeFile((dir_ / "_._up_modelA").string()),
            ">_._up_modelA\nAAAAAAAAAAAAAAAA\n");
  EXPECT_EQ(ReadWholeFile((dir_ / "_._up_model.ncf").string()),
            "52 Groups: 48 aars  3 HET 1 Nuc\n");
  // Chain A's file: its 16 residues, the C-terminal oxygen, its own HET
  // group and the glycerol after it.
  std::istringstream pdb(ReadWholeFile((dir_ / "_._up_modelA.pdb").string()));
  std::string line;
  int atoms = 0;
  std::string het;
  while (std::getline(pdb, line)) {
    if (line.rfind("ATOM", 0) == 0) ++atoms;
    if (line.rfind("HETATM", 0) == 0) het += line.substr(17, 3) + " ";
  }
  EXPECT_EQ(atoms, 17);
  EXPECT_EQ(het, "NAG GOL ");

  // A folder that cannot take the files: the alert, result 1.
  ClearAlertLog();
  EXPECT_EQ(SplitChains(0, (dir_ / "missing").string()), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Cannot create file");
}

// Chain A in two runs with chain B between them (residues 1-30, then B,
// then A 61-76): both runs go into A's sequence and A's file.
TEST_F(ChainSplitter, ChainInTwoRunsGoesIntoOneFile) {
  ResetLoaderTestState(true);
  ASSERT_EQ(LoadStructureFile(TALMA_SHARED_DIR "/data/faults/splitrun.pdb", nullptr), 1);
  SetLayerName(gLayer[0], "splitrun");
  testing::internal::CaptureStdout();
  ASSERT_EQ(SplitChains(0, dir_.string()), 0);
  testing::internal::GetCapturedStdout();
  std::istringstream pdb(ReadWholeFile((dir_ / "splitrunA.pdb").string()));
  std::set<int> numbers;
  std::string line;
  while (std::getline(pdb, line))
    if (line.rfind("ATOM", 0) == 0) {
      EXPECT_EQ(line[21], 'A') << line;
      numbers.insert(std::atoi(line.substr(22, 4).c_str()));
    }
  ASSERT_EQ(numbers.size(), 46u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 76);
  EXPECT_TRUE(numbers.count(30) && numbers.count(61) && !numbers.count(31));
  const std::string sequence = ReadWholeFile((dir_ / "splitrunA").string());
  EXPECT_EQ(std::count_if(sequence.begin(), sequence.end(), [](char c) { return c >= 'A' && c <= 'Z'; }),
            46 + 1);  // the letter of the name line
  ResetLoaderTestState();
}

class BatchLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLoaderTestState(true);
    std::string pattern = (std::filesystem::temp_directory_path() / "talma_batch_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directories(dir_ / "temp");
    gTempDir = (dir_ / "temp").string();
  }
  void TearDown() override {
    SetFatalAlertsThrow(false);
    gTempDir.clear();
    fs::remove_all(dir_);
    ResetLoaderTestState();
  }
  fs::path dir_;
};

TEST_F(BatchLoader, ModelsAndProjects) {
  // Models: one layer each, named after the file, alignment renumbered.
  gModelsToLoad = 3;
  gPath = SharedStructure("1LCD.pdb");
  EXPECT_EQ(BatchLoadFile(), 3);
  ASSERT_EQ(gLastLayer, 2);
  for (int l = 0; l <= 2; ++l) {
    EXPECT_EQ(gLayer[l].name, "1LCD");
    EXPECT_EQ(gLayer[l].path, SharedStructure("1LCD.pdb"));
    // The DNA gets no column; the first amino acid the first one.
    EXPECT_EQ(gLayer[l].groups[0]->alignColumn, kNotAligned);
    for (const auto& g : gLayer[l].groups)
      if (g->code >= 'A' && g->code <= 'Y') {
        EXPECT_EQ(g->alignColumn, 0u);
        break;
      }
  }
  // A project keeps the alignment columns it holds.
  for (int l = 0; l <= 1; ++l)
    for (auto& g : gLayer[l].groups) g->alignColumn = 7;
  while (gLastLayer > 1) CloseLayer(gLastLayer);
  const std::string project = (dir_ / "two.pdb").string();
  ASSERT_EQ(SaveProjectFile(project), 0);
  ResetLoaderTestState(true);
  gPath = project;
  EXPECT_EQ(BatchLoadFile(), 2);
  EXPECT_EQ(gLayer[1].name, "two");
  EXPECT_EQ(gLayer[0].groups[0]->alignColumn, 7u);
  EXPECT_EQ(gLayer[1].groups[3]->alignColumn, 7u);
}

TEST_F(BatchLoader, CompressedAndMissingFiles) {
  // gzip data under a name without ".gz", found by its first two bytes.
  const std::string packed = (dir_ / "ubiquitin.dat").string();
  ASSERT_EQ(GzipFile(SharedStructure("1ubq.pdb"), packed), 1);
  gPath = packed;
  EXPECT_EQ(BatchLoadFile(), 1);
  EXPECT_EQ(gLayer[0].groupCount() > 70, true);
  EXPECT_EQ(gLayer[0].name, "ubiquitin");

  // A missing file is tried again with ".gz".
  ResetLoaderTestState(true);
  ASSERT_EQ(GzipFile(SharedStructure("1ubq.pdb"), (dir_ / "1ubq.pdb.gz").string()), 1);
  gPath = (dir_ / "1ubq.pdb").string();
  testing::internal::CaptureStdout();
  EXPECT_EQ(BatchLoadFile(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "TALMA: Uncompressing gzipped file.\n");
  EXPECT_EQ(gLayer[0].name, "1ubq");

  // Neither: the batch ends with its fatal alert.
  SetFatalAlertsThrow(true);
  gPath = (dir_ / "nothing.pdb").string();
  testing::internal::CaptureStdout();
  EXPECT_THROW(BatchLoadFile(), FatalAlert);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(AlertLog().back().text, "Failed reading file. Aborting");
}

}  // namespace
