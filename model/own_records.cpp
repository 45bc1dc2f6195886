// The program's own records of a layer file, read side. Tags and columns:
//   TALMAT  frame, 5 lines of "%lf %lf %lf" from column 7
//   TALMAU  the CRYST1 line (columns 7-73) of a layer saved away from its
//           crystal's frame; read by the record parser as that line
//   TALMAW  cell move of a layer whose selected groups moved all its atoms,
//           5 lines as TALMAT with the centre line 0 0 0 (the identity when
//           they did not), right after TALMAU
// + TALMAT, TALMAU and TALMAW are checked whole (ReadCheckedFrameRecords,
//   and by the loader for the cell and for the three together): a damaged
//   or missing one leaves the layer without its crystal, with one note,
//   instead of copies built through a part of them.
//   TALMAV  view blocks of 7 lines: name up to ";" from column 8, camera
//           (zoom, distance, field of view) from column 8, 5 frame lines
//   TALMAf  display bits, 20 groups a line, 2 columns each from column 8
//   TALMAc/C/R/l  side-chain, backbone, ribbon, label colours, 4 groups a
//           line, "d.dd d.dd d.dd " from column 8 + 15 s
//   TALMAb  background colour the colours were made against
//   TALMAm  placement matrix and translation, 3 lines from column 7
//   TALMAa  alignment columns, alignment length, Align row, 10 values a line
//           (the length read back as written, so a project saved again is
//           the same file)
//   TALMAk  a backbone break the user made: chain (column 8), number of the
//           residue after it (9-12), insertion code (13), and in a file
//           that holds that residue more than once which of them (15-19,
//           from 1, amino acids in file order); one a line
//   TALMAj  a link between consecutive residues that the loader would not
//           make by distance and chain: the place of the residue after it
//           among the file's groups (columns 8-15, from 1), the residues
//           before and after it as chain, number and insertion code
//           (17-22, 24-29); one a line, among the TALMAk lines or after
//           them. The loader checks and makes the links once the layer is
//           complete.
//   TALMAn  raw-sequence mark (column 9) and layer name (column 11)
//   TALMAE  end of this layer of a project file
// The display block after TALMAf must come in this order; a record out of
// order ends it.
// + the per-group values go to the groups in the order the file wrote them,
//   skipping groups that were not loaded (solvent ignored, residues
//   dropped), so they never shift onto other groups;
// + view blocks cut short by the end of the file keep what was read;
//   numbers that cannot be read leave the field at its default (the frames
//   of TALMAT and TALMAW are taken whole or not at all).
#include "model/own_records.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "model/frames.h"
#include "model/load_state.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

bool LineIs(const char* tag) { return !gLoad.atEnd && gLoad.line.starts_with(tag); }

// Up to `count` numbers read with "%lf" from a 1-based column.
int ReadNumbers(size_t column, double* values, int count) {
  if (gLoad.line.size() < column) return 0;
  std::string text(gLoad.line.substr(column - 1, 512));
  const char* p = text.c_str();
  int n = 0;
  for (; n < count; ++n) {
    char* end = nullptr;
    double v = std::strtod(p, &end);
    if (end == p) break;
    values[n] = v;
    p = end;
  }
  return n;
}

// The group written k-th in the file, or -1 when it was not loaded.
int FileGroup(size_t k) {
  if (k >= gLoad.fileGroups.size()) return -1;
  int g = gLoad.fileGroups[k];
  return g >= 0 && g < gLayer[gLoad.layer].groupCount() ? g : -1;
}

// "d.dd" at columns c, c+2, c+3 as a 16-bit component.
bool ReadComponent(size_t c, uint16_t& value) {
  const std::string_view line = gLoad.line;
  if (line.size() < c + 3) return false;
  char a = line[c - 1], b = line[c + 1], d = line[c + 2];
  if (a < '0' || a > '9' || b < '0' || b > '9' || d < '0' || d > '9') return false;
  double fraction = (a - '0') + (b - '0') / 10.0 + (d - '0') / 100.0;
  if (fraction > 1.0) fraction = 1.0;
  value = static_cast<uint16_t>(fraction * 65535.0);
  return true;
}

bool ReadColour(size_t c, RGBColor& color) {
  return ReadComponent(c, color.red) && ReadComponent(c + 5, color.green) && ReadComponent(c + 10, color.blue);
}

