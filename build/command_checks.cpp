// The checks around every user action (see command_checks.h).
//
// The edit check digests, per layer, the model part of what a save would
// write (LayerModelText) in two steps: a digest of the values those records
// are written from, cheap enough for any structure, and the digest of the
// records themselves, made only when the values changed. So an action that
// changes no layer (a view turned, a selection) costs one pass over the
// values, and a value changed below what the file keeps (a coordinate moved
// by rounding) is no fault. The mark check needs no records of its own:
// a mark counts an edit, so the records' digest is taken after the action
// anyway, and what a save writes beyond them is digested from its values.
#include "build/command_checks.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "build/group_reference_check.h"
#include "build/mutation.h"
#include "model/check_faults.h"
#include "model/layer_writer.h"
#include "model/records.h"
#include "model/reference_frame.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

// A debug build checks every action; a release build only while a test
// asks it to.
#ifndef NDEBUG
bool gUserActionChecks = true;
#else
bool gUserActionChecks = false;
#endif

// A running 64-bit digest.
class ValueDigest {
 public:
  void Bytes(const void* data, size_t size) {
    Mix(std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data), size)));
    Mix(size);
  }
  template <typename T>
  void Values(const std::vector<T>& values) {
    Bytes(values.data(), values.size() * sizeof(T));
  }
  void Number(uint64_t v) { Mix(v); }
  void Frame(const ReferenceFrame& f) { Bytes(f.m, sizeof f.m); }
  uint64_t value() const { return h_; }

 private:
  void Mix(uint64_t v) {
    h_ = (h_ ^ v) * 0x100000001B3ull;
    h_ ^= h_ >> 29;
  }
  uint64_t h_ = 0xCBF29CE484222325ull;
};

// Every value the layer's model records are written from (see
// LayerModelText): a change among them is then looked at in the records
// themselves. Of the flags only those the writer reads, so that a
// selection or a display switch costs no writing.
uint64_t DigestOfValues(const LayerRecord& L) {
  ValueDigest d;
  d.Number(L.flags & (kLayerRawSequence | kLayerFrameMoved));
  d.Frame(L.frame);
  d.Frame(L.cellMove);
  d.Number(L.cellMoved);
  d.Bytes(L.cellLost.data(), L.cellLost.size());
  d.Bytes(L.cryst1.data(), L.cryst1.size());
  d.Bytes(L.axisPoints, sizeof L.axisPoints);
  for (size_t g = 0; g < L.groups.size(); ++g) {
    const GroupRecord& G = *L.groups[g];
    d.Number(G.flags & (kGroupHHT | kGroupOXT | kGroupLinkedPrev | kGroupLinkedNext));
    d.Number(static_cast<uint64_t>(G.atomCount) << 32 | static_cast<uint32_t>(G.hydrogenCount));
    d.Bytes(G.resName, sizeof G.resName);
    d.Bytes(G.resNumText, sizeof G.resNumText);
    d.Number(static_cast<uint64_t>(static_cast<uint8_t>(G.chain)) << 16 |
             static_cast<uint64_t>(static_cast<uint8_t>(G.insertionCode)) << 8 | static_cast<uint8_t>(G.code));
    d.Values(G.coords);
    for (const GroupBond& b : G.bonds) {
      d.Number(static_cast<uint64_t>(b.atom) << 32 | b.partnerAtom);
      d.Number(b.partnerGroup);
    }
    if (g >= L.atomInfos.size()) continue;
    for (const AtomInfo& a : L.atomInfos[g]) {
      uint64_t name = 0;
      std::memcpy(&name, a.name, sizeof a.name);
      d.Number(name);
      d.Number(static_cast<uint64_t>(static_cast<uint32_t>(a.element)) << 32 | static_cast<uint32_t>(a.bfactor));
      d.Number(static_cast<uint32_t>(a.occupancy));
    }
  }
  for (const PolarHydrogen& h : L.polarHydrogens) {
    d.Number(static_cast<uint64_t>(h.group) << 32 | h.atom);
    uint64_t name = 0;
    std::memcpy(&name, h.name, sizeof h.name);
    d.Number(name);
    d.Number(static_cast<uint64_t>(static_cast<uint32_t>(h.bfactor)) << 32 | static_cast<uint32_t>(h.occupancy));
    d.Bytes(h.coords, sizeof h.coords);
  }
  return d.value();
}

uint64_t DigestOfRecords(int layer) { return std::hash<std::string>{}(LayerModelText(layer)); }

