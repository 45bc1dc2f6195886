// Crystal cells and symmetry: the operator grammar (including the texts the
// classic parser misread), cell vectors and fractional coordinates, whole
// cell shifts, and symmetry mates checked atom by atom against gemmi for the
// crystal structures of the shared data.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "model/alerts.h"
#include "model/crystal.h"
#include "model/frames.h"
#include "model/map_slots.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/symmetry.h"
#include "support_layers.h"

namespace {

class Symmetry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InitApplicationState(1024, 768), 1);
    gLastLayer = -1;
    ClearAlertLog();
  }
  void TearDown() override {
    for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
    gLastLayer = -1;
    for (MapSlot& s : gMapSlots) s = MapSlot();
  }
};

// The cell of the layers the next OneAtomLayer calls make (their CRYST1
// line), and of map slot 0 for the map-slot functions.
std::string gTestCryst1;

void SetCell(double a, double b, double c, double alpha, double beta, double gamma) {
  gCurrentMap = 0;
  MapSlot& s = gMapSlots[0];
  s.data.clear();
  const double cell[6] = {a, b, c, alpha, beta, gamma};
  std::copy(cell, cell + 6, s.cell);
  char line[80];
  std::snprintf(line, sizeof line, "CRYST1%9.3f%9.3f%9.3f%7.2f%7.2f%7.2f P 1           1", a, b, c, alpha, beta, gamma);
  gTestCryst1 = line;
}

// One group of one atom at p, in the cell of the last SetCell.
void OneAtomLayer(int layer, const Point3& p) {
  std::ostringstream line;
  char buffer[100];
  std::snprintf(buffer, sizeof buffer,
                "HETATM    1  O   HOH A   1    %8.3f%8.3f%8.3f  1.00 10.00           O\n", p.x,
                p.y, p.z);
  line << gTestCryst1 << "\n" << buffer;
  FillLayerFromAtomLines(layer, line.str());
}

std::string Terms(const SymmetryTermList& terms) {
  std::string out;
  char buffer[40];
  for (const SymmetryTerm& t : terms) {
    std::snprintf(buffer, sizeof buffer, "%s%.4g", out.empty() ? "" : " ", t.value);
    out += buffer;
    if (t.variable != ' ') out += t.variable;
  }
  return out;
}

TEST(SymmetryTerms, ParseOrRefuse) {
  const struct {
    const char* text;
    const char* terms;  // nullptr: refused
  } cases[] = {
      {"-X+1/2", "-1X 0.5"},
      {"2/3-Y", "0.6667 -1Y"},
      {"X+1", "1X 1"},          // the constant is kept
      {"12/3", "4"},            // numerator read as a number
      {"z", "1z"},
      {" -y + 1/2 ", "-1y 0.5"},
      {"2X", "2X"},
      {"1/2X", "0.5X"},
      {"-X+0.25", "-1X 0.25"},
      {"X-Y", "1X -1Y"},
      {"+X", "1X"},
      {"-1/12+Z", "-0.08333 1Z"},
      {"X+1/2+1/2+1/2+1/2+1/2-Y+Z", "1X 0.5 0.5 0.5 0.5 0.5 -1Y 1Z"},  // long components
      {"X+1/", nullptr},         // trailing "/"
      {"/", nullptr},
      {"1/0", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"X+", nullptr},
      {"XY", nullptr},
      {"X/2", nullptr},
      {"X+A", nullptr},
      {"X*Y", nullptr},
      {".", nullptr},
  };
  for (const auto& c : cases) {
    SymmetryTermList terms;
    const bool ok = ParseSymmetryTerm(c.text, terms);
    if (!c.terms) {
      EXPECT_FALSE(ok) << c.text;
      EXPECT_TRUE(terms.empty()) << c.text;
    } else {
      EXPECT_TRUE(ok) << c.text;
      EXPECT_EQ(Terms(terms), c.terms) << c.text;
    }
  }
}

