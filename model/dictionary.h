// The chemistry every part of the program shares: the residue dictionary of
// the 20 amino acids (codes, side-chain atoms in storage order, the kept
// hydrogens, a two-character atom type per atom), the backbone and
// nucleotide atom templates the loader orders atoms by, and the element
// table (symbol, van der Waals radius, current colour index).
//
// Atom names whose second character is lower case (" oD1") are the ones
// whose last character differs between naming conventions or can be
// swapped; they match a file's name on the first three characters with that
// character taken as upper case. Other names match on 4 characters, or on 3
// when they end in a blank.
#pragma once

#include <cstdint>
#include <string_view>

// ---------------------------------------------------------------------------
// Residue dictionary

struct DictionaryAtom {
  char name[5];  // PDB columns 13-16 and a NUL
  char type[3];  // two characters and a NUL; '_' stands for a blank
};

struct AminoAcidEntry {
  char name[4];            // three-letter name and a NUL
  char code;               // one-letter code
  uint16_t sideChainCount; // side-chain heavy atoms
  uint16_t hydrogenCount;  // kept hydrogens, the backbone H first
  DictionaryAtom atoms[17];// side-chain heavy atoms, then the hydrogens
  uint8_t hbondSideChain;  // non-zero: the side chain has donors or acceptors
};

constexpr int kAminoAcidCount = 20;
// Alphabetical by three-letter name; the position is the amino-acid index.
extern const AminoAcidEntry AminoAcidTable[kAminoAcidCount];

// The four backbone atoms N, CA, C, O that start every amino acid, with their
// types (CA of glycine has the type C2, see BackboneAtomType).
extern const DictionaryAtom BackboneTemplate[4];
// Left-justified backbone names of files whose atom names start in column 13.
extern const char* const kLeftJustifiedBackbone[4];
// Type of backbone atom i (0..3) of the amino acid with that index.
const char* BackboneAtomType(int aminoAcid, int i);

// The 11 atoms of the sugar-phosphate backbone that start every nucleotide.
extern const DictionaryAtom NucleotideBackbone[11];
// The O2* atom of ribose nucleotides.
extern const DictionaryAtom RiboseO2Atom;

struct NucleotideEntry {
  char code;                  // a, c, g, t, u
  uint16_t baseCount;
  DictionaryAtom base[11];
  uint8_t o2;                 // 0 none, 1 optional, 2 always kept
};
constexpr int kNucleotideCount = 5;
// Order: adenine, guanine, cytosine, thymine, uracil.
extern const NucleotideEntry NucleotideTable[kNucleotideCount];
constexpr uint8_t kO2None = 0, kO2Optional = 1, kO2Always = 2;
// Index of the nucleotide of that one-letter code, -1 when none.
int FindNucleotideByCode(char code);

// Amino-acid index (0..19) of a three-letter name (first 3 characters
// compared, upper case expected), -1 when none.
int FindAminoAcid(std::string_view threeLetter);
// Amino-acid index of a one-letter code, -1 when none.
int FindAminoAcidByCode(char code);
// One-letter code of a three-letter name, 0 when none.
char OneLetterCode(std::string_view threeLetter);
// Three-letter name of a one-letter code, nullptr when none.
const char* ThreeLetterName(char code);

// True when a file's atom name (4 characters, PDB columns 13-16) is the
// dictionary atom name by the matching rules above.
bool AtomNameMatches(const char* dictionaryName, const char* fileName);
// Index within the amino acid's atom list (side chain then hydrogens) of the
// file's atom name, -1 when none. Backbone atoms are not in this list.
int FindDictionaryAtom(int aminoAcid, const char* fileName);

// True for one-letter codes of amino acids ('A'..'Y' upper case) and of
// nucleotides ('a'..'u' lower case), by the code ranges the loader relies on.
inline bool IsAminoAcidCode(char code) { return code >= 'A' && code <= 'Y'; }
inline bool IsNucleotideCode(char code) { return code >= 'a' && code <= 'u'; }

// ---------------------------------------------------------------------------
// Element table: index = atomic number; entry 0 "xx" stands for any element
// not in the table.

struct ElementEntry {
  char symbol[4];     // up to 2 characters, NUL-padded
  float radius;       // van der Waals radius, Angstrom
  int32_t colorIndex; // kept up to date by the colour schemes
};

constexpr int kElementCount = 104;
extern ElementEntry ElementTable[kElementCount];

constexpr int kElementH = 1;
constexpr int kElementC = 6;
constexpr int kElementN = 7;
constexpr int kElementO = 8;
constexpr int kElementP = 15;
constexpr int kElementS = 16;

// The one-letter code of the amino acid a modified residue derives from, by
// its residue name (MSE 'M', SEP 'S', TPO 'T', PTR 'Y', ...); 0 for the
// terminal pseudo-groups OXT and HHT; 'X' for any other name.
char ModifiedResidueParent(const char* resName);

// ElementTable index of the symbol made of first (compared exactly) and
// second (a blank or '_' means none, otherwise taken in lower case); 0 when
// there is no such element.
int LookupElement(char first, char second);
