// The program's own records of a layer file, write side; the layouts are
// those the reader in model/own_records.cpp takes (tag in columns 1-6,
// values from column 7 or 8).
//   TALMAT  5 frame rows, "%20.10f " x 3
//   TALMAU  the CRYST1 line of a layer moved out of its cell, columns 7-73
//           as the CRYST1 line has them
//   TALMAW  the cell move of that layer (its selected groups moved all its
//           atoms; the identity when they did not), 5 rows as TALMAT,
//           always right after TALMAU, so that a removed record shows
//   TALMAV  per view: "TALMAV name;", camera "%20.12f %20.12f %20.12f"
//           (zoom, camera distance, field of view), 5 frame rows
//   TALMAf  " %2d" display bits, 20 groups a line
//   TALMAc/C/R/l  "d.dd d.dd d.dd " per group after "TALMAx ", 4 a line
//   TALMAb  background colour "d.dd d.dd d.dd"
//   TALMAa  " %5d" alignment columns, then length and Align row, 10 a line
//   TALMAn  "TALMAn  %c %s" raw-sequence mark and layer name
// + Names written into records (views, layers) have their control
//   characters turned into blanks and a ";" in a view name into ",", so
//   no name can break a record or end a view name early.
// + Numbers are written without the C library's locale, so a toolkit that
//   sets a comma as decimal mark cannot change the file.
// + The flag record is written even for an empty group list: it opens the
//   display block, without which the reader would miss the layer name and
//   the end of a project layer.
#include "model/own_records_writer.h"

#include "model/number_format.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/quickdraw.h"

namespace {

// Colour indices are the Toolbox's: Color2Index gives every distinct colour
// its own index for the run, Index2Color gives the colour back exactly.
int32_t IndexOfColour(const RGBColor& c) { return Color2Index(&c); }
RGBColor ColourOfIndex(int32_t index) {
  RGBColor c;
  Index2Color(index, &c);
  return c;
}

void AppendColour(std::string& out, int32_t index, bool lastBlank) {
  const RGBColor c = ColourOfIndex(index);
  out += ColourComponentText(c.red) + ' ' + ColourComponentText(c.green) + ' ' +
         ColourComponentText(c.blue);
  if (lastBlank) out += ' ';
}

std::string CleanName(const std::string& name, bool inView) {
  std::string s = name;
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
    if (inView && c == ';') c = ',';
  }
  return s;
}

int32_t ColourOfKind(const GroupRecord& g, int kind) {
  switch (kind) {
    case 0: return g.sideChainColor;
    case 1: return g.backboneColor;
    case 2: return g.ribbonColor;
    default: return g.labelColor;
  }
}

std::string PaddedInt(long value, int width) {
  std::string text = FormatInt(static_cast<int32_t>(value));
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

std::string ColourComponentText(uint16_t component) { return FormatReal(component / 65535.0, 2); }

void WriteFrameRecords(std::string& out, const char* tag, const ReferenceFrame& frame) {
  for (const auto& row : frame.m) {
    out += tag;
    for (double v : row) out += FormatFixed(v, 20, 10) + ' ';
    out += '\n';
  }
}

std::string CellRecordLine(const std::string& cryst1) {
  std::string line = "TALMAU" + (cryst1.size() > 6 ? cryst1.substr(6, 67) : std::string());
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return line + "\n";
}

void WriteViewRecords(std::string& out, const LayerRecord& layer) {
  auto block = [&](const std::string& name, double zoom, double distance, double field,
                   const ReferenceFrame& frame) {
    out += "TALMAV " + CleanName(name, true) + ";\n";
    out += "TALMAV" + FormatFixed(zoom, 20, 12) + ' ' + FormatFixed(distance, 20, 12) + ' ' +
           FormatFixed(field, 20, 12) + '\n';
    WriteFrameRecords(out, "TALMAV", frame);
  };
  block("default", gZoom, gCameraDistance, gFieldOfView, gViewFrame);
  for (const SavedView& v : layer.savedViews)
    block(v.name, v.zoom, v.cameraDistance, v.fieldOfView, v.frame);
}

void WriteFlagRecords(std::string& out, const RecordGroups& groups) {
  size_t k = 0;
  do {
    out += "TALMAf";
    for (int n = 0; n < 20 && k < groups.size(); ++n, ++k)
      out += ' ' + PaddedInt(groups[k]->flags & kGroupDisplayBits, 2);
    out += '\n';
  } while (k < groups.size());
}

bool WriteColourRecords(std::string& out, const RecordGroups& groups, int kind) {
  static const char* const kTags[4] = {"TALMAc", "TALMAC", "TALMAR", "TALMAl"};
  if (kind < 0 || kind > 3) return false;
  const int32_t background = IndexOfColour(gBackgroundColor);
  bool needed = false;
  for (const GroupRecord* g : groups) {
    switch (kind) {
      case 0:
        needed = g->sideChainColor != background || g->backboneColor != background;
        break;
      case 1:
        needed = g->backboneColor != background && g->backboneColor != g->sideChainColor;
        break;
      default:
        needed = ColourOfKind(*g, kind) != background;
    }
    if (needed) break;
  }
  if (!needed) return false;
  for (size_t k = 0; k < groups.size();) {
    out += kTags[kind];
    out += ' ';
    for (int n = 0; n < 4 && k < groups.size(); ++n, ++k) AppendColour(out, ColourOfKind(*groups[k], kind), true);
    out += '\n';
  }
  return true;
}

void WriteBackgroundRecord(std::string& out) {
  out += "TALMAb ";
  AppendColour(out, IndexOfColour(gBackgroundColor), false);
  out += '\n';
}

void WriteAlignmentRecords(std::string& out, const RecordGroups& groups, const LayerRecord& layer) {
  std::vector<long> values;
  values.reserve(groups.size() + 2);
  for (const GroupRecord* g : groups) values.push_back(g->alignColumn);
  values.push_back(layer.alignLength);
  values.push_back(layer.alignRow);
  for (size_t k = 0; k < values.size();) {
    out += "TALMAa";
    for (int n = 0; n < 10 && k < values.size(); ++n, ++k) out += ' ' + PaddedInt(values[k], 5);
    out += '\n';
  }
}

void WriteLayerNameRecord(std::string& out, const LayerRecord& layer) {
  out += "TALMAn  ";
  out += (layer.flags & kLayerRawSequence) ? 'r' : ' ';
  out += ' ' + CleanName(layer.name, false) + '\n';
}