TEST(SymmetryTerms, Operators) {
  SymmetryOperator op;
  EXPECT_TRUE(ParseSymmetryOperator("-X+1/2,-Y,Z+1/2", op));
  EXPECT_EQ(Terms(op.axis[0]), "-1X 0.5");
  EXPECT_EQ(Terms(op.axis[2]), "1Z 0.5");
  EXPECT_FALSE(IsIdentityOperator(op));
  EXPECT_TRUE(ParseSymmetryOperator(" x, y, z\n", op));
  EXPECT_TRUE(IsIdentityOperator(op));
  EXPECT_TRUE(ParseSymmetryOperator("X,Y,Z+1", op));
  EXPECT_FALSE(IsIdentityOperator(op));
  for (const char* bad : {"X,Y", "X", "X,Y,Z,", "X,,Z", "X,Y,Q"}) {
    EXPECT_FALSE(ParseSymmetryOperator(bad, op)) << bad;
    EXPECT_TRUE(op.axis[0].empty()) << bad;
  }
}

TEST_F(Symmetry, CellVectors) {
  // A slot without a map gets 16 intervals, and an orthogonal cell exact
  // axis-aligned a and b steps.
  SetCell(32, 48, 64, 90, 90, 90);
  ASSERT_TRUE(ComputeCellVectors());
  const MapSlot& s = gMapSlots[0];
  EXPECT_EQ(s.intervals[0], 16);
  EXPECT_EQ(s.spacing[1], 3.0);
  EXPECT_EQ(gCellCorners[3][0], 2.0);
  EXPECT_EQ(gCellCorners[3][1], 0.0);
  EXPECT_EQ(gCellCorners[1][0], 0.0);
  EXPECT_EQ(gCellCorners[1][1], 3.0);
  EXPECT_NEAR(gCellCorners[4][2], 4.0, 1e-12);
  EXPECT_NEAR(gCellCorners[6][0], 2.0, 1e-12);
  EXPECT_NEAR(gCellCorners[6][1], 3.0, 1e-12);
  EXPECT_NEAR(gCellCorners[6][2], 4.0, 1e-12);
  const Point3 f = CartesianToFractional(Point3(8, 12, 48));
  EXPECT_NEAR(f.x, 0.25, 1e-12);
  EXPECT_NEAR(f.y, 0.25, 1e-12);
  EXPECT_NEAR(f.z, 0.75, 1e-12);
  EXPECT_TRUE(AlertLog().empty());

  // Coarse contouring doubles the corner offsets, never the cell.
  gMapSlots[0].coarse[0] = 1;
  ComputeCellVectors();
  EXPECT_EQ(gCellCorners[3][0], 4.0);
  EXPECT_NEAR(CartesianToFractional(Point3(8, 0, 0)).x, 0.25, 1e-12);
  EXPECT_NEAR(FractionalToCartesian(1, 0, 0).x, 32, 1e-12);

  // No direction makes 10 degrees with both a and b while they are 90 apart.
  SetCell(10, 10, 10, 10, 10, 90);
  ComputeCellVectors();
  ASSERT_EQ(AlertLog().size(), 1u);
  EXPECT_EQ(AlertLog()[0].text, "Bad Unit Cell parameters");
}

TEST_F(Symmetry, HalfCellAndIdentity) {
  SetCell(20, 30, 40, 90, 90, 90);
  OneAtomLayer(0, {1, 2, 3});
  ASSERT_EQ(ApplySymmetryToLayer(0, "X+1/2,Y,Z"), 0);
  EXPECT_NEAR(gLayer[0].groups[0]->atom(0)[0], 11, 1e-9);

  // Through a moved layer's frame the identity still returns every point.
  SetCell(9.643, 9.609, 19.029, 90, 101.22, 90);
  OneAtomLayer(0, {1.5, -2.25, 7});
  ReferenceFrame& f = gLayer[0].frame;
  SetIdentityFrame(f);
  RotateFrameZ(f, 0.7);
  StorePoint(f.m[3], {1, 2, 3});
  ASSERT_EQ(ApplySymmetryToLayer(0, "x,y,z"), 0);
  const double* p = gLayer[0].groups[0]->atom(0);
  EXPECT_NEAR(p[0], 1.5, 1e-9);
  EXPECT_NEAR(p[1], -2.25, 1e-9);
  EXPECT_NEAR(p[2], 7, 1e-9);

  EXPECT_EQ(ApplySymmetryToLayer(0, "x,y"), 1);
  EXPECT_EQ(AlertLog().back().text, "Cannot read the symmetry operator: x,y");
  // The layer's own cell counts, not the map slot's.
  gMapSlots[0].cell[0] = 0;
  ASSERT_EQ(ApplySymmetryToLayer(0, "x,y,z"), 0);
  gLayer[0].cryst1.clear();
  gMapSlots[0].cell[0] = 20;
  EXPECT_EQ(ApplySymmetryToLayer(0, "x,y,z"), 1);
  EXPECT_EQ(AlertLog().back().text, kNoLayerCellText);
  gLayer[0].cryst1 = "CRYST1   10.000   10.000   10.000  10.00  10.00  90.00 P 1";
  EXPECT_EQ(ApplySymmetryToLayer(0, "x,y,z"), 1);
  // The note says what is wrong with the cell.
  EXPECT_EQ(AlertLog().back().text.rfind("Bad Unit Cell parameters in the CRYST1 line of ", 0), 0u)
      << AlertLog().back().text;
  EXPECT_NE(AlertLog().back().text.find("enclose no volume"), std::string::npos) << AlertLog().back().text;
}

