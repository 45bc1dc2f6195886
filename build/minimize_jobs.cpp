// Writing minimisation jobs for CHARMM, AMBER and GROMOS (see
// build/minimize_jobs.h). Each writer gathers what it needs from the layer
// first (amino acids, strands or chain entries, Cys bridges, the numbers a
// job uses) and builds the whole text in memory; the file is written only
// when the text is complete.
#include "build/minimize_jobs.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "build/het_topology.h"
#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/file_handle.h"
#include "model/group_kinds.h"
#include "model/layer_writer.h"
#include "model/progress_clock.h"
#include "model/settings.h"
#include "model/spatial_grid.h"
#include "model/state.h"

namespace {

constexpr char kNoAminoAcids[] = "No amino-acids selected for minimisation";
constexpr char kRuleLine[] = "#-------------------------------\n";
constexpr char kDoubleRuleLine[] = "#=========================================================================\n";

// The text is formatted twice: a first vsnprintf with no buffer gives the length, the second
// writes at the end of out. The format attribute lets the compiler check arguments against the
// format string, so a wrong %d is caught when building.
__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring call uses up the argument list it is given, so it works on a copy and args stays
  // fresh for the second call.
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n > 0) {
    const size_t old = out.size();
    // One byte more than the text is made available because vsnprintf ends with a NUL; the last
    // resize takes that byte off again, so the next Append joins directly onto the text.
    out.resize(old + static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[old], static_cast<size_t>(n) + 1, format, args);
    out.resize(old + static_cast<size_t>(n));
  }
  va_end(args);
}

// strtol stops at the first character that is no digit, so a number with an insertion letter such
// as "52A" gives 52, and text without a number gives 0.
int Number(const GroupRecord& g) { return static_cast<int>(std::strtol(g.resNumText, nullptr, 10)); }
bool IsSelected(const GroupRecord& g) { return (g.flags & kGroupSelected) != 0; }
bool IsCys(const GroupRecord& g) { return g.code == 'C' && IsAminoAcidGroup(g); }

// Exactly n characters of text: NULs and control characters as blanks,
// padded with blanks.
std::string Fixed(const char* text, size_t n) {
  std::string s;
  for (size_t k = 0; k < n; ++k) {
    const char c = text[k];
    // Nothing after a NUL is read: the bytes C, A, NUL, x with n = 4 give "CA  ". This also lets
    // callers pass fields shorter than n when they end in a NUL.
    if (c == 0) break;
    s += static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c;
  }
  s.resize(n, ' ');
  return s;
}
std::string AtomName(const AtomInfo& info) { return Fixed(info.name, 4); }
std::string ResidueName(const GroupRecord& g) { return Fixed(g.resName, 3); }
// The whole name (a MOL molecule's runs to 8 characters): the name of its
// HET topology.
std::string FullResidueName(const GroupRecord& g) {
  // strnlen bounds the search by the size of the array, so a name that fills it without a closing
  // NUL is still read correctly.
  return std::string(g.resName, strnlen(g.resName, sizeof g.resName));
}
// The name a job gives an amino acid: from its one-letter code, else
// (a modified residue) the group's own residue name.
std::string AminoName(const GroupRecord& g) {
  const char* name = ThreeLetterName(g.code);
  return name ? std::string(name) : ResidueName(g);
}
// Control characters become blanks, so a line break inside a layer name cannot split the one-line
// titles of the AMBER and GROMOS jobs.
std::string LayerName(const LayerRecord& L) { return Fixed(L.name.c_str(), L.name.size()); }

// Finiteness is tested as well as the limit because a NaN compares false with everything and would
// pass the limit test alone. One bad coordinate is enough to make the atom unplaced.
bool IsPlaced(const double* p) {
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(p[k]) || std::fabs(p[k]) > kNoPositionLimit) return false;
  return true;
}

// Refuses a job that would write an atom without a position.
std::string Trimmed(std::string s) {
  // For text of blanks alone the search gives npos, and erase then empties the string. The next
  // line copes with the empty string, since npos + 1 wraps round to 0.
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}
// The constant true lets callers write "!IsPlaced(p) && RefuseUnplaced(...)" as one condition: the
// alert is shown just when the position is bad, and the writer then returns 1.
bool RefuseUnplaced(const GroupRecord& g, const AtomInfo& info) {
  ShowAlert("Job not created: atom " + Trimmed(AtomName(info)) + " of " + Trimmed(ResidueName(g)) + " " +
            Trimmed(Fixed(g.resNumText, 5)) + " (chain " + std::string(1, g.chain) + ") has no position.");
  return true;
}

// Disulfide bridges among the Cys groups listed (group indices): pairs
// (i, j), i < j indices into the list, ordered by i then j; a bridge when
// the squared SG-SG distance lies within 0.25 .. gDisulfideDistSq. A Cys
// without a placed SG (atom 5) makes none.
std::vector<std::pair<size_t, size_t>> FindBridges(const LayerRecord& L, const std::vector<int>& cys) {
  // The indices in a pair refer to the list cys, not to the layer, so callers must go through
  // cys[i] to reach a group.
  std::vector<std::pair<size_t, size_t>> bridges;
  const double limit = gDisulfideDistSq;
  // Written as !(limit >= 0.25) so that a NaN setting is refused too. Below 0.25 no distance could
  // pass both bounds, and an infinite limit would give an infinite search radius.
  if (cys.size() < 2 || !(limit >= 0.25) || !std::isfinite(limit)) return bridges;
  // Each Cys keeps its three slots even without a placed SG, so that a point's index in the grid
  // equals its index in cys.
  std::vector<double> sg(3 * cys.size(), kNoPosition);
  for (size_t c = 0; c < cys.size(); ++c) {
    const GroupRecord& g = *L.groups[static_cast<size_t>(cys[c])];
    // Atom 5 exists only from six atoms on; the count must be tested before the coordinates are
    // read.
    if (g.atomCount > 5 && IsPlaced(g.atom(5)))
      for (int k = 0; k < 3; ++k) sg[3 * c + k] = g.atom(5)[k];
  }
  // The small margin keeps a pair lying just on the limit from being lost to rounding in the
  // square root. With a limit of 6.25 the search goes out to 2.500001, and d2 <= limit then
  // decides.
  const double radius = std::sqrt(limit) + 1e-6;  // the exact test follows
  SpatialGrid grid;
  BuildSpatialGrid(grid, sg.data(), static_cast<uint32_t>(cys.size()), radius);
  std::vector<uint32_t> near;
  for (size_t i = 0; i < cys.size(); ++i) {
    // Looking at x alone is enough, because the three coordinates of an SG are filled in together
    // or not at all.
    if (sg[3 * i] == kNoPosition) continue;
    near.clear();
    FindPointsWithin(grid, &sg[3 * i], radius, near);
    for (uint32_t j : near) {
      // The search finds every pair from both ends and also the point itself; keeping j > i leaves
      // one entry per pair. Callers rely on i < j, for example to put a bridge in the later AMBER
      // strand.
      if (j <= i) continue;
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += (sg[3 * j + k] - sg[3 * i + k]) * (sg[3 * j + k] - sg[3 * i + k]);
      // The lower bound drops pairs of SG atoms less than 0.5 apart, such as two copies of one
      // atom on the same spot.
      if (d2 >= 0.25 && d2 <= limit) bridges.emplace_back(i, j);
    }
  }
  return bridges;
}

