#include "support_shell.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/layer_lifecycle.h"
#include "model/paths.h"
#include "model/records.h"
#include "model/settings.h"
#include "model/state.h"
#include "resources/embedded.h"
#include "shell/menus.h"
#include "toolbox/resources.h"

std::string MakeShellSandbox(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(TALMA_BINARY_DIR) / "test-sandbox" / name;
  fs::remove_all(root);
  for (const char* sub : {"usrstuff", "download", "temp"}) fs::create_directories(root / sub);
  gBaseDir = std::string(TALMA_SOURCE_DIR) + "/data";
  gUserDir = (root / "usrstuff").string();
  gDownloadDir = (root / "download").string();
  gTempDir = (root / "temp").string();
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = -1;
  InitApplicationState(1280, 1024);
  return root.string();
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

void MakeLayers(int count, int groupsEach) {
  for (int i = 0; i < kMaxLayers; ++i) ResetLayerRecord(i);
  gLastLayer = count - 1;
  gCurrentLayer = 0;
  for (int i = 0; i < count; ++i) {
    SetLayerName(gLayer[i], "L" + std::to_string(i));
    for (int g = 0; g < groupsEach; ++g) InsertGroup(gLayer[i], g, std::make_unique<GroupRecord>(), {});
  }
}

void LoadMenusHeadless() {
  std::string error;
  LoadResourceText(kEmbeddedResourceText, kEmbeddedResourceLength, &error);
  SetUpMenuBar();
}

std::string SharedStructure(const std::string& name) {
  return std::string(TALMA_SHARED_DIR) + "/data/structures/" + name;
}

std::string TalmiraBinary() { return std::string(TALMA_BINARY_DIR) + "/shell/talmira"; }
