// GROMOS96 bonded terms, restraint and 1-4 parameters (see energy_terms.h).
//
// Gradients: positions are in Angstrom and forces in kJ mol-1 nm-1, so a
// force is -10 times the energy's derivative per Angstrom.
#include "build/energy_terms.h"

#include <cmath>

#include "build/force_field_params.h"
#include "model/point.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

// Turns lists of bonded terms, position restraints and atom pairs into energies, which are
// returned, and forces, which are added to the force of each atom's record. Nothing here sets
// those forces to zero, so the contributions of successive calls add up. The bonded and restraint
// functions find their atoms through Resolve and leave out a term with an atom that is absent or
// unplaced. Non-bonded pairs can be computed in two ways: NonBondedEnergyAll flattens the layer
// into arrays and uses prepared pair tables, while NonBondedEnergy works on the records directly,
// for one group and those after it. The cancel check is polled by NonBondedEnergyAll alone.
std::vector<Topology> gTopologies;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

// An atom of a term: its position and its record, or nothing.
struct TermAtom {
  // Both pointers reach into the layer's own arrays and hold only until those are resized.
  double* position = nullptr;
  AtomInfo* info = nullptr;
};

// Finds the atom a term names relative to its group: offset -1 from group 5 means group 4. Returns
// false, with out untouched, when the group lies past either end of the layer or the atom is
// absent or unplaced; callers then drop the term.
bool Resolve(int layer, int group, int offset, int atom, TermAtom& out) {
  LayerRecord& L = gLayer[layer];
  const long g = static_cast<long>(group) + offset;
  if (g < 0 || g >= L.groupCount() || static_cast<size_t>(g) >= L.atomInfos.size()) return false;
  GroupRecord& G = *L.groups[g];
  const int count = G.atomCount + G.hydrogenCount;
  // The counts, the info array and the coordinates can differ in length, so all three are tested.
  // Atom 4 uses coordinates 12 to 14 and needs at least 15 of them.
  if (atom < 0 || atom >= count || static_cast<size_t>(atom) >= L.atomInfos[g].size() ||
      3 * static_cast<size_t>(atom) + 2 >= G.coords.size())
    return false;
  double* p = G.atom(atom);
  if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) return false;
  out.position = p;
  out.info = &L.atomInfos[g][atom];
  return true;
}

void AddForce(TermAtom& a, const Point3& f) {
  a.info->force[0] += f.x;
  a.info->force[1] += f.y;
  a.info->force[2] += f.z;
}

// The signed dihedral 1-2-3-4 (radians, positive when, looking along 2->3,
// atom 4 is turned clockwise from atom 1) and its gradient per Angstrom;
// false when a plane is undefined.
bool Dihedral(const Point3& p1, const Point3& p2, const Point3& p3, const Point3& p4, double& phi,
              Point3 grad[4]) {
  // m and n are the normals of the planes 1-2-3 and 2-3-4; their lengths vanish when three
  // successive atoms lie on one line.
  const Point3 b1 = p2 - p1, b2 = p3 - p2, b3 = p4 - p3;
  const Point3 m = Cross(b1, b2), n = Cross(b2, b3);
  const double m2 = Dot(m, m), n2 = Dot(n, n), lb2 = Length(b2);
  // The negated comparisons also turn away NaN, which would pass a plain "less than" test.
  if (!(m2 > 1e-20) || !(n2 > 1e-20) || !(lb2 > 1e-10)) return false;
  // Both arguments carry the same factor |m||n|, so neither normal has to be scaled, and atan2
  // gives the sign and the full range from -pi to pi.
  phi = std::atan2(lb2 * Dot(b1, n), Dot(m, n));
  grad[0] = m * (-lb2 / m2);
  grad[3] = n * (lb2 / n2);
  // f1 and f3 share the outer atoms' gradients between the two axis atoms. The four gradients add
  // up to zero, so a term built on them exerts no net force.
  const double f1 = Dot(b1, b2) / (lb2 * lb2), f3 = Dot(b3, b2) / (lb2 * lb2);
  grad[1] = grad[0] * (-f1 - 1) + grad[3] * f3;
  grad[2] = grad[3] * (-f3 - 1) + grad[0] * f1;
  return true;
}