// Runs of consecutive groups from..to-1 that qualify: [first, last].
template <typename Qualifies>
std::vector<std::pair<int, int>> Runs(int from, int to, Qualifies qualifies) {
  std::vector<std::pair<int, int>> runs;
  int start = -1;
  // The loop goes one step past the last group, and that step counts as not qualifying, which
  // closes a run reaching the end. The predicate is not called for it. With from 0, to 5 and
  // groups 1, 2 and 4 qualifying, the result is [1,2] and [4,4].
  for (int g = from; g <= to; ++g) {
    const bool q = g < to && qualifies(g);
    if (q && start < 0) start = g;
    if (!q && start >= 0) {
      runs.emplace_back(start, g - 1);
      start = -1;
    }
  }
  return runs;
}

}  // namespace

// --- CHARMM ----------------------------------------------------------------------------------

int CharmmJobText(int layer, std::string& out) {
  // The caller's string is emptied first and filled by the move at the end, so after a refusal it
  // is empty and never holds half a job.
  out.clear();
  if (!IsLoadedLayer(layer)) {
    ShowAlert(kNoAminoAcids);
    return 1;
  }
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  // Two counts are needed: a job without selected amino acids is refused, and a selection smaller
  // than the whole leads to fixed atoms further down.
  int aminoCount = 0, selectedCount = 0;
  for (const auto& g : L.groups)
    if (IsAminoAcidGroup(*g)) {
      ++aminoCount;
      if (IsSelected(*g)) ++selectedCount;
    }
  if (aminoCount == 0 || selectedCount == 0) {
    ShowAlert(kNoAminoAcids);
    return 1;
  }
  std::string text;
  // MinimizeJobFileText puts the layer's PDB text in front of this job, so these ATOM lines
  // continue the coordinates, and the END after the loop closes them.
  for (int gi = 0; gi < n; ++gi) {
    const GroupRecord& g = *L.groups[static_cast<size_t>(gi)];
    if (!IsHetGroup(g)) continue;
    for (int k = 0; k < g.atomCount; ++k) {
      const AtomInfo& info = L.atomInfos[static_cast<size_t>(gi)][static_cast<size_t>(k)];
      const double* p = g.atom(k);
      if (!IsPlaced(p) && RefuseUnplaced(g, info)) return 1;
      const std::string name = AtomName(info);
      // Atom numbers start again at 1 in each HET group and the residue number is 1 throughout.
      // B-factors are stored in hundredths: 1234 is written as 12.34. For chain A the last field
      // reads XAPL.
      Append(text, "ATOM  %5d %c%c%c%c %3s %c   1    %8.3f%8.3f%8.3f  1.00 %5.2f      X%cPL\n", k + 1, name[0],
             name[1], name[2], name[3], ResidueName(g).c_str(), g.chain, p[0], p[1], p[2], info.bfactor / 100.0,
             g.chain);
    }
  }
  text += "END\nOPEN READ UNIT 1 _TOP\nOPEN READ UNIT 2 _PRM\nBOMLEV -1\n";

  // The sequence, one strand per run of equal chain letters among the
  // amino acids; the residue count goes over the placeholder "1    ".
  int strands = 0, inStrand = 0;
  // A position in text, not a pointer, because the string may move in memory as it grows. Text is
  // added only behind this position before the count is put there, so it stays valid.
  size_t countAt = 0;
  char chain = 0;
  // Ends a strand once its residue count is known. A count of 12 overwrites the first two of the
  // five characters and leaves "12   ".
  auto closeStrand = [&] {
    Append(text, "\nGENERATE X%c SETUP\n", chain);
    const std::string count = std::to_string(inStrand);
    // From five digits on, the count would fill the whole placeholder and run into the first
    // residue name, so a blank is added: 12345 gives "12345 ".
    if (count.size() < 5) text.replace(countAt, count.size(), count);
    else text.replace(countAt, 5, count + " ");
  };
  for (const auto& gp : L.groups) {
    const GroupRecord& g = *gp;
    // Groups that are no amino acids are passed over without ending the strand; a HET group
    // between two residues of chain A leaves them in one strand.
    if (!IsAminoAcidGroup(g)) continue;
    // The test on strands opens the first strand whatever its letter is. After that a change of
    // letter closes the strand before it, so a letter that comes back later opens a new strand.
    if (strands == 0 || g.chain != chain) {
      if (strands > 0) closeStrand();
      ++strands;
      chain = g.chain;
      inStrand = 0;
      text += "READ SEQUENCE CARD\n";
      countAt = text.size();
      text += "1    ";
    }
    ++inStrand;
    text += AminoName(g);
    // Twenty names to a line. The separator follows each name, so a strand may end in a blank or a
    // line break; closeStrand starts with a line break of its own.
    text += inStrand % 20 == 0 ? '\n' : ' ';
  }
  // The loop closes a strand only when the next one begins, so the last is closed here. At least
  // one is open, because a layer without amino acids was refused above.
  closeStrand();

  std::vector<int> cys;
  for (int gi = 0; gi < n; ++gi)
    if (IsCys(*L.groups[static_cast<size_t>(gi)])) cys.push_back(gi);
  for (auto [i, j] : FindBridges(L, cys)) {
    const GroupRecord& a = *L.groups[static_cast<size_t>(cys[i])];
    const GroupRecord& b = *L.groups[static_cast<size_t>(cys[j])];
    Append(text, "PATCH DISU X%c %d X%c %d SETUP\n", a.chain, Number(a), b.chain, Number(b));
  }

  text +=
      "OPEN READ CARD UNIT 3 NAME -\n_I_\nREAD COOR PDB UNIT 3\nIC PARAMETER\nIC BUILD\n"
      "COOR INIT SELE TYPE H*  END\nHBUILD CUTNB 9.0  CTOFNB 8.0 CTONNB 7.0\nHBONDS\n"
      "NBONDS GLYp  FSWITCH CDIE  VDW VSWI -\nCUTNB 9.0 CTOFNB 8.0 CTONNB 7.0 WMIN 1.5 EPS 1.0\n";

  // A gCharmmConstraint of 0 means that the chosen atoms are held fixed; another value is the
  // force of a harmonic constraint, written further down. lock stays empty in that case, and also
  // when no atoms are chosen.
  std::string lock;
  if (gCharmmConstraint == 0) {
    if (gCharmmConstraintAtoms == 1) lock = "TYPE CA";
    else if (gCharmmConstraintAtoms == 2) lock = "TYPE CA .OR. TYPE N .OR. TYPE C";
  }
  // With part of the amino acids selected, everything outside the selection is fixed, together
  // with the lock atoms if there are any. With lock "TYPE CA" the line reads "CONS FIX SELE TYPE
  // CA .OR. .not. (-", and the selected residues follow inside the bracket.
  if (selectedCount < aminoCount) {
    Append(text, "CONS FIX SELE %s %s .not. (-\n", lock.c_str(), lock.empty() ? "" : ".OR.");
    // The first term has no operator before it; each later one is joined with .OR., which is why
    // lead changes after the first line written.
    const char* lead = "    ";
    // With a single strand, residue numbers can be given as ranges without a chain. With more
    // strands the same number may occur in several, so each residue is named with its chain.
    if (strands == 1) {
      // Runs follow the order of groups in the layer, and a group that is no amino acid or not
      // selected ends one. Selected residues 5, 6, 7 and 10 give "RESID 5:7 -" and then ".OR.
      // RESID 10 -".
      for (auto [a, b] : Runs(0, n, [&](int g) {
             const GroupRecord& r = *L.groups[static_cast<size_t>(g)];
             return IsAminoAcidGroup(r) && IsSelected(r);
           })) {
        const int first = Number(*L.groups[static_cast<size_t>(a)]);
        const int last = Number(*L.groups[static_cast<size_t>(b)]);
        if (a == b) Append(text, "%s RESID %d -\n", lead, first);
        else Append(text, "%s RESID %d:%d -\n", lead, first, last);
        lead = ".OR.";
      }
    } else {
      for (const auto& gp : L.groups) {
        const GroupRecord& g = *gp;
        if (!IsAminoAcidGroup(g) || !IsSelected(g)) continue;
        Append(text, "%s ATOM X%c %d * -\n", lead, g.chain, Number(g));
        lead = ".OR.";
      }
    }
    text += ") END\n";
  } else if (!lock.empty()) {
    Append(text, "CONS FIX SELE %s END\n", lock.c_str());
  }

  // ABNR steps (method 2) are held back and written after all SD and CONJ steps, whatever their
  // place in gCharmmSteps, because the harmonic constraint has to come between the two kinds.
  bool anyAbnr = false;
  for (const MinimizeStep& s : gCharmmSteps) {
    if (!s.enabled) continue;
    if (s.method == 2) anyAbnr = true;
    else Append(text, "MINI %s NSTEP %d NPRINT %d\n", s.method == 0 ? "SD" : "CONJ", s.steps, s.steps);
  }
  // The harmonic constraint is for ABNR steps and is left out without one. COOR COPY COMP comes
  // first since COMP takes the copied coordinates as reference, which are those reached after the
  // SD and CONJ steps.
  if (gCharmmConstraintAtoms != 0 && gCharmmConstraint != 0 && anyAbnr) {
    const double force = static_cast<float>(gCharmmConstraint);
    text += "COOR COPY COMP\n";
    if (gCharmmConstraintAtoms == 1) Append(text, "CONS HARM SELE ATOM * * CA END FORCE %6.2f COMP MASS\n", force);
    else Append(text, "CONS HARM SELE TYPE CA .OR. TYPE N .OR. TYPE C END FORCE %6.2f COMP MASS\n", force);
  }
  for (const MinimizeStep& s : gCharmmSteps)
    if (s.enabled && s.method == 2) Append(text, "MINI ABNR NSTEP %d NPRINT %d\n", s.steps, s.steps);
  text += "OPEN WRITE CARD UNIT 15 NAME -\n_O_\nWRITE COOR PDB UNIT 15\nSTOP\n";
  out = std::move(text);
  return 0;
}

