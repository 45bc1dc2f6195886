// HET topologies: the ".het" files of the topology folder that map the atom
// names of a HET group onto a GROMOS building block, for the GROMOS job
// writer.
//
// File: named after the group's residue name (leading blank dropped) with
// ".het". Line 1 begins with '#' and holds the building-block name in
// columns 7-10; every following line maps one atom: columns 1-4 the atom
// name as in structure files, columns 7-11 the GROMOS atom name. Only the
// first 12 columns of a line count; shorter lines are padded with blanks.
//
// + Blank lines are skipped rather than taken as atoms named "    ".
// + A residue name that would leave the topology folder ("/", "..") names
//   no file.
#pragma once

#include <string>
#include <vector>

struct HetTopology {
  std::string blockName;           // 4 characters
  std::vector<std::string> lines;  // 12 characters each
};

// Parses the text of a ".het" file; false when line 1 does not begin with
// '#' (the text is then not a HET topology).
bool ParseHetTopology(const std::string& text, HetTopology& out);

// The file name of a residue's HET topology: the name without its leading
// blank and without trailing blanks or NULs, then ".het".
std::string HetTopologyFileName(const std::string& resName);

// Reads the residue's topology from the topology folder: 0 read; 1 after
// the alert "Uknown residue: No topology for residue NAME" (no such file)
// or "Wrong File Format for residue NAME".
int ReadHetTopology(const std::string& resName, HetTopology& out);
// 0 when the residue has a ".het" file, 1 when not; no alert.
int FindHetTopology(const std::string& resName);

// Line t of the topology for a group whose atoms are names[0..]: the index
// of the first atom whose 4-character name equals columns 1-4 of the line,
// -1 when none; gromosName receives columns 7-11.
int FindHetAtom(const HetTopology& topology, size_t t, const std::vector<std::string>& names,
                std::string& gromosName);