std::function<bool()> gForceFieldCancelCheck;
// Once set, stays set until SetForceFieldCancelCheck is called.
bool gForceFieldCancelled = false;

}  // namespace

// Also clears an earlier cancellation, so it has to be called before a new computation can run
// after a cancelled one. An empty function means that nothing cancels.
void SetForceFieldCancelCheck(std::function<bool()> check) {
  gForceFieldCancelCheck = std::move(check);
  gForceFieldCancelled = false;
}

// After the check has answered true once it is not asked again, so all later callers see the same
// answer.
bool ForceFieldCancelled() {
  if (!gForceFieldCancelled && gForceFieldCancelCheck && gForceFieldCancelCheck()) gForceFieldCancelled = true;
  return gForceFieldCancelled;
}

// The energy is quartic in the distance: it is harmonic in the difference of the squared lengths,
// which needs no square root and no division.
double BondEnergy(int layer, int group, const std::vector<TopologyBond>& bonds) {
  if (!IsLoadedLayer(layer)) return 0;
  double energy = 0;
  for (const TopologyBond& b : bonds) {
    TermAtom a1, a2;
    if (!Resolve(layer, group, b.offset1, b.atom1, a1) || !Resolve(layer, group, b.offset2, b.atom2, a2)) continue;
    const Point3 d = Point3(a1.position) - Point3(a2.position);
    // The factor 0.01 turns square Angstrom into square nanometres. With an ideal length of 0.15
    // and atoms 1.6 A apart, l = 0.0256 - 0.0225 = 0.0031; l is positive, so the force on atom 1
    // points towards atom 2.
    const double l = 0.01 * Dot(d, d) - b.idealLength * b.idealLength;
    energy += 2.5 * b.forceConstant * l * l;
    const Point3 f = d * (-b.forceConstant * l);
    AddForce(a1, f);
    AddForce(a2, f * -1.0);
  }
  return energy;
}

// The energy is harmonic in the cosine of the angle, not in the angle. With an ideal cosine of
// -0.5 and a right angle, dev is 0.5 and the energy 0.05 x 0.25 = 0.0125 times the force constant.
double AngleEnergy(int layer, int group, const std::vector<TopologyAngle>& angles) {
  if (!IsLoadedLayer(layer)) return 0;
  double energy = 0;
  for (const TopologyAngle& t : angles) {
    TermAtom i, j, k;
    if (!Resolve(layer, group, t.offset1, t.atom1, i) || !Resolve(layer, group, t.offsetCentral, t.central, j) ||
        !Resolve(layer, group, t.offset3, t.atom3, k))
      continue;
    const Point3 a = Point3(i.position) - Point3(j.position), b = Point3(k.position) - Point3(j.position);
    const double la = Length(a), lb = Length(b);
    // An atom lying on the central one defines no angle and would lead to a division by zero.
    if (!(la > 1e-10) || !(lb > 1e-10)) continue;
    double c = Dot(a, b) / (la * lb);
    // Rounding can carry the quotient slightly past 1 or -1 for atoms in a line.
    c = std::max(-1.0, std::min(1.0, c));
    const double dev = c - t.cosIdeal;
    energy += 0.05 * t.forceConstant * dev * dev;
    // dE/dcos = 0.1 fc dev; force = -10 dE/dcos dcos/dp.
    const double scale = -t.forceConstant * dev;
    // The bracket is the derivative of the cosine by the position of the outer atom; it stands at
    // right angles to that atom's bond.
    const Point3 gi = (b * (1 / (la * lb)) - a * (c / (la * la))) * scale;
    const Point3 gk = (a * (1 / (la * lb)) - b * (c / (lb * lb))) * scale;
    AddForce(i, gi);
    AddForce(k, gk);
    // The central atom takes the opposite of both outer forces, which keeps the sum at zero.
    AddForce(j, (gi + gk) * -1.0);
  }
  return energy;
}

