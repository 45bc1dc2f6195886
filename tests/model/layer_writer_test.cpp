// Writing layers: golden ATOM, HETATM, TER, CONECT and own-record lines of a
// small fixture (insertion codes, terminal pseudo-groups, a modified
// residue, a HET group with more than four bonds from one atom and an atom
// without a position), hybrid-36 serials, selected-only and merged files,
// job-file modes, and saving that never loses the old file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "model/alerts.h"
#include "model/frames.h"
#include "model/layer_writer.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "support_layers.h"
#include "toolbox/quickdraw.h"

namespace fs = std::filesystem;

namespace {

int32_t BackgroundIndex() { return Color2Index(&gBackgroundColor); }
int32_t IndexOf(uint16_t red, uint16_t green, uint16_t blue) {
  const RGBColor c{red, green, blue};
  return Color2Index(&c);
}

struct FixtureAtom {
  const char* name;
  double x, y, z;
  int occupancy, bfactor;
};

// Appends a group with its atoms; colours all the background's.
GroupRecord& AddGroup(LayerRecord& L, const char* resName, const char* number, char chain,
                      char insertion, char code, uint32_t flags,
                      std::initializer_list<FixtureAtom> atoms) {
  GroupRecord& g = AppendGroup(L);
  InitGroupHeader(g, flags, 0, chain, resName, number, code, BackgroundIndex());
  g.insertionCode = insertion;
  g.labelColor = BackgroundIndex();
  auto& infos = L.atomInfos.back();
  ResizeGroupAtoms(g, infos, static_cast<int>(atoms.size()), 0);
  int a = 0;
  for (const FixtureAtom& f : atoms) {
    StorePoint(g.atom(a), {f.x, f.y, f.z});
    std::memcpy(infos[a].name, f.name, 4);
    infos[a].occupancy = f.occupancy;
    infos[a].bfactor = f.bfactor;
    ++a;
  }
  return g;
}

constexpr double U = kNoPosition;

// ASP 56A and GLY 56B of chain A of 1ORC (an insertion-code pair, linked as
// in the entry), with an N-terminal hydrogen pseudo-group before them (one
// hydrogen as the program builds it, one with a file's part occupancy and
// B-factor, as is the residue's own hydrogen of the table) and a
// C-terminal oxygen after; three atoms of the ligand 22Q of 4OZ7 as a HET group whose first
// atom has six bonds, one to an atom without a position; a selenomethionine
// made from a HET group (its last atom, the backbone hydrogen added at
// load, is never written); a water numbered -12.
void BuildFixture(int layer) {
  gLayer[layer] = LayerRecord();
  ResetLayerRecord(layer);
  if (gLastLayer < layer) gLastLayer = layer;
  LayerRecord& L = gLayer[layer];
  SetLayerName(L, "fixture");
  SetIdentityFrame(L.frame);
  for (int k = 0; k < 3; ++k) L.axisPoints[k][k] = 1;
  L.alignLength = 3;
  L.alignRow = 2;
  AddGroup(L, "HHT", "56", 'A', 'A', 'X', kGroupHHT | kGroupShown,
           {{"2H  ", 25.10, 52.90, 15.60, 100, kNoBFactor}, {"3H  ", 25.40, 51.70, 14.40, 60, 2250}});
  GroupRecord& asp = AddGroup(L, "ASP", "56", 'A', 'A', 'D', kGroupAfterHHT | kGroupLinkedNext | 0x23,
                              {{" N  ", 25.831, 52.621, 14.696, 100, 5390},
                               {" CA ", 26.191, 53.931, 14.169, 100, 4950},
                               {" C  ", 25.702, 54.051, 12.772, 100, 5412},
                               {" O  ", 26.476, 54.298, 11.863, 100, 4928},
                               {" CB ", 27.710, 54.134, 14.031, 100, 4757},
                               {" CG ", 28.484, 53.954, 15.317, 100, 10000},
                               {" OD1", 28.021, 54.228, 16.433, 100, 9241},
                               {" OD2", 29.701, 53.474, 15.101, 100, 10000}});
  asp.sideChainColor = IndexOf(65535, 0, 0);
  asp.alignColumn = 0;
  GroupRecord& gly = AddGroup(L, "GLY", "56", 'A', 'B', 'G', kGroupBeforeOXT | kGroupLinkedPrev | kGroupShown,
                              {{" N  ", 24.457, 53.821, 12.567, 100, 3918},
                               {" CA ", 24.042, 53.992, 11.222, 100, 2807},
                               {" C  ", 24.539, 52.950, 10.315, 50, 3607},
                               {" O  ", 23.996, 52.846, 9.210, 100, 5751}});
  gly.alignColumn = 1;
  AddGroup(L, "OXT", "56", 'A', 'B', 'X', kGroupOXT | kGroupShown,
           {{" OXT", 25.501, 52.210, 10.600, 100, 9999}});
  GroupRecord& het = AddGroup(L, "22Q", "1", 'A', ' ', kHetCode, kGroupShown,
                              {{" C  ", -23.828, -13.217, 15.763, 100, 2206},
                               {" N  ", -23.121, -12.941, 18.023, 100, 2271},
                               {" S  ", -22.855, -11.890, 15.256, 100, 2075},
                               {" C1 ", -23.218, -13.160, 19.348, 100, 2329},
                               {" N1 ", -25.145, -14.553, 18.944, 100, 2383},
                               {" C2 ", -25.006, -14.299, 17.577, 100, 2325},
                               {" O2 ", U, U, U, 100, 2443}});
  for (uint32_t partner = 1; partner <= 6; ++partner) het.bonds.push_back({0, partner, 4, 0, 0});
  het.bonds.push_back({2, 0, 4, 0, 0});
  het.bonds.push_back({6, 0, 4, 0, 0});  // from the atom that is not written
  AddGroup(L, "MSE", "57", 'A', ' ', 'X', kGroupShown,
           {{" N  ", 20.1, 50.2, 10.3, 100, 2000},
            {" CA ", 21.1, 50.2, 10.3, 100, 2000},
            {" C  ", 22.1, 50.2, 10.3, 100, 2000},
            {" O  ", 23.1, 50.2, 10.3, 100, 2000},
            {" H  ", 19.1, 50.2, 10.3, 100, 2000}});
  AddGroup(L, "HOH", "-12", 'W', ' ', kHetCode, kGroupShown | kGroupSolvent,
           {{" O  ", 1.5, -2.25, 3.125, 40, kNoBFactor}});
  PolarHydrogen h;
  h.group = 1;
  h.atom = 0;
  // The first of the N-terminus's 1H 2H 3H (the terminal group holds the
  // others): each is written under its own name.
  std::memcpy(h.name, "1H  ", 4);
  h.occupancy = 75;
  h.bfactor = 1525;
  StorePoint(h.coords, {25.300, 52.400, 15.500});
  L.polarHydrogens = {h};
  SavedView view;
  SetIdentityFrame(view.frame);
  view.name = "binding site";
  view.zoom = 2;
  view.cameraDistance = 150;
  view.fieldOfView = 20;
  L.savedViews = {view};
}

class LayerWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitApplicationState(1024, 768), 1);
    SetIdentityFrame(gViewFrame);
    gZoom = 1;
    gCameraDistance = 100;
    gFieldOfView = 20;
    gLastLayer = -1;
    ClearAlertLog();
  }
  void TearDown() override {
    for (int i = 0; i < kMaxLayers; ++i) gLayer[i] = LayerRecord();
    gLastLayer = -1;
  }
};

