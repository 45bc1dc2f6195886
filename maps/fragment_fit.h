// Fragment fitting of the raw sequence: every amino acid with every rotamer
// is tried at each residue of a selected poly-Ala stretch, the stretch is
// slid along the protein's raw sequence, and every placement where at most
// one residue of the sequence does not fit its position is listed, best
// score first, in "bestfit.txt" of the temporary directory. A line of that
// list, clicked, turns the stretch into its sequence with its rotamers.
//
// "bestfit.tmp" holds the header "#FRAGMENTS start length ", per position a
// report line per type, the fitting codes and a dashed line (all beginning
// with '/'), then one match line per placement in sequence order: the codes,
// "  %4d" per rotamer, "  mismatch:%2d In:%5d Out:%5d Score:%8.2f".
// "bestfit.txt" holds the header and the match lines sorted by score (equal
// scores keep their order), each rebuilt as the codes, a blank, the text
// from "mismatch:" on and the rotamer fields. Both are read back as words,
// so values wider than their columns do not shift what is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maps/density_fit.h"

// Find Best Fitting Peptides: the number of placements listed (0 after an
// alert: no raw sequence, no fragment, nothing fits...). The fragment is the
// first selected group of the layer and the selected groups that follow it;
// it is left exactly as it was.
int FitSequenceToFragment(int layer);

// The sequence mask of a one-letter code: bit i for AminoAcidTable index i;
// codes from 'Z' up count as Ala; anything else bit 20, which no type has.
uint32_t SequenceCodeMask(char code);

// Appends the match line of every offset of the fragment along the sequence
// with at most one mismatch; returns their number.
int WriteFragmentMatches(const std::vector<uint32_t>& masks, int length,
                         const std::vector<AminoAcidFitRecord>& records, std::string& out);

// Sorts the match lines of "bestfit.tmp" text into "bestfit.txt" text; false
// when the text holds no header line.
bool SortFragmentMatches(const std::string& tmp, int length, std::string& out);

// The fragment start and length of the list window open last (its header).
void SetFragmentHeader(int start, int length);
extern int gFragmentStart;
extern int gFragmentLength;

// The codes (the first word, length letters) and the rotamers (the last
// length words, whole numbers) of a line of "bestfit.txt"; false when the
// line does not hold them.
bool ParseFragmentLine(const std::string& line, int length, std::string& codes, std::vector<long>& rotamers);

// A clicked line of the list: the fragment turned into its codes with its
// rotamers. The header line changes nothing; a line that does not fit the
// layer or the fragment is refused with an alert and changes nothing.
// Returns true when the layer changed.
bool ApplyFragmentFit(int layer, const std::string& line);
