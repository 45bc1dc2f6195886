// The two line readers of the program. Both return 0 when a line was read
// into line (without its line end) and 1 at the end of the file, and both
// deliver a last line that has no line end. A line longer than the buffer
// of the classic readers (1023 characters and a terminator) comes in pieces
// of at most that length, the next piece starting with the next character:
// nothing is lost.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The classic line buffer: 1024 characters with the terminator.
constexpr std::size_t kLineBufferSize = 1024;

// General text files (libraries, parameter and topology files, help and
// text windows, sequence and MOL files, the rotamer library). A line ends at
// LF, CR or CR LF; LF CR and LF LF give an empty line after the line.
int ReadLine(std::FILE* file, std::string& line);

// The records of layer files. A line ends at LF or CR together with one more
// LF or CR right after it, so CR LF, LF CR, LF LF and CR CR are each one line
// end: a single empty line between two records is skipped, two give one
// empty line. size is the classic buffer size (pieces of at most size - 1
// characters); every caller passes kLineBufferSize. The line holds only the
// record's characters: a column past its end is blank to the parsers.
int ReadRecordLine(std::string& line, std::size_t size, std::FILE* file);
