// Fixed-column fields of PDB records, read from one line without touching any
// program state: atom lines (ATOM and HETATM), CONECT and CRYST1. The layer
// loader, the HET-group reader and the fuzz target share these functions.
#pragma once

#include <cstdint>
#include <string_view>

// One ATOM or HETATM line. Texts are NUL-terminated and keep their blanks
// (an atom name is always four characters, a residue name three).
struct ParsedAtom {
  double position[3] = {0, 0, 0};
  char record[7] = "";         // columns 1-6
  int serial = 0;              // columns 7-11, decimal or hybrid-36
  char name[5] = "    ";       // columns 13-16
  char altLoc = ' ';           // column 17
  char resName[4] = "   ";     // columns 18-20
  char chain = ' ';            // column 22
  char resNum[5] = "    ";     // columns 23-26, sign and all four digits
  char insertion = ' ';        // column 27
  int bfactor = 9999;          // x 100; 9999 when column 64 is not "."
  int occupancy = 100;         // x 100; 100 when column 58 is not "."
  char element[3] = "";        // columns 77-78 without blanks, upper case; empty when absent
  bool bfactorRead = false;    // the B-factor field was present
  bool positionRead = true;    // false when a coordinate field holds no usable number
};

// True for a line whose record name begins with "ATOM" or "HET" (the lines
// the staging loop accepts).
bool IsAtomRecord(std::string_view line);
// Fills `atom` from an atom line. Short lines leave the missing fields at
// their defaults (a missing coordinate reads as 0). Returns false when the
// line is not an atom line.
bool ParseAtomColumns(std::string_view line, ParsedAtom& atom);

// Stored form of occupancies and B-factors: value x 100, truncated toward
// zero after a nudge of 0.1 away from it (so -1.00 stays -100) and kept within what six columns can hold (+-999999).
int ScaleByHundred(double value);

// A serial or residue number field: plain decimal, or hybrid-36 (the usual
// encoding of serials above 99999 and residue numbers above 9999). Blank or
// unreadable fields give 0 and *ok false.
int DecodeHybrid36(std::string_view field, bool* ok = nullptr);

// CONECT: the atom serial (columns 7-11) and up to five bonded serials
// (columns 12-16, 17-21, 22-26, 27-31, 32-36); the partner list ends at the
// first blank or zero field.
struct ParsedConect {
  int serial = 0;
  int partners[5] = {0, 0, 0, 0, 0};
  int partnerCount = 0;
};
bool ParseConectColumns(std::string_view line, ParsedConect& conect);

// CRYST1 a, b, c, alpha, beta, gamma from column 7. Returns false when fewer
// than six numbers can be read.
bool ParseCryst1Columns(std::string_view line, double cell[6]);

// The first blank-delimited word of a line.
std::string_view RecordName(std::string_view line);

// A real number from a fixed field (blanks around it allowed). Returns false
// when the field holds no number.
bool ReadFixedReal(std::string_view line, size_t column, size_t width, double& value);