TEST_F(Symmetry, MateSearchTriesEveryNeighbour) {
  const struct {
    const char* op;
    double cell;
  } cases[] = {
      {"X,Y+1,Z", 30},   // one cell straight along +b: must come back
      {"X,Y-1,Z", 30},
      {"X+1,Y,Z", 400},  // a cell so large that the start is 400 A away
      {"X-1,Y+1,Z-1", 30},
      {"X+3,Y-2,Z", 30},  // several cells away: still back where it started
  };
  for (const auto& c : cases) {
    SetCell(c.cell, c.cell, c.cell, 90, 90, 90);
    OneAtomLayer(0, {5, 9.5, 5});
    OneAtomLayer(1, {5, 9.5, 5});
    ASSERT_EQ(BuildSymmetryMate(0, 1, c.op), 0) << c.op;
    const double* p = gLayer[1].groups[0]->atom(0);
    EXPECT_NEAR(p[0], 5, 1e-9) << c.op;
    EXPECT_NEAR(p[1], 9.5, 1e-9) << c.op;
    EXPECT_NEAR(p[2], 5, 1e-9) << c.op;
    EXPECT_NEAR(gLayer[1].boxCorners[0][1], 9.5, 1e-9) << c.op;
    EXPECT_NEAR(gBestMateDistance, 0, 1e-12) << c.op;
  }
}

// A molecule two cells outside the unit cell: its mirror image goes to the
// nearest lattice position, four cells over, not one cell from where the
// operator put it.
TEST_F(Symmetry, MateOfAMoleculeOutsideTheCell) {
  SetCell(30, 30, 30, 90, 90, 90);
  OneAtomLayer(0, {65, 9.5, 5});
  OneAtomLayer(1, {65, 9.5, 5});
  ASSERT_EQ(BuildSymmetryMate(0, 1, "-X,-Y,Z"), 0);
  const double* p = gLayer[1].groups[0]->atom(0);
  EXPECT_NEAR(p[0], 55, 1e-9);
  EXPECT_NEAR(p[1], 20.5, 1e-9);
  EXPECT_NEAR(p[2], 5, 1e-9);
}

TEST_F(Symmetry, WholeCellShifts) {
  SetCell(10, 20, 30, 90, 90, 90);
  OneAtomLayer(0, {1, 1, 1});
  PolarHydrogen h;
  StorePoint(h.coords, {2, 2, 2});
  gLayer[0].polarHydrogens = {h};
  ShiftLayerByCellVectors(0, '+', '0', '-', false);
  EXPECT_NEAR(gLayer[0].groups[0]->atom(0)[0], 11, 1e-9);
  EXPECT_NEAR(gLayer[0].groups[0]->atom(0)[2], -29, 1e-9);
  EXPECT_NEAR(gLayer[0].polarHydrogens[0].coords[2], -28, 1e-9);
  EXPECT_NEAR(gLayer[0].boxCorners[1][0], 11, 1e-9);

  ShiftLayerByCellVectors(0, 'x', '-', '0', true);  // box only
  EXPECT_NEAR(gLayer[0].groups[0]->atom(0)[1], 1, 1e-9);
  EXPECT_NEAR(gLayer[0].boxCorners[1][1], -19, 1e-9);

  // A layer turned a quarter about z shifts along its own turned axes.
  OneAtomLayer(0, {0, 0, 0});
  RotateFrameZ(gLayer[0].frame, 3.141592653589793 / 2);
  ShiftLayerByCellVectors(0, '+', '0', '0', false);
  const Point3 moved = MapPointFromFrame(Point3(gLayer[0].groups[0]->atom(0)),
                                         gLayer[0].frame);
  const Point3 origin = MapPointFromFrame(Point3(0, 0, 0), gLayer[0].frame);
  EXPECT_NEAR(moved.x - origin.x, 10, 1e-9);
  EXPECT_NEAR(moved.y - origin.y, 0, 1e-9);
}

