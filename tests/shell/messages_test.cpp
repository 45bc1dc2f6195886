// The message table: texts by number, "Completion" for every number without
// one, and the number taken as unsigned 16-bit.
#include <gtest/gtest.h>

#include "ui/alerts.h"

// Both tests look texts up through GetMessageText, the first against a table of numbers, the
// second for the greatest length. Numbers wrap at 16 bits: 65536 + 5 is looked up as 5, and -1 as
// 65535, which has no text.
TEST(MessageTable, GivesEachTextByNumber) {
  struct Row {
    int number;
    const char* text;
  };
  const Row rows[] = {
      {1, "Cannot move anything because no layer is marked as 'can move' in the control Panel"},
      {2, "Enlargement (%)"},
      {5, "Reading PDB file..."},
      {13, "In order to optimize the display speed, the screen depth will be set to 256 colors. The current "
           "setting will be restored at the end of the session."},
      {14, "Talmira needs System 7 (or greater),  Color QuickDraw, and a PowerMac or a FPU+ Mac."},
      {15, "Sorry, «Talmira» runs only on PowerMacs, WinNT,95, SGI and RedHatLinux"},
      {16, "You should use «Talmira fpu+» on this Macintosh."},
      {18, "Saving PDB file..."},
      {31, "Loading File and Deriving Potential..."},
      {32, "Progress..."},
      {37, "Saving picture ..."},
      {38, "Preparing for PB computation ..."},
      {99, "Assigning Parent Groups"},
      {0, "Completion"},
      {39, "Completion"},
      {98, "Completion"},
      {-1, "Completion"},
      {65536 + 5, "Reading PDB file..."},
  };
  for (const Row& r : rows) EXPECT_EQ(GetMessageText(r.number), r.text) << "number " << r.number;
}

// The length is counted in bytes without a terminator. Message 13 is the text of 147, so a C
// string buffer needs 148. Being an exact match, the check also fails when a longer text is added
// below number 100.
TEST(MessageTable, LongestTextFitsTheCallersBuffer) {
  std::size_t longest = 0;
  for (int n = 0; n < 100; ++n) longest = std::max(longest, GetMessageText(n).size());
  EXPECT_EQ(longest, 147u);
}
