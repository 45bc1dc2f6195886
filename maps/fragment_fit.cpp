// Fragment fitting of the raw sequence (see fragment_fit.h).
//
// + The fragment is put back exactly (types, atoms, records, coordinates)
//   after the scan: the trace is unchanged until a line is applied.
// + A fragment holding a group that is not an amino acid with N, CA, C and O
//   placed is refused before anything changes.
// + Positions the scan never reached (cancel) fit no type.
// + The result files are read as words, not at fixed columns; a clicked
//   line whose code count differs from the fragment, with a code that is no
//   amino acid or a rotamer beyond its type's range, is refused.
// + Type changes keep the atom records parallel to the atom counts.
#include "maps/fragment_fit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "build/build_hooks.h"
#include "build/exclusion_lists.h"
#include "build/mutation.h"
#include "maps/contour.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/disulfides.h"
#include "model/file_handle.h"
#include "model/group_kinds.h"
#include "model/hbonds.h"
#include "model/hydrogen_edits.h"
#include "model/paths.h"
#include "model/pdb_reader.h"
#include "model/records.h"
#include "model/state.h"

// Finds where a selected stretch of backbone fits a raw protein sequence, judged by the density at
// its positions, and builds a chosen match into the layer. FitSequenceToFragment scores the amino
// acids position by position, and the scores and sequence masks go through WriteFragmentMatches
// into bestfit.tmp and through SortFragmentMatches into bestfit.txt. ApplyFragmentFit later takes
// one line of the sorted form. SetFragmentHeader must have stored the start and length by then,
// because a match line does not say where the fragment lies.
int gFragmentStart = -1;
int gFragmentLength = 0;

namespace {

// Mask bit for a residue without a table entry. It has to stay above the bits of the amino acid
// types, so kAminoAcidCount may be 20 at most; otherwise WriteFragmentMatches would take it for a
// type instead of writing X.
constexpr uint32_t kNoTypeBit = 1u << 20;
constexpr int kProgressSidechains = 24;  // "Reconstructing Sidechains..."

const char kNoSequence[] =
    "Please, load the sequence of the protein you are solving with the 'load raw sequence' item of the "
    "'Orlanda' menu.";
const char kSequenceIsCurrent[] =
    "The current layer contains the raw sequence. Select the layer that contains the poly-Alanine";
const char kNoFragment[] = "Please Select a backbone fragment first.";
const char kFragmentTooShort[] = "Please Select at least two consecutive residues. (4 or 5 are good numbers)";
const char kNotBackbone[] =
    "The selected fragment holds a group that is not an amino acid with its N, CA, C and O: it cannot be "
    "fitted into the density.";
const char kCannotCreateTemp[] = "Sorry, can't create temp. file";
const char kNothingFits[] = "Sorry, no fragment fits well.";
const char kCannotWriteResult[] = "Sorry, can't write result file.";
const char kBeyondEnd[] =
    "This file does not correpond to the current layer: would have to fit a fragment beyond the end of the "
    "peptide";
const char kNotAResultLine[] = "This line is not a fitted fragment: nothing was changed.";

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Takes digits with an optional leading minus and nothing else, so '+5', '1.5' and a lone '-' are
// refused. The limit of 9 characters keeps std::stol within a 32-bit long, where a longer run of
// digits could make it throw.
bool ReadNumber(const std::string& word, long& value) {
  if (word.empty() || word.size() > 9) return false;
  size_t i = word[0] == '-' ? 1 : 0;
  if (i == word.size()) return false;
  for (size_t k = i; k < word.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(word[k]))) return false;
  value = std::stol(word);
  return true;
}

// A match line: codes, rotamers, and the text from "mismatch:" on.
struct MatchLine {
  std::string codes;
  std::vector<long> rotamers;
  std::string tail;
  double score = 0;
};

