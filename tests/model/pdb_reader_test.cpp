// The PDB record parser and the residue builders: how residues, atoms and
// HET groups of real and deliberately damaged files end up in a layer, and
// the load notes with their exact texts.
#include "model/pdb_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>

#include <unistd.h>

#include "model/alerts.h"
#include "model/group_kinds.h"
#include "model/layer_writer.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"
#include "support_layers.h"
#include "support_loading.h"
#include "toolbox/quickdraw.h"

namespace {

// One atom line in the PDB columns. `number` is the 4-column residue number
// field (columns 23-26).
std::string Atom(const char* record, int serial, const char* name, const char* resName, char chain, const char* number,
                 char insertion, double x, double y, double z, const char* tail = "  1.00 10.00", const char* element = "") {
  char line[128];
  // The fields follow the PDB columns: name in 13-16, residue name in 18-20, chain in 22, number
  // in 23-26, insertion code in 27, coordinates in 31-54, the tail in 55-66 and the element in
  // 77-78. The name is padded on the right only, so callers give " CA" with its leading space to
  // start it in column 14.
  std::snprintf(line, sizeof line, "%-6s%5d %-4s %3s %c%4s%c   %8.3f%8.3f%8.3f%s          %2s\n", record, serial, name,
                resName, chain, number, insertion, x, y, z, tail, element);
  return line;
}

// An alanine from 1ubq's geometry (residue 2 backbone, its CB), at an offset.
std::string Alanine(int serial, char chain, const char* number, char insertion = ' ', double dx = 0,
                    const char* tail = "  1.00 10.00") {
  // Five consecutive serials are used, from serial to serial + 4, so a caller adding another
  // residue must start at least five higher to keep them unique. Only x is shifted, which keeps
  // the inner geometry intact while moving the residue away from its neighbours.
  return Atom("ATOM", serial, " N", "ALA", chain, number, insertion, 26.335 + dx, 27.770, 3.258, tail) +
         Atom("ATOM", serial + 1, " CA", "ALA", chain, number, insertion, 26.850 + dx, 29.021, 3.898, tail) +
         Atom("ATOM", serial + 2, " C", "ALA", chain, number, insertion, 26.100 + dx, 29.253, 5.202, tail) +
         Atom("ATOM", serial + 3, " O", "ALA", chain, number, insertion, 24.865 + dx, 29.024, 5.330, tail) +
         Atom("ATOM", serial + 4, " CB", "ALA", chain, number, insertion, 26.733 + dx, 30.148, 2.905, tail);
}

double Distance(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Returns a reference to the global slot, so the same call shows whatever the latest load put
// there.
const LayerRecord& Layer0() { return gLayer[0]; }

}  // namespace

// Three of the five residues have the number 100 and differ only in chain or insertion code, so a
// reader that ignored either would merge or confuse them. FindGroup is given the number without
// padding: the field " 100" is found as "100".
TEST(PdbReader, ResidueNumbersKeepColumn23TheirSignAndInsertionCodes) {
  ResetLoaderTestState();
  std::string text = Alanine(1, 'A', "1024") + Alanine(6, 'A', "-100", ' ', 10) + Alanine(11, 'A', " 100", ' ', 20) +
                     Alanine(16, 'A', " 100", 'A', 30) + Alanine(21, 'B', " 100", 'A', 40);
  ASSERT_EQ(LoadTestText(text), 1);
  struct Case {
    char chain;
    const char* number;
    char insertion;
  } cases[] = {{'A', "1024", ' '}, {'A', "-100", ' '}, {'A', "100", ' '}, {'A', "100", 'A'}, {'B', "100", 'A'}};
  ASSERT_EQ(Layer0().groupCount(), 5);
  for (const Case& c : cases) EXPECT_NE(FindGroup(0, c.chain, c.number, c.insertion), nullptr) << c.number << c.insertion;
}

// Follows the two values from the file's columns into the layer. The column parser keeps a
// B-factor of -1.00 as -100, but the layer holds 0 for it. An empty tail gives full occupancy,
// 100, and 9999 for the B-factor.
TEST(PdbReader, OccupancyAndBFactorAreStoredTimesHundred) {
  struct Case {
    const char* tail;
    int occupancy, bfactor;
  } cases[] = {
      {"  0.50 12.345", 50, 1234}, {"  1.00  9.67", 100, 967}, {"", 100, 9999}, {"  1.00 -1.00", 100, 0}, {"  1.00  0.00", 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    ResetLoaderTestState();
    ASSERT_EQ(LoadTestText(Alanine(1, 'A', "   1", ' ', 0, c.tail)), 1);
    // Atom 1 of the residue is CA, because the backbone is stored in the order N, CA, C, O.
    const AtomInfo& ca = Layer0().atomInfos[0][1];
    EXPECT_EQ(ca.occupancy, c.occupancy);
    EXPECT_EQ(ca.bfactor, c.bfactor);
  }
}

TEST(PdbReader, UnrealisticBFactorsGoToTheLoadingLog) {
  ResetLoaderTestState();
  // The process id in the name keeps test runs going on at the same time from writing to each
  // other's file.
  std::string path = TestOutputDir() + "/pdb_reader_log_" + std::to_string(::getpid()) + ".pdb";
  { std::FILE* f = std::fopen(path.c_str(), "w"); std::fputs(Alanine(1, 'A', "   7", ' ', 0, "  1.00 -1.00").c_str(), f); std::fclose(f); }
  std::FILE* log = std::tmpfile();
  // The test calls LoadLayerFile itself, so it sets the last layer index and a resume offset of 0,
  // the start of the file, beforehand.
  gLastLayer = 0;
  long resume = 0;
  ASSERT_EQ(LoadLayerFile(0, log, path, 0, &resume, 1, 1), kLoadDone);
  // The same stream was just written to; it has to be repositioned before it can be read, and
  // reading must start at its first line.
  std::rewind(log);
  char line[200];
  ASSERT_NE(std::fgets(line, sizeof line, log), nullptr);
  // The logged value is 0.00 although the file says -1.00: the message shows the B-factor after it
  // was raised to zero.
  EXPECT_STREQ(line, "Unrealistic B-factor:  0.00 for atom  N   of ALA    7 of chain 'A'\n");
  std::fclose(log);
  std::remove(path.c_str());
}

// An ACE cap is left out of the model, and the loading log says so: the
// chain then starts at the residue after it (the force field gives that one
// an NH3+).
TEST(PdbReader, AceCapsAreSaidInTheLoadingLog) {
  ResetLoaderTestState();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("pdb_reader_ace_" + std::to_string(::getpid()) + ".pdb")).string();
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(Atom("ATOM", 1, " CH3", "ACE", 'A', "   1", ' ', -3.811, -0.502, 0.471).c_str(), f);
    std::fputs(Atom("ATOM", 2, " C", "ACE", 'A', "   1", ' ', -2.354, -0.410, 0.072).c_str(), f);
    std::fputs(Atom("ATOM", 3, " O", "ACE", 'A', "   1", ' ', -1.743, -1.403, -0.345).c_str(), f);
    std::fputs(Alanine(4, 'A', "   2").c_str(), f);
    std::fclose(f);
  }
  std::FILE* log = std::tmpfile();
  gLastLayer = 0;
  long resume = 0;
  ASSERT_EQ(LoadLayerFile(0, log, path, 0, &resume, 1, 1), kLoadDone);
  std::rewind(log);
  std::string text;
  char line[200];
  while (std::fgets(line, sizeof line, log)) text += line;
  // The message is searched for in the whole log, so other lines before or after it do not matter.
  EXPECT_NE(text.find("ACE cap 1 of chain 'A' left out: the chain starts at the next residue\n"), std::string::npos)
      << text;
  // Only the alanine is left; the three ACE atoms do not form a group of their own.
  EXPECT_EQ(Layer0().groupCount(), 1);
  std::fclose(log);
  std::remove(path.c_str());
}

