// Loop rebuilding by phi/psi enumeration. Between two anchor residues of a
// layer the search tries, depth first, the phi/psi pairs a small library
// offers for each residue's letter, prunes every partial chain that can no
// longer reach the far anchor or that clashes twice with the loop's
// surroundings, and keeps per combination of the earlier positions the
// closure of best geometry. The candidates go to a loop result file
// ("_loops_N" in the temporary folder, see loop_results.h), one line each.
//
// The library files ("tinyloop.txt", "smalloop.txt", "initloop.txt" in the
// data folder) have a first line starting "#INIT_LOOP", then one line per
// letter 'A' to 'Z': the letter, a blank, the pair count, and from column 7
// (0-based) 12 characters per pair, phi and psi in 6 each.
//
// + A letter line with a count above 25 keeps 25 pairs; a count beyond the
//   pairs the line holds, or a pair that does not read as two numbers, cuts
//   the letter's list there. A missing or unreadable file, or a first line
//   without "#INIT_LOOP", gives the built-in library.
// + The environment lists grow with the loop's surroundings instead of
//   stopping at 1024 points.
// + The loop groups get their own coordinates back after the search: the
//   trials leave no half-built loop in the layer (the result list rebuilds
//   the candidates).
// + A segment whose groups lack backbone atoms, or whose anchors have no
//   position, is refused with an alert instead of being built from garbage.
// + The closure test measures distances only, and distances alone also
//   accept a loop that ends in a cis or twisted peptide. Of a branch's
//   closures the best near-trans one (omega within 30 degrees of 180) wins
//   over any twisted one; each line shows its closing omega in the last
//   score column, and the lines of twisted closures come after the others.
// + The best closure of a branch is the one nearest the ideal peptide (its
//   C-N length and both junction angles, LoopClosure), not the one with the
//   smallest sum of the three squared closure distances, which favours the
//   most squeezed junction the test lets through.
// + Where the loop holds a cysteine bonded to another, a branch's closure
//   likely to keep the bond (by turning the sulfurs, see loop_results.h)
//   wins over any that breaks it; each line ends with the S-S distance its
//   click leaves.
// + Every line shows the clash count its click gives, and the junction
//   angles of its closure beside the C-N: once the search is over, each
//   line's loop is rebuilt on the side from the model as it stood before
//   the search, as its click builds it. The lines that break a bond come
//   after those that keep it, twisted closures after the others, and of
//   each kind those that close soundly first, then those with fewer
//   clashes. A list none of whose lines closes soundly says so in its
//   first line.
// + The first anchor of a chain's first residue has no previous C: its phi
//   stays as it is, in the search and in the click alike.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/point.h"

struct LayerRecord;

constexpr int kMaxLoopPairs = 25;
// Positions (groups from the first anchor up to the second, excluded) one
// search can rebuild.
constexpr int kMaxLoopPositions = 20;
constexpr int kMaxLoopLength = 19;
// Candidates the search keeps when it fills a candidate array.
constexpr int kMaxLoopCandidates = 500;

struct PhiPsiPairs {
  uint16_t count = 0;
  std::array<double, kMaxLoopPairs> phi{};
  std::array<double, kMaxLoopPairs> psi{};
};
// The library in use, 'A' to 'Z'.
extern std::array<PhiPsiPairs, 26> gPhiPsiLibrary;

// The loop search's state; the result lists read and set it too.
extern int32_t gLoopStart;          // group index of the first anchor
extern int32_t gLoopLength;         // groups from the first anchor to the second
extern int32_t gLoopResultCounter;  // result files made so far ("_loops_N")
extern int64_t gLoopSearchBranches; // phi/psi pairs the last search tried
extern double gLoopForesightSeconds; // wall time the last search spent foreseeing its lines
// (the layer is gLoopSearchLayer and the candidate count gLoopsFound,
// model/state.h)

// One candidate as the pair index of each position.
using LoopCandidate = std::array<uint16_t, kMaxLoopPositions>;

// The built-in library.
void SetDefaultPhiPsiLibrary();
// Reads one letter's line of a library ("%c %d", pairs from column 7) into
// pairs; false when the line does not start with a letter and a count (the
// letter then has no pairs). Pairs beyond the line or unreadable cut the list.
bool ReadPhiPsiLetterLine(const std::string& line, PhiPsiPairs& pairs);
// Reads a whole library text; false (library unchanged) when its first line
// does not start with "#INIT_LOOP".
bool ReadPhiPsiLibraryText(const std::string& text);
// The library for a loop of that length: tinyloop.txt up to 5 positions,
// smalloop.txt 6 to 8, initloop.txt from 9; the built-in one when the file
// cannot be used.
void LoadPhiPsiLibrary(int length);

