// Superposition by the quaternion method, layer fits over the selected
// groups, RMS deviations and the frame check (see superposition.h).
#include "analysis/superposition.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "analysis/pick_state.h"
#include "model/alerts.h"
#include "model/change_mark_watch.h"
#include "model/frames.h"
#include "model/number_format.h"
#include "model/records.h"
#include "model/state.h"

namespace {

// Eigen-decomposition of a symmetric 4 x 4 matrix by cyclic Jacobi
// rotations: a is destroyed (its diagonal ends as the eigenvalues), column k
// of v is the eigenvector of eigenvalue a[k][k].
void Jacobi4(double a[4][4], double v[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) v[i][j] = i == j ? 1.0 : 0.0;
  // Each sweep zeroes the six off-diagonal pairs in turn. A later rotation can refill an earlier
  // zero, but the off-diagonal sum shrinks, so the sweeps repeat; 64 only bounds the loop.
  for (int sweep = 0; sweep < 64; ++sweep) {
    double off = 0, scale = 0;
    for (int i = 0; i < 4; ++i) {
      scale += a[i][i] * a[i][i];
      for (int j = i + 1; j < 4; ++j) off += a[i][j] * a[i][j];
    }
    // Both sums are of squares, so 1e-30 means off-diagonals about 1e-15 of the diagonal. The
    // negated comparison also returns on NaN, and a zero matrix leaves v as the identity.
    if (!(off > 1e-30 * scale) || off == 0) return;
    for (int p = 0; p < 3; ++p) {
      for (int q = p + 1; q < 4; ++q) {
        if (a[p][q] == 0) continue;
        // t is the tangent of the smaller angle (at most 45 degrees) that makes a[p][q] zero. With
        // a[p][p] = 1, a[q][q] = 3 and a[p][q] = 1, theta is 1 and t is 0.414, and the diagonal
        // becomes 0.586 and 3.414, the eigenvalues of that 2 x 2 block.
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 0; k < 4; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        // The rows are turned after the columns and from their updated values; the two passes
        // together keep a symmetric and its eigenvalues unchanged.
        for (int k = 0; k < 4; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        // The same column rotation is gathered in v, so its columns stay orthonormal and end as
        // the eigenvectors.
        for (int k = 0; k < 4; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
    }
  }
}

// False when a coordinate reaches kNoPositionLimit in size; written as a negated "less than" so
// that NaN counts as unplaced too.
bool Placed(const double* p) {
  for (int k = 0; k < 3; ++k)
    if (!(std::fabs(p[k]) < kNoPositionLimit)) return false;
  return true;
}

// Atom a exists in the group and has a position.
bool HasPlacedAtom(const GroupRecord& g, int a) {
  // The order of the tests matters: the index is checked against atomCount and the length of
  // coords before the atom is read, so callers may pass indices the group does not have.
  return a >= 0 && a < g.atomCount && 3 * static_cast<size_t>(a) + 2 < g.coords.size() && Placed(g.atom(a));
}

bool IsTerminalOrHet(const GroupRecord& g) {
  return g.code == kHetCode || (g.flags & (kGroupHHT | kGroupOXT)) != 0;
}

// Indices come in rising order, and callers pair the two layers' lists by rank, not by residue
// number: with groups 5, 6, 9 selected in one layer and 2, 3, 4 in the other, 9 goes with 4.
std::vector<int> SelectedGroups(const LayerRecord& L) {
  std::vector<int> out;
  for (int g = 0; g < L.groupCount(); ++g)
    if (L.groups[g]->flags & kGroupSelected) out.push_back(g);
  return out;
}

// The pairs of atom indices (the same index in both groups) a fit uses for
// one pair of groups; false after the numbered alert of a count mismatch.
bool FitAtomsOfPair(const GroupRecord& a, const GroupRecord& b, int groupIndex, std::vector<int>& atoms) {
  atoms.clear();
  const int n = a.atomCount;
  int first = 0, last = 0;
  // Atoms 0 to 3 are N, CA, C and O, and the side chain starts at 4. The backbone set stops before
  // O here, while ComputeLayerRms includes it. An unknown set leaves the list empty, which the
  // caller's minimum of three pairs then refuses.
  switch (gRmsAtomSet) {
    case 0: first = 1, last = 2; break;
    case 1: first = 0, last = std::min(n, 3); break;
    case 2:
    case 3:
      if (a.atomCount != b.atomCount) {
        ShowAlertWithNumber(gRmsAtomSet == 2
                                ? "Source structure does not have the same number of sidechain atoms than dest"
                                : "Source structure does not have the same number of atoms than dest",
                            groupIndex);
        return false;
      }
      first = gRmsAtomSet == 2 ? 4 : 0, last = n;
      break;
    default: return true;
  }
  for (int i = first; i < last; ++i)
    if (HasPlacedAtom(a, i) && HasPlacedAtom(b, i)) atoms.push_back(i);
  return true;
}

bool LayersLoaded(int a, int b) {
  if (IsLoadedLayer(a) && IsLoadedLayer(b)) return true;
  ShowAlert("The reference or the moving layer is not loaded. Choose both layers again in the RMS options.");
  return false;
}

// The chemically equivalent atom pairs of a side chain by one-letter code.
std::vector<std::pair<int, int>> SymmetricAtoms(char code) {
  // The numbers are atom indices within the group, so they hold only for the usual atom order with
  // the side chain from 4. Phe and Tyr have two pairs because a ring flip exchanges both at once.
  switch (code) {
    case 'D': return {{6, 7}};
    case 'E': return {{7, 8}};
    case 'F':
    case 'Y': return {{6, 7}, {8, 9}};
    case 'R': return {{9, 10}};
    case 'V': return {{5, 6}};
    default: return {};
  }
}

}  // namespace

void FitCoordinateSets(double* reference, double* moving, unsigned n, ReferenceFrame& frame) {
  // Returns before the centroids are divided by n.
  if (n == 0) {
    SetIdentityFrame(frame);
    return;
  }
  double ca[3] = {0, 0, 0}, cb[3] = {0, 0, 0};
  for (unsigned i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      ca[k] += reference[3 * i + k];
      cb[k] += moving[3 * i + k];
    }
  for (int k = 0; k < 3; ++k) {
    ca[k] /= static_cast<double>(n);
    cb[k] /= static_cast<double>(n);
  }
  // s[i][j] = sum of moving_i x reference_j over the centred points.
  double s[3][3] = {};
  // Centring removes the translation, so only the rotation is left to find; the caller's arrays
  // are overwritten here.
  for (unsigned p = 0; p < n; ++p) {
    double* a = reference + 3 * p;
    double* b = moving + 3 * p;
    for (int k = 0; k < 3; ++k) {
      a[k] -= ca[k];
      b[k] -= cb[k];
    }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[i][j] += b[i] * a[j];
  }
  const double sxx = s[0][0], sxy = s[0][1], sxz = s[0][2], syx = s[1][0], syy = s[1][1], syz = s[1][2],
               szx = s[2][0], szy = s[2][1], szz = s[2][2];
  // For a unit quaternion q, the product q·key·q is the sum of the dot products of the reference
  // points with the rotated moving points. The largest eigenvalue makes that sum greatest and so
  // the squared distances least.
  double key[4][4] = {
      {sxx + syy + szz, syz - szy, szx - sxz, sxy - syx},
      {syz - szy, sxx - syy - szz, sxy + syx, szx + sxz},
      {szx - sxz, sxy + syx, -sxx + syy - szz, syz + szy},
      {sxy - syx, szx + sxz, syz + szy, -sxx - syy + szz},
  };
  double vectors[4][4];
  Jacobi4(key, vectors);
  // The largest eigenvalue; ties keep the lower index, so a zero matrix
  // (coincident points) gives the identity quaternion.
  int best = 0;
  // Two points at x = 1 and -1 in both sets give the diagonal 2, 2, -2, -2: index 0 wins the tie
  // and nothing turns. With the moving points exchanged it is -2, -2, 2, 2, so index 2 wins, a
  // half turn about y.
  for (int k = 1; k < 4; ++k)
    if (key[k][k] > key[best][best]) best = k;
  double w = vectors[0][best], x = vectors[1][best], y = vectors[2][best], z = vectors[3][best];
  const double norm = std::sqrt(w * w + x * x + y * y + z * z);
  // Normalising takes out rounding drift, which would otherwise scale the points through r; an
  // unusable vector falls back to no rotation.
  if (!(norm > 0) || !std::isfinite(norm)) {
    w = 1, x = y = z = 0;
  } else {
    w /= norm, x /= norm, y /= norm, z /= norm;
  }
  // r acts on column vectors: reference ~ r (moving - cb) + ca.
  const double r[3][3] = {
      {w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y)},
      {2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x)},
      {2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z},
  };
  // Row i of the frame is column i of r, the direction the moving layer's axis i takes. For a
  // quarter turn about z, row 0 is (0, 1, 0): x goes to y.
  for (int row = 0; row < 3; ++row)
    SetFrameRow(frame, row, static_cast<float>(r[0][row]), static_cast<float>(r[1][row]),
                static_cast<float>(r[2][row]));
  // Row 3 is subtracted before the rotation and row 4 added after it, so the two centroids must
  // not be exchanged.
  SetFrameRow(frame, 3, static_cast<float>(cb[0]), static_cast<float>(cb[1]), static_cast<float>(cb[2]));
  SetFrameRow(frame, 4, static_cast<float>(ca[0]), static_cast<float>(ca[1]), static_cast<float>(ca[2]));
}

int FitSelectedGroups(int reference, int moving) {
  if (!LayersLoaded(reference, moving)) return 1;
  if (reference == moving) {
    ShowAlert("Cannot fit a layer onto itself!");
    return 1;
  }
  LayerRecord& L1 = gLayer[reference];
  LayerRecord& L2 = gLayer[moving];
  const std::vector<int> s1 = SelectedGroups(L1), s2 = SelectedGroups(L2);
  if (s1.empty() || s2.empty()) {
    ShowAlert("No groups selected. To select groups, use the Control Panel.");
    return 1;
  }
  if (s1.size() != s2.size()) {
    ShowAlert("\"Auto Fit\" impossible because there is not the same number of selected groups in each "
              "concerned layer");
    return 1;
  }
  // (group of L1, group of L2, atom) of every pair of atoms used.
  struct Pair {
    int g1, g2, atom;
  };
  std::vector<Pair> pairs;
  std::vector<int> atoms;
  try {
    // The pairs are kept as indices, not coordinates, because the undo below moves the atoms. A
    // count mismatch ends the fit here, while the layer is still untouched.
    for (size_t k = 0; k < s1.size(); ++k) {
      if (!FitAtomsOfPair(*L1.groups[s1[k]], *L2.groups[s2[k]], s1[k], atoms)) return 1;
      for (int a : atoms) pairs.push_back({s1[k], s2[k], a});
    }
  } catch (const std::bad_alloc&) {
    ShowAlertWithNumber("Not enough memory to allocate requested buffers. Try again with less atoms",
                        L1.groupCount());
    return 1;
  }
  // Two points leave the turn about their line open. With the CA set this means at least three
  // selected groups in each layer.
  if (pairs.size() <= 2) {
    ShowAlert("I need at least 3 atoms to fit a molecule");
    return 1;
  }
  // A fit onto where the layer stands already (fit again) changes nothing
  // a save writes: the marks it took are given back.
  const ChangeMarkWatch watch(moving);
  // Must come before the coordinates are read: the new frame is computed from, and applied to, the
  // positions without the former one.
  if (UndoLayerFrame(moving) != 0) return 1;

  std::vector<double> a, b;
  try {
    a.resize(3 * pairs.size());
    b.resize(3 * pairs.size());
  } catch (const std::bad_alloc&) {
    ShowAlertWithNumber("Not enough memory to allocate requested buffers. Try again with less atoms",
                        L1.groupCount());
    return 1;
  }
  // Copies are needed, as FitCoordinateSets centres its arrays in place.
  for (size_t i = 0; i < pairs.size(); ++i) {
    const double* p = L1.groups[pairs[i].g1]->atom(pairs[i].atom);
    const double* q = L2.groups[pairs[i].g2]->atom(pairs[i].atom);
    for (int k = 0; k < 3; ++k) {
      a[3 * i + k] = p[k];
      b[3 * i + k] = q[k];
    }
  }
  FitCoordinateSets(a.data(), b.data(), static_cast<unsigned>(pairs.size()), L2.frame);
  gRedrawFlags |= kRedrawMenus;
  L2.flags |= kLayerFrameMoved;
  TransformLayer(moving, L2.frame, 0);
  MarkLayerChanged(moving);
  watch.GiveBackMarkUnlessChanged();
  return 0;
}

// Measures the layers where they stand, without fitting them first. A return of -1 means an alert
// was shown and the status text was left alone.
double ComputeLayerRms(int first, int second) {
  if (!LayersLoaded(first, second)) return -1;
  const LayerRecord& L1 = gLayer[first];
  const LayerRecord& L2 = gLayer[second];
  const std::vector<int> s1 = SelectedGroups(L1), s2 = SelectedGroups(L2);
  if (s1.empty() || s2.empty()) {
    ShowAlert("You must select the groups that will be included in the RMS calculation. To select groups, use "
              "the Control Panel");
    return -1;
  }
  if (s1.size() != s2.size()) {
    ShowAlert("Impossible to calculate the RMS because there is not the same number of selected groups in "
              "each concerned layer");
    return -1;
  }
  double total = 0;
  long count = 0;
  auto addSame = [&](const GroupRecord& a, const GroupRecord& b, int from, int to) {
    for (int i = from; i < to; ++i) {
      if (!HasPlacedAtom(a, i) || !HasPlacedAtom(b, i)) continue;
      total += DistanceSquared(Point3(a.atom(i)), Point3(b.atom(i)));
      ++count;
    }
  };
  for (size_t k = 0; k < s1.size(); ++k) {
    const GroupRecord& a = *L1.groups[s1[k]];
    const GroupRecord& b = *L2.groups[s2[k]];
    // Skipping happens after the pairing by rank, so a skipped pair does not shift the later ones.
    if (IsTerminalOrHet(a) || IsTerminalOrHet(b)) continue;
    if (gRmsAtomSet == 0) {
      addSame(a, b, 1, 2);
      continue;
    }
    if (gRmsAtomSet == 1) {
      addSame(a, b, 0, std::min(a.atomCount, 4));
      continue;
    }
    if (gRmsAtomSet != 2 && gRmsAtomSet != 3) continue;
    if (a.code == kModifiedCode || b.code == kModifiedCode) continue;
    if (a.atomCount != b.atomCount) {
      ShowAlertWithNumber(gRmsAtomSet == 2
                              ? "Source structure does not have the same number of sidechain atoms than dest"
                              : "Source structure does not have the same number of atoms than dest",
                          s1[k]);
      return -1;
    }
    const int n = a.atomCount;
    // The backbone has no exchangeable atoms and goes straight into the total; the loop below
    // starts at 4, so no atom counts twice.
    if (gRmsAtomSet == 3) addSame(a, b, 0, std::min(n, 4));
    // Side chain: the atoms of the first group as they are and with each
    // symmetric pair exchanged; the closer match counts. A pair is
    // exchanged only when both of its atoms exist and have positions.
    std::vector<int> swapped(n > 0 ? n : 0);
    for (int i = 0; i < n; ++i) swapped[i] = i;
    // The test of both atoms also keeps i and j inside swapped when the side chain is incomplete.
    for (auto [i, j] : SymmetricAtoms(a.code))
      if (HasPlacedAtom(a, i) && HasPlacedAtom(a, j)) std::swap(swapped[i], swapped[j]);
    double sum1 = 0, sum2 = 0;
    // Both sums run over the same atoms, so count rises once per atom whichever sum is taken. If
    // an Asp differs only by its atoms 6 and 7 being exchanged, 2.2 A apart, sum1 is 9.68 and sum2
    // is 0.
    for (int i = 4; i < n; ++i) {
      if (!HasPlacedAtom(a, i) || !HasPlacedAtom(b, i)) continue;
      const Point3 q(b.atom(i));
      sum1 += DistanceSquared(Point3(a.atom(i)), q);
      sum2 += DistanceSquared(Point3(a.atom(swapped[i])), q);
      ++count;
    }
    // The choice is made per group pair, and for Phe and Tyr both exchanges are taken together or
    // not at all.
    total += std::min(sum1, sum2);
  }
  // Distances of 1 and 3 A give sqrt(10 / 2) = 2.24. With no atom compared the result is 0, so the
  // atom count in the text tells that case from a perfect match.
  const double rms = count > 0 ? std::sqrt(total / static_cast<double>(count)) : 0.0;
  std::string text = "nb atoms involved: " + FormatInt(static_cast<int32_t>(count)) + "    RMS: ";
  AppendReal(text, rms);
  text += " \xC3\x85";
  SetResultText(text);
  DrawPromptLine();
  return rms;
}
