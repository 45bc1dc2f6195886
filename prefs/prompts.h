// The small dialogs that ask for one value on behalf of a command: a real
// or whole number (DLOG 142), a line of text (DLOG 158), the three backbone
// torsions (DLOG 144), and the number of models to load from a
// multi-model file (DLOG 160). The shell and analysis call them here; the
// building library reaches the torsions prompt through gDialogs
// (model/dialog_services.h). Results are 0 on OK, 1 on Cancel or when the
// dialog cannot be made, the value then unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "model/dialog_services.h"

// DLOG ids.
constexpr int16_t kRealPromptId = 142;
constexpr int16_t kPhiPsiOmegaPromptId = 144;
constexpr int16_t kTextPromptId = 158;
constexpr int16_t kModelsToLoadId = 160;

// Title as the heading (^0), label left of the field (^1), the value shown
// with 3 decimals and selected. On OK the field must hold a number within
// range (see RealRange), else a note names the title and the range and the
// prompt stays open.
int AskReal(const std::string& title, const std::string& label, double& value, const RealRange& range);
// The same box for a whole number within min..max.
int AskInteger(const std::string& title, const std::string& label, int32_t& value, int32_t min, int32_t max);

// Kind 1 asks a name ("Name", "Please provide a name."), kind 0 a
// symmetry operator ("Build Symmetry", with an example). The typed text,
// at most maxLength characters (a longer one is refused with a note),
// replaces the buffer on OK.
constexpr size_t kAskTextMax = 255;
int AskText(std::string& buffer, int kind, size_t maxLength = kAskTextMax);

// Phi, psi and omega in degrees (-360..360), the fields empty when the
// prompt opens; an empty field gives kKeepValue.
int AskPhiPsiOmega(double& phi, double& psi, double& omega);

// "Load [n] models": gModelsToLoad shown and, on OK, replaced (1..65535).
// 0 on OK, 1 on Cancel (the loader then loads no further model).
int AskModelsToLoad();
