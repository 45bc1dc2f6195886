// The names of the hydrogens of amino acids. Files name them two ways: the
// digit last (HB2, HD21, HG12: today's names) or the digit first (1HB,
// 1HD2, 1HG1: older files and the residue dictionary), a methylene's two
// hydrogens counting 2, 3 in the first way and 1, 2 in the second. A layer
// names every hydrogen it gains the way it names those it has, and its
// N-terminal hydrogens H1, H2, H3 (digit last) or 1H, 2H, 3H.
//
// + Names are PDB columns 13-16: a four-character name fills them, a
//   shorter one starts in column 14 unless it starts with a digit.
// + The N-terminal names (H1, 1H, HT1 ...) tell nothing of a layer's way:
//   the program writes them itself.
#pragma once

#include <string>
#include <string_view>

struct LayerRecord;

enum class HydrogenNaming { kUnknown, kDigitLast, kDigitFirst };

// An atom name of at most four characters (a NUL may end it sooner) without
// the blanks around it.
std::string_view TrimmedAtomName(const char* name);

// The way the layer's amino acids name their hydrogens (the table's
// entries); kUnknown when they give no sign or as many of each.
HydrogenNaming LayerHydrogenNaming(const LayerRecord& L);

// `name` (either way, four characters or fewer, blanks around it allowed)
// the other way when `naming` asks for it, as four PDB columns; methylene:
// the name is one of a methylene's pair. kUnknown leaves the name as it is.
std::string HydrogenNameFor(const char* name, HydrogenNaming naming, bool methylene = false);

// Hydrogen k (1, 2 or 3) of an N-terminal NH3+ as four PDB columns: " H1 "
// for kDigitLast, "1H  " otherwise.
std::string TerminalHydrogenName(HydrogenNaming naming, int k);

// True for the names of an N-terminal NH3+'s hydrogens: H1 H2 H3, 1H 2H 3H
// and HT1 HT2 HT3 (blanks around them allowed).
bool IsTerminalHydrogenName(const char* name);

// A file's N-terminal hydrogen named 1H, 2H, 3H (older PDB files) or HT1,
// HT2, HT3 (CHARMM) becomes H1, H2, H3: the same hydrogens as a file that
// names them so. Other names stay.
void NormalizeTerminalHydrogenName(char name[5]);
