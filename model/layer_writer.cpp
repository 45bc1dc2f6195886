// Layers as PDB text: a header (COMPND or QRPDB, two REMARK lines, the
// stored CRYST1 line, NOTHIN), ATOM/HETATM lines group by group with the
// polar hydrogens and the N-terminal hydrogens after their residue, TER
// after a C-terminal oxygen, CONECT for the explicit bonds of HET groups,
// then the program's own records (model/own_records_writer.h) and END, or
// TALMAE between the layers of a project. Columns are those of the PDB
// format (serial 7-11, name 13-16, residue 18-20, chain 22, number 23-26,
// insertion code 27, x y z 31-54, occupancy 55-60, B-factor 61-66).
//
// + Residue atom names are written in upper case, whatever marks the
//   residue dictionary keeps in them; the names of HET groups, modified
//   residues and the hydrogens of the table keep the case they were read
//   with ("Hg13").
// + Hydrogens, those of the table and the N-terminal ones of a
//   pseudo-group, are written with their own occupancy and B-factor: the
//   values the file gave them, 1.00 and 99.99 for those the program built.
// + Residue numbers keep their sign and all four columns, and insertion
//   codes are written, so every residue reads back as itself; a group
//   without a number gets its place in the layer.
// + Serials beyond 99999 are written in hybrid-36 ("A0000") instead of
//   wrapping, and CONECT partners are looked up by the serial each atom
//   was actually given, so bonds point at the right atoms on reload even
//   when atoms without a position were left out.
// + The per-group own records list exactly the groups whose atoms were
//   written, in file order, so the reader can hand each value to the group
//   it belongs to.
// + Modified residues made from linked HET groups get their CONECT lines
//   too (without the backbone hydrogen added at load), so bonds the loader
//   cannot find by distance, such as one to a metal ion, survive a reload.
// + A C-terminal oxygen is written only after its own residue, and the
//   N-terminal hydrogens only on the residue right after their
//   pseudo-group; residue names longer than three characters (molecules of
//   a MOL file) are cut to the three columns instead of shifting the line.
// + A residue none of whose atoms has a place (threading faced it with
//   nothing) is written at 9999.999 as a raw sequence's atoms are, in any
//   layer file, and every break of a raw sequence gets a TALMAk record: the
//   file reads back with every residue, those without a place unlinked.
// + A backbone break the user made between residues close enough to be
//   linked again by the loader is kept in a TALMAk record, in merged files
//   too, there with the residue's place among those of the same chain,
//   number and insertion code when the file holds more than one.
// + A link the model keeps between consecutive residues that the loader
//   would not make by distance and chain (a stretch moved or shaken apart,
//   part of a chain given another chain letter) is kept in a TALMAj
//   record, so the file reads back as the same chain, not as two with
//   terminal groups between them.
// + The merge mode keeps its CONECT and own records in memory instead of a
//   temporary file, in the same order the classic seven copy passes give.
// + A residue written right after one of the same name, chain, number and
//   insertion code (a merged file whose next layer starts with the residue
//   the last one ended with) follows a TER line: without it the reader
//   would take the two for one residue with every atom twice.
// + The CRYST1 line is written only above coordinates it describes. A
//   layer moved as a whole since it was read (a fit, a drag, a
//   transformation or Move Selection drag of all its groups) is written
//   where the user moved it and without it, and so is every layer of a
//   project whose layers do not all lie unmoved in that one cell; the cell
//   then goes into the program's own TALMAU record beside the layer frame,
//   with the cell move of its selected groups (TALMAW), by which this
//   program still finds the crystal. A layer that no rigid move leads to
//   from its crystal any more (all its groups stretched, damaged own
//   records read with it) is written with no cell at all. The "Save in
//   Original Orientation" setting plays no part.
// + Files are replaced (or, when appending, copied and extended) through a
//   temporary file in the same folder and a rename; a failed write keeps
//   the old file and says so.
// + In a debug build every save of whole layers (a layer, a project) reads
//   its file back and reports what it does not give back of the model
//   (model/read_back_check.h).
#include "model/layer_writer.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "model/alerts.h"
#include "model/crystal.h"
#include "model/dictionary.h"
#include "model/file_handle.h"
#include "model/frames.h"
#include "model/group_kinds.h"
#include "model/het_groups.h"
#include "model/number_format.h"
#include "model/own_records_writer.h"
#include "model/paths.h"
#include "model/read_back_check.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

const char* const kHomePage = "http://www.talmira.org/talma/mainpage.htm";

bool IsModifiedResidue(const GroupRecord& g) { return g.code == kModifiedCode && !IsPseudoGroup(g); }
bool IsAminoAcidCode(char c) { return c >= 'A' && c <= 'Y'; }


