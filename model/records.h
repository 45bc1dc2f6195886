// The records of the molecular model: a layer (one loaded molecule) owns its
// groups (residues, nucleotides, HET groups, terminal pseudo-groups), one
// AtomInfo per atom in an array parallel to each group's coordinates, and its
// tables of H-bonds, polar hydrogens, distance labels, saved views, surface,
// cavities, energies and chains. Every table is a std::vector (or a
// unique_ptr-owned record) inside the layer, so clearing a layer frees all
// it owns. The number of entries of a table is its size(); the count
// accessors below give it as a 32-bit int.
//
// Departures from the classic fixed-width layout: group, atom and table
// indices are 32-bit in memory (structures of more than 65535 groups load);
// the sentinels keep their values (0xFFFF not aligned, 9999 none, 999 end of
// list). A group's coordinate block holds atomCount heavy atoms followed by
// hydrogenCount hydrogen slots, as does its AtomInfo array.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/reference_frame.h"
#include "toolbox/values.h"

// ---------------------------------------------------------------------------
// Capacities and sentinels

constexpr int kMaxLayers = 32;
constexpr int kGroupTableStep = 250;    // growth step of a loader's group table
constexpr int kPolarHydrogenStep = 64;  // first room of the polar-hydrogen table

constexpr int kEndOfList = 999;           // ends index lists
constexpr double kKeepAngle = 999.0;      // "keep" in angle fields
constexpr int kNoValue = 9999;            // no B-factor, no topology
constexpr int kNoBFactor = 9999;
constexpr int kNoTopology = 9999;
constexpr double kUndefinedAngle = 999.999;
constexpr uint32_t kNotAligned = 0xFFFF;  // GroupRecord.alignColumn of an unaligned group
constexpr uint32_t kNoGroup = 0xFFFF;     // "no group" answer of the column search
constexpr uint32_t kPolarHydrogenAtom = 0xFFFF;  // pick of a polar hydrogen
constexpr double kNoPosition = 9e99;      // coordinates of an atom without a position
constexpr double kNoPositionLimit = 9e80; // any coordinate above it: no position
constexpr char kHetCode = 127;            // GroupRecord.code of a HET group
constexpr char kModifiedCode = 'X';       // modified residue or terminal pseudo-group

// True when a coordinate stands for "no position".
inline bool IsUnplaced(double coordinate) { return coordinate > kNoPositionLimit; }
// Where the loop rebuild parks side-chain atoms while their rotamers are
// chosen: placed, but far from any structure, which they touch nothing of.
constexpr double kParkedCoordinate = 100000.0;
inline bool IsParked(const double* p) {
  return std::fabs(p[0]) >= kParkedCoordinate - 1 || std::fabs(p[1]) >= kParkedCoordinate - 1 ||
         std::fabs(p[2]) >= kParkedCoordinate - 1;
}

// ---------------------------------------------------------------------------
// Layer flag word (LayerRecord.flags)

constexpr uint32_t kLayerVisible = 0x1;
constexpr uint32_t kLayerCanMove = 0x2;
constexpr uint32_t kLayerShowHydrogens = 0x4;
constexpr uint32_t kLayerShowHBonds = 0x8;
constexpr uint32_t kLayerShowHBondDistances = 0x10;
constexpr uint32_t kLayerShowCarbonyl = 0x20;         // backbone C=O drawn
constexpr uint32_t kLayerSideChainMode = 0x40;        // side chains even when backbone hidden
constexpr uint32_t kLayerCycle = 0x80;                // "cyc" column of the layer infos
constexpr uint32_t kLayerRawSequence = 0x100;
constexpr uint32_t kLayerTemplateDb = 0x200;          // NOTHIN record seen
constexpr uint32_t kLayerHasRibbon = 0x400;
constexpr uint32_t kLayerShowSurface = 0x800;         // van der Waals dots and molecular surface
constexpr uint32_t kLayerShowDotSurface = 0x1000;
constexpr uint32_t kLayerShowAxes = 0x2000;
constexpr uint32_t kLayerShowSolvent = 0x4000;
constexpr uint32_t kLayerCaTrace = 0x8000;
constexpr uint32_t kLayerShowForces = 0x10000;
constexpr uint32_t kLayerRebuildHydrogens = 0x20000;
constexpr uint32_t kLayerRebuildTopologies = 0x40000;
constexpr uint32_t kLayerLongGroupNames = 0x80000;    // MOL molecules: names up to 8 characters
constexpr uint32_t kLayerFrameMoved = 0x100000;       // LayerRecord.frame is not the identity
constexpr uint32_t kLayerFrameRemoved = 0x200000;     // frame taken off for a computation
// The flag word of an empty slot: visible, can move, H, H-bonds, C=O, cyc,
// surface, dot surface, solvent, hydrogens and topologies to rebuild.
constexpr uint32_t kEmptyLayerFlags = 0x658AF;