// Every line of the fixture's layer file. Trailing blanks are part of the
// TER, CONECT and frame lines.
const char* const kGoldenFixture = R"(COMPND    ?
REMARK    File generated by Talmira  3.60b2
REMARK    http://www.talmira.org/talma/mainpage.htm
ATOM      1  N   ASP A  56A     25.831  52.621  14.696  1.00 53.90
ATOM      2  CA  ASP A  56A     26.191  53.931  14.169  1.00 49.50
ATOM      3  C   ASP A  56A     25.702  54.051  12.772  1.00 54.12
ATOM      4  O   ASP A  56A     26.476  54.298  11.863  1.00 49.28
ATOM      5  CB  ASP A  56A     27.710  54.134  14.031  1.00 47.57
ATOM      6  CG  ASP A  56A     28.484  53.954  15.317  1.00100.00
ATOM      7  OD1 ASP A  56A     28.021  54.228  16.433  1.00 92.41
ATOM      8  OD2 ASP A  56A     29.701  53.474  15.101  1.00100.00
ATOM      9 1H   ASP A  56A     25.300  52.400  15.500  0.75 15.25           H
ATOM     10 2H   ASP A  56A     25.100  52.900  15.600  1.00 99.99           H
ATOM     11 3H   ASP A  56A     25.400  51.700  14.400  0.60 22.50           H
ATOM     12  N   GLY A  56B     24.457  53.821  12.567  1.00 39.18
ATOM     13  CA  GLY A  56B     24.042  53.992  11.222  1.00 28.07
ATOM     14  C   GLY A  56B     24.539  52.950  10.315  0.50 36.07
ATOM     15  O   GLY A  56B     23.996  52.846   9.210  1.00 57.51
ATOM     16  OXT GLY A  56B     25.501  52.210  10.600  1.00 99.99
TER      17      GLY A  56B                                       
HETATM   18  C   22Q A   1     -23.828 -13.217  15.763  1.00 22.06
HETATM   19  N   22Q A   1     -23.121 -12.941  18.023  1.00 22.71
HETATM   20  S   22Q A   1     -22.855 -11.890  15.256  1.00 20.75
HETATM   21  C1  22Q A   1     -23.218 -13.160  19.348  1.00 23.29
HETATM   22  N1  22Q A   1     -25.145 -14.553  18.944  1.00 23.83
HETATM   23  C2  22Q A   1     -25.006 -14.299  17.577  1.00 23.25
HETATM   24  N   MSE A  57      20.100  50.200  10.300  1.00 20.00
HETATM   25  CA  MSE A  57      21.100  50.200  10.300  1.00 20.00
HETATM   26  C   MSE A  57      22.100  50.200  10.300  1.00 20.00
HETATM   27  O   MSE A  57      23.100  50.200  10.300  1.00 20.00
HETATM   28  O   HOH W -12       1.500  -2.250   3.125  0.40 99.99
CONECT   18   19   20   21   22              
CONECT   18   23                             
CONECT   20   18                             
TALMAT        1.0000000000         0.0000000000         0.0000000000 
TALMAT        0.0000000000         1.0000000000         0.0000000000 
TALMAT        0.0000000000         0.0000000000         1.0000000000 
TALMAT        0.0000000000         0.0000000000         0.0000000000 
TALMAT        0.0000000000         0.0000000000         0.0000000000 
TALMAV default;
TALMAV      1.000000000000     100.000000000000      20.000000000000
TALMAV        1.0000000000         0.0000000000         0.0000000000 
TALMAV        0.0000000000         1.0000000000         0.0000000000 
TALMAV        0.0000000000         0.0000000000         1.0000000000 
TALMAV        0.0000000000         0.0000000000         0.0000000000 
TALMAV        0.0000000000         0.0000000000         0.0000000000 
TALMAV binding site;
TALMAV      2.000000000000     150.000000000000      20.000000000000
TALMAV        1.0000000000         0.0000000000         0.0000000000 
TALMAV        0.0000000000         1.0000000000         0.0000000000 
TALMAV        0.0000000000         0.0000000000         1.0000000000 
TALMAV        0.0000000000         0.0000000000         0.0000000000 
TALMAV        0.0000000000         0.0000000000         0.0000000000 
TALMAf 35  1  1  1  1  1
TALMAc 1.00 0.00 0.00 0.00 0.00 0.13 0.00 0.00 0.13 0.00 0.00 0.13 
TALMAc 0.00 0.00 0.13 0.00 0.00 0.13 
TALMAb 0.00 0.00 0.13
END
)";