// --- AMBER -----------------------------------------------------------------------------------

int AmberJobText(int layer, std::string& out) {
  // As in the CHARMM writer, out stays empty on each refusal and gets the text only at the end.
  out.clear();
  if (!IsLoadedLayer(layer)) {
    ShowAlert(kNoAminoAcids);
    return 1;
  }
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  std::vector<int> amino;  // group index of each amino acid, in order
  int selectedCount = 0;
  for (int gi = 0; gi < n; ++gi) {
    const GroupRecord& g = *L.groups[static_cast<size_t>(gi)];
    if (!IsAminoAcidGroup(g)) continue;
    amino.push_back(gi);
    if (IsSelected(g)) ++selectedCount;
  }
  if (amino.empty() || selectedCount == 0) {
    ShowAlert(kNoAminoAcids);
    return 1;
  }
  // The numbers must rise by one through all amino acids, across strands too: 5, 6, 7 passes,
  // while a gap or a second chain that starts again at 1 is refused. The RES lines below depend on
  // this when they turn residue numbers into ordinals.
  const int firstNumber = Number(*L.groups[static_cast<size_t>(amino[0])]);
  for (size_t k = 0; k < amino.size(); ++k)
    if (Number(*L.groups[static_cast<size_t>(amino[k])]) != firstNumber + static_cast<int>(k)) {
      ShowAlert("Job not created: residues numbering problem. The minimisation would likely give unexpected "
                "results (if any). Please read the tutorial");
      return 1;
    }
  // Taking this off a residue number gives its place in the job counted from 1. With a first
  // number of 5 the offset is 4, and residue 7 becomes 3.
  const int offset = firstNumber - 1;

  // Strands: runs of equal chain letters among the amino acids; by
  // amino-acid ordinal k its strand and the ordinal the strand starts at.
  std::vector<size_t> strandOf(amino.size()), strandStart;
  // One letter per strand. Its last letter is that of the strand being read, and the whole string
  // is later written after the *EOF line.
  std::string chains;
  for (size_t k = 0; k < amino.size(); ++k) {
    const char c = L.groups[static_cast<size_t>(amino[k])]->chain;
    // k == 0 must be tested first, since back() may not be called on the empty string.
    if (k == 0 || c != chains.back()) {
      chains += c;
      strandStart.push_back(k);
    }
    strandOf[k] = strandStart.size() - 1;
  }
  // The two lists run in parallel: for the same index, one holds the layer's group index that
  // FindBridges needs, the other the amino-acid ordinal used for strands and positions.
  std::vector<int> cysGroups;
  std::vector<size_t> cysOrdinal;
  for (size_t k = 0; k < amino.size(); ++k)
    if (IsCys(*L.groups[static_cast<size_t>(amino[k])])) {
      cysGroups.push_back(amino[k]);
      cysOrdinal.push_back(k);
    }
  const auto bridges = FindBridges(L, cysGroups);
  std::vector<bool> bridged(amino.size(), false);
  for (auto [i, j] : bridges) bridged[cysOrdinal[i]] = bridged[cysOrdinal[j]] = true;
  const bool anyBridge = !bridges.empty();
  // Place of a Cys in its own strand, counted from 1: with a strand starting at ordinal 10, the
  // Cys at ordinal 12 has position 3.
  auto position = [&](size_t c) {
    const size_t k = cysOrdinal[c];
    return static_cast<int>(k - strandStart[strandOf[k]]) + 1;
  };

  const std::string name = LayerName(L);
  std::string text;
  Append(text, " %s\n \n \nDU\n    0    0    0    0    0\n", name.c_str());
  for (size_t s = 0; s < strandStart.size(); ++s) {
    // The flag tells whether bridge lines follow the residues. It is set for all strands as soon
    // as one bridge exists, so every strand then writes a bridge section with its closing blank
    // line, even when it has no bridge itself.
    Append(text, " %s\nP%4d    0    1    3    1\n", name.c_str(), anyBridge ? 1 : 0);
    const size_t end = s + 1 < strandStart.size() ? strandStart[s + 1] : amino.size();
    int written = 0;
    for (size_t k = strandStart[s]; k < end; ++k) {
      const GroupRecord& g = *L.groups[static_cast<size_t>(amino[k])];
      // The bridge test comes first, since a bridged Cys must be named CYX and not CYS. Histidine
      // is written as HID.
      text += bridged[k] ? std::string("CYX") : g.code == 'H' ? std::string("HID") : AminoName(g);
      text += " 2";
      if (++written % 12 == 0) text += '\n';
    }
    // A full last line already ended in the loop; a second line break would put an empty line
    // inside the input.
    if (written % 12 != 0) text += '\n';
    text += " \n";
    if (anyBridge) {
      for (auto [i, j] : bridges) {
        // A bridge belongs to the strand of its second Cys. Because i < j, the other Cys lies in
        // the same strand or in one already written, so each bridge appears once.
        if (strandOf[cysOrdinal[j]] != s) continue;
        const size_t other = strandOf[cysOrdinal[i]];
        // The last column names the strand of the first Cys when it is another one, counted from
        // 1, and is 0 inside one strand. A bridge from the first strand to the second is written
        // under the second with 1.
        Append(text, "%5d%5dSG  SG     %2d\n", position(i), position(j), other != s ? static_cast<int>(other) + 1 : 0);
      }
      text += " \n";
    }
  }
  // When some amino acids are not selected, ibelly=1 is written and the groups below name the
  // parts that may move. With all selected, neither is needed.
  const bool belly = selectedCount < static_cast<int>(amino.size());
  text += "QUIT\n*EOF\n" + chains + "\n \n#Energy Minimisation Job\n &cntrl\n";
  // The cast keeps the number of cycles written within 0 to 65535.
  Append(text, "    imin=1, maxcyc=%d, cut=%.1f,\n", static_cast<int>(static_cast<uint16_t>(gAmberMaxCycles)), 12.0);
  Append(text, "    nsnb=%d, idiel=%d, scee=2.0, ntpr=50, ibelly=%d \n", 20, 0, belly ? 1 : 0);
  text += " &end\n";
  if (belly) {
    int counter = 0;
    // One group for each unbroken run of selected amino acids, numbered from 0 in its title.
    for (auto [a, b] : Runs(0, n, [&](int g) {
           const GroupRecord& r = *L.groups[static_cast<size_t>(g)];
           return IsAminoAcidGroup(r) && IsSelected(r);
         })) {
      Append(text, "Group%d\n", counter++);
      // Option 0 takes whole residues. Otherwise the FIND lines limit the group to atoms that
      // match them, and option 1 adds the two lines for N and C of the main chain.
      if (gAmberOption != 0) {
        text += "FIND\n* * S *\n* * B *\n* * 3 *\n* * E *\n";
        if (gAmberOption == 1) text += "N N M *\nC C M *\n";
        text += "SEARCH\n";
      }
      // Ordinals and not the residue numbers of the layer are written: with a first residue of 5,
      // a run from 7 to 9 becomes "RES 3 5".
      Append(text, "RES %d %d\nEND\n", Number(*L.groups[static_cast<size_t>(a)]) - offset,
             Number(*L.groups[static_cast<size_t>(b)]) - offset);
    }
    // Each group has its own END; this further one closes the list of groups.
    if (counter > 0) text += "END\n";
  }
  out = std::move(text);
  return 0;
}

