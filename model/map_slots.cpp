// The six map slots and their start-up display defaults.
#include "model/map_slots.h"

#include "model/settings.h"

// Holds the shared map slots and resets one at a time; a reset leaves the slot's name, grid
// extents and gMapCount as they were.
MapSlot gMapSlots[kMapSlotCount];
int32_t gMapCount = 0;
int32_t gCurrentMap = 0;

void ResetMapSlotDefaults(MapSlot& slot) {
  slot.level1On = 1;
  slot.level2On = 0;
  slot.level1Dotted = 1;
  slot.level2Dotted = 1;
  slot.level1 = 1.0f;
  slot.level2 = 1.5f;
  for (double& h : slot.halfBox) h = 7.5;
  SetRGBColor(slot.level1Color, 0.5, 0, 0);
  SetRGBColor(slot.level2Color, 0.5, 0.5, 0.5);
  for (uint8_t& c : slot.coarse) c = 0;
  slot.drawCell = 0;
  slot.layer = 0;
  for (double& c : slot.cell) c = 0;
  slot.region = 1;
  slot.kind = 0;
  // Swapping with an empty temporary gives the grid's memory back; clear() would keep its
  // capacity.
  std::vector<float>().swap(slot.data);
}
