// Alignment text, FastA and Kerafit files (see alignment_export.h).
#include "analysis/alignment_export.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/alignment.h"
#include "analysis/analysis_hooks.h"
#include "analysis/gap_edits.h"
#include "analysis/layer_alignment.h"
#include "analysis/substitution_matrix.h"
#include "analysis/threading.h"
#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/line_reader.h"
#include "model/records.h"
#include "model/secondary_structure.h"
#include "model/services.h"
#include "model/settings.h"
#include "model/state.h"
#include "toolbox/standard_file.h"

namespace {

// Turns the columns held by the groups into text and, for Kerafit files, text back into columns.
// The text export cuts the alignment into blocks, reads each row through AlignmentCharAt, and
// merges a line of similarity marks against the reference row. Two globals, gSecondaryCopy and
// gAlignSecondaryStructureMode, switch reading and row headers to the structure copy and have to
// be cleared afterwards. Saving a Kerafit file first removes gap columns from the live alignment;
// loading one checks its letters against both layers before it changes a column.
constexpr int kMaxLine = 1024;
const char kKerafitTitle[] = "#TALMA kerafit-like alignment (sequence to model/Template)";

bool IsMark(char c) { return c == '<' || c == '>'; }
bool ShowsResidue(char c) { return c != ' ' && c != '-' && !IsMark(c); }

uint32_t ColumnCount() {
  uint32_t m = 0;
  for (int l = 0; l <= gLastLayer; ++l) m = std::max(m, gLayer[l].alignLength);
  return m;
}

// The characters of a layer over columns [first, end).
std::string RowChars(int layer, uint32_t first, uint32_t end) {
  std::string row;
  uint32_t cursor = 0;
  // The walk begins at column 0 for every block, and the characters before first are read only to
  // carry the cursor forward.
  for (uint32_t c = 0; c < end; ++c) {
    const char ch = AlignmentCharAt(layer, c, cursor);
    if (c >= first) row += IsMark(ch) ? ' ' : ch;
  }
  return row;
}

// The first amino acid of the layer whose column lies in [first, end); -1.
int FirstResidueInBlock(int layer, uint32_t first, uint32_t end) {
  for (int g = 0; g < gLayer[layer].groupCount(); ++g) {
    const GroupRecord& group = *gLayer[layer].groups[g];
    if (IsAlignable(group) && group.alignColumn != kNotAligned && group.alignColumn >= first && group.alignColumn < end)
      return g;
  }
  return -1;
}

// Set while the structure copy of a block is written, so that WriteAlignmentRowHeader leaves the
// residue number blank there.
bool gSecondaryCopy = false;

void WriteRow(std::FILE* f, int layer, uint32_t first, const std::string& chars, bool chunks) {
  WriteAlignmentRowHeader(layer, static_cast<int>(first), static_cast<int>(chars.size()), f);
  for (size_t k = 0; k < chars.size(); ++k) {
    // Counting from the absolute column puts a space before columns 0, 10, 20 and so on, including
    // the start of the row.
    if (chunks && (first + k) % 10 == 0) std::fputc(' ', f);
    std::fputc(chars[k], f);
  }
}

char PairMark(char x, char y) {
  // Tested before equality, so two blanks do not count as identical.
  if (y == ' ') return ' ';
  if (x == y) return '*';
  const std::string_view alphabet = kMatrixAlphabet;
  if (alphabet.find(x) != std::string_view::npos && alphabet.find(y) != std::string_view::npos &&
      MatrixScore(x, y) >= gSimilarityThreshold)
    return '.';
  return ' ';
}

// Keeps the weakest mark seen in each column: '*' falls to '.' or blank, '.' falls to blank, and
// nothing rises again. Marks '*', '.', '*' end as '.'. The three strings must have the same
// length.
void MergeMarks(std::string& consensus, const std::string& row, const std::string& reference) {
  for (size_t k = 0; k < consensus.size(); ++k) {
    if (consensus[k] == ' ') continue;
    const char mark = PairMark(row[k], reference[k]);
    if (!(consensus[k] == '.' && mark == '*')) consensus[k] = mark;
  }
}

// The alignable groups of a layer in list order (what a Kerafit file pairs).
std::vector<int> KerafitGroups(int layer) {
  std::vector<int> out;
  for (int g = 0; g < gLayer[layer].groupCount(); ++g)
    if (IsAlignable(*gLayer[layer].groups[g])) out.push_back(g);
  return out;
}

// A line cut short, for instance by lost trailing blanks, reads as if it were padded with blanks.
char LetterAt(const std::string& line, size_t k) { return k < line.size() ? line[k] : ' '; }

// Reads lines up to one beginning with '*' or the end of the file; false
// at the end.
bool SkipToStar(std::FILE* f) {
  std::string line;
  while (ReadLine(f, line) == 0)
    if (!line.empty() && line[0] == '*') return true;
  return false;
}

// The column lines between the first '*' line and the next (or the end).
std::vector<std::string> ColumnLines(std::FILE* f) {
  std::vector<std::string> lines;
  if (!SkipToStar(f)) return lines;
  std::string line;
  while (ReadLine(f, line) == 0) {
    if (!line.empty() && line[0] == '*') break;
    // Dropping these lines lets the loader rely on each remaining line holding at least one
    // letter.
    if (LetterAt(line, 1) == ' ' && LetterAt(line, 2) == ' ') continue;
    lines.push_back(line);
  }
  return lines;
}

// Every letter at position k of the lines matches the codes of the groups.
bool LettersMatch(const std::vector<std::string>& lines, size_t k, int layer, const std::vector<int>& groups) {
  size_t next = 0;
  for (const std::string& line : lines) {
    const char letter = LetterAt(line, k);
    if (letter == ' ') continue;
    if (next >= groups.size() || gLayer[layer].groups[groups[next]]->code != letter) return false;
    ++next;
  }
  return true;
}

// The Align window's scroll range and size and the layer-information
// window follow the new columns.
void AfterColumnChange() {
  gServices.SetAlignScrollRange();
  // Without the windows (a headless reader of alignment files) there is
  // nothing to fit.
  if (gAnalysisHooks.FitAlignWindow) gAnalysisHooks.FitAlignWindow();
  if (gAnalysisHooks.FitLayerInfoWindow) gAnalysisHooks.FitLayerInfoWindow();
  gRedrawFlags |= kRedrawAlign;
}

}  // namespace

