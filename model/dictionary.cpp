// The residue dictionary, the backbone and nucleotide atom templates and the
// element table, with their lookups. The atom types are two characters: the
// element letter and a chemistry letter ('_' for a blank), read by the
// donor/acceptor typing of the H-bond search.
#include "model/dictionary.h"

#include <cctype>
#include <cstring>

// clang-format off
const AminoAcidEntry AminoAcidTable[kAminoAcidCount] = {
  {"ALA", 'A', 1, 1, {{" CB ", "C3"}, {" H  ", "H_"}}, 0},
  {"ARG", 'R', 7, 6, {{" CB ", "C2"}, {" CG ", "C2"}, {" CD ", "C2"}, {" NE ", "N2"}, {" CZ ", "CA"},
                      {" NH1", "N2"}, {" NH2", "N2"},
                      {" H  ", "H_"}, {" HE ", "H_"}, {"1HH1", "H_"}, {"2HH1", "H_"}, {"1HH2", "H_"},
                      {"2HH2", "H_"}}, 1},
  {"ASN", 'N', 4, 3, {{" CB ", "C2"}, {" CG ", "C_"}, {" oD1", "O_"}, {" nD2", "N_"},
                      {" H  ", "H_"}, {"1HD2", "H_"}, {"2HD2", "H_"}}, 1},
  {"ASP", 'D', 4, 1, {{" CB ", "C2"}, {" CG ", "C_"}, {" OD1", "O2"}, {" OD2", "O2"},
                      {" H  ", "H_"}}, 1},
  {"CYS", 'C', 2, 2, {{" CB ", "C2"}, {" SG ", "SH"}, {" H  ", "H_"}, {" HG ", "H_"}}, 1},
  {"GLN", 'Q', 5, 3, {{" CB ", "C2"}, {" CG ", "C2"}, {" CD ", "C_"}, {" oE1", "O_"}, {" nE2", "N_"},
                      {" H  ", "H_"}, {"1HE2", "H_"}, {"2HE2", "H_"}}, 1},
  {"GLU", 'E', 5, 1, {{" CB ", "C2"}, {" CG ", "C2"}, {" CD ", "C_"}, {" OE1", "O2"}, {" OE2", "O2"},
                      {" H  ", "H_"}}, 1},
  {"GLY", 'G', 0, 1, {{" H  ", "H_"}}, 0},
  {"HIS", 'H', 6, 2, {{" CB ", "C2"}, {" CG ", "CC"}, {" nD1", "NA"}, {" cD2", "CF"}, {" cE1", "CP"},
                      {" nE2", "NB"}, {" H  ", "H_"}, {" HD1", "H_"}}, 1},
  {"ILE", 'I', 4, 1, {{" CB ", "CH"}, {" CG1", "C2"}, {" CG2", "C3"}, {" cD1", "C3"},
                      {" H  ", "H_"}}, 0},
  {"LEU", 'L', 4, 1, {{" CB ", "C2"}, {" CG ", "CH"}, {" CD1", "C3"}, {" CD2", "C3"},
                      {" H  ", "H_"}}, 0},
  {"LYS", 'K', 5, 4, {{" CB ", "C2"}, {" CG ", "C2"}, {" CD ", "C2"}, {" CE ", "C2"}, {" NZ ", "N3"},
                      {" H  ", "H_"}, {" HZ1", "H_"}, {" HZ2", "H_"}, {" HZ3", "H_"}}, 1},
  {"MET", 'M', 4, 1, {{" CB ", "C2"}, {" CG ", "C2"}, {" SD ", "S_"}, {" CE ", "C3"},
                      {" H  ", "H_"}}, 1},
  {"PHE", 'F', 7, 6, {{" CB ", "C2"}, {" CG ", "CA"}, {" CD1", "CD"}, {" CD2", "CD"}, {" CE1", "CD"},
                      {" CE2", "CD"}, {" CZ ", "CD"},
                      {" H  ", "H_"}, {" HD1", "H_"}, {" HD2", "H_"}, {" HE1", "H_"}, {" HE2", "H_"},
                      {" HZ ", "H_"}}, 0},
  {"PRO", 'P', 3, 0, {{" CB ", "C2"}, {" CG ", "C2"}, {" CD ", "C2"}}, 0},
  {"SER", 'S', 2, 2, {{" CB ", "C2"}, {" OG ", "OH"}, {" H  ", "H_"}, {" HG ", "H_"}}, 1},
  {"THR", 'T', 3, 2, {{" CB ", "CH"}, {" oG1", "OH"}, {" cG2", "C3"}, {" H  ", "H_"}, {" HG1", "H_"}}, 1},
  {"TRP", 'W', 10, 7, {{" CB ", "C2"}, {" CG ", "C*"}, {" CD1", "CG"}, {" CD2", "CB"}, {" nE1", "NA"},
                       {" CE2", "CN"}, {" CE3", "CD"}, {" CZ2", "CD"}, {" CZ3", "CD"}, {" CH2", "CD"},
                       {" H  ", "H_"}, {" HD1", "H_"}, {" HE1", "H_"}, {" HE3", "H_"}, {" HZ2", "H_"},
                       {" HZ3", "H_"}, {" HH2", "H_"}}, 1},
  {"TYR", 'Y', 8, 6, {{" CB ", "C2"}, {" CG ", "CA"}, {" CD1", "CD"}, {" CD2", "CD"}, {" CE1", "CD"},
                      {" CE2", "CD"}, {" CZ ", "C_"}, {" OH ", "OH"},
                      {" H  ", "H_"}, {" HD1", "H_"}, {" HD2", "H_"}, {" HE1", "H_"}, {" HE2", "H_"},
                      {" HH ", "H_"}}, 1},
  {"VAL", 'V', 3, 1, {{" CB ", "CH"}, {" CG1", "C3"}, {" CG2", "C3"}, {" H  ", "H_"}}, 0},
};