TEST_F(LayerWriter, GoldenFixture) {
  BuildFixture(0);
  const std::string text = LayerFileText(0, true, false, kWriteLayer, false);
  EXPECT_EQ(text, kGoldenFixture);
  // Each written group's first serial is the serial of its first atom.
  EXPECT_EQ(gLayer[0].groups[1]->firstSerial, 1);
  EXPECT_EQ(gLayer[0].groups[2]->firstSerial, 12);
  EXPECT_EQ(gLayer[0].groups[4]->firstSerial, 18);
  EXPECT_TRUE(AlertLog().empty());
}

TEST(Hybrid36, Encode) {
  const struct {
    long value;
    int width;
    const char* text;
  } cases[] = {
      {1, 5, "    1"},      {99999, 5, "99999"},    {100000, 5, "A0000"},
      {100001, 5, "A0001"}, {100035, 5, "A000Z"},   {43770015, 5, "ZZZZZ"},
      {43770016, 5, "a0000"}, {87440031, 5, "zzzzz"}, {87440032, 5, "*****"},
      {-1, 5, "   -1"},     {-9999, 5, "-9999"},    {-10000, 5, "*****"},
      {9999, 4, "9999"},    {10000, 4, "A000"},     {-999, 4, "-999"},
      {0, 4, "   0"},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeHybrid36(c.value, c.width), c.text) << c.value;
}


