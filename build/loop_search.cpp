// Loop rebuilding by phi/psi enumeration (see loop_search.h).
#include "build/loop_search.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <tuple>

#include "build/loop_results.h"
#include "build/mutation.h"
#include "build/torsions.h"
#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/geometry.h"
#include "model/hydrogen_edits.h"
#include "model/group_kinds.h"
#include "model/paths.h"
#include "model/progress_clock.h"
#include "model/records.h"
#include "model/state.h"
#include "model/text_buffer.h"

std::array<PhiPsiPairs, 26> gPhiPsiLibrary;
int32_t gLoopStart = 0;
int32_t gLoopLength = 0;
int32_t gLoopResultCounter = 0;
int64_t gLoopSearchBranches = 0;
double gLoopForesightSeconds = 0;

namespace {

constexpr double kRadians = M_PI / 180.0;
constexpr int kN = 0, kCA = 1, kC = 2, kCB = 4;

// The largest CA-CA distance n residues can span, n = 0 to 21.
constexpr double kLoopReach[22] = {0,    4.1,  7.61, 11.0, 14.6, 17.8, 21.2, 24.8, 27.8, 31.3, 34.1,
                                   37.1, 40.8, 43.5, 45.8, 50.9, 51.0, 53.6, 56.6, 56.8, 59.9, 61.0};

void SetPairs(PhiPsiPairs& p, std::initializer_list<std::pair<double, double>> pairs) {
  p.count = 0;
  for (const auto& [phi, psi] : pairs) {
    p.phi[p.count] = phi;
    p.psi[p.count] = psi;
    ++p.count;
  }
}

Point3 AtomOf(const GroupRecord& g, int atom) { return Point3(g.atom(atom)); }

bool Placed(const GroupRecord& g, int atom) {
  if (atom >= g.atomCount || 3 * static_cast<size_t>(atom) + 2 >= g.coords.size()) return false;
  const double* p = g.atom(atom);
  return !IsUnplaced(p[0]) && !IsUnplaced(p[1]) && !IsUnplaced(p[2]);
}

// Splits text into lines at LF, CR or CR LF.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// A number of at most `width` characters at column; false when it does not
// read as one (blanks only, or trailing garbage).
bool FieldNumber(const std::string& line, size_t column, size_t width, double& value) {
  if (column + width > line.size()) return false;
  const std::string field = line.substr(column, width);
  const char* begin = field.c_str();
  char* end = nullptr;
  value = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(value)) return false;
  while (*end == ' ') ++end;
  return *end == 0;
}

// The state of one search.
struct Search {
  int layer = 0, start = 0, length = 0, end = 0;
  bool previousC = false;  // the first anchor's phi is turned (HasPreviousC)
  int index[kMaxLoopPositions] = {};
  int count[kMaxLoopPositions] = {};
  int mark[kMaxLoopPositions] = {};
  bool clashTolerated = false;
  bool closureFound = false;
  std::tuple<bool, bool, bool, double> bestRank{};  // of the branch's best closure (lower is better)
  double bestCN = 0;
  int bestLast = 0;
  bool bestNearTrans = false;
  double bestOmega = 0;
  // The disulfides of the range's cysteines; whether the branch's best
  // closure is likely to keep them.
  std::unique_ptr<LoopBridges> bridges;
  bool bestKeeps = true;
  // What each line's click gives, foreseen for the lines of a result file
  // once the search is over.
  std::unique_ptr<LoopForesight> foresight;
  double reach2[22] = {};
  std::vector<Point3> environmentCA, environmentCB;
  std::vector<LoopCandidate>* candidates = nullptr;
  // The candidates by kind: those that keep the range's disulfides and close
  // with a near-trans peptide, those that keep them with a twisted one, then
  // the same two of those that break a disulfide; each kind in the order the
  // search found them.
  std::vector<LoopCandidate> kindCandidates[4];
  // The candidate lines of the result file in the order the search found
  // them, each with what its click gives once foreseen.
  struct Line {
    LoopCandidate candidate{};
    LoopClosure closure;
    double omega = 0, bridge = -1;
    bool nearTrans = true;
    int clashes = kLoopClashesNotForeseen;
  };
  std::vector<Line> lines;
  int found = 0;
  bool stopped = false;
  bool cancelled = false;

