// The program's own surface and potential-map files: a byte-order mark, a
// short text header, the binary data in the writer's byte order.
//
// + Files are written under a temporary name and renamed into place.
// + The surface writer refuses a surface whose vertex numbers do not fit
//   the file's 16-bit indices (more than 65536 vertices) with an alert,
//   instead of cutting them.
// + A surface file of the other byte order gets its triangle indices
//   swapped like its floats.
// + The potential-map writer puts the grid after its header whatever the
//   length of the header's lines (StartGrid says where); the reader checks
//   NbGridPts against the extents and the file's length, and gives a
//   DelPhi map back its origin shift from its centre.
// + Every count and offset of either file is checked against the file
//   length before room is taken or data read; indices must name vertices.
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>

#include "maps/map_read_common.h"
#include "maps/surface_files.h"
#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/layer_lifecycle.h"
#include "model/state.h"

namespace {

// Indexed by the code given to the readers' fail lambdas: 1 early end, 2 memory, 3 open, 4 format,
// 5 a ByteSize other than 4.
const char* const kReadAlerts[] = {"", "Unexpected End Of File reached.", "Not enough Memory to read Map. ",
                                   "Can not open file. ", "File format not recognized. ",
                                   "File format not recognized (Byte Order Problem?). "};

// Copies the value's bytes as they lie in memory, so the result is in this machine's byte order.
// It suits plain numbers only, not types that hold pointers.
template <typename T>
void AppendRaw(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// The target is replaced only by CommitPendingFile. A short write returns before that call, so an
// incomplete file is not renamed into place.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  PendingFile pending;
  if (!BeginPendingFile(pending, path)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), pending.file.get()) != bytes.size()) return false;
  return CommitPendingFile(pending);
}

uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

// The byte-order mark: 0 same order, 1 reversed, -1 neither.
int ByteOrder(MapInput& input) {
  uint32_t mark = 0;
  if (input.ReadAt(0, &mark, 4) != 4) return -1;
  if (mark == 1) return 0;
  // A mark written in the other byte order reads as 0x01000000, which becomes 1 when swapped.
  if (Swap32(mark) == 1) return 1;
  return -1;
}

// "Keyword value": the keyword must begin with key; value in 64 bits.
bool KeyNumber(const std::string& line, const char* key, long long& value) {
  std::istringstream in(line);
  std::string word;
  // Only the start of the word has to match, so "NbGridP" accepts "NbGridPts". A missing number or
  // one too large for 64 bits makes the stream fail. The value may be overwritten even when the
  // keyword is wrong, so use it only after true.
  return in >> word >> value && word.compare(0, std::strlen(key), key) == 0;
}