// Lines of a text that start with a prefix.
std::vector<std::string> LinesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
  return lines;
}

TEST_F(LayerWriter, SelectedGroupsOnly) {
  BuildFixture(0);
  LayerRecord& L = gLayer[0];
  // GLY and the ligand: no ASP, so no N-terminal hydrogens; the C-terminal
  // oxygen is not selected.
  L.groups[2]->flags |= kGroupSelected;
  L.groups[4]->flags |= kGroupSelected;
  std::string text = LayerFileText(0, false, false, kWriteLayer, false);
  EXPECT_EQ(LinesStarting(text, "ATOM").size(), 4u);
  EXPECT_EQ(LinesStarting(text, "HETATM").size(), 6u);
  EXPECT_TRUE(LinesStarting(text, "TER").empty());
  ASSERT_EQ(LinesStarting(text, "TALMAf").size(), 1u);
  EXPECT_EQ(LinesStarting(text, "TALMAf")[0], "TALMAf 17 17");
  EXPECT_EQ(LinesStarting(text, "CONECT")[0], "CONECT    5    6    7    8    9              ");

  // A selected C-terminal oxygen whose residue is not written is left out:
  // written under another residue it would end up on the wrong one.
  L.groups[2]->flags &= ~kGroupSelected;
  L.groups[3]->flags |= kGroupSelected;
  text = LayerFileText(0, false, false, kWriteLayer, false);
  EXPECT_TRUE(LinesStarting(text, "ATOM").empty());
  EXPECT_EQ(LinesStarting(text, "TALMAf")[0], "TALMAf 17");

  // Nothing selected: still a flag line, so a project reader finds the end.
  for (auto& g : L.groups) g->flags &= ~kGroupSelected;
  text = LayerFileText(0, false, false, kWriteLayer, true);
  EXPECT_EQ(LinesStarting(text, "TALMAf"), std::vector<std::string>{"TALMAf"});
  EXPECT_EQ(LinesStarting(text, "TALMAa"), std::vector<std::string>{"TALMAa     3     2"});
}

TEST_F(LayerWriter, ProjectAndMerge) {
  BuildFixture(0);
  BuildFixture(1);
  BuildFixture(2);
  SetLayerName(gLayer[1], "second");
  gLayer[2].flags |= kLayerRawSequence;
  std::string project;
  for (int l = 0; l <= gLastLayer; ++l) project += LayerFileText(l, true, false, kWriteLayer, true);
  EXPECT_EQ(LinesStarting(project, "TALMAE").size(), 2u);
  EXPECT_EQ(LinesStarting(project, "END").size(), 1u);
  EXPECT_EQ(project.substr(project.size() - 4), "END\n");
  EXPECT_EQ(LinesStarting(project, "TALMAn"),
            (std::vector<std::string>{"TALMAn    fixture", "TALMAn    second", "TALMAn  r fixture"}));
  EXPECT_EQ(LinesStarting(project, "TALMAa")[0], "TALMAa     0     1 65535 65535 65535 65535     3     2");
  // Serials start again at 1 in every layer.
  EXPECT_EQ(LinesStarting(project, "ATOM      1 ").size(), 3u);

  // Merge: the selected groups of all layers as one molecule, CONECT after
  // every atom, then the kinds of own records a merged layer keeps.
  for (int l = 0; l <= 2; ++l) gLayer[l].groups[4]->flags |= kGroupSelected;
  gLayer[1].groups[1]->flags |= kGroupSelected;
  for (int l = 0; l <= 2; ++l) gLayer[l].groups[4]->ribbonColor = IndexOf(0, 65535, 0);
  const std::string merged = LayerFileText(0, false, true, kWriteLayer, false);
  const auto conect = LinesStarting(merged, "CONECT");
  // The raw-sequence layer writes its atom without a position, and the
  // bond to it.
  ASSERT_EQ(conect.size(), 10u);
  EXPECT_EQ(conect[3], "CONECT   16   17   18   19   20              ");
  // The third layer's copy of the HET group comes right after the second
  // layer's: a TER line between them, which takes a serial, keeps them two
  // groups when the file is read.
  EXPECT_EQ(conect[7], "CONECT   23   28   29                        ");
  EXPECT_EQ(LinesStarting(merged, "TER").size(), 1u);
  EXPECT_LT(merged.rfind("HETATM"), merged.find("CONECT"));
  EXPECT_TRUE(LinesStarting(merged, "TALMAR").empty());
  EXPECT_TRUE(LinesStarting(merged, "TALMAa").empty());
  EXPECT_EQ(LinesStarting(merged, "TALMAf")[0], "TALMAf 17 51 17 17");
  EXPECT_EQ(LinesStarting(merged, "COMPND").size(), 1u);
  EXPECT_LT(merged.find("TALMAc"), merged.find("TALMAb"));
}

