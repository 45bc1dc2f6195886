// Raw sequences as layers: every amino-acid letter becomes a group with an
// idealised backbone (a right-handed helix built residue after residue from
// internal coordinates, starting on the rotamer library's reference N, CA,
// C) and a side chain without positions, flagged for the rebuild from the
// rotamer library that the loader runs next.
// + residue numbers are the full running number (1000 stays 1000);
// + side-chain atoms without positions stay out of the bounding box.
#include "model/sequence_reader.h"

#include <cstring>
#include <string>
#include <vector>

#include "model/alerts.h"
#include "model/dictionary.h"
#include "model/geometry.h"
#include "model/hbond_typing.h"
#include "model/load_state.h"
#include "model/records.h"
#include "model/rotamer_library.h"
#include "model/sequence_parser.h"
#include "model/residue_builder.h"
#include "model/settings.h"
#include "model/state.h"

namespace {

void TypeAtom(AtomInfo& info, const char* name, const char* type) {
  std::memcpy(info.name, name, 4);
  info.name[4] = '\0';
  // Names that match loosely carry a lower-case second character.
  if (info.name[1] >= 'a' && info.name[1] <= 'z') info.name[1] = static_cast<char>(info.name[1] - 32);
  info.hbondBits = 0;
  ClassifyHBondAtom(info.hbondBits, type[0], type[1] == '_' ? ' ' : type[1]);
  info.element = LookupElement(type[0], ' ');
  info.bfactor = kNoBFactor;
  info.occupancy = 100;
}

// The library frame's N, CA and C; the written library's values when no
// library is loaded.
Point3 ReferencePoint(int i) {
  static const Point3 kDefault[3] = {{1.46967, 0, 0}, {0, 0, 0}, {-0.51449, 0, -1.44042}};
  return gRotamerLibrary.size() >= 3 ? gRotamerLibrary[static_cast<size_t>(i)] : kDefault[i];
}

}  // namespace

int BuildBackboneOnlyGroup(int groupIndex, char code, char chain) {
  int aa = FindAminoAcidByCode(code);
  if (aa < 0) return 99;
  const AminoAcidEntry& entry = AminoAcidTable[aa];
  LayerRecord& L = gLayer[gLoad.layer];
  const int index = AppendLoadGroup();
  GroupRecord& g = *L.groups[index];
  std::vector<AtomInfo>& infos = L.atomInfos[index];
  const int heavy = 4 + entry.sideChainCount;
  uint32_t flags = LoadAppearanceFlags() | (entry.hbondSideChain ? kGroupPolarSideChain : 0);
  if (entry.sideChainCount > 0) flags |= kGroupRebuilt;
  // The header first: it clears the hydrogen count the atoms are sized by.
  InitGroupHeader(g, flags, 0, chain, entry.name, "   ", entry.code, gLoad.defaultColor);
  ResizeGroupAtoms(g, infos, heavy, entry.hydrogenCount);
  std::string number = std::to_string(groupIndex + 1).substr(0, sizeof g.resNumText - 1);
  std::memset(g.resNumText, 0, sizeof g.resNumText);
  std::memcpy(g.resNumText, number.data(), number.size());
  g.alignColumn = static_cast<uint32_t>(groupIndex);

  for (int i = 0; i < 4; ++i) TypeAtom(infos[i], BackboneTemplate[i].name, BackboneAtomType(aa, i));
  for (int i = 0; i < entry.sideChainCount; ++i) {
    TypeAtom(infos[4 + i], entry.atoms[i].name, entry.atoms[i].type);
    ResidueHBondRole(entry.code, infos[4 + i].name, infos[4 + i].hbondBits);
  }
  for (int h = 0; h < entry.hydrogenCount; ++h) {
    AtomInfo& info = infos[heavy + h];
    std::memcpy(info.name, entry.atoms[entry.sideChainCount + h].name, 4);
    info.name[4] = '\0';
    info.element = kElementH;
    info.bfactor = kNoBFactor;
    info.occupancy = 100;
  }

  Point3 n, ca, c;
  if (index == 0) {
    n = ReferencePoint(0);
    ca = ReferencePoint(1);
    c = ReferencePoint(2);
  } else {
    const GroupRecord& p = *L.groups[index - 1];
    Point3 pn(p.atom(0)), pca(p.atom(1)), pc(p.atom(2));
    n = PlaceAtomInternal(pc, pca, pn, 1.335, 116.1, -40.0);
    ca = PlaceAtomInternal(n, pc, pca, 1.449, 121.9, 180.0);
    c = PlaceAtomInternal(ca, n, pc, 1.522, 110.1, -65.0);
  }
  Point3 o = PlaceAtomInternal(c, ca, n, 1.229, 120.4, 128.0);
  StorePoint(g.atom(0), n);
  StorePoint(g.atom(1), ca);
  StorePoint(g.atom(2), c);
  StorePoint(g.atom(3), o);
  return 0;
}

void UpdateLayerBoundingBox(int layer) {
  for (auto& g : gLayer[layer].groups)
    for (int i = 0; i < g->atomCount; ++i) ExtendLoadBox(g->atom(i));
}

int ReadRawSequence() {
  LayerRecord& L = gLayer[gLoad.layer];
  L.flags |= kLayerRawSequence;
  std::vector<RawSequenceResidue> residues;
  // A sequence is read whole; no protein sequence comes near this size.
  std::string text;
  if (!gLoad.stream->Rest(gLoad.next, size_t(256) << 20, text)) {
    ShowAlert("Sorry, I cannot load " + gLayer[gLoad.layer].name + ": the file is too large for a sequence.");
    return 2;
  }
  if (ParseRawSequence(text, residues) == 2) {
    ShowAlert("The sequence is not in a FastA format. The first line should be something like >Hemoglobin (be sure to put "
              "the greater than sign), and the following lines should contain the sequence in uppercase, for example "
              "MYSEQISGREAT");
    return 2;
  }
  gLoad.deadline = LoaderTicks() + 120;
  long total = static_cast<long>(residues.size());
  for (size_t i = 0; i < residues.size(); ++i) {
    BuildBackboneOnlyGroup(L.groupCount(), residues[i].code, residues[i].chain);
    if (PollLoadProgress(25, total, static_cast<long>(i))) return 2;
  }
  UpdateLayerBoundingBox(gLoad.layer);
  return 1;
}