void WriteAlignmentRowHeader(int layer, int first, int width, std::FILE* f) {
  // The name is cut or padded to 8 characters and followed by 2 blanks, then 5 characters for the
  // number: 10 or 15 in all, the same indent the mark line uses.
  std::string name = gLayer[layer].name.substr(0, 8);
  name.resize(8, ' ');
  std::fprintf(f, "%s  ", name.c_str());
  if (!gAlignWriteNumbers) return;
  const int g = gSecondaryCopy ? -1
                               : FirstResidueInBlock(layer, static_cast<uint32_t>(first),
                                                     static_cast<uint32_t>(first) + static_cast<uint32_t>(width));
  if (g < 0) std::fputs("     ", f);
  else std::fprintf(f, "%3d  ", std::atoi(gLayer[layer].groups[g]->resNumText));
}

int WriteAlignmentText(const std::string& path, int width) {
  // A width of at least 1 is also what makes the block loop advance.
  width = std::clamp(width, 1, kMaxLine);
  PendingFile out;
  if (!BeginPendingFile(out, path)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  std::FILE* f = out.file.get();
  // The structure flags have to be assigned before any row is read, because the second copy prints
  // them.
  if (gAlignIncludeSS)
    for (int l = 0; l <= gLastLayer; ++l) AssignSecondaryStructure(l);
  std::fputc('\n', f);
  const int raw = RawSequenceLayer();
  const int reference = gReferenceLayer;
  const uint32_t n = ColumnCount();
  // Only a width divisible by 10 keeps each block starting on a multiple of 10, so that the spaces
  // in the rows and in the mark line fall at the same places.
  const bool chunks = gAlignChunksOf10 && width % 10 == 0;
  const bool marksWanted = gAlignMarkSimilar && gLastLayer > 0;
  std::vector<int> others;
  for (int r = 0; r < CountStructureLayers() && r < kMaxLayers; ++r) {
    const int l = gAlignRowOrder[r];
    if (IsLoadedLayer(l) && l != reference && l != raw) others.push_back(l);
  }
  for (uint32_t s = 0; s < n; s += static_cast<uint32_t>(width)) {
    // The last block may be shorter: 130 columns at width 60 give blocks of 60, 60 and 10.
    const uint32_t end = std::min(n, s + static_cast<uint32_t>(width));
    for (int copy = 0; copy < (gAlignIncludeSS ? 2 : 1); ++copy) {
      gSecondaryCopy = copy == 1;
      gAlignSecondaryStructureMode = gSecondaryCopy ? 1 : 0;
      const bool marks = marksWanted && !gSecondaryCopy;
      // The '?' stands for no comparison yet; the first merge replaces it.
      std::string consensus(end - s, '?');
      std::string rawRow;
      // Line breaks are written before each row but the first, so the end of a copy decides how
      // many follow the last one.
      bool first = true;
      if (raw >= 0) {
        rawRow = RowChars(raw, s, end);
        WriteRow(f, raw, s, rawRow, chunks);
        first = false;
      }
      // Stays blank when there is no separate reference row, which makes every mark blank as well.
      std::string refRow(end - s, ' ');
      if (IsLoadedLayer(reference) && reference != raw) {
        refRow = RowChars(reference, s, end);
        if (!first) std::fputc('\n', f);
        WriteRow(f, reference, s, refRow, chunks);
        first = false;
      }
      for (int l : others) {
        const std::string row = RowChars(l, s, end);
        // The dots go into a copy, since the marks below must compare the real letters.
        std::string shown = row;
        if (gAlignDotIdentical)
          for (size_t k = 0; k < shown.size(); ++k)
            if (shown[k] == refRow[k] && shown[k] != ' ' && shown[k] != '-') shown[k] = '.';
        if (!first) std::fputc('\n', f);
        WriteRow(f, l, s, shown, chunks);
        first = false;
        if (marks) MergeMarks(consensus, row, refRow);
      }
      // The raw row is printed first, but it can only be merged once the reference row has been
      // read.
      if (marks && raw >= 0) MergeMarks(consensus, rawRow, refRow);
      if (marks) {
        std::fputc('\n', f);
        std::fputs(gAlignWriteNumbers ? "               " : "          ", f);
        for (size_t k = 0; k < consensus.size(); ++k) {
          if (chunks && k % 10 == 0) std::fputc(' ', f);
          std::fputc(consensus[k], f);
        }
      }
      std::fputs(gAlignIncludeSS ? (copy == 0 ? "\n" : "\n\n\n") : "\n\n", f);
    }
  }
  // Both switches are cleared before the commit, so a failed commit leaves them clear too.
  // Otherwise later callers of AlignmentCharAt would get structure letters instead of residues.
  gSecondaryCopy = false;
  gAlignSecondaryStructureMode = 0;
  if (!CommitPendingFile(out)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  return 0;
}

namespace {

void WriteFasta(std::FILE* f, int layer, int perLine) {
  std::fprintf(f, ">%s\n", gLayer[layer].name.c_str());
  int onLine = 0;
  for (const auto& g : gLayer[layer].groups) {
    // Residues without a column are left out, so the sequence written can be shorter than the
    // layer's.
    if (!IsAlignable(*g) || g->alignColumn == kNotAligned) continue;
    std::fputc(g->code, f);
    if (++onLine == perLine) {
      std::fputc('\n', f);
      onLine = 0;
    }
  }
  std::fputc('\n', f);
}

}  // namespace

int WriteFastaFile(int layer, const std::string& path) {
  if (!IsLoadedLayer(layer)) return 1;
  PendingFile out;
  if (!BeginPendingFile(out, path)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  WriteFasta(out.file.get(), layer, std::clamp<int>(gAlignCharsPerLine, 1, kMaxLine));
  if (!CommitPendingFile(out)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  return 0;
}

void WriteRawSequenceFasta(std::FILE* file) {
  const int raw = RawSequenceLayer();
  // Without a raw-sequence layer or an open file nothing is written and no alert appears.
  if (raw >= 0 && file) WriteFasta(file, raw, 50);
}

int SaveKerafitAlignment(const std::string& path) {
  const int raw = RawSequenceLayer();
  if (raw < 0 || !IsLoadedLayer(gReferenceLayer) || raw == gReferenceLayer) {
    ShowAlert(
        "Sorry, to save a Kerafit Alignment, your workspace must contain at least one template and one sequence to "
        "model");
    return 1;
  }
  // This changes the workspace, not just the output, so the windows are refreshed before the file
  // is even opened. The column count below has to be taken after it.
  RemoveGapColumns();
  AfterColumnChange();
  PendingFile out;
  if (!BeginPendingFile(out, path)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  std::FILE* f = out.file.get();
  std::fprintf(f, "%s\n>%s\n>%s\n*\n", kKerafitTitle, gLayer[raw].name.c_str(), gLayer[gReferenceLayer].name.c_str());
  const uint32_t n = ColumnCount();
  // Each layer needs its own cursor, as the two pass their gaps at different columns.
  uint32_t mc = 0, tc = 0;
  for (uint32_t c = 0; c < n; ++c) {
    const char m = AlignmentCharAt(raw, c, mc), t = AlignmentCharAt(gReferenceLayer, c, tc);
    // A column without a residue in either layer gets no line. A model A facing a template gap is
    // written as blank, A, blank, blank.
    if (!ShowsResidue(m) && !ShowsResidue(t)) continue;
    std::fprintf(f, " %c%c \n", ShowsResidue(m) ? m : ' ', ShowsResidue(t) ? t : ' ');
  }
  std::fputs("*\n", f);
  if (!CommitPendingFile(out)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  return 0;
}

int LoadKerafitAlignmentFile(const std::string& path) {
  FileHandle in = OpenFile(path, "r");
  if (!in) {
    ShowAlert("Can't Open file");
    return 1;
  }
  const int m = RawSequenceLayer();
  const int r = gReferenceLayer;
  if (m < 0 || !IsLoadedLayer(r) || m == r) return 1;
  const std::vector<std::string> lines = ColumnLines(in.get());
  in.reset();
  const std::vector<int> model = KerafitGroups(m), templ = KerafitGroups(r);
  // The template letters sit at position 2 and the model letters at position 1. Both checks come
  // before the first change, so a mismatch leaves the alignment as it was.
  if (!LettersMatch(lines, 2, r, templ)) {
    ShowAlert("Cannot load alignement because your template looks different from the Kerafit one");
    return 1;
  }
  if (!LettersMatch(lines, 1, m, model)) {
    ShowAlert("Cannot load alignement because your Sequence to model looks different from the Kerafit one");
    return 1;
  }
  LayerRecord& M = gLayer[m];
  // Every group is cleared, so any model residue not paired below is left without a column for the
  // gap filling to deal with.
  for (auto& g : M.groups) g->alignColumn = kNotAligned;
  // p and t count the model and template residues used so far. With template columns 0, 1, 2 and
  // the pairs A/A, G/blank, blank/V, L/L, A takes column 0, G takes none, V passes over column 1,
  // and L takes column 2.
  size_t p = 0, t = 0;
  for (const std::string& line : lines) {
    // With no template residue left there is no column to copy, so the rest of the model stays
    // unpaired.
    if (t >= templ.size()) break;
    const char ml = LetterAt(line, 1), tl = LetterAt(line, 2);
    // ColumnLines dropped the fully blank lines, so a blank model letter means a template residue
    // facing a gap.
    if (ml == ' ') {
      ++t;
    } else if (tl != ' ') {
      if (p < model.size()) M.groups[model[p]]->alignColumn = gLayer[r].groups[templ[t]]->alignColumn;
      ++t;
      ++p;
    } else {
      ++p;
    }
  }
  // The order matters: unpaired residues are handled first, then empty columns go, then the
  // windows are fitted to the result, and threading comes last so that it uses the final columns.
  FillAlignmentGaps(m);
  RemoveGapColumns();
  AfterColumnChange();
  if (gModellingSettings && gModellingSettings->autoUpdateThreading) ThreadModelOnTemplate(r, m);
  return 0;
}

int LoadKerafitAlignment() {
  StandardFileReply reply;
  StandardGetFile([](const std::string&) { return true; }, Point{-1, -1}, &reply);
  // Cancelling counts as success, so a caller cannot tell it from a finished load by the result.
  if (!reply.good) return 0;
  return LoadKerafitAlignmentFile(reply.path);
}