// ---------------------------------------------------------------------------
// Group flag word (GroupRecord.flags)

constexpr uint32_t kGroupShown = 0x1;
constexpr uint32_t kGroupSideChainShown = 0x2;   // also the buried mark
constexpr uint32_t kGroupLabelShown = 0x4;
constexpr uint32_t kGroupVdwDots = 0x8;
constexpr uint32_t kGroupSelected = 0x10;
constexpr uint32_t kGroupRibbon = 0x20;
constexpr uint32_t kGroupPolarSideChain = 0x40;
constexpr uint32_t kGroupLinkedPrev = 0x80;      // peptide C-N or O3'-P to the previous group
constexpr uint32_t kGroupLinkedNext = 0x100;
constexpr uint32_t kGroupIgnored = 0x200;        // ignored during modelling
constexpr uint32_t kGroupHelix = 0x400;
constexpr uint32_t kGroupStrand = 0x800;
constexpr uint32_t kGroupTurn = 0x1000;          // third secondary-structure mark
constexpr uint32_t kGroupSecondaryMask = 0x1C00;
constexpr uint32_t kGroupRebuilt = 0x2000;       // side chain rebuilt while loading
constexpr uint32_t kGroupSavedSelection = 0x4000;
constexpr uint32_t kGroupAccessDots = 0x8000;
constexpr uint32_t kGroupScratch = 0x10000;      // scratch copy of the selection
constexpr uint32_t kGroupSpareSelection = 0x20000;
constexpr uint32_t kGroupSolvent = 0x40000;
constexpr uint32_t kGroupSurfaceDots = 0x80000;
constexpr uint32_t kGroupHHT = 0x100000;         // N-terminal hydrogen pseudo-group
constexpr uint32_t kGroupOXT = 0x200000;         // C-terminal oxygen pseudo-group
constexpr uint32_t kGroupAfterHHT = 0x400000;
constexpr uint32_t kGroupBeforeOXT = 0x800000;
constexpr uint32_t kGroupLocked = 0x1000000;     // locked model residue
constexpr uint32_t kGroupDisulfide = 0x2000000;
constexpr uint32_t kGroupMetalCys = 0x4000000;
constexpr uint32_t kGroupNeighborMark = 0x8000000;
constexpr uint32_t kGroupDisplayBits = 0x3F;     // the display bits a layer file keeps

// AtomInfo.hbondBits
constexpr uint32_t kAtomDonor = 0x1;
constexpr uint32_t kAtomAcceptor = 0x2;

// ---------------------------------------------------------------------------
// Records owned by the surface builder and the analyses, held by a layer

// One vertex of a layer's molecular surface.
struct SurfaceVertex {
  float position[3] = {0, 0, 0};
  float normal[3] = {0, 0, 0};
  float value = 0;          // the potential, when one was mapped
  int32_t colorIndex = 0;
  uint32_t atom = 0;        // atom and group the vertex belongs to
  uint32_t group = 0;
};

// One triangle of a layer's surface.
struct SurfaceTriangle {
  int32_t vertex[3] = {0, 0, 0};
  uint32_t patch = 0;       // cavity number, 0 the outer surface
};

// One cavity of a layer's surface; the layer holds cavityCount + 1 of them.
constexpr uint32_t kCavityShown = 0x1;
struct CavityRecord {
  int32_t colorIndex = 0;
  float area = 0;
  float volume = 0;
  RGBColor color;
  int32_t row = 0;          // row in the Surface Infos window
  uint32_t flags = 0;
};

// The energies of a layer. Kind 0 is the threading energy, 1 the force-field
// energy. groupEnergies[k] holds two floats per group, in group order (raw,
// smoothed); empty when not computed.
struct EnergyBlock {
  std::vector<float> groupEnergies[4];
  float totals[4] = {0, 0, 0, 0};
  float plotScales[4] = {0, 0, 0, 0};  // pixels per unit of the Align window curve
};

// One run of equal chain identifiers; the table ends with an entry whose
// firstGroup is the group count.
struct ChainEntry {
  int32_t firstGroup = 0;
  int32_t partner = -1;     // used by chain linking
};

// ---------------------------------------------------------------------------
// Per-atom and per-group records