// Reads a line as WriteFragmentMatches lays it out. For length 2, 'AK     3    12  mismatch: 0
// ...' gives AK, 3 and 12 before the tail, exactly length + 1 words; another count is refused. The
// tail is kept as text, and only its score is read as a number.
bool ParseTmpMatch(const std::string& line, int length, MatchLine& m) {
  const size_t tail = line.find("mismatch:");
  if (tail == std::string::npos) return false;
  const std::vector<std::string> head = Words(line.substr(0, tail));
  if (head.size() != static_cast<size_t>(length) + 1 || head[0].size() != static_cast<size_t>(length)) return false;
  m.codes = head[0];
  m.rotamers.clear();
  for (int k = 0; k < length; ++k) {
    long r;
    if (!ReadNumber(head[1 + k], r)) return false;
    m.rotamers.push_back(r);
  }
  m.tail = line.substr(tail);
  while (!m.tail.empty() && (m.tail.back() == '\n' || m.tail.back() == '\r')) m.tail.pop_back();
  const size_t at = m.tail.find("Score:");
  if (at == std::string::npos) return false;
  char* end = nullptr;
  const char* start = m.tail.c_str() + at + 6;
  m.score = std::strtod(start, &end);
  return end != start;
}

// An amino acid whose N, CA, C and O are placed: the backbone a side chain
// can be put on.
bool IsFittableBackbone(const GroupRecord* g) {
  if (!g || !IsAminoAcidGroup(*g) || FindAminoAcidByCode(g->code) < 0 || g->coords.size() < 12) return false;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k)
      if (IsUnplaced(g->atom(i)[k])) return false;
  return true;
}

int RawSequenceLayer() {
  for (int l = 0; l <= gLastLayer && l < kMaxLayers; ++l)
    if (gLayer[l].flags & kLayerRawSequence) return l;
  return -1;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  PendingFile pending;
  if (!BeginPendingFile(pending, path)) return false;
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), pending.file.get()) != text.size()) return false;
  return CommitPendingFile(pending);
}

// Turns the group into the amino acid of the table entry: type, atom
// counts, atom records.
void SetGroupType(int layer, int group, const AminoAcidEntry& entry) {
  GroupRecord& g = *gLayer[layer].groups[group];
  std::vector<AtomInfo>& infos = gLayer[layer].atomInfos[group];
  ResizeGroupAtoms(g, infos, 4 + entry.sideChainCount, entry.hydrogenCount);
  std::memcpy(g.resName, entry.name, 4);
  g.code = entry.code;
  // BuildResidueAtomInfos is given only the name, so the group is passed through these two
  // globals, which must be set before the call.
  gMutationLayer = layer;
  gMutationGroup = group;
  if (BuildResidueAtomInfos(entry.name)) g.flags |= kGroupPolarSideChain;
  else g.flags &= ~kGroupPolarSideChain;
}

}  // namespace

// Gives the residue the one bit of its table index, so index 5 becomes 32, to be tested against a
// position's fitMask. 'Z' and every character above it, lower-case letters included, is looked up
// as 'A'.
uint32_t SequenceCodeMask(char code) {
  if (static_cast<unsigned char>(code) >= 'Z') code = 'A';
  const int index = FindAminoAcidByCode(code);
  return index < 0 ? kNoTypeBit : 1u << index;
}