  GroupRecord& Group(int g) const { return *gLayer[layer].groups[g]; }
};

void CollectLoopEnvironment(Search& s) {
  LayerRecord& L = gLayer[s.layer];
  for (auto& g : L.groups) g->flags &= ~kGroupSelected;
  const Point3 a = AtomOf(s.Group(s.start), kCA), b = AtomOf(s.Group(s.end), kCA);
  Point3 axis[8];
  for (int m = 0; m < 8; ++m) axis[m] = a + (b - a) * (m / 8.0);
  constexpr double kNear2 = 7.5 * 7.5;
  for (int k = 0; k < L.groupCount(); ++k) {
    if (k > s.start && k <= s.end) continue;
    GroupRecord& g = *L.groups[k];
    if (!IsAminoAcidGroup(g)) continue;
    bool near = false;
    for (int at = 0; at < g.atomCount && !near; ++at) {
      if (!Placed(g, at)) continue;
      const Point3 p = AtomOf(g, at);
      for (const Point3& q : axis)
        if (DistanceSquared(p, q) < kNear2) {
          near = true;
          break;
        }
    }
    if (!near) continue;
    g.flags |= kGroupSelected;
    if (Placed(g, kCA)) s.environmentCA.push_back(AtomOf(g, kCA));
    if (g.code != 'G' && Placed(g, kCB)) s.environmentCB.push_back(AtomOf(g, kCB));
  }
}

// 1: go deeper; 0: prune, or the last position was evaluated.
int CheckLoopClosure(Search& s, int q, int depth) {
  if (q == s.end) {
    const GroupRecord& last = s.Group(s.end - 1);
    const GroupRecord& anchor = s.Group(s.end);
    const double cn = DistanceSquared(AtomOf(last, kC), AtomOf(anchor, kN));
    const double cca = DistanceSquared(AtomOf(last, kC), AtomOf(anchor, kCA));
    const double can = DistanceSquared(AtomOf(last, kCA), AtomOf(anchor, kN));
    if (cn > 0.697225 && cn < 3.367225 && cca >= 4.0 && can >= 4.6225) {
      // Distances alone also close a loop with a cis or twisted peptide:
      // of a branch's closures a near-trans one wins over any twisted one.
      const LoopClosure closure =
          MeasureLoopClosure(AtomOf(last, kCA), AtomOf(last, kC), AtomOf(anchor, kN), AtomOf(anchor, kCA));
      const bool nearTrans = OmegaNearTrans(closure.omega);
      // Of a branch's closures, one that keeps the range's disulfides wins
      // over one that breaks them, then a near-trans one over a twisted one,
      // then a sound one, then the one nearest the ideal peptide (the
      // distances alone would favour the most squeezed junction).
      const bool keeps = !s.bridges || s.bridges->Keeps([](int, Point3&, Point3&, Point3&) { return false; });
      const std::tuple rank(!keeps, !nearTrans, !closure.Sound(), closure.Cost());
      if (!s.closureFound || rank < s.bestRank) {
        s.bestRank = rank;
        s.bestCN = cn;
        s.bestLast = s.index[depth];
        s.bestNearTrans = nearTrans;
        s.bestOmega = closure.omega;
        s.bestKeeps = keeps;
      }
      s.closureFound = true;
    }
    return 0;
  }
  const GroupRecord& g = s.Group(q);
  const Point3 ca = AtomOf(g, kCA);
  const int span = std::min(s.end - q, 21);
  if (DistanceSquared(ca, AtomOf(s.Group(s.end), kCA)) > s.reach2[span]) return 0;
  bool clash = false;
  for (const Point3& p : s.environmentCB)
    if (DistanceSquared(ca, p) < 3.4 * 3.4) {
      clash = true;
      break;
    }
  for (int k = q - 1; !clash && k > s.start; --k)
    if (DistanceSquared(ca, AtomOf(s.Group(k), kCA)) < 2.9 * 2.9) clash = true;
  if (!clash) {
    const bool glycine = g.code == 'G' || g.atomCount <= kCB;
    const Point3 side = glycine ? ca : AtomOf(g, kCB);
    const double limit = glycine ? 2.9 * 2.9 : 3.4 * 3.4;
    for (const Point3& p : s.environmentCA)
      if (DistanceSquared(side, p) < limit) {
        clash = true;
        break;
      }
  }
  if (!clash) return 1;
  if (s.clashTolerated) return 0;
  s.mark[depth] = 1;
  s.clashTolerated = true;
  return 1;
}

