// Loop result files: the lists of candidates the loop builders write and
// the program opens in a text window. A click on a line builds that
// candidate into the layer, rebuilds its oxygens and side chains, scores it
// and writes the scores into the line, so the file becomes a table of
// evaluated loops.
//
// Header (both kinds), lines 1 to 6: "#LOOP %9lu. talma 260" ("#Loop" for
// the database kind; a list none of whose lines closes soundly says so
// after the version), two state lines, the one-letter codes of the loop
// groups, "%d %d" (first loop group + 1 and its residue number), "%6.3f"
// (the distance of the anchors' CAs). The phi/psi kind then holds the
// search's library (26 lines) and candidate lines
// "%6.2f %8.2f %8.2f!%5d%13.2f%9.2f%9.3f " followed by "%2d " per position
// (the closure's C-N and junction angles less their ideal values, the
// scores, the pair indices).
// The last score column ("%9.3f") of the lines of both kinds holds the
// omega of the peptide that closes the loop onto the second anchor. When the
// loop holds a cysteine bonded to another, the line ends in " SS%6.2f": the
// SG-SG distance of that bond in the loop the click builds (the longest
// when there are several), and its clash column already holds the clash
// count of that loop: the builder rebuilds each candidate on the side to
// see them.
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
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "build/loop_search.h"
#include "model/hydrogen_edits.h"
#include "model/point.h"
#include "model/records.h"
#include "model/spatial_grid.h"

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
// The first line of a list of that kind holding count candidates, with its
// line end: a list none of whose lines closes soundly (LoopClosure) says so
// after the version.
std::string LoopFileFirstLine(int kind, unsigned long count, bool someLineSound);
// What the first line of a list says after its version ("" when nothing).
std::string LoopFileNote(const std::string& firstLine);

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
// the partner's too, to where the S-S bond needs it (2.04 A, C-S-S angles
// near 104 degrees). A partner outside the range starts from the SG it had
// before the range's first rebuild and is only turned where its SG clashes
// with no atom; when the new backbone allows no bond so, the partner keeps
// that SG, and the cysteine's SG is kept from pairing with it at a false
// distance. The result depends on the backbone alone, not on what an
// earlier rebuild of the range left.
// The hydrogens of the table on groups [start, end), and on a partner
// outside the range, follow their carriers from the groups as they are now;
// a bonded sulfur keeps none, and a cysteine the rebuild leaves free keeps
// its own (ThiolHydrogens).
void RebuildLoopSideChains(int layer, int start, int end);
// The same, the hydrogens following their carriers from a snapshot taken
// before the command moved anything (groups [start, end) and the anchors):
// those of the table and the force field's in the groups' slots alike. A
// side chain the rotamer library has nothing for (a modified residue's)
// keeps its place on its backbone, carried from the snapshot's N, CA and C
// to the new ones.
void RebuildLoopSideChains(int layer, int start, int end, const CarrierSnapshot& before);

// Sulfurs at most this far apart are bonded (FindDisulfides' first pass
// with the default setting); a candidate whose S-S distance is longer
// breaks the bond.
constexpr double kBondedSulfurs = 2.2;
// The N, CA and C a candidate gives group g of the rebuilt range; false
// when it keeps the layer's own.
using LoopBackbone = std::function<bool(int g, Point3& n, Point3& ca, Point3& c)>;
// The heavy atoms a turning sulfur must keep clear of (closer than limit is
// a clash); an empty room allows every place.
struct SulfurRoom {
  std::vector<Point3> atoms;
  double limit = 0;
  bool Allows(const Point3& sg) const {
    const double l2 = limit * limit;
    for (const Point3& a : atoms)
      if (DistanceSquared(a, sg) < l2) return false;
    return true;
  }
};

// The disulfides of the cysteines of groups [start, end) of a layer (as
// RebuildLoopSideChains keeps them) and what a candidate's backbone does to
// them.
class LoopBridges {
 public:
  LoopBridges(int layer, int start, int end);
  bool empty() const { return bridges_.empty(); }
  // Whether the backbone is likely to keep every disulfide: a quick look
  // from the backbone alone (a cysteine of the range foreseen with its CB
  // where the loop search puts it, its SG at the usual length and angle,
  // both sulfurs turning, a partner outside clear of the atoms outside the
  // range), for choosing among the closures of a search.
  bool Keeps(const LoopBackbone& backbone) const;

