// Symmetry operators of crystallography as text, applied through fractional
// coordinates of the layer's own crystal cell (its CRYST1 record), and
// symmetry mates placed at the nearest lattice position.
//
// + Numbers in operators are read as numbers: "12/3" is 4, "X+1" keeps its
//   constant 1, "0.5" is a half; a fraction needs a denominator other than
//   zero, and a term needs a sign before it when it is not the first. Any
//   text outside that grammar is refused instead of read as something else.
// + Components may be of any length and hold any number of terms.
// + The mate search first moves by the whole cells (rounded) between the
//   mate's centre and the source's, then tries all 27 positions within one
//   cell of that, including one cell straight along +b and -b, so a mate of
//   a molecule lying outside the unit cell still moves to the nearest
//   lattice position. Distances that differ only by rounding count as
//   equal; of equal ones (the half-cell ties of screw axes) the position
//   fewest cells from the operator's own wins, then the earlier in the
//   search, so the last bit of a coordinate never decides.
// + Positions are compared in crystal space, so a source layer the user has
//   moved (by its frame, or by a move of all its groups kept as its cell
//   move) still finds its mate's position; the copies go through the same
//   crystal frame (CrystalFrameOfLayer).
// + The placeholder cell 1 x 1 x 1 A of a structure that is no crystal
//   gives no copies: the command says so instead of piling copies 1 A apart.
// + A cell no crystal can have (an edge of 0.01 A, gamma 179.99 degrees,
//   whose lattice repeats itself within less than an atom's width) gives
//   no copies either: through it they would land thousands of A away.
// + The cell is the layer's CRYST1 cell, whatever the current map slot
//   holds: a potential's grid box or a map of another crystal there would
//   shear the copies.
#include "model/symmetry.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "model/alerts.h"
#include "model/crystal.h"
#include "model/file_handle.h"
#include "model/frames.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/state.h"

double gBestMateDistance = 99999.9;

std::string LayerCellRefusal(int layer) {
  if (layer < 0 || layer >= kMaxLayers || gLayer[layer].cryst1.empty()) return kNoLayerCellText;
  if (!gLayer[layer].cellLost.empty())
    return "No symmetry copy or cell shift of " + gLayer[layer].name + " is made: its crystal cell no longer describes its atoms (" +
           gLayer[layer].cellLost + ").";
  if (IsPlaceholderCell(gLayer[layer].cryst1))
    return "The CRYST1 line of " + gLayer[layer].name +
           " holds the cell 1 x 1 x 1 A that files of structures that are no crystal (NMR, electron microscopy) "
           "carry: it describes no lattice, so no symmetry copy or cell shift is made.";
  if (const std::string fault = Cryst1CellFault(gLayer[layer].cryst1); !fault.empty())
    return "Bad Unit Cell parameters in the CRYST1 line of " + gLayer[layer].name + ": " + fault +
           ". No crystal has this cell, so no symmetry copy or cell shift is made.";
  return {};
}

namespace {

constexpr double kNotNearer = 99999.9;
// Screw axes put a mate exactly half a cell from two lattice positions;
// rounding must not decide between them, so a position has to be nearer
// by more than this (square Angstrom) to replace the best.
constexpr double kTieTolerance = 1e-6;

bool IsAxisLetter(char c) {
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c == 'X' || c == 'Y' || c == 'Z';
}

// Reads an unsigned decimal number (digits with an optional fraction) at
// text[i]; false when there is none.
bool ReadNumber(std::string_view text, size_t& i, double& value) {
  size_t start = i;
  double v = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
    v = v * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      v += (text[i++] - '0') * scale;
      scale /= 10;
    }
  }
  if (i == start || (i == start + 1 && text[start] == '.')) return false;
  value = v;
  return std::isfinite(v);
}

void SkipBlanks(std::string_view text, size_t& i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
}

// Every coordinate of the layer that symmetry moves: atoms (hydrogen slots
// included), polar hydrogens, label points, box corners.
template <typename F>
void ForEachLayerPoint(LayerRecord& L, F&& f) {
  auto visit = [&](double* p) {
    if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) return;
    f(p);
  };
  for (auto& g : L.groups)
    for (size_t i = 0; i + 2 < g->coords.size(); i += 3) visit(&g->coords[i]);
  for (PolarHydrogen& h : L.polarHydrogens) visit(h.coords);
  for (DistanceLabel& label : L.labels) {
    visit(label.point1);
    visit(label.point2);
  }
  for (auto& c : L.boxCorners) visit(c);
}

