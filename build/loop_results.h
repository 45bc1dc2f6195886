// Loop result files: the lists of candidates the loop builders write and
// the program opens in a text window. A click on a line builds that
// candidate into the layer, rebuilds its oxygens and side chains, scores it
// and writes the scores into the line, so the file becomes a table of
// evaluated loops.
//
// Header (both kinds), lines 1 to 6: "#LOOP %9lu. talma 260" ("#Loop" for
// the database kind), two state lines, the one-letter codes of the loop
// groups, "%d %d" (first loop group + 1 and its residue number), "%6.3f"
// (the distance of the anchors' CAs). The phi/psi kind then holds the
// search's library (26 lines) and candidate lines
// "%6.2f %8.2f %8.2f!%5d%13.2f%9.2f%9.3f " followed by "%2d " per position.
// The last score column ("%9.3f") of the lines of both kinds holds the
// omega of the peptide that closes the loop onto the second anchor.
//
// + Any file a user opens may be damaged: the header must give 2 to 20
//   positions whose groups exist in the current layer (first anchor after
//   group 0's predecessor, second anchor inside the layer), the library
//   lines must read fully, and a candidate line must hold every column with
//   readable numbers and pair indices below their letter's count. Anything
//   else is refused with an alert; the layer and the file stay as they were.
// + Before its scores are written, the line is read again from the file and
//   must still be the text that was applied.
// + An energy that is not finite, or too large for its column, is written
//   as 999999872.00.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Scores of the candidate applied last.
extern float gLoopEnergy;
extern float gLoopThreadingEnergy;
extern float gLoopRms;
// (the clash score is gLoopClashScore, build/sidechain_fixing.h)
// Of the database candidate fetched last: its one-letter sequence, the
// Ramachandran counts of the rebuilt loop (outliers that are neither
// glycine nor proline plus weak prolines; of those outliers, the ones where
// the fragment had a glycine; prolines with a weak and with a bad phi) and
// the accessibility, which nothing computes (it stays 0).
extern std::string gLoopFragmentSequence;
extern int16_t gRamaBadCount;
extern int16_t gRamaBadGlyCount;
extern int16_t gRamaWeakProCount;
extern int16_t gRamaBadProCount;
extern float gLoopAccessibility;

// Header lines before the first candidate of a list of that kind (3 the
// phi/psi kind, 4 the database kind).
int LoopHeaderLineCount(int kind);

// Reads and checks the header of a loop list against the current layer.
// Success sets gLoopSearchLayer, gLoopStart, gLoopLength, gLoopsFound and,
// for the phi/psi kind, the library in memory, and returns the number of
// header lines; a refusal alerts and returns -1, changing nothing.
int ReadLoopFileHeader(std::FILE* file, int kind);

// Builds the phi/psi candidate of a list line (lineStart: its first byte in
// file) into the loop layer and scores it; an unscored line gets its score
// fields rewritten in place. 0 when applied, 1 when refused (after an alert,
// with the layer and the file unchanged).
int ApplyLoopCandidate(std::FILE* file, int64_t lineStart, const std::string& text);

// For groups [start, end) of the layer: parks the side chains, places the
// carbonyl oxygens on the backbone, rebuilds the side chains from the
// rotamer library (their score sum in gLoopClashScore) and pairs the
// disulfides again. A cysteine of the range bonded to another (now, or at
// an earlier rebuild of the same range) has its SG turned about CA-CB, and
// the partner's too when it is in the range, to where the S-S bond needs it
// (2.04 A, C-S-S angles near 104 degrees); when the new backbone allows no
// such bond, its SG is kept from pairing with that partner at a false
// distance.
void RebuildLoopSideChains(int layer, int start, int end);
// Energies as the score columns of a list line hold them: the force-field
// energy (13 columns; not finite or huge: kHugeLoopEnergy) and the
// threading energy (9 columns).
float LoopEnergyForFile(double value);
float LoopThreadingForFile(double value);

// Replaces the layer's H-bond table by its close CA-CB (CA-CA for glycine)
// contacts, at most 1024; returns their number.
int BuildClashList(int layer);

// The scores of the candidate applied last, as the header of a loop list
// shows them.
struct LoopScores {
  int clashCount = 0;
  int ramaBadCount = 0;
  int ramaBadGlyCount = 0;
  int ramaWeakProCount = 0;
  int ramaBadProCount = 0;
  float accessibility = 0;
  float ppScore = 0;
  float energy = 0;
  float rms = 0;
  std::string sequence;  // the candidate's one-letter sequence
};
LoopScores CurrentLoopScores();

// Builds the backbone of the loop's residues afresh (as a list window does
// when it opens) when the layer is the one of the loop; else nothing.
void PrepareLoopResidues(int layer);
// Applies one candidate line of a list of that kind (3 the phi/psi kind, 4
// the database kind; text starts at byte lineStart of the list's file) to
// the model and scores it (its scores are written into the line when it had
// none).
void ApplyLoopListLine(int kind, std::FILE* file, int64_t lineStart, const std::string& text);

// The value written for an energy that is not finite or too large.
constexpr float kHugeLoopEnergy = 999999872.0f;