// Places N, CA, C and CB of a group after the previous group (standard
// peptide geometry, psi(previous) -40, phi -65) and links the two groups.
void BuildResidueBackbone(int layer, int group);
// Turns phi (kind 0, about N->CA) or psi (kind 1, about CA->C) of the group
// by minus angle (radians), moving N, CA, C and CB of the groups up to
// end - 1 only.
void SetBackboneTorsion(int layer, int group, int end, int kind, double angle);

// Whether the first anchor has a previous residue's C to measure its phi
// from: a chain's first residue has none (the group before it is the
// chain's HHT pseudo-group, the OXT group or last residue of another
// chain, or a HET group), and its phi stays as it is, in the search and in
// the click alike.
bool HasPreviousC(const LayerRecord& L, int g);

// The loop a click on a candidate's line builds: groups start + 1 to end - 1
// get the backbone BuildResidueBackbone gives them, then phi and psi of
// groups start to end - 1 turn to the library pairs of the candidate (its
// pair index per position; the phi of start only where it has a previous
// C), moving only groups up to end - 1.
void BuildCandidateBackbone(int layer, int start, int end, const int* indices);

// The search between anchors start and start + length of the layer. With
// candidates null the candidates go to a new result file whose path is left
// in gPath and their number in gLoopsFound; otherwise each candidate is
// appended there (at most kMaxLoopCandidates). 0 when the search ran, 1 when
// it was refused (after an alert).
int BuildLoopsByPhiPsi(int layer, int start, int length, std::vector<LoopCandidate>* candidates = nullptr);

// The clash column of a line not foreseen (a list a search of an earlier
// version wrote): a click on the line, or sorting the list by a score,
// fills it in.
constexpr int kLoopClashesNotForeseen = -1;

// A closing peptide more than this many degrees from trans (180) is twisted:
// both loop builders list such candidates after the others.
constexpr double kTwistedOmegaLimit = 30.0;
// Omega of the peptide bond that closes a loop onto its second anchor: the
// dihedral CA(last) - C(last) - N(anchor) - CA(anchor), degrees.
double ClosingOmega(const Point3& lastCA, const Point3& lastC, const Point3& anchorN, const Point3& anchorCA);
// Whether omega (degrees) lies within kTwistedOmegaLimit of trans.
bool OmegaNearTrans(double omega);

// How a loop closes onto its second anchor: the C - N length of the closing
// peptide, its two junction angles, CA - C - N and C - N - CA, and its omega
// (A, degrees). A line's columns hold the first three less their ideal
// values (1.335, 116.6, 121.9). The closure is sound within 0.05 A and 10
// degrees of them with a near-trans omega: a peptide a modeller can keep.
// Its cost weighs each deviation of length and angles by that tolerance
// (squared and summed; 0 for the ideal peptide, at most 3 for a sound one).
struct LoopClosure {
  double cn = 0, caCN = 0, cNCA = 0, omega = 180;
  bool Sound() const;
  double Cost() const;
};
constexpr double kIdealPeptideCN = 1.335, kIdealCACN = 116.6, kIdealCNCA = 121.9;
constexpr double kClosureLengthTolerance = 0.05, kClosureAngleTolerance = 10.0;
LoopClosure MeasureLoopClosure(const Point3& lastCA, const Point3& lastC, const Point3& anchorN, const Point3& anchorCA);
// The order of two lines of one kind: a sound closure first, then fewer
// clashes, then the closure of lower cost.
bool LoopLineRanksBefore(const LoopClosure& a, int clashesA, const LoopClosure& b, int clashesB);

// The text of a search's candidate line: the closure's C-N and junction
// angles less their ideal values, the clash count foreseen
// (kLoopClashesNotForeseen when it is not) and zero scores, the closing
// omega (degrees, in the last score column), the pair indices and, for a
// bridge distance of 0 or more, its field (LoopBridgeField).
std::string FormatLoopCandidateLine(const LoopClosure& closure, const LoopCandidate& indices, int length, double omega,
                                    double bridge = -1, int clashes = 0);
