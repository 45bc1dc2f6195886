// The names of the hydrogens of amino acids. Files name them in a few ways,
// and a layer names every hydrogen it gains the way it names those it has:
// + the digit last (HB2, HD21, HG12: today's names) or first (1HB, 1HD2,
//   1HG1: older files and the residue dictionary), each length of name its
//   own way: many older files write the names that fit in three characters
//   with the digit last and the four-character ones with the digit first
//   (HB2 HZ1 beside 1HD2 2HG1);
// + a methylene's two hydrogens 2, 3 (HB2 HB3, 2HB 3HB) or 1, 2 (HB1 HB2,
//   as some force fields name them; 1HB 2HB), each length its own way too;
// + the amide hydrogen H, or HN (CHARMM);
// + an N-terminal NH3+'s three H1 H2 H3, 1H 2H 3H or HT1 HT2 HT3.
// A layer without hydrogens names them as the residue dictionary does
// (1HB 2HB, 1HD2, 1H 2H 3H).
//
// + Names are PDB columns 13-16: a four-character name fills them, a
//   shorter one starts in column 14 unless it starts with a digit.
// + A hydrogen read from a file keeps the name it was read with; only the
//   hydrogens a command adds are named here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct AtomInfo;
struct LayerRecord;
struct PolarHydrogen;

// How an N-terminal NH3+'s hydrogens are named: H1 H2 H3, 1H 2H 3H, or
// HT1 HT2 HT3.
enum class TerminalNames { kDigitLast, kDigitFirst, kCharmm };

// How a layer names the hydrogens of one length of name: three characters
// (HB2 or 2HB, HZ1 or 1HZ) or four (HD21 or 1HD2, HG12 or 2HG1).
struct NameStyle {
  bool digitFirst = true;     // 1HB 1HD2 rather than HB2 HD21
  char methyleneFirst = '1';  // a methylene's pair from 1 (HB1 HB2, 1HB 2HB) or from '2' (HB2 HB3, 2HB 3HB)
};

// A layer's way of naming its hydrogens.
struct HydrogenNaming {
  NameStyle shortNames;  // three characters
  NameStyle longNames;   // four characters
  bool amideHN = false;  // the amide hydrogen is HN, not H
  TerminalNames terminal = TerminalNames::kDigitFirst;
};

// An atom name of at most four characters (a NUL may end it sooner) without
// the blanks around it.
std::string_view TrimmedAtomName(const char* name);

// The way the layer's amino acids name their hydrogens, from the hydrogens
// it holds (the table's entries). A length of name on which they give no
// sign (or as many of each) goes with the other length, then with the
// N-termini; what nothing tells is the dictionary's.
HydrogenNaming LayerHydrogenNaming(const LayerRecord& L);

// What a hydrogen's digit counts: nothing (HD1 of a His, HZ2 of a Trp: a
// single hydrogen, the digit names its carrier), one of several on its
// carrier (HZ1 of a Lys, HD21, HG21), or one of a methylene's pair.
enum class HydrogenSite { kSingle, kSeveral, kMethylene };

// kSeveral when another of the group's entries shares h's carrier.
HydrogenSite PolarHydrogenSite(const std::vector<PolarHydrogen>& entries, const PolarHydrogen& h);

// A hydrogen the program adds, named in `naming`, as four PDB columns.
// `name` is the program's own (the dictionary's " H  " and "1HD2", the
// carbons' "HB2" "HB3" "HG21").
std::string HydrogenNameFor(const char* name, HydrogenNaming naming, HydrogenSite site);

// Hydrogen k (1, 2 or 3) of an N-terminal NH3+ named in `naming`, as four
// PDB columns (" H1 ", "1H  ", " HT1").
std::string TerminalHydrogenName(HydrogenNaming naming, int k);

// Hydrogen k (2 or 3) of an N-terminal NH3+ whose first hydrogen is named
// `first`: the names that go with it (H1: H2 H3; 1H: 2H 3H; HT1: HT2
// HT3); an amide's name (H, HN) takes the layer's.
std::string TerminalPartnerName(const char* first, HydrogenNaming naming, int k);

// The atom of an amino acid (its atoms' records, the first `heavy` of them
// its heavy atoms) that a hydrogen's name puts it on: the atom whose name
// after its element is the hydrogen's after its H, less a counting digit
// (HB2, 2HB and HB1 on CB; HD21 and 1HD2 on ND2 or CD2; HD1 on ND1 or
// CD1; HZ1 of a Lys on NZ, HZ2 of a Trp on CZ2), else, for a name cut to
// three characters whose digit before the H names the carrier's branch, on
// that branch (1HH of an Arg on NH1, 2HD of an Asn on ND2); of a
// nucleotide also H61 on N6, H1 on N1, HO3' on O3' and H2'' on C2'; -1
// when no atom of the residue has such a name (H, HN and the N-terminal
// names among them).
int NamedCarrier(const std::vector<AtomInfo>& infos, int heavy, const char* hydrogenName);

// True for the names of an N-terminal NH3+'s hydrogens: H1 H2 H3, 1H 2H 3H
// and HT1 HT2 HT3 (blanks around them allowed).
bool IsTerminalHydrogenName(const char* name);