double ImproperEnergy(int layer, int group, const std::vector<TopologyImproper>& impropers) {
  if (!IsLoadedLayer(layer)) return 0;
  double energy = 0;
  for (const TopologyImproper& t : impropers) {
    TermAtom a[4];
    bool ok = true;
    // Stops at the first atom that cannot be found, and the whole term is then left out.
    for (int k = 0; k < 4 && ok; ++k) ok = Resolve(layer, group, t.offsets[k], t.atoms[k], a[k]);
    if (!ok) continue;
    double xi;
    Point3 grad[4];
    if (!Dihedral(Point3(a[0].position), Point3(a[1].position), Point3(a[2].position), Point3(a[3].position), xi,
                  grad))
      continue;
    // The measured and ideal angles are in radians, the difference and the force constant's unit
    // in degrees.
    double delta = (xi - t.idealAngle) * kDegreesPerRadian;
    // Without this step an angle of 179 against an ideal of -179 degrees would count as 358 apart;
    // it becomes -2, and the energy 0.05 x 4 = 0.2 times the force constant.
    delta = std::remainder(delta, 360.0);  // into [-180, 180]
    energy += 0.05 * t.forceConstant * delta * delta;
    // dE/dxi (per radian) = 0.1 fc delta x 57.3; force = -10 dE/dp.
    const double scale = -t.forceConstant * delta * kDegreesPerRadian;
    for (int k = 0; k < 4; ++k) AddForce(a[k], grad[k] * scale);
  }
  return energy;
}

// The energy is fc (1 + phaseCosine cos(n phi)), with n the multiplicity. The multiple-angle
// cosine is written as a polynomial in cos(phi), so a multiplicity outside 0 to 6 has no case and
// its term is dropped.
double TorsionEnergy(int layer, int group, const std::vector<TopologyTorsion>& torsions) {
  if (!IsLoadedLayer(layer)) return 0;
  double energy = 0;
  for (const TopologyTorsion& t : torsions) {
    TermAtom a[4];
    bool ok = true;
    for (int k = 0; k < 4 && ok; ++k) ok = Resolve(layer, group, t.offsets[k], t.atoms[k], a[k]);
    if (!ok || t.multiplicity < 0 || t.multiplicity > 6) continue;
    double phi;
    Point3 grad[4];
    if (!Dihedral(Point3(a[0].position), Point3(a[1].position), Point3(a[2].position), Point3(a[3].position), phi,
                  grad))
      continue;
    const double x = std::cos(phi);
    // T is cos(n phi) and D ten times its derivative by cos(phi); the ten is the unit factor of
    // the forces, so the two must be changed together. For n = 3 at 60 degrees, x = 0.5 gives T =
    // 0.5 - 1.5 = -1 and D = 30 - 30 = 0: with a phase cosine of 1, no energy and no force.
    double T = 1, D = 0;
    switch (t.multiplicity) {
      case 0: T = 1, D = 0; break;
      case 1: T = x, D = 10; break;
      case 2: T = 2 * x * x - 1, D = 40 * x; break;
      case 3: T = 4 * x * x * x - 3 * x, D = 120 * x * x - 30; break;
      case 4: T = 8 * std::pow(x, 4) - 8 * x * x + 1, D = 320 * x * x * x - 160 * x; break;
      case 5: T = 16 * std::pow(x, 5) - 20 * x * x * x + 5 * x, D = 800 * std::pow(x, 4) - 600 * x * x + 50; break;
      case 6:
        T = 32 * std::pow(x, 6) - 48 * std::pow(x, 4) + 18 * x * x - 1;
        D = 1920 * std::pow(x, 5) - 1920 * x * x * x + 360 * x;
        break;
    }
    energy += t.forceConstant * (1 + t.phaseCosine * T);
    // dcos(phi)/dp = -sin(phi) dphi/dp.
    const double scale = t.forceConstant * t.phaseCosine * D * std::sin(phi);
    for (int k = 0; k < 4; ++k) AddForce(a[k], grad[k] * scale);
  }
  return energy;
}