void WriteClosure(Search& s) {
  LoopCandidate c{};
  for (int d = 0; d + 1 < s.length; ++d) c[d] = static_cast<uint16_t>(s.index[d]);
  c[s.length - 1] = static_cast<uint16_t>(s.bestLast);
  if (s.candidates) {
    const int kind = (s.bestKeeps ? 0 : 2) + (s.bestNearTrans ? 0 : 1);
    s.kindCandidates[kind].push_back(c);
    if (s.found + 1 >= kMaxLoopCandidates) s.stopped = true;
  } else {
    Search::Line line{c, {std::sqrt(s.bestCN), 0, 0, s.bestOmega}, s.bestOmega};
    line.nearTrans = s.bestNearTrans;
    s.lines.push_back(line);
  }
  ++s.found;
}

// Takes the next pair at depth d, climbing up while a depth has tried all
// its pairs; false when the whole tree is done.
bool Advance(Search& s, int& d, bool increment) {
  for (;;) {
    if (increment) {
      if (s.mark[d]) {
        s.mark[d] = 0;
        s.clashTolerated = false;
      }
      ++s.index[d];
    }
    increment = true;
    if (s.index[d] < s.count[d]) return true;
    if (s.closureFound) {
      WriteClosure(s);
      s.closureFound = false;
      s.bestNearTrans = false;
      s.bestKeeps = true;
      if (s.stopped) return false;
    }
    if (d == 0) return false;
    s.index[d] = 0;
    --d;
  }
}

std::string StateLine(const int* values, int n) {
  std::string line;
  char text[16];
  for (int d = 0; d < n; ++d) {
    std::snprintf(text, sizeof text, "%2d ", values[d]);
    line += text;
  }
  return line + "\n";
}

// Refuses segments the search cannot build: anchors and loop groups must be
// amino acids with room for N, CA, C, O (and CB), the anchors placed.
bool SegmentUsable(int layer, int start, int end) {
  const LayerRecord& L = gLayer[layer];
  if (start < 0 || end >= L.groupCount() || end - start < 2) return false;
  for (int g = start; g <= end; ++g) {
    const GroupRecord& G = *L.groups[g];
    if (!IsAminoAcidGroup(G) || G.coords.size() < 3 * static_cast<size_t>(G.atomCount)) return false;
  }
  const GroupRecord& a = *L.groups[start];
  const GroupRecord& b = *L.groups[end];
  for (int at : {kN, kCA, kC})
    if (!Placed(a, at) || !Placed(b, at)) return false;
  return true;
}

}  // namespace

bool HasPreviousC(const LayerRecord& L, int g) {
  if (g <= 0 || g >= L.groupCount()) return false;
  const GroupRecord& p = *L.groups[g - 1];
  const GroupRecord& G = *L.groups[g];
  return IsAminoAcidGroup(p) && p.chain == G.chain && Placed(p, kN) &&
         Placed(p, kCA) && Placed(p, kC);
}

