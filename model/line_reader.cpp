// Line readers over stdio files, character by character through the
// library's buffered input.
//
// + A last line without a line end is delivered, not dropped.
// + A line longer than 1023 characters is delivered in pieces of 1023 with
//   every character kept; the classic readers wrote their terminator over
//   the 1024th character and lost it.
#include "model/line_reader.h"

#include <stdio.h>

namespace {

int Next(std::FILE* file) { return getc_unlocked(file); }

bool IsLineEnd(int c) { return c == '\n' || c == '\r'; }

// Reads up to limit characters of one line into line. Returns the line end
// character that stopped it, 0 when the piece is full and the line goes
// on, or EOF.
int ReadPiece(std::FILE* file, std::string& line, std::size_t limit) {
  line.clear();
  while (line.size() < limit) {
    const int c = Next(file);
    if (c == EOF || IsLineEnd(c)) return c;
    line += static_cast<char>(c);
  }
  // Full: a line end right here still belongs to this line.
  const int c = Next(file);
  if (c == EOF || IsLineEnd(c)) return c;
  ungetc(c, file);
  return 0;
}

}  // namespace

int ReadLine(std::FILE* file, std::string& line) {
  const int end = ReadPiece(file, line, kLineBufferSize - 1);
  if (end == EOF) return line.empty() ? 1 : 0;
  if (end == '\r') {
    const int c = Next(file);
    if (c != '\n' && c != EOF) ungetc(c, file);
  }
  return 0;
}

int ReadRecordLine(std::string& line, std::size_t size, std::FILE* file) {
  const int end = ReadPiece(file, line, size > 1 ? size - 1 : 1);
  if (end == EOF) return line.empty() ? 1 : 0;
  if (end != 0) {
    const int c = Next(file);
    if (!IsLineEnd(c) && c != EOF) ungetc(c, file);
  }
  return 0;
}
