// MDL molfiles (V2000 connection tables) and SD files of several molecules,
// parsed from text into plain molecules; the MOL reader turns them into a
// layer. Kept apart from the layer records so the fuzz target and tests can
// run it on any bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct MolAtom {
  double position[3] = {0, 0, 0};
  char symbol[4] = "";  // columns 32-34 without blanks
};

struct MolBond {
  int first = 0;   // 0-based atom indices, checked against the atom count
  int second = 0;
  int order = 1;   // 1 single, 2 double, 3 triple, 4 aromatic, 0 any other type
};

struct MolMolecule {
  std::string nameLine;  // the molecule's first line, as read
  std::vector<MolAtom> atoms;
  std::vector<MolBond> bonds;
};

struct MolParseResult {
  std::vector<MolMolecule> molecules;  // complete molecules, in file order
  int badBonds = 0;        // bond lines naming an atom the molecule lacks (dropped)
  int incomplete = 0;      // molecules whose atom or bond block the file cuts short
  int unsupported = 0;     // V3000 or unreadable counts lines (molecule skipped)
};

// Reads every molecule of the text. Counts come from their fixed columns
// (atoms 1-3, bonds 4-6); the obsolete property-line count of columns 31-33
// is not used: a molecule's record runs to its "$$$$" line or the end.
MolParseResult ParseMolText(std::string_view text);
