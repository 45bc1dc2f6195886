// Services of other parts of the program that the shell's windows (text
// windows, Align window, Control Panel, info windows) call. Each member is
// a hook: null, or a plain default, until the part that owns the service
// installs its own function in its Install...Services().
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "model/reference_frame.h"
#include "toolbox/values.h"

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

struct WindowServices {
  // --- Pick tools and view
  // Centres the view on an atom of a group (shows the group; with select it
  // is selected, with deselectOthers every other group of the layer is
  // deselected first).
  void (*CenterViewOnGroup)(int group, int layer, int atom, bool deselectOthers, bool select) = nullptr;

  // --- Loop lists (text kinds 3 and 4)
  // Reads and checks the header of a loop list opened for update: the
  // number of header lines before the first candidate, or -1 when the list
  // cannot be used (after an alert).
  int (*OpenLoopList)(int kind, std::FILE* file) = nullptr;
  // Prepares the residues of the loop being rebuilt in the layer.
  void (*PrepareLoopResidues)(int layer) = nullptr;
  // Applies one candidate line (text, starting at byte lineStart of the
  // list's file) to the model, scoring it (its scores are written into the
  // line when it had none).
  void (*ApplyLoopCandidate)(int kind, std::FILE* file, int64_t lineStart, const std::string& text) = nullptr;
  // The scores of the candidate applied last.
  LoopScores (*CurrentLoopScores)() = nullptr;
  // The substitution score of two one-letter codes; false when a letter
  // is outside the matrix's alphabet.
  bool (*SubstitutionScore)(char a, char b, int* score) = nullptr;

  // --- Density fitting (text kind 6)
  void (*SetFragmentHeader)(int first, int second) = nullptr;
  void (*ApplyFragmentFit)(int line, int layer, const std::string& text) = nullptr;

  // --- Superposition results (RTMAT lines of text kind 7)
  // Aligns the moved layer structurally on the reference, colours it by
  // RMS, selects the pairs within the cutoff and shows the RMS.
  void (*CompareMovedLayer)(int reference, int moved) = nullptr;

  // --- Pattern search (PS lines)
  void (*FindSequence)(int layer) = nullptr;

  // --- Data server
  // Fetches an entry by name; kind 11 a pattern-database entry.
  int (*ImportEntry)(const std::string& name, int kind) = nullptr;

  // --- Surfaces
  // Gives a cavity of the layer's surface a colour, recolouring its
  // triangles.
  void (*SetCavityColor)(int layer, int cavity, const RGBColor& colour) = nullptr;

  // --- Mutation
  // Makes the residue the one under mutation and starts exploring its
  // rotamers (the "*" key of the Align window, then a residue pointed at).
  void (*StartMutation)(int layer, int group) = nullptr;

  // --- Ramachandran plot
  // Brings the plot up to date when its window is open.
  void (*OpenRamaPlot)(int layer) = nullptr;
};

extern WindowServices gWindowServices;
