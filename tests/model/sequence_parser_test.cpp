// Raw sequences in FastA and sequence-database form.
#include "model/sequence_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Letters(const std::vector<RawSequenceResidue>& r) {
  std::string s;
  for (const RawSequenceResidue& x : r) s += x.code;
  return s;
}
std::string Chains(const std::vector<RawSequenceResidue>& r) {
  std::string s;
  for (const RawSequenceResidue& x : r) s += x.chain;
  return s;
}

}  // namespace

// Only capitals that stand for a residue count: "acDEx XBJOUZ 12" leaves just DE. A slash ends the
// sequence, so "AC/DE" gives AC.
TEST(SequenceParser, Forms) {
  struct Case {
    const char* text;
    // 1 when a title or SQ line was found, even with no residues after it; 2 when neither is
    // present.
    int status;
    const char* letters;
    // Blank unless a semicolon splits the sequence; then the residues before it are named too, so
    // "AC;DE" gives AABB.
    const char* chains;
  } cases[] = {
      {">Hemoglobin\nACDE\n", 1, "ACDE", "    "},
      {">t\nAC;DE\n", 1, "ACDE", "AABB"},
      {">t\nacDEx XBJOUZ 12\n", 1, "DE", "  "},
      {">t\nA;C;D\n", 1, "ACD", "ABC"},
      {">t\nAC/DE\n", 1, "AC", "  "},
      {">t\nAC\n>second title\nDE\n", 1, "ACDE", "    "},
      {">only a title", 1, "", ""},
      {"ID   TEST\nDE   ACDEF\nSQ   SEQUENCE   4 AA;\n     MKVL\n//\nSQ   S\n", 1, "MKVL", "    "},
      {"MKVL\n", 2, "", ""},
      {"", 2, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<RawSequenceResidue> r;
    EXPECT_EQ(ParseRawSequence(c.text, r), c.status);
    EXPECT_EQ(Letters(r), c.letters);
    EXPECT_EQ(Chains(r), c.chains);
  }
}

TEST(SequenceParser, ManyChainsStayPrintable) {
  std::string text = ">t\n";
  // The last semicolon has no residue after it and must not add one.
  for (int i = 0; i < 80; ++i) text += "A;";
  std::vector<RawSequenceResidue> r;
  ASSERT_EQ(ParseRawSequence(text, r), 1);
  ASSERT_EQ(r.size(), 80u);
  EXPECT_EQ(r[0].chain, 'A');
  EXPECT_EQ(r[25].chain, 'Z');
  EXPECT_EQ(r[26].chain, 'a');
  // Past the 62 letters and digits names do not wrap round, which would give 'R' here (79 - 62 =
  // 17).
  EXPECT_EQ(r[79].chain, '9');
}
