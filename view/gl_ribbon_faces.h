// The OpenGL faces of the solid ribbon: the ten facets between two
// cross-sections and the fan that closes an end. The ribbon builder hands
// over rings already mapped to view coordinates.
#pragma once

// One cross-section of the solid ribbon: 36 points of three doubles in
// three blocks of 12: the outline P0..P9 and the centre P10 (P11 unused),
// the before-normals B0..B11 (B10 the start-cap normal) and the
// after-normals F0..F11 (F10 the end-cap normal).
struct RibbonRing {
  double points[36][3];
  const double* P(int i) const { return points[i]; }
  const double* B(int i) const { return points[12 + i]; }
  const double* F(int i) const { return points[24 + i]; }
};

// Structure class: 0 helix, 1 strand, 2 coil.
void DrawRibbonSegmentFaces(const RibbonRing& a, const RibbonRing& b, int structureClass);
void DrawRibbonCap(const RibbonRing& ring, int structureClass, int isEnd);
// The colour of a facet part (0 top, 1 side, 2 bottom) of a class: the
// ribbon setting when its "use colour" flag is on, else gCurrentColorIndex.
void RibbonFaceColor(int structureClass, int part, float out[3]);
