// H-bonds, clashes and accessible-surface dots of a layer, sent through the
// scene primitives to the output target: the OpenGL view draws them, the
// POV-Ray export writes them and the tests record them.
//
// Departures: a record whose group, atom or polar-hydrogen index does not
// exist in the layer is skipped; the side-chain test of a record made
// through a polar hydrogen reads the hydrogen's carrier atom, not the
// hydrogen's table index. The neighbour marking of the dot builder uses the
// spatial grid and a mark table of its own (the group flag words are left
// alone); the dots are the same as when every pair of atoms is compared.
// Dots take the colour of their atom's element in every target, as on the
// screen.
#pragma once

#include <cstdint>

// Degrees of arc between neighbouring dots for a dot density setting: 1: 60,
// 2: 40, 3: 36, 4: 30, 5: 24, 6: 20, 7: 18, 8: 15, 9: 12, 10: 9, 11: 6,
// 12: 3; any other value 36.
int DotStepDegrees(int density);

// The van der Waals radius and the colour index of an element; entry 0 (any
// other element) for an index outside the table.
float ElementVdwRadius(int element);
int32_t ElementColorIndex(int element);

// Calls dot(point) for each point of the dot sphere of radius r around
// centre with step s (radians): latitudes phi = -pi/2, -pi/2 + s, ... up to
// pi/2; on each one the longitude step is s / |cos phi| (a single dot when
// cos phi is exactly 0), or s itself when even is set; longitudes run from
// 2 pi down to 0 inclusive.
template <typename Dot>
void ForEachSphereDot(const double centre[3], double r, double s, bool even, Dot&& dot);

// Each visible H-bond and clash record of the layer whose two ends are shown
// (and inside the slab): a dashed cylinder in the record's colour class
// (OpenGL: the strong, weak or clash colour), in 7 dashes of 1/13 of its
// length for the POV-Ray target with "Dotted H-bonds", and its distance
// label when the layer shows H-bond distances. HET partners get their
// side-chain bit set.
void EmitHBonds(int layer);

// The accessible-surface dots (van der Waals radius + 1.4 A) of the groups
// of the layer with the accessible-dot bit, dots buried in a neighbouring
// atom's enlarged sphere left out. With inWindowOnly (the OpenGL view),
// atoms projected outside the display window get no dots. Returns 0.
int EmitDotSurface(int layer, bool inWindowOnly = false);

// ---------------------------------------------------------------------------

#include <cmath>

template <typename Dot>
void ForEachSphereDot(const double centre[3], double r, double s, bool even, Dot&& dot) {
  constexpr double kHalfPi = 1.5707963267948966;
  constexpr double kTwoPi = 6.283185307179586;
  if (!(s > 0)) return;
  for (double phi = -kHalfPi; phi <= kHalfPi; phi += s) {
    const double c = std::cos(phi);
    const double y = r * std::sin(phi);
    const double step = even ? s : (c == 0 ? 100000.0 : s / std::fabs(c));
    for (double theta = kTwoPi; theta >= 0; theta -= step) {
      const double p[3] = {centre[0] + r * c * std::cos(theta), centre[1] + y,
                           centre[2] + r * c * std::sin(theta)};
      dot(p);
    }
  }
}