// A residue whose backbone cannot be placed is left out, each with a line in
// the loading details and one alert for the file.
TEST(PdbReader, ResiduesWithoutACompleteBackboneAreSkippedAndSaid) {
  // With N and CA alone there is neither a C nor an O, so the backbone cannot be completed.
  // Missing single atoms are another matter: BackboneRepairsAndDroppedResidues shows an absent N
  // or O being placed.
  const std::string cutAfterCA = Atom("ATOM", 20, " N", "ALA", 'A', "   9", ' ', 50, 27.7, 3.2) +
                                 Atom("ATOM", 21, " CA", "ALA", 'A', "   9", ' ', 50.5, 29, 3.9);
  // Each row gives the number of groups kept, the log lines and the alerts. The log has one line
  // per residue, in file order, while the alert is a single line for the file with the total, so
  // the last row has two details but one alert. The wording changes between "1 residue ... was"
  // and "2 residues ... were".
  struct Case {
    const char* what;
    std::string text;
    int groups;
    std::vector<std::string> details, alerts;
  } cases[] = {
      {"whole residues", Alanine(3, 'A', "   2") + Alanine(8, 'A', "   3", ' ', 10), 2, {}, {}},
      {"cut after N and CA", Alanine(3, 'A', "   2") + cutAfterCA, 1,
       {"Incomplete backbone: residue ALA 9 of chain 'A' was skipped\n"},
       {"test : 1 residue without a complete backbone was skipped (see the loading details)."}},
      {"starting in a side chain", Atom("ATOM", 1, " CB", "ALA", 'B', "   1", 'A', 20, 30, 3) + Alanine(3, 'B', "   2") +
                                       cutAfterCA,
       1,
       {"Incomplete backbone: residue ALA 1A of chain 'B' was skipped\n",
        "Incomplete backbone: residue ALA 9 of chain 'A' was skipped\n"},
       {"test : 2 residues without a complete backbone were skipped (see the loading details)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetLoaderTestState();
    std::FILE* log = std::tmpfile();
    // The log is checked before use, since the rewind and reads below need a real stream.
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(LoadTestText(c.text, "test", log), 1);
    EXPECT_EQ(Layer0().groupCount(), c.groups);
    std::rewind(log);
    std::vector<std::string> details;
    char line[200];
    // Only lines about the backbone are collected, so other loading messages do not disturb the
    // comparison. The alerts are filtered in the same way below.
    while (std::fgets(line, sizeof line, log))
      if (std::strstr(line, "backbone")) details.push_back(line);
    std::fclose(log);
    EXPECT_EQ(details, c.details);
    std::vector<std::string> alerts;
    for (const std::string& a : AlertTexts())
      if (a.find("backbone") != std::string::npos) alerts.push_back(a);
    EXPECT_EQ(alerts, c.alerts);
  }
}

TEST(PdbReader, UnknownResiduesAndSolvent) {
  // One known residue, an unknown one written as ATOM, and two waters, one as ATOM and one as
  // HETATM. The two atoms of XYZ are 1.4 A apart and have no CONECT record, so their bond has to
  // come from the distance rule.
  std::string text = Alanine(1, 'A', "   1") +
                     Atom("ATOM", 6, " C1", "XYZ", 'A', "   2", ' ', 30, 30, 30) +
                     Atom("ATOM", 7, " C2", "XYZ", 'A', "   2", ' ', 31.4, 30, 30) +
                     Atom("ATOM", 8, " O", "HOH", 'A', "   3", ' ', 40, 40, 40) +
                     Atom("HETATM", 9, " O", "HOH", 'A', "   4", ' ', 45, 40, 40);
  // Solvent left out (the default): the ATOM water does not count as unknown.
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText(text), 1);
  // The alanine and XYZ remain. Both waters are gone, whichever record they were written with.
  ASSERT_EQ(Layer0().groupCount(), 2);
  const GroupRecord& het = *Layer0().groups[1];
  EXPECT_EQ(het.code, kHetCode);
  EXPECT_EQ(het.atomCount, 2);
  EXPECT_EQ(AlertTexts(),
            (std::vector<std::string>{
                "test : ATOMS of unknown groups have been treated as HETATM. Number of groups treated as HETATM:   (1)",
                "test : at least one HETATM group lacked proper CONNECT informations. Connection will be generated between "
                "atoms that are closer than 2.000A, which can generate false bonds. Nb of HETATM groups in this case:   (1)"}));
  // Solvent kept but hidden: one-atom waters, flagged, not shown, no bonds.
  ResetLoaderTestState();
  // These settings are global. They are put back right after the load, before the later checks
  // that could end the test early.
  gLoadIgnoreSolvent = 0;
  gLoadShowSolvent = 0;
  ASSERT_EQ(LoadTestText(text), 1);
  gLoadIgnoreSolvent = 1;
  gLoadShowSolvent = 1;
  ASSERT_EQ(Layer0().groupCount(), 4);
  // Groups keep the file order, so the two waters follow the alanine and XYZ as groups 2 and 3.
  for (int g : {2, 3}) {
    const GroupRecord& w = *Layer0().groups[g];
    EXPECT_TRUE(w.flags & kGroupSolvent);
    EXPECT_FALSE(w.flags & kGroupShown);
    EXPECT_EQ(w.bondCount(), 0);
  }
}

TEST(PdbReader, BackboneRepairsAndDroppedResidues) {
  std::string full = Alanine(1, 'A', "   1");
  // Returns the text of the residue without one atom, matched on the four characters of columns
  // 13-16. It captures `full` by reference, so it works on whatever that string holds at the time
  // of the call; the last case below depends on this.
  auto without = [&](const char* name) {
    std::string out, line;
    // Every line ends with a newline, so find always succeeds and each step moves past one whole
    // line.
    for (size_t pos = 0; pos < full.size();) {
      size_t end = full.find('\n', pos);
      line = full.substr(pos, end - pos + 1);
      pos = end + 1;
      if (line.compare(12, 4, name) != 0) out += line;
    }
    return out;
  };
  // Missing O: placed 1.229 A from C.
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText(without(" O  ")), 1);
  const GroupRecord& g = *Layer0().groups[0];
  // Atoms 2 and 3 are the C and O slots. The distance shows that the made O was put at bond length
  // and not merely marked as present.
  EXPECT_NEAR(Distance(g.atom(2), g.atom(3)), 1.229, 1e-6);
  // Missing N: placed 1.449 A from CA.
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText(without(" N  ")), 1);
  EXPECT_NEAR(Distance(Layer0().groups[0]->atom(0), Layer0().groups[0]->atom(1)), 1.449, 1e-6);
  // Missing N and O: no residue, so no usable group.
  ResetLoaderTestState();
  std::string noNO = without(" N  ");
  // The text without N becomes the new starting point, so the next call, which takes out O, leaves
  // only CA, C and CB.
  full = noNO;
  // The file's single residue is dropped, so no layer is made and the result is 0 with one alert
  // for the whole file.
  EXPECT_EQ(LoadTestText(without(" O  ")), 0);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"test: File Ignored (either it is not a valid PDB file, or it contains only a Carbon Alpha trace)."});
}

TEST(PdbReader, NamesWrittenFromColumn13) {
  std::string text;
  for (const char* n : {"N", "CA", "C", "O", "CB"}) {
    std::string line = Atom("ATOM", 1, " X", "ALA", 'A', "   1", ' ', 26.3, 27.7, 3.2);
    // The name is padded to four characters and written over columns 13-16, giving "CA  " where
    // the usual form is " CA ". The reader has to recognise it as the alpha carbon from the
    // residue it belongs to. All five atoms share one position because only the names matter here.
    line.replace(12, 4, (std::string(n) + "    ").substr(0, 4));
    text += line;
  }
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText(text + text), 1);  // the second copy is residue 1 again: one more group
  const GroupRecord& g = *Layer0().groups[0];
  EXPECT_EQ(g.code, 'A');
  // Every backbone and CB slot must be filled. A name that was not recognised would leave its slot
  // unplaced.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(IsUnplaced(g.atom(i)[0])) << i;
  // The atom is stored under the usual spelling, with the leading space, not as the file wrote it.
  EXPECT_STREQ(Layer0().atomInfos[0][4].name, " CB ");
}