const DictionaryAtom BackboneTemplate[4] = {
  {" N  ", "N_"}, {" CA ", "CH"}, {" C  ", "C_"}, {" O  ", "O_"},
};
// Same order as BackboneTemplate, so one index serves both arrays.
const char* const kLeftJustifiedBackbone[4] = {"N   ", "CA  ", "C   ", "O   "};

// O2* is not among these eleven, because whether a nucleotide has it depends on its o2 field; it
// stands alone in RiboseO2Atom.
const DictionaryAtom NucleotideBackbone[11] = {
  {" P  ", "P_"}, {" O1P", "O2"}, {" O2P", "O2"}, {" O5*", "OS"}, {" C5*", "C2"}, {" C4*", "CH"},
  {" O4*", "OS"}, {" C3*", "CH"}, {" O3*", "OS"}, {" C2*", "C2"}, {" C1*", "CH"},
};
const DictionaryAtom RiboseO2Atom = {" O2*", "OH"};

// Each baseCount must equal the number of atoms listed in its row, and guanine with 11 fills the
// whole base array. The first atom is the nitrogen that bonds to the sugar: N9 in the purines a
// and g, N1 in c, t and u.
const NucleotideEntry NucleotideTable[kNucleotideCount] = {
  {'a', 10, {{" N9 ", "N*"}, {" C8 ", "CE"}, {" N7 ", "NB"}, {" C5 ", "CB"}, {" C6 ", "CA"},
             {" N6 ", "N2"}, {" N1 ", "NC"}, {" C2 ", "CI"}, {" N3 ", "NC"}, {" C4 ", "CB"}}, kO2Optional},
  {'g', 11, {{" N9 ", "N*"}, {" C8 ", "CE"}, {" N7 ", "NB"}, {" C5 ", "CB"}, {" C6 ", "CA"},
             {" O6 ", "O_"}, {" N1 ", "NA"}, {" C2 ", "CA"}, {" N2 ", "N2"}, {" N3 ", "NC"},
             {" C4 ", "CB"}}, kO2Optional},
  {'c', 8, {{" N1 ", "N*"}, {" C2 ", "C_"}, {" O2 ", "O_"}, {" N3 ", "NC"}, {" N4 ", "N2"},
            {" C4 ", "CA"}, {" C5 ", "CJ"}, {" C6 ", "CJ"}}, kO2Optional},
  {'t', 9, {{" N1 ", "N*"}, {" C2 ", "C_"}, {" O2 ", "O_"}, {" N3 ", "NA"}, {" C4 ", "C_"},
            {" O4 ", "O_"}, {" C5 ", "CM"}, {" C5M", "C3"}, {" C6 ", "CJ"}}, kO2None},
  {'u', 8, {{" N1 ", "N*"}, {" C2 ", "C_"}, {" O2 ", "O_"}, {" N3 ", "NA"}, {" C4 ", "C_"},
            {" O4 ", "O_"}, {" C5 ", "CM"}, {" C6 ", "CJ"}}, kO2Always},
};

