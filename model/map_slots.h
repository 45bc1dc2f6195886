// The six map descriptors (density and potential maps) and the current-slot
// index. The maps subsystem reads and contours them; start-up gives every
// slot its display defaults and closing layers or maps frees their grids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/values.h"

struct MapSlot {
  std::string name;             // at most 31 characters
  int32_t intervals[3] = {0, 0, 0};   // grid intervals per cell edge
  int32_t first[3] = {0, 0, 0};       // first and last absolute grid index per axis
  int32_t last[3] = {0, 0, 0};
  int32_t extent[3] = {0, 0, 0};      // points per axis
  int32_t fromSection[3] = {0, 0, 0}; // the box to contour
  int32_t toSection[3] = {0, 0, 0};
  double halfBox[3] = {0, 0, 0};      // half-widths of the box around a centre, Angstrom
  uint8_t level1On = 0;
  uint8_t level2On = 0;
  uint8_t level1Dotted = 0;
  uint8_t level2Dotted = 0;
  float sigma = 0;                    // r.m.s. density
  float level1 = 0;                   // contour levels in sigma units
  float level2 = 0;
  RGBColor level1Color;
  RGBColor level2Color;
  double cell[6] = {0, 0, 0, 0, 0, 0};  // a, b, c, alpha, beta, gamma; a = 0 no cell
  double spacing[3] = {0, 0, 0};      // cell edge / intervals
  int32_t region = 0;                 // 0 section box, 1 around a centre atom, 2 around selection
  uint8_t coarse[3] = {0, 0, 0};      // contour every second grid point along that axis
  uint8_t drawCell = 0;
  int32_t layer = 0;                  // the layer whose frame the map follows
  int32_t spaceGroup = 0;
  int32_t kind = 0;                   // 0 free or density map; 1, 2 DelPhi/GRASP; 3 Coulomb; 5 PB
  float gridScale = 0;                // grid points per Angstrom of a potential map
  float gridCentre[3] = {0, 0, 0};
  // Position of grid index 0 along each axis (Angstrom): a potential map's
  // grid is placed on its centre, which need not fall on a whole step.
  double originShift[3] = {0, 0, 0};
  std::vector<float> data;            // the grid, x fastest; empty when the slot holds none
};

constexpr int kMapSlotCount = 6;
extern MapSlot gMapSlots[kMapSlotCount];
extern int32_t gMapCount;     // slots in use
extern int32_t gCurrentMap;   // the slot most commands use

// Gives a slot its start-up display defaults (levels, colours, box, region).
void ResetMapSlotDefaults(MapSlot& slot);