 private:
  struct Bridge {
    int cysteine = -1, partner = -1;
    bool partnerInside = false;
    Point3 n, ca, cb, sg;  // of a partner outside the range
    SulfurRoom room;       // the atoms outside the range its SG keeps clear of
  };
  int layer_ = -1, start_ = 0, end_ = 0;
  std::vector<Bridge> bridges_;
};
// The S-S distance of the range's disulfides in the layer now (the
// longest), -1 when the last rebuild was of another range or found none.
double MeasureLoopBridges(int layer, int start, int end);
// The field " SS%6.2f" of a distance, "" for a negative one.
std::string LoopBridgeField(double distance);
// The distance of a line's field, -1 when it has none.
double ReadLoopBridgeField(const std::string& line);
// Rewrites the field of the line starting at lineStart in the file; false
// when the line has none or it could not be written.
bool WriteLoopBridgeField(std::FILE* file, int64_t lineStart, const std::string& text, double distance);
// Energies as the score columns of a list line hold them: the force-field
// energy (13 columns; not finite or huge: kHugeLoopEnergy) and the
// threading energy (9 columns).
float LoopEnergyForFile(double value);
float LoopThreadingForFile(double value);

// Replaces the layer's H-bond table by its close CA-CB (CA-CA for glycine)
// contacts, at most 1024; returns their number.
int BuildClashList(int layer);
// The same contacts for a layer whose residues of groups [start, end) move
// between calls: the contacts among the residues outside the range are
// found once, when made, and the layer must keep those in place.
class BackboneContacts {
 public:
  BackboneContacts(int layer, int start, int end);
  // BuildClashList of the layer as it stands.
  int Fill() const;

 private:
  struct Contact {
    int group;
    double distance;
  };
  int layer_ = -1, start_ = 0, end_ = 0;
  std::vector<int> outside_;                  // residues outside the range with a CA, in order
  SpatialGrid grid_;                          // their CAs
  std::vector<std::vector<Contact>> fixed_;   // of each: the residues outside near its point, in order
};

// The clashes of the atoms a rebuild of groups [start, end) moves: every
// heavy atom of the range but the first anchor's N and CA (which stay; its
// C turns with its phi), the sulfurs outside the range the last rebuild
// turned for a bond, and, in a layer that has its own hydrogens, the
// hydrogens of its table that stand on those (MovedHydrogen) or turn with
// such a sulfur (those on its group's CB and beyond), each against every
// other atom of the layer. Two heavy atoms clash closer than the clash
// distance gHBondMinDist (the layer's clash search and the rotamer choice
// use it too; 2.195 A by default), or closer than 2.9 A for a
// sulfur turned for a bond (the shortest contacts of a sulfur in refined
// structures are about 3.2 A); a pair with a hydrogen closer than that
// distance scaled by the two atoms' radii (a hydrogen and a carbon 1.81 A,
// two hydrogens 1.42 A), a polar hydrogen and an N or O acceptor closer
// than the H-bond minimum gHBondMinDistH, and a hydrogen and any heavy
// atom closer than kHydrogenContact (1.5 A) in any case. Atoms at most
// three bonds apart, in one residue (by its chemistry) or through the
// links between groups, clash only closer than their bonds allow
// (ClosestBondedApproach), so that no pair of a sound structure counts,
// and no pair closer than bonded atoms passes; two atoms of one residue
// farther apart along its bonds clash like any others. The atoms no
// rebuild of the range moves are put on a grid once, when the counter is
// made; the layer must keep them in place.
class LoopContacts {
 public:
  LoopContacts(int layer, int start, int end);
  // The clashes in the layer as it stands; each is appended to records
  // (when given) as a clash record, the moved atom first, a hydrogen of
  // the table by its entry (a pair of two such hydrogens, which a record
  // cannot name, is counted without one).
  int Count(std::vector<HBondRecord>* records = nullptr) const;
  // The range's close CA-CB contacts (BuildClashList), made with it.
  const BackboneContacts& backbone() const { return backbone_; }