// Not const, because the colour index changes at run time. A row's position is its atomic number,
// so rows can't be inserted, dropped or sorted. Only C, N, O, P and S have a radius of their own;
// the other elements share 1.1, and "xx" has 0.
ElementEntry ElementTable[kElementCount] = {
  {"xx", 0.0f, 0},
  {"H", 1.1f, 0},  {"He", 1.1f, 0}, {"Li", 1.1f, 0}, {"Be", 1.1f, 0}, {"B", 1.1f, 0},
  {"C", 1.7f, 0},  {"N", 1.5f, 0},  {"O", 1.4f, 0},  {"F", 1.1f, 0},  {"Ne", 1.1f, 0},
  {"Na", 1.1f, 0}, {"Mg", 1.1f, 0}, {"Al", 1.1f, 0}, {"Si", 1.1f, 0}, {"P", 1.9f, 0},
  {"S", 1.85f, 0}, {"Cl", 1.1f, 0}, {"Ar", 1.1f, 0}, {"K", 1.1f, 0},  {"Ca", 1.1f, 0},
  {"Sc", 1.1f, 0}, {"Ti", 1.1f, 0}, {"V", 1.1f, 0},  {"Cr", 1.1f, 0}, {"Mn", 1.1f, 0},
  {"Fe", 1.1f, 0}, {"Co", 1.1f, 0}, {"Ni", 1.1f, 0}, {"Cu", 1.1f, 0}, {"Zn", 1.1f, 0},
  {"Ga", 1.1f, 0}, {"Ge", 1.1f, 0}, {"As", 1.1f, 0}, {"Se", 1.1f, 0}, {"Br", 1.1f, 0},
  {"Kr", 1.1f, 0}, {"Rb", 1.1f, 0}, {"Sr", 1.1f, 0}, {"Y", 1.1f, 0},  {"Zr", 1.1f, 0},
  {"Nb", 1.1f, 0}, {"Mo", 1.1f, 0}, {"Tc", 1.1f, 0}, {"Ru", 1.1f, 0}, {"Rh", 1.1f, 0},
  {"Pd", 1.1f, 0}, {"Ag", 1.1f, 0}, {"Cd", 1.1f, 0}, {"In", 1.1f, 0}, {"Sn", 1.1f, 0},
  {"Sb", 1.1f, 0}, {"Te", 1.1f, 0}, {"I", 1.1f, 0},  {"Xe", 1.1f, 0}, {"Cs", 1.1f, 0},
  {"Ba", 1.1f, 0}, {"La", 1.1f, 0}, {"Ce", 1.1f, 0}, {"Pr", 1.1f, 0}, {"Nd", 1.1f, 0},
  {"Pm", 1.1f, 0}, {"Sm", 1.1f, 0}, {"Eu", 1.1f, 0}, {"Gd", 1.1f, 0}, {"Tb", 1.1f, 0},
  {"Dy", 1.1f, 0}, {"Ho", 1.1f, 0}, {"Er", 1.1f, 0}, {"Tm", 1.1f, 0}, {"Yb", 1.1f, 0},
  {"Lu", 1.1f, 0}, {"Hf", 1.1f, 0}, {"Ta", 1.1f, 0}, {"W", 1.1f, 0},  {"Re", 1.1f, 0},
  {"Os", 1.1f, 0}, {"Ir", 1.1f, 0}, {"Pt", 1.1f, 0}, {"Au", 1.1f, 0}, {"Hg", 1.1f, 0},
  {"Tl", 1.1f, 0}, {"Pb", 1.1f, 0}, {"Bi", 1.1f, 0}, {"Po", 1.1f, 0}, {"At", 1.1f, 0},
  {"Rn", 1.1f, 0}, {"Fr", 1.1f, 0}, {"Ra", 1.1f, 0}, {"Ac", 1.1f, 0}, {"Th", 1.1f, 0},
  {"Pa", 1.1f, 0}, {"U", 1.1f, 0},  {"Np", 1.1f, 0}, {"Pu", 1.1f, 0}, {"Am", 1.1f, 0},
  {"Cm", 1.1f, 0}, {"Bk", 1.1f, 0}, {"Cf", 1.1f, 0}, {"Es", 1.1f, 0}, {"Fm", 1.1f, 0},
  {"Md", 1.1f, 0}, {"No", 1.1f, 0}, {"Lr", 1.1f, 0},
};
// clang-format on

const char* BackboneAtomType(int aminoAcid, int i) {
  if (i < 0 || i > 3) return "";
  // Glycine is recognised by its empty side chain, the only row with a count of 0. The range check
  // comes first so that an unknown residue (-1) never indexes the table; it falls through to the
  // template and its CA gets "CH".
  if (i == 1 && aminoAcid >= 0 && aminoAcid < kAminoAcidCount &&
      AminoAcidTable[aminoAcid].sideChainCount == 0)
    return "C2";  // glycine's CA is a methylene
  return BackboneTemplate[i].type;
}

// Case matters: 'a' is adenine, while 'A' is alanine and gives -1 here. IsNucleotideCode tests
// only the range 'a'..'u', so a letter such as 'b' passes it and still has no entry.
int FindNucleotideByCode(char code) {
  for (int i = 0; i < kNucleotideCount; ++i)
    if (NucleotideTable[i].code == code) return i;
  return -1;
}

