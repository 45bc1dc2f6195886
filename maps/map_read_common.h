// The steps every map reader shares: the slot's name and kind, the check
// of a unit cell, the contour settings dialog, the grid allocation, the
// progress clock and the sigma over the part of a grid that was read.
#pragma once

#include <cstdint>
#include <string>

#include "model/map_slots.h"

MapSlot& ReadingSlot();
// Name (after the last '/', at most 31 characters), kind 0, no origin
// shift, no grid, space group 0, owning layer the current layer.
void BeginMapRead(MapSlot& slot, const std::string& name);
// Edges above 0, angles strictly between 0 and 180, a cell of positive
// volume, every interval count above 0, all finite.
bool CellIsUsable(const double cell[6], const int32_t intervals[3]);
// spacing = cell edge / intervals; the whole grid as the contour box.
void SetSpacingAndBox(MapSlot& slot);
// The contour settings dialog: true on OK.
bool AskContourSettings(MapSlot& slot);
// Room for n values, all 0; false after "Not enough Memory to load Map".
bool AllocateGrid(MapSlot& slot, uint64_t n);
// Asks the system to back the whole 2 MB blocks of a large, still
// untouched allocation with large pages (fewer page faults when it is
// first written); only a hint.
void AskForLargePages(void* start, uint64_t bytes);
// Drops the grid and closes the progress box (a failed read).
int AbandonMapRead(MapSlot& slot);

// Progress of a read: Step() reports every half second and answers true
// when the user asks to stop.
class MapReadProgress {
 public:
  MapReadProgress();
  bool Step(long total, long done);
  ~MapReadProgress();

 private:
  uint32_t deadline_;
};

// Sigma over the values of planes below z and, in plane z, rows below y
// (a read stopped there); with z = extent[2] the whole grid.
float SigmaOfReadPart(const MapSlot& slot, int64_t z, int64_t y);

// The number of grid values that are not numbers (NaN or infinite); when
// there are any, a note tells the user how many and that they are drawn as
// below every contour level.
uint64_t NoteNonFiniteMapValues(const MapSlot& slot);
extern const char* const kMapNonFiniteText;

// Byte order helpers.
uint32_t LoadU32(const unsigned char* p, bool little);
float LoadF32(const unsigned char* p, bool little);
// Reverses the bytes of each of the n 4-byte values in place.
void SwapBytesInPlace(float* values, uint64_t n);