// Parses the operator and takes the layer's cell; alerts and false when
// either fails.
bool PrepareOperator(int layer, std::string_view text, SymmetryOperator& op, CrystalCell& cell) {
  if (!ParseSymmetryOperator(text, op)) {
    ShowAlert("Cannot read the symmetry operator: " + std::string(text));
    return false;
  }
  if (const std::string refusal = LayerCellRefusal(layer); !refusal.empty()) {
    ShowAlert(refusal);
    return false;
  }
  if (!LayerCrystalCell(layer, cell)) {
    ShowAlert("Bad Unit Cell parameters");
    return false;
  }
  return true;
}

void ApplyToLayer(LayerRecord& L, const SymmetryOperator& op, const CrystalCell& cell) {
  const ReferenceFrame frame = CrystalFrameOfLayer(L);
  ForEachLayerPoint(L, [&](double* p) {
    StorePoint(p, ApplySymmetryToPoint(Point3(p), frame, op, cell));
  });
}

Point3 BoxCentre(const LayerRecord& L) {
  return (Point3(L.boxCorners[0]) + Point3(L.boxCorners[1])) * 0.5;
}

// The centre of the box over the extremes of all eight corners.
Point3 BoxExtremesCentre(const LayerRecord& L) {
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = 99999999;
    hi[k] = -99999999;
    for (const auto& c : L.boxCorners) {
      if (c[k] < lo[k]) lo[k] = c[k];
      if (c[k] > hi[k]) hi[k] = c[k];
    }
  }
  return {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
}

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool ParseSymmetryTerm(std::string_view text, SymmetryTermList& terms) {
  terms.clear();
  size_t i = 0;
  SkipBlanks(text, i);
  if (i == text.size()) return false;
  bool first = true;
  while (true) {
    SkipBlanks(text, i);
    if (i == text.size()) break;
    // Signs: required between terms, optional before the first.
    double sign = 1;
    bool signed_ = false;
    while (i < text.size() && (text[i] == '+' || text[i] == '-' || text[i] == ' ')) {
      if (text[i] == '-') sign = -sign;
      if (text[i] != ' ') signed_ = true;
      ++i;
    }
    if (!first && !signed_) return terms.clear(), false;
    if (i == text.size()) return terms.clear(), false;
    double factor = 1;
    bool hasNumber = false;
    if (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.') {
      if (!ReadNumber(text, i, factor)) return terms.clear(), false;
      hasNumber = true;
      SkipBlanks(text, i);
      if (i < text.size() && text[i] == '/') {
        ++i;
        SkipBlanks(text, i);
        double denominator = 0;
        if (!ReadNumber(text, i, denominator) || denominator == 0) return terms.clear(), false;
        factor /= denominator;
      }
      SkipBlanks(text, i);
      if (i < text.size() && text[i] == '*') {
        ++i;
        SkipBlanks(text, i);
      }
    }
    if (i < text.size() && IsAxisLetter(text[i])) {
      terms.push_back({sign * factor, text[i]});
      ++i;
    } else if (hasNumber) {
      terms.push_back({sign * factor, ' '});
    } else {
      return terms.clear(), false;
    }
    first = false;
  }
  return !terms.empty();
}

bool ParseSymmetryOperator(std::string_view text, SymmetryOperator& op) {
  for (auto& axis : op.axis) axis.clear();
  const size_t c1 = text.find(',');
  if (c1 == std::string_view::npos) return false;
  const size_t c2 = text.find(',', c1 + 1);
  if (c2 == std::string_view::npos) return false;
  std::string_view parts[3] = {text.substr(0, c1), text.substr(c1 + 1, c2 - c1 - 1),
                               text.substr(c2 + 1)};
  // A line end after the third component is no part of it.
  while (!parts[2].empty() && (parts[2].back() == '\n' || parts[2].back() == '\r'))
    parts[2].remove_suffix(1);
  for (int k = 0; k < 3; ++k) {
    if (!ParseSymmetryTerm(parts[k], op.axis[k])) {
      for (auto& axis : op.axis) axis.clear();
      return false;
    }
  }
  return true;
}