// Every value a save of the layer writes beyond its model records and the
// current view (which is the window's, not the layer's): the header's
// name, the saved views, each group's display bits, colours and alignment
// column, the background the colours are written against, the alignment's
// length and row and the layer's name (a project's records). Of every
// group, written or not, so that a change here may be one the file does
// not show, never the reverse.
uint64_t DigestOfDisplay(const LayerRecord& L) {
  ValueDigest d;
  d.Number(L.flags & kLayerTemplateDb);
  d.Bytes(L.name.data(), L.name.size());
  for (const SavedView& v : L.savedViews) {
    d.Bytes(v.name.data(), v.name.size());
    d.Frame(v.frame);
    const double camera[3] = {v.zoom, v.cameraDistance, v.fieldOfView};
    d.Bytes(camera, sizeof camera);
  }
  for (const auto& g : L.groups) {
    d.Number(static_cast<uint64_t>(g->flags & kGroupDisplayBits) << 32 | g->alignColumn);
    d.Number(static_cast<uint64_t>(static_cast<uint32_t>(g->sideChainColor)) << 32 |
             static_cast<uint32_t>(g->backboneColor));
    d.Number(static_cast<uint64_t>(static_cast<uint32_t>(g->ribbonColor)) << 32 |
             static_cast<uint32_t>(g->labelColor));
  }
  d.Bytes(&gBackgroundColor, sizeof gBackgroundColor);
  d.Number(static_cast<uint64_t>(L.alignLength) << 32 | static_cast<uint32_t>(L.alignRow));
  return d.value();
}

// A layer whose model records changed while its edit count stayed and it
// was not marked changed: the tables built from its model are not built
// again, and closing would not ask before the change is lost. The digest
// is taken afresh when the count rose, the layer was marked changed or
// saved, or it was loaded since.
void CheckModelDigest(int layer, const std::string& what) {
  LayerRecord& L = gLayer[layer];
  LayerRecord::ModelDigest& d = L.modelDigest;
  const uint64_t values = DigestOfValues(L);
  if (!d.known || d.edits != L.edits || d.unsavedChanges != L.unsavedChanges) {
    d = {true, L.edits, L.unsavedChanges, values, DigestOfRecords(layer), {}};
    return;
  }
  if (values == d.values) return;
  d.values = values;
  const uint64_t records = DigestOfRecords(layer);
  if (records == d.text) return;
  d.text = records;
  ReportCheckFault(layer, "changed by " + what + " without counting an edit");
}

// A layer a command marked changed while what a save of it writes stayed
// as it was: closing and quitting would ask about a change that does not
// exist. A mark the action took back itself (a trial that gives the model
// back with its mark) is none. Its records' digest is current here
// (CheckModelDigest ran).
void CheckChangeMark(int layer, const LayerRecord::ModelDigest::ActionStart& start, const std::string& what) {
  const LayerRecord& L = gLayer[layer];
  if (!start.taken || L.changeMarks == start.changeMarks || !L.unsavedChanges) return;
  if (L.modelDigest.text != start.text || DigestOfDisplay(L) != start.display) return;
  ReportCheckFault(layer, "marked changed by " + what + " while nothing a save of it writes changed");
}

// What the action about to begin is compared with: the digest of a layer
// no action has looked at yet (checks switched on since it was loaded), or
// one whose edits were counted outside a checked action, is taken afresh.
// A start held over a pending edit stays.
void NoteModelDigest(int layer) {
  LayerRecord& L = gLayer[layer];
  LayerRecord::ModelDigest& d = L.modelDigest;
  const LayerRecord::ModelDigest::ActionStart held = d.start;
  if (!d.known || d.edits != L.edits || d.unsavedChanges != L.unsavedChanges)
    d = {true, L.edits, L.unsavedChanges, DigestOfValues(L), DigestOfRecords(layer), {}};
  if (held.held) d.start = held;
  else d.start = {true, false, L.changeMarks, d.text, DigestOfDisplay(L)};
}

// A mutation or torsion edit under way on the layer, or about to begin (the
// amino-acid pop-up awaits its choice for a residue picked or just added):
// its marks are for a model the edit may still give back (Discard) or
// settle as it stands (Accept, which marks again). A mutation whose layer
// another command marked since (a move, its Undo) keeps its marks: from
// there on each action is judged by itself.
bool EditPendingOn(int layer) {
  return PendingMutationOwnsMarks(layer) || (gTorsionActive && gTorsionLayer == layer) ||
         MutationChoiceAwaited(layer);
}

}  // namespace

void SetUserActionChecks(bool on) { gUserActionChecks = on; }
bool UserActionChecksOn() { return gUserActionChecks; }

void NoteBeforeUserAction() {
  if (!gUserActionChecks) return;
  // What the indices kept aside name as the action begins: clicks between
  // commands set them anew.
  for (int layer = 0; layer <= gLastLayer && layer < kMaxLayers; ++layer) {
    NoteGroupReferences(layer);
    NoteModelDigest(layer);
  }
}

void CheckAfterUserAction(const std::string& what) {
  if (!gUserActionChecks) return;
  // An action that left an index naming another group than it named says
  // so at once, before later actions build on it.
  for (int layer = 0; layer <= gLastLayer && layer < kMaxLayers; ++layer) {
    for (const std::string& fault : CheckGroupReferences(layer)) ReportCheckFault(layer, fault);
    LayerRecord::ModelDigest::ActionStart start = gLayer[layer].modelDigest.start;
    CheckModelDigest(layer, what);
    CheckChangeMark(layer, start, what);
    // Until the edit is settled its marks are judged against the layer as
    // it was before the edit, or as a save during it wrote it.
    start.held = start.taken && EditPendingOn(layer) && gLayer[layer].unsavedChanges;
    start.taken = start.held;
    gLayer[layer].modelDigest.start = start;
  }
}
