// The Ramachandran plot: the seven region polygons of core and allowed
// phi/psi values and the test of a point against them, the selection of
// outliers, the loop scores of the loop searches, the export of a layer's
// omega/phi/psi, and the plot window's drawing, name strip and phi/psi drag.
//
// A polygon is psi-monotone on each side: vertex 0 is its highest point,
// the vertices run down one side to the lowest vertex and up the other back
// to the top, the last repeating the first. A point is inside when the two
// side edges at its psi lie on opposite sides of it; a point on an edge is
// outside.
//
// + The export measures the layer it writes (not the current one) and stops
//   after "Cannot open file".
// + The loop score clamps the loop to the layer.
// + The plot window has a minimum size; the point buffer remembers its layer
//   and group count and is rebuilt when either changed, and a point with an
//   undefined angle is never drawn or hit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RamaZone {
  int16_t kind = 0;    // 2 core, 1 allowed
  int16_t lowest = 0;  // index of the lowest vertex
  std::vector<std::pair<int16_t, int16_t>> vertices;  // (phi, psi); the last repeats the first
};

constexpr int kRamaCore = 2;
constexpr int kRamaAllowed = 1;

// The seven zones, built on first use.
const std::vector<RamaZone>& RamaZones();
bool InsideRamaZone(const RamaZone& zone, double phi, double psi);
// True when (phi, psi) lies in no zone of kind >= minKind.
bool IsRamaOutlier(double phi, double psi, int minKind);

// Selects the outliers of every group of layers first..last (and prolines
// whose phi is below -90 or above -40, or undefined); deselects the rest.
void CheckRamaZones(int first, int last, int minKind, int select);

// The loop scores read by the loop searches: groups loopStart + 1 ..
// loopStart + loopLength - 2 of the layer; fragment[k] is the letter the
// loop database had at group loopStart + 1 + k.
struct RamaLoopScores {
  int bad = 0;
  int badGly = 0;
  int weakPro = 0;
  int badPro = 0;
};
RamaLoopScores ScoreLoopRamaZones(int layer, int loopStart, int loopLength, const std::string& fragment);

// Appends one line per selected residue with omega, phi and psi defined:
// layer name, residue name, S/H/blank, omega, phi, psi (tab-separated, 3
// decimals). 0 written; 1 after "Cannot open file".
int WritePhiPsiFile(int layer, const std::string& path);

// --- The plot window

constexpr int kRamaMargin = 40;
constexpr int kRamaMinWindowSize = 100;  // content width and height

// Window coordinates of every group of a layer, -1 where an angle is
// undefined; width and height are the plot's (window less the margins).
struct RamaPlotPoints {
  int layer = -1;
  int groupCount = 0;
  int width = 0;
  int height = 0;
  std::vector<int16_t> x, y;
};
extern RamaPlotPoints gRamaPlotBuffer;

int RamaX(double phi, int width);
int RamaY(double psi, int height);
void ComputeRamaPlotPoints(int layer, int windowWidth, int windowHeight, RamaPlotPoints& points);
// Rebuilds gRamaPlotBuffer when it belongs to another layer, group count or
// window size.
void RefreshRamaPlotPoints(int layer);
void FreeRamaPlotBuffer();

// Draws the plot into the current port (window size w x h).
void DrawRamaPlot(int layer, const RamaPlotPoints& points, int windowWidth, int windowHeight);
// The groups whose mark lies within 2 pixels of (h, v): the names for the
// strip (at most 20) and the first index, -1 when none.
int RamaGroupsAt(int layer, const RamaPlotPoints& points, int h, int v, std::string* names);
// The phi/psi a drag to (h, v) gives, clamped to [-180, 180].
void RamaAnglesAt(int h, int v, int width, int height, double& phi, double& psi);
