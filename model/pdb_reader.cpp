// The layer loader: reads PDB records (wwPDB format 3.3) into one layer and
// completes it. Known records: ATOM, HETATM, CONECT, ENDMDL, END, CRYST1,
// AUTHOR/REMARK (the program's own header line), the template-database
// records QRPDB, NOTHIN and CENMAT, "#PATHWAY", "#fract" blocks of
// fractional coordinates and the program's own TALMA records; every other
// record is passed over. Residues are staged atom by atom and built by the
// residue templates; unknown residues become HET groups; after the records
// come hydrogens bound to their carriers, HET bonds from CONECT or distance,
// side chains rebuilt from the rotamer library, chain links, placement and
// the bounding box. A multi-model file or a project file is read one layer
// per call, the caller resuming at the offset handed back.
//
// Beyond a plain PDB reader, and where it departs from the classic loader:
// + the file is read as a stream (gzip inflated as it is read), so memory
//   holds the layer built and a small window of the text, never the whole
//   file; a truncated or corrupt gzip file, a directory, an unreadable file
//   or binary data is refused with an alert, and a load over a second shows
//   the progress box with its Cancel;
// + residue numbers keep column 23 and their sign, insertion codes are kept
//   on the group, so 100 and 100A stay two residues (HET groups too);
// + ANISOU, SIGATM and SIGUIJ lines inside a residue do not split it;
// + a residue of more than 75 atom lines keeps the first 75 and the load
//   notes how many residues were cut; alternate conformers after the first
//   of an atom name are not staged, and the load notes how many atoms were
//   left out so and in which residues;
// + a template-database residue too short to be read as glycine is skipped
//   with an alert instead of ending the program;
// + ACE caps given as ATOM lines are skipped without counting as unknown,
//   and said in the loading log;
// + after an ENDMDL a further model is loaded only when atom lines follow,
//   so CONECT or MASTER lines after the last model make no empty layer;
//   models that hold nothing to load are named in one note with the reason
//   (only solvent the settings leave out, only hydrogens, no complete
//   backbone, ...), and a full layer table names the models, or project
//   layers, not loaded; a file of hydrogens alone is refused as such;
// + solvent the loading settings leave out is counted in the loading log;
// + a CRYST1 line sets the current map slot's cell only while that slot
//   holds no map, and never with the placeholder cell 1 x 1 x 1 A of a
//   structure that is no crystal or a cell no crystal can have (an edge of
//   0.01 A, gamma 179.99); the program's own TALMAU record holds
//   the CRYST1 line of a layer saved away from its crystal's frame;
// + the own records that lead to the crystal (TALMAT, TALMAU, TALMAW) are
//   checked whole and together (a TALMAU cell no crystal can have, a
//   TALMAW not centred at the origin as it is written, are damage too); a
//   damaged or missing one gives one note
//   with its line number in the file and leaves the layer without its
//   crystal, so no symmetry copy is built through a part of them;
// + CONECT serials are found through a sorted index of every serial read;
// + a backbone break the user made (TALMAk) stays a break, though its C and
//   N are close enough to be linked by distance;
// + a link the model kept that distance and chain letters do not give
//   (TALMAj: a stretch moved or shaken apart, a part of a chain renamed) is
//   made again, a modified residue's too, when its record still names two
//   consecutive residues that can be linked; a damaged record makes no
//   link and gives one note for the layer. A file without the records
//   (any file from elsewhere) is linked by distance alone, as before;
// + a text can be read aside, into the free slot after the last layer,
//   leaving the session as it was (ReadLayersAside): the debug build reads
//   every file it saves back so.
#include "model/pdb_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include <sys/stat.h>

#include "model/alerts.h"
#include "model/crystal.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/frames.h"
#include "model/geometry.h"
#include "model/group_kinds.h"
#include "model/het_groups.h"
#include "model/layer_geometry.h"
#include "model/load_state.h"
#include "model/map_slots.h"
#include "model/mol_reader.h"
#include "model/number_format.h"
#include "model/own_records.h"
#include "model/progress_clock.h"
#include "model/residue_builder.h"
#include "model/sequence_reader.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "model/text_buffer.h"
#include "model/undo_records.h"
#include "toolbox/cursors.h"
#include "toolbox/events.h"
#include "toolbox/quickdraw.h"

LoaderState gLoad;
int32_t gModelsLoaded = 0;
uint8_t gLoadedOwnFile = 0;
uint8_t gHasRebuiltGroups = 0;