// --- GROMOS ----------------------------------------------------------------------------------

namespace {

// How a row of the topology block is written: always; only for an amino-
// acid chain (A) or one whose first block is not Pro (H); the first line
// when A (H) holds, else the second; or from the chain's own numbers.
enum ProgmtKind {
  kRowAlways,
  kRowIfA,
  kRowIfH,
  kRowChoiceA,
  kRowChoiceH,
  kRowCount,         // NRAA, NHEME, NMOL, NRAA0
  kRowNames,         // building-block names, 16 to a line
  kRowBridgeCount,   // NRSS
  kRowBridges,       // the two heading lines and NMSS, when bridges
  kRowHeadDihedral,  // the head dihedral with GetMDAT's number
};
struct ProgmtRow {
  ProgmtKind kind;
  // Used according to kind. The two choice kinds need exactly two lines, because the writer picks
  // index 0 or 1 without checking. Rows with computed content have none, except kRowBridges, whose
  // lines are headings.
  std::vector<const char*> lines;
};

// The topology block of a chain entry, line by line.
const std::vector<ProgmtRow>& ProgmtRows() {
  // Built at the first call and shared by all entries of a job. The order of rows is the order in
  // the file. A count and the data below it must be changed together: the choice "3" goes with the
  // three atom lines for H, and the "5" with the five bond angles.
  static const std::vector<ProgmtRow> rows = {
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of building blocks, heme, separate molecules, chains"}},
    {kRowAlways, {"#NRAA   NHEME    NMOL   NRAA0"}},
    {kRowCount, {}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#building block names"}},
    {kRowAlways, {"#AANM[1..NRAA+NHEME+NMOL]"}},
    {kRowNames, {}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of disulfide bridges"}},
    {kRowAlways, {"#NRSS "}},
    {kRowAlways, {"#"}},
    {kRowBridgeCount, {}},
    {kRowAlways, {"#"}},
    {kRowBridges, {"#sequence numbers of cys1 and cys2 residues involved", "#NMSS[1..NRSS,1..2]"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of atoms to be deleted from the head of the first building block"}},
    {kRowAlways, {"#NZAT"}},
    {kRowAlways, {"0 "}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of atoms to be changed at the head of first building block"}},
    {kRowAlways, {"#NACH[1]"}},
    {kRowChoiceH, {"3", "0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#name, mass code, integer atom code, charge, charge group code"}},
    {kRowAlways, {"#ANMC  MASSC   IACC   CGC      ICGC[1..NACH[1],1]"}},
    {kRowIfH, {
         "  N    14       7    -0.744    0",
         "  H3    1      18     0.248    0",
         "  CA    3      12     0.000    1"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of atoms to be changed at the tail of the last building block"}},
    {kRowAlways, {"#NACH[2]"}},
    {kRowChoiceA, {"2", "0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#name, mass code, integer atom code, charge, charge group code"}},
    {kRowAlways, {"#ANMC  MASSC   IACC   CGC      ICGC[1..NACH[2],2]"}},
    {kRowIfA, {"  C    12      11     0.72     0", "  O1   16       2    -0.36     0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of atoms to be added to the head of the chain(s)"}},
    {kRowAlways, {"#NEAT[1]"}},
    {kRowChoiceH, {"2", "0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#name, mass code, integer atom code, charge, charge group code, "}},
    {kRowAlways, {"#number exclusions, excluded atoms"}},
    {kRowAlways, {"#ANMT  MASST IACT CGT   ICGT  MAET  MSAET[1..MAET][1..NEAT[1],1]"}},
    {kRowIfH, {"  H1   1     18   0.248  0    4        2 3 4 5", "  H2   1     18   0.248  0    3        3 4 5"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of bonds to be added at the head of the chain(s)"}},
    {kRowAlways, {"#NBT[1]"}},
    {kRowChoiceH, {"2", "0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#atom sequence numbers plus bond type code"}},
    {kRowAlways, {"#MBT[1..2,1..NBT[1],1]   MCBLT[1..NBT[1],1]"}},
    {kRowIfH, {"     1      3            2", "     2      3            2"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of bond angles to be added at the head of the chain(s)"}},
    {kRowAlways, {"#NBAT[1]"}},
    {kRowChoiceH, {"5", "0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#atom sequence numbers plus bond angle type code"}},
    {kRowAlways, {"#MBAT[1..3,1..NBAT[1],1]    MCBAT[1..NBAT[1],1]"}},
    {kRowIfH, {
         "     1     3     2           9",
         "     1     3     4           9",
         "     1     3     5           10",
         "     2     3     4           9",
         "     2     3     5           10"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of improper dihedrals to be added at the head of the chain(s)"}},
    {kRowAlways, {"#NIDAT[1]"}},
    {kRowAlways, {"0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#atom sequence numbers plus improper dihedral type code"}},
    {kRowAlways, {"#MIDAT[1..4,1..NIDAT[1],1]   MCIAT[1..NIDAT[1],1]"}},
    {kRowAlways, {"#", "#"}},
    {kRowAlways, {"#number of dihedrals to be added to the head of the chain(s)"}},
    {kRowAlways, {"#NDAT[1]"}},
    {kRowChoiceH, {"1", "0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#atom sequence numbers plus dihedral type code"}},
    {kRowAlways, {"#MDAT[1..4,1..NDAT[1],1]      MCDAT[1..NDAT[1],1]"}},
    {kRowHeadDihedral, {}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of atoms to be added to the tail of the chain(s) (> 0 if NRAA > 0)"}},
    {kRowAlways, {"#NEAT[2]"}},
    {kRowChoiceA, {"1", "0"}},
    {kRowAlways, {"#"}},
    {kRowIfA, {
         "#number of exclusions, excluded atoms of second (or further) preceding atom(s)",
         "#MAET[1..NRNE-1,2]   MSAET[1..MAET,1..NRNE-1,2]",
         "2                    0      1",
         "#",
         "#charge group code, number of exclusions, excluded atoms of preceding atom",
         "#ICGT[1,2]  MAET[NRNE,2]  MSAET[1..MAET,NRNE,2]",
         "    0       1             1",
         "#",
         "#atom name, mass code, integer atom code, charge, charge group code,",
         "#number of exclusions, excluded atoms of all but last added atoms",
         "#ANMT  MASST IACT CGT[1..NEAT[2]-1,2] ICGT[2..NEAT[2],2],",
         "#MAET[NRNE+1..NEAT[2]+NRNE-1,2]  MSAET[1..MAET,NRNE+1..NEAT[2]+NRNE-1,2]",
         "#",
         "#atom name, mass code, integer atom code, charge of last added atom",
         "#ANMT  MASST IACT CGT[NEAT[2],2]",
         " O2    16    2    -0.36",
         "#"}},
    {kRowAlways, {"#number of bonds to be added to the tail of the chain(s)"}},
    {kRowAlways, {"#NBT[2]"}},
    {kRowAlways, {"0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#atom sequence numbers plus bond type code"}},
    {kRowAlways, {"#MBT[1..2,1..NBT[2],2]   MCBLT[1..NBT[2],2]"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of bond angles to be added at the tail of the chain(s)        "}},
    {kRowAlways, {"#NBAT[2]"}},
    {kRowAlways, {"0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#atom sequence numbers plus bond angle type code"}},
    {kRowAlways, {"#MBAT[1..3,1..NBAT[2],2]    MCBAT[1..NBAT[2],2]"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of improper dihedrals to be added at the tail of the chain(s)"}},
    {kRowAlways, {"#NIDAT[2]"}},
    {kRowAlways, {"0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#atom sequence numbers plus improper dihedral type code"}},
    {kRowAlways, {"#MIDAT[1..4,1..NIDAT[2],2]   MCIAT[1..NIDAT[2],2]"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#number of dihedrals to be added to the tail of the chain(s)"}},
    {kRowAlways, {"#NDAT[2]"}},
    {kRowAlways, {"0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#atom sequence numbers plus dihedral type code"}},
    {kRowAlways, {"#MDAT[1..4,1..NDAT[2],2]      MCDAT[1..NDAT[2],2]"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#solvent building block name"}},
    {kRowAlways, {"H2O"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#control switch for printing"}},
    {kRowAlways, {"#NTPR"}},
    {kRowAlways, {"3"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#control switch for coordinate reading"}},
    {kRowAlways, {"#NTX "}},
    {kRowAlways, {"0"}},
    {kRowAlways, {"#"}},
    {kRowAlways, {"#control switch for periodic box (NTB), box lengths, angle"}},
    {kRowAlways, {"#NTB   BOX[1..3]           BETAA"}},
    {kRowAlways, {"0      10.0   10.0  10.0   90.0"}},
    {kRowAlways, {"#"}},
  };
  return rows;
}

// One chain of the GROMOS job: a run of included groups with one chain
// letter, all amino acids or all HET groups.
struct JobChain {
  char letter = ' ';
  // Written in the entry's heading as the number to renumber from, since inside the job the entry
  // counts from 1.
  int firstNumber = 0;  // the number of its first group in the layer
  bool amino = false;
  // Layer indices in rising order. An entry is created together with its first group, so front()
  // and back() can be used without a test.
  std::vector<int> groups;
  std::vector<std::pair<int, int>> bridges;  // entry numbers of the two Cys
};

// A HET group's topology and the atoms it writes (stopping before the
// first atom line that matches no atom of the group).
struct HetAtoms {
  // Stays false when the topology cannot be read. Such a group still counts as a building block,
  // under its own residue name, but writes no atoms.
  bool read = false;
  HetTopology topology;
  std::vector<std::pair<int, std::string>> atoms;  // group atom, GROMOS name
};

// The setting is cut to a whole number first: 4 gives 25 and 2.9 gives 50. 0 would divide by zero
// and 1 would give 100, so both become 99.99.
float GromosWeight(double setting) {
  const auto w = static_cast<int64_t>(setting);
  return w == 0 || w == 1 ? 99.99f : 100.0f / static_cast<float>(w);
}

}  // namespace

uint16_t GetMDAT(const std::string& blockName) {
  // The keys are four characters, with blanks as padding, and must match exactly: "ALA " is found,
  // "ALA" is not. The names come from the block names that GromosJobText builds.
  static const std::map<std::string, uint16_t> table = {
      {"ALA ", 7},  {"ARG ", 18}, {"ARGN", 17}, {"ASN ", 12}, {"ASN1", 12}, {"ASP ", 10}, {"ASPH", 11},
      {"CYS ", 8},  {"CYSH", 9},  {"CYS1", 8},  {"CYS2", 8},  {"GLN ", 13}, {"GLU ", 11}, {"GLUH", 12},
      {"GLY ", 6},  {"HISA", 13}, {"HISB", 13}, {"HISH", 14}, {"HIS1", 13}, {"ILE ", 10}, {"LEU ", 10},
      {"LYS ", 13}, {"LYSH", 14}, {"MET ", 10}, {"PHE ", 18}, {"PRO ", 8},  {"SER ", 9},  {"THR ", 10},
      {"TRP ", 22}, {"TYR ", 19}, {"VAL ", 9}};
  const auto it = table.find(blockName);
  if (it != table.end()) return it->second;
  ShowAlert("unknown residue in GetMDAT");
  return 0;
}

int GromosJobText(int layer, std::string& out) {
  out.clear();
  if (!IsLoadedLayer(layer)) {
    ShowAlert(kNoAminoAcids);
    return 1;
  }
  const LayerRecord& L = gLayer[layer];
  const int n = L.groupCount();
  auto G = [&](int g) -> const GroupRecord& { return *L.groups[static_cast<size_t>(g)]; };
  auto Info = [&](int g, int a) -> const AtomInfo& {
    return L.atomInfos[static_cast<size_t>(g)][static_cast<size_t>(a)];
  };

  // Included: amino acids, and HET groups (codes after 'u') with a HET
  // topology; nucleotides, pseudo-groups and the rest are left out.
  std::vector<bool> included(static_cast<size_t>(n), false);
  // Collected over the loop so that one warning covers all groups left out. It is a warning only;
  // the job goes on without them.
  bool leftOut = false;
  for (int g = 0; g < n; ++g) {
    const GroupRecord& r = G(g);
    // Compared as unsigned, so that codes above 127 also count as lying after 'u'; as a signed
    // char they would be negative.
    const auto code = static_cast<unsigned char>(r.code);
    if (IsAminoAcidGroup(r)) included[static_cast<size_t>(g)] = true;
    else if (code > 'u') included[static_cast<size_t>(g)] = FindHetTopology(FullResidueName(r)) == 0;
    if (!included[static_cast<size_t>(g)]) leftOut = true;
  }
  if (leftOut) ShowAlert("Warning: some groups will be ignored (Nucleotides or HETATMs)");
  std::vector<JobChain> entries;
  // Both are indexed by group in the layer: the entry it belongs to, -1 if left out, and its
  // number in that entry counted from 1, 0 if left out.
  std::vector<int> entryOf(static_cast<size_t>(n), -1), entryNumber(static_cast<size_t>(n), 0);
  int selectedCount = 0;
  for (int g = 0; g < n; ++g) {
    if (!included[static_cast<size_t>(g)]) continue;
    const GroupRecord& r = G(g);
    const bool amino = IsAminoAcidGroup(r);
    // A new entry starts when the chain letter changes or amino acids give way to HET groups or
    // the reverse. Groups left out were skipped before, so they do not split an entry. Chain A
    // with a ligand also lettered A behind it gives two entries.
    if (entries.empty() || entries.back().letter != r.chain || entries.back().amino != amino) {
      entries.emplace_back();
      entries.back().letter = r.chain;
      entries.back().firstNumber = Number(r);
      entries.back().amino = amino;
    }
    entries.back().groups.push_back(g);
    entryOf[static_cast<size_t>(g)] = static_cast<int>(entries.size()) - 1;
    entryNumber[static_cast<size_t>(g)] = static_cast<int>(entries.back().groups.size());
    if (IsSelected(r)) ++selectedCount;
  }
  // Here the selection is counted over the included groups, so a selected HET group is enough,
  // unlike in the CHARMM and AMBER writers.
  if (selectedCount == 0) {
    ShowAlert(kNoAminoAcids);
    return 1;
  }

  // Every atom a job writes must have a position; the HET topologies are
  // read once, each failure said once.
  std::map<int, HetAtoms> het;
  for (const JobChain& e : entries)
    for (int g : e.groups) {
      const GroupRecord& r = G(g);
      if (e.amino) {
        for (int a = 0; a < r.atomCount; ++a)
          if (!IsPlaced(r.atom(a)) && RefuseUnplaced(r, Info(g, a))) return 1;
        continue;
      }
      HetAtoms& h = het[g];
      // After a failed read the group keeps read = false and an empty atom list, and the loop goes
      // on to the next group.
      if (ReadHetTopology(FullResidueName(r), h.topology) != 0) continue;
      h.read = true;
      std::vector<std::string> names;
      for (int a = 0; a < r.atomCount; ++a) names.push_back(AtomName(Info(g, a)));
      // Follows the lines of the topology, not the atoms of the group, so h.atoms has the order of
      // the topology. At the first line without a matching atom the loop ends, and those found
      // before it stay in the list.
      for (size_t t = 0; t < h.topology.lines.size(); ++t) {
        std::string gromosName;
        const int a = FindHetAtom(h.topology, t, names, gromosName);
        if (a < 0) {
          ShowAlertWithNumber("Atom Not Found: Gromos index = ", static_cast<long>(t));
          break;
        }
        if (!IsPlaced(r.atom(a)) && RefuseUnplaced(r, Info(g, a))) return 1;
        h.atoms.emplace_back(a, gromosName);
      }
    }

  // Bridges between the Cys of one entry, with the entry's numbers; the
  // two Cys of a bridge become CYS1 and CYS2 in the topology.
  std::vector<int> cys;
  // The list covers the Cys of all amino-acid entries at once; pairs across entries are sorted out
  // after the search.
  for (const JobChain& e : entries)
    if (e.amino)
      for (int g : e.groups)
        if (IsCys(G(g))) cys.push_back(g);
  std::vector<char> mark(static_cast<size_t>(n), 0);
  for (auto [i, j] : FindBridges(L, cys)) {
    const auto gi = static_cast<size_t>(cys[i]), gj = static_cast<size_t>(cys[j]);
    // A bridge is written with the numbers of one entry, so one that joins two entries cannot be
    // expressed and is passed over.
    if (entryOf[gi] != entryOf[gj]) continue;
    // The list rises in group order and i < j, so the earlier Cys of the pair gets 1 and the later
    // one 2.
    mark[gi] = '1';
    mark[gj] = '2';
    entries[static_cast<size_t>(entryOf[gi])].bridges.emplace_back(entryNumber[gi], entryNumber[gj]);
  }

  const float weightSelected = GromosWeight(gGromosWeightSelected);
  const float weightOthers = GromosWeight(gGromosWeightOthers);
  const std::string layerName = LayerName(L);
  // Every group is written in two passes, so the progress report counts towards twice this number.
  long totalGroups = 0;
  for (const JobChain& e : entries) totalGroups += static_cast<long>(e.groups.size());
  long done = 0;
  ProgressClock clock;

  std::string text;
  Append(text, "GROMOS_MINIMISATION_JOB\nnumber of GROMOS chains that follow in this file:\n%d\n",
         static_cast<int>(entries.size()));
  for (const JobChain& e : entries) {
    Append(text, "***%c***------------------COORDINATES FOR CHAIN '%c' follow -------------\n", e.letter, e.letter);
    Append(text, "*** %6d ***-----Chain Should be renumbered from %d after minimisation\n", e.firstNumber,
           e.firstNumber);
    // Filled in the first pass only, or each block would be listed twice. The topology below takes
    // the number of blocks, their names and the head dihedral from it.
    std::vector<std::string> blockNames;
    // The first pass writes the POSITION block, the second the BFACTOR block. Both must list the
    // same atoms in the same order with the same serial numbers, which is why one loop serves for
    // both.
    for (int pass = 1; pass <= 2; ++pass) {
      text += pass == 1 ? "TITLE\n" + layerName + "\nEND\nPOSITION\n" : std::string("END\nBFACTOR\n");
      int serial = 1;
      // Position of the atom written last in this pass; the extra OE atom is derived from it.
      const double* last = nullptr;
      // Completes a line whose beginning the caller has just written, then moves the serial on.
      // Positions are multiplied by 0.1 to go from ångström to nanometre; the second pass writes a
      // restraint weight or the B-factor.
      auto atomLine = [&](int g, const double* p, double bfactor) {
        if (pass == 1) Append(text, "%15.9f%15.9f%15.9f\n", p[0] * 0.1, p[1] * 0.1, p[2] * 0.1);
        else if (gGromosRestraint == 1)
          Append(text, "%15.9f\n", static_cast<double>(IsSelected(G(g)) ? weightSelected : weightOthers));
        else Append(text, "%15.9f\n", bfactor);
        last = p;
        ++serial;
      };
      for (int g : e.groups) {
        const GroupRecord& r = G(g);
        const int number = entryNumber[static_cast<size_t>(g)];
        if (e.amino) {
          const std::string res = ResidueName(r) + " ";
          if (pass == 1) {
            // The fourth character picks the variant of the building block. A bridge mark goes
            // before the code, so a bridged Cys becomes CYS1 or CYS2 and a free one CYSH. Lysine
            // becomes LYSH, histidine HISA.
            char fourth = ' ';
            if (mark[static_cast<size_t>(g)]) fourth = mark[static_cast<size_t>(g)];
            else if (r.code == 'C' || r.code == 'K') fourth = 'H';
            else if (r.code == 'H') fourth = 'A';
            blockNames.push_back(ResidueName(r) + fourth);
          }
          // Atoms 2 and 3 go behind the side chain: six atoms are written in the order 0, 1, 4, 5,
          // 2, 3. Atom 3 therefore comes last, and the OE line below starts from its position.
          std::vector<int> order = {0, 1};
          for (int a = 4; a < r.atomCount; ++a) order.push_back(a);
          order.push_back(2);
          order.push_back(3);
          for (int a : order) {
            // The first of the four name columns is dropped, so " CA " becomes "CA ".
            std::string name = AtomName(Info(g, a)).substr(1, 3);
            // For isoleucine the atom CD1 is written under the name CD.
            if (r.code == 'I' && name == "CD1") name = "CD ";
            Append(text, "%5d %s  %s %8d", number, res.c_str(), name.c_str(), serial);
            atomLine(g, r.atom(a), Info(g, a).bfactor / 100.0);
          }
        } else {
          const HetAtoms& h = het[g];
          // Without a topology the block gets the group's residue name, cut or padded to four
          // characters.
          const std::string block = h.read ? h.topology.blockName : Fixed(r.resName, 4);
          if (pass == 1) blockNames.push_back(block);
          for (const auto& [a, gromosName] : h.atoms) {
            Append(text, "%5d %s  %s%7d", number, block.c_str(), gromosName.c_str(), serial);
            atomLine(g, r.atom(a), Info(g, a).bfactor / 100.0);
          }
        }
        ++done;
        clock.Report(18, 2 * totalGroups, done);
      }
      // An amino-acid entry gets one more atom at its tail, OE, placed 0.5 ångström along z from
      // the last atom. It is written in both passes, so the two blocks keep equal numbers of
      // lines; its second value is fixed at 99.99.
      if (e.amino && last) {
        const GroupRecord& r = G(e.groups.back());
        Append(text, "%5d %s  OE  %8d", entryNumber[static_cast<size_t>(e.groups.back())],
               (ResidueName(r) + " ").c_str(), serial);
        if (pass == 1) Append(text, "%15.9f%15.9f%15.9f\n", last[0] * 0.1, last[1] * 0.1, (last[2] + 0.5) * 0.1);
        else Append(text, "%15.9f\n", static_cast<double>(99.99f));
      }
    }
    text += "END\n";

    // The topology of the entry.
    const bool A = e.amino;
    const bool H = A && G(e.groups.front()).code != 'P';
    // Looked up once before the rows, so an unknown name gives one alert; the number written is
    // then 0. A first block "ALA " gives 7.
    const int headDihedral = H ? GetMDAT(blockNames.front()) : 0;
    text += "#-------------------------------\nTITLE\n" + layerName + "\nEND\nPROGMT\n";
    for (const ProgmtRow& row : ProgmtRows()) {
      switch (row.kind) {
        case kRowAlways:
          for (const char* line : row.lines) (text += line) += '\n';
          break;
        case kRowIfA:
        case kRowIfH:
          if (row.kind == kRowIfA ? A : H)
            for (const char* line : row.lines) (text += line) += '\n';
          break;
        case kRowChoiceA:
        case kRowChoiceH:
          (text += row.lines[(row.kind == kRowChoiceA ? A : H) ? 0 : 1]) += '\n';
          break;
        case kRowCount:
          // The number of blocks goes into the NRAA column for amino acids and into the NMOL
          // column for HET groups.
          if (A) Append(text, "%5d       0       0       0\n", static_cast<int>(blockNames.size()));
          else Append(text, "0       0       %5d       0\n", static_cast<int>(blockNames.size()));
          break;
        case kRowNames:
          for (size_t b = 0; b < blockNames.size(); ++b) {
            text += blockNames[b] + " ";
            if ((b + 1) % 16 == 0) text += '\n';
          }
          // Ends a line that is not full; after exactly 16 or 32 names the loop has ended it
          // already.
          if (blockNames.size() % 16 != 0) text += '\n';
          break;
        case kRowBridgeCount:
          Append(text, "%d\n", A ? static_cast<int>(e.bridges.size()) : 0);
          break;
        case kRowBridges:
          if (!e.bridges.empty()) {
            for (const char* line : row.lines) (text += line) += '\n';
            for (auto [a, b] : e.bridges) Append(text, "%5d%5d\n", a, b);
          }
          break;
        case kRowHeadDihedral:
          if (H) Append(text, "     1     3     5 %5d      14\n", headDihedral);
          break;
      }
    }
    text += "END\n";
    text += kDoubleRuleLine;
  }

  // The display flags of the included groups, 20 to a line.
  int onLine = 0;
  for (int g = 0; g < n; ++g) {
    if (!included[static_cast<size_t>(g)]) continue;
    // The word TALMAf opens each line: 45 included groups give lines with 20, 20 and 5 values.
    // onLine returns to 0 after a full line, so the test after the loop ends just a partial one.
    if (onLine == 0) text += "TALMAf";
    Append(text, " %2u", G(g).flags & kGroupDisplayBits);
    if (++onLine == 20) {
      text += '\n';
      onLine = 0;
    }
  }
  if (onLine > 0) text += '\n';
  text += kDoubleRuleLine;

  int enabled = 0;
  // The GROMOS steps are kept in gAmberSteps; in spite of its name, the AMBER writer does not read
  // it.
  for (const MinimizeStep& s : gAmberSteps) enabled += s.enabled ? 1 : 0;
  Append(text, "#\n# List of GROMOS Minimisation jobs.\n#\n$NBMIN = %d;\n", enabled);
  for (int i = 0; i < kMinimizeStepCount; ++i) {
    const MinimizeStep& s = gAmberSteps[i];
    if (!s.enabled) continue;
    Append(text, "#\n# Minimisation %d:\n$NTEM[%d] = %d;\n$NSTLIM[%d] = %d;\n$NTR[%d] = %d;\n$CHO[%d] = %f;\n", i, i,
           s.method, i, s.steps, i, 3, i, 100.0);
  }
  text += "1;\n";

  // Locked residues: the included groups that are not selected, as ranges
  // of the numbers the whole job counts (the blocks of earlier entries
  // before them).
  text += kRuleLine;
  text += "# List of Locked residues (Those not selected in TALMA).\n";
  // The ranges are written only with gGromosRestraint 0. With 1, selected and other groups differ
  // by the weights in the BFACTOR block instead. The heading is there in either case.
  if (gGromosRestraint == 0) {
    // Numbers of blocks in the entries already done. With 10 blocks in the first entry, group 3 of
    // the second is written as 13.
    int before = 0;
    for (size_t e = 0; e < entries.size(); ++e) {
      const JobChain& entry = entries[e];
      // The range covers all groups of the layer between the first and last of the entry, so the
      // test on entryOf is needed to pass over those left out. Such a group ends a run: locked
      // blocks 4 and 5 on either side of it give "4-4" and "5-5".
      for (auto [a, b] : Runs(entry.groups.front(), entry.groups.back() + 1, [&](int g) {
             return entryOf[static_cast<size_t>(g)] == static_cast<int>(e) && !IsSelected(G(g));
           }))
        Append(text, "%d-%d\n", entryNumber[static_cast<size_t>(a)] + before,
               entryNumber[static_cast<size_t>(b)] + before);
      before += static_cast<int>(entry.groups.size());
    }
  }
  clock.Close();
  out = std::move(text);
  return 0;
}

// --- Files -----------------------------------------------------------------------------------

int MinimizeJobFileText(int program, int layer, std::string& out) {
  out.clear();
  std::string job;
  // A GROMOS job contains its own coordinates, so no PDB text goes in front of it, unlike the
  // other two.
  if (program == kJobGromos) return GromosJobText(layer, out);
  if (program != kJobCharmm && program != kJobAmber) return 1;
  // The job text is made before the PDB text, so a refusal by the writer ends the call before
  // LayerFileText is asked for.
  if ((program == kJobCharmm ? CharmmJobText(layer, job) : AmberJobText(layer, job)) != 0) return 1;
  std::string unfit;
  const std::string pdb =
      LayerFileText(layer, true, false, program == kJobCharmm ? kWriteCharmm : kWriteAmber, false, &unfit);
  // LayerFileText reports here a value too wide for its columns. The job is then refused, since a
  // value running over would shift the columns behind it; out is still empty at this point.
  if (!unfit.empty()) {
    ShowAlert("Job not created: the value " + unfit + " does not fit in the columns of a PDB file.");
    return 1;
  }
  out = pdb + job;
  return 0;
}

int WriteMinimizeJob(int program, int layer, const std::string& path) {
  std::string text;
  // The text is complete before the path is touched, so a refused job creates no file. The writer
  // has shown its own alert by then.
  if (MinimizeJobFileText(program, layer, text) != 0) return 1;
  PendingFile pending;
  if (path.empty() || !BeginPendingFile(pending, path)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  // fwrite may write less than asked, for example on a full disk, so the count is compared with
  // the whole length.
  const bool ok = std::fwrite(text.data(), 1, text.size(), pending.file.get()) == text.size();
  // A short write skips the commit, because || stops at the first true test. Either failure then
  // leads to the discard, so an incomplete job is not committed under the path.
  if (!ok || !CommitPendingFile(pending)) {
    DiscardPendingFile(pending);
    ShowAlert("The job file could not be written completely (is the disk full?); nothing was left behind: " + path);
    return 1;
  }
  return 0;
}

int WriteCharmmJob(int layer, const std::string& path) { return WriteMinimizeJob(kJobCharmm, layer, path); }
int WriteAmberJob(int layer, const std::string& path) { return WriteMinimizeJob(kJobAmber, layer, path); }
int WriteGromosJob(int layer, const std::string& path) { return WriteMinimizeJob(kJobGromos, layer, path); }

bool IsJobName(const std::string& name) {
  // The leading dot rules out "." and ".." as well as hidden files, and without a slash the name
  // cannot point into another directory.
  if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) return false;
  // Bytes from 128 up are accepted, so names with accented letters in UTF-8 pass; the cast to
  // unsigned keeps them from counting as below 32.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}