void SetDefaultPhiPsiLibrary() {
  for (PhiPsiPairs& p : gPhiPsiLibrary)
    SetPairs(p, {{-120, 120}, {60, 30}, {-90, -30}, {-70, -60}, {-120, -175}, {175, 150}, {-90, 120}});
  for (char c : {'B', 'J', 'O', 'U', 'X', 'Z'}) gPhiPsiLibrary[c - 'A'].count = 0;
  SetPairs(gPhiPsiLibrary['P' - 'A'],
           {{-60, 130}, {-70, 0}, {-70, -30}, {-65, -35}, {-65, -175}, {-60, -60}, {-70, -65}});
  SetPairs(gPhiPsiLibrary['G' - 'A'], {{-120, 120},
                                       {60, 30},
                                       {-90, -30},
                                       {-70, -60},
                                       {-120, -175},
                                       {175, 150},
                                       {70, -60},
                                       {90, -90},
                                       {75, -120},
                                       {-15, -95}});
}

bool ReadPhiPsiLetterLine(const std::string& line, PhiPsiPairs& pairs) {
  pairs.count = 0;
  char letter = 0;
  int count = 0;
  if (std::sscanf(line.c_str(), "%c %d", &letter, &count) != 2) return false;
  count = std::clamp(count, 0, kMaxLoopPairs);
  for (int i = 0; i < count; ++i) {
    double phi = 0, psi = 0;
    const size_t column = 7 + 12 * static_cast<size_t>(i);
    if (!FieldNumber(line, column, 6, phi) || !FieldNumber(line, column + 6, 6, psi)) break;
    pairs.phi[i] = phi;
    pairs.psi[i] = psi;
    pairs.count = static_cast<uint16_t>(i + 1);
  }
  return true;
}

bool ReadPhiPsiLibraryText(const std::string& text) {
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.empty() || lines[0].compare(0, 10, "#INIT_LOOP") != 0) return false;
  for (int k = 0; k < 26; ++k) {
    PhiPsiPairs pairs;
    if (static_cast<size_t>(k) + 1 < lines.size()) ReadPhiPsiLetterLine(lines[k + 1], pairs);
    gPhiPsiLibrary[k] = pairs;
  }
  return true;
}

void LoadPhiPsiLibrary(int length) {
  const char* name = length <= 5 ? "tinyloop.txt" : length <= 8 ? "smalloop.txt" : "initloop.txt";
  std::string text;
  const std::string path = PathFor(kPathData, name);
  if (path.empty() || ReadWholeFile(path, text) != FileReadStatus::kOk || !ReadPhiPsiLibraryText(text))
    SetDefaultPhiPsiLibrary();
}