// Columns 18-20: the residue name right-justified in three columns.
std::string ResidueName(const GroupRecord& g) {
  std::string name(g.resName, strnlen(g.resName, 3));
  if (name.size() < 3) name.insert(0, 3 - name.size(), ' ');
  return name;
}

// Columns 23-26 from the number text as read: a number that fits is
// written in decimal, a larger one in hybrid-36; any other text (already
// hybrid-36 in the file) as it was. A group without a number (a molecule of
// a MOL file) gets its position in the layer, counted from 1, since a PDB
// residue needs one.
std::string ResidueNumberField(const GroupRecord& g, int index) {
  std::string text(g.resNumText, strnlen(g.resNumText, sizeof g.resNumText));
  const size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return EncodeHybrid36(index + 1L, 4);
  text = text.substr(a, text.find_last_not_of(' ') - a + 1);
  size_t i = text[0] == '-' ? 1 : 0;
  bool numeric = i < text.size();
  for (size_t k = i; k < text.size(); ++k) numeric = numeric && text[k] >= '0' && text[k] <= '9';
  if (numeric) return EncodeHybrid36(std::strtol(text.c_str(), nullptr, 10), 4);
  if (text.size() > 4) text.resize(4);
  return std::string(4 - text.size(), ' ') + text;
}

