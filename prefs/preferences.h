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
// they were. Values that are not valid (a text that would leave its folder,
// a server address that is not a dotted IPv4 address, an image size the
// Display Window dialog would refuse) are left unchanged, and one note says
// where the first of them was.
int ReadPreferences(const std::string& path);
// The same from an open stream (tests and the fuzz target).
int ReadPreferencesFrom(std::istream& in);

// Writes every section to the file: first to a new file in the same folder,
// which then replaces the old one, so a failed write (a full disk) leaves
// the previous file as it was. 0 when written, 1 when not.
int WritePreferences(const std::string& path);
// The text WritePreferences writes.
std::string FormatPreferences();
