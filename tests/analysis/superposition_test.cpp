// The least-squares fit, layer fits over selected groups, RMS deviations and
// the frame check: rigid motions recovered at every orientation (the Euler
// angle singularities included), degenerate point sets finite, the pairing
// of groups and atoms, symmetric side chains, and gemmi's superposition of
// the same atoms on real structures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/superposition.h"
#include "analysis/support_analysis.h"
#include "model/alerts.h"
#include "model/analysis_fixture.h"
#include "model/frames.h"
#include "model/geometry.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

constexpr double kPi = 3.141592653589793;
double Rad(double degrees) { return degrees * kPi / 180.0; }

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

Matrix RotationX(double a) { return {{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}}; }
Matrix RotationY(double a) { return {{{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}}}; }
Matrix RotationZ(double a) { return {{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}}; }
// Rz(gamma) Ry(-beta) Rx(alpha): beta = +-90 degrees is where an Euler-angle
// search loses a degree of freedom.
Matrix Euler(double alpha, double beta, double gamma) {
  return Multiply(RotationZ(Rad(gamma)), Multiply(RotationY(-Rad(beta)), RotationX(Rad(alpha))));
}

// The rotation a frame applies (rows of the frame are its columns).
Matrix RotationOf(const ReferenceFrame& f) {
  Matrix r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = f.m[j][i];
  return r;
}

// An irregular cloud of ten points, about 10 A across.
std::vector<Point3> Cloud() {
  return {{1.2, -3.4, 0.5}, {4.1, 2.2, -1.0}, {-2.5, 0.3, 3.3}, {0.0, 4.4, 1.1}, {-3.3, -2.1, -2.2},
          {2.7, -0.8, 4.0}, {5.5, 1.0, 0.2}, {-1.1, 3.3, -3.9}, {0.9, -4.8, -1.7}, {-4.2, 1.9, 2.4}};
}

struct RigidCase {
  const char* what;
  Matrix rotation;
  std::vector<Point3> points;
};

double MaxMatrixDifference(const Matrix& a, const Matrix& b) {
  double d = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d = std::max(d, std::fabs(a[i][j] - b[i][j]));
  return d;
}

Point3 Apply(const Matrix& r, const Point3& p) {
  return {r[0][0] * p.x + r[0][1] * p.y + r[0][2] * p.z, r[1][0] * p.x + r[1][1] * p.y + r[1][2] * p.z,
          r[2][0] * p.x + r[2][1] * p.y + r[2][2] * p.z};
}

// Fits moving onto reference; returns the frame.
ReferenceFrame Fit(const std::vector<Point3>& reference, const std::vector<Point3>& moving) {
  std::vector<double> a, b;
  for (const Point3& p : reference) a.insert(a.end(), {p.x, p.y, p.z});
  for (const Point3& p : moving) b.insert(b.end(), {p.x, p.y, p.z});
  ReferenceFrame f;
  FitCoordinateSets(a.data(), b.data(), static_cast<unsigned>(reference.size()), f);
  return f;
}