// Pulls each atom towards its reference position with a harmonic force. The constant depends on
// whether the group is selected; a group out of range gives 0.
double RestraintEnergy(int layer, int group, bool caOnly) {
  if (!IsLoadedLayer(layer) || group < 0 || group >= gLayer[layer].groupCount()) return 0;
  const GroupRecord& g = *gLayer[layer].groups[group];
  const double k = (g.flags & kGroupSelected) ? gRestraintSelected : gRestraintOthers;
  const int count = g.atomCount + g.hydrogenCount;
  int first = 0, last = count - 1;
  // With three atoms or more just atom 1 is restrained. In a smaller group the loop starts at atom
  // 1, so a group of a single atom gets no restraint.
  if (caOnly) {
    if (count >= 3) first = last = 1;
    else first = 1;
  }
  double energy = 0;
  for (int a = first; a <= last; ++a) {
    TermAtom t;
    if (!Resolve(layer, group, 0, a, t)) continue;
    const Point3 d = Point3(t.position) - Point3(t.info->refCoords);
    // An atom without a reference position is not restrained.
    if (IsUnplaced(t.info->refCoords[0])) continue;
    // This is k/2 times the squared distance in nanometres: an atom 2 A away costs 0.02 k and is
    // drawn back with a force of 0.2 k.
    energy += 0.005 * k * Dot(d, d);
    AddForce(t, d * (-k / 10));
  }
  return energy;
}

// Types are 0-based. Four of them have 1-4 values of their own; the others take the table's C6
// root and first C12 root, and a type outside the table gives zero. Types 11 and 13 give C6 =
// 0.05396 x 0.08278 = 0.004467. The results come out with c12 before c6, while the inner helper
// takes f6 before f12.
void OneFourParams(int a, int b, double& c12, double& c6) {
  auto factors = [](int t, double& f6, double& f12) {
    switch (t) {
      case 11: f6 = 0.05396, f12 = 0.001933; return;
      case 12: f6 = 0.06873, f12 = 0.002667; return;
      case 13: f6 = 0.08278, f12 = 0.003473; return;
      case 15: f6 = 0.07435, f12 = 0.002886; return;
      default: break;
    }
    const std::vector<NonBondedParam>& table = gForceFieldParams.nonBonded;
    if (t >= 0 && t < static_cast<int>(table.size())) {
      f6 = table[t].sqrtC6;
      f12 = table[t].sqrtC12[0];
    } else {
      f6 = f12 = 0;
    }
  };
  double a6, a12, b6, b12;
  factors(a, a6, a12);
  factors(b, b6, b12);
  c6 = a6 * b6;
  c12 = a12 * b12;
}

// The list holds triples of group, atom and kind. The first match decides, an incomplete triple at
// the end is ignored, and kind keeps its value when nothing matches.
bool FindPair(const std::vector<int32_t>& list, int group, int atom, int& kind) {
  for (size_t e = 0; e + 2 < list.size(); e += 3)
    if (list[e] == group && list[e + 1] == atom) {
      kind = list[e + 2];
      return true;
    }
  return false;
}