// Columns 13-16. The dictionary marks atoms whose names differ between
// conventions with a lower-case second character (" oE1"); a file always
// gets the name in upper case, which is how every reader matches it.
// A residue's atom names are written in upper case (the dictionary's loose
// forms such as " oD1" included); a HET group's, a modified residue's and
// the table hydrogens' keep the case they were read with ("Cl" of a
// fractional block, "Hg13").
std::string AtomName(const char* name, bool keepCase = false) {
  std::string s(name, strnlen(name, 4));
  s.resize(4, ' ');
  if (!keepCase)
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The identity of one written residue: what columns 18-27 hold.
struct ResidueId {
  std::string name;    // 3 characters
  char chain = ' ';
  std::string number;  // 4 characters
  char insertion = ' ';
};

bool SameResidueId(const ResidueId& a, const ResidueId& b) {
  return a.name == b.name && a.chain == b.chain && a.number == b.number && a.insertion == b.insertion;
}

ResidueId IdOf(const GroupRecord& g, int index) {
  return {ResidueName(g), g.chain, ResidueNumberField(g, index), g.insertionCode ? g.insertionCode : ' '};
}

// The state of one call.
struct Writer {
  std::string atoms;                 // header and atom section
  std::string records;               // CONECT and own records
  long serial = 1;
  int mode = kWriteLayer;
  RecordGroups recordGroups;
  // serials[layer][group][atom]: the serial an atom was written with, 0 not written.
  std::vector<std::vector<std::vector<long>>> serials;
  std::chrono::steady_clock::time_point deadline;
  bool progressShown = false;
  // The first value that cannot be written in its columns at all; a file
  // holding it would shift every later field, so nothing is saved.
  std::string unfit;
  // The model's records alone (LayerModelText): no progress shown, and the
  // groups' scratch serials, where other commands keep counts, untouched.
  bool modelOnly = false;
  // The residue of the atom lines written last, and whether a TER line
  // closed them: the reader takes consecutive lines of one residue id for
  // one residue, so a group of the same id right after it (a merged file's
  // next layer starting with the residue the last one ended with) is set
  // apart by a TER line.
  std::optional<ResidueId> lastResidue;
  bool terAfterLast = false;
};

bool Unplaced(const double* p) {
  for (int k = 0; k < 3; ++k)
    if (std::fabs(p[k]) > kNoPositionLimit) return true;
  return false;
}

// A modified residue's last atom is the placeholder of its amide hydrogen,
// on its N, unwritten; it is written when it is a hydrogen of the N, at a
// bond's length from it (the third hydrogen of an N-terminus).
bool PlaceholderStandsOnN(const GroupRecord& g, const std::vector<AtomInfo>& infos) {
  const int last = g.atomCount - 1;
  if (last < 1 || last >= static_cast<int>(infos.size()) || 3 * static_cast<size_t>(last) + 2 >= g.coords.size() ||
      infos[static_cast<size_t>(last)].element != kElementH)
    return false;
  const double *n = g.atom(0), *h = g.atom(last);
  if (Unplaced(n) || Unplaced(h)) return false;
  const double d2 = (n[0] - h[0]) * (n[0] - h[0]) + (n[1] - h[1]) * (n[1] - h[1]) + (n[2] - h[2]) * (n[2] - h[2]);
  return d2 >= 0.8 * 0.8 && d2 <= 1.3 * 1.3;
}

// A value in exactly its columns (fewer decimals where the value needs the
// room); stars, and the value noted as unfit, where it cannot fit at all.
std::string Field(Writer& w, double value, int width, int decimals) {
  std::string text;
  if (FormatFixedField(value, width, decimals, text)) return text;
  if (w.unfit.empty()) w.unfit = FormatFixed(value, 0, decimals);
  return std::string(static_cast<size_t>(width), '*');
}

// Columns 55-78 of a layer file's atom line: occupancy, B-factor and, in
// columns 77-78, the element (the HET-group reader types atoms by it).
std::string ValueColumns(Writer& w, int occupancy, int bfactor, int element) {
  std::string text = Field(w, occupancy / 100.0, 6, 2) + Field(w, bfactor / 100.0, 6, 2);
  if (element <= 0 || element >= kElementCount) return text;
  std::string symbol = ElementTable[element].symbol;
  for (char& c : symbol) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text + std::string(10, ' ') + (symbol.size() < 2 ? " " : "") + symbol;
}

void AtomLine(Writer& w, const char* record, const std::string& name, const ResidueId& id,
              const double* p, bool rawSequence, const std::string& tail) {
  double xyz[3];
  for (int k = 0; k < 3; ++k) xyz[k] = rawSequence && Unplaced(p) ? 9999.999 : p[k];
  std::string& out = w.atoms;
  out += record;
  out += EncodeHybrid36(w.serial++, 5);
  out += ' ';
  out += name;
  out += ' ';
  out += id.name;
  out += ' ';
  out += id.chain;
  out += id.number;
  out += id.insertion;
  out += "   ";
  for (double v : xyz) out += Field(w, v, 8, 3);
  out += tail;
  out += '\n';
}

void Progress(Writer& w, long total, long done) {
  const auto now = std::chrono::steady_clock::now();
  if (now < w.deadline) return;
  w.deadline = now + std::chrono::milliseconds(500);
  w.progressShown = true;
  UpdateProgress(18, total, done);
}

// Atom lines of one layer's groups.
void WriteGroups(Writer& w, int layerIndex, bool allGroups) {
  const LayerRecord& L = gLayer[layerIndex];
  const bool raw = (L.flags & kLayerRawSequence) != 0;
  const int count = L.groupCount();
  auto& serials = w.serials[layerIndex];
  serials.assign(count, {});
  // Polar hydrogens by group, in table order.
  std::vector<std::vector<int>> hydrogens;
  if (w.mode == kWriteLayer && L.polarHydrogenCount() > 0) {
    hydrogens.resize(count);
    for (int h = 0; h < L.polarHydrogenCount(); ++h)
      if (L.polarHydrogens[h].group < static_cast<uint32_t>(count))
        hydrogens[L.polarHydrogens[h].group].push_back(h);
  }
  const char* tail = w.mode == kWriteLayer ? "" : "      X ";
  int hhtFor = -1;            // the group the remembered HHT hydrogens belong to
  double hht[2][3] = {};
  int hhtOccupancy[2] = {100, 100}, hhtBFactor[2] = {kNoBFactor, kNoBFactor};
  std::string hhtName[2];
  bool previousWritten = false;  // group i - 1 was written in this call
  ResidueId previous;
  bool anyWritten = false;
  char previousChain = 0;
  for (int i = 0; i < count; ++i) {
    if (count > 200 && !w.modelOnly) Progress(w, count, i);
    GroupRecord& g = *L.groups[i];
    const bool wasPreviousWritten = previousWritten;
    previousWritten = false;
    if (!allGroups && !(g.flags & kGroupSelected)) continue;
    if (g.flags & kGroupHHT) {
      if (i + 1 < count) {
        for (int a = 0; a < 2; ++a) {
          for (int k = 0; k < 3; ++k)
            hht[a][k] = a < g.atomCount + g.hydrogenCount ? g.atom(a)[k] : kNoPosition;
          // A file's hydrogens the pseudo-group took over keep their values.
          const bool known =
              static_cast<size_t>(i) < L.atomInfos.size() && a < static_cast<int>(L.atomInfos[i].size());
          hhtOccupancy[a] = known ? L.atomInfos[i][a].occupancy : 100;
          hhtBFactor[a] = known ? L.atomInfos[i][a].bfactor : kNoBFactor;
          hhtName[a] = AtomName(known ? L.atomInfos[i][a].name : "", true);
        }
        hhtFor = i + 1;
      }
      continue;
    }
    const bool oxt = (g.flags & kGroupOXT) != 0;
    if (oxt && !wasPreviousWritten) continue;  // its residue is not in this file
    if (w.mode != kWriteLayer) {
      if (!IsAminoAcidCode(g.code)) continue;
      if (w.mode == kWriteAmber && anyWritten && g.chain != previousChain) w.atoms += "TER\n";
    }
    const ResidueId id = oxt ? previous : IdOf(g, i);
    if (w.mode == kWriteLayer && !oxt && w.lastResidue && !w.terAfterLast && SameResidueId(*w.lastResidue, id)) {
      const ResidueId& last = *w.lastResidue;
      w.atoms += "TER   " + EncodeHybrid36(w.serial++, 5) + "      " + last.name + ' ' + last.chain + last.number +
                 last.insertion + std::string(39, ' ') + '\n';
    }
    if (!w.modelOnly) g.firstSerial = static_cast<int32_t>(w.serial);
    // A terminal group's atoms are written in its residue, with its record.
    const bool het = g.code == kHetCode || IsModifiedResidue(g) || (oxt && i > 0 && IsModifiedResidue(*L.groups[i - 1]));
    const char* record = het ? "HETATM" : "ATOM  ";
    std::vector<AtomInfo> noInfos;
    const std::vector<AtomInfo>& infos =
        static_cast<size_t>(i) < L.atomInfos.size() ? L.atomInfos[i] : noInfos;
    int atomCount = std::min<int>(g.atomCount, static_cast<int>(g.coords.size() / 3));
    if (IsModifiedResidue(g) && atomCount > 0 && !PlaceholderStandsOnN(g, infos)) --atomCount;
    auto& groupSerials = serials[i];
    groupSerials.assign(std::max(0, g.atomCount + g.hydrogenCount), 0);
    int lines = 0;
    // A residue none of whose atoms has a place (one a raw sequence's
    // threading left without a partner, read back into another layer) is
    // written as a raw sequence writes it, at 9999.999: left out, it would
    // be lost from the model.
    bool withoutPlace = raw;
    if (!withoutPlace && w.mode == kWriteLayer && IsAminoAcidCode(g.code) && g.code != kModifiedCode &&
        !IsPseudoGroup(g) && atomCount > 0) {
      withoutPlace = true;
      for (int a = 0; a < atomCount && withoutPlace; ++a) withoutPlace = Unplaced(g.atom(a));
    }
    for (int a = 0; a < atomCount; ++a) {
      const double* p = g.atom(a);
      if (Unplaced(p) && !withoutPlace) continue;
      std::string name =
          oxt ? " OXT" : AtomName(a < static_cast<int>(infos.size()) ? infos[a].name : "", het);
      if (w.mode == kWriteCharmm && g.code == 'I' && name == " CD1") name = " CD ";
      const int occupancy = a < static_cast<int>(infos.size()) ? infos[a].occupancy : 100;
      const int bfactor = a < static_cast<int>(infos.size()) ? infos[a].bfactor : kNoBFactor;
      const int element = a < static_cast<int>(infos.size()) ? infos[a].element : 0;
      const std::string tailText = w.mode == kWriteLayer
                                       ? ValueColumns(w, occupancy, bfactor, element)
                                       : ValueColumns(w, occupancy, bfactor, 0) + tail;
      groupSerials[a] = w.serial;
      AtomLine(w, record, name, id, p, withoutPlace, tailText);
      ++lines;
    }
    if (oxt) {
      w.atoms += "TER   " + EncodeHybrid36(w.serial++, 5) + "      " + id.name + ' ' + id.chain +
                 id.number + id.insertion + std::string(39, ' ') + '\n';
      w.terAfterLast = true;
    } else if (lines > 0) {
      w.lastResidue = id;
      w.terAfterLast = false;
    }
    if (w.mode == kWriteLayer) {
      const bool afterHHT = hhtFor == i;
      // A HET group's hydrogens (a modified residue's too) are among its
      // atoms, written above. The table holds hydrogen names as the file
      // gave them ("Hg13"), or as the command that added them named them.
      if (!hydrogens.empty() && !het) {
        for (int h : hydrogens[i]) {
          const PolarHydrogen& ph = L.polarHydrogens[h];
          if (Unplaced(ph.coords) && !raw) continue;
          AtomLine(w, "ATOM  ", AtomName(ph.name, true), id, ph.coords, raw,
                   ValueColumns(w, ph.occupancy, ph.bfactor, kElementH));
          ++lines;
        }
      }
      if (afterHHT) {
        for (int a = 0; a < 2; ++a) {
          if (Unplaced(hht[a]) && !raw) continue;
          AtomLine(w, record, hhtName[a], id, hht[a], raw,
                   ValueColumns(w, hhtOccupancy[a], hhtBFactor[a], kElementH));
          ++lines;
        }
      }
    }
    // A modified residue reads back as a HET group with its OXT among its
    // own atoms (written with its HETATM lines): the OXT is no group of the
    // file's, and the per-group records after it count without it.
    const bool foldedIntoHet = oxt && IsModifiedResidue(*L.groups[i - 1]);
    if (lines > 0) {
      if (!foldedIntoHet) w.recordGroups.push_back(&g);
      anyWritten = true;
      previousChain = g.chain;
    }
    previousWritten = true;
    if (!oxt) previous = id;
  }
}

// CONECT lines of one layer: each run of bonds with the same first atom,
// four partners a line, partners that were not written left out.
void WriteConect(Writer& w, int layerIndex) {
  const LayerRecord& L = gLayer[layerIndex];
  const auto& serials = w.serials[layerIndex];
  auto serialOf = [&](uint32_t group, uint32_t atom) -> long {
    if (group >= serials.size() || atom >= serials[group].size()) return 0;
    return serials[group][atom];
  };
  for (int i = 0; i < L.groupCount(); ++i) {
    const GroupRecord& g = *L.groups[i];
    if (g.bonds.empty() || IsPseudoGroup(g)) continue;
    if (static_cast<size_t>(i) >= serials.size() || serials[i].empty()) continue;
    for (size_t b = 0; b < g.bonds.size();) {
      const uint32_t atom = g.bonds[b].atom;
      std::vector<long> partners;
      for (; b < g.bonds.size() && g.bonds[b].atom == atom; ++b) {
        const long s = serialOf(g.bonds[b].partnerGroup, g.bonds[b].partnerAtom);
        if (s != 0) partners.push_back(s);
      }
      const long self = serialOf(static_cast<uint32_t>(i), atom);
      if (self == 0) continue;
      for (size_t p = 0; p < partners.size(); p += 4) {
        std::string line = "CONECT" + EncodeHybrid36(self, 5);
        for (size_t q = p; q < partners.size() && q < p + 4; ++q) line += EncodeHybrid36(partners[q], 5);
        line.resize(std::max<size_t>(line.size(), 45), ' ');
        w.records += line + '\n';
      }
    }
  }
}

// TALMAk lines: the backbone breaks the user made between residues whose C
// and N are still close enough for the loader to link them again (a break
// anywhere else reads back as a break anyway; in a raw sequence, every
// break), for the layers first..last
// written into the file. Column 8 the chain, 9-12 the number of the residue
// after the break, 13 its insertion code; when the file holds that residue
// more than once (a merged file of two copies of a chain), 15-19 which
// of the amino acids of that chain, number and code it is, counted from 1
// in file order.
void WriteBreakRecords(Writer& w, int first, int last) {
  struct Found {
    int layer, group;
    std::string id;
  };
  std::vector<Found> residues;  // the amino acids written, in file order
  std::map<std::string, int> count;
  for (int l = first; l <= last; ++l) {
    const LayerRecord& L = gLayer[l];
    const auto& serials = w.serials[l];
    for (int i = 0; i < L.groupCount(); ++i) {
      const GroupRecord& g = *L.groups[i];
      if (!IsAminoAcidCode(g.code) || IsPseudoGroup(g) || static_cast<size_t>(i) >= serials.size()) continue;
      bool written = false;
      for (long serial : serials[i]) written = written || serial != 0;
      if (!written) continue;
      const ResidueId id = IdOf(g, i);
      residues.push_back({l, i, std::string(1, id.chain) + id.number + id.insertion});
      ++count[residues.back().id];
    }
  }
  std::map<std::string, int> seen;
  const Found* previous = nullptr;
  for (const Found& f : residues) {
    const int ordinal = ++seen[f.id];
    const Found* const writtenBefore = previous && previous->layer == f.layer ? previous : nullptr;
    previous = &f;
    const LayerRecord& L = gLayer[f.layer];
    const int i = f.group;
    if (i < 1 || !writtenBefore) continue;
    // The loader links every two neighbours of a raw sequence's chain,
    // placed or not: each break of one (a residue threading left without a
    // place, a template's gap) is recorded.
    const bool raw = (L.flags & kLayerRawSequence) != 0;
    const auto& serials = w.serials[f.layer];
    auto written = [&](int group, int atom) {
      return static_cast<size_t>(group) < serials.size() && static_cast<size_t>(atom) < serials[group].size() &&
             serials[group][atom] != 0;
    };
    // An N-terminal group's hydrogens are written in its residue: the
    // residue the file holds before this one is the one before that group.
    // A residue left out between them (a file of the selected residues)
    // leaves the two written unlinked in the model, however close.
    const int neighbour = (L.groups[i - 1]->flags & kGroupHHT) ? i - 2 : i - 1;
    const int before = writtenBefore->group;
    const GroupRecord& g = *L.groups[i];
    const GroupRecord& p = *L.groups[before];
    if (g.chain != p.chain) continue;
    if (before == neighbour && ((g.flags & kGroupLinkedPrev) || (p.flags & kGroupLinkedNext))) continue;
    if (!written(i, 0) || !written(before, 2)) continue;
    double d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (p.atom(2)[k] - g.atom(0)[k]) * (p.atom(2)[k] - g.atom(0)[k]);
    if (!raw && !(d2 <= kPeptideLinkReach * kPeptideLinkReach)) continue;
    std::string line = "TALMAk " + f.id;
    if (count[f.id] > 1) {
      const std::string n = FormatInt(ordinal);
      line += " " + std::string(n.size() < 5 ? 5 - n.size() : 0, ' ') + n;
    }
    w.records += line + "\n";
  }
}

// A nucleotide by its one-letter code, laid out with P first and O3* as
// its ninth atom.
bool IsNucleotideLayout(const GroupRecord& g) { return g.code >= 'a' && g.code <= 'u' && g.atomCount >= 11; }
// A residue laid out N, CA, C, O: a dictionary amino acid or a modified one.
bool IsPeptideLayout(const GroupRecord& g) {
  return IsAminoAcidCode(g.code) && !IsPseudoGroup(g) && g.atomCount >= 4;
}

// Whether the loader links p to g, the group after it, by itself: two
// dictionary amino acids of one chain whose C and N are within
// kPeptideLinkReach, two nucleotides of one chain whose O3* and P are
// within kNucleotideLinkReach (MarkChainBreaks). The distance
// is taken 0.01 A short of the loader's, so that the file's rounding of
// the coordinates cannot take a link just inside across it. A modified
// residue is linked by the loader only as it is read back into one: its
// links are always recorded.
bool LoaderLinksByItself(const GroupRecord& p, const GroupRecord& g) {
  if (p.chain != g.chain) return false;
  auto within = [](const double* a, const double* b, double limit) {
    double d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += (a[k] - b[k]) * (a[k] - b[k]);
    return !Unplaced(a) && !Unplaced(b) && d2 <= limit * limit;
  };
  if (IsPeptideLayout(p) && IsPeptideLayout(g))
    return p.code != kModifiedCode && g.code != kModifiedCode && within(p.atom(2), g.atom(0), kPeptideLinkReach - 0.01);
  if (IsNucleotideLayout(p) && IsNucleotideLayout(g)) return within(p.atom(8), g.atom(0), kNucleotideLinkReach - 0.01);
  return false;
}

// TALMAj lines: the links between consecutive residues (peptide C-N,
// nucleotide O3*-P) that the model keeps but the loader would not make by
// itself, because the residues lie farther apart than it links (a stretch
// moved or shaken) or carry different chain letters (a part of a chain
// renamed). Columns 8-15 the place of the residue after the link among the
// groups the file's per-group records describe, counted from 1; 17-22 the
// residue before it and 24-29 the residue after it, each as chain, number
// (columns 23-26 of its atom lines) and insertion code, by which the reader
// checks that the place still names them. Both residues must be in the
// file. A raw sequence gets them too: only a project file marks it as one,
// which the loader links whole.
void WriteLinkRecords(Writer& w, int first, int last) {
  std::map<const GroupRecord*, size_t> place;
  for (size_t k = 0; k < w.recordGroups.size(); ++k) place[w.recordGroups[k]] = k;
  for (int l = first; l <= last; ++l) {
    const LayerRecord& L = gLayer[l];
    for (int i = 1; i < L.groupCount(); ++i) {
      const GroupRecord& p = *L.groups[i - 1];
      const GroupRecord& g = *L.groups[i];
      if (!(p.flags & kGroupLinkedNext) || !(g.flags & kGroupLinkedPrev)) continue;
      const bool peptide = IsPeptideLayout(p) && IsPeptideLayout(g);
      if (!peptide && !(IsNucleotideLayout(p) && IsNucleotideLayout(g))) continue;
      const auto before = place.find(&p), after = place.find(&g);
      if (before == place.end() || after == place.end() || after->second != before->second + 1) continue;
      if (LoaderLinksByItself(p, g)) continue;
      const ResidueId a = IdOf(p, i - 1), b = IdOf(g, i);
      const std::string ordinal = FormatInt(static_cast<int32_t>(after->second + 1));
      w.records += "TALMAj " + std::string(ordinal.size() < 8 ? 8 - ordinal.size() : 0, ' ') + ordinal + ' ' +
                   a.chain + a.number + a.insertion + ' ' + b.chain + b.number + b.insertion + '\n';
    }
  }
}

// Keeps the lines of the record kinds the merged layer carries, in the
// order of the classic copy passes: CONECT, TALMAT, TALMAV, TALMAf, TALMAc,
// TALMAC, TALMAb; then the user's backbone breaks, TALMAk, and the links
// the loader would not make, TALMAj, where the reader looks for them.
std::string MergeRecords(const std::string& records) {
  static const char* const kPasses[9] = {"CONECT", "TALMAT", "TALMAV", "TALMAf", "TALMAc",
                                         "TALMAC", "TALMAb", "TALMAk", "TALMAj"};
  std::string out;
  for (const char* tag : kPasses) {
    size_t pos = 0;
    while (pos < records.size()) {
      size_t end = records.find('\n', pos);
      if (end == std::string::npos) end = records.size() - 1;
      if (records.compare(pos, 6, tag) == 0) out.append(records, pos, end - pos + 1);
      pos = end + 1;
    }
  }
  return out;
}

// A CRYST1 line goes only above coordinates it describes: those of layers
// still where their file put them, all of one cell (that of cellLayer).
// Any other program applying the cell to moved coordinates would build its
// copies in the wrong places.
bool CellFitsWrittenLayers(int layer, int last, bool allGroups, int cellLayer) {
  const std::string& cryst1 = gLayer[cellLayer].cryst1;
  for (int l = layer; l <= last; ++l) {
    const LayerRecord& L = gLayer[l];
    bool writes = allGroups || l == layer;
    for (int g = 0; !writes && g < L.groupCount(); ++g) writes = (L.groups[g]->flags & kGroupSelected) != 0;
    if (writes && (!LayerInCellFrame(l) || L.cryst1 != cryst1)) return false;
  }
  return true;
}

std::string CleanText(const std::string& text) {
  std::string s = text;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return s;
}

// Replaces (or extends with append) the file at path with text through a
// temporary file in the same folder.
int CommitText(const std::string& path, const std::string& text, bool append) {
  PendingFile pending;
  if (path.empty() || !BeginPendingFile(pending, path)) {
    ShowAlert("Cannot create file");
    return 1;
  }
  bool ok = true;
  if (append) {
    if (FileHandle old = OpenFile(path, "rb")) {
      char buffer[65536];
      size_t n;
      while (ok && (n = std::fread(buffer, 1, sizeof buffer, old.get())) > 0)
        ok = std::fwrite(buffer, 1, n, pending.file.get()) == n;
      ok = ok && !std::ferror(old.get());
    }
  }
  ok = ok && std::fwrite(text.data(), 1, text.size(), pending.file.get()) == text.size();
  if (!ok || !CommitPendingFile(pending)) {
    DiscardPendingFile(pending);
    ShowAlert("The file could not be written completely (is the disk full?); it was left as it was: " +
              path);
    return 1;
  }
  return 0;
}

// True (after the alert) when a value did not fit its columns.
bool RefuseUnfit(const std::string& unfit, const std::string& path) {
  if (unfit.empty()) return false;
  ShowAlert("The value " + unfit + " does not fit in the columns of a PDB file, so nothing was saved; " +
            (FileExists(path) ? "the file was left as it was: " : "no file was made: ") + path);
  return true;
}

}  // namespace