TEST_F(Symmetry, FractionalLayer) {
  SetCell(10, 20, 30, 90, 90, 120);
  OneAtomLayer(0, {0.5, 0.5, 0.5});
  ConvertLayerFromFractional(0);
  const double* p = gLayer[0].groups[0]->atom(0);
  // a along x, b at 120 degrees in the x-y plane.
  EXPECT_NEAR(p[0], 5 - 5, 1e-9);
  EXPECT_NEAR(p[1], 10 * std::sqrt(3.0) / 2, 1e-9);
  EXPECT_NEAR(p[2], 15, 1e-9);
}

// The symmetry files of the installation: 230 groups whose operators all
// parse, the identity first; every cell-shift line reads.
TEST(SymmetryFiles, InstalledFilesParse) {
  const std::string sym = ReadWholeFile(TALMA_SOURCE_DIR "/data/_stuff_/crystsym.txt");
  ASSERT_FALSE(sym.empty());
  std::istringstream in(sym);
  std::string line;
  int groups = 0, operators = 0;
  bool first = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '/') {
      ++groups;
      first = true;
      continue;
    }
    SymmetryOperator op;
    ASSERT_TRUE(ParseSymmetryOperator(line, op)) << line;
    EXPECT_EQ(IsIdentityOperator(op), first) << line;
    first = false;
    ++operators;
  }
  EXPECT_EQ(groups, 230);
  EXPECT_GT(operators, 230);
  EXPECT_EQ(FindSpaceGroupOperators(sym, "P 21 21 21").size(), 4u);
  EXPECT_EQ(FindSpaceGroupOperators(sym, "I 2 2 2").size(), 8u);
  EXPECT_EQ(FindSpaceGroupOperators(sym, "P 1 21 1").size(), 2u);
  EXPECT_EQ(FindSpaceGroupOperators(sym, "P 64 2 2").size(), 12u);

  const std::string mov = ReadWholeFile(TALMA_SOURCE_DIR "/data/_stuff_/crystmov.txt");
  std::istringstream lines(mov);
  int shifts = 0;
  char signs[3];
  while (std::getline(lines, line)) shifts += ParseCellShiftLine(line, signs) ? 1 : 0;
  EXPECT_EQ(shifts, 26);
}

TEST(SymmetryFiles, SpaceGroupBlocksAndShiftLines) {
  const std::string text =
      "#SYMOP header\n"
      "/4 P1211 P21\nX,Y,Z\n-X,Y+1/2,-Z\n"
      "/19 P212121\r\nX,Y,Z\r\n-X+1/2,-Y,Z+1/2\r\n"
      "/5 C121 C2\nX,Y,Z\n";
  EXPECT_EQ(FindSpaceGroupOperators(text, "P 1 21 1").size(), 2u);
  EXPECT_EQ(FindSpaceGroupOperators(text, "p21").size(), 2u);
  const auto ops = FindSpaceGroupOperators(text, "P 21 21 21");
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[1], "-X+1/2,-Y,Z+1/2");
  EXPECT_EQ(FindSpaceGroupOperators(text, "19").size(), 2u);
  EXPECT_TRUE(FindSpaceGroupOperators(text, "P 43 21 2").empty());
  EXPECT_TRUE(FindSpaceGroupOperators(text, "").empty());
  EXPECT_EQ(Cryst1SpaceGroup("CRYST1   64.897   78.323   38.792  90.00  90.00  90.00 P 21 21 21"),
            "P 21 21 21");
  EXPECT_EQ(Cryst1SpaceGroup("CRYST1   64.897"), "");

  char signs[3];
  EXPECT_TRUE(ParseCellShiftLine("+-0  +a -b", signs));
  EXPECT_EQ(std::string(signs, 3), "+-0");
  EXPECT_FALSE(ParseCellShiftLine("Unit-cell shifts", signs));
  EXPECT_FALSE(ParseCellShiftLine("+-", signs));
}

