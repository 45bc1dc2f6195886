// The state of one structure-file load, shared by the PDB record parser, the
// residue builders, the HET-group reader, the own-record reader and the
// raw-sequence reader. Reset at the start of every LoadLayerFile; nothing
// outside these readers includes this header.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/pdb_columns.h"
#include "model/records.h"
#include "model/text_stream.h"
#include "toolbox/values.h"

// One atom of the residue being staged.
struct StagedAtom {
  double position[3];
  char name[5];
  int bfactor;
  int occupancy;
  char insertion;
  char chain;
  char altLoc;
};

// The atoms of one residue are gathered here before its group is built.
constexpr int kStagingCapacity = 75;

// An atom serial of the file and where its atom went: the group and, for HET
// groups (which keep the file's atom order), the atom index; -1 for template
// groups, whose atoms are reordered, which keep the atom's name instead.
struct SerialEntry {
  int serial;
  int group;
  int atom;
  char name[4] = {0, 0, 0, 0};  // columns 13-16 of a template group's atom
};

struct LoaderState {
  int layer = 0;
  std::FILE* log = nullptr;
  int layerOrdinal = 0;

  // The file's text, read as a stream, and the current line. `next` is the
  // offset of the line after the current one; `atEnd` is set once no line
  // is left.
  TextStream* stream = nullptr;
  size_t lineStart = 0;
  size_t next = 0;
  std::string_view line;
  long lineNumber = 0;  // of the current line in the file, from 1
  bool atEnd = false;
  long fileSize = 0;
  // The current line parsed as an atom line, valid while pendingLine is the
  // current line's offset.
  ParsedAtom pending;
  size_t pendingLine = static_cast<size_t>(-1);

  // The residue being staged.
  char resName[4] = "   ";
  char resNum[5] = "    ";
  char chain = ' ';
  char insertion = ' ';
  int firstSerial = 0;
  StagedAtom staging[kStagingCapacity];
  int stagedCount = 0;
  int overlongResidues = 0;  // residues whose extra atom lines were dropped
  int unreadablePositions = 0;  // atom lines skipped for a coordinate that is no number
  int incompleteBackbones = 0;  // residues skipped for want of their backbone atoms
  long atomRecords = 0;         // ATOM and HETATM lines read
  // Atoms of alternate conformers after the first, left out, and the
  // residues they belong to ("LYS 13 A"), in file order, each once.
  int alternateAtomsLeftOut = 0;
  std::vector<std::string> alternateResidues;
  long atomLines = 0;           // every ATOM and HETATM line passed over
  long hydrogenLines = 0;       // of those, hydrogen atoms
  int solventLeftOut = 0;       // solvent groups the loading settings left out
  bool leftJustifiedNames = false;
  bool quietMissing = false;  // an atom the residue need not have: no "Missing Atom" line

  // HET groups of this file and what went wrong with them.
  std::vector<int> hetList;
  int unknownAsHet = 0;
  int ignoredConect = 0;
  int crowdedGroups = 0;     // HET groups too dense to bond by distance
  bool hydrogensDropped = false;
  int hydrogensLeftOut = 0;  // hydrogens of side-chain atoms the file lacks that no atom carries
  bool hydrogenTableFailed = false;

  // Every atom serial read, for CONECT records; sorted on first use.
  std::vector<SerialEntry> serials;
  bool serialsSorted = true;
  // Bond sets of HET groups with many bonds, so that duplicate checks stay
  // cheap; built on demand.
  std::unordered_map<int, std::unordered_set<uint64_t>> bondSets;

  // For each group written to a layer file, in file order: the group it
  // became here, or -1 when it was not loaded (solvent ignored, residue
  // dropped). The own records address groups by this order.
  std::vector<int> fileGroups;

  // Residues whose carbonyl oxygen was missing from the file: placed again
  // in the peptide plane once the next residue's N is known.
  std::vector<const GroupRecord*> rebuiltCarbonyls;

  // Backbone breaks the user made (TALMAk records): chain, number text and
  // insertion code of the residue after each break. The chain links found
  // by distance are taken back there once the layer is complete.
  struct UserBreak {
    char chain = ' ';
    std::string number;
    char insertion = ' ';
    int ordinal = 0;  // which residue of that id (1 the first); 0 every one
  };
  std::vector<UserBreak> userBreaks;

  // Links the model kept between consecutive residues that the loader does
  // not make by distance and chain (TALMAj records): the place of the
  // residue after the link among the groups of fileGroups (from 1), the
  // residues before and after it as chain, number text (its blanks left
  // out, as the groups keep it) and insertion code, the record's line, and
  // what makes a record unreadable (empty when it reads).
  struct RecordedLink {
    long place = 0;
    char beforeChain = ' ', afterChain = ' ';
    std::string beforeNumber, afterNumber;
    char beforeInsertion = ' ', afterInsertion = ' ';
    long line = 0;
    std::string fault;
  };
  std::vector<RecordedLink> recordedLinks;

  // Running bounding box of every atom read.
  double boxMin[3] = {1e7, 1e7, 1e7};
  double boxMax[3] = {-1e7, -1e7, -1e7};

  // Template-database files shift their atoms by the CENMAT record.
  double cenmat[3] = {0, 0, 0};
  bool cenmatOn = false;
  // Placement of a TALMAm block: matrix and translation.
  double placement[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double placementShift[3] = {0, 0, 0};

  bool viewsRead = false;
  bool nextLayer = false;
  size_t nextOffset = 0;
  long nextLineNumber = 0;  // the number of the line that ends at nextOffset

  // The program's own cell records of this layer: where each began (line
  // number, 0 when not read), and what the first damaged one is, for the
  // layer's one note.
  long frameLine = 0;      // TALMAT
  long cellLine = 0;       // TALMAU
  long cellMoveLine = 0;   // TALMAW
  std::string ownRecordDamage;

  int32_t defaultColor = 0;  // colour index of new groups: the background's

  // Progress box deadline in ticks (60 a second).
  long deadline = 0;
};

extern LoaderState gLoad;

// Line access over the file's text. ReadLoadLine makes the next line current
// and returns false (and sets atEnd) when there is none.
bool ReadLoadLine();

// Ticks since an arbitrary start, 60 a second.
long LoaderTicks();
// Shows the progress box when the deadline has passed (message number, the
// file size, the current offset); returns 1 when the user cancelled.
int PollLoadProgress(int message, long total, long done);

// Widens the running bounding box by a point; atoms without a position do
// not count.
void ExtendLoadBox(const double* p);

// The colour index of a colour as the 3D view stores it.
int32_t LoaderColorIndex(const RGBColor& color);

// Records where the atoms of a file serial went.
void RecordSerial(int serial, int group, int atom, const char* name = nullptr);
// Counts an atom of a further alternate conformer that the load leaves out,
// for the layer's note.
void LeaveOutAlternateAtom(const ParsedAtom& atom);

// A line of the loading log, when one is open.
void LogLoadLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The group and atom-record array of a new group appended to the load's
// layer; returns its index.
int AppendLoadGroup();

// The amino-acid index of a 3-character residue name, -1 when none (the
// dictionary's lookup, without measuring the names each time).
int AminoAcidOfName(const char* resName);
// The element of a one-letter symbol (cached LookupElement(c, ' ')).
int ElementOfLetter(char c);
