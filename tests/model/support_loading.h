// Shared set-up of the loader tests: a fresh program state, loads of inline
// texts and of shared structures, and counts over the loaded layers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "model/records.h"
#include "support_layers.h"  // SharedStructure

// Start-up state, an empty layer table and an empty alert log; with
// rotamers the shipped rotamer library is read once.
void ResetLoaderTestState(bool rotamers = false);

// Loads a text (as if it were a file) into the next slot(s), one layer per
// model or project layer, as the front end would. Returns the layers loaded.
int LoadTestText(const std::string& text, const std::string& name = "test", std::FILE* log = nullptr);

// A text compressed as a gzip file holds it.
std::string Gzip(const std::string& text);

// Texts of the alerts shown since the last reset.
std::vector<std::string> AlertTexts();

// The group of a layer with that chain and number text, nullptr when none.
const GroupRecord* FindGroup(int layer, char chain, const char* number, char insertion = ' ');
// Index of the atom of that name in a group, -1 when none.
int FindAtom(int layer, int group, const char* name);
