// The model-building library's links to the view and the shell: the
// mutation pop-up, the idle status lines, the menu handlers of the
// FixSidechains and setphipsi submenus, and the building and force-field
// services the command menus call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

void InstallBuildLinks();

// The scores of the loop candidate applied last, shown in the header of a
// loop list.
struct LoopScores {
  int clashCount = 0;
  int ramaBadCount = 0;
  int ramaBadGlyCount = 0;
  int ramaWeakProCount = 0;
  int ramaBadProCount = 0;
  float accessibility = 0;
  float ppScore = 0;
  float energy = 0;
  float rms = 0;
  std::string sequence;  // the candidate's one-letter sequence
};

// Loop lists (text kinds 3 and 4).
// Reads and checks the header of a loop list opened for update: the number
// of header lines before the first candidate, or -1 when the list cannot be
// used (after an alert).
int OpenLoopList(int kind, std::FILE* file);
// Prepares the residues of the loop being rebuilt in the layer.
void PrepareLoopResidues(int layer);
// Applies one candidate line (text, starting at byte lineStart of the
// list's file) to the model, scoring it (its scores are written into the
// line when it had none).
void ApplyLoopListLine(int kind, std::FILE* file, int64_t lineStart, const std::string& text);
// The scores of the candidate applied last.
LoopScores CurrentLoopScores();

// Makes the residue the one under mutation and starts exploring its
// rotamers (the "*" key of the Align window, then a residue pointed at).
void StartAlignMutation(int layer, int group);