TEST_F(LayerWriter, JobFileModes) {
  ResetLayerRecord(0);
  gLastLayer = 0;
  LayerRecord& L = gLayer[0];
  AddGroup(L, "ILE", "1", 'A', ' ', 'I', kGroupShown,
           {{" N  ", 1, 2, 3, 100, 1000}, {" CD1", 4, 5, 6, 100, 1000}});
  AddGroup(L, "SO4", "2", 'A', ' ', kHetCode, kGroupShown, {{" S  ", 1, 1, 1, 100, 1000}});
  AddGroup(L, "GLY", "3", 'B', ' ', 'G', kGroupShown, {{" N  ", 7, 8, 9, 100, 1000}});
  AddGroup(L, "  A", "4", 'B', ' ', 'a', kGroupShown, {{" P  ", 7, 8, 9, 100, 1000}});
  const std::string charmm = LayerFileText(0, true, false, kWriteCharmm, false);
  EXPECT_EQ(charmm,
            "ATOM      1  N   ILE A   1       1.000   2.000   3.000  1.00 10.00      X \n"
            "ATOM      2  CD  ILE A   1       4.000   5.000   6.000  1.00 10.00      X \n"
            "ATOM      3  N   GLY B   3       7.000   8.000   9.000  1.00 10.00      X \n");
  const std::string amber = LayerFileText(0, true, false, kWriteAmber, false);
  EXPECT_EQ(amber,
            "ATOM      1  N   ILE A   1       1.000   2.000   3.000  1.00 10.00      X \n"
            "ATOM      2  CD1 ILE A   1       4.000   5.000   6.000  1.00 10.00      X \n"
            "TER\n"
            "ATOM      3  N   GLY B   3       7.000   8.000   9.000  1.00 10.00      X \n"
            "END\n");
}

TEST_F(LayerWriter, HeaderRecordsAndRawSequences) {
  ResetLayerRecord(0);
  gLastLayer = 0;
  LayerRecord& L = gLayer[0];
  SetLayerName(L, "model");
  for (int k = 0; k < 3; ++k) L.axisPoints[k][k] = 1;
  L.cryst1 = "CRYST1   64.897   78.323   38.792  90.00  90.00  90.00 P 21 21 21";
  L.flags |= kLayerRawSequence | kLayerTemplateDb;
  AddGroup(L, "ALA", "1", ' ', ' ', 'A', kGroupShown,
           {{" N  ", 1, 2, 3, 100, 9999}, {" CB ", U, U, U, 100, 9999}});
  std::string text = LayerFileText(0, true, false, kWriteLayer, false);
  EXPECT_EQ(text.substr(0, 16), "QRPDB     model.");
  EXPECT_EQ(LinesStarting(text, "CRYST1").size(), 1u);
  EXPECT_EQ(LinesStarting(text, "NOTHIN"), std::vector<std::string>{"NOTHIN     "});
  EXPECT_EQ(LinesStarting(text, "ATOM      2")[0],
            "ATOM      2  CB  ALA     1    9999.9999999.9999999.999  1.00 99.99");
  // A turned layer is written without its CRYST1 line, whatever the
  // setting: the cell no longer describes its coordinates. The program's
  // own record keeps the cell.
  L.axisPoints[0][0] = 0.5;
  for (uint8_t setting : {0, 1}) {
    gSaveOriginalOrientation = setting;
    text = LayerFileText(0, true, false, kWriteLayer, false);
    EXPECT_TRUE(LinesStarting(text, "CRYST1").empty());
    EXPECT_EQ(LinesStarting(text, "TALMAU"),
              std::vector<std::string>{"TALMAU   64.897   78.323   38.792  90.00  90.00  90.00 P 21 21 21"});
  }
  L.axisPoints[0][0] = 1;
  // Outside a raw-sequence layer an atom without a position is not written.
  L.flags &= ~kLayerRawSequence;
  EXPECT_EQ(LinesStarting(LayerFileText(0, true, false, kWriteLayer, false), "ATOM").size(), 1u);
}