void BuildResidueBackbone(int layer, int group) {
  if (!IsLoadedLayer(layer) || group < 1 || group >= gLayer[layer].groupCount()) return;
  GroupRecord& p = *gLayer[layer].groups[group - 1];
  GroupRecord& g = *gLayer[layer].groups[group];
  if (p.atomCount < 3 || g.atomCount < 3 || g.coords.size() < 3 * static_cast<size_t>(g.atomCount)) return;
  g.flags |= kGroupLinkedPrev | kGroupLinkedNext;
  p.flags |= kGroupLinkedNext;
  // The hydrogens of the table go with the atoms placed anew.
  const std::vector<double> before = GroupCoordinates(layer, group);
  const Point3 n = PlaceAtomInternal(AtomOf(p, kC), AtomOf(p, kCA), AtomOf(p, kN), 1.335, 116.1, -40);
  const Point3 ca = PlaceAtomInternal(n, AtomOf(p, kC), AtomOf(p, kCA), 1.449, 121.9, 180);
  const Point3 c = PlaceAtomInternal(ca, n, AtomOf(p, kC), 1.522, g.code == 'G' ? 110.3 : 110.1, -65);
  // The O and the side chain go with the residue's frame, so that the
  // residue stays whole until its loop is built.
  const Point3 oldN = AtomOf(g, kN), oldCA = AtomOf(g, kCA), oldC = AtomOf(g, kC);
  if (Length(Cross(oldN - oldCA, oldC - oldCA)) > 1e-6 && Length(Cross(n - ca, c - ca)) > 1e-6) {
    double ox, oy, oz, nx, ny, nz;
    ComputeFrameAngles(oldCA, oldN, oldC, ox, oy, oz);
    ComputeFrameAngles(ca, n, c, nx, ny, nz);
    for (int a = kCB - 1; a < g.atomCount; ++a) {
      const Point3 p(g.atom(a));
      if (IsUnplaced(p.x) || IsUnplaced(p.y) || IsUnplaced(p.z)) continue;
      StorePoint(g.atom(a), MapFromLocalFrame(MapToLocalFrame(p, oldCA, ox, oy, oz), ca, nx, ny, nz));
    }
  }
  StorePoint(g.atom(kN), n);
  StorePoint(g.atom(kCA), ca);
  StorePoint(g.atom(kC), c);
  if (g.code != 'G' && g.atomCount > kCB) {
    Point3 cb = PlaceAtomByTwoAngles(ca, n, c, 1.52, 109.9, 108.0);
    if (cb.x > 999.9) cb = ca + Point3(0.2, 0, 0);
    // Of the two places the angles allow, the one on the side the residue's
    // own CB is (the other would make it a D residue, with its CB where HA is).
    const Point3 own(g.atom(kCB)), normal = Cross(n - ca, c - ca);
    if (!IsUnplaced(own.x) && Dot(own - ca, normal) * Dot(cb - ca, normal) < 0)
      cb = cb - normal * (2 * Dot(cb - ca, normal) / Dot(normal, normal));
    StorePoint(g.atom(kCB), cb);
  }
  MoveHydrogensWithCarriers(layer, group, before);
}

void SetBackboneTorsion(int layer, int group, int end, int kind, double angle) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return;
  const GroupRecord& g = *gLayer[layer].groups[group];
  if (g.atomCount < 3) return;
  if (kind == 0) RotateLoopBackbone(layer, group, end - 1, AtomOf(g, kN), AtomOf(g, kCA), angle);
  else RotateLoopBackbone(layer, group + 1, end - 1, AtomOf(g, kCA), AtomOf(g, kC), angle);
}

void BuildCandidateBackbone(int layer, int start, int end, const int* indices) {
  if (!IsLoadedLayer(layer)) return;
  const LayerRecord& L = gLayer[layer];
  for (int g = start + 1; g < end; ++g) BuildResidueBackbone(layer, g);
  // The loop closes on its second anchor with a peptide, as each of its
  // residues is linked to the one before: a break made there since the
  // search is joined whole, not left linked on the loop's side only.
  if (end > start + 1 && end < L.groupCount()) gLayer[layer].groups[end]->flags |= kGroupLinkedPrev;
  for (int i = 0; i < end - start && i < kMaxLoopPositions; ++i) {
    const int g = start + i;
    const GroupRecord& G = *L.groups[g];
    if (G.code < 'A' || G.code > 'Z') continue;
    const PhiPsiPairs& pairs = gPhiPsiLibrary[G.code - 'A'];
    if (indices[i] < 0 || indices[i] >= pairs.count) continue;
    if (g > start || HasPreviousC(L, start)) {
      const double phi = ComputeDihedral(AtomOf(*L.groups[g - 1], kC), AtomOf(G, kN), AtomOf(G, kCA), AtomOf(G, kC));
      SetBackboneTorsion(layer, g, end, 0, (phi - pairs.phi[indices[i]]) * kRadians);
    }
    const double psi = ComputeDihedral(AtomOf(G, kN), AtomOf(G, kCA), AtomOf(G, kC), AtomOf(*L.groups[g + 1], kN));
    SetBackboneTorsion(layer, g, end, 1, (psi - pairs.psi[indices[i]]) * kRadians);
  }
}