namespace {

// Pair parameters by 0-based type: the normal C6/C12 (selection variants
// applied) and the 1-4 ones. The last row and column stand for a type outside
// the table (no normal parameters).
struct PairTables {
  int size = 0;
  // Square tables stored row by row: the pair of types a and b is at a * size + b.
  std::vector<double> c6, c12, c6OneFour, c12OneFour;
  // Turns the 1-based type of an atom record into a row. With a size of 55, type 54 gives row 53,
  // while type 0 or 55 gives the last row, 54.
  int Index(int ffType) const {
    const int t = ffType - 1;
    return t >= 0 && t < size - 1 ? t : size - 1;
  }
};

// Reads the force field parameters anew at each call, so the tables follow any change in them.
PairTables MakePairTables() {
  const ForceFieldParams& ff = gForceFieldParams;
  const int types = static_cast<int>(ff.nonBonded.size());
  PairTables t;
  // At least 16 types are kept so that the built-in 1-4 types, up to 15, have their own rows even
  // when the parameter table is shorter. One more row is for unknown types.
  t.size = std::max(types, 16) + 1;
  const size_t cells = static_cast<size_t>(t.size) * t.size;
  t.c6.assign(cells, 0);
  t.c12.assign(cells, 0);
  t.c6OneFour.assign(cells, 0);
  t.c12OneFour.assign(cells, 0);
  for (int a = 0; a < t.size; ++a)
    for (int b = 0; b < t.size; ++b) {
      const int ta = a == t.size - 1 ? -1 : a, tb = b == t.size - 1 ? -1 : b;
      const size_t c = static_cast<size_t>(a) * t.size + b;
      if (ta >= 0 && tb >= 0 && ta < types && tb < types) {
        // SelectionVariant counts from 1 and the C12 roots from 0. It is asked in both orders
        // because each atom's variant depends on its partner's type.
        t.c6[c] = ff.nonBonded[ta].sqrtC6 * ff.nonBonded[tb].sqrtC6;
        t.c12[c] = ff.nonBonded[ta].sqrtC12[SelectionVariant(ta, tb) - 1] *
                   ff.nonBonded[tb].sqrtC12[SelectionVariant(tb, ta) - 1];
      }
      OneFourParams(ta, tb, t.c12OneFour[c], t.c6OneFour[c]);
    }
  return t;
}

// The atoms of a non-bonded computation side by side: positions, charges,
// type indices and groups of the placed atoms of the groups with a topology,
// in group and atom order.
struct FlatAtoms {
  std::vector<int> slotBase;  // per group (and one past): first slot
  std::vector<int> flatOf;    // slot -> flat index, -1 for an unplaced atom
  std::vector<int> flatStart; // per group (and one past): first flat index
  // x holds three coordinates per flat atom, q one charge.
  std::vector<double> x, q;
  std::vector<int> type, group, atom;
};

// Counts the slots first, then fills the arrays; f must come in empty, as the atoms are appended.
// Groups of 3 and 2 atoms with the second atom of the first unplaced give slotBase 0, 3, 5, flatOf
// 0, -1, 1, 2, 3 and flatStart 0, 2, 4.
void Flatten(const LayerRecord& L, const PairTables& tables, FlatAtoms& f) {
  const int groups = L.groupCount();
  f.slotBase.assign(groups + 1, 0);
  f.flatStart.assign(groups + 1, 0);
  for (int g = 0; g < groups; ++g) {
    const GroupRecord& G = *L.groups[g];
    int count = 0;
    // A group without a topology gets no slots, so it takes no part and no pair list entry can
    // reach it.
    if (G.topology != kNoTopology && static_cast<size_t>(g) < L.atomInfos.size())
      count = std::min<int>(G.atomCount + G.hydrogenCount, static_cast<int>(L.atomInfos[g].size()));
    f.slotBase[g + 1] = f.slotBase[g] + count;
  }
  f.flatOf.assign(f.slotBase[groups], -1);
  for (int g = 0; g < groups; ++g) {
    const GroupRecord& G = *L.groups[g];
    f.flatStart[g] = static_cast<int>(f.q.size());
    for (int a = 0; a < f.slotBase[g + 1] - f.slotBase[g]; ++a) {
      const double* p = G.atom(a);
      if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2])) continue;
      const AtomInfo& info = L.atomInfos[g][a];
      f.flatOf[f.slotBase[g] + a] = static_cast<int>(f.q.size());
      f.x.insert(f.x.end(), p, p + 3);
      f.q.push_back(info.charge);
      f.type.push_back(tables.Index(info.ffType));
      f.group.push_back(g);
      f.atom.push_back(a);
    }
  }
  f.flatStart[groups] = static_cast<int>(f.q.size());
}

// kMarkOther is computed like an unlisted pair, but being set it keeps a later entry for the same
// partner from taking effect.
constexpr uint8_t kMarkNone = 0, kMarkSkipped = 1, kMarkOneFour = 2, kMarkOther = 3;

