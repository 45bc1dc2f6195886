// Donor and acceptor typing by atom type: nitrogens with a hydrogen donate,
// aromatic and amine nitrogens of the types below accept, oxygens accept and
// hydroxyl or charged oxygens also donate, thiol sulfurs do both. Dictionary
// types arrive with a blank second character where the dictionary writes
// "_"; HET atoms arrive with "_" itself.
#include "model/hbond_typing.h"

#include "model/records.h"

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