// One explicit bond of a group. partnerGroup is the group's own index for a
// bond inside the group. order: 1 single, 2 double, 3 triple, 4 aromatic,
// 0 unspecified; refAtom fixes the plane of a multiple bond's second line.
struct GroupBond {
  uint32_t atom = 0;
  uint32_t partnerAtom = 0;
  uint32_t partnerGroup = 0;
  uint32_t order = 0;
  uint32_t refAtom = 0;
};

// One record per atom, parallel to a group's coordinates.
struct AtomInfo {
  std::vector<int32_t> exclusions;  // force-field exclusion list
  double force[3] = {0, 0, 0};
  double refCoords[3] = {0, 0, 0};  // reference of positional restraints
  float charge = 0;
  int32_t ffType = 0;
  char name[5] = {0, 0, 0, 0, 0};   // PDB columns 13-16 and a NUL
  int32_t element = 0;              // ElementTable index, 0 unknown
  int32_t bfactor = 0;              // x 100, truncated; 9999 none
  int32_t occupancy = 0;            // x 100, truncated
  uint32_t hbondBits = 0;           // kAtomDonor, kAtomAcceptor
};

// One group. coords holds (atomCount + hydrogenCount) x 3 doubles: the heavy
// atoms in template order (amino acids: N, CA, C, O, then the side chain),
// then the hydrogen slots. Use ResizeGroupAtoms to change the counts.
struct GroupRecord {
  std::vector<GroupBond> bonds;     // explicit bonds of a HET group
  int32_t firstSerial = 0;          // PDB serial of the first atom (scratch between file operations)
  int32_t sideChainColor = 0;       // colour indices
  int32_t backboneColor = 0;
  int32_t ribbonColor = 0;
  int32_t labelColor = 0;
  int32_t surfaceColor = 0;
  int32_t undoColor = 0;            // colour saved for the undo of a colour change
  uint32_t flags = 0;
  std::vector<SurfaceVertex> surfaceVertices;  // per-group vertices of the surface builder
  // Number text, packed left: columns 23-26 of the atom line with their
  // sign ("-100", "1024"), room for a NUL and one spare character.
  char resNumText[6] = {' ', ' ', ' ', 0, 0, 0};
  char insertionCode = ' ';                    // column 27; a blank when none
  char resName[12] = {};                       // 3 characters (8 for MOL molecules)
  char chain = ' ';
  char code = 0;                    // one-letter code; 127 HET; 'X' modified or pseudo-group
  int32_t atomCount = 0;            // heavy atoms
  uint32_t alignColumn = kNotAligned;
  int32_t link = -1;                // chain-linking number
  int32_t topology = kNoTopology;
  int32_t hydrogenCount = 0;        // hydrogen slots after the heavy atoms
  int32_t disulfidePartner = 0;     // group index; meaningful with kGroupDisulfide
  uint32_t spare[2] = {0, 0};
  std::vector<double> coords;

  int bondCount() const { return static_cast<int>(bonds.size()); }
  double* atom(int i) { return &coords[3 * static_cast<size_t>(i)]; }
  const double* atom(int i) const { return &coords[3 * static_cast<size_t>(i)]; }
};

// One H-bond or clash record. With viaHydrogen set, atom1 is an index into the
// layer's polar-hydrogen table. color is the colour index of entry 12
// (strong), 13 (weak) or 14 (clash) of gColorIndices when it was made.
struct HBondRecord {
  uint32_t group1 = 0;
  uint32_t group2 = 0;
  uint32_t atom1 = 0;
  uint32_t atom2 = 0;
  int32_t color = 0;
  uint8_t visible = 1;
  uint8_t viaHydrogen = 0;
  // Set on a record the user added (Build > Add H-Bond): the table searched
  // again after an edit keeps it (RenewHBondTable). A record the user added
  // or removed (LayerRecord.hbondsRemoved) through a hydrogen holds that
  // hydrogen's name, by which it finds the hydrogen's entry again once the
  // order of the hydrogen table changed. Held in memory only.
  uint8_t byHand = 0;
  char hydrogen[4] = {0, 0, 0, 0};
  double distance = 0;
};

// One entry of a layer's polar-hydrogen table. A hydrogen read from a file
// keeps the file's B-factor and occupancy, stored as those of AtomInfo; one
// the program builds has the values of a built atom (B-factor none,
// occupancy 1.00), which a new entry starts with.
struct PolarHydrogen {
  uint32_t group = 0;
  uint32_t atom = 0;                // carrier atom in that group
  char name[5] = {0, 0, 0, 0, 0};   // 4 characters and a NUL
  int32_t bfactor = kNoBFactor;     // x 100, truncated; 9999 none
  int32_t occupancy = 100;          // x 100, truncated
  double coords[3] = {0, 0, 0};
};