void ReadFrameLines(const char* tag, ReferenceFrame& frame, size_t column) {
  for (int row = 0; row < 5; ++row) {
    if (!LineIs(tag)) return;
    double v[3];
    if (ReadNumbers(column, v, 3) == 3)
      for (int k = 0; k < 3; ++k) frame.m[row][k] = v[k];
    if (!ReadLoadLine()) return;
  }
}

void ReadColourRecords(int kind) {
  static const char* kTags[4] = {"TALMAc", "TALMAC", "TALMAR", "TALMAl"};
  LayerRecord& L = gLayer[gLoad.layer];
  size_t k = 0;
  while (LineIs(kTags[kind])) {
    for (int s = 0; s < 4; ++s, ++k) {
      RGBColor color;
      if (!ReadColour(8 + 15 * static_cast<size_t>(s), color)) continue;
      int g = FileGroup(k);
      if (g < 0) continue;
      int32_t index = LoaderColorIndex(color);
      GroupRecord& group = *L.groups[g];
      switch (kind) {
        case 0:
          group.sideChainColor = index;
          group.backboneColor = index;
          break;
        case 1: group.backboneColor = index; break;
        case 2: group.ribbonColor = index; break;
        default: group.labelColor = index; break;
      }
    }
    if (!ReadLoadLine()) return;
  }
}

void ReplaceStoredBackground(const RGBColor& stored) {
  int32_t from = LoaderColorIndex(stored), to = LoaderColorIndex(gBackgroundColor);
  if (from == to) return;
  for (auto& g : gLayer[gLoad.layer].groups) {
    for (int32_t* c : {&g->sideChainColor, &g->backboneColor, &g->ribbonColor, &g->labelColor, &g->surfaceColor})
      if (*c == from) *c = to;
  }
}

// Reads the TALMAa values; `written` gets the alignment length the file
// gives (0 when it gives none).
void ReadAlignmentValues(uint32_t& written) {
  LayerRecord& L = gLayer[gLoad.layer];
  const size_t groups = gLoad.fileGroups.size();
  size_t k = 0;
  while (LineIs("TALMAa") && k < groups + 2) {
    for (int f = 0; f < 10 && k < groups + 2; ++f) {
      size_t column = 7 + 6 * static_cast<size_t>(f);
      if (gLoad.line.size() < column) break;
      std::string field(gLoad.line.substr(column - 1, 6));
      char* end = nullptr;
      long value = std::strtol(field.c_str(), &end, 10);
      if (end == field.c_str()) break;
      if (k < groups) {
        int g = FileGroup(k);
        if (g >= 0 && value >= 0 && value <= 0xFFFF) {
          L.groups[g]->alignColumn = static_cast<uint32_t>(value);
          if (value <= 65499) L.alignLength = static_cast<uint32_t>(value + 1);
        }
      } else if (k == groups && value >= 0 && value <= 65500) {
        written = static_cast<uint32_t>(value);
      } else if (k == groups + 1 && value >= 0 && value < kMaxLayers) {
        L.alignRow = static_cast<int32_t>(value);
      }
      ++k;
    }
    if (!ReadLoadLine()) return;
  }
}

// The length as written counts the columns other layers fill after this
// layer's last group; it is kept, never shorter than the columns read, so
// that a project saved again is the same file.
void ReadAlignmentRecords() {
  uint32_t written = 0;
  ReadAlignmentValues(written);
  LayerRecord& L = gLayer[gLoad.layer];
  if (written > L.alignLength) L.alignLength = written;
}

void ReadPlacementMatrix() {
  for (int row = 0; row < 3; ++row) {
    if (!LineIs("TALMAm")) return;
    double v[4];
    if (gLoad.layerOrdinal != 0 && ReadNumbers(7, v, 4) == 4) {
      for (int k = 0; k < 3; ++k) gLoad.placement[row][k] = v[k];
      gLoad.placementShift[row] = v[3];
    }
    if (!ReadLoadLine()) return;
  }
}

// A residue of a TALMAj line from its 1-based column: chain, number (four
// columns, its blanks left out as the groups keep it), insertion code.
void ReadLinkResidue(const std::string& line, size_t column, char& chain, std::string& number, char& insertion) {
  chain = line[column - 1];
  number.clear();
  for (char c : line.substr(column, 4))
    if (c != ' ') number += c;
  if (number.empty()) number = "   ";
  insertion = line[column + 4];
}