// The bytes are swapped as an integer, before they become a float, and memcpy lets p have any
// alignment.
float LoadFloat(const unsigned char* p, bool swap) {
  uint32_t bits;
  std::memcpy(&bits, p, 4);
  if (swap) bits = Swap32(bits);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

// Builds the whole file in memory, since the header has to state section offsets that are known
// only once the sections are appended. ReadSurfaceFileFrom goes by those offsets and not by the
// text separators.
int WriteSurfaceFile(int layer, const std::string& path) {
  if (!IsLoadedLayer(layer)) return 1;
  const LayerRecord& L = gLayer[layer];
  const size_t nv = L.surfaceVertices.size(), nt = L.surfaceTriangles.size();
  // Indices start at 0, so 65536 vertices use 0 to 65535, exactly the range of uint16_t.
  if (nv > 65536) {
    ShowAlert("This surface has more than 65536 vertices: the surface file cannot hold it.");
    return 1;
  }
  std::string out;
  AppendRaw(out, int32_t{1});
  out += "TALMA_FileType MolecularSurfaceFile35b1 \n";
  out += "NbOfVertices   " + std::to_string(nv) + " \n";
  out += "NbOfTriangles  " + std::to_string(nt) + " \n";
  const size_t headerEnd = out.size();
  // Reserves the header as zeros up to byte 300, where the positions start. The offset lines are
  // put in at headerEnd later.
  out.resize(300, '\0');
  for (const SurfaceVertex& v : L.surfaceVertices)
    for (float x : v.position) AppendRaw(out, x);
  out += "-------NORMALS-------";
  // Taken after the 21-character separator. With 100 vertices the positions fill 300 to 1499 and
  // the normals start at 1521, the charges at 2742 and the triangles at 3163.
  const size_t normals = out.size();
  for (const SurfaceVertex& v : L.surfaceVertices)
    for (float x : v.normal) AppendRaw(out, x);
  out += "-------CHARGES-------";
  const size_t charges = out.size();
  for (const SurfaceVertex& v : L.surfaceVertices) AppendRaw(out, v.value);
  out += "-----TRIANGLES-------";
  const size_t triangles = out.size();
  for (const SurfaceTriangle& t : L.surfaceTriangles)
    for (int32_t v : t.vertex) AppendRaw(out, static_cast<uint16_t>(v));
  out += "-END_OF_TALMA_SURFACE_FILE-";
  const std::string offsets = "StartVertices 300 \nStartNormals  " + std::to_string(normals) + " \nStartCharges  " +
                              std::to_string(charges) + " \nStartTriangle " + std::to_string(triangles) + " \n";
  // Replaces as many padding bytes as it inserts, so the length stays the same and the offsets
  // just computed remain true.
  out.replace(headerEnd, offsets.size(), offsets);
  if (!WriteWhole(path, out)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  return 0;
}

// Returns 0 on success, 1 when the layer is not loaded or the file does not open, and -1 when the
// content is refused. Callers should test for nonzero.
int ReadSurfaceFile(int layer, const std::string& path) {
  if (!IsLoadedLayer(layer)) return 1;
  FileMapInput input(path);
  if (!input.IsOpen()) {
    FreeLayerSurface(layer);
    ShowAlert("Cannot read file");
    return 1;
  }
  return ReadSurfaceFileFrom(layer, input);
}

int ReadSurfaceFileFrom(int layer, MapInput& input) {
  if (!IsLoadedLayer(layer)) return 1;
  FreeLayerSurface(layer);
  LayerRecord& L = gLayer[layer];
  // Drops whatever was filled in so far, so a refused file leaves the layer without a surface.
  auto fail = [&](int code) {
    FreeLayerSurface(layer);
    ShowAlert(kReadAlerts[code]);
    return -1;
  };
  const int order = ByteOrder(input);
  if (order < 0) return fail(4);
  const bool swap = order == 1;
  // The text starts at byte 4, right behind the byte-order mark.
  MapLineReader lines(input, 4);
  std::string line;
  if (!lines.Next(line)) return fail(1);
  {
    std::istringstream in(line);
    std::string key, kind;
    if (!(in >> key >> kind) || key != "TALMA_FileType" || kind.compare(0, 24, "MolecularSurfaceFile35b1") != 0)
      return fail(4);
  }
  const char* keys[6] = {"NbOfVertices", "NbOfTriangles", "StartVertices", "StartNormals", "StartCharges",
                         "StartTriangle"};
  long long v[6];
  // The six lines must come in exactly this order; v keeps the counts in 0 and 1 and the four
  // offsets in 2 to 5.
  for (int i = 0; i < 6; ++i) {
    if (!lines.Next(line)) return fail(1);
    if (!KeyNumber(line, keys[i], v[i])) return fail(4);
  }
  const long long nv = v[0], nt = v[1];
  // At least 20 vertices and 20 triangles are required, positions may not start inside the
  // 300-byte header, and triangles may not start before the charges.
  if (nv < 20 || nt < 20 || v[2] < 300 || v[3] < v[2] || v[4] < v[2] || v[5] < v[4]) return fail(4);
  const long long length = input.Length();
  // The counts are limited by division first, which keeps the products that follow small: a file
  // of 12000 bytes admits at most 1000 vertices. Each section must then end within the file.
  if (nv > length / 12 || nt > length / 6 || v[2] + 12 * nv > length || v[3] + 12 * nv > length ||
      v[4] + 4 * nv > length || v[5] + 6 * nt > length)
    return fail(1);
  std::vector<unsigned char> block;
  try {
    L.surfaceVertices.assign(static_cast<size_t>(nv), SurfaceVertex());
    L.surfaceTriangles.assign(static_cast<size_t>(nt), SurfaceTriangle());
    // Large enough for each section, as the widest takes 12 bytes per vertex and the triangles
    // take 6 each.
    block.resize(static_cast<size_t>(12 * std::max(nv, nt)));
  } catch (const std::bad_alloc&) {
    return fail(2);
  }
  auto read = [&](long long offset, size_t bytes) { return input.ReadAt(offset, block.data(), bytes) == bytes; };
  if (!read(v[2], static_cast<size_t>(12 * nv))) return fail(1);
  for (long long i = 0; i < nv; ++i)
    for (int k = 0; k < 3; ++k) L.surfaceVertices[i].position[k] = LoadFloat(block.data() + 12 * i + 4 * k, swap);
  if (!read(v[3], static_cast<size_t>(12 * nv))) return fail(1);
  for (long long i = 0; i < nv; ++i)
    for (int k = 0; k < 3; ++k) L.surfaceVertices[i].normal[k] = LoadFloat(block.data() + 12 * i + 4 * k, swap);
  if (!read(v[4], static_cast<size_t>(4 * nv))) return fail(1);
  for (long long i = 0; i < nv; ++i) L.surfaceVertices[i].value = LoadFloat(block.data() + 4 * i, swap);
  if (!read(v[5], static_cast<size_t>(6 * nt))) return fail(1);
  for (long long t = 0; t < nt; ++t)
    for (int k = 0; k < 3; ++k) {
      uint16_t index;
      std::memcpy(&index, block.data() + 6 * t + 2 * k, 2);
      // The swap must come before the range check: index 1 from a file of the other order reads as
      // 256 until it is swapped.
      if (swap) index = __builtin_bswap16(index);
      if (index >= nv) return fail(4);
      L.surfaceTriangles[t].vertex[k] = index;
    }
  return 0;
}

// Writes a text header, the grid as raw floats, then a parameter block with one value per line.
// The reader restores the slot from that block; it does not parse the header lines after ByteSize.
int WritePotentialMapFile(int slot, const std::string& path) {
  if (slot < 0 || slot >= kMapSlotCount) return 1;
  const MapSlot& m = gMapSlots[slot];
  char line[256];
  std::string out;
  AppendRaw(out, int32_t{1});
  out += "TALMA_FileType ElectrostaticPotentialMap35b1 \n";
  out += "NbGridPts     " + std::to_string(m.data.size()) + " \n";
  // Lines 3 to 10 hold at most about 230 characters: the grid starts at
  // 300 unless the header is longer, and StartGrid says where.
  std::string rest;
  std::snprintf(line, sizeof line, "ByteSize      %d \n", 4);
  rest += line;
  const char* axes[3] = {"MinX MaxX     %d %d \n", "MinY MaxY     %d %d \n", "MinZ MaxZ     %d %d \n"};
  for (int k = 0; k < 3; ++k) {
    std::snprintf(line, sizeof line, axes[k], m.first[k], m.last[k]);
    rest += line;
  }
  std::snprintf(line, sizeof line, "CubeSizeXYZ   %6.3f %6.3f %6.3f \n", m.spacing[0], m.spacing[1], m.spacing[2]);
  rest += line;
  std::snprintf(line, sizeof line, "MidPointXYZ   %f %f %f \n", m.gridCentre[0], m.gridCentre[1], m.gridCentre[2]);
  rest += line;
  rest += "ByteOrder1L:";
  AppendRaw(rest, int32_t{1});
  rest += " \n";
  size_t start = 300;
  // Everything in the header except the digits of start itself, whose number can change as start
  // grows. With fixed at 298, three digits give 301, which is over 300, so the grid moves to 400.
  const size_t fixed = out.size() + std::strlen("StartGrid      \n") + rest.size();
  while (fixed + std::to_string(start).size() > start) start += 100;
  out += "StartGrid     " + std::to_string(start) + " \n" + rest;
  // Pads with zeros up to start, so the first grid value lies exactly where StartGrid says.
  out.resize(start, '\0');
  for (float v : m.data) AppendRaw(out, v);
  out += "MAP_END      \nTALMA_PARAMS \n";
  // Writes one value per line. The reader takes these lines by position, without keywords, so a
  // field added, removed or moved here needs the same change in ReadPotentialMapFileFrom,
  // including its count of 39.
  auto add = [&](const char* format, auto value) {
    std::snprintf(line, sizeof line, format, value);
    out += line;
  };
  add("%2d \n", m.kind);
  add("%10.6f \n", static_cast<double>(m.gridScale));
  for (float c : m.gridCentre) add("%10.6f \n", static_cast<double>(c));
  for (double s : m.spacing) add("%10.6f \n", s);
  for (const int32_t* field : {m.first, m.last, m.intervals, m.extent})
    for (int k = 0; k < 3; ++k) add("%6d  \n", field[k]);
  for (double c : m.cell) add("%10.6f \n", c);
  add("%5d   \n", m.spaceGroup);
  add("%8.3f \n", static_cast<double>(m.level1));
  add("%8.3f \n", static_cast<double>(m.level2));
  add("%d    \n", static_cast<int>(m.level1On));
  add("%d    \n", static_cast<int>(m.level2On));
  add("%8.3f \n", static_cast<double>(m.sigma));
  add("%d   \n", m.region);
  for (int k = 0; k < 3; ++k) add("%5d  \n", m.fromSection[k]);
  for (int k = 0; k < 3; ++k) add("%5d  \n", m.toSection[k]);
  // The name line must hold a word, so an unnamed map is written as "map". The reader takes the
  // first word only: "my map" comes back as "my".
  out += (m.name.empty() ? std::string("map") : m.name) + "   \n";
  out += "END_OF_TALMA_FILE \n";
  if (!WriteWhole(path, out)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  return 0;
}

int ReadPotentialMapFile(int slot, const std::string& path) {
  if (slot < 0 || slot >= kMapSlotCount) return -1;
  FileMapInput input(path);
  if (!input.IsOpen()) {
    // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
    std::vector<float>().swap(gMapSlots[slot].data);
    gMapSlots[slot].kind = 0;
    ShowAlert(kReadAlerts[3]);
    return -1;
  }
  return ReadPotentialMapFileFrom(slot, input);
}

// Checks the header, loads the grid, then fills the slot from the parameter block. The old grid is
// dropped at the start, so a failure does not bring the previous map back.
int ReadPotentialMapFileFrom(int slot, MapInput& input) {
  if (slot < 0 || slot >= kMapSlotCount) return -1;
  MapSlot& m = gMapSlots[slot];
  std::vector<float>().swap(m.data);
  // Also used after the slot's fields were filled: the grid is emptied and kind set to 0, but the
  // other fields keep what was read.
  auto fail = [&](int code) {
    std::vector<float>().swap(m.data);
    m.kind = 0;
    ShowAlert(kReadAlerts[code]);
    return -1;
  };
  const int order = ByteOrder(input);
  if (order < 0) return fail(4);
  const bool swap = order == 1;
  MapLineReader lines(input, 4);
  std::string line;
  if (!lines.Next(line)) return fail(1);
  // The type is checked only if the line starts with this keyword; another first line is passed
  // over.
  if (line.compare(0, 14, "TALMA_FileType") == 0) {
    std::istringstream in(line);
    std::string key, kind;
    in >> key >> kind;
    if (kind.compare(0, 29, "ElectrostaticPotentialMap35b1") != 0) return fail(4);
  }
  long long points = 0, start = 0, byteSize = 0;
  if (!lines.Next(line)) return fail(1);
  if (!KeyNumber(line, "NbGridP", points) || points < 100) return fail(4);
  if (!lines.Next(line)) return fail(1);
  // Taken once the StartGrid line has been read, so that the grid cannot be said to begin inside
  // the lines already parsed.
  const int64_t afterLine3 = lines.Position();
  if (!KeyNumber(line, "StartGrid", start) || start < afterLine3) return fail(4);
  if (!lines.Next(line)) return fail(1);
  if (!KeyNumber(line, "ByteSize", byteSize) || byteSize != 4) return fail(5);
  // Dividing avoids forming 4 * points from an unchecked count. With 4300 bytes and start 300, up
  // to 1000 points pass; a start beyond the end gives zero or less and is refused, as points is at
  // least 100.
  if (points > (input.Length() - start) / 4) return fail(1);
  std::vector<unsigned char> bytes;
  try {
    bytes.resize(static_cast<size_t>(4 * points));
    m.data.resize(static_cast<size_t>(points));
  } catch (const std::bad_alloc&) {
    return fail(2);
  }
  if (input.ReadAt(start, bytes.data(), bytes.size()) != bytes.size()) return fail(1);
  for (long long i = 0; i < points; ++i) m.data[static_cast<size_t>(i)] = LoadFloat(bytes.data() + 4 * i, swap);
  // The raw copy is as large as the grid itself, so it is released before the parameters are read.
  std::vector<unsigned char>().swap(bytes);
  MapLineReader params(input, start + 4 * points);
  if (!params.Next(line)) return fail(1);  // the rest of the last grid line: "MAP_END"
  if (!params.Next(line)) return fail(1);
  if (line.compare(0, 12, "TALMA_PARAMS") != 0) return fail(4);
  std::vector<double> numbers;
  // The 39 lines are kind and scale (2), centre and spacing (6), four integer triples (12), cell
  // (6), space group, two levels, two switches, sigma and region (7), and the two section triples
  // (6).
  for (int i = 0; i < 39; ++i) {
    if (!params.Next(line)) return fail(1);
    char* end = nullptr;
    const double value = std::strtod(line.c_str(), &end);
    if (end == line.c_str() || !std::isfinite(value)) return fail(4);
    numbers.push_back(value);
  }
  if (!params.Next(line)) return fail(1);
  std::istringstream nameLine(line);
  std::string name;
  nameLine >> name;
  size_t n = 0;
  // Hands out the numbers in file order, so the assignments below must stay in the order in which
  // WritePotentialMapFile adds them.
  auto next = [&] { return numbers[n++]; };
  // Drops the fraction, so 1.9 becomes 1. Magnitudes of 2e9 or more become 0, because casting a
  // double outside the int32 range is undefined.
  auto integer = [&](double value) {
    return static_cast<int32_t>(std::fabs(value) < 2e9 ? std::trunc(value) : 0);
  };
  m.kind = integer(next());
  m.gridScale = static_cast<float>(next());
  for (float& c : m.gridCentre) c = static_cast<float>(next());
  for (double& s : m.spacing) s = next();
  for (int32_t* field : {m.first, m.last, m.intervals, m.extent})
    for (int k = 0; k < 3; ++k) field[k] = integer(next());
  for (double& c : m.cell) c = next();
  m.spaceGroup = integer(next());
  m.level1 = static_cast<float>(next());
  m.level2 = static_cast<float>(next());
  m.level1On = next() != 0;
  m.level2On = next() != 0;
  m.sigma = static_cast<float>(next());
  m.region = integer(next());
  for (int k = 0; k < 3; ++k) m.fromSection[k] = integer(next());
  for (int k = 0; k < 3; ++k) m.toSection[k] = integer(next());
  m.name = name.substr(0, 31);
  uint64_t product = 1;
  for (int k = 0; k < 3; ++k) {
    // Subtracts in 64 bits, since far-apart bounds could overflow int32. First -10 and last 10
    // need an extent of 21.
    if (m.extent[k] <= 0 || static_cast<int64_t>(m.last[k]) - m.first[k] + 1 != m.extent[k]) return fail(4);
    product *= static_cast<uint64_t>(m.extent[k]);
  }
  // The extents must account for the points loaded: 21 * 21 * 21 needs 9261.
  if (product != static_cast<uint64_t>(points) || !CellIsUsable(m.cell, m.intervals)) return fail(4);
  // Cleared for every kind, so a shift left by the slot's previous map does not carry over.
  for (double& o : m.originShift) o = 0;
  // The shift is the stored centre minus the position of the grid's middle. With first 0, extent
  // 21 and spacing 0.5 the middle lies at 5.0, so a centre of 12.0 gives 7.0. Dividing by 2.0
  // keeps the half step of an even extent: 20 points have their middle at 9.5.
  if ((m.kind == 1 || m.kind == 2) && m.spacing[0] > 0)
    for (int k = 0; k < 3; ++k)
      m.originShift[k] = m.gridCentre[k] - (m.first[k] + (m.extent[k] - 1) / 2.0) * m.spacing[k];
  return 0;
}