 private:
  // An atom of a clash: a group's atom, or a hydrogen of the table (by its
  // carrier); a path of bonds to another starts from the carrier.
  struct Contact {
    int group = -1, atom = -1;              // the group it belongs to; its atom there (-1: a table hydrogen)
    int carrierGroup = -1, carrierAtom = -1;  // the heavy atom it is (or stands on)
    int table = -1;                         // a table hydrogen's entry (when it was taken)
    char name[5] = {};                      // a table hydrogen's name, to find its entry again
    bool hydrogen = false, bondSulfur = false;
    int element = 0;
    Point3 at;
  };
  Contact HeavyContact(int g, int at) const;
  Contact TableContact(size_t index) const;
  double PlainLimit(const Contact& a, const Contact& b) const;
  bool Clash(const Contact& a, const Contact& b, double d2, bool bondSulfur) const;
  // A table hydrogen outside the range as the grid holds it: group, carrier
  // atom and name.
  using TableKey = std::tuple<int, int, std::string>;
  static TableKey KeyOf(const PolarHydrogen& h);
  int layer_ = -1, start_ = 0, end_ = 0;
  bool hydrogens_ = false;  // the layer has its own hydrogens
  SpatialGrid grid_;
  std::vector<Contact> fixed_;  // of each grid point
  // The table hydrogens outside the range the grid holds, sorted: one the
  // table gained since (the thiol hydrogen of a partner the rebuild freed)
  // counts as moved.
  std::vector<TableKey> fixedTable_;
  BackboneContacts backbone_;
};
// Replaces the layer's H-bond table by the clash records of a rebuilt
// range: its close CA-CB contacts (BuildClashList), then the clashes of
// the atoms the rebuild moved (LoopContacts; contacts, when given, made for
// the same range), at most 1024 records in all. Returns the number of
// clashes, those beyond the table's room included: the clash column of a
// loop list and gLoopClashScore.
int BuildLoopClashList(int layer, int start, int end, const LoopContacts* contacts = nullptr);

// What a click on a candidate's line gives, seen before any click: for each
// candidate, putBackbone puts its backbone into the layer as its click
// does, the side chains are rebuilt as the click rebuilds them, the S-S
// distance of the range's disulfides and the clashes of the loop
// (BuildLoopClashList) are measured, and the layer and the loop state are
// given back as they were. Made once per list; the layer must not change
// outside the range between its foresights.
class LoopForesight {
 public:
  LoopForesight(int layer, int start, int end);
  struct Result {
    double bridge = -1;   // the longest S-S distance of the range's disulfides (-1: none)
    int clashes = 0;      // the clash column the click fills in
    LoopClosure closure;  // of the peptide onto the second anchor
  };
  Result Foresee(const std::function<void()>& putBackbone) const;
  // The same for lines 0 to count - 1, putBackbone(k) putting line k's.
  std::vector<Result> ForeseeAll(size_t count, const std::function<void(size_t)>& putBackbone) const;

 private:
  int layer_ = -1, start_ = 0, end_ = 0;
  std::vector<int> partners_;
  LoopContacts contacts_;
};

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

// What building and scoring loop candidates changes, kept to be given back:
// the atoms of the layer's groups (of groups [first, end) alone, for a
// range), their flags (of a range, its secondary structure and disulfide
// marks) and disulfide partners, the hydrogens of the table on them (and on
// the backbone of the groups on either side of a range) and, for the whole layer, its
// H-bond table, flags, changed mark and the scores of the candidate applied
// last. The force field's hydrogen slots come back where the energy
// preparation of a scored candidate has not renewed them (its atom types
// are not kept). Two uses: a sort of a loop list scores every unscored
// candidate and then gives the model back as the user left it, and each
// click on a line builds its loop from the range as it stood before the
// search (KeepLoopOrigin).
class LoopModelState {
 public:
  // False when the layer is not loaded (nothing kept).
  bool Take(int layer, int first = 0, int end = -1);
  // False (nothing changed) when the layer no longer has the groups it had
  // (for the whole layer, a group added or removed; a kept group of other
  // residue, number or atom count). A range's carriers none of whose
  // hydrogens were kept (the layer got them later: Add Hydrogens after a
  // loop search) keep the hydrogens they have, which follow them back
  // (FollowCarriers).
  bool Restore();
  bool Holds(int layer, int first, int end) const { return layer_ == layer && first_ == first && end_ == end; }
  // Where the range kept at index `taken` of the layer stands now, -1 when
  // no such range is kept.
  int FollowedFrom(int layer, int taken) const { return layer_ == layer && !whole_ && taken_ == taken ? first_ : -1; }
  // Follows a change of the layer's group indices (old group g is now
  // newIndex[g], -1 when it went): a kept range whose groups all stay, side
  // by side, follows them; otherwise, and for the whole layer, nothing is
  // kept any more.
  void FollowGroups(int layer, const std::vector<int>& newIndex);
  // False when [first, end) of the layer is the range kept and its first
  // residue, the anchor whose phi and psi a line gives, is now of another
  // type than the search saw (a mutation since).
  bool FirstAnchorAsKept(int layer, int first, int end) const;
  // Whether the atoms the range is bonded to outside it (the C before it,
  // the N, CA and C of the group after it) stand where they stood when
  // taken, and the first anchor has a previous C to turn its phi from
  // exactly when it had one then (true when not kept).
  bool AnchorsStandAsKept(int layer, int first, int end) const;