std::string ResidueNumberColumns(const GroupRecord& group, int index) { return ResidueNumberField(group, index); }

std::string EncodeHybrid36(long value, int width) {
  long p10 = 1, p36 = 1;
  for (int k = 0; k < width; ++k) p10 *= 10;
  for (int k = 1; k < width; ++k) p36 *= 36;
  std::string text;
  if (value < p10 && value > -p10 / 10) {
    text = std::to_string(value);
  } else if (value >= p10) {
    long v = value - p10;
    const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (v >= 26 * p36) {
      v -= 26 * p36;
      digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    }
    if (v >= 26 * p36) return std::string(width, '*');
    v += 10 * p36;
    for (int k = 0; k < width; ++k, v /= 36) text.insert(text.begin(), digits[v % 36]);
  } else {
    return std::string(width, '*');
  }
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

namespace {

// The text of LayerFileText; with modelOnly (a whole layer as a layer file)
// only the records that say what the model is: CRYST1, the atom lines, TER,
// CONECT, the frame and cell records and the breaks and links.
std::string ComposeLayerText(int layer, bool allGroups, bool merge, int mode, bool project, std::string* unfit,
                             bool modelOnly) {
  if (layer < 0 || layer >= kMaxLayers) return {};
  const int last = merge ? std::min(std::max(gLastLayer, layer), kMaxLayers - 1) : layer;
  Writer w;
  w.mode = mode;
  w.modelOnly = modelOnly;
  w.serials.resize(kMaxLayers);
  w.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // Room for a line of each atom and hydrogen, and some for the records
  // after them, taken once: a large layer's text grows without being
  // copied again and again into fresh memory.
  size_t lines = 16;
  for (int l = layer; l <= last; ++l) {
    lines += static_cast<size_t>(gLayer[l].polarHydrogenCount());
    for (const auto& g : gLayer[l].groups) lines += static_cast<size_t>(std::max(g->atomCount, 0)) + 1;
  }
  w.atoms.reserve(lines * 81 + lines * 81 / 8);
  const LayerRecord& first = gLayer[layer];
  std::string cellRecord;  // the cell of a moved layer, for this program alone
  if (mode == kWriteLayer) {
    const bool templateDb = (first.flags & kLayerTemplateDb) != 0 && !modelOnly;
    if (!modelOnly) {
      w.atoms += templateDb && !merge ? "QRPDB     " + CleanText(first.name) + ".pdb\n" : "COMPND    ?\n";
      w.atoms += "REMARK    File generated by Talmira " + FormatFixed(gProgramVersion / 100.0, 5, 2) +
                 "b" + FormatInt(static_cast<int32_t>(gProgramBeta)) + "\n";
      w.atoms += std::string("REMARK    ") + kHomePage + "\n";
    }
    if (!first.cryst1.empty()) {
      // A project file is one structure to other programs: its cell must
      // fit every layer in it.
      const bool fits = project ? CellFitsWrittenLayers(0, std::min(gLastLayer, kMaxLayers - 1), true, layer)
                                : CellFitsWrittenLayers(layer, last, allGroups, layer);
      if (fits) w.atoms += CleanText(first.cryst1.substr(0, 73)) + "\n";
      else if (!merge && first.cellLost.empty()) cellRecord = CellRecordLine(first.cryst1);
    }
    if (templateDb) w.atoms += "NOTHIN     \n";
  }
  for (int l = layer; l <= last; ++l) WriteGroups(w, l, allGroups);
  const LayerRecord& L = gLayer[last];
  if (mode == kWriteLayer) {
    for (int l = layer; l <= last; ++l) WriteConect(w, l);
    WriteFrameRecords(w.records, "TALMAT", L.frame);
    w.records += cellRecord;
    if (!cellRecord.empty()) {
      ReferenceFrame cellMove = L.cellMove;
      if (!L.cellMoved) SetIdentityFrame(cellMove);
      WriteFrameRecords(w.records, "TALMAW", cellMove);
    }
  }
  // The breaks and links the loader would not find by itself are part of
  // the model; in a whole file they follow the display records.
  if (mode == kWriteLayer && modelOnly) {
    WriteBreakRecords(w, layer, last);
    WriteLinkRecords(w, layer, last);
  }
  if (mode == kWriteLayer && !modelOnly) {
    WriteViewRecords(w.records, L);
    WriteFlagRecords(w.records, w.recordGroups);
    bool colours = false;
    for (int kind = 0; kind < 4; ++kind) colours = WriteColourRecords(w.records, w.recordGroups, kind) || colours;
    if (colours) WriteBackgroundRecord(w.records);
    if (project) WriteAlignmentRecords(w.records, w.recordGroups, L);
    WriteBreakRecords(w, layer, last);
    WriteLinkRecords(w, layer, last);
  }
  std::string text = std::move(w.atoms);
  text += merge ? MergeRecords(w.records) : w.records;
  if (modelOnly) return text;
  if (mode == kWriteLayer && project) {
    WriteLayerNameRecord(text, L);
    text += layer == gLastLayer ? "END\n" : "TALMAE\n";
  } else if (mode != kWriteCharmm) {
    text += "END\n";
  }
  if (w.progressShown) CloseProgress();
  if (unfit && unfit->empty()) *unfit = w.unfit;
  return text;
}

}  // namespace

std::string LayerFileText(int layer, bool allGroups, bool merge, int mode, bool project, std::string* unfit) {
  return ComposeLayerText(layer, allGroups, merge, mode, project, unfit, false);
}

std::string LayerModelText(int layer) {
  return ComposeLayerText(layer, true, false, kWriteLayer, false, nullptr, true);
}

int WriteLayerFile(int layer, const std::string& path, bool allGroups, bool merge, int mode,
                   bool project) {
  std::string unfit;
  const std::string text = LayerFileText(layer, allGroups, merge, mode, project, &unfit);
  return RefuseUnfit(unfit, path) ? 1 : CommitText(path, text, true);
}

int SaveLayerFile(int layer, const std::string& path, bool allGroups) {
  std::string unfit;
  const std::string text = LayerFileText(layer, allGroups, false, kWriteLayer, false, &unfit);
  if (RefuseUnfit(unfit, path)) return 1;
  const int result = CommitText(path, text, false);
#ifndef NDEBUG
  // A layer saved whole must read back as the model it was written from.
  if (result == 0 && allGroups) CheckSavedFileReadsBack(text, layer, layer);
#endif
  return result;
}

int SaveProjectFile(const std::string& path) {
  std::string text, unfit;
  const int last = std::min(gLastLayer, kMaxLayers - 1);
  for (int l = 0; l <= last; ++l) text += LayerFileText(l, true, false, kWriteLayer, true, &unfit);
  if (RefuseUnfit(unfit, path)) return 1;
  const int result = CommitText(path, text, false);
#ifndef NDEBUG
  if (result == 0 && last >= 0) CheckSavedFileReadsBack(text, 0, last);
#endif
  return result;
}
