// The two dialogs that rename parts of the current layer: its name with the
// chain and numbering of its selected groups (DLOG 146), and the residue
// and atom names of its selected HET groups (DLOG 163).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr int16_t kRenameLayerDialogId = 146;
constexpr int16_t kRenameHetatmDialogId = 163;

// Residue numbers a renumbering may give (four columns with the sign).
constexpr int kFirstResidueNumber = -999;
constexpr int kLastResidueNumber = 9999;
// The atom-name lines of DLOG 163: six lines of eight names, each name 4
// characters and "|".
constexpr int kHetatmNameLines = 6;
constexpr int kHetatmLineLength = 40;
constexpr int kHetatmMaxAtoms = 48;

void RunRenameLayerDialog();
// What OK in DLOG 146 applies: the layer's name and, when given, the chain
// letter of its selected groups and the numbers of their first run from
// first. Marks the layer changed when that changed what a save of it
// writes (the name is a project's record).
void ApplyLayerRename(int layer, const std::string& name, std::optional<char> chain, std::optional<int> first);

// 0 when the selected HET groups (one-letter code 127 or "X") of the layer
// can be renamed together (after the note "Note: Only HETATM will be
// considered." when other groups are selected too); 1 after the alert
// saying why not: none selected, different atom counts, or more than 48
// atoms.
int CheckSelectedHetatms(int layer);
void RunRenameHetatmDialog();

// The name and the six atom-name lines of the first selected HET group
// (code 127) of the layer; empty texts without one.
void CollectHetatmNames(int layer, std::string& groupName, std::string lines[kHetatmNameLines]);
// Checks the texts (a group name of 1 to 3 printable characters, lines of
// at most 40 characters, atom names of 1 to 4 printable characters without
// "|"); an empty text, or the note to show when they are refused.
std::string CheckHetatmNames(const std::string& groupName, const std::string lines[kHetatmNameLines], int atomCount);
// Gives every selected group of code 127 of the layer the group name and
// its atoms, in order, the names of the joined lines; atoms past the names
// given keep theirs. Marks the layer changed when a name changed.
void ApplyHetatmNames(int layer, const std::string& groupName, const std::string lines[kHetatmNameLines]);

// The chain letter of every selected group of the layer.
void SetChainOfSelection(int layer, char chain);
// The first run of consecutive selected groups numbered first, first + 1,
// ...; false, changing nothing, when the run would pass 9999.
bool RenumberSelection(int layer, int first);
// The residue-number text of a group for a number: left-packed, at least 3
// characters ("5  ", "45 ", "123", "1024", "-12").
void SetResidueNumberText(char text[6], int number);
