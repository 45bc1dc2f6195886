// The closed pieces of a layer's surface (the outer surface and the walls
// of internal cavities), their areas and volumes, and the contact patch
// between two layers' surfaces.
#pragma once

#include <cstdint>
#include <vector>

// Numbers every triangle with its piece (SurfaceTriangle.patch) and sets
// LayerRecord.cavityCount to the highest number. Pieces of 7 vertices or
// fewer join a piece within 0.1 A. Vertex values (potentials) are kept.
void FindSurfaceCavities(int layer);
// The same by the plain relabelling passes and all-pairs small-piece
// search (for tests: both must number alike).
void FindSurfaceCavitiesLiteral(int layer);

// Area and enclosed volume of every piece into the layer's cavity records
// (cavityCount + 1 of them), rows ordered by decreasing area. Facets of no
// area add nothing. A cancel from the progress box leaves areas and
// volumes 0 and the rows in search order.
void MeasureCavities(int layer);

// The cavity sequence of the surface commands: find the pieces, make the
// cavity records (colour by cavity through the view's hook), measure.
// False when the records could not be made (after the alert).
bool BuildCavityRecords(int layer);

// Marks (patch 1) the triangles of layers a and b whose surfaces touch
// near their interface, through each layer's frame, and gives each layer
// two cavity rows: the rest of the surface and the contact patch.
void DetectContactSurface(int a, int b);
