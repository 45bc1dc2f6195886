// MSMS and GRASP surface readers.
//
// + Counts are checked against what the file can hold before any room is
//   taken, a file that ends early is refused, and every vertex number of a
//   face must name a vertex of the surface.
// + The MSMS vertex path replaces the extension of the file name only (a
//   '.' in a folder name stays).
// + GRASP files are read in either byte order: the first record's frame
//   (80) names it.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <vector>

#include "maps/map_read_common.h"
#include "maps/surface_files.h"
#include "model/alerts.h"
#include "model/layer_lifecycle.h"
#include "model/state.h"

namespace {

// Every failure past the layer check goes through here, so arrays that were already sized or half
// filled are dropped before the alert, and callers can return the result directly as their failure
// code.
int FailSurface(int layer, const std::string& alert) {
  FreeLayerSurface(layer);
  ShowAlert(alert);
  return 1;
}

// Numbers of one text line (C scanning: any white space between them).
bool ScanNumbers(const std::string& line, double* out, int count) {
  const char* p = line.c_str();
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    out[i] = std::strtod(p, &end);
    // strtod leaves end at p when it finds no number, and it accepts words such as "inf" and
    // "nan", which the finite test refuses. Text after the last wanted number is ignored, so a
    // longer line still passes.
    if (end == p || !std::isfinite(out[i])) return false;
    p = end;
  }
  return true;
}

}  // namespace

// Finds the vertex file that belongs to the face file, tries .ver before .vert, and hands both
// inputs to ReadMsmsSurfaceFrom. The old surface is gone even if neither file opens.
int ReadMsmsSurface(int layer, const std::string& facePath) {
  if (!IsLoadedLayer(layer)) return 1;
  FreeLayerSurface(layer);
  const size_t slash = facePath.rfind('/');
  const size_t dot = facePath.rfind('.');
  // "/x/prot.face" gives the stem "/x/prot", while "/x.d/prot" has its last dot before the last
  // slash and is kept whole.
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash) ? facePath.substr(0, dot) : facePath;
  FileMapInput ver(stem + ".ver");
  FileMapInput vert(stem + ".vert");
  MapInput* vertices = ver.IsOpen() ? static_cast<MapInput*>(&ver) : vert.IsOpen() ? &vert : nullptr;
  if (!vertices)
    return FailSurface(layer, "Can't open MSMS-VERTEX file. Please make sure file extensions are .face and .vert");
  FileMapInput faces(facePath);
  if (!faces.IsOpen()) return FailSurface(layer, "Cannot open MSMS-FACE - file");
  return ReadMsmsSurfaceFrom(layer, *vertices, faces);
}

