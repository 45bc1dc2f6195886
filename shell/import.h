// File > Import: an entry fetched by its code from the data server (a
// structure, a template structure, a sequence to model, a sequence or
// pattern entry as text) or a structure from a local mirror of the Protein
// Data Bank; and the program update the server may offer.
#pragma once

#include <string>
#include <vector>

// The request prefix: "LINUX " and the program's version and beta number
// ("%4d %4d ").
std::string ServerRequestPrefix();

// An entry code as typed, made safe to use as a file name and in a request:
// blanks around it dropped; then 1 to 32 letters, digits, "_", "-" and ".",
// not starting with "." or "-". False (code unchanged) otherwise.
bool CleanEntryCode(std::string& code);

// The paths the local mirror is searched at, in order, for a clean code.
std::vector<std::string> MirrorPaths(const std::string& folder, const std::string& code);

// kind -1 asks with the Import dialog; 5 the local mirror; 1 a structure,
// 6 a template structure, 8 a sequence to model, 9 and 11 entries shown as
// text, from the server. name is changed in place (trimmed, case changed as
// the kind asks). 1 when refused (settings missing, a bad code, a request
// too long, nothing found in the mirror), the download's result for kind 6,
// otherwise 0.
int ImportEntry(std::string& name, int kind);

// Downloads the program update offered by the server and saves it as it
// came, in the per-user folder (nothing is unpacked, run or made
// executable), and says where.
void DownloadProgramUpdate();
