// The case table of the cell polygoniser as data: for each reduced case
// index 1..127, the polygons (edge numbers, emission order), the face pieces
// added when the cell's centre test is set, and the flip mark.
#pragma once

#include <cstdint>

struct CellPolygon {
  uint8_t count;     // 3 to 6 edge points
  uint8_t edge[6];
};

struct CellFacePiece {
  uint8_t count;     // 3 (a face triangle) or 4 (a face quad)
  uint8_t edge[4];
  uint8_t face;      // 0 a0, 1 a1, 2 b0, 3 b1, 4 c0, 5 c1
};

struct CellCase {
  uint8_t polygonCount;
  CellPolygon polygons[5];
  uint8_t pieceCount;
  CellFacePiece pieces[12];
  bool flip;
};

extern const CellCase kCellCases[128];
