// apbs run on a layer's charges and radii, and its potential compared with
// a map of the program at the grid points 2 to 4 A outside every atom's
// radius (shared by the potential bench and the solver's test).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "maps/electrostatics.h"
#include "model/dictionary.h"
#include "model/map_slots.h"
#include "model/spatial_grid.h"
#include "model/state.h"

struct ApbsAtom {
  double x, y, z, q, r;
};

// Every atom of the layer with its potential charge and element radius.
inline std::vector<ApbsAtom> ApbsAtoms(int layer) {
  std::vector<ApbsAtom> atoms;
  const LayerRecord& L = gLayer[layer];
  for (size_t g = 0; g < L.groups.size(); ++g)
    for (int a = 0; a < L.groups[g]->atomCount; ++a) {
      const AtomInfo& info = L.atomInfos[g][a];
      const double* p = L.groups[g]->atom(a);
      const int e = info.element > 0 && info.element < kElementCount ? info.element : 0;
      atoms.push_back({p[0], p[1], p[2], PotentialCharge(*L.groups[g], info), ElementTable[e].radius});
    }
  return atoms;
}

// An OpenDX grid; At() interpolates trilinearly, NaN outside.
struct ApbsDx {
  int n[3] = {0, 0, 0};
  double origin[3] = {0, 0, 0}, h[3] = {0, 0, 0};
  std::vector<double> v;
  double At(double x, double y, double z) const {
    const double p[3] = {(x - origin[0]) / h[0], (y - origin[1]) / h[1], (z - origin[2]) / h[2]};
    int i[3];
    double f[3];
    for (int k = 0; k < 3; ++k) {
      if (!(p[k] >= 0 && p[k] < n[k] - 1)) return NAN;
      i[k] = static_cast<int>(p[k]);
      f[k] = p[k] - i[k];
    }
    double s = 0;
    for (int c = 0; c < 8; ++c) {
      const int a = c & 1, b = (c >> 1) & 1, d = (c >> 2) & 1;
      const double w = (a ? f[0] : 1 - f[0]) * (b ? f[1] : 1 - f[1]) * (d ? f[2] : 1 - f[2]);
      s += w * v[(static_cast<size_t>(i[0] + a) * n[1] + (i[1] + b)) * n[2] + (i[2] + d)];
    }
    return s;
  }
};

inline bool ReadApbsDx(const std::string& path, ApbsDx& dx) {
  std::ifstream in(path);
  std::string line;
  int deltas = 0;
  while (std::getline(in, line)) {
    if (line.rfind("object 1", 0) == 0) {
      std::sscanf(line.c_str(), "object 1 class gridpositions counts %d %d %d", &dx.n[0], &dx.n[1], &dx.n[2]);
    } else if (line.rfind("origin", 0) == 0) {
      std::sscanf(line.c_str(), "origin %lf %lf %lf", &dx.origin[0], &dx.origin[1], &dx.origin[2]);
    } else if (line.rfind("delta", 0) == 0 && deltas < 3) {
      double d[3];
      std::sscanf(line.c_str(), "delta %lf %lf %lf", &d[0], &d[1], &d[2]);
      dx.h[deltas] = d[deltas];
      ++deltas;
    } else if (line.rfind("object 3", 0) == 0) {
      break;
    }
  }
  if (dx.n[0] <= 0 || dx.n[1] <= 0 || dx.n[2] <= 0) return false;
  const size_t total = static_cast<size_t>(dx.n[0]) * dx.n[1] * dx.n[2];
  dx.v.reserve(total);
  double value;
  while (dx.v.size() < total && in >> value) dx.v.push_back(value);
  return dx.v.size() == total;
}

