// Reading ".het" topologies (see build/het_topology.h).
#include "build/het_topology.h"

#include "model/alerts.h"
#include "model/file_handle.h"
#include "model/paths.h"

namespace {

// Returns exactly `width` characters, so callers can slice by column. The cut must come before the
// append: with longer text, `width - text.size()` would wrap around as an unsigned value.
std::string Padded(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  text.append(width - text.size(), ' ');
  return text;
}

bool IsBlankLine(const std::string& line) {
  return line.find_first_not_of(" \t\r") == std::string::npos;
}

}  // namespace

bool ParseHetTopology(const std::string& text, HetTopology& out) {
  out = HetTopology();
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // When the last line has no newline, `end` is the text size, so this steps past it and ends
    // the loop.
    start = end + 1;
    if (first) {
      if (line.empty() || line[0] != '#') return false;
      // The length test keeps `substr` from throwing on a short header, which gives four blanks;
      // "#     ABC" gives "ABC ".
      out.blockName = Padded(line.size() > 6 ? line.substr(6, 4) : std::string(), 4);
      first = false;
      continue;
    }
    if (IsBlankLine(line)) continue;
    out.lines.push_back(Padded(line, 12));
  }
  // Empty text fails because no header was seen, while a header alone succeeds with no atom lines.
  return !first;
}

std::string HetTopologyFileName(const std::string& resName) {
  std::string name = resName.substr(0, resName.find('\0'));
  // Drops one blank at most: "  A " becomes " A.het".
  if (!name.empty() && name[0] == ' ') name.erase(0, 1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name + ".het";
}

namespace {

// The file's text; false when it cannot be opened.
bool ReadHetFile(const std::string& resName, std::string& text) {
  const std::string path = PathFor(kPathTopology, HetTopologyFileName(resName));
  if (path.empty()) return false;
  FileHandle file = OpenFile(path, "rb");
  if (!file) return false;
  text.clear();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    text.append(buffer, n);
    // Text past this limit is cut off, yet the read still counts as successful.
    if (text.size() > (1u << 22)) break;  // far beyond any building block
  }
  return true;
}

}  // namespace

int ReadHetTopology(const std::string& resName, HetTopology& out) {
  const std::string shown = HetTopologyFileName(resName).substr(0, HetTopologyFileName(resName).size() - 4);
  std::string text;
  if (!ReadHetFile(resName, text)) {
    ShowAlert("Uknown residue: No topology for residue " + shown);
    return 1;
  }
  // Parsing resets `out` first, so a format failure discards its old contents, whereas a missing
  // file leaves them alone.
  if (!ParseHetTopology(text, out)) {
    ShowAlert("Wrong File Format for residue " + shown);
    return 1;
  }
  return 0;
}

int FindHetTopology(const std::string& resName) {
  const std::string path = PathFor(kPathTopology, HetTopologyFileName(resName));
  if (path.empty()) return 1;
  return OpenFile(path, "rb") ? 0 : 1;
}

int FindHetAtom(const HetTopology& topology, size_t t, const std::vector<std::string>& names,
                std::string& gromosName) {
  if (t >= topology.lines.size()) return -1;
  const std::string& line = topology.lines[t];
  // Set before the search, so the caller gets the GROMOS name even when no atom matches; an
  // out-of-range `t` leaves it unchanged.
  gromosName = line.substr(6, 5);
  for (size_t a = 0; a < names.size(); ++a)
    if (Padded(names[a], 4) == line.substr(0, 4)) return static_cast<int>(a);
  return -1;
}