// Reads all vertices before the faces, because the range check on face numbers needs the final
// vertex count. A layer that is not loaded returns 1 without an alert.
int ReadMsmsSurfaceFrom(int layer, MapInput& vertexInput, MapInput& faceInput) {
  if (!IsLoadedLayer(layer)) return 1;
  FreeLayerSurface(layer);
  LayerRecord& L = gLayer[layer];
  std::string line;
  {
    MapLineReader in(vertexInput);
    if (!in.Next(line)) return FailSurface(layer, "Can't read file");
    // Only the first 35 characters are compared, which end at "surface ver". The face header is
    // cut at "surface fac", so those last three letters are what tell the two files apart.
    if (line.compare(0, 35, std::string("# MSMS solvent excluded surface vertices for"), 0, 35) != 0)
      return FailSurface(layer, "No valid MSMS-Vertex file !");
    double count[1];
    // The two Next calls skip the second header line and stop on the third, whose first number is
    // the count. The count is looked at only after ScanNumbers succeeded, since the array is not
    // initialised.
    if (!in.Next(line) || !in.Next(line) || !ScanNumbers(line, count, 1) || count[0] < 0 ||
        count[0] != std::floor(count[0]))
      return FailSurface(layer, "No valid MSMS-Vertex file !");
    // A vertex line holds at least nine numbers and their separators.
    if (count[0] * 18 > static_cast<double>(vertexInput.Length()))
      return FailSurface(layer, "The MSMS vertex file is truncated: it holds fewer vertices than it announces.");
    const size_t nv = static_cast<size_t>(count[0]);
    try {
      L.surfaceVertices.assign(nv, SurfaceVertex());
    } catch (const std::bad_alloc&) {
      return FailSurface(layer, "not enough memory");
    }
    for (size_t v = 0; v < nv; ++v) {
      double x[6];
      // The six numbers are the position followed by the normal; whatever else the line holds is
      // not used.
      if (!in.Next(line) || !ScanNumbers(line, x, 6))
        return FailSurface(layer, "The MSMS vertex file is truncated: it holds fewer vertices than it announces.");
      for (int k = 0; k < 3; ++k) {
        L.surfaceVertices[v].position[k] = static_cast<float>(x[k]);
        L.surfaceVertices[v].normal[k] = static_cast<float>(x[k + 3]);
      }
    }
  }
  MapLineReader in(faceInput);
  if (!in.Next(line)) return FailSurface(layer, "Can't read FACE - file.");
  if (line.compare(0, 35, std::string("# MSMS solvent excluded surface faces for"), 0, 35) != 0)
    return FailSurface(layer, "No valid MSMS-FACE file format.");
  double count[1];
  if (!in.Next(line) || !in.Next(line) || !ScanNumbers(line, count, 1) || count[0] < 0 ||
      count[0] != std::floor(count[0]))
    return FailSurface(layer, "No valid MSMS-FACE file format.");
  // Ten bytes is taken as the least a face line needs, so 1000 announced faces require at least
  // 10000 bytes. Comparing as doubles keeps a huge count from overflowing before it is refused.
  if (count[0] * 10 > static_cast<double>(faceInput.Length()))
    return FailSurface(layer, "The MSMS face file is truncated: it holds fewer faces than it announces.");
  const size_t nf = static_cast<size_t>(count[0]);
  try {
    L.surfaceTriangles.assign(nf, SurfaceTriangle());
  } catch (const std::bad_alloc&) {
    return FailSurface(layer, "not enough memory");
  }
  // Kept as a double so that the scanned numbers are compared before any cast to an integer.
  const double nv = static_cast<double>(L.surfaceVertices.size());
  for (size_t f = 0; f < nf; ++f) {
    double v[3];
    if (!in.Next(line) || !ScanNumbers(line, v, 3))
      return FailSurface(layer, "The MSMS face file is truncated: it holds fewer faces than it announces.");
    for (int k = 0; k < 3; ++k) {
      // File numbers start at 1. With 500 vertices, 1 is stored as 0 and 500 as 499, while 0, 501
      // and 2.5 are refused. With no vertices, any face fails here.
      if (v[k] < 1 || v[k] > nv || v[k] != std::floor(v[k]))
        return FailSurface(layer, "The MSMS face file names vertices its vertex file does not have.");
      L.surfaceTriangles[f].vertex[k] = static_cast<int32_t>(v[k] - 1);
    }
  }
  return 0;
}

int ReadGraspSurface(int layer, const std::string& path) {
  if (!IsLoadedLayer(layer)) return 1;
  FileMapInput input(path);
  if (!input.IsOpen()) return FailSurface(layer, "Can't open GRASP file");
  return ReadGraspSurfaceFrom(layer, input);
}

