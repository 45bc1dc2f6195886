// The rotamer library: side-chain conformations per amino acid and per
// secondary-structure class, read once at start-up from "Rotolib.aa" in the
// installation's _stuff_ folder and kept until quit. Mutation, side-chain
// rebuilding, loop building and threading take side chains from it.
//
// Coordinates are in the local frame of the residue's CA, N and C (the frame
// of ComputeFrameAngles(CA, N, C): CA at the origin, N on +x, C in the x-z
// plane at z <= 0). Rotamer r of a range occupies the (side-chain atom
// count) entries of gRotamerLibrary starting at firstEntry + r x that count,
// in the residue's dictionary atom order (CB first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/point.h"

// Results of ReadRotamerLibrary.
constexpr int kRotamersRead = 0;
constexpr int kRotamersNoMemory = 1;
constexpr int kRotamersCannotOpen = 2;
constexpr int kRotamersWrongVersion = 3;
constexpr int kRotamersDamaged = 4;

// Secondary-structure classes of the range table.
constexpr int kRotamerCoil = 0;
constexpr int kRotamerHelix = 1;
constexpr int kRotamerStrand = 2;
constexpr int kRotamerClassCount = 3;
constexpr int kRotamerLetterCount = 26;  // 'A'..'Z', index letter - 'A'

// Group flags that choose the class of a residue.
constexpr uint32_t kRotamerHelixFlag = 0x400;
constexpr uint32_t kRotamerStrandFlag = 0x800;

struct RotamerRange {
  uint32_t firstRotamer = 0;  // running number of the class's first header
                              // (index into gRotamerProbabilities); 0 in
                              // files without classes
  uint32_t firstEntry = 0;    // index in gRotamerLibrary of its first atom
  uint32_t count = 0;         // rotamers in the class
};

struct RotamerProbability {
  int16_t probability = 0;  // percent x 100, truncated
  char classChar = 0;       // 'c', 'h' or 's' as the file gives it
};

// Entries 0-2 are the reference N, CA and C of the library frame, then every
// coordinate line of the file in order. Its size is the entry count the
// file's header declares (entries the file did not fill stay at 0).
extern std::vector<Point3> gRotamerLibrary;
// [letter - 'A'][class]; all zero before a library is read.
extern RotamerRange gRotamerRanges[kRotamerLetterCount][kRotamerClassCount];
// One entry per rotamer header, in file order; empty for a library without
// classes (version 260), where every class sees the whole range.
extern std::vector<RotamerProbability> gRotamerProbabilities;
extern int gRotamerLibraryVersion;    // 260 or 350; 0 before a library is read
extern uint32_t gRotamerHeaderCount;  // rotamer headers read
extern uint32_t gRotamerEntriesRead;  // entries filled (reference lines included)

// Reads the library at gPath (or at path) into the globals above, replacing
// whatever was there. Returns kRotamersRead, or the failure code; after a
// failure the library may be partly filled and must not be used.
int ReadRotamerLibrary();
int ReadRotamerLibrary(const std::string& path);
// Empties the library (the quit clean-up).
void FreeRotamerLibrary();

// The text start-up shows for a failure code of ReadRotamerLibrary; empty
// for kRotamersRead.
std::string RotamerLibraryErrorText(int code);
// Start-up: reads gBaseDir + "/_stuff_/Rotolib.aa" and shows the alert for
// a failure. Returns the result of ReadRotamerLibrary; anything but
// kRotamersRead means the program cannot go on.
int LoadRotamerLibrary();

// 0 coil, 1 helix (flag 0x400), 2 strand (flag 0x800 without 0x400).
int RotamerClassOfFlags(uint32_t groupFlags);
// The range of a one-letter code for a group with these flags; an empty range
// for codes outside 'A'..'Z'.
RotamerRange LookupRotamerRange(char code, uint32_t groupFlags);
// The sideChainCount points of rotamer r of the range, or nullptr when they
// do not lie inside gRotamerLibrary (r beyond the range, or a library that
// does not hold them).
const Point3* RotamerPoints(const RotamerRange& range, uint32_t r, int sideChainCount);
// Probability (percent x 100) of rotamer r of the range, -1 when the library
// has no probabilities or r is outside the table.
int RotamerProbabilityOf(const RotamerRange& range, uint32_t r);
