// The contact score of a side chain (2 x clash score - H-bonds, lower is
// better) over the groups it can reach, and the refresh of its H-bond and
// clash records. Restricting the search to the groups within reach keeps a
// rotamer trial independent of the size of the layer; the numbers are the
// ones a pass over every group gives.
#pragma once

#include <cstdint>
#include <vector>

// Groups of the layer with a placed atom within sideChainReach + the contact
// distance of group g's CA (its first atom when it has no CA), in index
// order. One pass over the layer's atoms.
void CollectContactPartners(int layer, int g, double sideChainReach, std::vector<uint32_t>& partners);

// Score of group g against the partners. With store the group's records are
// refreshed as UpdateGroupHBondsAndClashes does (its old records removed,
// H-bonds then clashes appended).
int16_t ScoreGroupContacts(int layer, int g, const std::vector<uint32_t>& partners, bool store);

// Refreshes only the H-bond records of group g against the partners (its
// old records removed first), as UpdateGroupHBondsAndClashes without
// clashes does.
void RefreshGroupHBonds(int layer, int g, const std::vector<uint32_t>& partners);