 private:
  // Whether [first, end) of the loaded layer is the range kept.
  bool KeepsRange(int layer, int first, int end) const;

  int layer_ = -1, first_ = 0, end_ = 0;
  int taken_ = -1;  // first_ as it was taken, before any groups moved it
  bool previousC_ = false;  // the first group had a previous C (HasPreviousC)
  bool whole_ = false;
  struct Group {
    char code = 0, chain = 0;
    char resNumText[6] = {};
    int32_t atomCount = 0;
    uint32_t flags = 0;
    int32_t disulfidePartner = 0;
    std::vector<double> coords;
  };
  std::vector<Group> groups_;
  int groupCount_ = 0;
  std::vector<HBondRecord> hbonds_;
  std::vector<PolarHydrogen> hydrogens_;
  // The heavy atoms of the groups before and after a range as it was
  // taken: their backbone's hydrogens come back only to atoms still there.
  std::vector<double> beside_[2];
  uint32_t flags_ = 0;
  uint8_t unsaved_ = 0;
  uint64_t changeMarks_ = 0;
  LoopScores scores_;
};
// The range of a loop list as it stood before the search that made it (or
// before the first click on a list opened from a file): each click puts it
// back before building its candidate, so that a line gives the loop its
// search foresaw whatever was clicked before.
void KeepLoopOrigin(int layer, int start, int end);
void PutBackLoopOrigin(int layer, int start, int end);
// The hydrogens around a clicked loop. A click, once it counted the
// clashes its line foresaw, gives the residues within reach of what it
// changed (LoopClickGroups: the range, its anchors and the partners of its
// bonded cysteines, taken as PutBackLoopOrigin left them) the hydrogens
// Add Hydrogens gives the new loop (PlaceHydrogensAroundLoop); the next
// click's PutBackLoopOrigin gives those back as they were, on residues
// that did not change since, so that it starts from the model its line was
// foreseen on.
class HeavyAtomsBefore;
std::vector<int> LoopClickGroups(int layer, int start, int end);
void PlaceHydrogensAroundLoop(int layer, const HeavyAtomsBefore& origin);
// The kept range follows groups inserted or removed before it.
void FollowLoopOriginGroups(int layer, const std::vector<int>& newIndex);
// Where the kept range taken at index `start` of the layer stands now, -1
// when none was.
int FollowedLoopOriginStart(int layer, int start);
// False when the range [start, end) of the layer is the one kept and an
// atom its loops close on outside it (the C before it, the N, CA and C of
// the group after it) stands elsewhere than when it was kept.
bool LoopAnchorsStandAsKept(int layer, int start, int end);
// False when the range [start, end) of the layer is the one kept and its
// first anchor is now of another residue type: the pair a line gives it
// is one of the old type's pairs.
bool LoopFirstAnchorAsKept(int layer, int start, int end);
// Applies one candidate line of a list of that kind (3 the phi/psi kind, 4
// the database kind; text starts at byte lineStart of the list's file) to
// the model and scores it (its scores are written into the line when it had
// none).
void ApplyLoopListLine(int kind, std::FILE* file, int64_t lineStart, const std::string& text);

// The value written for an energy that is not finite or too large.
constexpr float kHugeLoopEnergy = 999999872.0f;
