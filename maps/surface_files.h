// Surfaces read from other programs' files (an MSMS vertex and face pair, a
// GRASP binary surface) and the program's own surface and potential-map
// files; the owners of a surface's vertices and a potential map's values
// on them.
#pragma once

#include <cstdint>
#include <string>

#include "maps/map_input.h"
#include "model/map_slots.h"

// MSMS: facePath names the face file; the vertex file is the same name
// with ".ver", or else ".vert", in place of the file name's extension.
// 0 on success, 1 after one alert with the layer left without a surface.
int ReadMsmsSurface(int layer, const std::string& facePath);
int ReadMsmsSurfaceFrom(int layer, MapInput& vertices, MapInput& faces);
// GRASP (format=2, either byte order, potentials when it carries them and
// the user wants them).
int ReadGraspSurface(int layer, const std::string& path);
int ReadGraspSurfaceFrom(int layer, MapInput& input);

// Every vertex to the nearest atom of the layer within 5 A (through the
// layer's frame), else atom 0 of group 0 with a warning.
void MapSurfaceToAtoms(int layer);
// Every vertex's value from the nearest grid point of the map; 1 when the
// layer has no surface.
int ProjectMapOnSurface(int slot, int layer);

// The own formats. Writers: 0, or 1 after one alert. Readers: 0, or
// non-zero after one alert.
int WriteSurfaceFile(int layer, const std::string& path);
int ReadSurfaceFile(int layer, const std::string& path);
int ReadSurfaceFileFrom(int layer, MapInput& input);
int WritePotentialMapFile(int slot, const std::string& path);
int ReadPotentialMapFile(int slot, const std::string& path);
int ReadPotentialMapFileFrom(int slot, MapInput& input);
