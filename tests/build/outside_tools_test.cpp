// The building tools' output read by outside programs: 1ubq with one
// residue mutated to each amino acid, a stretch set to helix and a residue
// added at each end, saved by the program's writer and read back by gemmi
// (CA-CB against the library, N-CA-CB, L chirality, phi/psi/omega, the new
// peptide bonds, known elements) and by mkdssp (the helix).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <unistd.h>

#include "build/add_residue.h"
#include "build/mutation.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/command_output.h"
#include "support/test_output.h"
#include "support_build.h"
#include "support_layers.h"
#include "support_loading.h"

namespace {

struct Geometry {
  std::string name;
  double caCb = 0, nCaCb = 0, chiral = 0, phi = 999, psi = 999, omega = 999;
};

TEST(OutsideTools, GemmiAndMkdsspReadTheBuiltModel) {
  if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) FAIL() << "python3-gemmi is not installed; ./test.sh installs it";
  LoadUbiquitin();
  // Without the crystal waters, which are numbered on from 77 in chain A,
  // where the added residue goes.
  ResetLoaderTestState(true);
  gLoadIgnoreSolvent = 1;
  LoadTestText(ReadWholeFile(SharedStructure("1ubq.pdb")), "1ubq.pdb");
  gLoadIgnoreSolvent = 0;
  // One site per amino acid (glycine needs no check of CB).
  const std::map<int, char> sites = {{2, 'A'}, {4, 'C'}, {6, 'D'}, {8, 'E'}, {11, 'F'}, {12, 'H'}, {14, 'I'},
                                     {16, 'K'}, {18, 'L'}, {20, 'M'}, {22, 'N'}, {24, 'P'}, {25, 'Q'}, {27, 'R'},
                                     {29, 'S'}, {31, 'T'}, {33, 'V'}, {42, 'W'}, {48, 'Y'}};
  std::map<int, double> libraryCaCb, libraryNCaCb;
  for (auto [number, code] : sites) {
    gMutationLayer = 0;
    gMutationGroup = GroupOf(number);
    gMutationOldCode = gLayer[0].groups[gMutationGroup]->code;
    MutateGroup(code, -1);
    const RotamerRange range = LookupRotamerRange(code, gLayer[0].groups[gMutationGroup]->flags);
    // In the library's frame CA is the origin and N lies on +x.
    const Point3 cb = RotamerPoints(range, gRotamerIndex, gLayer[0].groups[gMutationGroup]->atomCount - 4)[0];
    libraryCaCb[number] = Length(cb);
    libraryNCaCb[number] = std::acos(cb.x / Length(cb)) * 180 / M_PI;
    AcceptMutation();
  }
  std::vector<int> helix;
  for (int n = 54; n <= 65; ++n) helix.push_back(GroupOf(n));
  SelectOnly(0, helix);
  SetPhiPsiOmega(0, -65, -40, 180);
  for (int end : {76, 1}) {
    PickAddResidue();
    SetPick(0, 0, GroupOf(end), end == 76 ? 2 : 0);
    PickAddResidue();
    AcceptMutation();
  }

  const std::string folder = TestOutputDir() + "/outside_tools_" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/built.pdb";
  ASSERT_TRUE(SaveLayerAsPdb(0, path));
  const std::string output =
      CommandOutput("/usr/bin/python3 '" TALMA_SOURCE_DIR "/tests/build/gemmi_geometry.py' '" + path + "'");
  ASSERT_FALSE(output.empty());
  std::map<int, Geometry> residues;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string kind, chain;
    in >> kind;
    EXPECT_NE(kind, "odd") << line;
    if (kind != "res") continue;
    int number;
    Geometry g;
    in >> chain >> number >> g.name >> g.caCb >> g.nCaCb >> g.chiral >> g.phi >> g.psi >> g.omega;
    residues[number] = g;
  }
  for (auto [number, code] : sites) {
    SCOPED_TRACE(number);
    const Geometry& g = residues[number];
    EXPECT_EQ(g.name, ThreeLetterName(code));
    EXPECT_NEAR(g.caCb, libraryCaCb[number], 0.02);
    EXPECT_NEAR(g.nCaCb, libraryNCaCb[number], 5.0);
    EXPECT_GT(g.chiral, 0) << "L at CA";
  }
  // Coordinates are written to 0.001 A, which leaves the angles within
  // about 0.1 degree of what was set.
  // (gemmi gives a residue the omega of its bond to the next one.)
  for (int n = 54; n <= 65; ++n) {
    EXPECT_NEAR(residues[n].phi, -65, 0.15) << n;
    EXPECT_NEAR(residues[n].psi, -40, 0.15) << n;
    EXPECT_NEAR(std::fabs(residues[n - 1].omega), 180, 0.15) << n;
  }
  // The peptide bonds made by Add Residue: omega of the residue before it.
  ASSERT_TRUE(residues.count(77) && residues.count(-1));
  EXPECT_NEAR(std::fabs(residues[76].omega), 180, 0.15);
  EXPECT_NEAR(std::fabs(residues[-1].omega), 180, 0.15);

  // mkdssp wants a HEADER line; it finds the helix inside the stretch.
  if (std::system("command -v mkdssp >/dev/null 2>&1") == 0) {
    const std::string text = ReadWholeFile(path);
    const std::string withHeader = folder + "/with_header.pdb";
    {
      std::FILE* f = std::fopen(withHeader.c_str(), "w");
      std::fputs("HEADER    BUILT MODEL                             01-JAN-00   XXXX              \n", f);
      std::fputs(text.c_str(), f);
      std::fclose(f);
    }
    const std::string dssp = CommandOutput("mkdssp --output-format dssp '" + withHeader + "' /dev/stdout 2>/dev/null");
    ASSERT_FALSE(dssp.empty());
    std::istringstream rows(dssp.substr(dssp.find("  #  RESIDUE")));
    std::string row;
    std::getline(rows, row);
    int helixCount = 0;
    for (; std::getline(rows, row);) {
      if (row.size() < 17 || row[13] == '!') continue;
      const int number = std::atoi(row.substr(5, 5).c_str());
      if (number >= 56 && number <= 63 && row[16] == 'H') ++helixCount;
    }
    EXPECT_EQ(helixCount, 8) << "H throughout the middle of the stretch";
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