TEST(PdbReader, TerminalOxygenIsAPseudoGroupThatNothingLinksThrough) {
  // 1ubq's last residue with its OXT, then (damaged file) one more residue of
  // the same chain right after it.
  std::string text =
      "ATOM    598  N   GLY A  76      40.946  38.472  33.757  0.25 36.05           N  \n"
      "ATOM    599  CA  GLY A  76      40.373  39.813  33.944  0.25 36.19           C  \n"
      "ATOM    600  C   GLY A  76      40.031  39.992  35.432  0.25 36.20           C  \n"
      "ATOM    601  O   GLY A  76      38.933  40.525  35.687  0.25 36.13           O  \n"
      "ATOM    602  OXT GLY A  76      40.862  39.575  36.251  0.25 36.27           O  \n" +
      Alanine(603, 'A', "  77", ' ', 14.0);
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText(text), 1);
  // The glycine gives two groups, the residue and its OXT, so the alanine after it is group 2.
  ASSERT_EQ(Layer0().groupCount(), 3);
  const GroupRecord& gly = *Layer0().groups[0];
  const GroupRecord& oxt = *Layer0().groups[1];
  // The pair is marked from both sides: the residue knows that an OXT follows, and the OXT group
  // carries its own flag.
  EXPECT_TRUE(gly.flags & kGroupBeforeOXT);
  EXPECT_TRUE(oxt.flags & kGroupOXT);
  EXPECT_EQ(oxt.code, 'X');
  EXPECT_EQ(oxt.atomCount, 1);
  EXPECT_DOUBLE_EQ(oxt.atom(0)[0], 40.862);
  EXPECT_EQ(Layer0().atomInfos[1][0].bfactor, 3627);
  // Code that walks over amino acids must not count this one-atom group as a residue, although its
  // code is a letter like theirs.
  EXPECT_FALSE(IsAminoAcidGroup(oxt));
  // Neither link flag may be set, since the terminal oxygen ends the chain. The residue after it
  // must not claim a link backwards either.
  EXPECT_EQ(oxt.flags & (kGroupLinkedPrev | kGroupLinkedNext), 0u);
  EXPECT_EQ(Layer0().groups[2]->flags & kGroupLinkedPrev, 0u);
}

TEST(PdbReader, PeptideLinksEndAtTwoAngstrom) {
  // Residue 2's N exactly 2.0 A (then 2.01 A) from residue 1's C.
  for (double gap : {2.0, 2.01}) {
    std::string text = Alanine(1, 'A', "   1");
    double cx = 26.100, cy = 29.253, cz = 5.202;
    // The offset moves residue 2 so that its N has the y and z of residue 1's C and an x larger by
    // the gap. With a gap of 2.0 the N is written at x = 28.100, against 26.100 for the C.
    double dx = cx + gap - 26.335, dy = cy - 27.770, dz = cz - 3.258;
    for (const auto& [name, x, y, z] : {std::tuple{" N", 26.335, 27.770, 3.258}, std::tuple{" CA", 26.850, 29.021, 3.898},
                                         std::tuple{" C", 26.100, 29.253, 5.202}, std::tuple{" O", 24.865, 29.024, 5.330}})
      text += Atom("ATOM", 9, name, "GLY", 'A', "   2", ' ', x + dx, y + dy, z + dz);
    ResetLoaderTestState();
    ASSERT_EQ(LoadTestText(text), 1);
    bool linked = Layer0().groups[1]->flags & kGroupLinkedPrev;
    // The limit is inclusive: 2.0 still links and 2.01 does not.
    EXPECT_EQ(linked, gap <= 2.0) << gap;
  }
}

TEST(PdbReader, OverlongResiduesKeepTheirFirst75AtomsAndSaySo) {
  std::string text = Alanine(1, 'A', "   1");
  // The 5 atoms of the alanine and these 80 make 85 lines for one residue, of which the last 10
  // are over the limit. They share a name that alanine does not have.
  for (int i = 0; i < 80; ++i) text += Atom("ATOM", 10 + i, " HX", "ALA", 'A', "   1", ' ', 26.0 + i * 0.01, 28.0, 4.0);
  text += Alanine(200, 'A', "   2", ' ', 3.8);
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText(text), 1);
  EXPECT_EQ(Layer0().groupCount(), 2);
  // The count in the note is of residues, not of lines, so ten ignored lines give (1). The residue
  // after the overlong one still loads.
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                              "test : some residues have more than 75 atom lines; the lines after the 75th were ignored. Number of residues in this case:   (1)"});
}

TEST(PdbReader, ModelsLoadAsLayers) {
  std::string model = "MODEL        1\n" + Alanine(1, 'A', "   1") + "ENDMDL\n";
  // Three identical models are followed by records that belong to none of them. Those must not
  // produce a further layer or an alert.
  std::string file = model + model + model + "CONECT    1    2\nMASTER        0\nEND\n";
  struct Case {
    int modelsToLoad;
    int answer;  // of the models dialog, 0 Load
    int layers;
  } cases[] = {{4, 0, 3}, {2, 0, 2}, {1, 0, 1}, {4, 1, 1}};
  // The dialog is reached through a function pointer in gServices, so the test can answer it
  // without a window. The old pointer is put back at the end.
  int (*saved)() = gServices.AskModelsToLoad;
  for (const Case& c : cases) {
    ResetLoaderTestState();
    gModelsToLoad = c.modelsToLoad;
    // The unary plus turns each lambda into a plain function pointer. The two lambdas have
    // different types, so the conditional needs this to have one common type.
    gServices.AskModelsToLoad = c.answer ? +[]() { return 1; } : +[]() { return 0; };
    // The number of layers is the smaller of the setting and the models in the file: 4 gives 3,
    // and 2 gives 2. Any setting yields one layer when the dialog is answered with 1. EXPECT is
    // used, not ASSERT, so the loop always goes on to the lines that restore the globals.
    EXPECT_EQ(LoadTestText(file), c.layers) << c.modelsToLoad << " " << c.answer;
    EXPECT_TRUE(AlertLog().empty());
  }
  gServices.AskModelsToLoad = saved;
  gModelsToLoad = 4;
}

