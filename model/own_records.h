// Reading the program's own records of a layer file (the TALMA tags): the
// layer frame, the current and saved views, the per-group display bits and
// colours, the background the colours were made against, a placement block,
// alignment columns, the layer name and the end of a layer in a project.
#pragma once

#include "model/reference_frame.h"

// Reads the five frame lines of the tag (TALMAT: the layer frame; TALMAW:
// its cell move) starting with the load's current line; leaves the line
// after them current.
void ReadFrameRecords(ReferenceFrame& frame, const char* tag = "TALMAT");
// Reads consecutive view blocks while the current line is a TALMAV line.
void ReadViewRecords();
// Reads the display block that starts with the current TALMAf line, to its
// end (TALMAE records where the next layer starts).
void ReadDisplayBlock();
