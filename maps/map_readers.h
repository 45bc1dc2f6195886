// Readers of density maps (DN6, CCP4, formatted X-PLOR) and DelPhi/GRASP
// potential maps into the current map slot (gCurrentMap), and the sigma of
// a slot's grid. Each reader returns 0 when the slot holds the new map and
// 1 when it does not (after its one alert, or silently when the file cannot
// be opened or the user cancelled the contour settings); after a failure
// the slot holds no grid.
#pragma once

#include <cstdint>
#include <string>

#include "maps/map_input.h"

// The sample standard deviation (n - 1) of the slot's grid values, sums in
// double precision; values that are not finite are left out; 0 for fewer
// than two values.
float ComputeMapSigma(int slot);

// DN6 (bricked bytes), fileLength the file's size in bytes.
int ReadDn6Map(const std::string& path, int64_t fileLength);
// CCP4 mode 2, either byte order, axis orders XYZ, YXZ and ZXY.
int ReadCcp4Map(const std::string& path);
// Formatted X-PLOR map, sections along z.
int ReadXplorMap(const std::string& path);
// DelPhi/GRASP potential map (fixed 65-point or sized layout, either byte
// order); sets its own levels, colours and region.
int ReadDelphiMap(const std::string& path);

// The same over any byte source; name is the file name the slot shows.
int ReadDn6MapFrom(MapInput& input, const std::string& name, int64_t fileLength);
int ReadCcp4MapFrom(MapInput& input, const std::string& name);
int ReadXplorMapFrom(MapInput& input, const std::string& name);
int ReadDelphiMapFrom(MapInput& input, const std::string& name);

// Alert texts the readers show.
extern const char* const kMapBadCellText;
extern const char* const kMapNoMemoryText;
extern const char* const kDn6BadSizeText;
extern const char* const kDn6LargerText;
extern const char* const kDn6BadScaleText;
extern const char* const kCcp4ModeText;
extern const char* const kCcp4TagText;
extern const char* const kCcp4AxisOrderText;
extern const char* const kCcp4BadAxesText;
extern const char* const kCcp4TruncatedText;
extern const char* const kCcp4SpaceGroupText;
extern const char* const kCcp4SkewText;
extern const char* const kXplorGridText;
extern const char* const kXplorModeText;
extern const char* const kXplorTruncatedText;
extern const char* const kDelphiText;