// A file bigger than the loader holds while it reads: the text of the lines
// passed is given back as the loader goes. The next model, read from the
// offset handed back, and a new load of the file from its start (while the
// file is still kept for that next model) both get every atom.
TEST(PdbReader, ModelsOfABigFileReadWhole) {
  ResetLoaderTestState();
  constexpr int kResidues = 12000;  // about 4.9 MB of atom lines per model
  std::string model = "MODEL        1\n";
  for (int r = 0; r < kResidues; ++r) {
    char number[8];
    std::snprintf(number, sizeof number, "%4d", r % 9000 + 1);
    // Serials reach 60000 and fit their five columns. Numbers restart at 1 with chain B after 9000
    // residues, so the last one, r = 11999, is B 3000. The offset repeats every 1000 residues,
    // which keeps x within its eight columns.
    model += Alanine(5 * r + 1, r < 9000 ? 'A' : 'B', number, ' ', 4.0 * (r % 1000));
  }
  model += "ENDMDL\n";
  const std::string path = TestOutputDir() + "/pdb_reader_big_" + std::to_string(::getpid()) + ".pdb";
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs((model + model + "END\n").c_str(), f);
    std::fclose(f);
  }
  int (*saved)() = gServices.AskModelsToLoad;
  // The answer 0 asks for the models to be loaded, so the first call leaves an offset for the
  // second model.
  gServices.AskModelsToLoad = +[]() { return 0; };
  gModelsToLoad = 4;
  long resume = 0;
  gLastLayer = 0;
  ASSERT_EQ(LoadLayerFile(0, nullptr, path, 0, &resume, 1, 1), kLoadDone);
  // An offset above zero says that another model follows, and where it starts.
  EXPECT_GT(resume, 0);
  // The second load has its own offset variable, so it begins at 0 without losing the place kept
  // in `resume`.
  long fresh = 0;
  gLastLayer = 1;
  gModelsLoaded = 0;
  ASSERT_EQ(LoadLayerFile(1, nullptr, path, 0, &fresh, 1, 1), kLoadDone);
  gLastLayer = 2;
  // This continues from the offset of the first call, although the file was read from its start in
  // between.
  ASSERT_EQ(LoadLayerFile(2, nullptr, path, 0, &resume, 1, 2), kLoadDone);
  // Nothing follows the second model, so the offset goes back to 0.
  EXPECT_EQ(resume, 0);
  gServices.AskModelsToLoad = saved;
  for (int layer = 0; layer <= 2; ++layer) {
    const LayerRecord& L = gLayer[layer];
    ASSERT_EQ(L.groupCount(), kResidues) << layer;
    // The first, middle and last residues are sampled, so text that was given back too early would
    // show at any of these places. Coordinates are compared exactly with layer 0, since both
    // models have the same text.
    for (int g : {0, kResidues / 2, kResidues - 1}) {
      ASSERT_EQ(L.groups[g]->atomCount, 5) << layer;
      for (int a = 0; a < 5; ++a)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(L.groups[g]->atom(a)[k], gLayer[0].groups[g]->atom(a)[k]) << layer;
    }
    EXPECT_EQ(L.groups.back()->chain, 'B');
    EXPECT_STREQ(L.groups.back()->resNumText, "3000");
  }
  EXPECT_TRUE(AlertLog().empty());
  std::remove(path.c_str());
}

TEST(PdbReader, TemplateDatabaseResiduesBecomeGlycine) {
  std::string unknown = Atom("ATOM", 1, " N", "XXX", 'A', "   1", ' ', 26.335, 27.770, 3.258) +
                        Atom("ATOM", 2, " CA", "XXX", 'A', "   1", ' ', 26.850, 29.021, 3.898) +
                        Atom("ATOM", 3, " C", "XXX", 'A', "   1", ' ', 26.100, 29.253, 5.202);
  // A first line of NOTHIN marks the file as a template database. In such a file an unknown
  // residue that has N, CA and C is read as glycine, where an ordinary file would make it a HET
  // group.
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText("NOTHIN\n" + unknown + Alanine(4, 'A', "   2", ' ', 3.8)), 1);
  // Comparing with the whole constant, not just with zero, demands every bit of it.
  EXPECT_EQ(Layer0().flags & kLayerTemplateDb, kLayerTemplateDb);
  ASSERT_EQ(Layer0().groupCount(), 2);
  EXPECT_STREQ(Layer0().groups[0]->resName, "GLY");
  // The position in the alert is the index of the group counted from 0, so the first residue is
  // reported as 0.
  EXPECT_EQ(AlertTexts()[0], "Unknown Amino-acid replaced by GLY at pos.  (0)");
  // Two atoms cannot make a glycine: the residue is skipped, the load goes on.
  ResetLoaderTestState();
  // rfind gives the start of the last atom line, so the cut takes away C and leaves N and CA.
  std::string two = unknown.substr(0, unknown.rfind("ATOM"));
  ASSERT_EQ(LoadTestText("NOTHIN\n" + two + Alanine(4, 'A', "   2", ' ', 3.8)), 1);
  EXPECT_EQ(Layer0().groupCount(), 1);
  // The skip is told in the second alert, at index 1. The alanine after the skipped residue is the
  // one group loaded.
  EXPECT_EQ(AlertTexts()[1], "test : the template residue XXX 1 has too few atoms to be read as GLY and was skipped.");
}

TEST(PdbReader, NucleotidesWithCurrentNamesLoadAsNucleotides) {
  // 1LCD chain B, residues 1 and 2: primed sugar atoms, OP1/OP2, no 5' P.
  std::string text;
  for (const char* line : {
           "ATOM      1  O5'  DA B   1       8.090  29.550  48.440  1.00  0.00           O",
           "ATOM      2  C5'  DA B   1       8.340  29.590  47.030  1.00  0.00           C",
           "ATOM      3  C4'  DA B   1       9.490  30.500  46.610  1.00  0.00           C",
           "ATOM      4  O4'  DA B   1      10.740  30.100  47.230  1.00  0.00           O",
           "ATOM      5  C3'  DA B   1       9.700  30.280  45.130  1.00  0.00           C",
           "ATOM      6  O3'  DA B   1       9.870  31.540  44.460  1.00  0.00           O",
           "ATOM      7  C2'  DA B   1      10.890  29.370  45.060  1.00  0.00           C",
           "ATOM      8  C1'  DA B   1      11.710  30.030  46.160  1.00  0.00           C",
           "ATOM      9  N9   DA B   1      12.880  29.240  46.620  1.00  0.00           N",
           "ATOM     10  C8   DA B   1      12.750  27.970  46.990  1.00  0.00           C",
           "ATOM     11  N7   DA B   1      13.820  27.550  47.660  1.00  0.00           N",
           "ATOM     12  C5   DA B   1      14.670  28.580  47.680  1.00  0.00           C",
           "ATOM     13  C6   DA B   1      15.950  28.780  48.190  1.00  0.00           C",
           "ATOM     14  N6   DA B   1      16.660  27.750  48.610  1.00  0.00           N",
           "ATOM     15  N1   DA B   1      16.580  29.960  48.070  1.00  0.00           N",
           "ATOM     16  C2   DA B   1      16.010  30.970  47.410  1.00  0.00           C",
           "ATOM     17  N3   DA B   1      14.790  30.810  46.880  1.00  0.00           N",
           "ATOM     18  C4   DA B   1      14.090  29.650  47.000  1.00  0.00           C",
           "ATOM     19  H61  DA B   1      17.580  27.900  48.940  1.00  0.00           H",
           "ATOM     22  P    DA B   2       9.650  31.670  42.870  1.00  0.00           P",
           "ATOM     23  OP1  DA B   2       8.790  32.860  42.710  1.00  0.00           O",
           "ATOM     24  OP2  DA B   2       9.140  30.390  42.310  1.00  0.00           O",
           "ATOM     25  O5'  DA B   2      11.160  31.910  42.400  1.00  0.00           O",
           "ATOM     26  C5'  DA B   2      11.610  33.140  41.820  1.00  0.00           C",
           "ATOM     27  C4'  DA B   2      13.070  33.060  41.360  1.00  0.00           C",
           "ATOM     28  O4'  DA B   2      13.910  32.250  42.210  1.00  0.00           O",
           "ATOM     29  C3'  DA B   2      13.170  32.460  39.980  1.00  0.00           C",
           "ATOM     30  O3'  DA B   2      14.220  33.040  39.190  1.00  0.00           O",
           "ATOM     31  C2'  DA B   2      13.470  31.010  40.230  1.00  0.00           C",
           "ATOM     32  C1'  DA B   2      14.430  31.170  41.390  1.00  0.00           C",
       })
    text += std::string(line) + "\n";
  // The second nucleotide stops after its sugar, so only the first has a complete base.
  ResetLoaderTestState();
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(LoadTestText(text, "test", log), 1);
  ASSERT_EQ(Layer0().groupCount(), 2);
  const GroupRecord& first = *Layer0().groups[0];
  const GroupRecord& second = *Layer0().groups[1];
  EXPECT_EQ(first.code, 'a');
  // The 21 slots are 3 for the phosphate, 8 for the backbone and sugar and 10 for the base. The
  // file fills 18 of them; the three of the phosphate stay empty, as checked next.
  EXPECT_EQ(first.atomCount, 21);  // DNA: no O2'
  // The strand starts without a 5' phosphate, and so it stays: no P, O1P
  // or O2P is made, and none is noted as missing.
  for (int a = 0; a < 3; ++a) EXPECT_TRUE(IsUnplaced(first.atom(a)[0])) << a;
  EXPECT_DOUBLE_EQ(second.atom(1)[0], 8.790);  // OP1 in the O1P slot
  // The O3' of the first and the P of the second are about 1.6 A apart, close enough for a bond,
  // so the nucleotides are linked.
  EXPECT_TRUE(second.flags & kGroupLinkedPrev);
  // The one hydrogen in the text, H61, is held in the layer's own list and does not take one of
  // the 21 atom slots.
  EXPECT_EQ(Layer0().polarHydrogenCount(), 1);
  std::rewind(log);
  char line[200];
  // The check is limited to nucleotide 1, because the second one does lack its base atoms and may
  // be reported.
  while (std::fgets(line, sizeof line, log))
    EXPECT_FALSE(std::strncmp(line, "Missing Atom", 12) == 0 && std::strstr(line, "DA    1")) << line;
  std::fclose(log);
  const std::string saved = LayerFileText(0, true, false, kWriteLayer, false);
  // The gap must survive saving as well: no P line is written for nucleotide 1, while the P of
  // nucleotide 2 is there.
  EXPECT_EQ(saved.find(" P    DA B   1"), std::string::npos);
  EXPECT_NE(saved.find(" P    DA B   2"), std::string::npos);
}

