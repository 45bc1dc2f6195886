/*
 * Tells whether a layer really differs after an operation, and takes back its unsaved-changes mark
 * if not. The outermost watch on a layer keeps a text snapshot and the mark fields when it opens;
 * GiveBackMarkUnlessChanged builds the text again and compares. A watch opened inside another
 * takes no snapshot and reports a change, leaving the decision to the outer one.
 */
#include "model/change_mark_watch.h"

#include "model/layer_writer.h"
#include "model/records.h"
#include "model/state.h"

namespace {

void Append(std::string& text, const void* data, size_t size) { text.append(static_cast<const char*>(data), size); }

}  // namespace

// More than the file shows is only the safe side.
std::string LayerSavedText(int layer) {
  if (!IsLoadedLayer(layer)) return {};
  const LayerRecord& L = gLayer[layer];
  std::string text = LayerModelText(layer);
  text += L.name;
  text += '\n';
  const uint32_t layerFlags = L.flags & kLayerTemplateDb;
  // Raw bytes will do, as the text is only compared within the same run.
  Append(text, &layerFlags, sizeof layerFlags);
  Append(text, &L.alignLength, sizeof L.alignLength);
  Append(text, &L.alignRow, sizeof L.alignRow);
  for (const auto& g : L.groups) {
    const uint32_t flags = g->flags & kGroupDisplayBits;
    Append(text, &flags, sizeof flags);
    Append(text, &g->alignColumn, sizeof g->alignColumn);
    Append(text, &g->sideChainColor, sizeof g->sideChainColor);
    Append(text, &g->backboneColor, sizeof g->backboneColor);
    Append(text, &g->ribbonColor, sizeof g->ribbonColor);
    Append(text, &g->labelColor, sizeof g->labelColor);
  }
  return text;
}

namespace {

// The watches open on each layer.
int gOpenWatches[kMaxLayers] = {};

}  // namespace

ChangeMarkWatch::ChangeMarkWatch(int layer) : layer_(layer) {
  if (!IsLoadedLayer(layer)) return;
  counted_ = true;
  // The count before the increment decides: 0 makes this the outermost watch, 1 or more an inner
  // one.
  inner_ = gOpenWatches[layer]++ > 0;
  if (inner_) return;
  before_ = LayerSavedText(layer);
  unsavedChanges_ = gLayer[layer].unsavedChanges;
  changeMarks_ = gLayer[layer].changeMarks;
}

ChangeMarkWatch::~ChangeMarkWatch() {
  // Tests counted_, not whether the layer is loaded, so the count stays balanced if the layer is
  // unloaded meanwhile.
  if (counted_) --gOpenWatches[layer_];
}

bool ChangeMarkWatch::Changed() const { return inner_ || LayerSavedText(layer_) != before_; }

bool ChangeMarkWatch::GiveBackMarkUnlessChanged() const {
  if (!IsLoadedLayer(layer_) || inner_) return true;
  if (Changed()) return true;
  LayerRecord& L = gLayer[layer_];
  // An equal changeMarks means no mark was counted since the watch opened, so nothing needs
  // restoring.
  if (L.changeMarks != changeMarks_) {
    L.unsavedChanges = unsavedChanges_;
    L.changeMarks = changeMarks_;
  }
  return false;
}