double ClosingOmega(const Point3& lastCA, const Point3& lastC, const Point3& anchorN, const Point3& anchorCA) {
  return ComputeDihedral(lastCA, lastC, anchorN, anchorCA);
}

bool OmegaNearTrans(double omega) { return std::fabs(omega) >= 180.0 - kTwistedOmegaLimit; }

LoopClosure MeasureLoopClosure(const Point3& lastCA, const Point3& lastC, const Point3& anchorN, const Point3& anchorCA) {
  return {Distance(lastC, anchorN), ComputeBondAngle(lastCA, lastC, anchorN), ComputeBondAngle(lastC, anchorN, anchorCA),
          ClosingOmega(lastCA, lastC, anchorN, anchorCA)};
}

bool LoopClosure::Sound() const {
  return std::fabs(cn - kIdealPeptideCN) <= kClosureLengthTolerance &&
         std::fabs(caCN - kIdealCACN) <= kClosureAngleTolerance && std::fabs(cNCA - kIdealCNCA) <= kClosureAngleTolerance &&
         OmegaNearTrans(omega);
}

double LoopClosure::Cost() const {
  const double d = (cn - kIdealPeptideCN) / kClosureLengthTolerance, a1 = (caCN - kIdealCACN) / kClosureAngleTolerance,
               a2 = (cNCA - kIdealCNCA) / kClosureAngleTolerance;
  const double cost = d * d + a1 * a1 + a2 * a2;
  return std::isfinite(cost) ? cost : 1e300;
}

bool LoopLineRanksBefore(const LoopClosure& a, int clashesA, const LoopClosure& b, int clashesB) {
  return std::tuple(!a.Sound(), clashesA, a.Cost()) < std::tuple(!b.Sound(), clashesB, b.Cost());
}

std::string FormatLoopCandidateLine(const LoopClosure& closure, const LoopCandidate& indices, int length, double omega,
                                    double bridge, int clashes) {
  char text[160];
  // A value that would not fit its column (no peptide to measure) shows as 999.999.
  if (!(std::fabs(omega) <= 360.0)) omega = 999.999;
  auto fits = [](double value, double limit) { return std::isfinite(value) && std::fabs(value) < limit ? value : 999.99; };
  std::snprintf(text, sizeof text, "%6.2f %8.2f %8.2f!%5d%13.2f%9.2f%9.3f ", fits(closure.cn - kIdealPeptideCN, 99),
                fits(closure.caCN - kIdealCACN, 9999), fits(closure.cNCA - kIdealCNCA, 9999),
                std::clamp(clashes, kLoopClashesNotForeseen, 99999), 0.0, 0.0, omega);
  std::string line = text;
  for (int i = 0; i < length && i < kMaxLoopPositions; ++i) {
    std::snprintf(text, sizeof text, "%2d ", indices[i]);
    line += text;
  }
  return line + LoopBridgeField(bridge) + "\n";
}