bool AllFinite(const ReferenceFrame& f) {
  for (const auto& row : f.m)
    for (double v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

double Determinant(const Matrix& r) {
  return Dot(Cross(Point3(r[0][0], r[0][1], r[0][2]), Point3(r[1][0], r[1][1], r[1][2])),
             Point3(r[2][0], r[2][1], r[2][2]));
}

TEST(FitCoordinateSets, RecoversRigidMotionsAtEveryOrientation) {
  std::vector<RigidCase> cases = {
      {"identity", Euler(0, 0, 0), Cloud()},
      {"beta +90", Euler(30, 90, 50), Cloud()},
      {"beta -90", Euler(30, -90, 50), Cloud()},
      {"beta +89.999", Euler(-70, 89.999, 10), Cloud()},
      {"beta -89.999", Euler(200, -89.999, -120), Cloud()},
      {"beta 0", Euler(45, 0, 45), Cloud()},
      {"beta 180", Euler(10, 180, 20), Cloud()},
      {"90 about x", RotationX(Rad(90)), Cloud()},
      {"180 about x", RotationX(Rad(180)), Cloud()},
      {"90 about y", RotationY(Rad(90)), Cloud()},
      {"180 about y", RotationY(Rad(180)), Cloud()},
      {"90 about z", RotationZ(Rad(90)), Cloud()},
      {"180 about z", RotationZ(Rad(180)), Cloud()},
      {"three points", Euler(12, 34, 56), {{0, 0, 0}, {3.8, 0, 0}, {1.0, 2.9, 0.4}}},
  };
  std::mt19937 random(1234);
  std::uniform_real_distribution<double> angle(-180, 180);
  for (int i = 0; i < 6; ++i) cases.push_back({"random", Euler(angle(random), angle(random) / 2, angle(random)), Cloud()});
  const Point3 shift(12.5, -7.25, 3.0);
  for (const RigidCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Point3> reference;
    for (const Point3& p : c.points) reference.push_back(Apply(c.rotation, p) + shift);
    const ReferenceFrame f = Fit(reference, c.points);
    EXPECT_LT(MaxMatrixDifference(RotationOf(f), c.rotation), 1e-6);
    EXPECT_TRUE(IsRigidFrame(f));
    for (size_t i = 0; i < c.points.size(); ++i)
      EXPECT_LT(Distance(MapPointToFrame(c.points[i], f), reference[i]), 1e-4);
  }
}

TEST(FitCoordinateSets, DegenerateSetsGiveFiniteProperRotations) {
  // Coincident points: the identity, both centroids at the common point.
  const ReferenceFrame same = Fit({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, {{4, 5, 6}, {4, 5, 6}, {4, 5, 6}});
  EXPECT_LT(MaxMatrixDifference(RotationOf(same), Euler(0, 0, 0)), 1e-12);
  EXPECT_EQ(Point3(same.m[3]), Point3(4, 5, 6));
  EXPECT_EQ(Point3(same.m[4]), Point3(1, 2, 3));

  // Collinear points: any rotation about the line is as good; the line
  // must land on the line, and everything stays finite.
  const std::vector<Point3> line = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {5, 5, 5}};
  std::vector<Point3> turned;
  for (const Point3& p : line) turned.push_back(Apply(Euler(0, 90, 0), p) + Point3(1, 0, 0));
  const ReferenceFrame onLine = Fit(turned, line);
  EXPECT_TRUE(AllFinite(onLine));
  EXPECT_TRUE(IsRigidFrame(onLine));
  for (size_t i = 0; i < line.size(); ++i) EXPECT_LT(Distance(MapPointToFrame(line[i], onLine), turned[i]), 1e-4);

  // A mirror image is fitted by a proper rotation, never by the reflection.
  std::vector<Point3> mirror;
  for (const Point3& p : Cloud()) mirror.push_back({-p.x, p.y, p.z});
  const ReferenceFrame proper = Fit(Cloud(), mirror);
  EXPECT_NEAR(Determinant(RotationOf(proper)), 1.0, 1e-6);

  // n = 0 leaves a usable identity frame.
  ReferenceFrame none;
  FitCoordinateSets(nullptr, nullptr, 0, none);
  EXPECT_TRUE(IsIdentityFrame(none));
}

// gemmi's answer for one set of pairs: RMSD, rotation, translation.
struct GemmiFit {
  double rmsd = -1;
  Matrix rotation{};
  Point3 translation;
};

void WritePairs(const std::string& file, const std::vector<Point3>& reference, const std::vector<Point3>& moving) {
  std::ofstream out(file);
  out.precision(12);
  for (size_t i = 0; i < reference.size(); ++i)
    out << reference[i].x << ' ' << reference[i].y << ' ' << reference[i].z << ' ' << moving[i].x << ' '
        << moving[i].y << ' ' << moving[i].z << '\n';
}

// One run of the gemmi script over the pair files, in order.
std::vector<GemmiFit> RunGemmi(const std::vector<std::string>& files) {
  std::istringstream in(RunScript("gemmi_superpose.py", files));
  std::vector<GemmiFit> fits;
  GemmiFit f;
  while (in >> f.rmsd) {
    for (auto& row : f.rotation)
      for (double& v : row) in >> v;
    in >> f.translation.x >> f.translation.y >> f.translation.z;
    fits.push_back(f);
  }
  return fits;
}

TEST(FitCoordinateSets, AgreesWithGemmiOnMirrorAndRandomSets) {
  ASSERT_TRUE(HaveGemmi()) << "python3-gemmi is not installed; ./test.sh installs it";
  const std::string box = MakeSandbox("superposition_sets");
  std::mt19937 random(99);
  std::uniform_real_distribution<double> u(-8, 8);
  std::vector<std::pair<std::vector<Point3>, std::vector<Point3>>> sets;
  std::vector<Point3> mirror;
  for (const Point3& p : Cloud()) mirror.push_back({-p.x, p.y, p.z});
  sets.push_back({Cloud(), mirror});
  for (int s = 0; s < 3; ++s) {
    std::vector<Point3> a, b;
    for (int i = 0; i < 12; ++i) {
      a.push_back({u(random), u(random), u(random)});
      b.push_back({u(random), u(random), u(random)});
    }
    sets.push_back({a, b});
  }
  std::vector<std::string> files;
  for (size_t s = 0; s < sets.size(); ++s) {
    files.push_back(box + "/pairs" + std::to_string(s) + ".txt");
    WritePairs(files.back(), sets[s].first, sets[s].second);
  }
  const std::vector<GemmiFit> gemmi = RunGemmi(files);
  ASSERT_EQ(gemmi.size(), sets.size());
  for (size_t s = 0; s < sets.size(); ++s) {
    const auto& [reference, moving] = sets[s];
    const ReferenceFrame f = Fit(reference, moving);
    EXPECT_LT(MaxMatrixDifference(RotationOf(f), gemmi[s].rotation), 1e-4);
    double sum = 0;
    for (size_t i = 0; i < reference.size(); ++i)
      sum += DistanceSquared(MapPointToFrame(moving[i], f), reference[i]);
    EXPECT_NEAR(std::sqrt(sum / reference.size()), gemmi[s].rmsd, 1e-4);
  }
  RemoveSandbox(box);
}

TEST(FrameCheck, OnlyRigidFramesAreUndone) {
  ReferenceFrame good;
  SetIdentityFrame(good);
  RotateFrameZ(good, 0.7);
  RotateFrameX(good, -1.1);
  good.m[3][0] = 4;
  good.m[4][2] = -9;
  EXPECT_TRUE(IsRigidFrame(good));
  struct Bad {
    const char* what;
    int row, column;
    double value;
  } bad[] = {
      {"NaN in an axis", 1, 1, std::nan("")},
      {"infinite translation", 4, 0, INFINITY},
      {"stretched axis", 0, 0, 1.01},
      {"mirror", 2, 2, 0},  // replaced below by a reflection
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    ReferenceFrame f;
    SetIdentityFrame(f);
    if (std::string(b.what) == "mirror") {
      f.m[2][2] = -1;
    } else {
      f.m[b.row][b.column] = b.value;
    }
    EXPECT_FALSE(IsRigidFrame(f));

    // A layer carrying that frame is not moved, and the user is told.
    ResetProgramState();
    LayerRecord& L = StartFixtureLayer();
    AddIdealChain(L, 3, -60, -45);
    L.frame = f;
    L.flags |= kLayerFrameMoved;
    const Point3 before(L.groups[1]->atom(1));
    ClearAlertLog();
    EXPECT_EQ(UndoLayerFrame(0), 1);
    EXPECT_EQ(Point3(L.groups[1]->atom(1)), before);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_NE(AlertLog()[0].text.find("cannot be undone"), std::string::npos);
  }
}

// Two copies of an ideal backbone chain in layers 0 and 1, the second turned
// and shifted; every group selected.
void TwoChainLayers(int residues = 6) {
  StartFixtureLayer();
  AddIdealChain(gLayer[0], residues, -60, -45);
  gLastLayer = 1;
  AddIdealChain(gLayer[1], residues, -60, -45);
  MoveFixtureGroups(gLayer[1], 0, residues - 1, 40, 3, -2, 5);
  for (int l = 0; l < 2; ++l)
    for (auto& g : gLayer[l].groups) g->flags |= kGroupSelected;
  ClearAlertLog();
}

TEST(FitSelectedGroups, FitsOnceWhateverTheFormerFrame) {
  TwoChainLayers();
  gRmsAtomSet = 1;
  ASSERT_EQ(FitSelectedGroups(0, 1), 0);
  EXPECT_TRUE(gLayer[1].flags & kLayerFrameMoved);
  std::vector<Point3> once;
  for (auto& g : gLayer[1].groups)
    for (int a = 0; a < g->atomCount; ++a) once.push_back(Point3(g->atom(a)));
  EXPECT_LT(Distance(once[1], Point3(gLayer[0].groups[0]->atom(1))), 1e-4);
  ASSERT_EQ(FitSelectedGroups(0, 1), 0);
  size_t k = 0;
  for (auto& g : gLayer[1].groups)
    for (int a = 0; a < g->atomCount; ++a) EXPECT_LT(Distance(Point3(g->atom(a)), once[k++]), 1e-5);
  EXPECT_TRUE(gLayer[1].unsavedChanges);

  // UnFit brings the layer back to where it was loaded.
  ASSERT_EQ(UndoLayerFrame(1), 0);
  EXPECT_FALSE(gLayer[1].flags & kLayerFrameMoved);
  EXPECT_TRUE(IsIdentityFrame(gLayer[1].frame));
}

TEST(FitSelectedGroups, RefusesWithTheRightAlert) {
  struct Case {
    const char* what;
    int atomSet;
    void (*prepare)();
    const char* alert;
  } cases[] = {
      {"nothing selected", 1, [] { SelectWhere(gLayer[1], [](const GroupRecord&) { return false; }); },
       "No groups selected. To select groups, use the Control Panel."},
      {"unequal selections", 1, [] { gLayer[1].groups[2]->flags &= ~kGroupSelected; },
       "\"Auto Fit\" impossible because there is not the same number of selected groups in each concerned layer"},
      {"one CA", 0, [] { SelectWhere(gLayer[0], [](const GroupRecord& g) { return &g == gLayer[0].groups[0].get(); });
                         SelectWhere(gLayer[1], [](const GroupRecord& g) { return &g == gLayer[1].groups[0].get(); }); },
       "I need at least 3 atoms to fit a molecule"},
      {"side chains of a backbone-only chain", 2, [] {}, "I need at least 3 atoms to fit a molecule"},
      {"atom counts differ", 3, [] { gLayer[1].groups[3]->atomCount = 3; },
       "Source structure does not have the same number of atoms than dest  (3)"},
      {"moving layer not loaded", 1, [] { gLastLayer = 0; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TwoChainLayers();
    gRmsAtomSet = c.atomSet;
    c.prepare();
    const Point3 before(gLayer[1].groups[0]->atom(0));
    EXPECT_EQ(FitSelectedGroups(0, 1), 1);
    ASSERT_EQ(AlertLog().size(), 1u);
    if (c.alert) {
      EXPECT_EQ(AlertLog()[0].text, c.alert);
    }
    EXPECT_EQ(Point3(gLayer[1].groups[0]->atom(0)), before);
  }
  TwoChainLayers();
  EXPECT_EQ(FitSelectedGroups(1, 1), 1);
  EXPECT_EQ(AlertLog().back().text, "Cannot fit a layer onto itself!");
}

TEST(FitSelectedGroups, SkipsMissingAndUnplacedAtoms) {
  // An OXT pseudo-group (one atom) paired with a full residue, and an atom
  // without a position: neither may enter the fit, which must still carry
  // the chain exactly onto the reference.
  TwoChainLayers();
  gRmsAtomSet = 1;
  gLayer[1].groups[5]->atom(2)[0] = kNoPosition;
  GroupRecord& last = *gLayer[0].groups[5];
  last.atomCount = 1;  // the reference's last group holds only its N now
  ASSERT_EQ(FitSelectedGroups(0, 1), 0);
  for (int g = 0; g < 5; ++g)
    for (int a = 0; a < 4; ++a)
      EXPECT_LT(Distance(Point3(gLayer[1].groups[g]->atom(a)), Point3(gLayer[0].groups[g]->atom(a))), 1e-4);
  EXPECT_GT(gLayer[1].groups[5]->atom(2)[0], kNoPositionLimit);
}

// Two copies of ubiquitin in layers 0 and 1.
bool TwoUbiquitins() {
  ResetProgramState();
  if (LoadSharedStructure("1ubq.pdb") != 1 || LoadSharedStructure("1ubq.pdb") != 1) return false;
  ClearAlertLog();
  return true;
}

int FirstGroupOf(const LayerRecord& L, char code) {
  for (int g = 0; g < L.groupCount(); ++g)
    if (L.groups[g]->code == code) return g;
  return -1;
}

void SwapAtoms(LayerRecord& L, int g, const char* a, const char* b) {
  const int i = AtomIndex(L, g, a), j = AtomIndex(L, g, b);
  ASSERT_GE(i, 0);
  ASSERT_GE(j, 0);
  for (int k = 0; k < 3; ++k) std::swap(L.groups[g]->atom(i)[k], L.groups[g]->atom(j)[k]);
}

TEST(ComputeLayerRms, SymmetricSideChainAtomsMatchEitherWay) {
  ASSERT_TRUE(TwoUbiquitins()) << "1ubq.pdb does not load";
  struct Case {
    char code;
    const char* a;
    const char* b;
    const char* c;
    const char* d;
    bool changes;
  } cases[] = {
      {'D', " OD1", " OD2", nullptr, nullptr, false},  {'E', " OE1", " OE2", nullptr, nullptr, false},
      {'F', " CD1", " CD2", " CE1", " CE2", false},    {'Y', " CD1", " CD2", " CE1", " CE2", false},
      {'R', " NH1", " NH2", nullptr, nullptr, false},  {'V', " CG1", " CG2", nullptr, nullptr, false},
      {'L', " CD1", " CD2", nullptr, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.code));
    ASSERT_TRUE(TwoUbiquitins());
    const int g = FirstGroupOf(gLayer[1], c.code);
    ASSERT_GE(g, 0);
    SwapAtoms(gLayer[1], g, c.a, c.b);
    if (c.c) SwapAtoms(gLayer[1], g, c.c, c.d);
    SelectWhere(gLayer[0], [&](const GroupRecord& x) { return &x == gLayer[0].groups[g].get(); });
    SelectWhere(gLayer[1], [&](const GroupRecord& x) { return &x == gLayer[1].groups[g].get(); });
    for (int set : {2, 3}) {
      gRmsAtomSet = set;
      const double rms = ComputeLayerRms(0, 1);
      if (c.changes) {
        EXPECT_GT(rms, 0.5);
      } else {
        EXPECT_EQ(rms, 0.0);
      }
    }
  }
  // Leu's count: 4 side-chain atoms (CB, CG, CD1, CD2), 8 with the backbone.
  gRmsAtomSet = 2;
  ComputeLayerRms(0, 1);
  EXPECT_EQ(gResultText.substr(0, 21), "nb atoms involved: 4 ");
  gRmsAtomSet = 3;
  ComputeLayerRms(0, 1);
  EXPECT_EQ(gResultText.substr(0, 21), "nb atoms involved: 8 ");
}

TEST(ComputeLayerRms, CountsAndStatusText) {
  ASSERT_TRUE(TwoUbiquitins()) << "1ubq.pdb does not load";
  // Everything selected: waters (HET groups) are skipped; glycines give no
  // side-chain atom.
  for (int l = 0; l < 2; ++l) SelectWhere(gLayer[l], [](const GroupRecord&) { return true; });
  gRmsAtomSet = 0;
  gMeasureDecimals = 2;
  EXPECT_EQ(ComputeLayerRms(0, 1), 0.0);
  EXPECT_EQ(gResultText, "nb atoms involved: 76    RMS: 0.00 \xC3\x85");
  gRmsAtomSet = 1;
  ComputeLayerRms(0, 1);
  EXPECT_EQ(gResultText.substr(0, 23), "nb atoms involved: 304 ");
  // Moving one CA by 1 A: RMS over 76 CAs is sqrt(1/76).
  gLayer[1].groups[10]->atom(1)[0] += 1.0;
  gRmsAtomSet = 0;
  EXPECT_NEAR(ComputeLayerRms(0, 1), std::sqrt(1.0 / 76), 1e-12);
  // An unplaced CA is left out.
  gLayer[1].groups[10]->atom(1)[0] = kNoPosition;
  EXPECT_EQ(ComputeLayerRms(0, 1), 0.0);
  EXPECT_EQ(gResultText.substr(0, 22), "nb atoms involved: 75 ");

  struct Refusal {
    const char* what;
    void (*prepare)();
    const char* alert;
  } refusals[] = {
      {"none selected", [] { SelectWhere(gLayer[1], [](const GroupRecord&) { return false; }); },
       "You must select the groups that will be included in the RMS calculation. To select groups, use the Control "
       "Panel"},
      {"unequal", [] { gLayer[1].groups[3]->flags &= ~kGroupSelected; },
       "Impossible to calculate the RMS because there is not the same number of selected groups in each concerned "
       "layer"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    ASSERT_TRUE(TwoUbiquitins());
    for (int l = 0; l < 2; ++l) SelectWhere(gLayer[l], [](const GroupRecord&) { return true; });
    r.prepare();
    EXPECT_EQ(ComputeLayerRms(0, 1), -1.0);
    ASSERT_EQ(AlertLog().size(), 1u);
    EXPECT_EQ(AlertLog()[0].text, r.alert);
  }
}

// The reference and moving points of a fit chosen by atom name (not by
// index) over the selected groups, paired in order.
void PairsByName(int reference, int moving, const std::vector<const char*>& names, std::vector<Point3>& a,
                 std::vector<Point3>& b) {
  a.clear();
  b.clear();
  const LayerRecord &A = gLayer[reference], &B = gLayer[moving];
  std::vector<int> sa, sb;
  for (int g = 0; g < A.groupCount(); ++g)
    if (A.groups[g]->flags & kGroupSelected) sa.push_back(g);
  for (int g = 0; g < B.groupCount(); ++g)
    if (B.groups[g]->flags & kGroupSelected) sb.push_back(g);
  for (size_t k = 0; k < sa.size() && k < sb.size(); ++k)
    for (const char* name : names) {
      const int i = AtomIndex(A, sa[k], name), j = AtomIndex(B, sb[k], name);
      if (i < 0 || j < 0) continue;
      a.push_back(Point3(A.groups[sa[k]]->atom(i)));
      b.push_back(Point3(B.groups[sb[k]]->atom(j)));
    }
}

bool IsPlainAminoAcid(const GroupRecord& g) {
  return g.code >= 'A' && g.code <= 'Y' && g.code != 'X' && !(g.flags & (kGroupHHT | kGroupOXT));
}

// What the program did on one real structure: its frame, the RMS it showed
// (CA) or the RMS over the named atoms after the fit.
struct ProgramFit {
  std::string what;
  ReferenceFrame frame{};
  double rms = -1;
};

// Dumps the atoms by name for gemmi, fits layer 1 onto layer 0 over the
// selection and records the outcome.
ProgramFit FitForComparison(const std::string& what, const std::string& file, int atomSet,
                            const std::vector<const char*>& names) {
  std::vector<Point3> a, b;
  PairsByName(0, 1, names, a, b);
  WritePairs(file, a, b);
  ProgramFit fit;
  fit.what = what;
  gRmsAtomSet = atomSet;
  EXPECT_EQ(FitSelectedGroups(0, 1), 0) << what;
  fit.frame = gLayer[1].frame;
  if (atomSet == 0) {
    fit.rms = ComputeLayerRms(0, 1);
  } else {
    PairsByName(0, 1, names, a, b);
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += DistanceSquared(a[i], b[i]);
    fit.rms = std::sqrt(sum / a.size());
  }
  return fit;
}

TEST(FitSelectedGroups, AgreesWithGemmiOnRealStructures) {
  ASSERT_TRUE(HaveGemmi()) << "python3-gemmi is not installed; ./test.sh installs it";
  const std::string box = MakeSandbox("superposition_structures");
  const std::vector<const char*> ca = {" CA "}, backbone = {" N  ", " CA ", " C  "};
  std::vector<ProgramFit> fits;
  std::vector<std::string> files;
  auto next = [&] {
    files.push_back(box + "/pairs" + std::to_string(files.size()) + ".txt");
    return files.back();
  };

  // Two NMR models of a protein-DNA complex: the amino acids of model 1
  // against those of model 2.
  for (int set : {0, 1}) {
    ResetProgramState();
    ASSERT_EQ(LoadSharedStructure("1LCD.pdb", 2), 2) << "1LCD.pdb does not load";
    for (int l = 0; l < 2; ++l) SelectWhere(gLayer[l], IsPlainAminoAcid);
    fits.push_back(FitForComparison(set == 0 ? "1LCD CA" : "1LCD N CA C", next(), set, set == 0 ? ca : backbone));
  }

  // The fibril: chain A onto each of chains B to E.
  for (char chain : {'B', 'C', 'D', 'E'}) {
    ResetProgramState();
    ASSERT_EQ(LoadSharedStructure("2BEG.pdb"), 1) << "2BEG.pdb does not load";
    ASSERT_EQ(LoadSharedStructure("2BEG.pdb"), 1) << "2BEG.pdb does not load";
    SelectWhere(gLayer[0], [](const GroupRecord& g) { return g.chain == 'A' && IsPlainAminoAcid(g); });
    SelectWhere(gLayer[1], [&](const GroupRecord& g) { return g.chain == chain && IsPlainAminoAcid(g); });
    fits.push_back(FitForComparison(std::string("2BEG A onto ") + chain, next(), 0, ca));
  }

  // Ubiquitin onto a copy moved by a known motion and shaken by up to 0.5 A.
  ASSERT_TRUE(TwoUbiquitins());
  const Matrix turn = Euler(25, -80, 140);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (auto& g : gLayer[1].groups)
    for (int a = 0; a < g->atomCount; ++a) {
      Point3 shake(u(random), u(random), u(random));
      if (Length(shake) > 1) shake = shake * (1 / Length(shake));
      StorePoint(g->atom(a), Apply(turn, Point3(g->atom(a))) + Point3(20, -30, 10) + shake * 0.5);
    }
  for (int l = 0; l < 2; ++l) SelectWhere(gLayer[l], IsPlainAminoAcid);
  fits.push_back(FitForComparison("1ubq onto a shaken copy", next(), 1, backbone));

  const std::vector<GemmiFit> gemmi = RunGemmi(files);
  ASSERT_EQ(gemmi.size(), fits.size());
  for (size_t i = 0; i < fits.size(); ++i) {
    SCOPED_TRACE(fits[i].what);
    const ReferenceFrame& f = fits[i].frame;
    EXPECT_LT(MaxMatrixDifference(RotationOf(f), gemmi[i].rotation), 1e-4);
    // gemmi's translation is the one of p -> R p + t.
    const Point3 ours = Point3(f.m[4]) - Apply(RotationOf(f), Point3(f.m[3]));
    EXPECT_LT(Distance(ours, gemmi[i].translation), 1e-3);
    EXPECT_NEAR(fits[i].rms, gemmi[i].rmsd, 1e-4);
  }
  RemoveSandbox(box);
}

}  // namespace
