// Local alignment of two amino-acid sequences by SIM (Huang and Miller's
// linear-space method for the K best local alignments that share no aligned
// pair), with an affine gap cost: a gap of k residues costs Q + k R.
// Scores are the substitution matrix times 10; Q and R are the open and
// extend penalties of the settings times 10.
//
// + Each further alignment re-scores the whole matrix with the pairs of the
//   earlier ones barred, instead of re-scoring only the region they touched
//   from a fixed list of K candidates: the same alignments, except that no
//   candidate is lost to a full list, in the same linear space.
// + Sequences of more than 65534 residues are refused (status 1): block
//   positions are 16-bit numbers in the alignment files and columns.
// + Letters outside the matrix alphabet score as X.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// A maximal run of consecutively aligned pairs: 1-based positions, ends
// inclusive, and the percent of identical pairs.
struct AlignmentBlock {
  uint16_t start1 = 0, start2 = 0, end1 = 0, end2 = 0;
  float identity = 0;
};

// One local alignment: its blocks in order (gaps lie between them) and its
// score (in matrix units times 10).
struct LocalAlignment {
  std::vector<AlignmentBlock> blocks;
  int32_t score = 0;
};

constexpr int kSimAlignments = 5;
using AlignmentResults = std::array<LocalAlignment, kSimAlignments>;

// Status of SimAlign.
constexpr int kSimDone = 0;
constexpr int kSimNoMemory = 1;   // no room, or a sequence too long
constexpr int kSimRanOut = 2;     // fewer than K alignments with a positive score

// Aligns first against second (letters, upper case; the first picks the
// matrix row) with gGapOpenPenalty and gGapExtendPenalty; results get the
// best alignments, best first, the rest stay empty.
int SimAlign(std::string_view first, std::string_view second, AlignmentResults& results);

// The core: k alignments of a and b (letter indices 0..22 of the matrix
// alphabet) under score[x][y] and gap costs q + k r.
int SimCore(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int k, const int32_t (&score)[23][23],
            int32_t q, int32_t r, LocalAlignment* results);

// The score of an alignment recomputed from its blocks (pairs scored by
// the table, each gap between blocks charged q + k r per side).
int32_t ScoreBlocks(const std::vector<AlignmentBlock>& blocks, std::string_view first, std::string_view second,
                    const int32_t (&score)[23][23], int32_t q, int32_t r);

// The scoring table SimAlign uses: gSubstitutionMatrix times 10.
void FillSimScores(int32_t (&score)[23][23]);
