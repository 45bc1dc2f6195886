// Where contour triangles go while a surface is built (output target 4):
// vertices merged per owning group, each triangle one record of the
// temporary triangle file "tmpsrf.bin". The builders (the molecular
// surface and Triangulate Map) open a store, contour, and turn the store
// into the layer's surface.
//
// Owners: every grid corner names the group and atom whose surface it is
// nearest; a triangle's point joins the store of its nearest owned corner's
// group, or of the second-nearest owner's group when that store already
// holds the same point (merging reaches across a group boundary once).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/records.h"

// One temporary triangle record: each vertex by its group and its index in
// that group's store (32-bit both), the facet normal and the cell's case.
struct TempTriangleRecord {
  int32_t vertex[3];
  uint32_t group[3];
  float normal[3];
  uint16_t caseIndex;
  uint16_t spare;
};

// The store of one build. Begin() opens the temporary file; false after
// "Cannot write temp. surf file".
class SurfaceStore {
 public:
  bool Begin(int layer, const std::string& tempPath);
  // Target 4: one triangle of the current cell (indices into gCellVertexList).
  void AddTriangle(int a, int b, int c);
  // Closes the file; true when every triangle was stored and written.
  bool Finish();
  bool Failed() const { return failed_; }
  // Facet normals of the triangles that follow are turned round (a level
  // whose outside holds the lower values).
  void SetFlipNormals(bool flip) { flip_ = flip; }
  // Colour index the vertices made from now on carry (Triangulate Map gives
  // each contour level its colour on the vertices, not on any group).
  void SetVertexColor(int32_t colorIndex) { colorIndex_ = colorIndex; }
  uint64_t TriangleCount() const { return triangles_; }
  uint64_t VertexCount() const { return vertices_.size(); }
  // The layer's vertex array (every group's vertices in group order, unit
  // normals, the group's surface display bit set or cleared) and the first
  // vertex index of each group. Frees the store's vertices.
  bool Distribute(int layer, std::vector<uint64_t>& groupStart);

 private:
  int32_t FindOrAdd(uint32_t group, uint32_t otherGroup, const double point[3], const float normal[3], bool hasNormal,
                    uint32_t atom, uint32_t otherAtom, uint32_t& ownerGroup);
  // Moves the window of looked-up vertices to the cells of plane `plane`.
  void EnterPlane(int32_t plane);
  // Chains the window's vertices again, oldest first, into `buckets` buckets.
  void Rehash(size_t buckets);
  int layer_ = 0;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  bool flip_ = false;
  int32_t colorIndex_ = 0;
  uint64_t triangles_ = 0;
  std::vector<SurfaceVertex> vertices_;  // every group's vertices in the order they were made
  std::vector<uint32_t> local_;          // index of each vertex in its group's store
  std::vector<uint32_t> next_;           // older vertex of the same hash key
  std::vector<uint32_t> groupCount_;     // vertices per group
  std::vector<uint32_t> buckets_;        // newest vertex of each hash bucket, or kNone
  // Only vertices made in the current and the previous plane of cells are
  // chained: a point of plane k lies on an edge with third grid index in
  // k..k+1 (k..k+2 on a coarse grid), so it cannot meet a vertex of an
  // older plane. The table stays the size of two planes' vertices.
  int64_t plane_ = INT64_MIN;
  uint32_t windowStart_ = 0;  // first vertex of the previous plane
  uint32_t planeStart_ = 0;   // first vertex of the current plane
  std::vector<TempTriangleRecord> pending_;
};

// Reads the temporary triangle file into the layer's triangles: each vertex
// is its group's first vertex plus its index in the group. False after an
// alert ("Cannot read temporary file" or "not enough memory for triangle
// list") with the layer left without a surface; the file is removed.
bool ReadSurfaceTriangles(int layer, const std::string& tempPath, uint64_t count,
                          const std::vector<uint64_t>& groupStart);
