// Loads structure files through the program's loader and prints, per layer,
// its name, chains, groups, atoms, HET groups and the load notes, then the
// time the loads took and the memory they needed (the process's resident
// size before the first load and its peak, from /proc/self/status). Used by
// bench/load_bench.py and to compare the loader with outside readers.
//
//   load_driver [--quiet] [--json] [--residues] [--no-rotamers] [--keep-solvent] FILE...
//
// --residues adds a line per group: chain, number, name, code and the heavy
// atoms whose positions came from the file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "model/alerts.h"
#include "model/group_kinds.h"
#include "model/pdb_reader.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// A "VmRSS:"-style field of /proc/self/status in kB; -1 when unknown.
long StatusKb(const char* field) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (!std::strncmp(line, field, n)) {
      kb = std::strtol(line + n, nullptr, 10);
      break;
    }
  std::fclose(f);
  return kb;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) >= 32) out += c;
  }
  return out;
}

void PrintLayer(int layer, bool json, const std::vector<LoggedAlert>& notes, size_t firstNote) {
  const LayerRecord& L = gLayer[layer];
  std::set<char> chains;
  long atoms = 0, placed = 0;
  int het = 0;
  for (const auto& g : L.groups) {
    chains.insert(g->chain);
    atoms += g->atomCount;
    for (int i = 0; i < g->atomCount; ++i)
      if (!IsUnplaced(g->atom(i)[0])) ++placed;
    if (IsHetGroup(*g)) ++het;
  }
  if (json) {
    std::printf("{\"layer\": %d, \"name\": \"%s\", \"chains\": %zu, \"groups\": %d, \"atoms\": %ld, \"placed\": %ld, \"het\": %d, \"notes\": [",
                layer, Escape(L.name).c_str(), chains.size(), L.groupCount(), atoms, placed, het);
    for (size_t n = firstNote; n < notes.size(); ++n)
      std::printf("%s\"%s\"", n == firstNote ? "" : ", ", Escape(notes[n].text).c_str());
    std::printf("]}\n");
    return;
  }
  std::printf("layer %d  %-20s chains %zu  groups %d  atoms %ld  HET groups %d\n", layer, L.name.c_str(), chains.size(),
              L.groupCount(), atoms, het);
  for (size_t n = firstNote; n < notes.size(); ++n) std::printf("  note: %s\n", notes[n].text.c_str());
}

void PrintResidues(int layer) {
  const LayerRecord& L = gLayer[layer];
  for (int g = 0; g < L.groupCount(); ++g) {
    const GroupRecord& group = *L.groups[g];
    int fromFile = 0;
    for (int i = 0; i < group.atomCount; ++i)
      if (L.atomInfos[g][i].element != 1 && L.atomInfos[g][i].bfactor != kNoBFactor) ++fromFile;
    std::printf("  group %c %s%c %s %d %d\n", group.chain, group.resNumText, group.insertionCode == ' ' ? '_' : group.insertionCode,
                group.resName, group.code == kHetCode ? 0 : group.code, fromFile);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false, json = false, rotamers = true, keepSolvent = false, residues = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--quiet")) quiet = true;
    else if (!std::strcmp(argv[i], "--json")) json = true;
    else if (!std::strcmp(argv[i], "--no-rotamers")) rotamers = false;
    else if (!std::strcmp(argv[i], "--keep-solvent")) keepSolvent = true;
    else if (!std::strcmp(argv[i], "--residues")) residues = true;
    else files.emplace_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: load_driver [--quiet] [--json] [--no-rotamers] [--keep-solvent] FILE...\n");
    return 2;
  }
  InitApplicationState(1280, 1024);
  if (keepSolvent) gLoadIgnoreSolvent = 0;
  if (rotamers && ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa") != kRotamersRead)
    std::fprintf(stderr, "load_driver: no rotamer library; side chains are not rebuilt\n");
  const long residentBefore = StatusKb("VmRSS:");
  double total = 0;
  for (const std::string& path : files) {
    ClearAlertLog();
    int first = gLastLayer + 1;
    auto start = std::chrono::steady_clock::now();
    int loaded = LoadStructureFile(path, nullptr);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (quiet) continue;
    if (loaded == 0) {
      if (json) std::printf("{\"file\": \"%s\", \"layers\": 0}\n", Escape(path).c_str());
      else std::printf("%s: not loaded\n", path.c_str());
      for (const LoggedAlert& a : AlertLog()) if (!json) std::printf("  note: %s\n", a.text.c_str());
      continue;
    }
    for (int layer = first; layer <= gLastLayer; ++layer) {
      PrintLayer(layer, json, AlertLog(), layer == first ? 0 : AlertLog().size());
      if (residues) PrintResidues(layer);
    }
  }
  std::fprintf(quiet ? stdout : stderr, "load seconds %.6f\n", total);
  std::fprintf(quiet ? stdout : stderr, "resident kB before %ld peak %ld\n", residentBefore, StatusKb("VmHWM:"));
  return 0;
}