// Walks Fortran-style records, each wrapped in a 4-byte length before and after: positions, a
// second point set that is skipped, normals, triangles, then optional potentials.
int ReadGraspSurfaceFrom(int layer, MapInput& input) {
  if (!IsLoadedLayer(layer)) return 1;
  FreeLayerSurface(layer);
  LayerRecord& L = gLayer[layer];
  // Five 80-byte text records with 8 bytes of framing each make 440 bytes, and the leading frame
  // of the first data record brings it to 444. The texts therefore start at 4, 92, 180, 268 and
  // 356.
  unsigned char head[444];
  const char* const kNotSupported = "Sorry, file format not supported.";
  if (input.ReadAt(0, head, sizeof head) != sizeof head || std::memcmp(head + 4, "format=2", 8) != 0)
    return FailSurface(layer, kNotSupported);
  const bool little = LoadU32(head, true) == 80;
  const bool potentials = std::memcmp(head + 180, "potential", 9) == 0;
  // Copied into a string because strtod needs a terminator, which the fixed-width record does not
  // have.
  const std::string counts(reinterpret_cast<const char*>(head + 268), 80);
  double c[2];
  if (!ScanNumbers(counts, c, 2) || c[0] < 0 || c[1] < 0 || c[0] != std::floor(c[0]) || c[1] != std::floor(c[1]))
    return FailSurface(layer, kNotSupported);
  // For 100 vertices, 50 triangles and potentials this is 444 + 3 * 1208 + 600 + 408 = 5076 bytes.
  // The closing frame of the last record is not counted.
  const double needed = 444 + 3 * (12 * c[0] + 8) + 12 * c[1] + (potentials ? 8 + 4 * c[0] : 0);
  if (needed > static_cast<double>(input.Length()))
    return FailSurface(layer, "This GRASP file is truncated: it holds fewer vertices or triangles than it announces.");
  const size_t nv = static_cast<size_t>(c[0]), nt = static_cast<size_t>(c[1]);
  std::vector<unsigned char> block;
  try {
    L.surfaceVertices.assign(nv, SurfaceVertex());
    L.surfaceTriangles.assign(nt, SurfaceTriangle());
    // One buffer serves every record: 12 bytes per vertex or triangle is the largest, and the
    // potentials need only 4 per vertex.
    block.resize(12 * std::max(nv, nt));
  } catch (const std::bad_alloc&) {
    return FailSurface(layer, "not enough memory");
  }
  int64_t offset = 444;
  auto read = [&](size_t bytes) {
    const bool ok = input.ReadAt(offset, block.data(), bytes) == bytes;
    // The extra 8 bytes step over this record's closing frame and the next one's opening frame, so
    // the reads must follow the file's order.
    offset += static_cast<int64_t>(bytes) + 8;
    return ok;
  };
  const char* const kTruncated = "This GRASP file is truncated: it holds fewer vertices or triangles than it announces.";
  if (!read(12 * nv)) return FailSurface(layer, kTruncated);
  for (size_t v = 0; v < nv; ++v)
    for (int k = 0; k < 3; ++k) L.surfaceVertices[v].position[k] = LoadF32(block.data() + 12 * v + 4 * k, little);
  offset += static_cast<int64_t>(12 * nv) + 8;  // the second set of points
  if (!read(12 * nv)) return FailSurface(layer, kTruncated);
  for (size_t v = 0; v < nv; ++v)
    for (int k = 0; k < 3; ++k) L.surfaceVertices[v].normal[k] = LoadF32(block.data() + 12 * v + 4 * k, little);
  if (!read(12 * nt)) return FailSurface(layer, kTruncated);
  for (size_t t = 0; t < nt; ++t)
    for (int k = 0; k < 3; ++k) {
      // A number above the int32 range turns negative here and is caught by n < 1.
      const int32_t n = static_cast<int32_t>(LoadU32(block.data() + 12 * t + 4 * k, little));
      if (n < 1 || static_cast<size_t>(n) > nv)
        return FailSurface(layer, "This GRASP file names vertices it does not have.");
      L.surfaceTriangles[t].vertex[k] = n - 1;
    }
  // Without vertices there is no range to show, and lo and hi would keep their starting values.
  if (potentials && nv > 0) {
    if (!read(4 * nv)) return FailSurface(layer, kTruncated);
    float lo = 99999, hi = -99999;
    for (size_t v = 0; v < nv; ++v) {
      const float p = LoadF32(block.data() + 4 * v, little);
      lo = std::min(lo, p);
      hi = std::max(hi, p);
    }
    char question[200];
    std::snprintf(question, sizeof question,
                  "Note: This GRASP-File contains electrostatic potential. Min: %.2f Max: %.2f  - Read it now?", lo, hi);
    // The potentials are still in block because nothing was read since, so they are decoded again
    // from there. With an answer other than 1 the vertices keep their initial value.
    if (ConfirmAlert(question) == 1)
      for (size_t v = 0; v < nv; ++v) L.surfaceVertices[v].value = LoadF32(block.data() + 4 * v, little);
  }
  L.cavities.clear();
  L.cavityCount = 0;
  return 0;
}
