// The operations on layer and group records: emptying a layer slot, the
// header of a new group, the explicit-bond lookup, and keeping a group's
// coordinate block, its AtomInfo array and the layer's parallel tables in
// step when atoms or groups come and go.
#include "model/records.h"

#include <algorithm>
#include <cstring>

#include "model/settings.h"
#include "model/state.h"

void ResetLayerRecord(int layer) {
  if (layer < 0 || layer >= kMaxLayers) return;
  LayerRecord& L = gLayer[layer];
  // Swapping with empty containers releases their memory, not only the size.
  std::vector<std::unique_ptr<GroupRecord>>().swap(L.groups);
  std::vector<std::vector<AtomInfo>>().swap(L.atomInfos);
  std::vector<HBondRecord>().swap(L.hbonds);
  std::vector<HBondRecord>().swap(L.hbondsRemoved);
  std::vector<PolarHydrogen>().swap(L.polarHydrogens);
  std::vector<DistanceLabel>().swap(L.labels);
  std::vector<SavedView>().swap(L.savedViews);
  std::vector<SurfaceVertex>().swap(L.surfaceVertices);
  std::vector<SurfaceTriangle>().swap(L.surfaceTriangles);
  std::vector<CavityRecord>().swap(L.cavities);
  L.energies.reset();
  std::vector<ChainEntry>().swap(L.chains);
  L.chainCount = 0;
  L.cavityCount = 0;
  L.panelScroll = 0;
  L.alignRow = 0;
  L.spaceGroup = 0;
  L.flags = kEmptyLayerFlags;
  L.cellMoved = false;
  L.cellLost.clear();
  L.unsavedChanges = 0;  // an empty slot has nothing to save; a layer loaded into it starts unchanged
  L.modelDigest = {};
  ++L.edits;             // whatever was built for the atoms that went is built again
}

void InitGroupHeader(GroupRecord& group, uint32_t flags, int32_t firstSerial, char chain,
                     const char* resName, const char* resNumber, char code, int32_t colorIndex) {
  std::memset(group.resName, 0, sizeof group.resName);
  // The number's non-blank characters packed to the left and terminated:
  // " 12", "1 2" and "12 " all give "12"; an all-blank number stays three
  // blanks. Four characters are read so that numbers from 1000 and below
  // -99 keep all their digits.
  std::memset(group.resNumText, 0, sizeof group.resNumText);
  std::memcpy(group.resNumText, "   ", 3);
  int out = 0;
  for (int i = 0; i < 4 && resNumber && resNumber[i]; ++i) {
    if (resNumber[i] != ' ') group.resNumText[out++] = resNumber[i];
  }
  if (out > 0) group.resNumText[out] = 0;
  for (int i = 0; i < 3 && resName && resName[i]; ++i) group.resName[i] = resName[i];
  group.insertionCode = ' ';
  group.chain = chain;
  group.flags = flags;
  group.firstSerial = firstSerial;
  group.code = code;
  group.labelColor = gLabelColorIndex;
  group.sideChainColor = colorIndex;
  group.backboneColor = colorIndex;
  group.ribbonColor = colorIndex;
  group.surfaceColor = colorIndex;
  group.bonds.clear();
  group.topology = kNoTopology;
  group.hydrogenCount = 0;
  group.surfaceVertices.clear();
  group.spare[0] = 0;
  group.spare[1] = 0;
}

std::string ResidueNumberText(const GroupRecord& group) {
  std::string text(group.resNumText, strnlen(group.resNumText, sizeof group.resNumText));
  const unsigned char code = static_cast<unsigned char>(group.insertionCode);
  if (code > ' ' && code < 127) text += group.insertionCode;
  return text;
}

int HasBond(const GroupRecord& group, uint32_t a, uint32_t b) {
  for (const GroupBond& bond : group.bonds) {
    if (bond.atom == a && bond.partnerAtom == b) return 1;
  }
  return 0;
}

void ResizeGroupAtoms(GroupRecord& group, std::vector<AtomInfo>& infos, int atomCount,
                      int hydrogenCount) {
  atomCount = std::max(atomCount, 0);
  hydrogenCount = std::max(hydrogenCount, 0);
  const size_t oldHeavy = static_cast<size_t>(std::max(group.atomCount, 0));
  const size_t oldHydrogens = static_cast<size_t>(std::max(group.hydrogenCount, 0));
  const size_t newHeavy = static_cast<size_t>(atomCount);
  const size_t newTotal = newHeavy + static_cast<size_t>(hydrogenCount);

  // Keep the heavy atoms that remain and the hydrogen slots that remain, each
  // block at its new place.
  std::vector<double> coords(3 * newTotal, kNoPosition);
  std::vector<AtomInfo> records(newTotal);
  const size_t keepHeavy = std::min(oldHeavy, newHeavy);
  const size_t keepHydrogens = std::min(oldHydrogens, static_cast<size_t>(hydrogenCount));
  for (size_t i = 0; i < keepHeavy; ++i) {
    if (3 * i + 2 < group.coords.size()) std::copy_n(&group.coords[3 * i], 3, &coords[3 * i]);
    if (i < infos.size()) records[i] = std::move(infos[i]);
  }
  for (size_t h = 0; h < keepHydrogens; ++h) {
    const size_t from = oldHeavy + h, to = newHeavy + h;
    if (3 * from + 2 < group.coords.size()) std::copy_n(&group.coords[3 * from], 3, &coords[3 * to]);
    if (from < infos.size()) records[to] = std::move(infos[from]);
  }
  group.coords = std::move(coords);
  infos = std::move(records);
  group.atomCount = atomCount;
  group.hydrogenCount = hydrogenCount;
}

int InsertGroup(LayerRecord& layer, int index, std::unique_ptr<GroupRecord> group,
                std::vector<AtomInfo> infos) {
  index = std::clamp(index, 0, layer.groupCount());
  layer.atomInfos.resize(layer.groups.size());
  layer.groups.insert(layer.groups.begin() + index, std::move(group));
  layer.atomInfos.insert(layer.atomInfos.begin() + index, std::move(infos));
  return layer.groupCount();
}

int EraseGroup(LayerRecord& layer, int index) {
  if (index < 0 || index >= layer.groupCount()) return layer.groupCount();
  layer.groups.erase(layer.groups.begin() + index);
  if (static_cast<size_t>(index) < layer.atomInfos.size())
    layer.atomInfos.erase(layer.atomInfos.begin() + index);
  return layer.groupCount();
}

GroupRecord& AppendGroup(LayerRecord& layer) {
  layer.atomInfos.resize(layer.groups.size());
  layer.groups.push_back(std::make_unique<GroupRecord>());
  layer.atomInfos.emplace_back();
  return *layer.groups.back();
}

void SetLayerName(LayerRecord& layer, const std::string& name) {
  layer.name = name.substr(0, 31);
}