bool IsIdentityOperator(const SymmetryOperator& op) {
  for (int k = 0; k < 3; ++k) {
    double coefficient[3] = {0, 0, 0};
    double constant = 0;
    for (const SymmetryTerm& t : op.axis[k]) {
      if (t.variable == ' ') {
        constant += t.value;
      } else {
        coefficient[std::toupper(static_cast<unsigned char>(t.variable)) - 'X'] += t.value;
      }
    }
    for (int j = 0; j < 3; ++j)
      if (coefficient[j] != (j == k ? 1.0 : 0.0)) return false;
    if (constant != 0) return false;
  }
  return true;
}

Point3 ApplySymmetryToPoint(const Point3& point, const ReferenceFrame& frame,
                            const SymmetryOperator& op, const CrystalCell& cell) {
  const Point3 p = MapPointFromFrame(point, frame);
  if (!cell.Usable()) return point;
  const Point3 fraction = cell.ToFractional(p);
  const double f[3] = {fraction.x, fraction.y, fraction.z};
  double g[3];
  for (int k = 0; k < 3; ++k) {
    g[k] = 0;
    for (const SymmetryTerm& t : op.axis[k]) {
      if (t.variable == ' ') {
        g[k] += t.value;
      } else {
        g[k] += t.value * f[std::toupper(static_cast<unsigned char>(t.variable)) - 'X'];
      }
    }
  }
  return MapPointToFrame(cell.ToCartesian(Point3(g[0], g[1], g[2])), frame);
}

double CompareMateCentre(int mate, const Point3& reference) {
  if (mate < 0 || mate >= kMaxLayers) return kNotNearer;
  const double d = DistanceSquared(reference, BoxCentre(gLayer[mate]));
  if (d < gBestMateDistance - kTieTolerance) {
    gBestMateDistance = d;
    return 0;
  }
  return kNotNearer;
}

int ApplySymmetryToLayer(int layer, std::string_view operatorText) {
  if (layer < 0 || layer >= kMaxLayers) return 1;
  SymmetryOperator op;
  CrystalCell cell;
  if (!PrepareOperator(layer, operatorText, op, cell)) return 1;
  ApplyToLayer(gLayer[layer], op, cell);
  return 0;
}

int BuildSymmetryMate(int source, int mate, std::string_view operatorText) {
  if (source < 0 || source >= kMaxLayers || mate < 0 || mate >= kMaxLayers || source == mate)
    return 1;
  SymmetryOperator op;
  CrystalCell cell;
  if (!PrepareOperator(source, operatorText, op, cell)) return 1;
  LayerRecord& S = gLayer[source];
  LayerRecord& M = gLayer[mate];
  // The mate lives in its source's lattice, whatever cell its own file gave.
  M.cryst1 = S.cryst1;
  ApplyToLayer(M, op, cell);

  // The source's box centre, seen in the mate's stored coordinates.
  const ReferenceFrame sourceFrame = CrystalFrameOfLayer(S), mateFrame = CrystalFrameOfLayer(M);
  const Point3 reference =
      MapPointToFrame(MapPointFromFrame(BoxExtremesCentre(S), sourceFrame), mateFrame);

  // The start, the 24 positions of the classic walk in its order, then the
  // two straight along b that it left out.
  static constexpr int kOffsets[27][3] = {
      {0, 0, 0},   {1, -1, 0},  {1, -1, 1},  {0, -1, 1},  {-1, -1, 1}, {-1, -1, 0}, {-1, -1, -1},
      {0, -1, -1}, {1, -1, -1}, {1, 0, -1},  {1, 0, 0},   {1, 0, 1},   {0, 0, 1},   {-1, 0, 1},
      {-1, 0, 0},  {-1, 0, -1}, {0, 0, -1},  {0, 1, -1},  {1, 1, -1},  {1, 1, 0},   {1, 1, 1},
      {0, 1, 1},   {-1, 1, 1},  {-1, 1, 0},  {-1, 1, -1}, {0, 1, 0},   {0, -1, 0}};
  double savedBox[8][3];
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) savedBox[c][k] = M.boxCorners[c][k];
  // The whole cells between the mate's centre and the source's, rounded,
  // then the 27 positions around that: the nearest one is among them even
  // when the operator put the mate several cells away.
  const Point3 apart = cell.ToFractional(MapPointFromFrame(reference, mateFrame)) -
                       cell.ToFractional(MapPointFromFrame(BoxCentre(M), mateFrame));
  const double apartCells[3] = {apart.x, apart.y, apart.z};
  int around[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const double cells = std::floor(apartCells[k] + 0.5);  // halves round up
    around[k] = std::isfinite(cells) && std::fabs(cells) < 1e6 ? static_cast<int>(cells) : 0;
  }
  // Of positions equally near (the half-cell ties of screw axes) the one
  // fewest cells from the operator's own position wins, then the earlier.
  gBestMateDistance = std::numeric_limits<double>::max();
  int best = -1, bestMoved = 0;
  for (int n = 0; n < 27; ++n) {
    const int a = around[0] + kOffsets[n][0], b = around[1] + kOffsets[n][1], c = around[2] + kOffsets[n][2];
    const Point3 shift = MapVectorToFrame(cell.Translation(a, b, c), mateFrame);
    for (int k = 0; k < 8; ++k) StorePoint(M.boxCorners[k], Point3(savedBox[k]) + shift);
    const double d = DistanceSquared(reference, BoxCentre(M));
    const int moved = std::abs(a) + std::abs(b) + std::abs(c);
    if (d < gBestMateDistance - kTieTolerance || (d <= gBestMateDistance + kTieTolerance && moved < bestMoved)) {
      gBestMateDistance = std::min(d, gBestMateDistance);
      best = n;
      bestMoved = moved;
    }
  }
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) M.boxCorners[c][k] = savedBox[c][k];
  const int cells[3] = {around[0] + (best >= 0 ? kOffsets[best][0] : 0), around[1] + (best >= 0 ? kOffsets[best][1] : 0),
                        around[2] + (best >= 0 ? kOffsets[best][2] : 0)};
  if (cells[0] || cells[1] || cells[2]) ShiftLayerByCells(mate, cell, cells[0], cells[1], cells[2], false);
  return 0;
}

