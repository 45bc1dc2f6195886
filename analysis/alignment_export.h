// Writing the alignment as text and sequences as FastA, and the Kerafit
// alignment file, which pairs the raw sequence (the model) with the
// reference layer (the template) column by column:
//
//   #TALMA kerafit-like alignment (sequence to model/Template)
//   >model name
//   >template name
//   *
//    AB          (four characters a column: blank, model, template, blank;
//    -- ...       a gap or a column outside a layer is a blank)
//   *
//
// + The text width and the FastA line length are clamped to 1..1024.
// + Kerafit: the file is written through a temporary name; a reader skips
//   lines with both letters blank and pairs its letters with the amino
//   acids of the layers (the groups the writer writes), so a file reads back
//   on the layers it was written from; a file without its closing "*" is
//   read to its end.
#pragma once

#include <cstdio>
#include <string>

// The alignment text of every layer, blocks of width columns; 0 written, 1
// when the file cannot be created (alert "Cannot create file").
int WriteAlignmentText(const std::string& path, int width);
// The row header of a layer in the block starting at column first.
void WriteAlignmentRowHeader(int layer, int first, int width, std::FILE* file);
// The layer's amino acids holding a column as FastA, gAlignCharsPerLine
// letters a line; 0 written, 1 after "Cannot create file".
int WriteFastaFile(int layer, const std::string& path);
// The raw-sequence layer as FastA (50 letters a line) into an open file.
void WriteRawSequenceFasta(std::FILE* file);
// The Kerafit file of the raw sequence and the reference; 0 written, 1
// after an alert.
int SaveKerafitAlignment(const std::string& path);
// Reads a Kerafit file onto the raw sequence: the columns of the model
// follow the file, the gaps are filled, empty columns removed, and the
// model threaded when automatic threading is on. 0 done, 1 refused after an
// alert (the columns unchanged).
int LoadKerafitAlignmentFile(const std::string& path);
// The same after asking for the file; 0 also when cancelled.
int LoadKerafitAlignment();