// Lays the fragment over the sequence at each start s and appends a line where at most one
// position fails. With 100 residues and length 4, s runs from 0 to 96 and 3 hits are enough. A
// sequence shorter than the fragment gives no line.
int WriteFragmentMatches(const std::vector<uint32_t>& masks, int length,
                         const std::vector<AminoAcidFitRecord>& records, std::string& out) {
  const int n = static_cast<int>(masks.size());
  if (length < 1 || static_cast<int>(records.size()) < length) return 0;
  int written = 0;
  char field[96];
  for (int s = 0; s + length <= n; ++s) {
    int hits = 0;
    for (int k = 0; k < length; ++k)
      if (masks[s + k] & records[k].fitMask) ++hits;
    if (hits < length - 1) continue;
    std::string codes, rotamers;
    long in = 0, outside = 0;
    double score = 0;
    for (int k = 0; k < length; ++k) {
      // A mask from SequenceCodeMask has a single bit, so the first type found is the residue
      // itself. A mismatched position with a known type still adds its counts and score to the
      // totals.
      const uint32_t mask = masks[s + k];
      int type = -1;
      for (int i = 0; i < kAminoAcidCount; ++i)
        if (mask & (1u << i)) {
          type = i;
          break;
        }
      int rotamer = 0;
      if (type < 0) {
        codes += 'X';
      } else {
        codes += AminoAcidTable[type].code;
        rotamer = records[k].bestRot[type];
        in += records[k].nbIn[type];
        outside += records[k].nbOut[type];
        score += records[k].score[type];
      }
      std::snprintf(field, sizeof field, "  %4d", rotamer);
      rotamers += field;
    }
    std::snprintf(field, sizeof field, "  mismatch:%2d In:%5ld Out:%5ld Score:%8.2f\n", length - hits, in, outside,
                  score);
    out += codes + rotamers + field;
    ++written;
  }
  return written;
}

// Drops the '/' lines of the scan and any line that does not parse, then orders the rest by
// falling score; equal scores keep their sequence order. It returns false only when the header
// line is missing.
bool SortFragmentMatches(const std::string& tmp, int length, std::string& out) {
  std::istringstream in(tmp);
  std::string header;
  if (!std::getline(in, header) || !header.starts_with("#FRAGMENTS")) return false;
  std::vector<MatchLine> matches;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '/') continue;
    MatchLine m;
    if (ParseTmpMatch(line, length, m)) matches.push_back(std::move(m));
  }
  std::stable_sort(matches.begin(), matches.end(),
                   [](const MatchLine& a, const MatchLine& b) { return a.score > b.score; });
  out = header + "\n";
  char field[16];
  for (const MatchLine& m : matches) {
    // The rotamers move behind the score here, which is where ParseFragmentLine looks for them: AK
    // with rotamers 3 and 12 becomes 'AK mismatch: 0 ... Score:   12.50     3    12'.
    out += m.codes + " " + m.tail;
    for (long r : m.rotamers) {
      std::snprintf(field, sizeof field, "  %4ld", r);
      out += field;
    }
    out += "\n";
  }
  return true;
}