// Two nucleotides of a DNA strand, the second without its phosphate.
const char* const kTwoNucleotidesWithoutInnerPhosphate[] = {
    "ATOM      1  O5'  DA B   1       8.090  29.550  48.440  1.00 10.00           O",
    "ATOM      2  C5'  DA B   1       8.340  29.590  47.030  1.00 10.00           C",
    "ATOM      3  C4'  DA B   1       9.490  30.500  46.610  1.00 10.00           C",
    "ATOM      4  O4'  DA B   1      10.740  30.100  47.230  1.00 10.00           O",
    "ATOM      5  C3'  DA B   1       9.700  30.280  45.130  1.00 10.00           C",
    "ATOM      6  O3'  DA B   1       9.870  31.540  44.460  1.00 10.00           O",
    "ATOM      7  C2'  DA B   1      10.890  29.370  45.060  1.00 10.00           C",
    "ATOM      8  C1'  DA B   1      11.710  30.030  46.160  1.00 10.00           C",
    "ATOM      9  N9   DA B   1      12.880  29.240  46.620  1.00 10.00           N",
    "ATOM     25  O5'  DA B   2      11.160  31.910  42.400  1.00 20.00           O",
    "ATOM     26  C5'  DA B   2      11.610  33.140  41.820  1.00 20.00           C",
    "ATOM     27  C4'  DA B   2      13.070  33.060  41.360  1.00 20.00           C",
    "ATOM     28  O4'  DA B   2      13.910  32.250  42.210  1.00 20.00           O",
    "ATOM     29  C3'  DA B   2      13.170  32.460  39.980  1.00 20.00           C",
    "ATOM     30  O3'  DA B   2      14.220  33.040  39.190  1.00 20.00           O",
    "ATOM     31  C2'  DA B   2      13.470  31.010  40.230  1.00 20.00           C",
    "ATOM     32  C1'  DA B   2      14.430  31.170  41.390  1.00 20.00           C",
};

// A nucleotide inside a strand that lacks its phosphate gets one placed by
// geometry: logged as rebuilt, and saved with the B-factor 99.99 that marks
// invented atoms (as gemmi reads the saved file), while the 5' end gets none.
TEST(PdbReader, APhosphateInsideAStrandIsRebuiltAndMarked) {
  std::string text;
  for (const char* line : kTwoNucleotidesWithoutInnerPhosphate) text += std::string(line) + "\n";
  ResetLoaderTestState();
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  ASSERT_EQ(LoadTestText(text, "test", log), 1);
  ASSERT_EQ(Layer0().groupCount(), 2);
  const GroupRecord& first = *Layer0().groups[0];
  const GroupRecord& second = *Layer0().groups[1];
  // Nucleotide 1 has nothing before it to attach a phosphate to, so its P slot stays unplaced,
  // unlike that of nucleotide 2.
  EXPECT_TRUE(IsUnplaced(first.atom(0)[0])) << "the 5' end has no phosphate";
  // Atom 0 is the P and atom 3 the O5', so the new phosphorus sits at bond length from the
  // nucleotide's own oxygen.
  EXPECT_NEAR(Distance(second.atom(0), second.atom(3)), 1.61, 1e-6);
  for (int a = 0; a < 3; ++a) {
    EXPECT_FALSE(IsUnplaced(second.atom(a)[0])) << a;
    // Slots 0 to 2 hold P, O1P and O2P. All three carry the marker, so every made atom can be told
    // from those of the file.
    EXPECT_EQ(Layer0().atomInfos[1][a].bfactor, kNoBFactor) << a;
  }
  std::rewind(log);
  std::vector<std::string> rebuilt;
  char line[200];
  while (std::fgets(line, sizeof line, log))
    if (std::strncmp(line, "Rebuilt Atom:", 13) == 0) rebuilt.push_back(line);
  std::fclose(log);
  // Both nucleotides also lack base atoms, and these must not show up here: the count of three
  // covers the phosphate alone.
  ASSERT_EQ(rebuilt.size(), 3u);
  EXPECT_EQ(rebuilt[0], "Rebuilt Atom:  P   for residue  DA    2 of chain 'B' (placed by geometry, B-factor 99.99)\n");

  // gemmi reads the saved file: the rebuilt atoms carry 99.99, the file's
  // own keep theirs, and the first residue has no phosphate.
  const std::string path = TestOutputDir() + "/phosphate_" + std::to_string(::getpid()) + ".pdb";
  // A return value of 0 means the file was written.
  ASSERT_EQ(SaveLayerFile(0, path, true), 0);
  std::string out;
  ASSERT_TRUE(RunGemmiScript("gemmi_atoms.py", {path}, out));
  std::remove(path.c_str());
  // serial|name|residue|chain|number|insertion|x|y|z|occupancy|B|element
  auto atom = [&](const std::string& key) {
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
      // On the first line rfind finds no newline and returns npos; adding 1 wraps that to 0, the
      // start of the text.
      const size_t start = out.rfind('\n', at) + 1;
      // The key has to begin within eight characters of the line start. A later match belongs to
      // other fields, so the search moves on.
      if (at - start > 8) continue;  // the key must follow the serial
      const std::string line = out.substr(start, out.find('\n', start) - start);
      // The last three bars are found from the right: b stands before the element, o before the
      // B-factor and q before the occupancy. The text between q and b is then "occupancy|B", such
      // as "1.00|99.99".
      const size_t b = line.rfind('|'), o = line.rfind('|', b - 1), q = line.rfind('|', o - 1);
      return line.substr(q + 1, b - q - 1);  // "occupancy|B"
    }
    // The result is made a std::string because all return statements of the lambda must have the
    // same type.
    return std::string("none");
  };
  EXPECT_EQ(atom("|P|DA|B|2|"), "1.00|99.99") << out;
  EXPECT_EQ(atom("|O1P|DA|B|2|"), "1.00|99.99") << out;
  // Sugar atoms are saved with an asterisk, so the O5' of the input has to be looked up as O5*.
  // Its B-factor of 20.00 comes from the file.
  EXPECT_EQ(atom("|O5*|DA|B|2|"), "1.00|20.00") << out;
  EXPECT_EQ(atom("|P|DA|B|1|"), "none") << out;
}