// What a user label reads: the distance between atoms 1 and 2, the angle
// at atom 1 between atoms 2 and 3, or the name of atom 1 (atom 2 the same).
enum class LabelKind : uint8_t { kDistance, kAngle, kAtom };

// One user label, drawn as a dashed line from point1 to point2 with its
// text at the middle.
struct DistanceLabel {
  uint32_t group1 = 0;
  uint32_t group2 = 0;
  uint32_t atom1 = 0;
  uint32_t atom2 = 0;
  float distance = 0;               // between the two points (a distance label's atoms)
  double point1[3] = {0, 0, 0};
  double point2[3] = {0, 0, 0};
  char text[16] = {};
  LabelKind kind = LabelKind::kDistance;
  uint32_t group3 = 0;              // an angle label's third atom
  uint32_t atom3 = 0;
  float angle = 0;                  // an angle label's angle as measured (degrees)
};

// One saved view of a layer.
struct SavedView {
  ReferenceFrame frame{};
  double cameraDistance = 0;
  double zoom = 0;
  double fieldOfView = 0;
  std::string name;                 // at most 67 characters
};

// ---------------------------------------------------------------------------
// Layer record

struct LayerRecord {
  // groups[i] and atomInfos[i] belong together; keep them in step (see
  // InsertGroup / EraseGroup). Commands insert and remove groups through
  // model/group_table_edits.h, which keeps every index naming a group true.
  std::vector<std::unique_ptr<GroupRecord>> groups;
  std::vector<std::vector<AtomInfo>> atomInfos;
  std::vector<HBondRecord> hbonds;
  // Records the user removed from hbonds by hand, kept out of it when it is
  // searched again after an edit, until the user's next H-bond search.
  std::vector<HBondRecord> hbondsRemoved;
  std::vector<PolarHydrogen> polarHydrogens;
  std::vector<DistanceLabel> labels;
  double boxCorners[8][3] = {};
  // Tips of +x, +y, +z, the origin, tips of -x, -y, -z; they move with the layer.
  double axisPoints[7][3] = {};
  ReferenceFrame frame{};
  // A rigid move of every placed atom by the selected-group commands (a
  // transformation, a Move Selection drag), in file coordinates: the atoms
  // lie at cellMove, then frame. It takes the layer out of its crystal cell
  // (CrystalFrameOfLayer) and plays no part in maps, surfaces or UnFit,
  // which follow the frame alone. Kept centred at the origin (the centre
  // row zero), as its TALMAW record is written. Meaningless unless
  // cellMoved.
  ReferenceFrame cellMove{};
  bool cellMoved = false;
  // Why no rigid move leads from the layer's crystal to its atoms any more
  // (all its groups distorted, damaged own records of its file); empty
  // while one does. A layer with a reason is written without its cell and
  // gives no symmetry copy or cell shift.
  std::string cellLost;
  std::vector<SavedView> savedViews;
  std::string name;                 // at most 31 characters
  uint32_t flags = kEmptyLayerFlags;
  int32_t panelScroll = 0;
  int32_t cavityCount = 0;          // highest cavity number; cavities holds cavityCount + 1
  uint32_t alignLength = 0;
  int32_t alignRow = 0;
  std::vector<SurfaceVertex> surfaceVertices;
  std::vector<SurfaceTriangle> surfaceTriangles;
  std::vector<CavityRecord> cavities;
  std::unique_ptr<EnergyBlock> energies;
  int32_t fileDirId = 0;
  int32_t fileVolume = 0;
  int32_t spaceGroup = 0;
  std::string cryst1;               // first 73 characters of the CRYST1 line
  std::string path;                 // full path of the source file
  uint8_t unsavedChanges = 0;       // changed since it was loaded or saved (MarkLayerChanged)
  // The model's edit count: raised by every change of the layer's atoms,
  // groups or hydrogens and by every restore of them (CountModelEdit,
  // MarkLayerChanged), never given back. A table built from the model keeps
  // the count it was built at and is built again once the count moved, so
  // that no restore can hand a table built for another model to this one:
  // the force field's topologies, pair lists and charges (topologiesAt) and
  // the H-bond table (hbondsAt).
  uint64_t edits = 0;
  uint64_t topologiesAt = 0;
  uint64_t hbondsAt = 0;
  // How often a command marked the layer changed (MarkLayerChanged), given
  // back only with the mark itself by a trial that puts the model back as
  // it was (a loop list's scoring): the debug build's edit check names a
  // mark that changed nothing a save of the layer writes.
  uint64_t changeMarks = 0;
  // The debug build's digest of the model part of what a save of the layer
  // writes (build/command_checks.h), kept here so that it moves with the
  // layer when an earlier layer closes.
  struct ModelDigest {
    bool known = false;             // false: taken afresh at the next check
    uint64_t edits = 0;             // the edit count it was taken at
    uint8_t unsavedChanges = 0;     // and the mark of changes then
    uint64_t values = 0;            // of the values the records are written from
    uint64_t text = 0;              // of the records (LayerModelText)
    // As the user action under way began: the marks, the records' digest
    // and the digest of what a save writes beyond them (views, display
    // records, alignment, name). Held across the actions of a mutation or
    // torsion edit left pending on the layer, marked and unsaved: what its
    // marks are judged against is the layer before the edit began.
    struct ActionStart {
      bool taken = false;
      bool held = false;
      uint64_t changeMarks = 0;
      uint64_t text = 0;
      uint64_t display = 0;
    } start;
  } modelDigest;
  int32_t chainCount = 0;           // runs; chains holds chainCount + 1 entries
  std::vector<ChainEntry> chains;

