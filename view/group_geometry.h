// Emission sequences of the standard residues: the fixed order in which a
// residue's spheres and bonds are emitted, written as a short text per
// residue and read once into steps. The order is part of the scene file's
// content, so the texts are the one place it is kept. Notation, tokens
// separated by blanks:
//   [X]     switch to element X (C, N, O, P or S)
//   (A)     sphere at atom A
//   A–B     whole cylinder from A to B
//   A–½B    cylinder from A to the midpoint of A and B
//   ½B–A    cylinder from the midpoint of A and B to A
// Atom names are those of the group's template (" CB " is CB; the sugar
// primes keep their asterisk, C1*).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

struct EmissionStep {
  enum Kind : uint8_t { kElement, kSphere, kWhole, kToMidpoint, kFromMidpoint } kind;
  int16_t a = 0;  // atom index, or the element of kElement
  int16_t b = 0;  // the other atom of a bond
};

// Reads one sequence; names are the group's atom names in index order. An
// unknown name or a malformed token is a programming error: it throws
// std::logic_error naming the token.
std::vector<EmissionStep> ParseEmissionSequence(std::string_view text,
                                                const std::vector<std::string>& names);

// Emits the steps for the group, with colorInUse the group colour the
// element steps test against the background index. Steps naming an atom the
// group does not have are skipped.
void RunEmissionSequence(const GroupRecord& group, const std::vector<EmissionStep>& steps,
                         int32_t colorInUse);

// The template atom names of a group with that one-letter code (amino acids
// and nucleotides), trimmed and in upper case; empty for any other code.
std::vector<std::string> TemplateAtomNames(char code);
