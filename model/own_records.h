// Reading the program's own records of a layer file (the TALMA tags): the
// layer frame, the current and saved views, the per-group display bits and
// colours, the background the colours were made against, a placement block,
// alignment columns, the layer name and the end of a layer in a project.
#pragma once

#include <string>

#include "model/reference_frame.h"

// Reads the five frame lines of the tag (TALMAT: the layer frame; TALMAW:
// its cell move) starting with the load's current line; leaves the line
// after them current.
void ReadFrameRecords(ReferenceFrame& frame, const char* tag = "TALMAT");
// Reads the frame lines of the tag from the current line, leaving the line
// after them current, and checks the record whole: five lines of the tag,
// each three finite numbers from column 7 and nothing after them, axis rows
// that are a rotation (IsRigidFrame), centre and translation within 1e5 A.
// Empty, with the frame set, when it is sound; otherwise what is wrong with
// it ("has 3 lines instead of 5"), the frame left as it was.
std::string ReadCheckedFrameRecords(ReferenceFrame& frame, const char* tag);
// Reads consecutive view blocks while the current line is a TALMAV line.
void ReadViewRecords();
// Reads the display block that starts with the current TALMAf line, to its
// end (TALMAE records where the next layer starts).
void ReadDisplayBlock();
