// gzip compression and decompression of whole files through zlib, and the
// Adler-32 checksum of a file.
#pragma once

#include <cstdint>
#include <string>

// Compresses source into a new gzip file at gzipPath (replacing one that is
// there). 1 when done; -1 when the source cannot be read or the gzip file
// cannot be written completely, in which case nothing is left at gzipPath.
int GzipFile(const std::string& source, const std::string& gzipPath);

// Decompresses gzipPath into outputName in the temporary directory
// (toTemporary) or the installation directory. A plain, uncompressed file is
// copied as it is. 0 when done, with the output's full path in gPath
// (gzipPath may be gPath itself). 1 when the input cannot be opened or is
// truncated or corrupt, or the output cannot be written: no output file is
// left behind and gPath is unchanged.
int GunzipFile(const std::string& gzipPath, const std::string& outputName, bool toTemporary);

// The zlib Adler-32 checksum of the file's bytes; 1 (the empty checksum)
// for an empty path or a file that cannot be opened.
uint32_t FileAdler32(const std::string& path);