int FitSequenceToFragment(int layer) {
  if (!IsLoadedLayer(layer)) return 0;
  const int sequenceLayer = RawSequenceLayer();
  if (sequenceLayer < 0) {
    ShowAlert(kNoSequence);
    return 0;
  }
  if (sequenceLayer == layer) {
    ShowAlert(kSequenceIsCurrent);
    return 0;
  }
  LayerRecord& L = gLayer[layer];
  // Only the first unbroken run of selected groups is the fragment: with 5, 6, 7 and 9 selected,
  // start is 5 and length 3. An empty slot also ends the run.
  int start = -1;
  for (int i = 0; i < L.groupCount(); ++i)
    if (L.groups[i] && (L.groups[i]->flags & kGroupSelected)) {
      start = i;
      break;
    }
  if (start < 0) {
    ShowAlert(kNoFragment);
    return 0;
  }
  int length = 0;
  while (start + length < L.groupCount() && L.groups[start + length] &&
         (L.groups[start + length]->flags & kGroupSelected))
    ++length;
  if (length < 2) {
    ShowAlert(kFragmentTooShort);
    return 0;
  }
  for (int k = 0; k < length; ++k)
    if (!IsFittableBackbone(L.groups[start + k].get())) {
      ShowAlert(kNotBackbone);
      return 0;
    }
  // Settled before the copies below are taken, so that what is put back already holds the pending
  // edits.
  SettlePendingEdits();

  const LayerRecord& S = gLayer[sequenceLayer];
  std::vector<uint32_t> masks;
  masks.reserve(static_cast<size_t>(S.groupCount()));
  for (const auto& g : S.groups)
    if (g) masks.push_back(SequenceCodeMask(g->code));

  char header[64];
  std::snprintf(header, sizeof header, "#FRAGMENTS %d %d \n", start, length);
  std::string tmp = header;
  std::vector<AminoAcidFitRecord> records(static_cast<size_t>(length));

  // The fragment as the user built it, put back after the scan.
  std::vector<GroupRecord> savedGroups;
  std::vector<std::vector<AtomInfo>> savedInfos;
  for (int k = 0; k < length; ++k) {
    savedGroups.push_back(*L.groups[start + k]);
    savedInfos.push_back(L.atomInfos[start + k]);
  }
  const int savedMutationLayer = gMutationLayer, savedMutationGroup = gMutationGroup;
  {
    // The braces end the session before the fragment is restored. After a cancel the matches are
    // still written: with 3 of 4 positions scored, a line can pass on its one allowed mismatch.
    DensityFitSession session(kRotamerFitHalfBox, true);
    for (int k = 0; k < length; ++k) {
      ScoreAminoAcidsAtPosition(layer, start + k, session, tmp, records[k]);
      std::string fitting = "/";
      for (int i = 0; i < kAminoAcidCount; ++i)
        if (records[k].fitMask & (1u << i)) fitting += AminoAcidTable[i].code;
      tmp += fitting + "\n/" + std::string(46, '-') + "\n";
      if (UpdateProgress(kProgressSidechains, length, k) == 1) break;
    }
  }
  CloseProgress();
  for (int k = 0; k < length; ++k) {
    *L.groups[start + k] = std::move(savedGroups[k]);
    L.atomInfos[start + k] = std::move(savedInfos[k]);
  }
  gMutationLayer = savedMutationLayer;
  gMutationGroup = savedMutationGroup;

  const int count = WriteFragmentMatches(masks, length, records, tmp);
  // Written before the count is looked at, so the notes of the scan can be read even when nothing
  // fits.
  if (!WriteTextFile(PathFor(kPathTemp, "bestfit.tmp"), tmp)) {
    ShowAlert(kCannotCreateTemp);
    return 0;
  }
  if (count == 0) {
    ShowAlert(kNothingFits);
    return 0;
  }
  std::string sorted;
  SortFragmentMatches(tmp, length, sorted);
  if (!WriteTextFile(PathFor(kPathTemp, "bestfit.txt"), sorted)) {
    ShowAlert(kCannotWriteResult);
    return 0;
  }
  return count;
}

// Stores the values unchecked; ApplyFragmentFit compares them with the layer when a line is
// applied. The initial -1 and 0 stand for no fragment and make it refuse the line.
void SetFragmentHeader(int start, int length) {
  gFragmentStart = start;
  gFragmentLength = length;
}

bool ParseFragmentLine(const std::string& line, int length, std::string& codes, std::vector<long>& rotamers) {
  // The codes, then the rotamers as the line's last words.
  const std::vector<std::string> words = Words(line);
  codes.clear();
  rotamers.clear();
  if (words.empty() || length < 1 || words[0].size() != static_cast<size_t>(length) ||
      words.size() < static_cast<size_t>(length) + 1)
    return false;
  codes = words[0];
  rotamers.resize(static_cast<size_t>(length));
  // The rotamers are counted back from the end because the number of words before them varies:
  // 'In:   45' splits into two words, while 'In:12345' is one.
  for (int k = 0; k < length; ++k)
    if (!ReadNumber(words[words.size() - length + k], rotamers[k])) return false;
  return true;
}