// The pairs of atom i with the atoms [begin, end); mark holds the partners
// its pair list names.
template <bool kElectrostatics, bool kPerAtom>
void PairsOfAtom(const FlatAtoms& f, const PairTables& t, const std::vector<uint8_t>& mark, int i, int begin, int end,
                 double& lj, double& coulomb, std::vector<double>& force, std::vector<double>& ljAtom,
                 std::vector<double>& coulombAtom) {
  const double xi = f.x[3 * static_cast<size_t>(i)], yi = f.x[3 * static_cast<size_t>(i) + 1],
               zi = f.x[3 * static_cast<size_t>(i) + 2];
  const double qi = 138.9354 * f.q[i];
  const size_t row = static_cast<size_t>(f.type[i]) * t.size;
  // The type of atom i fixes the row, so the loop looks up just the partner's column.
  const double* c6 = t.c6.data() + row;
  const double* c12 = t.c12.data() + row;
  const double* x = f.x.data();
  const int* type = f.type.data();
  const uint8_t* marks = mark.data();
  double* fo = force.data();
  double ljSum = 0, cSum = 0, fx = 0, fy = 0, fz = 0;
  for (int j = begin; j < end; ++j) {
    const uint8_t k = marks[j];
    if (k == kMarkSkipped) continue;
    const double dx = xi - x[3 * j], dy = yi - x[3 * j + 1], dz = zi - x[3 * j + 2];
    const double r2 = 0.01 * (dx * dx + dy * dy + dz * dz);
    // Atoms on the same spot would divide by zero; the negated test drops NaN distances too.
    if (!(r2 > 1e-12)) continue;
    double a6, a12;
    if (k == kMarkOneFour) {
      a6 = t.c6OneFour[row + type[j]];
      a12 = t.c12OneFour[row + type[j]];
    } else {
      a6 = c6[type[j]];
      a12 = c12[type[j]];
    }
    const double inv2 = 1 / r2;
    const double inv6 = inv2 * inv2 * inv2;
    const double elj = a12 * inv6 * inv6 - a6 * inv6;
    ljSum += elj;
    // Multiplied by a coordinate difference in Angstrom, s gives the force. The 0.6 joins the
    // exponents' factor 6, the 0.01 of the squared distance and the factor 10 of the force unit;
    // the Coulomb part has 0.1 for the same reason.
    double s = inv6 * inv2 * (2 * a12 * inv6 - a6) * 0.6;
    double ec = 0;
    if constexpr (kElectrostatics) {
      ec = qi * f.q[j] / std::sqrt(r2);
      cSum += ec;
      s += inv2 * ec * 0.1;
    }
    if constexpr (kPerAtom) {
      // Each atom gets half of the pair's energy, so the sums over the groups give back the total.
      ljAtom[i] += elj / 2;
      ljAtom[j] += elj / 2;
      coulombAtom[i] += ec / 2;
      coulombAtom[j] += ec / 2;
    }
    fx += s * dx;
    fy += s * dy;
    fz += s * dz;
    // The partner receives the opposite force at once, while that of atom i is gathered in locals
    // and stored after the loop.
    fo[3 * j] -= s * dx;
    fo[3 * j + 1] -= s * dy;
    fo[3 * j + 2] -= s * dz;
  }
  fo[3 * static_cast<size_t>(i)] += fx;
  fo[3 * static_cast<size_t>(i) + 1] += fy;
  fo[3 * static_cast<size_t>(i) + 2] += fz;
  lj += ljSum;
  coulomb += cSum;
}

}  // namespace