// Two operators that move fractional points alike.
bool SameAction(const SymmetryOperator& a, const SymmetryOperator& b) {
  const double f[3] = {0.123, 0.456, 0.789};
  for (int k = 0; k < 3; ++k) {
    double va = 0, vb = 0;
    for (const SymmetryTerm& t : a.axis[k])
      va += t.variable == ' ' ? t.value : t.value * f[std::toupper(t.variable) - 'X'];
    for (const SymmetryTerm& t : b.axis[k])
      vb += t.variable == ' ' ? t.value : t.value * f[std::toupper(t.variable) - 'X'];
    if (std::fabs(va - vb) > 1e-12) return false;
  }
  return true;
}

// Every atom's fractional coordinates, and every atom of the mate of every
// operator of the entry's space group, as gemmi computes them.
class GemmiMates : public Symmetry, public ::testing::WithParamInterface<const char*> {};

TEST_P(GemmiMates, AgreeAtomByAtom) {
  const std::string path = SharedStructure(GetParam());
  std::string out;
  if (!RunGemmiScript("gemmi_symmetry.py", {path}, out)) FAIL() << "python3-gemmi is not installed; ./test.sh installs it";
  ASSERT_FALSE(out.empty());
  const std::string text = ReadWholeFile(path);
  SetCellFromCryst1(FirstCryst1(text));
  const int atoms = FillLayerFromAtomLines(0, text);
  ASSERT_GT(atoms, 0);
  ComputeCellVectors();

  // Atom i of a layer in file order.
  auto atomOf = [](int layer, int index) -> const double* {
    for (const auto& g : gLayer[layer].groups) {
      if (index < g->atomCount) return g->atom(index);
      index -= g->atomCount;
    }
    return nullptr;
  };
  // The operators of the program's own space-group file for this entry.
  gBaseDir = TALMA_SOURCE_DIR "/data";
  std::vector<SymmetryOperator> fileOps;
  for (const std::string& text : ReadSpaceGroupOperators(Cryst1SpaceGroup(FirstCryst1(text)))) {
    fileOps.emplace_back();
    ASSERT_TRUE(ParseSymmetryOperator(text, fileOps.back())) << text;
  }
  gBaseDir.clear();
  ASSERT_FALSE(fileOps.empty());
  EXPECT_TRUE(IsIdentityOperator(fileOps[0]));
  int fileOpsMatched = 0;

  std::istringstream in(out);
  std::string word;
  int fracs = 0, mates = 0, ops = 0;
  double worstFrac = 0, worstMate = 0;
  while (in >> word) {
    if (word == "FRAC") {
      int i;
      double f[3];
      in >> i >> f[0] >> f[1] >> f[2];
      const double* p = atomOf(0, i);
      ASSERT_NE(p, nullptr);
      const Point3 g = CartesianToFractional(Point3(p));
      worstFrac = std::max({worstFrac, std::fabs(g.x - f[0]), std::fabs(g.y - f[1]),
                            std::fabs(g.z - f[2])});
      ++fracs;
    } else if (word == "OP") {
      std::string op;
      in >> op;
      SymmetryOperator parsed;
      ASSERT_TRUE(ParseSymmetryOperator(op, parsed));
      for (const SymmetryOperator& f : fileOps)
        if (SameAction(f, parsed)) ++fileOpsMatched;
      FillLayerFromAtomLines(1, text);
      ASSERT_EQ(BuildSymmetryMate(0, 1, op), 0) << op;
      ++ops;
    } else if (word == "MATE") {
      int i;
      double q[3];
      in >> i >> q[0] >> q[1] >> q[2];
      const double* p = atomOf(1, i);
      ASSERT_NE(p, nullptr);
      for (int k = 0; k < 3; ++k) worstMate = std::max(worstMate, std::fabs(p[k] - q[k]));
      ++mates;
    }
  }
  EXPECT_EQ(fracs, atoms);
  EXPECT_GT(ops, 0);
  EXPECT_EQ(mates, ops * atoms);
  EXPECT_EQ(fileOpsMatched, ops);
  EXPECT_EQ(static_cast<int>(fileOps.size()), ops + 1);
  EXPECT_LT(worstFrac, 1e-7);
  EXPECT_LT(worstMate, 2e-5);
  RecordProperty("operators", ops);
  std::printf("%s: %d atoms, %d operators, worst fraction %.2g, worst mate %.2g A\n", GetParam(),
              atoms, ops, worstFrac, worstMate);
  EXPECT_TRUE(AlertLog().empty());
}

INSTANTIATE_TEST_SUITE_P(CrystalStructures, GemmiMates,
                         ::testing::Values("rnase_frag.pdb", "4oz7.pdb", "5e5z.pdb", "1orc.pdb"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
