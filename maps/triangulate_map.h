// Triangulate Map: the shown contour levels of the current map into the
// layer's surface (at least two groups: a potential map's positive level
// goes to the first group, its negative level to the second; a density
// map's vertices to their nearest atoms). Replaces any surface the layer
// had; failures show one alert and leave the layer without a surface.
#pragma once

void TriangulateMap(int layer);