namespace {

// The file being read, kept open while its further layers or models are
// loaded, so that each resumes where the last stopped.
struct OpenStructureFile {
  std::string path;
  long long size = -1;
  long long mtimeNs = -1;
  TextStream stream;
} gOpenFile;

// Models of the current file that held nothing to load, in file order,
// why each held nothing, and the name of the layer they were read for.
enum class EmptyModelReason { kOnlySolvent, kOnlyHydrogens, kNoCompleteBackbone, kUnreadable, kNoAtom };
std::vector<int> gSkippedModels;
std::vector<EmptyModelReason> gSkippedReasons;
std::string gSkippedName;
// A parse result of LoadLayerText alone: the last model was empty.
constexpr int kParseEmptyModel = -1;

void ForgetOpenFile() {
  gOpenFile.path.clear();
  gOpenFile.size = gOpenFile.mtimeNs = -1;
  gOpenFile.stream.Close();
}

bool StatFile(const std::string& path, long long& size, long long& mtimeNs) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  size = static_cast<long long>(st.st_size);
  mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

std::string LayerLabel() {
  const std::string& name = gLayer[gLoad.layer].name;
  return name;
}

bool StartsWith(std::string_view text, const char* prefix) { return text.starts_with(prefix); }

bool SameText(const char* a, const char* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// The first word of the current line compared over the length of `name`.
bool RecordIs(std::string_view word, const char* name) { return word.starts_with(name); }

void ApplyCenmat(ParsedAtom& atom) {
  if (!gLoad.cenmatOn) return;
  for (int k = 0; k < 3; ++k) atom.position[k] += gLoad.cenmat[k];
}

// B-factors of 0 or below are stored as 0 and noted in the log.
void CheckBFactor(ParsedAtom& atom) {
  if (atom.bfactor > 0) return;
  LogLoadLine("Unrealistic B-factor: %5.2f for atom %s of %s %s of chain '%c'\n", 0.0, atom.name,
              atom.resName, atom.resNum, atom.chain);
  atom.bfactor = 0;
}

bool SameResidue(const ParsedAtom& atom) {
  return atom.chain == gLoad.chain && atom.insertion == gLoad.insertion &&
         SameText(atom.resName, gLoad.resName, 3) && SameText(atom.resNum, gLoad.resNum, 4);
}

bool IsSolventName(const char* resName) {
  return SameText(resName, "SOL", 3) || SameText(resName, "HOH", 3) || SameText(resName, "WAT", 3);
}

// Adds the parsed atom to the staging buffer. A further alternate conformer
// of an atom name already staged is left out (the template takes the first
// one anyway); a residue that outgrows the buffer keeps its first atoms.
// Its serial is recorded for the group the residue will become.
void StageAtom(const ParsedAtom& atom, bool& overflow) {
  if (atom.altLoc != ' ') {
    for (int i = 0; i < gLoad.stagedCount; ++i)
      if (SameText(gLoad.staging[i].name, atom.name, 4) && gLoad.staging[i].altLoc != atom.altLoc) {
        LeaveOutAlternateAtom(atom);
        return;
      }
  }
  ExtendLoadBox(atom.position);
  RecordSerial(atom.serial, gLayer[gLoad.layer].groupCount(), -1, atom.name);
  if (gLoad.stagedCount >= kStagingCapacity) {
    overflow = true;
    return;
  }
  StagedAtom& s = gLoad.staging[gLoad.stagedCount++];
  std::memcpy(s.position, atom.position, sizeof s.position);
  std::memcpy(s.name, atom.name, 5);
  s.bfactor = atom.bfactor;
  s.occupancy = atom.occupancy;
  s.insertion = atom.insertion;
  s.chain = atom.chain;
  s.altLoc = atom.altLoc;
}

// A residue that made no group takes its serials back.
void DropStagedSerials(size_t mark) {
  if (gLoad.serials.size() > mark) gLoad.serials.resize(mark);
}

// The parsed atom of the current line (parsed once, even when the line that
// ended one residue starts the next).
const ParsedAtom& CurrentAtom() {
  if (gLoad.pendingLine != gLoad.lineStart) {
    if (gLoad.line.size() < 66) gLoad.pending = ParsedAtom();  // short lines leave fields at their defaults
    if (ParseAtomColumns(gLoad.line, gLoad.pending)) {
      ApplyCenmat(gLoad.pending);
      CheckBFactor(gLoad.pending);
    }
    gLoad.pendingLine = gLoad.lineStart;
  }
  return gLoad.pending;
}

int HandleHetLine(ParsedAtom& atom, bool atomLine);

// Makes the next line current, passing over comments and the per-atom
// records that belong to the atom before; 1 at the end of the text.
int NextAtomLine() {
  for (;;) {
    if (!ReadLoadLine()) return 1;
    std::string_view line = gLoad.line;
    if (line.size() >= 2 && (line[0] == '/' || line[0] == 'A' || line[0] == 'S') &&
        (StartsWith(line, "//") || StartsWith(line, "ANISOU") || StartsWith(line, "SIGATM") || StartsWith(line, "SIGUIJ")))
      continue;
    return 0;
  }
}

// An ATOM line: stage the residue and build it by its template.
int HandleAtomLine() {
  ParsedAtom atom = CurrentAtom();
  LayerRecord& L = gLayer[gLoad.layer];
  int aminoAcid = AminoAcidOfName(atom.resName);
  char nucleotide = aminoAcid < 0 ? NucleotideCodeOfName(atom.resName) : 0;
  bool asGlycine = false;
  if (aminoAcid < 0 && !nucleotide) {
    if ((L.flags & kLayerTemplateDb) && !SameText(atom.resName, "ACE", 3)) {
      ShowAlertWithNumber("Unknown Amino-acid replaced by GLY at pos.", L.groupCount());
      asGlycine = true;
    } else {
      ++gLoad.unknownAsHet;
      return HandleHetLine(atom, true);
    }
  }
  std::memcpy(gLoad.resName, atom.resName, 4);
  std::memcpy(gLoad.resNum, atom.resNum, 5);
  gLoad.chain = atom.chain;
  gLoad.insertion = atom.insertion;
  gLoad.firstSerial = atom.serial;
  gLoad.stagedCount = 0;
  const size_t serialMark = gLoad.serials.size();
  bool overflow = false;
  const ParsedAtom* next = &atom;
  for (;;) {
    StageAtom(*next, overflow);
    if (NextAtomLine() == 1) break;
    if (!IsAtomRecord(gLoad.line)) break;
    next = &CurrentAtom();
    if (!SameResidue(*next)) break;
  }
  if (overflow) ++gLoad.overlongResidues;
  int groupsBefore = L.groupCount();
  if (asGlycine) {
    if (gLoad.stagedCount <= 2) {
      std::string number;
      for (char c : std::string_view(gLoad.resNum, 4))
        if (c != ' ') number += c;
      ShowAlert(LayerLabel() + " : the template residue " + std::string(gLoad.resName, 3) + " " + number +
                " has too few atoms to be read as GLY and was skipped.");
      gLoad.fileGroups.push_back(-1);
      DropStagedSerials(serialMark);
      return 0;
    }
    std::memcpy(gLoad.resName, "GLY", 4);
  }
  int result = nucleotide ? BuildNucleotideGroup(nucleotide) : BuildAminoAcidGroup();
  if (result == kBuildOutOfMemory) return kParseOutOfMemory;
  if (L.groupCount() == groupsBefore) DropStagedSerials(serialMark);
  return 0;
}

// A HETATM line, or an ATOM line of a residue the dictionary does not know.
int HandleHetLine(ParsedAtom& atom, bool atomLine) {
  if (atomLine) {
    // These were counted as unknown residues; solvent and caps are not.
    if (IsSolventName(atom.resName) || SameText(atom.resName, "ACE", 3)) --gLoad.unknownAsHet;
  }
  if (SameText(atom.resName, "ACE", 3) || SameText(atom.resName, "OXT", 3)) {
    // Caps and stray terminal oxygens are left out: every line of them. A
    // cap is said, as the residue after it then starts its chain (and the
    // force field gives it an NH3+).
    if (SameText(atom.resName, "ACE", 3))
      LogLoadLine("ACE cap %s of chain '%c' left out: the chain starts at the next residue\n",
                  atom.resNum + std::strspn(atom.resNum, " "),
                  atom.chain);
    BuildHetGroup(atom, false);
    return 0;
  }
  bool solvent = IsSolventName(atom.resName);
  if (solvent && gLoadIgnoreSolvent) {
    BuildHetGroup(atom, false);
    gLoad.fileGroups.push_back(-1);
    ++gLoad.solventLeftOut;
    return 0;
  }
  int n = BuildHetGroup(atom, true);
  if (n == 9999) return kParseOutOfMemory;
  return 0;
}

// Is there an atom line before the next END (or the end of the text) from
// offset `from`?
bool AtomLinesFollow(size_t from) {
  size_t pos = from;
  std::string_view line;
  bool follow = false;
  while (gLoad.stream->Line(pos, line)) {
    std::string_view word = RecordName(line);
    if (word.starts_with("ATOM") || word.starts_with("HETATM")) {
      follow = true;
      break;
    }
    if (word.starts_with("END") && !word.starts_with("ENDMDL")) break;
    // A look this far ahead is not held in memory: let the next layer's
    // load find out.
    if (pos - from > (size_t(16) << 20)) {
      follow = true;
      break;
    }
  }
  // The look ahead may have moved the window: the current line again.
  gLoad.line = gLoad.stream->View(gLoad.lineStart, gLoad.line.size());
  return follow;
}

int HandleEndModel() {
  ++gModelsLoaded;
  bool wantMore;
  if (gModelsLoaded == 1) {
    wantMore = gServices.AskModelsToLoad() == 0 && gModelsToLoad != 0 && gModelsLoaded < gModelsToLoad;
  } else {
    wantMore = gModelsLoaded < gModelsToLoad;
  }
  if (wantMore && AtomLinesFollow(gLoad.next)) {
    gLoad.nextLayer = true;
    gLoad.nextOffset = gLoad.next;
    gLoad.nextLineNumber = gLoad.lineNumber;
  }
  return kParseLayerComplete;
}

void HandleCryst1(std::string_view line) {
  LayerRecord& L = gLayer[gLoad.layer];
  L.cryst1 = std::string(line.substr(0, 73));
  for (char& c : L.cryst1)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  double cell[6];
  if (!ParseCryst1Columns(line, cell)) return;
  if (IsPlaceholderCell(line)) {
    LogLoadLine("CRYST1: the cell 1 x 1 x 1 A is the placeholder of a structure that is no crystal: it gives no symmetry\n");
    return;
  }
  // Nor is a cell no crystal can have drawn or used for copies.
  if (const std::string fault = CrystalCellFault(cell); !fault.empty()) {
    LogLoadLine("CRYST1: no crystal has this cell (%s): it gives no symmetry\n", fault.c_str());
    return;
  }
  if (gCurrentMap >= 0 && gCurrentMap < kMapSlotCount && gMapSlots[gCurrentMap].data.empty())
    std::copy(cell, cell + 6, gMapSlots[gCurrentMap].cell);
}

// A hydrogen by its element column, or without one by its name: "H" or
// "D" in column 14 after a blank or a digit, or a four-character name
// from column 13 that starts with it.
bool IsHydrogenAtomLine(const ParsedAtom& atom) {
  if (atom.element[0]) return (atom.element[0] == 'H' || atom.element[0] == 'D') && atom.element[1] == 0;
  const char* n = atom.name;
  auto hydrogen = [](char c) { return c == 'H' || c == 'D'; };
  if ((n[0] == ' ' || std::isdigit(static_cast<unsigned char>(n[0]))) && hydrogen(n[1])) return true;
  return hydrogen(n[0]) && n[3] != ' ';
}

// Keeps the first damaged own cell record of the layer for its one note.
void OwnRecordDamaged(const char* tag, long line, const std::string& what) {
  if (gLoad.ownRecordDamage.empty())
    gLoad.ownRecordDamage = std::string("the ") + tag + " record at line " + std::to_string(line) + " " + what;
}

// The own cell records hang together: a TALMAU cell is written after the
// layer's TALMAT frame and before its TALMAW move, and a TALMAW move means
// nothing without that cell. A damaged or missing one leaves the layer
// without its crystal, with one note: copies through a part of the chain
// would lie where the crystal has none.
void CheckOwnCellRecords(const std::string& name) {
  LayerRecord& L = gLayer[gLoad.layer];
  const std::string cellLine = std::to_string(gLoad.cellLine);
  std::string& damage = gLoad.ownRecordDamage;
  if (damage.empty() && gLoad.cellLine != 0 && gLoad.frameLine == 0)
    damage = "the TALMAT record, which belongs before the TALMAU record at line " + cellLine + ", is missing";
  if (damage.empty() && gLoad.cellLine != 0 && gLoad.cellMoveLine == 0)
    damage = "the TALMAW record, which belongs after the TALMAU record at line " + cellLine + ", is missing";
  if (gLoad.cellMoveLine != 0 && gLoad.cellLine == 0)
    OwnRecordDamaged("TALMAW", gLoad.cellMoveLine, "has no TALMAU record before it");
  if (gLoad.ownRecordDamage.empty()) return;
  L.cellLost = "the program's own records of its file are damaged: " + gLoad.ownRecordDamage;
  L.cellMoved = false;
  SetIdentityFrame(L.cellMove);
  LogLoadLine("%s\n", gLoad.ownRecordDamage.c_str());
  ShowAlert(name + ": " + gLoad.ownRecordDamage +
            ". The program's own records of this layer are damaged: its crystal cell is not used, and it gives no "
            "symmetry copies.");
}

// The line numbers of a file read in several layers go on from where the
// layer before stopped.
struct LineMark {
  size_t offset = 0;
  long lineNumber = 0;
} gLineMark;

long LineNumberBefore(size_t offset) { return offset != 0 && offset == gLineMark.offset ? gLineMark.lineNumber : 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Load state helpers

bool ReadLoadLine() {
  for (;;) {
    gLoad.stream->Keep(gLoad.next);
    const size_t start = gLoad.next;
    if (gLoad.atEnd || !gLoad.stream->Line(gLoad.next, gLoad.line)) {
      gLoad.atEnd = true;
      gLoad.line = {};
      gLoad.lineStart = gLoad.next;
      return false;
    }
    gLoad.lineStart = start;
    ++gLoad.lineNumber;
    // An atom whose coordinates are no numbers has no place: its line is
    // passed over here, for every reader of atom lines, and noted.
    if (!IsAtomRecord(gLoad.line)) return true;
    const ParsedAtom& atom = CurrentAtom();
    ++gLoad.atomLines;
    if (IsHydrogenAtomLine(atom)) ++gLoad.hydrogenLines;
    if (atom.positionRead) return true;
    ++gLoad.unreadablePositions;
    LogLoadLine("Unreadable coordinates: atom %s of %s %s of chain '%c' was skipped\n", atom.name, atom.resName,
                atom.resNum, atom.chain);
  }
}

void LeaveOutAlternateAtom(const ParsedAtom& atom) {
  ++gLoad.alternateAtomsLeftOut;
  std::string residue = std::string(atom.resName, 3) + " ";
  for (char c : std::string_view(atom.resNum, 4))
    if (c != ' ') residue += c;
  if (atom.insertion != ' ') residue += atom.insertion;
  if (atom.chain != ' ') residue += std::string(" ") + atom.chain;
  std::vector<std::string>& seen = gLoad.alternateResidues;
  if (std::find(seen.begin(), seen.end(), residue) == seen.end()) seen.push_back(residue);
}

long LoaderTicks() { return static_cast<long>(TickCount()); }

int PollLoadProgress(int message, long total, long done) {
  long now = LoaderTicks();
  if (now < gLoad.deadline) return 0;
  gLoad.deadline = now + 30;
  return UpdateProgress(message, total, done);
}

// An atom without a place, or written without one (at 9999.999, which no
// placed atom reaches in the file's columns), leaves the box alone.
void ExtendLoadBox(const double* p) {
  if (IsUnplaced(p[0]) || IsUnplaced(p[1]) || IsUnplaced(p[2]) || p[0] > 9999.98) return;
  for (int k = 0; k < 3; ++k) {
    gLoad.boxMin[k] = std::min(gLoad.boxMin[k], p[k]);
    gLoad.boxMax[k] = std::max(gLoad.boxMax[k], p[k]);
  }
}

int32_t LoaderColorIndex(const RGBColor& color) { return Color2Index(&color); }

void RecordSerial(int serial, int group, int atom, const char* name) {
  if (!gLoad.serials.empty() && gLoad.serials.back().serial > serial) gLoad.serialsSorted = false;
  SerialEntry entry{serial, group, atom};
  if (name) std::memcpy(entry.name, name, sizeof entry.name);
  gLoad.serials.push_back(entry);
}

void LogLoadLine(const char* format, ...) {
  if (!gLoad.log) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(gLoad.log, format, args);
  va_end(args);
}

int AminoAcidOfName(const char* resName) {
  for (int i = 0; i < kAminoAcidCount; ++i)
    if (std::memcmp(resName, AminoAcidTable[i].name, 3) == 0) return i;
  // Force-field names of protonation and bridge states read as the amino
  // acid they are; the group keeps the name the file gave.
  static const char* const kAliases[][2] = {{"CYX", "CYS"}, {"CYM", "CYS"}, {"HID", "HIS"}, {"HIE", "HIS"},
                                            {"HIP", "HIS"}, {"ASH", "ASP"}, {"GLH", "GLU"}, {"LYN", "LYS"}};
  for (const auto& alias : kAliases)
    if (std::memcmp(resName, alias[0], 3) == 0) return AminoAcidOfName(alias[1]);
  return -1;
}

int ElementOfLetter(char c) {
  static int cache[256];
  static bool ready = false;
  if (!ready) {
    for (int k = 0; k < 256; ++k) cache[k] = LookupElement(static_cast<char>(k), ' ');
    ready = true;
  }
  return cache[static_cast<unsigned char>(c)];
}

int AppendLoadGroup() {
  LayerRecord& L = gLayer[gLoad.layer];
  AppendGroup(L);
  return L.groupCount() - 1;
}

// ---------------------------------------------------------------------------
// Record parser

int ParseAtomLine(ParsedAtom& atom) {
  if (NextAtomLine() == 1) return 1;
  if (IsAtomRecord(gLoad.line)) atom = CurrentAtom();
  return 0;
}

int ParsePdbRecords(int earlyProgress) {
  LayerRecord& L = gLayer[gLoad.layer];
  do {
    if (!ReadLoadLine()) return kParseLayerComplete;
  } while (RecordName(gLoad.line).starts_with("//"));
  // A load that takes more than a second shows the progress box (with its
  // Cancel) from then on.
  gLoad.deadline = LoaderTicks() + (earlyProgress ? static_cast<long>(30 * gProgressFirstReport) : 10800);
  unsigned records = 0;
  for (;;) {
    if (gLoad.atEnd) return kParseLayerComplete;
    // The clock is asked every 256 records, not at every line.
    if ((++records & 255) == 0 && PollLoadProgress(5, gLoad.stream->FileSize(), gLoad.stream->FileDone()))
      return kParseCancelled;
    std::string_view word = RecordName(gLoad.line);
    const size_t lineBefore = gLoad.lineStart;
    bool readsOn = false;  // the handler left the next unconsumed line current
    if (RecordIs(word, "ATOM")) {
      ++gLoad.atomRecords;
      int r = HandleAtomLine();
      if (r) return r;
      readsOn = true;
    } else if (RecordIs(word, "HETATM")) {
      ++gLoad.atomRecords;
      ParsedAtom atom = CurrentAtom();
      int r = HandleHetLine(atom, false);
      if (r) return r;
      readsOn = true;
    } else if (RecordIs(word, "CONECT")) {
      if (ParseConectRecord() == 9999) return kParseOutOfMemory;
    } else if (RecordIs(word, "TALMAT")) {
      const long at = gLoad.lineNumber;
      ReferenceFrame frame;
      SetIdentityFrame(frame);
      const std::string fault = ReadCheckedFrameRecords(frame, "TALMAT");
      if (gLoad.frameLine == 0) {
        gLoad.frameLine = at;
        if (fault.empty()) {
          L.frame = frame;
          if (!IsIdentityFrame(L.frame)) L.flags |= kLayerFrameMoved;
        }
      }
      if (!fault.empty()) OwnRecordDamaged("TALMAT", at, fault);
      else if (gLoad.frameLine != at) OwnRecordDamaged("TALMAT", at, "comes a second time");
      readsOn = true;
    } else if (RecordIs(word, "TALMAW")) {
      // The rigid move by which the layer's selected groups took all its
      // atoms out of its crystal cell.
      const long at = gLoad.lineNumber;
      ReferenceFrame move;
      SetIdentityFrame(move);
      std::string fault = ReadCheckedFrameRecords(move, "TALMAW");
      // It is written centred at the origin: any other centre line is one
      // the file changed (its centre and translation lines exchanged).
      for (int k = 0; k < 3 && fault.empty(); ++k)
        if (!(std::fabs(move.m[3][k]) <= 1e-6)) fault = "has a centre line other than 0 0 0, with which it is written";
      if (gLoad.cellMoveLine == 0) {
        gLoad.cellMoveLine = at;
        L.cellMoved = fault.empty() && !IsIdentityFrame(move);
        if (L.cellMoved) L.cellMove = move;
      }
      if (!fault.empty()) OwnRecordDamaged("TALMAW", at, fault);
      else if (gLoad.cellMoveLine != at) OwnRecordDamaged("TALMAW", at, "comes a second time");
      readsOn = true;
    } else if (RecordIs(word, "TALMAV")) {
      gLoad.viewsRead = true;
      ReadViewRecords();
      readsOn = true;
    } else if (RecordIs(word, "TALMAf")) {
      ReadDisplayBlock();
      return kParseLayerComplete;
    } else if (RecordIs(word, "ENDMDL")) {
      return HandleEndModel();
    } else if (RecordIs(word, "QRPDB")) {
      std::string name;
      for (size_t c = 11; c <= 15 && c <= gLoad.line.size(); ++c) {
        char ch = gLoad.line[c - 1];
        name += static_cast<unsigned char>(ch) < 32 ? ' ' : ch;
      }
      SetLayerName(L, name);
    } else if (RecordIs(word, "NOTHIN")) {
      L.flags |= kLayerTemplateDb;
    } else if (RecordIs(word, "CENMAT")) {
      if (L.flags & kLayerTemplateDb) {
        double v[3];
        std::string_view rest = gLoad.line.size() > 7 ? gLoad.line.substr(7) : std::string_view();
        std::string copy(rest.substr(0, 200));
        if (std::sscanf(copy.c_str(), "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3) {
          std::copy(v, v + 3, gLoad.cenmat);
          gLoad.cenmatOn = true;
        }
      }
    } else if (RecordIs(word, "#PATHWAY")) {
      gReconnectUnusualBonds = 0;
    } else if (RecordIs(word, "#fract")) {
      std::string cryst1 = "CRYST1" + std::string(gLoad.line.size() > 6 ? gLoad.line.substr(6) : "");
      HandleCryst1(cryst1);
      double cell[6];
      bool haveCell = ParseCryst1Columns(cryst1, cell);
      if (!ReadLoadLine()) return kParseLayerComplete;
      if (!haveCell) {
        ShowAlert(LayerLabel() + " : the fractional block has no readable cell and was not loaded.");
        return kParseLayerComplete;
      }
      if (ReadFractionalBlock(cell) == 9999) return kParseOutOfMemory;
      return kParseLayerComplete;
    } else if (RecordIs(word, "CRYST1")) {
      HandleCryst1(gLoad.line);
    } else if (RecordIs(word, "TALMAU")) {
      // The cell of a layer saved away from its crystal's frame.
      const std::string cryst1 = "CRYST1" + std::string(gLoad.line.size() > 6 ? gLoad.line.substr(6) : "");
      if (gLoad.cellLine != 0) {
        OwnRecordDamaged("TALMAU", gLoad.lineNumber, "comes a second time");
      } else {
        gLoad.cellLine = gLoad.lineNumber;
        HandleCryst1(cryst1);
        // The placeholder cell of a structure that is no crystal is kept as
        // any cell; it gives no copies.
        if (const std::string fault = Cryst1CellFault(cryst1); !fault.empty() && !IsPlaceholderCell(cryst1))
          OwnRecordDamaged("TALMAU", gLoad.lineNumber, "holds no usable cell: " + fault);
      }
    } else if (RecordIs(word, "AUTHOR") || RecordIs(word, "REMARK")) {
      if (StartsWith(gLoad.line, "AUTHOR    File generated by Talmira") ||
          StartsWith(gLoad.line, "REMARK    File generated by Talmira"))
        gLoadedOwnFile = 1;
    } else if (RecordIs(word, "END")) {
      return kParseLayerComplete;
    }
    // A handler that read nothing (an indented own-record tag, which its
    // reader does not take) must not hold the loop on the same line.
    if (readsOn && gLoad.lineStart == lineBefore && !gLoad.atEnd) readsOn = false;
    if (!readsOn && !ReadLoadLine()) return kParseLayerComplete;
  }
}

// ---------------------------------------------------------------------------
// The layer loader

namespace {

void ResetLoader(int layer, std::FILE* log, TextStream& stream, int layerOrdinal) {
  gLoad.~LoaderState();
  new (&gLoad) LoaderState();
  gLoad.layer = layer;
  gLoad.log = log;
  gLoad.stream = &stream;
  gLoad.fileSize = stream.FileSize();
  gLoad.layerOrdinal = layerOrdinal;
}

void PrepareLayer(LayerRecord& L) {
  L.polarHydrogens.clear();
  static const double kAxes[7][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  std::memcpy(L.axisPoints, kAxes, sizeof kAxes);
  L.cryst1.clear();
  SetIdentityFrame(L.frame);
  L.cellMoved = false;
  L.cellLost.clear();
  L.groups.clear();
  L.atomInfos.clear();
  L.groups.reserve(kGroupTableStep);
  L.atomInfos.reserve(kGroupTableStep);
  L.polarHydrogens.reserve(kPolarHydrogenStep);
}

std::string ConnectDistanceText() { return FormatReal(gConnectDistance, 3); }

// A group that takes a peptide link: an amino acid, or a HET group with the
// whole backbone, which OrderBackboneAtoms makes a modified residue once it
// is linked.
bool TakesPeptideLink(const LayerRecord& L, int g) {
  const GroupRecord& group = *L.groups[g];
  if (IsAminoAcidGroup(group)) return true;
  if (!IsHetGroup(group) || group.atomCount <= 3) return false;
  int found = 0;
  for (const char* name : {" N  ", " CA ", " C  ", " O  "})
    for (int a = 0; a < group.atomCount; ++a)
      if (std::memcmp(L.atomInfos[g][a].name, name, 4) == 0) {
        ++found;
        break;
      }
  return found == 4;
}

// The breaks the user made stay breaks, however close the atoms are: the
// links MarkChainBreaks made across them are undone, and the groups after
// them are returned (true at their index), so that a modified residue,
// still a HET group here and linked by OrderBackboneAtoms only later, is
// not linked across one either.
std::vector<bool> KeepUserBreaks(int layer) {
  LayerRecord& L = gLayer[layer];
  std::vector<bool> kept(static_cast<size_t>(L.groupCount()), false);
  for (const LoaderState::UserBreak& b : gLoad.userBreaks) {
    int seen = 0;
    for (int i = 0; i < L.groupCount(); ++i) {
      GroupRecord& g = *L.groups[i];
      if (g.chain != b.chain || g.insertionCode != b.insertion || b.number != g.resNumText) continue;
      if ((g.flags & (kGroupHHT | kGroupOXT)) || !(IsAminoAcidCode(g.code) || TakesPeptideLink(L, i))) continue;
      if (++seen != b.ordinal && b.ordinal != 0) continue;
      if (i == 0) continue;
      GroupRecord& p = *L.groups[i - 1];
      if (p.chain != g.chain) continue;
      kept[static_cast<size_t>(i)] = true;
      if (!(g.flags & kGroupLinkedPrev)) continue;
      g.flags &= ~kGroupLinkedPrev;
      p.flags &= ~kGroupLinkedNext;
    }
  }
  return kept;
}

// A residue of the layer as a TALMAj record names it.
bool LinkRecordNames(const GroupRecord& g, char chain, const std::string& number, char insertion) {
  std::string text;
  for (char c : std::string_view(g.resNumText, strnlen(g.resNumText, sizeof g.resNumText)))
    if (c != ' ') text += c;
  if (text.empty()) text = "   ";
  return g.chain == chain && g.insertionCode == insertion && text == number;
}

// The links the model kept that the loader does not make by distance and
// chain (TALMAj records). A record must name, by place and by residue, two
// consecutive groups of the file that are both loaded and can be linked
// (two peptide residues or two nucleotides); one that does not is left
// out, and the first of them is named in one note for the layer. A record
// whose residue was not loaded (a residue the load skipped, said in its
// own note) is left out in the loading details only.
void MakeRecordedLinks(int layer, const std::string& name) {
  LayerRecord& L = gLayer[layer];
  std::string firstFault;
  int faults = 0;
  const long files = static_cast<long>(gLoad.fileGroups.size());
  for (const LoaderState::RecordedLink& r : gLoad.recordedLinks) {
    std::string fault = r.fault;
    int p = -1, g = -1;
    if (fault.empty() && r.place == 1)
      fault = "names the file's first group, which has none before it to be linked to";
    else if (fault.empty() && (r.place < 1 || r.place > files))
      fault = "names group " + std::to_string(r.place) + " of a file that holds groups 1 to " + std::to_string(files);
    if (fault.empty()) {
      g = gLoad.fileGroups[static_cast<size_t>(r.place - 1)];
      p = gLoad.fileGroups[static_cast<size_t>(r.place - 2)];
      if (g < 0 || p < 0 || g >= L.groupCount() || p >= L.groupCount()) {
        LogLoadLine("The link recorded at line %ld names a residue that was not loaded: it was not made\n", r.line);
        continue;
      }
      auto id = [](char chain, const std::string& number, char insertion) {
        return std::string(1, chain) + number + (insertion == ' ' ? "" : std::string(1, insertion));
      };
      if (p + 1 != g)
        fault = "names groups that are not neighbours in the layer";
      else if (!LinkRecordNames(*L.groups[p], r.beforeChain, r.beforeNumber, r.beforeInsertion) ||
               !LinkRecordNames(*L.groups[g], r.afterChain, r.afterNumber, r.afterInsertion))
        fault = "names residues " + id(r.beforeChain, r.beforeNumber, r.beforeInsertion) + " and " +
                id(r.afterChain, r.afterNumber, r.afterInsertion) + " where the file has " +
                id(L.groups[p]->chain, L.groups[p]->resNumText, L.groups[p]->insertionCode) + " and " +
                id(L.groups[g]->chain, L.groups[g]->resNumText, L.groups[g]->insertionCode);
      else if (!(TakesPeptideLink(L, p) && TakesPeptideLink(L, g)) &&
               !(IsNucleotideGroup(*L.groups[p]) && IsNucleotideGroup(*L.groups[g])))
        fault = "names residues that no peptide or phosphodiester bond can link";
    }
    if (!fault.empty()) {
      LogLoadLine("The TALMAj record at line %ld %s: it was left out\n", r.line, fault.c_str());
      if (faults++ == 0) firstFault = "the TALMAj record at line " + std::to_string(r.line) + " " + fault;
      continue;
    }
    L.groups[p]->flags |= kGroupLinkedNext;
    L.groups[g]->flags |= kGroupLinkedPrev;
  }
  if (faults == 0) return;
  ShowAlert(name + " : " + firstFault +
            (faults > 1 ? " (and " + std::to_string(faults - 1) + " more such records)" : std::string()) +
            ". The program's own records of links between residues are damaged: the residues they name are linked "
            "only where the distance between them links them.");
}

// Every atom line read was a hydrogen: no structure is built from those.
bool OnlyHydrogensRead() { return gLoad.atomLines > 0 && gLoad.hydrogenLines == gLoad.atomLines; }

// A model that held nothing to load: remembered for the file's one note
// and named in the loading details.
void SkipEmptyModel(int model) {
  if (gSkippedModels.empty()) gSkippedName = LayerLabel();
  gSkippedModels.push_back(model);
  EmptyModelReason why = EmptyModelReason::kNoAtom;
  if (gLoad.solventLeftOut > 0 && gLoad.incompleteBackbones == 0) why = EmptyModelReason::kOnlySolvent;
  else if (OnlyHydrogensRead()) why = EmptyModelReason::kOnlyHydrogens;
  else if (gLoad.incompleteBackbones > 0) why = EmptyModelReason::kNoCompleteBackbone;
  else if (gLoad.unreadablePositions > 0) why = EmptyModelReason::kUnreadable;
  gSkippedReasons.push_back(why);
  LogLoadLine("Model %d holds nothing that can be loaded: left out\n", model);
}

// A layer that got no group: the note says why, as far as the file tells.
void RefuseEmptyLayer(const std::string& name) {
  if (gLoad.atomRecords == 0) {
    LogLoadLine("No ATOM or HETATM record: nothing to load\n");
    ShowAlert(name + ": File Ignored: it holds no ATOM or HETATM record, so it is no structure file this program can read.");
  } else if (gLoad.solventLeftOut > 0 && gLoad.incompleteBackbones == 0) {
    LogLoadLine("Only solvent (%d groups), which the loading settings leave out: nothing to load\n", gLoad.solventLeftOut);
    ShowAlert(name + ": File Ignored: it holds only solvent (" + std::to_string(gLoad.solventLeftOut) +
              (gLoad.solventLeftOut == 1 ? " group" : " groups") +
              "), which the loading settings leave out (Prefs > Loading Protein: Ignore solvent).");
  } else if (OnlyHydrogensRead()) {
    LogLoadLine("Only hydrogens (%ld atoms): nothing to load\n", gLoad.hydrogenLines);
    ShowAlert(name + ": File Ignored: it holds only hydrogens (" + std::to_string(gLoad.hydrogenLines) +
              (gLoad.hydrogenLines == 1 ? " atom" : " atoms") + "), from which no residue can be built.");
  } else {
    ShowAlert(name + ": File Ignored (either it is not a valid PDB file, or it contains only a Carbon Alpha trace).");
  }
}

// Steps after the records: hydrogens, notes, HET bonds, side chains, links,
// placement, box and flags. Returns kLoadDone or kLoadFailed.
int CompleteLayer(int parseResult, int disposeProgress, long* resumeOffset) {
  const int layer = gLoad.layer;
  LayerRecord& L = gLayer[layer];
  const std::string name = LayerLabel();
  const bool firstModel = gModelsLoaded <= 1;

  if (parseResult == kParseOutOfMemory) {
    CloseProgress();
    ShowAlert("Sorry, I cannot load " + name + ": out of memory");
    return kLoadFailed;
  }
  // The CONECT records were read with the records: the serial index (an
  // entry per atom) is no longer needed.
  std::vector<SerialEntry>().swap(gLoad.serials);
  if (L.polarHydrogens.empty()) {
    std::vector<PolarHydrogen>().swap(L.polarHydrogens);
  } else if (parseResult != kParseCancelled) {
    // Trimming copies the table while the whole layer is held; a table that
    // is nearly full is left as it is.
    if (L.polarHydrogens.capacity() - L.polarHydrogens.size() > L.polarHydrogens.capacity() / 4)
      L.polarHydrogens.shrink_to_fit();
    int unbound = BindHydrogens(layer);
    if (unbound > 0 && gWarnNoConnect && firstModel) ShowAlert("Warning: some Hydrogen atoms could not be connected.");
  }
  if (disposeProgress) CloseProgress();
  if (parseResult == kParseCancelled) return kLoadFailed;
  CheckOwnCellRecords(name);
  if (L.groupCount() == 0) {
    RefuseEmptyLayer(name);
    return kLoadFailed;
  }
  const int discarded = CheckConectLengths();
  int byDistance = 0;
  for (size_t k = 0; k < gLoad.hetList.size(); ++k) {
    int r = BondHetGroupByDistance(static_cast<int>(k));
    if (r == 9999) break;
    if (r == 3) ++byDistance;
  }
  if (gWarnUnknownAsHet && gLoad.unknownAsHet > 0 && firstModel)
    ShowAlertWithNumber(name + " : ATOMS of unknown groups have been treated as HETATM. Number of groups treated as HETATM: ",
                        gLoad.unknownAsHet);
  // One note for the groups bonded by distance, those without CONECT
  // records and those whose CONECT bonds were too long to be true alike.
  if (firstModel && (byDistance > 0 || discarded > 0) && (gWarnNoConnect || discarded > 0)) {
    std::string why = " : at least one HETATM group lacked proper CONNECT informations";
    if (discarded > 0)
      why += " (in " + std::to_string(discarded) + " of them the CONNECT bonds were too long to be true and were dropped)";
    ShowAlertWithNumber(name + why + ". Connection will be generated between atoms that are closer than " + ConnectDistanceText() +
                            "A, which can generate false bonds. Nb of HETATM groups in this case: ",
                        std::max(byDistance, discarded));
  }
  if (gLoad.crowdedGroups > 0 && firstModel)
    ShowAlertWithNumber(name + " : some HETATM groups have atoms piled on one another; they were not bonded by distance. Nb of HETATM groups in this case: ",
                        gLoad.crowdedGroups);
  if (gLoad.hydrogensDropped) ShowAlert(name + " : not enough memory to load all Hydrogens");
  if (gLoad.ignoredConect > 0 && gWarnIgnoredConect && firstModel)
    ShowAlertWithNumber(name + " : some HETATM CONNECT requests were ignored (probably linked to a solvent molecule). Number of connection(s) ignored: ",
                        gLoad.ignoredConect);
  if (gLoad.unreadablePositions > 0 && firstModel)
    ShowAlertWithNumber(name + " : some atoms have coordinates that are not numbers and were skipped (see the loading details). Number of atoms in this case: ",
                        gLoad.unreadablePositions);
  if (gLoad.incompleteBackbones > 0 && firstModel)
    ShowAlert(name + " : " + std::to_string(gLoad.incompleteBackbones) +
              (gLoad.incompleteBackbones == 1 ? " residue without a complete backbone was skipped"
                                              : " residues without a complete backbone were skipped") +
              " (see the loading details).");
  // Solvent the loading settings leave out is no fault of the file: said in
  // the loading details only.
  if (gLoad.solventLeftOut > 0)
    LogLoadLine("%d solvent groups (HOH, WAT, SOL) left out, as the loading settings ask (Prefs > Loading Protein: "
                "Ignore solvent)\n",
                gLoad.solventLeftOut);
  if (gLoad.alternateAtomsLeftOut > 0 && firstModel) {
    // Named residue by residue up to a dozen; the loading details name all.
    const std::vector<std::string>& residues = gLoad.alternateResidues;
    std::string which;
    for (size_t k = 0; k < residues.size(); ++k) {
      LogLoadLine("Alternate conformers after the first left out in %s\n", residues[k].c_str());
      if (k < 12) which += (k == 0 ? "" : ", ") + residues[k];
    }
    if (residues.size() > 12) which += ", ...";
    const int atoms = gLoad.alternateAtomsLeftOut;
    ShowAlert(name + " : " + std::to_string(atoms) + (atoms == 1 ? " atom" : " atoms") +
              " of alternate conformers after the first were left out (only the first conformer of each atom is "
              "loaded), in " + std::to_string(residues.size()) + (residues.size() == 1 ? " residue: " : " residues: ") +
              which + ".");
  }
  if (gLoad.overlongResidues > 0 && firstModel)
    ShowAlertWithNumber(name + " : some residues have more than 75 atom lines; the lines after the 75th were ignored. Number of residues in this case: ",
                        gLoad.overlongResidues);
  if (gHasRebuiltGroups) {
    if (gWarnRebuiltSideChains && !gLoadAsRawSequence && firstModel)
      ShowAlert(name + " : some amino acids sidechain atoms are missing. The missing atoms will be built from the rotamer library onto those the file gives, which are kept as read. Affected amino acids will appear in pink.");
    RebuildIncompleteSideChains(layer, disposeProgress);
  }
  // Hydrogens the file gives side-chain atoms it lacks stand on those atoms
  // when they were built, or are not kept.
  gLoad.hydrogensLeftOut += LeaveOutUncarriedHydrogens(layer);
  if (gLoad.hydrogensLeftOut > 0 && firstModel)
    ShowAlertWithNumber(name + " : some hydrogens of side-chain atoms the file lacks stand where no atom built can carry "
                               "them; they were left out (see the loading details). Number of hydrogens in this case: ",
                        gLoad.hydrogensLeftOut);
  MarkChainBreaks(layer, false);
  const std::vector<bool> userBreaks = KeepUserBreaks(layer);
  MakeRecordedLinks(layer, name);
  // A carbonyl oxygen the file lacks: in the peptide plane, on the outer
  // bisector of CA-C-N(i+1).
  for (int i = 0; i + 1 < L.groupCount() && !gLoad.rebuiltCarbonyls.empty(); ++i) {
    GroupRecord& g = *L.groups[i];
    if (std::find(gLoad.rebuiltCarbonyls.begin(), gLoad.rebuiltCarbonyls.end(), &g) == gLoad.rebuiltCarbonyls.end())
      continue;
    const GroupRecord& next = *L.groups[i + 1];
    // Before the terminal oxygen: in the carboxylate plane, opposite the
    // OXT (on the outer bisector of CA-C-OXT).
    const bool beforeOxt = (next.flags & kGroupOXT) != 0;
    if (!(g.flags & kGroupLinkedNext) && !beforeOxt) continue;
    if (g.atomCount < 4 || next.atomCount < 1) continue;
    const Point3 c(g.atom(2)), ca(g.atom(1)), n(next.atom(0));
    const Point3 o = PlaceAtomOnBisector(c, ca, n, 1.229, ComputeBondAngle(ca, c, n));
    if (!IsUnplaced(o.x)) StorePoint(g.atom(3), o);
  }
  OrderBackboneAtoms(layer, userBreaks);
  bool placed = false;
  if (!gLoad.viewsRead) {
    ReferenceFrame placement;
    SetIdentityFrame(placement);
    for (int row = 0; row < 3; ++row)
      for (int k = 0; k < 3; ++k) placement.m[row][k] = gLoad.placement[k][row];
    for (int k = 0; k < 3; ++k) {
      placement.m[3][k] = 0;
      placement.m[4][k] = gLoad.placementShift[k];
    }
    if (!IsIdentityFrame(placement)) {
      TransformLayer(layer, placement, 0);
      placed = true;
    }
    L.flags &= ~kLayerFrameMoved;
    SetIdentityFrame(L.frame);
  } else if (L.flags & kLayerFrameMoved) {
    // The frame read with the layer moved it from its file coordinates:
    // the axis points, which follow every move of the layer, start moved
    // by it too, so a later move or fit keeps the whole way from there.
    for (auto& p : L.axisPoints) StorePoint(p, MapPointToFrame(Point3(p), L.frame));
  }
  // A placed layer's running box no longer fits its atoms.
  if (placed) ComputeBoundingBox(layer);
  else SetBoundingBoxCorners(layer, gLoad.boxMin, gLoad.boxMax);
  gServices.RebuildViewsMenu(gCurrentLayer);
  if (gLoad.nextLayer) {
    *resumeOffset = static_cast<long>(gLoad.nextOffset);
    gLineMark = {gLoad.nextOffset, gLoad.nextLineNumber};
  }
  FinishLoadedLayer(layer, 0);
  return kLoadDone;
}

}  // namespace

namespace {

// One layer from the stream, from *resumeOffset on; `what` names the file
// in the alerts about reading it.
int LoadLayerStream(int layer, std::FILE* log, TextStream& stream, const std::string& name, const std::string& what,
                    long* resumeOffset, int disposeProgress, int layerOrdinal) {
  long start = *resumeOffset;
  *resumeOffset = 0;
  if (layer < 0 || layer >= kMaxLayers) return kLoadFailed;
  if (start < 0 || static_cast<size_t>(start) < stream.Floor()) start = 0;
  // The program's own header line comes with a file's first layer.
  if (start == 0) {
    gLoadedOwnFile = 0;
    gSkippedModels.clear();
    gSkippedReasons.clear();
  }
  LayerRecord& L = gLayer[layer];
  if (L.name.empty()) SetLayerName(L, name);
  // Binary data is no structure file: refused before any of it is read on.
  if (start == 0 && stream.StartsBinary()) {
    ShowAlert(LayerLabel() + ": File Ignored: it holds binary data, not the text of a structure file.");
    return kLoadFailed;
  }
  ResetLoader(layer, log, stream, layerOrdinal);
  gLoad.next = static_cast<size_t>(start);
  gLoad.lineNumber = LineNumberBefore(gLoad.next);
  stream.Keep(gLoad.next);
  gLoad.defaultColor = LoaderColorIndex(gBackgroundColor);
  SetCursor(GetCursor(watchCursor));
  int done = kLoadFailed;
  try {
    PrepareLayer(L);
    int result;
    if (gLoadAsRawSequence) {
      gHasRebuiltGroups = 1;
      result = ReadRawSequence();
    } else {
      gHasRebuiltGroups = 0;
      gLoad.viewsRead = false;
      int model = gModelsLoaded + 1;
      result = ParsePdbRecords(disposeProgress);
      // A model that gives no group (one holding only a left-out water) is
      // left out and the next model goes into this layer; the file's load
      // ends with one note naming all such models.
      while (result == kParseLayerComplete && L.groupCount() == 0 && gLoad.nextLayer) {
        const size_t offset = gLoad.nextOffset;
        const long lineNumber = gLoad.nextLineNumber;
        SkipEmptyModel(model);
        ResetLoader(layer, log, stream, layerOrdinal);
        gLoad.next = offset;
        gLoad.lineNumber = lineNumber;
        gLoad.defaultColor = LoaderColorIndex(gBackgroundColor);
        PrepareLayer(L);
        model = gModelsLoaded + 1;
        result = ParsePdbRecords(disposeProgress);
      }
      // The last model empty too, after models that loaded or were left out:
      // it joins the others in the note; the file is no less loaded.
      if (result == kParseLayerComplete && L.groupCount() == 0 && (start != 0 || !gSkippedModels.empty())) {
        SkipEmptyModel(model);
        if (disposeProgress) CloseProgress();
        result = kParseEmptyModel;
      }
    }
    if (stream.ReadState() != FileReadStatus::kOk) {
      // The file broke off while it was read: nothing of this layer is kept.
      CloseProgress();
      ShowAlert(stream.ReadState() == FileReadStatus::kBadGzip
                    ? "Cannot read " + what + ": the compressed file is damaged or incomplete."
                    : "Cannot read " + what + ": the file could not be read to its end.");
      result = kParseEmptyModel;
    }
    if (result == kParseEmptyModel || (gLoadAsRawSequence && result == 2)) {
      if (disposeProgress) CloseProgress();
    } else {
      done = CompleteLayer(result, disposeProgress, resumeOffset);
    }
  } catch (const std::bad_alloc&) {
    // Every table of the layer grows through the standard containers; a
    // failed growth is the out-of-memory case of the load.
    CloseProgress();
    *resumeOffset = 0;
    ShowAlert("Sorry, I cannot load " + LayerLabel() + ": out of memory");
    done = kLoadFailed;
  }
  InitCursor();
  if (*resumeOffset == 0) ReportSkippedModels();
  return done;
}

}  // namespace

int LoadLayerText(int layer, std::FILE* log, std::string_view text, const std::string& name, long* resumeOffset,
                  int disposeProgress, int layerOrdinal) {
  long ignored = 0;
  if (!resumeOffset) resumeOffset = &ignored;
  if (*resumeOffset < 0 || static_cast<size_t>(*resumeOffset) > text.size()) *resumeOffset = 0;
  TextStream stream;
  stream.OpenText(text);
  return LoadLayerStream(layer, log, stream, name, name, resumeOffset, disposeProgress, layerOrdinal);
}

int ReadLayersAside(std::string_view text, const std::function<void(int ordinal, const LayerRecord& read)>& visit) {
  const int slot = gLastLayer + 1;
  if (slot < 0 || slot >= kMaxLayers) return -1;
  // What a load touches beyond its own layer, kept to be put back.
  LayerRecord slotBefore;
  std::swap(slotBefore, gLayer[slot]);
  const LoaderState loadBefore = gLoad;
  const LineMark lineMarkBefore = gLineMark;
  const std::vector<int> skippedBefore = gSkippedModels;
  const std::vector<EmptyModelReason> reasonsBefore = gSkippedReasons;
  const std::string skippedNameBefore = gSkippedName;
  const int32_t lastLayerBefore = gLastLayer, modelsLoadedBefore = gModelsLoaded, toolBefore = gToolbarTool;
  const int32_t modelsToLoadBefore = gModelsToLoad;
  const uint8_t ownFileBefore = gLoadedOwnFile, rebuiltBefore = gHasRebuiltGroups;
  const uint8_t reconnectBefore = gReconnectUnusualBonds, solventBefore = gLoadIgnoreSolvent,
                rawBefore = gLoadAsRawSequence;
  const ReferenceFrame viewBefore = gViewFrame;
  const double zoomBefore = gZoom, distanceBefore = gCameraDistance, fieldBefore = gFieldOfView;
  const int map = gCurrentMap;
  double cellBefore[6] = {0, 0, 0, 0, 0, 0};
  if (map >= 0 && map < kMapSlotCount) std::copy(gMapSlots[map].cell, gMapSlots[map].cell + 6, cellBefore);
  const ModelServices servicesBefore = gServices;
  gServices.RebuildViewsMenu = [](int) {};
  gServices.AskModelsToLoad = [] { return 1; };

  int read = 0;
  {
    AlertHold hold;
    gLoadIgnoreSolvent = 0;
    gLoadAsRawSequence = 0;
    gModelsLoaded = 0;
    // The slot is loaded as the front end loads one: the last layer.
    gLastLayer = slot;
    long resume = 0;
    do {
      gLayer[slot] = LayerRecord();
      SetLayerName(gLayer[slot], "read back");
      if (LoadLayerText(slot, nullptr, text, "read back", &resume, 0, read + 1) != kLoadDone) break;
      LayerRecord layer;
      std::swap(layer, gLayer[slot]);
      visit(read++, layer);
    } while (resume != 0);
  }

  gLayer[slot] = LayerRecord();
  std::swap(slotBefore, gLayer[slot]);
  gLoad = loadBefore;
  gLineMark = lineMarkBefore;
  gSkippedModels = skippedBefore;
  gSkippedReasons = reasonsBefore;
  gSkippedName = skippedNameBefore;
  gLastLayer = lastLayerBefore;
  gModelsLoaded = modelsLoadedBefore;
  gModelsToLoad = modelsToLoadBefore;
  gToolbarTool = toolBefore;
  gLoadedOwnFile = ownFileBefore;
  gHasRebuiltGroups = rebuiltBefore;
  gReconnectUnusualBonds = reconnectBefore;
  gLoadIgnoreSolvent = solventBefore;
  gLoadAsRawSequence = rawBefore;
  gViewFrame = viewBefore;
  gZoom = zoomBefore;
  gCameraDistance = distanceBefore;
  gFieldOfView = fieldBefore;
  if (map >= 0 && map < kMapSlotCount) std::copy(cellBefore, cellBefore + 6, gMapSlots[map].cell);
  gServices = servicesBefore;
  return read;
}

int LoadLayerFile(int layer, std::FILE* log, const std::string& path, long fileSize, long* resumeOffset,
                  int disposeProgress, int layerOrdinal) {
  LayerLoadMark loading(layer);
  long ignored = 0;
  if (!resumeOffset) resumeOffset = &ignored;
  long long size = -1, mtime = -1;
  bool statOk = StatFile(path, size, mtime);
  // The file stays open while its further layers are read; a load that
  // starts before what the stream still holds, or a file changed since,
  // opens it again (and reads on to the resume point).
  if (*resumeOffset < 0) *resumeOffset = 0;
  if (!(statOk && gOpenFile.path == path && gOpenFile.size == size && gOpenFile.mtimeNs == mtime &&
        static_cast<size_t>(*resumeOffset) >= gOpenFile.stream.Floor())) {
    ForgetOpenFile();
    if (gOpenFile.stream.Open(path) != FileReadStatus::kOk) {
      ForgetOpenFile();
      *resumeOffset = 0;
      ShowAlert("Cannot open file: " + path);
      return kLoadFailed;
    }
    gOpenFile.path = path;
    gOpenFile.size = statOk ? size : -1;
    gOpenFile.mtimeNs = statOk ? mtime : -1;
  }
  std::string name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  (void)fileSize;
  int result = LoadLayerStream(layer, log, gOpenFile.stream, name, path, resumeOffset, disposeProgress, layerOrdinal);
  // The file is kept open only while further layers of it are to come.
  if (*resumeOffset == 0) ForgetOpenFile();
  return result;
}

void ReportSkippedModels() {
  if (gSkippedModels.empty()) return;
  // For each reason, its models as runs "a to b"; a long list is cut after
  // a dozen runs (the loading details name every model).
  auto listOf = [](EmptyModelReason reason) {
    std::vector<int> models;
    for (size_t k = 0; k < gSkippedModels.size(); ++k)
      if (gSkippedReasons[k] == reason) models.push_back(gSkippedModels[k]);
    std::string which;
    size_t runs = 0, i = 0;
    while (i < models.size()) {
      size_t j = i;
      while (j + 1 < models.size() && models[j + 1] == models[j] + 1) ++j;
      if (++runs > 12) {
        which += ", ...";
        break;
      }
      if (!which.empty()) which += ", ";
      which += std::to_string(models[i]);
      if (j > i) which += " to " + std::to_string(models[j]);
      i = j + 1;
    }
    return std::make_pair(models.size(), which);
  };
  static const std::pair<EmptyModelReason, const char*> kReasons[] = {
      {EmptyModelReason::kOnlySolvent,
       "only solvent, which the loading settings leave out: Prefs > Loading Protein, Ignore solvent"},
      {EmptyModelReason::kOnlyHydrogens, "only hydrogens"},
      {EmptyModelReason::kNoCompleteBackbone, "no residue with a complete backbone"},
      {EmptyModelReason::kUnreadable, "only atoms whose coordinates are not numbers"},
      {EmptyModelReason::kNoAtom, "no ATOM or HETATM record"}};
  std::string parts;
  for (const auto& [reason, text] : kReasons) {
    const auto [count, which] = listOf(reason);
    if (count == 0) continue;
    if (!parts.empty()) parts += "; ";
    parts += (count == 1 ? "model " : "models ") + which + " (" + text + ")";
  }
  const size_t n = gSkippedModels.size();
  ShowAlert(gSkippedName + " : " + std::to_string(n) + (n == 1 ? " model holds" : " models hold") +
            " nothing that can be loaded and " + (n == 1 ? "was" : "were") + " left out: " + parts + ".");
  gSkippedModels.clear();
  gSkippedReasons.clear();
}

void ReportNoRoomForLayers(long resumeOffset, int layersLoaded) {
  std::string text = "Sorry, no room for another layer";
  const bool models = gModelsLoaded > 0;
  // What the rest of the file holds: its models (MODEL or ENDMDL records)
  // or the layers of a project (each but the last ends with TALMAE).
  long rest = -1;
  if (resumeOffset > 0 && !gOpenFile.path.empty() && static_cast<size_t>(resumeOffset) >= gOpenFile.stream.Floor()) {
    long modelLines = 0, endLines = 0;
    size_t pos = static_cast<size_t>(resumeOffset);
    std::string_view line;
    while (gOpenFile.stream.Line(pos, line)) {
      gOpenFile.stream.Keep(pos);
      if (line.starts_with("MODEL ")) ++modelLines;
      else if (line.starts_with("ENDMDL")) ++endLines;
      else if (line.starts_with("TALMAE")) ++endLines;
    }
    rest = models ? std::max({modelLines, endLines, 1L}) : endLines + 1;
  }
  if (resumeOffset > 0) {
    const long first = (models ? gModelsLoaded : layersLoaded) + 1;
    const char* kind = models ? "model" : "layer";
    if (rest < 0) {
      text += std::string(": the ") + kind + "s of the file from " + kind + " " + std::to_string(first) +
              " on were not loaded";
    } else {
      const long inFile = first - 1 + rest;
      const long last = models ? std::min<long>(inFile, std::max<long>(gModelsToLoad, first)) : inFile;
      text += std::string(": ") + kind + (last > first ? "s " + std::to_string(first) + " to " : " ") +
              std::to_string(last) + " (of ";
      if (models && last < inFile) text += std::to_string(last) + " to load, ";
      text += std::to_string(inFile) + " in the file) " + (last > first ? "were" : "was") + " not loaded";
    }
    text += "; at most " + std::to_string(kMaxLayers) + " layers can be open.";
  }
  ShowAlert(text);
  ForgetOpenFile();
  ReportSkippedModels();
}

std::string LayerNameOfPath(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 3 && (name.ends_with(".gz") || name.ends_with(".GZ"))) name.resize(name.size() - 3);
  if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
  return name.substr(0, 31);
}

int LoadStructureFile(const std::string& path, std::FILE* log) {
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.ends_with(".gz")) lower.resize(lower.size() - 3);
  const bool mol = lower.ends_with(".mol") || lower.ends_with(".sdf") || lower.ends_with(".sd");
  gModelsLoaded = 0;
  gLoadedOwnFile = 0;
  int loaded = 0;
  long resume = 0;
  do {
    if (gLastLayer + 1 >= kMaxLayers) {
      ReportNoRoomForLayers(resume, loaded);
      break;
    }
    const int layer = ++gLastLayer;
    ResetLayerRecord(layer);
    ClearUndo();
    LayerRecord& L = gLayer[layer];
    L.path = path;
    SetLayerName(L, LayerNameOfPath(path));
    if (log) std::fprintf(log, "/loading layer %d\n", layer);
    int result = mol ? ReadMolFile(layer, path) : LoadLayerFile(layer, log, path, 0, &resume, 1, 1);
    if (result != 0) {
      ResetLayerRecord(layer);
      --gLastLayer;
      break;
    }
    if (log) std::fprintf(log, "/done loading layer %d:%s\n/%s\n", layer, L.name.c_str(), std::string(55, '-').c_str());
    ++loaded;
  } while (!mol && resume != 0);
  return loaded;
}

void FinishLoadedLayer(int layer, uint32_t extraFlags) {
  LayerRecord& L = gLayer[layer];
  L.flags |= kLayerVisible | kLayerCanMove;
  // A raw sequence loaded before this layer keeps the row under it.
  L.alignRow = layer;
  for (int i = 0; i < layer && i < gLastLayer; ++i) {
    if (gLayer[i].flags & kLayerRawSequence) {
      L.alignRow = layer - 1;
      break;
    }
  }
  gToolbarTool = 3;
  L.flags |= kLayerRebuildHydrogens | kLayerRebuildTopologies | extraFlags;
  FindDisulfides(layer);
}