// Counts each pair once, from its lower atom, when at least one of the two lies in the groups
// [first, end). The range is cut to the layer, and an empty one gives 0. Of the mask, just the
// electrostatics bit is read here.
double NonBondedEnergyAll(int layer, int first, int end, uint32_t mask, double& coulomb,
                          std::vector<float>* ljPerGroup, std::vector<float>* coulombPerGroup,
                          const std::vector<bool>* starts) {
  coulomb = 0;
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  const int groups = L.groupCount();
  first = std::max(first, 0);
  end = std::min(end, groups);
  if (first >= end) return 0;
  const PairTables tables = MakePairTables();
  FlatAtoms f;
  Flatten(L, tables, f);
  const int atoms = static_cast<int>(f.q.size());
  const bool electrostatics = (mask & kTermElectrostatics) != 0;
  const bool perAtom = ljPerGroup || coulombPerGroup;
  std::vector<uint8_t> mark(atoms, kMarkNone);
  std::vector<double> force(3 * static_cast<size_t>(atoms), 0.0), ljAtom, coulombAtom;
  if (perAtom) {
    ljAtom.assign(atoms, 0);
    coulombAtom.assign(atoms, 0);
  }
  const int rangeBegin = f.flatStart[first], rangeEnd = f.flatStart[end];
  std::vector<int> marked;
  double lj = 0;
  for (int i = 0; i < atoms; ++i) {
    // A cancelled run returns the sum so far and leaves the records' forces and the group energies
    // as they were, since both are written after this loop.
    if (ForceFieldCancelled()) return lj;
    const int n = f.group[i];
    // With starts given, an atom opens pairs only if its group is marked; a group past the end of
    // the vector counts as unmarked.
    if (starts && (static_cast<size_t>(n) >= starts->size() || !(*starts)[n])) continue;
    int begin = i + 1, stop = atoms;
    // An atom outside the range meets only later partners inside it. For the range of group 2
    // alone, an atom of group 0 meets group 2, and one of group 5 meets nothing because its begin
    // already lies past stop.
    if (n < first || n >= end) {
      begin = std::max(begin, rangeBegin);
      stop = rangeEnd;
    }
    if (begin >= stop) continue;
    // The partners the atom's pair list names; the first entry of a partner
    // decides, as the sorted list gives it.
    const std::vector<int32_t>& list = L.atomInfos[n][f.atom[i]].exclusions;
    for (size_t e = 0; e + 2 < list.size(); e += 3) {
      const int pg = list[e], pa = list[e + 1];
      if (pg < 0 || pg >= groups || pa < 0 || pa >= f.slotBase[pg + 1] - f.slotBase[pg]) continue;
      const int j = f.flatOf[f.slotBase[pg] + pa];
      // j <= i covers unplaced partners, whose index is -1, as well as pairs already counted from
      // the other side.
      if (j <= i || mark[j] != kMarkNone) continue;
      mark[j] = list[e + 2] == kPairSkipped ? kMarkSkipped : list[e + 2] == kPairOneFour ? kMarkOneFour : kMarkOther;
      marked.push_back(j);
    }
    // Choosing the variant here keeps both tests out of the inner loop.
    if (electrostatics && perAtom)
      PairsOfAtom<true, true>(f, tables, mark, i, begin, stop, lj, coulomb, force, ljAtom, coulombAtom);
    else if (electrostatics)
      PairsOfAtom<true, false>(f, tables, mark, i, begin, stop, lj, coulomb, force, ljAtom, coulombAtom);
    else if (perAtom)
      PairsOfAtom<false, true>(f, tables, mark, i, begin, stop, lj, coulomb, force, ljAtom, coulombAtom);
    else
      PairsOfAtom<false, false>(f, tables, mark, i, begin, stop, lj, coulomb, force, ljAtom, coulombAtom);
    // Clears just the entries that were set, so the cost follows the length of the pair list and
    // not the number of atoms.
    for (int j : marked) mark[j] = kMarkNone;
    marked.clear();
  }
  for (int i = 0; i < atoms; ++i) {
    AtomInfo& info = L.atomInfos[f.group[i]][f.atom[i]];
    for (int k = 0; k < 3; ++k) info.force[k] += force[3 * static_cast<size_t>(i) + k];
    const size_t g = static_cast<size_t>(f.group[i]);
    if (ljPerGroup && g < ljPerGroup->size()) (*ljPerGroup)[g] += static_cast<float>(ljAtom[i]);
    if (coulombPerGroup && g < coulombPerGroup->size()) (*coulombPerGroup)[g] += static_cast<float>(coulombAtom[i]);
  }
  return lj;
}

