// The preferences file: every setting of the program kept between runs in
// "Default.prf" in the per-user directory (and in other files through
// Prefs > Open and Save As). Start-up reads it after the defaults are set
// and writes a fresh one when it is missing or not valid; the Prefs menu and
// quit write it again.
#pragma once

#include <istream>
#include <string>

// Reads a preferences file into the settings. 1 when the file cannot be
// opened or does not start with a valid first section (nothing changes
// then); else 0, whatever the later sections held. Sections that are
// missing, and lines of a file that ends early, leave their settings as
// they were. A section with a value that is not valid (not a number, beyond
// the limits of prefs/setting_limits.h, a text that would leave its folder,
// a server address that is not a dotted IPv4 address) or with a line too
// few or too many keeps all its settings as they were, and one note names
// the file, the first bad line (counting every line of the file) and its
// section.
int ReadPreferences(const std::string& path);
// The same from an open stream (tests and the fuzz target); fileName is
// what the note calls the file.
int ReadPreferencesFrom(std::istream& in, const std::string& fileName = "Default.prf");

// Writes every section to the file: first to a new file in the same folder,
// which then replaces the old one, so a failed write (a full disk) leaves
// the previous file as it was. 0 when written, 1 when not.
int WritePreferences(const std::string& path);
// The text WritePreferences writes.
std::string FormatPreferences();