// More than 99,999 atoms: serials go on in hybrid-36 and every CONECT line
// names the atoms of its group.
TEST_F(LayerWriter, SerialsBeyondFiveDigits) {
  ResetLayerRecord(0);
  gLastLayer = 0;
  LayerRecord& L = gLayer[0];
  const int groups = 25010;  // 4 atoms each
  for (int i = 0; i < groups; ++i) {
    GroupRecord& g = AddGroup(L, "SO4", "1", 'A', ' ', kHetCode, kGroupShown,
                              {{" S  ", 0, 0, 0, 100, 1000},
                               {" O1 ", 1, 0, 0, 100, 1000},
                               {" O2 ", 0, 1, 0, 100, 1000},
                               {" O3 ", 0, 0, 1, 100, 1000}});
    std::snprintf(g.resNumText, sizeof g.resNumText, "%d", i % 9999 + 1);
    g.bonds = {{0, 1, static_cast<uint32_t>(i), 0, 0}, {0, 3, static_cast<uint32_t>(i), 0, 0}};
  }
  const std::string text = LayerFileText(0, true, false, kWriteLayer, false);
  const auto atoms = LinesStarting(text, "HETATM");
  ASSERT_EQ(atoms.size(), 100040u);
  EXPECT_EQ(atoms[99998].substr(6, 5), "99999");
  EXPECT_EQ(atoms[99999].substr(6, 5), "A0000");
  EXPECT_EQ(atoms[100039].substr(6, 5), "A0014");
  const auto conect = LinesStarting(text, "CONECT");
  ASSERT_EQ(conect.size(), static_cast<size_t>(groups));
  EXPECT_EQ(conect[24999], "CONECT9999799998A0000" + std::string(24, ' '));
  EXPECT_EQ(conect[25000], "CONECTA0001A0002A0004" + std::string(24, ' '));
}

class SavingFiles : public LayerWriter {
 protected:
  void SetUp() override {
    LayerWriter::SetUp();
    std::string pattern = (std::filesystem::temp_directory_path() / "talma_save_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    BuildFixture(0);
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
    LayerWriter::TearDown();
  }
  // Names in the folder other than the given file: temporary files left behind.
  std::vector<std::string> Strays(const std::string& keep) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename() != keep) names.push_back(e.path().filename());
    return names;
  }
  fs::path dir_;
};

TEST_F(SavingFiles, AppendAndReplace) {
  const std::string path = (dir_ / "layer.pdb").string();
  ASSERT_EQ(WriteLayerFile(0, path, true, false, kWriteLayer, true), 0);
  ASSERT_EQ(WriteLayerFile(0, path, true, false, kWriteLayer, true), 0);
  const std::string one = LayerFileText(0, true, false, kWriteLayer, true);
  EXPECT_EQ(ReadWholeFile(path), one + one);
  ASSERT_EQ(SaveLayerFile(0, path, true), 0);
  EXPECT_EQ(ReadWholeFile(path), kGoldenFixture);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(SaveProjectFile(path), 0);
  EXPECT_EQ(LinesStarting(ReadWholeFile(path), "END").size(), 1u);
  // The replacement keeps the permissions of the file it replaced.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(Strays("layer.pdb").empty());
  EXPECT_TRUE(AlertLog().empty());
}

TEST_F(SavingFiles, PathsThatCannotBeWritten) {
  // A folder that does not exist: nothing can be created.
  EXPECT_EQ(SaveLayerFile(0, (dir_ / "missing" / "x.pdb").string(), true), 1);
  EXPECT_EQ(WriteLayerFile(0, (dir_ / "missing" / "x.pdb").string(), true, false, kWriteLayer, false), 1);
  ASSERT_EQ(AlertLog().size(), 2u);
  EXPECT_EQ(AlertLog()[0].text, "Cannot create file");
  // A folder where the file should be: the text is written but cannot take
  // its place; the folder and what it holds stay.
  fs::create_directories(dir_ / "taken");
  std::ofstream(dir_ / "taken" / "inside.txt") << "kept";
  ClearAlertLog();
  EXPECT_EQ(SaveLayerFile(0, (dir_ / "taken").string(), true), 1);
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_NE(AlertLog()[0].text.find("could not be written completely"), std::string::npos);
  EXPECT_EQ(ReadWholeFile((dir_ / "taken" / "inside.txt").string()), "kept");
  EXPECT_EQ(Strays("taken"), std::vector<std::string>{});
}

