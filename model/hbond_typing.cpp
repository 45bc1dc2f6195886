// Donor and acceptor typing by atom type: nitrogens with a hydrogen donate,
// aromatic and amine nitrogens of the types below accept, oxygens accept and
// hydroxyl or charged oxygens also donate, thiol sulfurs do both. Dictionary
// types arrive with a blank second character where the dictionary writes
// "_"; HET atoms arrive with "_" itself.
#include "model/hbond_typing.h"

#include "model/records.h"

bool ResidueHBondRole(char code, const char* atomName, uint32_t& bits) {
  constexpr uint32_t D = kAtomDonor, A = kAtomAcceptor;
  static const struct {
    char code;
    const char* name;
    uint32_t bits;
  } kRoles[] = {
      {'K', " NZ ", D},     {'R', " NE ", D},     {'R', " NH1", D},     {'R', " NH2", D},
      {'W', " NE1", D},     {'N', " ND2", D},     {'N', " OD1", A},     {'Q', " NE2", D},
      {'Q', " OE1", A},     {'D', " OD1", A},     {'D', " OD2", A},     {'E', " OE1", A},
      {'E', " OE2", A},     {'S', " OG ", D | A}, {'T', " OG1", D | A}, {'Y', " OH ", D | A},
      {'H', " ND1", D | A}, {'H', " NE2", D | A},
      {'g', " N1 ", D},     {'g', " N2 ", D},     {'g', " O6 ", A},     {'g', " N3 ", A},
      {'g', " N7 ", A},     {'a', " N6 ", D},     {'a', " N1 ", A},     {'a', " N3 ", A},
      {'a', " N7 ", A},     {'c', " N4 ", D},     {'c', " O2 ", A},     {'c', " N3 ", A},
      {'t', " N3 ", D},     {'t', " O2 ", A},     {'t', " O4 ", A},     {'u', " N3 ", D},
      {'u', " O2 ", A},     {'u', " O4 ", A},
  };
  for (const auto& r : kRoles) {
    if (r.code != code) continue;
    // Dictionary names may carry a lower-case second character (" nE1").
    bool same = true;
    for (int i = 0; i < 4 && same; ++i) {
      char c = atomName[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      same = c == r.name[i];
    }
    if (!same) continue;
    bits = (bits & ~(D | A)) | r.bits;
    return true;
  }
  return false;
}

void ClassifyHBondAtom(uint32_t& bits, char c1, char c2) {
  bool blank = c2 == ' ' || c2 == '_' || c2 == '\0';
  bool donor = false, acceptor = false;
  switch (c1) {
    case 'N':
      if (blank || c2 == '2' || c2 == 'C') donor = true;
      else if (c2 == 'B') donor = acceptor = true;
      else if (c2 == 'A' || c2 == '3') acceptor = true;
      break;
    case 'O':
      // A blank type is the carbonyl oxygen "O " of the dictionary; HET
      // oxygens come with "_", which also donates.
      if (c2 == ' ' || c2 == '\0') acceptor = true;
      else if (c2 == '2' || c2 == 'H' || c2 == '_') donor = acceptor = true;
      break;
    case 'S':
      if (c2 == ' ' || c2 == '\0' || c2 == 'H') donor = acceptor = true;
      break;
    default:
      break;
  }
  if (donor) bits |= kAtomDonor;
  if (acceptor) bits |= kAtomAcceptor;
}
