// Resource Manager over the program's resource text: parses the blocks
// "TYPE id [name] ... end" into records kept by type and id. The text is the
// program's own, but it is still checked line by line: a block without its
// end, a bad id or a duplicate (type, id) is refused with the line number,
// so a broken resource file stops the start-up with a clear message instead
// of missing menus.
#include "toolbox/resources.h"

#include <cstdlib>
#include <map>
#include <utility>

namespace {

// Parses resource text into one map and answers lookups from it. LoadResourceText builds a
// separate map and swaps it in only after the whole text has passed, so a failed load keeps the
// earlier resources. The lookups return pointers into the map, which a later successful load or
// ClearResources makes invalid. Failed lookups return null and leave resNotFound for ResError.
std::map<std::pair<ResType, int16_t>, ResourceRecord> gResources;
OSErr gResError = noErr;

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Reads four bytes, so the caller must have checked the length. The first letter goes in the top
// byte: "MENU" gives 0x4D454E55.
ResType TypeFromText(const std::string& t) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

}  // namespace

bool SplitResourceLine(const std::string& line, std::vector<std::string>* words) {
  words->clear();
  std::size_t i = 0, n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string w;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        char c = line[i++];
        if (c == '\\' && i < n) {
          // A backslash takes the next character as it is, so "a\"b" yields a"b.
          w += line[i++];
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          w += c;
        }
      }
      if (!closed) return false;
    } else {
      while (i < n && line[i] != ' ' && line[i] != '\t') w += line[i++];
    }
    words->push_back(w);
  }
  return true;
}

bool LoadResourceText(const char* text, std::size_t length, std::string* error) {
  std::map<std::pair<ResType, int16_t>, ResourceRecord> parsed;
  ResourceRecord current;
  bool inBlock = false;
  int blockLine = 0;
  int lineNo = 0;
  std::size_t pos = 0;
  auto fail = [&](int line, const std::string& why) {
    if (error) *error = "line " + std::to_string(line) + ": " + why;
    return false;
  };
  while (pos < length) {
    std::size_t end = pos;
    while (end < length && text[end] != '\n') ++end;
    std::string line = Trim(std::string(text + pos, end - pos));
    pos = end + 1;
    ++lineNo;
    // Blank and # lines are skipped inside blocks too, but still count towards the line numbers in
    // messages.
    if (line.empty() || line[0] == '#') continue;
    if (!inBlock) {
      std::vector<std::string> words;
      if (!SplitResourceLine(line, &words)) return fail(lineNo, "unclosed quote");
      if (words.size() < 2 || words.size() > 3 || words[0].size() != 4)
        return fail(lineNo, "expected: TYPE id [\"name\"]");
      char* stop = nullptr;
      long id = std::strtol(words[1].c_str(), &stop, 10);
      // A quoted empty id also leaves stop at the terminating zero, hence the separate empty test.
      if (*stop != '\0' || words[1].empty() || id < -32768 || id > 32767)
        return fail(lineNo, "bad resource id '" + words[1] + "'");
      current = ResourceRecord{};
      current.type = TypeFromText(words[0]);
      current.id = static_cast<int16_t>(id);
      if (words.size() == 3) current.name = words[2];
      if (parsed.count({current.type, current.id}))
        return fail(lineNo, "duplicate resource " + words[0] + " " + words[1]);
      inBlock = true;
      blockLine = lineNo;
    } else if (line == "end") {
      parsed.emplace(std::make_pair(current.type, current.id), std::move(current));
      inBlock = false;
    } else {
      current.lines.push_back(line);
      // Kept in step with lines, so entry i is the source line of lines[i].
      current.lineNumbers.push_back(lineNo);
    }
  }
  // Reports where the block was opened, since the end of the text says little about the mistake.
  if (inBlock) return fail(blockLine, "resource without 'end'");
  gResources = std::move(parsed);
  gResError = noErr;
  return true;
}

void ClearResources() { gResources.clear(); }

ResourceHandle GetResource(ResType type, int id) {
  auto it = gResources.find({type, static_cast<int16_t>(id)});
  // The range test stops wrapped ids from matching: 65664 narrows to 128 and could find that
  // resource.
  if (it == gResources.end() || id < -32768 || id > 32767) {
    gResError = resNotFound;
    return nullptr;
  }
  gResError = noErr;
  return &it->second;
}

ResourceHandle GetNamedResource(ResType type, const char* name) {
  for (auto& [key, rec] : gResources) {
    // The map is ordered by type and then id, so among equal names the lowest id wins.
    if (key.first == type && rec.name == name) {
      gResError = noErr;
      return &rec;
    }
  }
  gResError = resNotFound;
  return nullptr;
}

int CountResources(ResType type) {
  int n = 0;
  for (auto& [key, rec] : gResources) n += key.first == type;
  return n;
}

ResourceHandle GetIndResource(ResType type, int index) {
  int n = 0;
  for (auto& [key, rec] : gResources) {
    // Indexes count from 1 in ascending id order, so CountResources gives the last valid index and
    // 0 finds nothing.
    if (key.first == type && ++n == index) return &rec;
  }
  gResError = resNotFound;
  return nullptr;
}

OSErr ResError() { return gResError; }
