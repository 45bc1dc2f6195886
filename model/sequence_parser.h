// Raw amino-acid sequences (a FastA file, or a sequence-database flat-file
// entry with its "SQ   SEQUENCE" block) parsed into letters and chains; the
// raw-sequence reader builds backbone-only groups from them.
#pragma once

#include <string_view>
#include <vector>

struct RawSequenceResidue {
  char code;   // one of the 20 upper-case amino-acid letters
  char chain;  // blank for the first chain of a one-chain sequence
};

// Returns 1 when a sequence was read (possibly empty: a FastA title alone), 2
// when the text is in neither form.
int ParseRawSequence(std::string_view text, std::vector<RawSequenceResidue>& residues);

// True for the 20 letters that make a residue.
bool IsAminoAcidLetter(char c);
