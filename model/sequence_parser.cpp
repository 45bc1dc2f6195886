// Raw sequences: FastA (">" title line, then the sequence) or a flat-file
// sequence-database entry (lines up to "SQ   S", then the sequence up to "//").
// Upper-case amino-acid letters make residues, ";" starts the next chain,
// "/" ends the sequence, a further ">" title line is passed over and every
// other character is ignored.
// + chains after "Z" go on with "a" to "z" and "0" to "9" instead of running
//   into punctuation.
#include "model/sequence_parser.h"

#include <cstring>

#include "model/text_buffer.h"

bool IsAminoAcidLetter(char c) { return c != '\0' && std::strchr("ACDEFGHIKLMNPQRSTVWY", c) != nullptr; }

namespace {

char NextChain(char chain) {
  if (chain == ' ') return 'B';
  if (chain >= 'A' && chain < 'Z') return static_cast<char>(chain + 1);
  if (chain == 'Z') return 'a';
  if (chain >= 'a' && chain < 'z') return static_cast<char>(chain + 1);
  if (chain == 'z') return '0';
  if (chain >= '0' && chain < '9') return static_cast<char>(chain + 1);
  return chain;
}

}  // namespace

int ParseRawSequence(std::string_view text, std::vector<RawSequenceResidue>& residues) {
  residues.clear();
  size_t pos = 0;
  std::string_view line;
  if (!text.empty() && text[0] == '>') {
    if (!NextTextLine(text, pos, line) || pos >= text.size()) return 1;
  } else {
    bool found = false;
    while (NextTextLine(text, pos, line)) {
      if (line.starts_with("SQ   S")) {
        found = true;
        break;
      }
    }
    if (!found) return 2;
  }
  char chain = ' ';
  bool split = false;
  bool atLineStart = true;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '/') break;
    if (c == '>' && atLineStart) {
      while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r') ++pos;
      atLineStart = true;
      continue;
    }
    atLineStart = (c == '\n' || c == '\r');
    if (c == ';') {
      chain = NextChain(chain);
      split = true;
    } else if (IsAminoAcidLetter(c)) {
      residues.push_back({c, chain});
    }
  }
  if (split) {
    for (RawSequenceResidue& r : residues)
      if (r.chain == ' ') r.chain = 'A';
  }
  return 1;
}
