// Threading the model onto ubiquitin, the threading energy and its
// mean-force files, and the alignment exports (text, FastA, Kerafit).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/alignment_export.h"
#include "analysis/analysis_hooks.h"
#include "analysis/gap_edits.h"
#include "analysis/layer_alignment.h"
#include "analysis/threading.h"
#include "analysis/threading_energy.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/load_state.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_analysis.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing export shows up as a failed
// comparison in the test that reads it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Joins the codes of layer 0's alignable groups in group order. The tests also use a position in
// this string as a group index of layer 0, which holds only while no skipped group comes before
// it.
std::string TemplateLetters() {
  std::string letters;
  for (const auto& g : gLayer[0].groups)
    if (IsAlignable(*g)) letters += g->code;
  return letters;
}

// Equal coordinates give exactly 0.0, so copied atoms can be compared with EXPECT_EQ and need no
// tolerance.
double Distance(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Ubiquitin as the template (layer 0) and a raw sequence (layer 1).
class ThreadingTest : public ::testing::Test {
 protected:
  // The reset comes first because the settings below are program state too. The alert log is
  // cleared last, so a test sees only the alerts it causes itself.
  void SetUp() override {
    ResetProgramState();
    ASSERT_EQ(ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa"), kRotamersRead);
    ASSERT_EQ(LoadSharedStructure("1ubq.pdb"), 1) << "1ubq.pdb does not load";
    ResetLayerAlignment(0);
    gReferenceLayer = 0;
    gModellingSettings->autoUpdateThreading = 1;
    gModellingSettings->alignPlot = 0;
    box_ = MakeSandbox(std::string("threading_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ClearAlertLog();
  }
  void TearDown() override { RemoveSandbox(box_); }
  // Puts the letters into layer 1 by way of a FastA file. A failed ASSERT in here leaves only this
  // helper: the calling test goes on.
  void LoadRaw(const std::string& letters) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(box_ + "/model.fasta") << ">model\n" << letters << "\n";
    // Layer 0 is made the last layer and layer 1 is blanked, so the sequence lands in layer 1
    // whatever was there before.
    gLastLayer = 0;
    gLayer[1] = LayerRecord();
    gLoadAsRawSequence = 1;
    const int loaded = LoadStructureFile(box_ + "/model.fasta", nullptr);
    // Switched off before the ASSERTs: a failed one returns at once and would leave the global
    // switch on for later loads.
    gLoadAsRawSequence = 0;
    ASSERT_EQ(loaded, 1);
    ASSERT_TRUE(gLayer[1].flags & kLayerRawSequence);
    ResetLayerAlignment(1);
  }
  std::string box_;
};

TEST_F(ThreadingTest, EveryResidueMutatedGetsItsSideChainOnTheTemplateFrame) {
  // Same numbering in both layers: residue p faces template residue p.
  std::string letters = TemplateLetters();
  // Alanine becomes serine, glycine stays, and the rest become alanine: "MQAG" turns into "AASG".
  // So each residue but the glycines differs in type from the one it faces, and its side chain
  // cannot simply be copied.
  for (char& c : letters) c = c == 'A' ? 'S' : (c == 'G' ? 'G' : 'A');
  LoadRaw(letters);
  ThreadModelOnTemplate(0, 1);
  const LayerRecord &T = gLayer[0], &M = gLayer[1];
  int compared = 0;
  for (int g = 0; g < M.groupCount(); ++g) {
    // Atoms 0 to 3 are the backbone N, CA, C and O. They are copied, not computed, hence the exact
    // comparison.
    const GroupRecord &m = *M.groups[g], &t = *T.groups[g];
    for (int a = 0; a < 4; ++a)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(m.atom(a)[k], t.atom(a)[k]) << g;
    if (m.code == 'G') {
      EXPECT_EQ(m.atomCount, 4);
      continue;
    }
    // The CB is atom 4, so a shorter group must stop the test before that atom is read.
    ASSERT_GE(m.atomCount, 5);
    // The rebuilt CB has ideal geometry on the template's backbone; 1ubq's
    // own CBs lie up to 0.34 A (Lys 33) from that. A wrong turn of the
    // rotamer frame puts it more than 1 A away.
    EXPECT_LT(Distance(m.atom(4), t.atom(4)), 0.35) << "CB of residue " << g;
    ++compared;
  }
  // Keeps the test from passing when the loop skipped nearly everything as glycine.
  EXPECT_GT(compared, 60);
}

// One threading run covers four cases, each on its own residue: same type (5), glycine facing
// alanine (ala), locked (20) and without a partner (40). The indices must stay different from each
// other.
TEST_F(ThreadingTest, CopiesLockedAndUnalignedResidues) {
  std::string letters = TemplateLetters();
  // The loop keeps the last alanine it meets; -1 means the template has none, and the test stops.
  int ala = -1;
  for (size_t p = 0; p < letters.size(); ++p)
    if (letters[p] == 'A') ala = static_cast<int>(p);
  ASSERT_GE(ala, 0);
  letters[static_cast<size_t>(ala)] = 'G';  // a glycine facing an alanine
  LoadRaw(letters);
  LayerRecord& M = gLayer[1];
  const LayerRecord& T = gLayer[0];
  // Residue 20 locked somewhere else; residue 40 facing no template residue.
  M.groups[20]->flags |= kGroupLocked | kGroupShown;
  // Read before threading, as the value the locked residue must still have afterwards.
  const double locked = M.groups[20]->atom(1)[0];
  // Column 1000 lies far beyond the template's own columns, so nothing faces the residue there.
  // The alignment length has to cover the highest column in use, hence 1001 two lines below.
  M.groups[40]->alignColumn = 1000;
  M.alignLength = 1001;
  ThreadModelOnTemplate(0, 1);
  // Same type: every atom of the template.
  const GroupRecord &same = *M.groups[5], &t5 = *T.groups[5];
  ASSERT_EQ(same.atomCount, t5.atomCount);
  for (int a = 0; a < same.atomCount; ++a) EXPECT_EQ(Distance(same.atom(a), t5.atom(a)), 0.0) << a;
  // Glycine facing alanine: N, CA, C, O only.
  EXPECT_EQ(M.groups[ala]->atomCount, 4);
  EXPECT_EQ(Distance(M.groups[ala]->atom(3), T.groups[ala]->atom(3)), 0.0);
  // Locked: untouched, still shown.
  EXPECT_EQ(M.groups[20]->atom(1)[0], locked);
  EXPECT_TRUE(M.groups[20]->flags & kGroupShown);
  // No partner: hidden and parked with B-factor 9999.
  EXPECT_FALSE(M.groups[40]->flags & kGroupShown);
  // A parked atom has a huge coordinate in place of a position, so it cannot be taken for one
  // lying on the template.
  EXPECT_GT(M.groups[40]->atom(1)[0], 9e80);
  EXPECT_EQ(M.atomInfos[40][1].bfactor, 9999);
}

// Fit > Raw Sequence on a mutant with one inserted residue: the model lies
// on the template and the inserted residue is hidden and parked.
TEST_F(ThreadingTest, SequenceFitThenThreading) {
  // After the W inserted at index 30, model residue p faces template residue p - 1: the F at 50
  // stands against template residue 49. Before it both indices agree.
  const std::string letters = TemplateLetters();
  std::string mutant = letters.substr(0, 30) + "W" + letters.substr(30);
  mutant[10] = 'W';
  mutant[50] = 'F';
  LoadRaw(mutant);
  int count = 0;
  // The order matters: the fit sets the alignment columns, the gap shift tidies them, and
  // threading then places each residue by the partner it faces.
  FitBySequenceAlignment(0, 1, -1, count);
  ShiftIsolatedGaps(0, 1);
  ThreadAfterSequenceFit(0, 1);
  EXPECT_TRUE(AlertLog().empty());
  const LayerRecord &T = gLayer[0], &M = gLayer[1];
  int onTemplate = 0;
  for (int p = 0; p < static_cast<int>(mutant.size()); ++p) {
    const int t = p < 30 ? p : p - 1;
    // The inserted residue has no counterpart, and an index past the template's groups must not be
    // read.
    if (p == 30 || t >= T.groupCount()) continue;
    if (Distance(M.groups[p]->atom(1), T.groups[t]->atom(1)) < 1e-9) ++onTemplate;
  }
  // The inserted residue is never counted, so up to three others may miss their place: of 77
  // letters at least 73 must lie on the template.
  EXPECT_GE(onTemplate, static_cast<int>(mutant.size()) - 4);
  EXPECT_FALSE(M.groups[30]->flags & kGroupShown);
  EXPECT_GT(M.groups[30]->atom(1)[0], 9e80);
}

// A mean-force file with every bin distinct, bins 0 and n - 1 included.
void WriteTable(const std::string& path, const std::string& width = "1.0", const std::string& dmax = "20.0",
                int bins = 20, int pairs = 400, const char* pairHeader = nullptr) {
  // The defaults give a valid file: six header lines, then 400 blocks (20 x 20 residue pairs),
  // each a pair line followed by one line for each bin.
  std::ofstream out(path);
  out << "test table\n1\n2\n" << width << "\n3.0\n" << dmax << "\n";
  const std::string letters = "ACDEFGHIKLMNPQRSTVWY";
  int written = 0;
  for (char a : letters)
    for (char b : letters) {
      // Stops after exactly the wanted number of blocks. With 399 the last one, "YY", is left out;
      // with 400 the loops end by themselves.
      if (written++ == pairs) return;
      // The counter has already moved on, so 2 means the second block: the given header replaces
      // "AC".
      out << (pairHeader && written == 2 ? std::string(pairHeader) : std::string{a, b}) << "\n";
      // Values run from -0.20 to 0.20. For "AC", bin 0 has (455 + 201) % 41 - 20 = -20, so -0.20,
      // and bin 1 has -0.09. As 11 and 41 share no factor, the first 41 bins of a block all
      // differ, and a bin read one off is noticed.
      for (int k = 0; k < bins; ++k) out << 0.01 * ((a * 7 + b * 3 + k * 11) % 41 - 20) << "\n";
    }
}

// Checks the energy computation against a plain walk over all pairs, then the smoothing and plot
// scale built on its result.
TEST_F(ThreadingTest, EnergyMatchesTheAllPairsWalk) {
  WriteTable(box_ + "/table.PP");
  ASSERT_EQ(LoadMeanForcePotential(box_ + "/table.PP", 0), 0);
  LayerRecord& T = gLayer[0];
  // Every third group is selected, so that a computation that used or changed the selection would
  // show in the flags saved below.
  for (int g = 0; g < T.groupCount(); g += 3) T.groups[g]->flags |= kGroupSelected;
  std::vector<uint32_t> flags;
  for (const auto& g : T.groups) flags.push_back(g->flags);
  gEnergySmoothWindow = 0;
  ASSERT_EQ(ComputeThreadingEnergy(0, 0, 0, 1), 0);
  const std::vector<float> slow = ThreadingEnergyAllPairs(0, 0);
  ASSERT_EQ(slow.size(), static_cast<size_t>(T.groupCount()));
  double total = 0;
  for (int g = 0; g < T.groupCount(); ++g) {
    // Each group has two slots: its own energy at 2g and the smoothed one at 2g + 1. With a half
    // width of 0 both are equal.
    EXPECT_NEAR(T.energies->groupEnergies[0][2 * g], slow[g], 1e-3) << g;
    EXPECT_EQ(T.energies->groupEnergies[0][2 * g + 1], T.energies->groupEnergies[0][2 * g]) << "half width 0";
    EXPECT_EQ(T.groups[g]->flags, flags[g]) << "the selection stays";
    total += slow[g];
  }
  // The tolerance is wider than for one group because the rounding differences of all groups add
  // up.
  EXPECT_NEAR(T.energies->totals[0], total, 1e-2);
  // Smoothing over one group on each side.
  SmoothGroupEnergies(0, 1);
  // A reference to the stored energies, not a copy: it sees the smoothed values and the zeros
  // written below.
  const std::vector<float>& e = T.energies->groupEnergies[0];
  // Group 10 averages the own energies of groups 9, 10 and 11, at indices 18, 20 and 22, and keeps
  // the result at 21.
  EXPECT_NEAR(e[2 * 10 + 1], (e[2 * 9] + e[2 * 10] + e[2 * 11]) / 3, 1e-4);
  EXPECT_EQ(e[1], e[0]) << "the ends keep their own energy";
  EXPECT_GT(T.energies->plotScales[0], 0);
  // All zero: the scale is 0, not a division by zero.
  for (size_t k = 0; k < e.size(); k += 2) T.energies->groupEnergies[0][k] = 0;
  SmoothGroupEnergies(0, 1);
  EXPECT_EQ(T.energies->plotScales[0], 0);
}

TEST_F(ThreadingTest, EnergyOfARawSequenceCountsOnlyResiduesFacingTheTemplate) {
  WriteTable(box_ + "/table.PP");
  ASSERT_EQ(LoadMeanForcePotential(box_ + "/table.PP", 0), 0);
  LoadRaw(TemplateLetters());
  gLayer[1].groups[40]->alignColumn = 1000;
  gLayer[1].alignLength = 1001;
  // Threading has to come first: it gives the model the template's coordinates and parks residue
  // 40, which has no partner.
  ThreadModelOnTemplate(0, 1);
  ASSERT_EQ(ComputeThreadingEnergy(1, 1, 0, 1), 0);
  const std::vector<float> slow = ThreadingEnergyAllPairs(1, 0);
  // Exactly zero, not merely small: the parked residue must take no part in any pair.
  EXPECT_EQ(gLayer[1].energies->groupEnergies[0][2 * 40], 0.0f);
  EXPECT_FALSE(gLayer[1].groups[40]->flags & 0x4000);
  EXPECT_TRUE(gLayer[1].groups[41]->flags & 0x4000);
  for (int g = 0; g < gLayer[1].groupCount(); ++g)
    EXPECT_NEAR(gLayer[1].energies->groupEnergies[0][2 * g], slow[g], 1e-3) << g;
}

TEST_F(ThreadingTest, MeanForceBins) {
  WriteTable(box_ + "/table.PP");
  ASSERT_EQ(LoadMeanForcePotential(box_ + "/table.PP", 0), 0);
  EXPECT_EQ(gMeanForceHeader.bins, 20);
  // With bins 1.0 wide the bin is the whole part of the distance, so 3.2 falls in bin 3. Distances
  // up to and including 3.0 go to bin 0, and those from 20.0 on stay in the last bin, 19, so the
  // index never leaves the table.
  const struct {
    double d;
    int bin;
  } cases[] = {{0.0, 0}, {3.0, 0}, {3.2, 3}, {10.0, 10}, {19.9, 19}, {20.0, 19}, {49.0, 19}, {60.0, 19}};
  for (const auto& c : cases) EXPECT_EQ(MeanForceBin(c.d), c.bin) << c.d;
}

TEST_F(ThreadingTest, BadMeanForceFilesAlertAndLeaveNoTable) {
  // Each row departs from the valid file in one respect. The 60 bins agree with their width and
  // maximum, so only the limit on bins is broken; with 19 bins a pair header stands where a number
  // is due.
  const struct {
    const char* what;
    std::string width, dmax;
    int bins, pairs;
    const char* header;
  } cases[] = {
      {"bin width below 0.1 A", "0.05", "20.0", 20, 400, nullptr},
      {"more than 50 bins", "1.0", "60.0", 60, 400, nullptr},
      {"a block missing", "1.0", "20.0", 20, 399, nullptr},
      {"a bin line missing", "1.0", "20.0", 19, 400, nullptr},
      {"a wrong pair header", "1.0", "20.0", 20, 400, "CC"},
      {"no number", "x", "20.0", 20, 400, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTable(box_ + "/bad.PP", c.width, c.dmax, c.bins, c.pairs, c.header);
    ClearAlertLog();
    // Slot 1 is used throughout. A refused file must give one alert and leave the slot empty, not
    // holding a partly read table.
    EXPECT_EQ(LoadMeanForcePotential(box_ + "/bad.PP", 1), 1);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, "Bad File Format");
    EXPECT_EQ(MeanForceTableAt(1), nullptr);
  }
  ClearAlertLog();
  EXPECT_EQ(LoadMeanForcePotential(box_ + "/none.PP", 1), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Can't open file");
}

// The generated potential reads and gives ubiquitin a negative total.
TEST_F(ThreadingTest, DefaultPotential) {
  ASSERT_EQ(LoadMeanForcePotential(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/default.PP", 0), 0);
  EXPECT_EQ(gMeanForceHeader.bins, 20);
  const MeanForceTable* t = MeanForceTableAt(0);
  ASSERT_NE(t, nullptr);
  // The first and last bins of this pair are zero, so it adds nothing at very short or very long
  // distances.
  EXPECT_EQ(t->At('L', 'V', 0), 0.0f);
  EXPECT_EQ(t->At('L', 'V', 19), 0.0f);
  ASSERT_EQ(ComputeThreadingEnergy(0, 0, 0, 1), 0);
  EXPECT_LT(gLayer[0].energies->totals[0], 0);
  FreeMeanForceTables();
}

// Tests the exports on small layers made from letters by MakeAlignmentRow, with no structure file.
// The writing options all start off, and each test turns on just those it checks.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartFixtureLayer();
    gModellingSettings->autoUpdateThreading = 0;
    gReferenceLayer = 0;
    gAlignWriteNumbers = 0;
    gAlignChunksOf10 = 0;
    gAlignMarkSimilar = 0;
    gAlignDotIdentical = 0;
    gAlignIncludeSS = 0;
    // The shell's windows are not here: fitting them does nothing.
    gAnalysisHooks.FitAlignWindow = [] {};
    gAnalysisHooks.FitLayerInfoWindow = [] {};
    box_ = MakeSandbox(std::string("exports_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ClearAlertLog();
  }
  void TearDown() override {
    gAnalysisHooks.FitAlignWindow = nullptr;
    gAnalysisHooks.FitLayerInfoWindow = nullptr;
    RemoveSandbox(box_);
  }
  std::string box_;
};

// Blank lines inside the text are kept as empty strings, but a final newline adds none: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

TEST_F(ExportTest, AlignmentTextBlocks) {
  std::string row;
  for (int c = 0; c < 95; ++c) row += "ACDEFGHIKLMNPQRSTVWY"[c % 20];
  MakeAlignmentRow(0, row);
  gLayer[0].name = "ABCDEFGHIJ";
  gLastLayer = 0;
  BuildAlignmentRowOrder();
  const std::string path = box_ + "/a.txt";
  ASSERT_EQ(WriteAlignmentText(path, 30), 0);
  std::vector<std::string> rows;
  for (const std::string& line : Lines(ReadFile(path)))
    if (!line.empty()) rows.push_back(line);
  // 95 letters at 30 to a line make rows of 30, 30, 30 and 5. The layer name is cut to eight
  // letters and followed by two spaces.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "ABCDEFGH  " + row.substr(0, 30));
  EXPECT_EQ(rows[3], "ABCDEFGH  " + row.substr(90));
  // Chunks of 10 only when the width is a multiple of 10.
  gAlignChunksOf10 = 1;
  ASSERT_EQ(WriteAlignmentText(path, 25), 0);
  EXPECT_EQ(Lines(ReadFile(path))[1], "ABCDEFGH  " + row.substr(0, 25));
  ASSERT_EQ(WriteAlignmentText(path, 20), 0);
  // In chunks, each ten letters have a space before them, which is why three spaces follow the
  // name here.
  EXPECT_EQ(Lines(ReadFile(path))[1], "ABCDEFGH   " + row.substr(0, 10) + " " + row.substr(10, 10));
  // The width is clamped.
  ASSERT_EQ(WriteAlignmentText(path, 0), 0);
  // A width of 0 is raised to 1, so the row holds a single letter.
  EXPECT_EQ(Lines(ReadFile(path))[1], "ABCDEFGH  A");
}

TEST_F(ExportTest, AlignmentTextMarks) {
  MakeAlignmentRow(0, "ACDEK");
  MakeAlignmentRow(1, "ACDWK");
  MakeAlignmentRow(2, "AC-EK", true);
  gLayer[1].alignRow = 1;
  gLastLayer = 2;
  BuildAlignmentRowOrder();
  gAlignMarkSimilar = 1;
  gAlignDotIdentical = 1;
  gAlignWriteNumbers = 1;
  const std::string path = box_ + "/m.txt";
  ASSERT_EQ(WriteAlignmentText(path, 60), 0);
  const std::vector<std::string> lines = Lines(ReadFile(path));
  ASSERT_GE(lines.size(), 5u);
  // The raw sequence comes first, ahead of the reference layer. Name, number and spacing fill 15
  // characters, so column c of the alignment is at index 15 + c in each row.
  EXPECT_EQ(lines[1], "layer2      1  AC-EK");
  EXPECT_EQ(lines[2], "layer0      1  ACDEK");
  // Letters equal to the reference become dots, leaving only the W that stands against E. The raw
  // sequence above keeps its letters.
  EXPECT_EQ(lines[3], "layer1      1  ...W.");
  EXPECT_EQ(lines[4].substr(0, 15), std::string(15, ' '));
  // Stars mark columns where all three rows agree: A and C here, and K at index 19.
  EXPECT_EQ(lines[4].substr(15, 2), "**");
  EXPECT_EQ(lines[4][19], '*');
  EXPECT_EQ(lines[4][17], ' ') << "a gap of the model against D";
}

TEST_F(ExportTest, Fasta) {
  std::string row;
  for (int c = 0; c < 100; ++c) row += "ACDEFGHIKLMNPQRSTVWY"[c % 20];
  MakeAlignmentRow(0, row);
  gLayer[0].name = "seq";
  gLastLayer = 0;
  gAlignCharsPerLine = 50;
  ASSERT_EQ(WriteFastaFile(0, box_ + "/s.fasta"), 0);
  // 100 letters at 50 to a line give two full lines, and a blank line closes the entry.
  EXPECT_EQ(ReadFile(box_ + "/s.fasta"), ">seq\n" + row.substr(0, 50) + "\n" + row.substr(50) + "\n\n");
  EXPECT_EQ(WriteFastaFile(0, box_ + "/no/such/folder/s.fasta"), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Cannot create file");
}

TEST_F(ExportTest, KerafitRoundTrip) {
  // The template starts with an N-terminal pseudo-group; the model has an
  // insertion (Y) and a deletion (against E).
  MakeAlignmentRow(0, "ACDEFGH-IK");
  MakeAlignmentRow(1, "AC-WFGHYIK", true);
  gLastLayer = 1;
  // The pseudo-group is a copy of the first residue, made unaligned. It must get no line in the
  // file, yet it shifts the template's group indices by one against its letters.
  auto hht = std::make_unique<GroupRecord>(*gLayer[0].groups[0]);
  hht->code = 'X';
  hht->flags |= kGroupHHT;
  hht->alignColumn = kNotAligned;
  gLayer[0].groups.insert(gLayer[0].groups.begin(), std::move(hht));
  // Atom infos run parallel to the groups, so the same index must be inserted in both.
  gLayer[0].atomInfos.insert(gLayer[0].atomInfos.begin(), gLayer[0].atomInfos[0]);
  const std::string path = box_ + "/k.txt";
  ASSERT_EQ(SaveKerafitAlignment(path), 0);
  const std::vector<std::string> lines = Lines(ReadFile(path));
  // Three heading lines, an opening "*", one line for each of the ten columns and a closing "*".
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "#TALMA kerafit-like alignment (sequence to model/Template)");
  EXPECT_EQ(lines[1], ">layer1");
  EXPECT_EQ(lines[2], ">layer0");
  EXPECT_EQ(lines[3], "*");
  // A column line holds the model's letter, then the template's, with a space for a gap: "  D " is
  // a gap in the model, " WE " puts W against E, and " Y  " is the insertion.
  EXPECT_EQ(lines[4], " AA ");
  EXPECT_EQ(lines[6], "  D ");
  EXPECT_EQ(lines[7], " WE ");
  EXPECT_EQ(lines[11], " Y  ");
  EXPECT_EQ(lines[14], "*");
  const std::string model = AlignmentRow(1), templ = AlignmentRow(0);
  // Wipes the model's alignment, so the row compared below can only come from the file.
  ResetLayerAlignment(1);
  ASSERT_EQ(LoadKerafitAlignmentFile(path), 0);
  EXPECT_TRUE(AlertLog().empty());
  EXPECT_EQ(AlignmentRow(1), model);
  EXPECT_EQ(AlignmentRow(0), templ);
  // Without its closing line the file is read to its end.
  std::ofstream(box_ + "/open.txt") << ReadFile(path).substr(0, ReadFile(path).size() - 2);
  ResetLayerAlignment(1);
  // The two characters cut off are the closing "*" and its newline.
  ASSERT_EQ(LoadKerafitAlignmentFile(box_ + "/open.txt"), 0);
  EXPECT_EQ(AlignmentRow(1), model);
}

TEST_F(ExportTest, KerafitRefusals) {
  MakeAlignmentRow(0, "ACDEF");
  MakeAlignmentRow(1, "ACDEF", true);
  gLastLayer = 1;
  const std::string path = box_ + "/k.txt";
  // The file pairs ACDEF with ACDEF without gaps, and both refusals below are tried against it.
  ASSERT_EQ(SaveKerafitAlignment(path), 0);
  const struct {
    const char* what;
    int layer, group;
    const char* alert;
  } cases[] = {
      {"another template", 0, 2, "Cannot load alignement because your template looks different from the Kerafit one"},
      {"another model", 1, 2, "Cannot load alignement because your Sequence to model looks different from the Kerafit one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rebuilding both rows undoes the W of the previous case. The model now has a gap the file
    // lacks, so a load that changed anything before refusing would show.
    MakeAlignmentRow(0, "ACDEF");
    MakeAlignmentRow(1, "AC-DEF", true);
    // Gaps are not groups, so group 2 is the D in either layer.
    gLayer[c.layer].groups[c.group]->code = 'W';
    ClearAlertLog();
    EXPECT_EQ(LoadKerafitAlignmentFile(path), 1);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, c.alert);
    // The gap is still in place. The W appears in this row only when the model was the layer
    // changed: "AC-WEF", otherwise "AC-DEF".
    EXPECT_EQ(AlignmentRow(1), "AC-" + std::string(1, c.layer == 1 ? 'W' : 'D') + "EF");
  }
  ClearAlertLog();
  EXPECT_EQ(LoadKerafitAlignmentFile(box_ + "/none.txt"), 1);
  EXPECT_EQ(AlertLog()[0].text, "Can't Open file");
  // No raw sequence: nothing to save.
  MakeAlignmentRow(1, "ACDEF");
  ClearAlertLog();
  EXPECT_EQ(SaveKerafitAlignment(box_ + "/x.txt"), 1);
  EXPECT_EQ(AlertLog().size(), 1u);
}

}  // namespace