// A TALMAj line: columns 8-15 the place of the residue after the link,
// 17-22 and 24-29 the residues before and after it, nothing after them (a
// file may have lost the blanks at the end). The loader checks what it
// names once the layer is complete; here only whether it reads.
void ReadLinkRecord() {
  LoaderState::RecordedLink link;
  link.line = gLoad.lineNumber;
  std::string line(gLoad.line.substr(0, 80));
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  bool readable = line.size() >= 23 && line.size() <= 29 && line[15] == ' ' && line[22] == ' ';
  line.resize(29, ' ');
  const std::string field = line.substr(7, 8);
  const size_t digits = field.find_first_not_of(' ');
  readable = readable && digits != std::string::npos;
  for (size_t k = digits; readable && k < field.size(); ++k) readable = field[k] >= '0' && field[k] <= '9';
  for (char c : line.substr(16))
    readable = readable && static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127;
  if (readable) {
    link.place = std::strtol(field.c_str() + digits, nullptr, 10);
    ReadLinkResidue(line, 17, link.beforeChain, link.beforeNumber, link.beforeInsertion);
    ReadLinkResidue(line, 24, link.afterChain, link.afterNumber, link.afterInsertion);
  } else {
    link.fault = "cannot be read (a place in columns 8-15, the residues in columns 17-22 and 24-29)";
  }
  gLoad.recordedLinks.push_back(std::move(link));
}

}  // namespace

void ReadFrameRecords(ReferenceFrame& frame, const char* tag) { ReadFrameLines(tag, frame, 7); }

std::string ReadCheckedFrameRecords(ReferenceFrame& frame, const char* tag) {
  // No frame of a layer moves its atoms further than coordinates reach.
  constexpr double kFarthest = 1e5;
  static const char* const kRows[5] = {"x axis", "y axis", "z axis", "centre", "translation"};
  ReferenceFrame read;
  SetIdentityFrame(read);
  std::string fault;
  int rows = 0;
  for (; LineIs(tag); ++rows) {
    if (rows < 5 && fault.empty()) {
      double v[3];
      const int n = ReadNumbers(7, v, 3);
      // Nothing but blanks may follow the three numbers.
      size_t end = 6;
      for (int k = 0; k < n; ++k) {
        std::string text(gLoad.line.substr(end));
        char* stop = nullptr;
        std::strtod(text.c_str(), &stop);
        end += static_cast<size_t>(stop - text.c_str());
      }
      const bool clean = gLoad.line.find_first_not_of(' ', end) == std::string_view::npos;
      if (n < 3 || !clean) fault = std::string("has no three numbers in its ") + kRows[rows] + " line";
      for (int k = 0; k < n && fault.empty(); ++k) {
        if (!std::isfinite(v[k])) fault = std::string("has a value that is no number in its ") + kRows[rows] + " line";
        else if (rows >= 3 && std::fabs(v[k]) > kFarthest)
          fault = std::string("has a number beyond 1e5 A in its ") + kRows[rows] + " line";
      }
      if (fault.empty())
        for (int k = 0; k < 3; ++k) read.m[rows][k] = v[k];
    }
    if (!ReadLoadLine()) {
      ++rows;
      break;
    }
  }
  if (fault.empty() && rows != 5) fault = "has " + std::to_string(rows) + " lines instead of 5";
  if (fault.empty() && !IsRigidFrame(read)) fault = "holds axes that are no rotation";
  if (fault.empty()) frame = read;
  return fault;
}

void ReadViewRecords() {
  LayerRecord& L = gLayer[gLoad.layer];
  bool first = true;
  while (LineIs("TALMAV")) {
    SavedView view;
    SetIdentityFrame(view.frame);
    // Name line: the text from column 8 up to the first ";".
    std::string_view line = gLoad.line;
    std::string name;
    if (line.size() >= 8) {
      std::string_view rest = line.substr(7);
      size_t semicolon = rest.find(';');
      name = std::string(rest.substr(0, semicolon == std::string_view::npos ? rest.size() : semicolon));
      if (name.size() > 67) name.resize(67);
      for (char& c : name)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    }
    view.name = name;
    if (!ReadLoadLine()) return;
    double camera[3] = {gZoom, gCameraDistance, gFieldOfView};
    if (LineIs("TALMAV")) {
      ReadNumbers(8, camera, 3);
      if (!ReadLoadLine()) return;
    }
    ReadFrameLines("TALMAV", view.frame, 7);
    view.zoom = camera[0];
    view.cameraDistance = camera[1];
    view.fieldOfView = camera[2];
    if (first) {
      first = false;
      if (gLastLayer == 0) {
        gViewFrame = view.frame;
        gZoom = view.zoom;
        gCameraDistance = view.cameraDistance;
        gFieldOfView = view.fieldOfView;
      }
    } else {
      L.savedViews.push_back(std::move(view));
    }
  }
}

