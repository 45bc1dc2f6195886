// The H-bond table of a layer (LayerRecord.hbonds): records found by the
// H-bond searches, records added by hand with the pick tools, and the clash
// records of model/clashes.h, which share the table and differ only by
// colour. Donor and acceptor typing of atoms, the two searches (from the
// polar hydrogens when the layer carries hydrogens of its own, between heavy
// atoms otherwise), the refresh of one moved group and the display commands
// on the table.
// The donor and acceptor typing of atoms is in model/hbond_typing.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/records.h"

// Capacity of the table in records: always a multiple of 8, 0 without table.
size_t HBondTableCapacity(int layer);
// Makes room for one more record: creates the table with 8 records or
// doubles it when it is full. 0 when there is room; 1 after failing to get the
// memory, with the table released and the alert shown.
int GrowHBondTable(int layer);
// Appends one record, growing the table first; 1 when it could not grow.
int AppendHBond(int layer, const HBondRecord& record);
// Reallocates the table to the smallest multiple of 8 records above its
// count; an empty table is freed.
void ShrinkHBondTable(int layer);
// Records beyond this many make the table fail to grow as running out of
// memory does (tests lower it to reach that path).
extern size_t gHBondTableLimit;

// Deletes every record involving the group, keeping the order of the others,
// then shrinks the table.
void RemoveGroupHBonds(int layer, int group);
// Deletes the group's entries of the polar-hydrogen table (keeping the order
// of the others) and marks the layer's hydrogens for rebuilding.
void RemoveGroupHydrogens(int layer, int group);

// Discards the whole table (clash records and the user's edits included:
// what the user added or removed by hand is forgotten) and searches the
// layer's H-bonds: from the polar hydrogens when the layer carries hydrogens
// of its own (LayerHasOwnHydrogens: not only the N-terminal ones an energy
// gives a layer without hydrogens), between heavy atoms otherwise. Returns the number found; 0 when the table cannot be
// created or the user cancels (the records found up to then stay).
int ComputeLayerHBonds(int layer);
// When the model was edited since the table was searched (HBondsCurrent):
// the table is made to hold for the model as it stands. Its H-bonds are
// searched again when it held any found by a search, and the clash records
// of each group whose side chain had some are searched again (nothing is
// selected); a record found again keeps its visibility. The user's edits
// stay: a record the user removed is not found again, and one the user added
// stays, measured and coloured again, its hydrogen found again by name,
// until an atom it names is gone. Records of atoms an edit moved never stay
// with the distance they had. Run before the table is shown.
void RenewHBondTable(int layer);
// Forgets the records the user removed by hand (LayerRecord.hbondsRemoved):
// all of them, or with clashesOnly the clash records. A search of those
// records the user asks for finds them again.
void ForgetRemovedHBonds(int layer, bool clashesOnly);

// Heavy-atom H-bonds between group g and the groups first to last - 1 (g
// itself skipped). Each adds 1 to *found; with store set it is also appended
// to the table and adds 1 to *added. Returns 1 when the table could not grow
// (the search stops), else 0. Counters are added to, not cleared.
int FindGroupHBonds(int layer, int g, int first, int last, bool store, int* added, int* found);

// Refreshes the records of one moved group: removes them, appends its
// H-bonds with every other group (adding to *found) and, with withClashes,
// its clash records and clash score (adding to *clashScore).
void UpdateGroupHBondsAndClashes(int layer, int g, bool withClashes, int* found, int* clashScore);

// Display > "Show Only H-bonds from selection": a record is visible when one
// of its groups is selected.
void ShowHBondsOfSelection(int layer);
// Display > "Show Only groups with visible H-bond": hides every group, then
// shows both partners of every visible record.
void ShowGroupsWithVisibleHBonds(int layer);

// One picked atom of the Add/Remove H-Bond tools. atom is kPolarHydrogenAtom
// when a polar hydrogen was picked; point is then its position from the
// layer's polar-hydrogen table.
struct HBondPick {
  int layer = -1;
  uint32_t group = 0;
  uint32_t atom = 0;
  double point[3] = {0, 0, 0};
};

// What the two tools do once both atoms are picked. Both return 0 when they
// added (or removed) a record, 1 when the picks lie in different layers
// (nothing changes), 2 when the table could not grow ("Out of memory: Too
// many Hbonds" shown) or no record matched. A polar hydrogen picked second
// is taken as the first atom. The record added is the user's (byHand), and
// the one removed is kept aside (LayerRecord.hbondsRemoved): both last
// through the table's renewals (RenewHBondTable) until the user's next
// H-bond search.
int AddHBondBetweenPicks(const HBondPick& first, const HBondPick& second);
int RemoveHBondBetweenPicks(const HBondPick& first, const HBondPick& second);
