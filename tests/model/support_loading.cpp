/*
 * Drives the real structure loader from text held in a test and looks up what it left behind. A
 * test first calls ResetLoaderTestState, then LoadTestText, which writes a temporary file and
 * loads it; the finders and AlertTexts then read the global layers and the alert log. Those
 * globals are shared by all tests of a process, so skipping the reset lets earlier layers and
 * alerts show through.
 */
#include "support_loading.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "model/alerts.h"
#include "model/pdb_reader.h"
#include "model/rotamer_library.h"
#include "model/settings.h"
#include "model/state.h"
#include "support/test_output.h"

// Full start-up runs once per process, while layers, counters and alerts are reset on each call.
// The rotamer library is kept between calls that want it and freed by a call that does not.
void ResetLoaderTestState(bool rotamers) {
  static bool initialised = false;
  if (!initialised) {
    InitApplicationState(1280, 1024);
    initialised = true;
  }
  for (int i = 0; i < kMaxLayers; ++i) {
    ResetLayerRecord(i);
    gLayer[i].name.clear();
    gLayer[i].path.clear();
  }
  gLastLayer = -1;
  gModelsLoaded = 0;
  gLoadAsRawSequence = 0;
  if (rotamers && gRotamerLibrary.empty())
    ReadRotamerLibrary(std::string(TALMA_SOURCE_DIR) + "/data/_stuff_/Rotolib.aa");
  if (!rotamers) FreeRotamerLibrary();
  // Done last, so that alerts raised during the reset itself are dropped as well.
  ClearAlertLog();
}

int LoadTestText(const std::string& text, const std::string& name, std::FILE* log) {
  // A folder of this process, so that parallel tests never share a file.
  std::string folder = TestOutputDir() + "/loader_test_" + std::to_string(::getpid());
  ::mkdir(folder.c_str(), 0700);
  std::string path = folder + "/" + name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the loader opens it.
  std::ofstream(path, std::ios::binary) << text;
  int n = LoadStructureFile(path, log);
  // The file goes first, because only an empty folder can be removed.
  std::remove(path.c_str());
  ::rmdir(folder.c_str());
  return n;
}

std::vector<std::string> AlertTexts() {
  std::vector<std::string> texts;
  for (const LoggedAlert& a : AlertLog()) texts.push_back(a.text);
  return texts;
}

// The number is compared as text, so padding counts. The pointer belongs to the layer and is null
// when nothing matches.
const GroupRecord* FindGroup(int layer, char chain, const char* number, char insertion) {
  for (const auto& g : gLayer[layer].groups)
    if (g->chain == chain && std::strcmp(g->resNumText, number) == 0 && g->insertionCode == insertion) return g.get();
  return nullptr;
}

// Compares all four characters, so blanks matter: " CA " and "CA  " are different atoms. The first
// match wins.
int FindAtom(int layer, int group, const char* name) {
  const std::vector<AtomInfo>& infos = gLayer[layer].atomInfos[group];
  for (size_t i = 0; i < infos.size(); ++i)
    if (std::strncmp(infos[i].name, name, 4) == 0) return static_cast<int>(i);
  return -1;
}

std::string Gzip(const std::string& text) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound covers the worst case, so one finishing call is enough; the string is then cut to
  // the bytes written.
  std::string out(deflateBound(&zs, text.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