int BuildLoopsByPhiPsi(int layer, int start, int length, std::vector<LoopCandidate>* candidates) {
  if (length > kMaxLoopLength) {
    ShowAlertWithNumber("Loop too big to be reconstructed this way. Max loop length:", kMaxLoopPositions);
    return 1;
  }
  if (!IsLoadedLayer(layer) || !SegmentUsable(layer, start, start + length)) {
    ShowAlert("The loop cannot be rebuilt: its residues lack backbone atoms or the anchors have no position.");
    return 1;
  }
  Search s;
  s.layer = layer;
  s.start = start;
  s.length = length;
  s.end = start + length;
  s.candidates = candidates;
  LayerRecord& L = gLayer[layer];

  // The lines of a result file foresee what their clicks give by
  // rebuilding the side chains of each candidate as its click will, and
  // the closures of a loop holding a bonded cysteine are chosen by the bond:
  // a pending mutation or torsion edit is settled first, as the user
  // answers.
  const bool bonded = !LoopBridges(layer, start, s.end).empty();
  if (!candidates || bonded) SettlePendingEdits();
  if (bonded) {
    if (auto bridges = std::make_unique<LoopBridges>(layer, start, s.end); !bridges->empty()) s.bridges = std::move(bridges);
  }
  if (!candidates) {
    KeepLoopOrigin(layer, start, s.end);
    s.foresight = std::make_unique<LoopForesight>(layer, start, s.end);
  }
  // The loop groups as they were, and the hydrogens on them: the trials
  // are undone at the end.
  const std::vector<PolarHydrogen> savedHydrogens = gLayer[layer].polarHydrogens;
  std::vector<std::vector<double>> savedCoords;
  std::vector<uint32_t> savedFlags;
  for (int g = start; g <= s.end; ++g) {
    savedCoords.push_back(L.groups[g]->coords);
    savedFlags.push_back(L.groups[g]->flags);
  }

  std::string path;
  if (!candidates) {
    ++gLoopResultCounter;
    path = PathFor(kPathTemp, "_loops_" + std::to_string(gLoopResultCounter));
    if (path.empty()) {
      ShowAlert("Can't open result file");
      return 1;
    }
  }
  gLoopLength = length;
  gLoopStart = start;
  gLoopsFound = 0;
  gLoopSearchLayer = layer;
  LoadPhiPsiLibrary(length);
  for (int k = 0; k < 22; ++k) s.reach2[k] = kLoopReach[k] * kLoopReach[k];
  for (int d = 0; d < length; ++d) {
    const char code = s.Group(start + d).code;
    s.count[d] = code >= 'A' && code <= 'Z' ? gPhiPsiLibrary[code - 'A'].count : 0;
  }

  for (int g = start + 1; g < s.end; ++g) BuildResidueBackbone(layer, g);
  s.previousC = HasPreviousC(L, start);
  s.Group(start).flags |= kGroupLinkedNext | (s.previousC ? kGroupLinkedPrev : 0u);
  std::string header;
  {
    std::string sequence;
    for (int g = start + 1; g < s.end; ++g) sequence += s.Group(g).code;
    char text[64];
    header = sequence + "\n";
    std::snprintf(text, sizeof text, "%d %d\n", start + 1, std::atoi(s.Group(start + 1).resNumText));
    header += text;
    std::snprintf(text, sizeof text, "%6.3f\n",
                  Distance(AtomOf(s.Group(start), kCA), AtomOf(s.Group(s.end), kCA)));
    header += text;
    for (int k = 0; k < 26; ++k) {
      const PhiPsiPairs& p = gPhiPsiLibrary[k];
      std::snprintf(text, sizeof text, "%c %4d ", 'A' + k, p.count);
      header += text;
      for (int i = 0; i < p.count; ++i) {
        std::snprintf(text, sizeof text, "%6.1f%6.1f", p.phi[i], p.psi[i]);
        header += text;
      }
      header += "\n";
    }
  }

  CollectLoopEnvironment(s);
  ProgressClock progress(2.5);
  int d = 0;
  gLoopSearchBranches = 0;
  bool running = s.count[0] > 0 || Advance(s, d, false);
  while (running) {
    ++gLoopSearchBranches;
    if (progress.Report(28, long(s.count[0]) * std::max(1, s.count[1]), long(s.index[0] + 1) * (s.index[1] + 1))) {
      s.cancelled = true;
      break;
    }
    const int p = start + d;
    const PhiPsiPairs& pairs = gPhiPsiLibrary[s.Group(p).code - 'A'];
    const double phi = pairs.phi[s.index[d]], psi = pairs.psi[s.index[d]];
    if (p != start || s.previousC) {
      const GroupRecord& prev = s.Group(p - 1);
      const GroupRecord& g = s.Group(p);
      const double measured = ComputeDihedral(AtomOf(prev, kC), AtomOf(g, kN), AtomOf(g, kCA), AtomOf(g, kC));
      SetBackboneTorsion(layer, p, s.end, 0, (measured - phi) * kRadians);
    }
    {
      const GroupRecord& g = s.Group(p);
      const GroupRecord& next = s.Group(p + 1);
      const double measured = ComputeDihedral(AtomOf(g, kN), AtomOf(g, kCA), AtomOf(g, kC), AtomOf(next, kN));
      SetBackboneTorsion(layer, p, s.end, 1, (measured - psi) * kRadians);
    }
    if (CheckLoopClosure(s, p + 1, d) == 1) {
      ++d;
      if (s.count[d] > 0) continue;
      running = Advance(s, d, false);
      continue;
    }
    running = Advance(s, d, true);
  }
  progress.Close();
  gLoopsFound = s.found;
  L.polarHydrogens = savedHydrogens;
  for (int g = start; g <= s.end; ++g) {
    L.groups[g]->coords = std::move(savedCoords[g - start]);
    const uint32_t kept = kGroupSelected;
    L.groups[g]->flags = (savedFlags[g - start] & ~kept) | (L.groups[g]->flags & kept);
  }
  for (int kind = 0; kind < 4; ++kind)
    if (candidates) candidates->insert(candidates->end(), s.kindCandidates[kind].begin(), s.kindCandidates[kind].end());
  // Every line shows what its click gives (its closure, S-S distance and
  // clashes), foreseen from the model as it stood before the search, as the
  // click builds it; the list is ranked by it: the lines that keep the
  // range's disulfides first, then those closing with a near-trans peptide;
  // of each kind those that close soundly first, then those with fewer
  // clashes, then those that close better, ties in the order the search
  // found them.
  std::string lines;
  bool sound = false;
  gLoopForesightSeconds = 0;
  if (!candidates) {
    const auto began = std::chrono::steady_clock::now();
    const std::vector<LoopForesight::Result> seen = s.foresight->ForeseeAll(s.lines.size(), [&](size_t k) {
      int indices[kMaxLoopPositions] = {};
      for (int d = 0; d < length; ++d) indices[d] = s.lines[k].candidate[d];
      BuildCandidateBackbone(layer, start, s.end, indices);
    });
    gLoopForesightSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    auto kindOf = [&](const Search::Line& line) {
      return (line.bridge > kBondedSulfurs ? 2 : 0) + (line.nearTrans ? 0 : 1);
    };
    for (size_t k = 0; k < s.lines.size(); ++k) {
      s.lines[k].bridge = s.bridges ? seen[k].bridge : -1;
      s.lines[k].clashes = seen[k].clashes;
      s.lines[k].closure = seen[k].closure;
      sound = sound || seen[k].closure.Sound();
    }
    std::stable_sort(s.lines.begin(), s.lines.end(), [&](const Search::Line& a, const Search::Line& b) {
      if (kindOf(a) != kindOf(b)) return kindOf(a) < kindOf(b);
      return LoopLineRanksBefore(a.closure, a.clashes, b.closure, b.clashes);
    });
    for (const Search::Line& line : s.lines)
      lines += FormatLoopCandidateLine(line.closure, line.candidate, s.length, line.omega, line.bridge, line.clashes);
  }

  gRedrawFlags |= kRedrawDisplay;
  if (candidates) return 0;

  const std::string first = LoopFileFirstLine(3, s.found, sound || s.lines.empty());
  // A cancelled search records where it stopped; a finished one the start.
  const int zeros[kMaxLoopPositions] = {};
  const std::string contents = first + StateLine(s.cancelled ? s.index : zeros, length) +
                               StateLine(s.cancelled ? s.mark : zeros, length) + header + lines;
  PendingFile out;
  bool written = BeginPendingFile(out, path);
  if (written) written = std::fwrite(contents.data(), 1, contents.size(), out.file.get()) == contents.size();
  if (!written || !CommitPendingFile(out)) {
    DiscardPendingFile(out);
    gLoopsFound = 0;
    ShowAlert("Can't open result file");
    return 1;
  }
  gPath = path;
  return 0;
}
