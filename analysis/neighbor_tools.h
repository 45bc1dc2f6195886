// Showing or selecting the groups near something: near a picked atom (pick
// tool 4), near the selected groups, near another chain, near another
// layer, by the display-radius settings (gNeighborRadius, gNeighborAction,
// gNeighborAllLayers); and the two selection pick tools (tools 19 and 18).
//
// Actions: 0 adds the near groups to the view (shown with side chain),
// 1 shows only them, 2 selects only them, 3 adds them to the selection. An
// atom at exactly the radius counts as near.
//
// + Every scan is exact: the near atoms are found on a spatial grid, so no
//   contact is missed however large a group is (the classic scans stopped
//   a pair of groups at its first atom pair more than r + 16 A apart).
#pragma once

#include <cstdint>

constexpr int kNeighborAddToView = 0;
constexpr int kNeighborShowOnly = 1;
constexpr int kNeighborSelectOnly = 2;
constexpr int kNeighborAddToSelection = 3;

// Handler of pick tool 4 (the display-radius dialog runs on the pick).
int PickNeighborsOfAtom();

// With ask the display-radius dialog runs first (Cancel ends, status 1).
// 0 when some group was marked, else 1.
int MarkNeighborsOfSelection(bool ask);
// Non-HET groups of different chains of one layer with atoms within the
// radius; 0 when some pair was close, else 1.
int MarkGroupsNearOtherChains(bool ask);
// Groups of different layers with atoms within the radius (HET groups
// included); the number of close group pairs (0 also on Cancel). A progress
// box with Cancel covers long scans; marks made before a cancel stay.
int MarkGroupsNearOtherLayers(bool ask);

// Pick tool 19: select picked groups of the current layer (of any layer
// with Control held); the selection is cleared first unless keep.
int PickSelectGroups(bool keep);
// Pick tool 18: select every group coloured as the picked one (the colour
// field gColorTarget names), in the current layer or in all layers.
int PickSameColorGroups(bool keep, bool allLayers);