// A disk that fills up during the save: the file-size limit of a child
// process stands in for it. The old file must stay as it was, no temporary
// file may be left, and the user is told.
TEST_F(SavingFiles, AFullDiskKeepsTheOldFile) {
  const std::string path = (dir_ / "layer.pdb").string();
  const std::string old(1000, 'o');
  std::ofstream(path) << old;
  for (bool append : {false, true}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{2048, 2048};
      setrlimit(RLIMIT_FSIZE, &limit);
      ClearAlertLog();
      const int result = append ? WriteLayerFile(0, path, true, false, kWriteLayer, false)
                                : SaveLayerFile(0, path, true);
      const bool told = AlertLog().size() == 1 &&
                        AlertLog()[0].text.find("could not be written completely") != std::string::npos &&
                        AlertLog()[0].text.find(path) != std::string::npos;
      _exit(result == 1 && told ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "append " << append;
    EXPECT_EQ(ReadWholeFile(path), old);
    EXPECT_TRUE(Strays("layer.pdb").empty());
  }
}

// gemmi reads the written fixture with every atom where it was: names,
// residues with their insertion codes and negative numbers, coordinates,
// occupancies and B-factors; and the hybrid-36 serials of a large file.
TEST_F(SavingFiles, GemmiReadsWhatWasWritten) {
  const std::string path = (dir_ / "fixture.pdb").string();
  ASSERT_EQ(SaveLayerFile(0, path, true), 0);
  std::string out;
  if (!RunGemmiScript("gemmi_atoms.py", {path}, out)) FAIL() << "python3-gemmi is not installed; ./test.sh installs it";
  ASSERT_FALSE(out.empty());
  std::set<std::string> got;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) got.insert(line);
  const std::set<std::string> want = {
      "1|N|ASP|A|56|A|25.831|52.621|14.696|1.00|53.90|N",
      "8|OD2|ASP|A|56|A|29.701|53.474|15.101|1.00|100.00|O",
      "9|1H|ASP|A|56|A|25.300|52.400|15.500|0.75|15.25|H",
      "10|2H|ASP|A|56|A|25.100|52.900|15.600|1.00|99.99|H",
      "11|3H|ASP|A|56|A|25.400|51.700|14.400|0.60|22.50|H",
      "14|C|GLY|A|56|B|24.539|52.950|10.315|0.50|36.07|C",
      "16|OXT|GLY|A|56|B|25.501|52.210|10.600|1.00|99.99|O",
      "18|C|22Q|A|1| |-23.828|-13.217|15.763|1.00|22.06|C",
      "27|O|MSE|A|57| |23.100|50.200|10.300|1.00|20.00|O",
      "28|O|HOH|W|-12| |1.500|-2.250|3.125|0.40|99.99|O",
  };
  EXPECT_EQ(got.size(), 27u);  // 28 serials, one of them the TER
  for (const std::string& w : want) EXPECT_TRUE(got.count(w)) << w;

  // A layer of 100,040 atoms.
  ResetLayerRecord(0);
  LayerRecord& L = gLayer[0];
  for (int i = 0; i < 25010; ++i) {
    GroupRecord& g = AddGroup(L, "SO4", "1", 'A', ' ', kHetCode, kGroupShown,
                              {{" S  ", i * 0.001, 0, 0, 100, 1000},
                               {" O1 ", 1, 0, 0, 100, 1000},
                               {" O2 ", 0, 1, 0, 100, 1000},
                               {" O3 ", 0, 0, 1, 100, 1000}});
    std::snprintf(g.resNumText, sizeof g.resNumText, "%d", i % 9999 + 1);
  }
  ASSERT_EQ(SaveLayerFile(0, path, true), 0);
  ASSERT_TRUE(RunGemmiScript("gemmi_atoms.py", {path}, out));
  std::istringstream big(out);
  std::set<long> serials;
  while (std::getline(big, line)) serials.insert(std::stol(line.substr(0, line.find('|'))));
  EXPECT_EQ(serials.size(), 100040u);
  EXPECT_EQ(*serials.begin(), 1);
  EXPECT_EQ(*serials.rbegin(), 100040);
}

}  // namespace