// apbs mg-manual lpbe in folder on the atoms (a PQR written there), the
// map's spacing and centre, dime the valid size nearest its extent, the
// given dielectrics, srfm mol, srad 1.4, chgm spl0, bcfl mdh, no ions, one
// thread. False when apbs failed (its log is folder/apbs.log).
inline bool RunApbs(const std::string& folder, const std::vector<ApbsAtom>& atoms, const MapSlot& m, double pdie,
                    double sdie, ApbsDx& dx, int dime[3]) {
  {
    std::ofstream out(folder + "/apbs.pqr");
    int serial = 0;
    for (const ApbsAtom& a : atoms) {
      char line[120];
      std::snprintf(line, sizeof line, "ATOM  %5d  C   XXX A   1    %8.3f%8.3f%8.3f %7.4f %6.4f\n", ++serial % 100000,
                    a.x, a.y, a.z, a.q, a.r);
      out << line;
    }
  }
  double centre[3];
  for (int k = 0; k < 3; ++k) {
    dime[k] = std::max(33, static_cast<int>(std::lround((m.extent[k] - 1) / 32.0)) * 32 + 1);
    centre[k] = (m.first[k] + (m.extent[k] - 1) * 0.5) * m.spacing[k];
  }
  {
    std::ofstream in(folder + "/apbs.in");
    in << "read\n  mol pqr " << folder << "/apbs.pqr\nend\nelec\n  mg-manual\n  dime " << dime[0] << ' ' << dime[1]
       << ' ' << dime[2] << "\n  grid " << m.spacing[0] << ' ' << m.spacing[1] << ' ' << m.spacing[2]
       << "\n  gcent " << centre[0] << ' ' << centre[1] << ' ' << centre[2] << "\n  mol 1\n  lpbe\n  bcfl mdh\n  pdie "
       << pdie << "\n  sdie " << sdie
       << "\n  srfm mol\n  chgm spl0\n  srad 1.4\n  swin 0.3\n  sdens 10.0\n  temp 298.15\n  calcenergy no\n"
          "  calcforce no\n  write pot dx "
       << folder << "/apbs_pot\nend\nquit\n";
  }
  const int status = std::system(("cd '" + folder + "' && OMP_NUM_THREADS=1 apbs apbs.in > apbs.log 2>&1").c_str());
  // apbs names the file after its process rank when it was built with MPI.
  return status == 0 && (ReadApbsDx(folder + "/apbs_pot.dx", dx) || ReadApbsDx(folder + "/apbs_pot-PE0.dx", dx));
}

struct ApbsAgreement {
  size_t points = 0;           // grid points compared
  double r = NAN;              // correlation
  double medianRelative = NAN; // median |ours - apbs| / |apbs| where |apbs| > 1e-3
  size_t strong = 0, same = 0; // points where |apbs| > 1 kT/e, and those of equal sign
};

// The map against apbs's potential at the map's points 2-4 A outside every
// atom's radius (radii stay below 2.5 A).
inline ApbsAgreement CompareWithApbs(const MapSlot& m, const std::vector<ApbsAtom>& atoms, const ApbsDx& dx) {
  std::vector<double> atomPoints;
  for (const ApbsAtom& t : atoms) atomPoints.insert(atomPoints.end(), {t.x, t.y, t.z});
  SpatialGrid atomGrid;
  BuildSpatialGrid(atomGrid, std::move(atomPoints), 6.5);
  std::vector<double> a, b;
  for (int64_t z = 0; z < m.extent[2]; ++z)
    for (int64_t y = 0; y < m.extent[1]; ++y)
      for (int64_t x = 0; x < m.extent[0]; ++x) {
        const double p[3] = {(m.first[0] + x) * m.spacing[0], (m.first[1] + y) * m.spacing[1],
                             (m.first[2] + z) * m.spacing[2]};
        double nearest = 1e9;
        VisitPointsWithin(atomGrid, p, 6.5, [&](uint32_t i, double d2) {
          nearest = std::min(nearest, std::sqrt(d2) - atoms[i].r);
        });
        if (nearest < 2 || nearest > 4) continue;
        const double theirs = dx.At(p[0], p[1], p[2]);
        if (std::isnan(theirs)) continue;
        a.push_back(m.data[static_cast<size_t>((z * m.extent[1] + y) * m.extent[0] + x)]);
        b.push_back(theirs);
      }
  ApbsAgreement out;
  const size_t n = a.size();
  out.points = n;
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) {
    ma += a[i] / n;
    mb += b[i] / n;
  }
  double sab = 0, saa = 0, sbb = 0;
  std::vector<double> relative;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
    if (std::fabs(b[i]) > 1e-3) relative.push_back(std::fabs(a[i] - b[i]) / std::fabs(b[i]));
    if (std::fabs(b[i]) > 1) {
      ++out.strong;
      out.same += (a[i] > 0) == (b[i] > 0);
    }
  }
  if (n > 1 && saa > 0 && sbb > 0) out.r = sab / std::sqrt(saa * sbb);
  std::sort(relative.begin(), relative.end());
  if (!relative.empty()) out.medianRelative = relative[relative.size() / 2];
  return out;
}