void ReadDisplayBlock() {
  LayerRecord& L = gLayer[gLoad.layer];
  size_t k = 0;
  while (LineIs("TALMAf")) {
    for (int f = 0; f < 20; ++f, ++k) {
      size_t column = 8 + 3 * static_cast<size_t>(f);
      if (gLoad.line.size() < column + 1) break;
      char a = gLoad.line[column - 1], b = gLoad.line[column];
      if (b < '0' || b > '9' || (a != ' ' && (a < '0' || a > '9'))) continue;
      int value = (a == ' ' ? 0 : (a - '0') * 10) + (b - '0');
      int g = FileGroup(k);
      if (!gLoadDefaultsForeignOnly || g < 0) continue;
      GroupRecord& group = *L.groups[g];
      group.flags = (group.flags & ~kGroupDisplayBits) | (static_cast<uint32_t>(value) & kGroupDisplayBits);
      if ((group.flags & kGroupSolvent) && !gLoadShowSolvent) group.flags &= ~kGroupShown;
    }
    if (!ReadLoadLine()) return;
  }
  for (int kind = 0; kind < 4; ++kind) {
    static const char* kTags[4] = {"TALMAc", "TALMAC", "TALMAR", "TALMAl"};
    if (LineIs(kTags[kind])) ReadColourRecords(kind);
  }
  RGBColor stored;  // black when the file has no TALMAb
  if (LineIs("TALMAb")) {
    RGBColor read;
    if (ReadColour(8, read)) stored = read;
    ReplaceStoredBackground(stored);
    if (!ReadLoadLine()) return;
  } else {
    ReplaceStoredBackground(stored);
  }
  if (LineIs("TALMAm")) ReadPlacementMatrix();
  if (LineIs("TALMAa")) ReadAlignmentRecords();
  while (LineIs("TALMAk") || LineIs("TALMAj")) {
    if (LineIs("TALMAj")) {
      ReadLinkRecord();
      if (!ReadLoadLine()) return;
      continue;
    }
    // Column 8 chain, 9-12 number, 13 insertion code.
    const std::string_view line = gLoad.line;
    if (line.size() >= 12) {
      LoaderState::UserBreak b;
      b.chain = line[7];
      std::string number(line.substr(8, 4));
      const size_t a = number.find_first_not_of(' ');
      b.number = a == std::string::npos ? "" : number.substr(a, number.find_last_not_of(' ') - a + 1);
      b.insertion = line.size() >= 13 ? line[12] : ' ';
      if (line.size() >= 19) {
        int ordinal = 0;
        const std::string field(line.substr(14, 5));
        if (std::sscanf(field.c_str(), "%d", &ordinal) == 1 && ordinal > 0) b.ordinal = ordinal;
      }
      if (!b.number.empty()) gLoad.userBreaks.push_back(b);
    }
    if (!ReadLoadLine()) return;
  }
  if (LineIs("TALMAn")) {
    std::string_view line = gLoad.line;
    std::string name(line.size() > 10 ? line.substr(10, 31) : std::string_view());
    for (char& c : name)
      if (static_cast<unsigned char>(c) < 32) c = ' ';
    SetLayerName(L, name);
    if (line.size() >= 9 && line[8] == 'r') L.flags |= kLayerRawSequence;
    else L.flags &= ~kLayerRawSequence;
    if (!ReadLoadLine()) return;
  }
  if (LineIs("TALMAE")) {
    gLoad.nextLayer = gLoad.stream->HasDataAt(gLoad.next);
    gLoad.nextOffset = gLoad.next;
    gLoad.nextLineNumber = gLoad.lineNumber;
  }
}