// The DNA of each model of an NMR entry with the phosphate of every second
// inner nucleotide taken out: each rebuilt phosphate names its oxygens the
// way round the observed ones of the same strands are named (the sign of
// (OP1 - P) . ((OP2 - P) x (O5' - P))).
TEST(PdbReader, ARebuiltPhosphateHasTheHandednessOfObservedOnes) {
  std::FILE* entry = std::fopen(SharedStructure("1LCD.pdb").c_str(), "r");
  ASSERT_NE(entry, nullptr);
  // The list starts with one empty model and every ENDMDL opens another, so the entry after the
  // last ENDMDL can stay empty. The loop below skips such entries.
  std::vector<std::string> models(1);
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, entry)) {
    const std::string line = buffer;
    if (line.starts_with("ENDMDL")) models.emplace_back();
    // The length test comes before compare, which would throw on a line shorter than its start
    // position. Only residue names beginning with " D" pass, which leaves the DNA.
    if (!line.starts_with("ATOM") || line.size() < 54 || line.compare(17, 2, " D") != 0) continue;
    const std::string name = line.substr(12, 4);
    // Both strands run from 1 to 11, each 5' end without a phosphate.
    const int number = std::atoi(line.substr(22, 4).c_str());
    // Even-numbered nucleotides lose P, OP1 and OP2, so a rebuilt phosphate alternates with an
    // observed one along each strand.
    if (number % 2 == 0 && (name == " P  " || name == " OP1" || name == " OP2")) continue;
    models.back() += line;
  }
  std::fclose(entry);
  int observed = 0, rebuilt = 0;
  for (size_t m = 0; m < models.size(); ++m) {
    if (models[m].empty()) continue;
    ResetLoaderTestState();
    ASSERT_GE(LoadTestText(models[m]), 1);
    for (int gi = 0; gi < Layer0().groupCount(); ++gi) {
      const GroupRecord& g = *Layer0().groups[gi];
      // This leaves out groups too small to be nucleotides and the 5' ends, whose phosphate was
      // never there.
      if (g.atomCount < 11 || IsUnplaced(g.atom(0)[0])) continue;
      const Point3 p(g.atom(0));
      // The sign of this triple product tells on which side of the P the first oxygen lies.
      // Exchanging O1P and O2P would flip it, while turning or moving the whole molecule leaves it
      // unchanged.
      const double turn = Dot(Point3(g.atom(1)) - p, Cross(Point3(g.atom(2)) - p, Point3(g.atom(3)) - p));
      // The B-factor marker is what tells a rebuilt phosphate from an observed one after loading.
      const bool isRebuilt = Layer0().atomInfos[gi][0].bfactor == kNoBFactor;
      EXPECT_LT(turn, 0.0) << "model " << m + 1 << " " << g.resName << " " << g.resNumText << " " << g.chain
                           << (isRebuilt ? " rebuilt" : " observed");
      ++(isRebuilt ? rebuilt : observed);
    }
  }
  // Without these minimums the test would pass if no phosphate were checked at all. Each model
  // offers ten of either kind, five on each of its two strands, so 30 takes three models.
  EXPECT_GE(observed, 30);
  EXPECT_GE(rebuilt, 30);

  // The same two nucleotides with the second one turned about the line from
  // the first one's O3' through its own O5': the backbone torsion at the
  // missing phosphate takes every turn, and the names keep their side.
  const Point3 o3(9.870, 31.540, 44.460), o5(11.160, 31.910, 42.400);
  // The axis is scaled to length 1, which the rotation formula below requires.
  const Point3 axis = (o5 - o3) * (1.0 / Length(o5 - o3));
  for (int degrees = 0; degrees < 360; degrees += 30) {
    SCOPED_TRACE(std::to_string(degrees) + " degrees");
    const double t = degrees * std::numbers::pi / 180, c = std::cos(t), sn = std::sin(t);
    std::string text;
    for (const char* line : kTwoNucleotidesWithoutInnerPhosphate) {
      std::string l = line;
      // Columns 23-26 hold the residue number, so only the second nucleotide is turned and the
      // first stays in place.
      if (l.compare(22, 4, "   2") == 0) {
        // Rodrigues' turn about the axis through O5'.
        const Point3 v = Point3(std::atof(l.substr(30, 8).c_str()), std::atof(l.substr(38, 8).c_str()),
                                std::atof(l.substr(46, 8).c_str())) - o5;
        // For the O5' itself v is zero, so it does not move. Its distance to the first
        // nucleotide's O3' is therefore the same at every angle, and the gap always has room for
        // the phosphate.
        const Point3 r = o5 + v * c + Cross(axis, v) * sn + axis * (Dot(axis, v) * (1 - c));
        char xyz[32];
        // Three fields of eight characters take 24, which with the closing NUL fits the buffer and
        // exactly replaces columns 31-54.
        std::snprintf(xyz, sizeof xyz, "%8.3f%8.3f%8.3f", r.x, r.y, r.z);
        l.replace(30, 24, xyz);
      }
      text += l + "\n";
    }
    ResetLoaderTestState();
    ASSERT_EQ(LoadTestText(text), 1);
    const GroupRecord& g = *Layer0().groups[1];
    // An unplaced phosphate would make the handedness below meaningless, so the test stops here in
    // that case.
    ASSERT_FALSE(IsUnplaced(g.atom(0)[0]));
    const Point3 p(g.atom(0));
    EXPECT_LT(Dot(Point3(g.atom(1)) - p, Cross(Point3(g.atom(2)) - p, Point3(g.atom(3)) - p)), 0.0);
  }
}

TEST(PdbReader, ConectBondsInsideAndBetweenGroups) {
  // A three-atom ligand whose first serial is 1000, bonded to a serine's OG.
  std::string text = Atom("ATOM", 1, " N", "SER", 'A', "   1", ' ', 26.335, 27.770, 3.258) +
                     Atom("ATOM", 2, " CA", "SER", 'A', "   1", ' ', 26.850, 29.021, 3.898) +
                     Atom("ATOM", 3, " C", "SER", 'A', "   1", ' ', 26.100, 29.253, 5.202) +
                     Atom("ATOM", 4, " O", "SER", 'A', "   1", ' ', 24.865, 29.024, 5.330) +
                     Atom("ATOM", 5, " CB", "SER", 'A', "   1", ' ', 26.733, 30.148, 2.905) +
                     Atom("ATOM", 6, " OG", "SER", 'A', "   1", ' ', 26.733, 31.548, 2.905) +
                     Atom("HETATM", 1000, " C1", "LIG", 'A', " 101", ' ', 26.733, 32.948, 2.905) +
                     Atom("HETATM", 1001, " C2", "LIG", 'A', " 101", ' ', 26.733, 34.448, 2.905) +
                     Atom("HETATM", 1002, " C3", "LIG", 'A', " 101", ' ', 26.733, 35.948, 2.905) +
                     "CONECT 1001 1002\nCONECT 1002 1001\nCONECT 1000 1001    6\nCONECT 1001 1000\nCONECT 1002 9999\n";
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText(text), 1);
  const GroupRecord& lig = *Layer0().groups[1];
  // The five records give three bonds. 1001-1002 and 1000-1001 are each listed from both ends but
  // stored once, 1000-6 leads to the serine, and 1002-9999 names an atom that is not there and is
  // counted in the alert.
  ASSERT_EQ(lig.bondCount(), 3);
  // Bonds hold atom indexes within their group, not serials: 1001 is atom 1 and 1002 is atom 2.
  // They stand in the order of the first record that names them.
  EXPECT_EQ(lig.bonds[0].atom, 1u);
  EXPECT_EQ(lig.bonds[0].partnerAtom, 2u);
  EXPECT_EQ(lig.bonds[0].partnerGroup, 1u);
  EXPECT_EQ(lig.bonds[1].atom, 0u);
  EXPECT_EQ(lig.bonds[1].partnerAtom, 1u);
  // To the serine: every atom of its group within 2.1 A of C1 (only OG).
  EXPECT_EQ(lig.bonds[2].atom, 0u);
  // The OG is 1.4 A from C1. The CB, the next nearest, is 2.8 A away and stays outside the limit.
  EXPECT_EQ(lig.bonds[2].partnerAtom, 5u);
  EXPECT_EQ(lig.bonds[2].partnerGroup, 0u);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                              "test : some HETATM CONNECT requests were ignored (probably linked to a solvent molecule). Number of connection(s) ignored:   (1)"});
}