// Works in two passes: the first loop checks every position and the second changes them, so a bad
// code at the last position leaves the earlier ones untouched. A header line, a blank line or an
// unloaded layer returns false without an alert; the other refusals show one.
bool ApplyFragmentFit(int layer, const std::string& line) {
  if (line.starts_with("#FRAGMENTS") || !IsLoadedLayer(layer)) return false;
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return false;
  const int start = gFragmentStart, length = gFragmentLength;
  LayerRecord& L = gLayer[layer];
  if (start < 0 || length < 1) {
    ShowAlert(kNotAResultLine);
    return false;
  }
  if (static_cast<long>(start) + length > L.groupCount()) {
    ShowAlert(kBeyondEnd);
    return false;
  }
  std::string codes;
  std::vector<long> rotamers;
  if (!ParseFragmentLine(line, length, codes, rotamers)) {
    ShowAlert(kNotAResultLine);
    return false;
  }
  for (int k = 0; k < length; ++k) {
    const GroupRecord* g = L.groups[start + k].get();
    if (!IsFittableBackbone(g)) {
      ShowAlert(kNotBackbone);
      return false;
    }
    const int type = FindAminoAcidByCode(codes[k]);
    if (type < 0) {
      ShowAlert(std::string("This line names no amino acid at position ") + std::to_string(k + 1) + " ('" +
                codes[k] + "'): nothing was changed.");
      return false;
    }
    // This has to run before gRotamerCount is read, since the count depends on the residue and its
    // flags. Rotamers are numbered from 0, so with 9 available the last one accepted is 8. Glycine
    // gets no rotamer placed below and accepts only 0.
    SelectRotamerRange(codes[k], g->flags);
    const long available = codes[k] == 'G' ? 1 : gRotamerCount;
    if (rotamers[k] < 0 || rotamers[k] >= available) {
      ShowAlert(std::string("This line asks for rotamer ") + std::to_string(rotamers[k]) + " of " +
                AminoAcidTable[type].name + ", which has " + std::to_string(available) +
                ": nothing was changed.");
      return false;
    }
  }

  SettlePendingEdits();
  L.hbonds.clear();
  L.hbonds.shrink_to_fit();
  // The hydrogens of a side chain of the same type follow their carriers
  // to the new rotamer; a side chain of another type gets its own, and the
  // backbone's stay.
  const bool withHydrogens = LayerHasOwnHydrogens(layer);
  // Made while the old side chains are still in place, and kept until the function returns. The
  // last group is inclusive: start 10 and length 4 cover 10 to 13.
  CarrierFollower follow(layer, start, start + length - 1);
  bool typesChanged = false, cysteine = false;
  for (int k = 0; k < length; ++k) {
    const int group = start + k;
    GroupRecord& g = *L.groups[group];
    const AminoAcidEntry& entry = AminoAcidTable[FindAminoAcidByCode(codes[k])];
    // Tested before SetGroupType overwrites the code, so a cysteine that goes away counts as well
    // as one that arrives. The old name is copied below for the same reason.
    if (g.code == 'C' || entry.code == 'C') cysteine = true;
    const bool sameType = g.code == entry.code;
    if (!sameType) typesChanged = true;
    char was[4] = {g.resName[0], g.resName[1], g.resName[2], 0};
    SetGroupType(layer, group, entry);
    // The side chain's atoms are new ones on the library's rotamer; of the
    // same type, its hydrogens follow them and take their values.
    if (sameType) GiveHydrogensCarrierValues(layer, group, group, 4, true);
    if (entry.code != 'G') {
      // The checking loop left the range of the fragment's last residue selected, so the range
      // must be chosen again for this one before its rotamer is placed.
      SelectRotamerRange(entry.code, g.flags);
      PlaceRotamer(g, static_cast<int>(rotamers[k]));
    }
    // An N-terminal group goes with its N: a proline's NH2+, another's NH3+.
    if (!sameType && (entry.code == 'P' || std::strncmp(was, "PRO", 3) == 0) && gBuildHooks.FitNTerminalGroup)
      gBuildHooks.FitNTerminalGroup(layer, group);
    if (!sameType && withHydrogens) RenewResidueHydrogens(layer, group, was);
    g.flags |= kGroupRebuilt;
  }
  if (typesChanged) FreeAtomExclusionLists(layer);
  // Left until the loop is done, so that the search sees every side chain of the fragment in its
  // new place.
  if (cysteine) FindDisulfides(layer);
  gHasRebuiltGroups = 1;
  L.flags |= kLayerRebuildHydrogens;
  L.flags &= ~kLayerTemplateDb;
  MarkLayerChanged(layer);
  return true;
}