  int groupCount() const { return static_cast<int>(groups.size()); }
  int hbondCount() const { return static_cast<int>(hbonds.size()); }
  int polarHydrogenCount() const { return static_cast<int>(polarHydrogens.size()); }
  int labelCount() const { return static_cast<int>(labels.size()); }
  int savedViewCount() const { return static_cast<int>(savedViews.size()); }
  uint32_t surfaceVertexCount() const { return static_cast<uint32_t>(surfaceVertices.size()); }
  uint32_t surfaceTriangleCount() const { return static_cast<uint32_t>(surfaceTriangles.size()); }
};

// ---------------------------------------------------------------------------
// Operations on the records

// Whether the force field's topologies, pair lists and charges of the layer
// were assigned for the model as it stands (not marked for a new
// assignment, no edit since).
inline bool TopologiesCurrent(const LayerRecord& layer) {
  return !(layer.flags & kLayerRebuildTopologies) && layer.topologiesAt == layer.edits;
}
// Whether the H-bond table was searched, or kept in step, since the last
// edit of the model.
inline bool HBondsCurrent(const LayerRecord& layer) { return layer.hbondsAt == layer.edits; }

// Puts a slot into the empty state: every table emptied (its memory freed),
// every count, the panel scroll, the align row and the space group 0, the
// flags kEmptyLayerFlags, no unsaved changes and no model digest. Keeps
// the name, path, CRYST1 copy, frame, box and axis points, the alignment
// length and the file's directory id and volume.
// An index outside 0..31 does nothing.
void ResetLayerRecord(int layer);

// Fills a new group's header: residue name (3 characters), the number text
// packed left from a field of up to 4 characters (PDB columns 23-26; a
// shorter text ends at its NUL), chain, flags, first serial, code; the
// label colour from gLabelColorIndex and the other four colours from
// colorIndex (the loader's Color2Index of the background colour, which means
// "colour by element"); no bonds, topology 9999, no hydrogens. Leaves the
// atom count, alignment column, link and disulfide partner alone.
void InitGroupHeader(GroupRecord& group, uint32_t flags, int32_t firstSerial, char chain,
                     const char* resName, const char* resNumber, char code, int32_t colorIndex);

// The residue number as the windows and labels show it: the number text
// as read, followed by the insertion code when there is one ("82", "82A").
std::string ResidueNumberText(const GroupRecord& group);

// 1 when one of the group's bond entries goes from atom a to atom b (in that
// order; the partner group is not compared), else 0.
int HasBond(const GroupRecord& group, uint32_t a, uint32_t b);

// Sets a group's heavy-atom and hydrogen-slot counts, resizing its coordinate
// block and the AtomInfo array to match. Existing atoms keep their data; a
// hydrogen slot keeps its data when the heavy-atom count is unchanged. New
// positions are kNoPosition, new AtomInfo records zero-filled.
void ResizeGroupAtoms(GroupRecord& group, std::vector<AtomInfo>& infos, int atomCount,
                      int hydrogenCount);

// Inserts a group with its AtomInfo array at index (0..groupCount) of the
// layer, or removes the group at index. Both return the new group count.
int InsertGroup(LayerRecord& layer, int index, std::unique_ptr<GroupRecord> group,
                std::vector<AtomInfo> infos);
int EraseGroup(LayerRecord& layer, int index);
// Appends a fresh zeroed group (header defaults of GroupRecord) with no atoms;
// returns a reference to it.
GroupRecord& AppendGroup(LayerRecord& layer);

// Copies at most 31 characters of the text into the layer's name.
void SetLayerName(LayerRecord& layer, const std::string& name);