TEST(PdbReader, LongConectBondsAreDiscardedUnlessThePathwayLineSaysKeep) {
  // C1-C2 given by CONECT at 3.2 A, C2-C3 at 1.5 A.
  std::string ligand = Atom("HETATM", 1, " C1", "LIG", 'A', "   1", ' ', 0, 0, 0) +
                       Atom("HETATM", 2, " C2", "LIG", 'A', "   1", ' ', 3.2, 0, 0) +
                       Atom("HETATM", 3, " C3", "LIG", 'A', "   1", ' ', 4.7, 0, 0) + "CONECT    1    2\nCONECT    2    3\n";
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText(ligand), 1);
  const GroupRecord& g = *Layer0().groups[0];
  // The 3.2 A bond is dropped and the group is bonded afresh by distance. C2 and C3 are 1.5 A
  // apart and pass the 2.0 A limit, while C1 ends up without a bond.
  ASSERT_EQ(g.bondCount(), 1);  // by distance now: C2-C3 only
  EXPECT_EQ(g.bonds[0].atom, 1u);
  EXPECT_EQ(g.bonds[0].partnerAtom, 2u);
  // One note, one count: the group whose CONECT bond was dropped is the
  // group bonded by distance.
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{
                              "test : at least one HETATM group lacked proper CONNECT informations (in 1 of them the "
                              "CONNECT bonds were too long to be true and were dropped). Connection will be generated "
                              "between atoms that are closer than 2.000A, which can generate false bonds. Nb of HETATM "
                              "groups in this case:   (1)"});
  // Two more groups without any CONECT record: still one note, counting
  // all three.
  std::string more = ligand;
  // The atoms are inserted before the first CONECT line so that all atom lines stay ahead of the
  // connection records. The new groups lie 10 A and 20 A along x, too far away to bond with the
  // first ligand or each other.
  more.insert(more.find("CONECT"), Atom("HETATM", 4, " C1", "LIH", 'A', "   2", ' ', 10, 0, 0) +
                                       Atom("HETATM", 5, " C2", "LIH", 'A', "   2", ' ', 11.5, 0, 0) +
                                       Atom("HETATM", 6, " C1", "LII", 'A', "   3", ' ', 20, 0, 0) +
                                       Atom("HETATM", 7, " C2", "LII", 'A', "   3", ' ', 21.5, 0, 0) +
                                       Atom("HETATM", 8, " C3", "LII", 'A', "   3", ' ', 23, 0, 0));
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText(more), 1);
  ASSERT_EQ(AlertTexts().size(), 1u);
  // The comparison takes in the opening bracket, so a count such as (13) would not pass for (3).
  EXPECT_EQ(AlertTexts()[0].substr(AlertTexts()[0].size() - 3), "(3)");
  ResetLoaderTestState();
  ASSERT_EQ(LoadTestText("#PATHWAY\n" + ligand), 1);
  // This global is set to 1 after the #PATHWAY load so that the tests that follow do not run with
  // the setting of such a file.
  gReconnectUnusualBonds = 1;
  // Both CONECT bonds stay, including the one of 3.2 A.
  EXPECT_EQ(Layer0().groups[0]->bondCount(), 2);
}

TEST(PdbReader, ModifiedResidueBetweenAminoAcidsBecomesX) {
  ResetLoaderTestState();
  ASSERT_EQ(LoadStructureFile(SharedStructure("1A8O.pdb"), nullptr), 1);
  // MSE 151 (HETATM) is followed by ASP 152.
  const GroupRecord* mse = FindGroup(0, 'A', "151");
  ASSERT_NE(mse, nullptr);
  int index = static_cast<int>(mse - Layer0().groups[0].get()) ;
  // FindGroup gives a pointer, but atomInfos is addressed by group index. The groups are held
  // through separate pointers, so the index is found by comparing addresses.
  for (int g = 0; g < Layer0().groupCount(); ++g)
    if (Layer0().groups[g].get() == mse) index = g;
  EXPECT_EQ(mse->code, 'X');
  EXPECT_EQ(mse->atomCount, 9);  // eight atoms and the backbone hydrogen
  // Slots 0 to 3 hold the backbone, as in an ordinary residue, so code that expects N first and O
  // fourth also works on this one.
  EXPECT_STREQ(Layer0().atomInfos[index][0].name, " N  ");
  EXPECT_STREQ(Layer0().atomInfos[index][3].name, " O  ");
  // The hydrogen comes after the eight atoms of the file, in slot 8, and so does not disturb their
  // indexes.
  EXPECT_STREQ(Layer0().atomInfos[index][8].name, " H  ");
  EXPECT_EQ(Layer0().atomInfos[index][6].element, 34);  // SE from its element column
  // The link is recorded on both residues, so the chain runs through the modified one without a
  // gap.
  EXPECT_TRUE(mse->flags & kGroupLinkedNext);
  EXPECT_TRUE(Layer0().groups[index + 1]->flags & kGroupLinkedPrev);
}

// A HET group holding a whole backbone is put in backbone order: its atoms
// move, and so do the bond ends of another group that point into it and the
// carrier of its polar hydrogen. The group's atoms come in the order CA, N,
// CB, OG, C, O; the ligand is bonded to CB by CONECT records.
TEST(PdbReader, BackboneOrderOfAHetGroupKeepsItsBondsAndHydrogens) {
  ResetLoaderTestState();
  const std::string file =
      "HETATM    1  CA  XSR A   2      27.000  29.000   4.000  1.00 10.00           C\n"
      "HETATM    2  N   XSR A   2      26.300  27.800   3.300  1.00 10.00           N\n"
      "HETATM    3  CB  XSR A   2      27.800  30.100   3.400  1.00 10.00           C\n"
      "HETATM    4  OG  XSR A   2      28.900  30.600   4.200  1.00 10.00           O\n"
      "HETATM    5  C   XSR A   2      26.100  29.300   5.200  1.00 10.00           C\n"
      "HETATM    6  O   XSR A   2      24.900  29.000   5.300  1.00 10.00           O\n"
      "HETATM    7  HG  XSR A   2      29.300  31.300   3.700  1.00 10.00           H\n"
      "HETATM    8  C1  LIG A 101      27.300  30.600   2.100  1.00 10.00           C\n"
      "HETATM    9  C2  LIG A 101      27.000  31.500   0.900  1.00 10.00           C\n"
      "CONECT    3    8\nCONECT    8    3    9\nCONECT    9    8\nEND\n";
  ASSERT_EQ(LoadTestText(file), 1);
  const LayerRecord& L = Layer0();
  ASSERT_EQ(L.groupCount(), 2);
  const char* order[] = {" N  ", " CA ", " C  ", " O  "};
  // The file has CA first and N second, so this order is reached only if the atoms were moved.
  for (int a = 0; a < 4; ++a) EXPECT_STREQ(L.atomInfos[0][a].name, order[a]);
  // Looks an atom up by its place after the reordering, so the checks below compare names and not
  // indexes.
  auto nameOf = [&](uint32_t group, uint32_t atom) { return std::string(L.atomInfos[group][atom].name); };
  int intoHet = 0;
  for (int g = 0; g < 2; ++g)
    for (const GroupBond& b : L.groups[g]->bonds) {
      const std::string from = nameOf(static_cast<uint32_t>(g), b.atom), to = nameOf(b.partnerGroup, b.partnerAtom);
      // The CB was atom 2 in the file, but slot 2 now holds the C. A bond end that had not been
      // moved along would therefore read " C1 - C  " here.
      if (b.partnerGroup == 0 && g == 1) {
        ++intoHet;
        EXPECT_EQ(from + "-" + to, " C1 - CB ");
      }
      if (b.partnerGroup == 1 && g == 0) {
        EXPECT_EQ(from + "-" + to, " CB - C1 ");
      }
    }
  // The CONECT records list this bond from both ends, yet the ligand must hold it exactly once.
  EXPECT_EQ(intoHet, 1);
  ASSERT_EQ(L.polarHydrogenCount(), 1);
  EXPECT_EQ(L.polarHydrogens[0].group, 0u);
  // The carrier was atom 3 in the file, a slot that now holds the O. An index left as it was would
  // hang the hydrogen on the backbone oxygen.
  EXPECT_EQ(nameOf(0, L.polarHydrogens[0].atom), " OG ");
}