// Text after the third character is ignored, so "SERX" gives 15 like "SER". A leading blank shifts
// the letters and finds nothing.
int FindAminoAcid(std::string_view threeLetter) {
  if (threeLetter.size() < 3) return -1;
  for (int i = 0; i < kAminoAcidCount; ++i)
    if (threeLetter.compare(0, 3, AminoAcidTable[i].name) == 0) return i;
  return -1;
}

// IsAminoAcidCode accepts some letters that have no row, such as 'B' or 'X', so the result needs a
// check for -1 even after that test.
int FindAminoAcidByCode(char code) {
  for (int i = 0; i < kAminoAcidCount; ++i)
    if (AminoAcidTable[i].code == code) return i;
  return -1;
}

char OneLetterCode(std::string_view threeLetter) {
  int i = FindAminoAcid(threeLetter);
  return i < 0 ? 0 : AminoAcidTable[i].code;
}

// The pointer leads into the constant table: it stays valid for the whole run and is not the
// caller's to free.
const char* ThreeLetterName(char code) {
  int i = FindAminoAcidByCode(code);
  return i < 0 ? nullptr : AminoAcidTable[i].name;
}

// The dictionary name must have its full four characters, since the fourth is read without a
// length check; only the file name may be short.
bool AtomNameMatches(const char* dictionaryName, const char* fileName) {
  if (!dictionaryName || !fileName) return false;
  // A file name may be shorter than 4 characters when the line was cut.
  char file[4] = {' ', ' ', ' ', ' '};
  // Copying stops at the NUL and leaves the blanks behind it, so a cut " N" compares as " N  ".
  for (int i = 0; i < 4 && fileName[i]; ++i) file[i] = fileName[i];
  // The lower-case letter is a marker, not part of the name: " oD1" accepts both " OD1" and "
  // OD2", but not " ND2". The casts are needed because the character functions are undefined for
  // negative char values.
  if (std::islower(static_cast<unsigned char>(dictionaryName[1]))) {
    return dictionaryName[0] == file[0] &&
           std::toupper(static_cast<unsigned char>(dictionaryName[1])) == file[1] &&
           dictionaryName[2] == file[2];
  }
  // The fourth column is ignored here, so " CG " also accepts " CG1".
  if (dictionaryName[3] == ' ') return std::memcmp(dictionaryName, file, 3) == 0;
  return std::memcmp(dictionaryName, file, 4) == 0;
}

// The index counts from the first side-chain atom, not from N: a cysteine's " SG " gives 1 and is
// stored at 4 + 1 = 5. A result of sideChainCount or more is a hydrogen.
int FindDictionaryAtom(int aminoAcid, const char* fileName) {
  if (aminoAcid < 0 || aminoAcid >= kAminoAcidCount) return -1;
  const AminoAcidEntry& aa = AminoAcidTable[aminoAcid];
  // The sum keeps the loop off the unused slots; tryptophan, with 10 + 7, fills all 17.
  const int n = aa.sideChainCount + aa.hydrogenCount;
  for (int i = 0; i < n; ++i)
    if (AtomNameMatches(aa.atoms[i].name, fileName)) return i;
  return -1;
}

// A second letter in either case counts: 'C' with 'A' gives calcium (20), 'C' with a blank gives
// carbon (6). An atom name's remoteness letter must therefore not be passed as the second
// character.
int LookupElement(char first, char second) {
  // Zero matches the NUL that pads a one-letter symbol, so 'C' with a blank can't stop at "Cl" or
  // "Ca".
  char want = 0;
  if (second != ' ' && second != '_' && second != 0)
    want = static_cast<char>(std::tolower(static_cast<unsigned char>(second)));
  for (int i = 0; i < kElementCount; ++i) {
    if (ElementTable[i].symbol[0] == first && ElementTable[i].symbol[1] == want) return i;
  }
  // Entry 0 is a real row, so the result can index ElementTable without a check.
  return 0;
}

// Standard names are not listed, so "ALA" gives 'X' too; look a name up with FindAminoAcid first.
// Neither 0 nor 'X' has a row in AminoAcidTable, though 'X' passes IsAminoAcidCode. The name must
// not be null.
char ModifiedResidueParent(const char* resName) {
  static const struct {
    const char* name;
    char letter;
  } kParents[] = {{"OXT", 0},   {"HHT", 0},   {"MSE", 'M'}, {"TPO", 'T'}, {"SEP", 'S'},
                  {"HYP", 'P'}, {"PCA", 'E'}, {"PLS", 'S'}, {"PTR", 'Y'}, {"TYS", 'Y'}};
  for (const auto& e : kParents)
    if (std::strncmp(resName, e.name, 3) == 0) return e.letter;
  return 'X';
}
