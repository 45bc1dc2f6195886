// Projection between model points and window pixels through the view frame
// and the camera the last frame (or fit) set up: what picking, clipping of
// labels and the fitting loop ask. Window y grows downward here, as the
// Toolbox counts it; OpenGL's y grows upward.
#pragma once

#include <cstdint>

struct ProjectedPoint {
  int16_t x = 0;
  int16_t y = 0;
};

// Window position of a model point (mapped through gViewFrame, then the
// camera): x and y truncated toward zero, y = gDisplayHeight - GL y. A point
// that cannot be projected (in the eye plane) or lies beyond the 16-bit
// range gives the nearest 16-bit value, -32768 when it cannot be projected.
void ProjectPointToWindow(ProjectedPoint& out, const double p[3]);
// The same in full int range; false when the point cannot be projected.
bool ProjectPointToWindowWide(const double p[3], int& x, int& y);
// A point already in view coordinates.
void ProjectViewPointToWindow(ProjectedPoint& out, const double view[3]);
// The view-space point under window pixel (x, y) (y downward) on the near
// plane (depth 0); false when the camera cannot be inverted.
bool UnprojectWindowPoint(int x, int y, double view[3]);
