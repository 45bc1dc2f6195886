// Resource Manager: the program's resources come from one text handed to the
// layer at start-up (the build embeds resources/*.rsrc). A resource is a block
//
//   TYPE id ["name"]
//     body lines
//   end
//
// where TYPE is four characters (MENU, ICON, CURS, crsr, ...). Lines whose
// first non-blank character is '#' are comments; blank lines are skipped;
// body lines keep their text without the leading and trailing blanks. Each
// manager reads the body of its own types (menus.cpp MENU, icons.cpp ICON,
// cursors.cpp CURS and crsr).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "toolbox/types.h"

struct ResourceRecord {
  ResType type = 0;
  int16_t id = 0;
  std::string name;
  std::vector<std::string> lines;  // body, comments and blank lines removed
  std::vector<int> lineNumbers;    // line of each body line in the text, for messages
};
using ResourceHandle = const ResourceRecord*;

// Replaces every resource by those of text. On a syntax error nothing is
// replaced, false is returned and *error says where ("line 12: ...").
bool LoadResourceText(const char* text, std::size_t length, std::string* error);
void ClearResources();

// The resource of that type and id, or null (ResError then gives resNotFound).
ResourceHandle GetResource(ResType type, int id);
ResourceHandle GetNamedResource(ResType type, const char* name);
int CountResources(ResType type);
ResourceHandle GetIndResource(ResType type, int index);  // index from 1
OSErr ResError();

// Splits a body line into words; a word in double quotes may hold blanks and
// the escapes \" and \\. False when a quote is not closed.
bool SplitResourceLine(const std::string& line, std::vector<std::string>* words);