TEST(PdbReader, HydrogensFindTheirCarriers) {
  ResetLoaderTestState();
  ASSERT_EQ(LoadStructureFile(SharedStructure("helix_amber.pdb"), nullptr), 1);
  const LayerRecord& L = Layer0();
  // A minimum is required first, because the loop below would pass on an empty list.
  ASSERT_GT(L.polarHydrogenCount(), 100);
  for (const PolarHydrogen& h : L.polarHydrogens) {
    const GroupRecord& g = *L.groups[h.group];
    // The index is checked before it is used to fetch the carrier's coordinates; a bad one ends
    // the test here.
    ASSERT_LT(static_cast<int>(h.atom), g.atomCount);
    // 1.2 A is a little more than a usual bond to hydrogen, so a hydrogen given to a neighbour of
    // its true carrier would be too far away.
    EXPECT_LT(Distance(h.coords, g.atom(static_cast<int>(h.atom))), 1.2) << h.name;
  }
  for (const std::string& text : AlertTexts()) EXPECT_EQ(text.find("Hydrogen atoms could not"), std::string::npos);
}

TEST(PdbReader, IncompleteSideChainsAreRebuiltFromTheRotamerLibrary) {
  // 1orc's LYS 21 stops at CB.
  for (uint8_t reconstruct : {1, 0}) {
    ResetLoaderTestState(true);
    // The switch is global and is set for this one load only, then turned on again below.
    gReconstructSideChains = reconstruct;
    ASSERT_EQ(LoadStructureFile(SharedStructure("1orc.pdb"), nullptr), 1);
    gReconstructSideChains = 1;
    const GroupRecord* lys = FindGroup(0, 'A', "21");
    ASSERT_NE(lys, nullptr);
    RGBColor pink;
    SetRGBColor(pink, 1.0, 0.43, 1.0);
    // The colour is expected in both passes: it marks the side chain as incomplete in the file,
    // whether or not it was rebuilt. The kGroupRebuilt flag tells the two cases apart.
    EXPECT_EQ(lys->sideChainColor, Color2Index(&pink));
    EXPECT_EQ((lys->flags & kGroupRebuilt) != 0, reconstruct == 1);
    EXPECT_FALSE(IsUnplaced(lys->atom(4)[0]));  // CB, from the file or the rotamer
    // Atoms from index 5 on are those missing from the file. They are all placed with rebuilding
    // on and all left unplaced with it off.
    for (int i = 5; i < lys->atomCount; ++i) EXPECT_EQ(IsUnplaced(lys->atom(i)[0]), reconstruct == 0) << i;
    if (reconstruct) {
      // The distances show that the rotamer was fitted onto the residue's own backbone and kept
      // its shape out to the end of the chain.
      EXPECT_NEAR(Distance(lys->atom(1), lys->atom(4)), 1.53, 0.05);    // CA-CB
      EXPECT_NEAR(Distance(lys->atom(7), lys->atom(8)), 1.49, 0.05);    // CE-NZ
    }
  }
}

TEST(PdbReader, FractionalBlocksAndTemplateDatabaseRecords) {
  // A block of fractional coordinates in a 10 A cubic cell.
  ResetLoaderTestState();
  // Each fraction is multiplied by the cell length of 10 A, so 0.1 becomes x = 1.0 and 0.3 becomes
  // z = 3.0. With right angles the axes do not mix.
  ASSERT_EQ(LoadTestText("#fract  10.0 10.0 10.0 90.0 90.0 90.0\nC   0.1 0.2 0.3\nFe(1) 0.5 0.5 0.5\nEND\n"), 1);
  const GroupRecord& frc = *Layer0().groups[0];
  EXPECT_STREQ(frc.resName, "FRC");
  ASSERT_EQ(frc.atomCount, 2);
  EXPECT_NEAR(frc.atom(0)[0], 1.0, 1e-12);
  EXPECT_NEAR(frc.atom(0)[2], 3.0, 1e-12);
  EXPECT_NEAR(frc.atom(1)[1], 5.0, 1e-12);
  EXPECT_STREQ(Layer0().atomInfos[0][0].name, " C  ");
  // The number in brackets is left out of the stored name. The two letters fill it from its first
  // column, and the element is found as 26, iron.
  EXPECT_STREQ(Layer0().atomInfos[0][1].name, "Fe  ");
  EXPECT_EQ(Layer0().atomInfos[0][1].element, 26);
  // The cell from the #fract line is kept as a CRYST1 record, as if the file had carried one.
  EXPECT_EQ(Layer0().cryst1.substr(0, 6), "CRYST1");
  // QRPDB names the layer; CENMAT shifts the atoms of a template file only.
  for (bool templateFile : {true, false}) {
    ResetLoaderTestState();
    std::string head = std::string(templateFile ? "NOTHIN\n" : "") + "QRPDB     1abcA\nCENMAT  1.0 2.0 3.0\n";
    ASSERT_EQ(LoadTestText(head + Alanine(1, 'A', "   1")), 1);
    EXPECT_EQ(Layer0().name, "1abcA");
    // In the template file the N moves from x = 26.335 to 27.335. In the ordinary file the same
    // CENMAT line changes nothing, though QRPDB names the layer in both.
    EXPECT_DOUBLE_EQ(Layer0().groups[0]->atom(0)[0], 26.335 + (templateFile ? 1.0 : 0.0));
  }
}

TEST(PdbReader, AWrittenLayerReadsBackWithEveryAtom) {
  // Asparagine, glutamine, histidine and threonine atoms match loosely; the
  // names they are stored under must be the ones files carry.
  ResetLoaderTestState(true);
  ASSERT_EQ(LoadStructureFile(SharedStructure("1ubq.pdb"), nullptr), 1);
  // The text is taken before the reset below, which clears the way for loading it as a new file.
  std::string text = LayerFileText(0, true, false, kWriteLayer, false);
  EXPECT_EQ(text.find(" oE1"), std::string::npos);
  int groups = Layer0().groupCount();
  long placed = 0;
  for (const auto& g : Layer0().groups)
    for (int i = 0; i < g->atomCount; ++i) placed += !IsUnplaced(g->atom(i)[0]);
  ResetLoaderTestState(true);
  ASSERT_EQ(LoadTestText(text), 1);
  EXPECT_EQ(Layer0().groupCount(), groups);
  long again = 0;
  for (const auto& g : Layer0().groups) {
    // The count alone could be met by atoms placed anew by the rotamer library. Without the
    // rebuilt flag, every side chain must have come from the written text, which requires that its
    // names were recognised.
    EXPECT_FALSE(g->flags & kGroupRebuilt) << g->resName << g->resNumText;
    for (int i = 0; i < g->atomCount; ++i) again += !IsUnplaced(g->atom(i)[0]);
  }
  EXPECT_EQ(again, placed);
  EXPECT_TRUE(AlertLog().empty());
}
