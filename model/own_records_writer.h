// Writing the program's own records of a layer file (the TALMA tags after
// the atoms and CONECT records): the layer frame, the current and saved
// views, per-group display bits, colours and alignment columns, the
// background the colours were made against, and the layer name of a
// project layer. Each writer appends its lines, each ending in a line
// feed, to the text being built.
#pragma once

#include <string>
#include <vector>

#include "model/reference_frame.h"

struct GroupRecord;
struct LayerRecord;

// The groups the per-group records describe, in the order the file holds
// their atoms: the reader hands the k-th value to the k-th group it read.
using RecordGroups = std::vector<const GroupRecord*>;

// Five lines, one per frame row (x, y, z axis, centre, translation): the tag
// and three numbers "%20.10f" each followed by a blank.
void WriteFrameRecords(std::string& out, const char* tag, const ReferenceFrame& frame);
// The TALMAU line that keeps the cell of a layer written without its CRYST1
// line (a layer moved out of the cell's frame): the CRYST1 line's columns
// 7-73 after the tag, so the reader takes it as that CRYST1 line.
std::string CellRecordLine(const std::string& cryst1);
// The current view ("TALMAV default;", camera line with gZoom,
// gCameraDistance, gFieldOfView, gViewFrame) and every saved view of the
// layer, 7 lines each.
void WriteViewRecords(std::string& out, const LayerRecord& layer);
// The display bits (flags & 0x3F) of the groups, 20 a line; at least one
// line, which opens the display block for the reader.
void WriteFlagRecords(std::string& out, const RecordGroups& groups);
// The colours of one kind (0 side chain TALMAc, 1 backbone TALMAC, 2 ribbon
// TALMAR, 3 label TALMAl), 4 groups a line, when the kind is needed: some
// group's colour of that kind differs from the background's colour index
// (kind 1: from the background and from the group's side-chain colour;
// kind 0 also looks at the backbone colour). True when lines were written.
bool WriteColourRecords(std::string& out, const RecordGroups& groups, int kind);
// The background colour the colours were made against.
void WriteBackgroundRecord(std::string& out);
// Alignment column of every group, then the layer's alignment length and
// Align row, 10 values " %5d" a line.
void WriteAlignmentRecords(std::string& out, const RecordGroups& groups, const LayerRecord& layer);
// "TALMAn  r name" ("r" for a raw-sequence layer, else a blank).
void WriteLayerNameRecord(std::string& out, const LayerRecord& layer);

// A colour component as the colour records write it: component / 65535 with
// two decimals, "d.dd".
std::string ColourComponentText(uint16_t component);