// Takes group n with itself and the groups after it, so calling it for each n in turn meets every
// pair once. Forces go straight into the records, pair by pair.
double NonBondedEnergy(int layer, int n, int first, int end, uint32_t mask, double& coulomb,
                       std::vector<float>* ljPerGroup, std::vector<float>* coulombPerGroup) {
  coulomb = 0;
  if (!IsLoadedLayer(layer)) return 0;
  LayerRecord& L = gLayer[layer];
  const int groups = L.groupCount();
  if (n < 0 || n >= groups || L.groups[n]->topology == kNoTopology || static_cast<size_t>(n) >= L.atomInfos.size())
    return 0;
  const ForceFieldParams& ff = gForceFieldParams;
  const int types = static_cast<int>(ff.nonBonded.size());
  const bool electrostatics = (mask & kTermElectrostatics) != 0;
  // Adds half a pair's energy to a group; a missing vector or a group past its end is ignored.
  auto half = [](std::vector<float>* perGroup, int g, double e) {
    if (perGroup && g >= 0 && static_cast<size_t>(g) < perGroup->size()) (*perGroup)[g] += static_cast<float>(e / 2);
  };
  double lj = 0;
  GroupRecord& G = *L.groups[n];
  const int countN = std::min<int>(G.atomCount + G.hydrogenCount, static_cast<int>(L.atomInfos[n].size()));
  for (int u = 0; u < countN; ++u) {
    double* pu = G.atom(u);
    if (IsUnplaced(pu[0]) || IsUnplaced(pu[1]) || IsUnplaced(pu[2])) continue;
    AtomInfo& iu = L.atomInfos[n][u];
    const int tu = iu.ffType - 1;
    // The pair list is sorted by (group, atom), as the partners come: one
    // cursor walks it along.
    const std::vector<int32_t>& list = iu.exclusions;
    size_t cursor = 0;
    for (int m = n; m < groups; ++m) {
      GroupRecord& M = *L.groups[m];
      if (M.topology == kNoTopology || static_cast<size_t>(m) >= L.atomInfos.size()) continue;
      if ((mask & kTermNeighbourhood) && !(M.flags & kGroupNeighborMark)) continue;
      // At least one of the two groups has to lie in [first, end).
      if (!(n >= first && n < end) && !(m >= first && m < end)) continue;
      const int countM = std::min<int>(M.atomCount + M.hydrogenCount, static_cast<int>(L.atomInfos[m].size()));
      // Within the group itself the partners start after u, which leaves out the atom itself and
      // the second count of a pair.
      for (int v = m == n ? u + 1 : 0; v < countM; ++v) {
        double* pv = M.atom(v);
        if (IsUnplaced(pv[0]) || IsUnplaced(pv[1]) || IsUnplaced(pv[2])) continue;
        AtomInfo& iv = L.atomInfos[m][v];
        const int tv = iv.ffType - 1;
        // Entries before the current partner are passed for good. This also drops those of groups
        // skipped above, so the cursor is in step again at the next group.
        while (cursor + 2 < list.size() &&
               (list[cursor] < m || (list[cursor] == m && list[cursor + 1] < v)))
          cursor += 3;
        // -1 stands for a partner the list does not name, which gets the normal parameters.
        int kind = -1;
        if (cursor + 2 < list.size() && list[cursor] == m && list[cursor + 1] == v) kind = list[cursor + 2];
        if (kind == kPairSkipped) continue;
        double c6 = 0, c12 = 0;
        if (kind == kPairOneFour) {
          OneFourParams(tu, tv, c12, c6);
        } else if (tu >= 0 && tv >= 0 && tu < types && tv < types) {
          c6 = ff.nonBonded[tu].sqrtC6 * ff.nonBonded[tv].sqrtC6;
          c12 = ff.nonBonded[tu].sqrtC12[SelectionVariant(tu, tv) - 1] *
                ff.nonBonded[tv].sqrtC12[SelectionVariant(tv, tu) - 1];
        }
        const Point3 d = Point3(pu) - Point3(pv);
        const double r2 = 0.01 * Dot(d, d);
        if (!(r2 > 1e-12)) continue;
        const double r6 = r2 * r2 * r2;
        const double elj = c12 / (r6 * r6) - c6 / r6;
        lj += elj;
        half(ljPerGroup, n, elj);
        half(ljPerGroup, m, elj);
        double f = (1 / (r6 * r2)) * (2 * c12 / r6 - c6) * 0.6;
        if (electrostatics) {
          const double ec = 138.9354 * iu.charge * iv.charge / std::sqrt(r2);
          coulomb += ec;
          half(coulombPerGroup, n, ec);
          half(coulombPerGroup, m, ec);
          f += (1 / r2) * ec * 0.1;
        }
        for (int k = 0; k < 3; ++k) {
          iu.force[k] += f * (pu[k] - pv[k]);
          iv.force[k] -= f * (pu[k] - pv[k]);
        }
      }
    }
  }
  return lj;
}
