// What a click on a line of a text window does: an atom line or a residue
// mention centres the view on that residue, a CRYST1 line loads the cell, a
// symmetry operator (or a whole space-group block) builds symmetry copies
// of the current layer, a cell-shift line moves it (or a copy) by whole
// cells, MTRIX and ORIGX records fill the transformation, a domain range
// selects groups, and the result lists of other tools hand their lines to
// those tools.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Modifier bits of TextWindowClick.
constexpr int kClickShift = 1;
constexpr int kClickOption = 2;
constexpr int kClickControl = 4;

// A click at local (h, v) of the text window of slot (see the rules above).
// h negative acts on the marked line (the key handler steps through result
// lists that way). Nothing happens without a loaded layer or below the last
// line.
void TextWindowClick(int slot, int h, int v, int modifiers);

// The line text of a click, after the line was found: the tests in order.
void ActOnTextLine(int slot, uint32_t line, const std::string& text, int h, int modifiers);

// Builds symmetry copies of the current layer from the operator in text,
// or, with block set, from every operator line after `line` up to the next
// "/" line of the slot's file. Returns 1 when the text holds no operator
// (nothing was done), else 0 (copies made, or one alert said why not).
int ApplySymmetryLine(const std::string& text, int slot, uint32_t line, bool block);

// The operator written in a line: three comma-separated parts of blanks,
// signs, "/", digits 1-9 and the letters x, y, z, a part ending at two
// blanks in a row, the third holding a letter. False when there is none.
bool FindSymmetryOperator(std::string_view text, std::string& op);

// A residue mentioned in free text ("ALA 23", "HIS-5"): the three-letter
// name of one of the 20 amino acids (upper case) followed, after one blank
// or "-", by a number. Names are tried in the dictionary's order; for each,
// the number is returned through accept, which says whether a group has it
// (then the search ends). True when accept took one.
bool FindResidueMention(std::string_view text, const std::function<bool(int number)>& accept);

// Writes the current layer to a file of its own in the temporary folder and
// loads it back as a new layer named name (at most 31 characters) with the
// current layer's source path; the file is removed again. Returns the new
// layer, or -1 after an alert (the table is full, the layer could not be
// written or read back).
int CopyCurrentLayer(const std::string& name);

// The match line of a loop list's header: one character per position of
// the target sequence against the candidate's: "|" same letter, ":" a
// positive score, "." a score of 0 or -1, a blank otherwise; then " (" the
// sum of the scores ")".
std::string LoopMatchLine(const std::string& target, const std::string& candidate);

// Scores of a loop list line (kind 3 or 4), from the columns the loop
// services write. False when the line has none.
struct LoopLineScores {
  int clashCount = 0;
  float energy = 0;
  float ppScore = 0;
  float geometry = 0;
  float closingOmega = 0;  // the last score column (0 in lists of older versions)
  float bridge = -1;       // the S-S distance of the loop's disulfides; -1 when it holds none
};
bool ParseLoopLineScores(int kind, const std::string& text, int columnOffset, LoopLineScores& scores);

// Orders the candidate lines of a loop list from line 1 on by a score (1
// energy, 2 PP score, 3 clash count, 4 geometry value), smallest first,
// the lines of each kind (breaking a disulfide, closing with a twisted
// peptide) after those of the kinds before it, ties in the list's order. A
// line whose score the list does not hold yet (the energy or PP score of a
// line not scored, the clashes of one not foreseen) is applied to the model
// first, which scores it into its line, and the model is given back as it
// was afterwards; a sort by a score every line holds builds nothing and
// leaves the model alone. The marked line stays marked. False (after an
// alert, nothing sorted) when there is no memory for the values.
struct TextWindowData;
bool SortLoopListLines(TextWindowData& list, int key);