std::string Cryst1SpaceGroup(std::string_view cryst1) {
  if (cryst1.size() <= 55) return {};
  std::string_view group = cryst1.substr(55, 11);
  while (!group.empty() && std::isspace(static_cast<unsigned char>(group.front()))) group.remove_prefix(1);
  while (!group.empty() && std::isspace(static_cast<unsigned char>(group.back()))) group.remove_suffix(1);
  return std::string(group);
}

bool SpaceGroupLineNames(std::string_view line, std::string_view group) {
  const std::string wanted = WithoutBlanks(group);
  if (wanted.empty() || line.empty() || line.front() != '/') return false;
  // "/19 P212121": the number, then the symbols, separated by blanks.
  std::string_view words = line.substr(1);
  size_t w = 0;
  while (w < words.size()) {
    while (w < words.size() && std::isspace(static_cast<unsigned char>(words[w]))) ++w;
    size_t e = w;
    while (e < words.size() && !std::isspace(static_cast<unsigned char>(words[e]))) ++e;
    if (e > w && WithoutBlanks(words.substr(w, e - w)) == wanted) return true;
    w = e;
  }
  return false;
}

std::vector<std::string> FindSpaceGroupOperators(std::string_view fileText, std::string_view group) {
  std::vector<std::string> operators;
  if (WithoutBlanks(group).empty()) return operators;
  bool inBlock = false;
  size_t pos = 0;
  while (pos < fileText.size()) {
    size_t end = fileText.find('\n', pos);
    if (end == std::string_view::npos) end = fileText.size();
    std::string_view line = fileText.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '/') {
      if (inBlock) break;
      inBlock = SpaceGroupLineNames(line, group);
      continue;
    }
    if (inBlock && !line.empty() && line.front() != '#') operators.emplace_back(line);
  }
  return operators;
}

std::vector<std::string> ReadSpaceGroupOperators(std::string_view group) {
  const std::string path = PathFor(kPathData, "crystsym.txt");
  FileHandle file = OpenFile(path, "rb");
  if (!file) return {};
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, n);
  return FindSpaceGroupOperators(text, group);
}

bool ParseCellShiftLine(std::string_view line, char signs[3]) {
  if (line.size() < 3) return false;
  for (int k = 0; k < 3; ++k) {
    if (line[k] != '+' && line[k] != '-' && line[k] != '0') return false;
    signs[k] = line[k];
  }
  return true;
}
