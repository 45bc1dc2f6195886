// Loop rebuilding from the loop database: backbone chains of known
// structures ("_loopDB_" in the data folder). The scan looks in every chain
// for a segment whose end residues are as far apart (CA to CA) as the two
// anchors, puts the residue before it (the stem) on the first anchor, turns
// the segment about the anchor's C-CA axis in 15 steps of 24 degrees, and
// keeps every placement whose last residue closes a peptide bond onto the
// second anchor. Each placement is a line of a loop list of the database
// kind ("#Loop", see loop_results.h); a click fetches the fragment again,
// builds it into the layer and scores it.
//
// Database (big-endian): a 16-byte header (a word not read, version 26, the
// number of chain records, the residue count of the longest chain), then per
// chain an 8-byte name (structure code, chain character or "_", NUL), the
// residue count n, a real value, the n one-letter codes padded to a multiple
// of 8 bytes, 12 single-precision reals per residue (N, CA, C and a fourth
// point) and the end marker -1.
//
// + The scan computes its placements apart from the layer: the layer keeps
//   every coordinate, and the anchors are not moved into and out of a local
//   frame (which would round every atom of the layer twice).
// + A record whose residue count is not positive, exceeds the header's
//   longest chain or runs past the end of the file is damaged, as is one
//   without its end marker; a line's stem must lie inside its record and its
//   fragment must be the record's residues.
// + The fragment text of a line is read with its width limited.
// + Distances alone also accept a placement that closes onto the second
//   anchor with a cis or twisted peptide: each line shows the closing omega
//   in its last score column, and the lines whose omega lies more than 30
//   degrees from trans come after the others.
// + Where the loop holds a cysteine bonded to another, each line ends with
//   the S-S distance its fetch leaves (" SS%6.2f", see loop_results.h) and
//   shows the clash count its fetch gives (the scan rebuilds each placement
//   on the side to see them); the lines that break the bond come after
//   those that keep it, and of each kind those that close soundly first
//   (LoopClosure: the scan foresees each fetch's closing peptide), then
//   those with fewer clashes. A list none of whose lines closes soundly
//   says so in its first line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int32_t kLoopDbVersion = 26;
// Rotation step of the placements about the stem axis (24 degrees).
constexpr double kLoopDbRotationStep = 0.41887902047863906;

// One chain record as read.
struct LoopDbChain {
  std::string name;           // code and chain character, 5 characters
  int64_t offset = 0;         // of the record in the file
  float value = 0;            // carried into the result lines
  std::string codes;          // one letter per residue
  std::vector<double> points; // 12 per residue: N, CA, C, fourth point
};

// The database open for reading, its header checked.
struct LoopDb {
  std::FILE* file = nullptr;
  int64_t size = 0;
  int32_t version = 0;
  int32_t count = 0;
  int32_t longest = 0;
  ~LoopDb();
};

enum class LoopDbStatus { kOk, kMissing, kBadVersion, kDamaged };
// Opens path and reads the header.
LoopDbStatus OpenLoopDb(const std::string& path, LoopDb& db);
// Reads the record at offset; kDamaged when it does not hold together.
LoopDbStatus ReadLoopDbChain(LoopDb& db, int64_t offset, LoopDbChain& chain, int64_t& next);

// The scan between anchors start and start + length of the layer; the
// candidates go to a new result file (path in gPath, count in gLoopsFound).
// 0 when it ran, 1 when refused (after an alert). The layer is not changed.
int SearchLoopDb(int layer, int start, int length);

// Builds the database fragment of a list line (lineStart: its first byte in
// file) into the loop layer and scores it, writing the scores after the
// "!" when the line had none. 0 when applied, 1 when refused (after an
// alert, the layer and the file unchanged).
int FetchLoopFromDb(std::FILE* file, int64_t lineStart, const std::string& text);
