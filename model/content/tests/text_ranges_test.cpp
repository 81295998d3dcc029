// Where span and paragraph ranges go when a piece of a text box's text goes.
#include <gtest/gtest.h>

#include "TextRanges.h"

namespace {

using Zent::RangeAfterRemoval;

TEST(TextRanges, SpansAfterRemovingUnitsTwoToFive) {
  // The units [2, 5) go: three units.
  struct Case {
    const char* name;
    int start, end;
    // True for a span that covers the whole text and is the only one of its type. The last row
    // shows that it matters only for a span starting at 0.
    bool wholeTextAlone;
    // When keep is false, start and end just repeat the input and are not compared.
    RangeAfterRemoval expected;
  } cases[] = {
      {"before", 0, 2, false, {true, 0, 2}},
      {"after", 5, 9, false, {true, 2, 6}},
      {"around", 1, 7, false, {true, 1, 4}},
      {"exactly the piece stays empty", 2, 5, false, {true, 2, 2}},
      {"inside goes", 3, 4, false, {false, 3, 4}},
      {"from 0 over the start", 0, 4, false, {true, 0, 2}},
      {"over the start", 1, 4, false, {true, 1, 2}},
      {"over the end", 3, 8, false, {true, 2, 5}},
      {"from the piece's start past it", 2, 8, false, {true, 2, 5}},
      {"whole-text flag does not save one not at 0", 3, 4, true, {false, 3, 4}},
  };
  for (const Case& c : cases) {
    // A position inside the piece falls back to 2 and one beyond it drops by 3, so {3, 8} becomes
    // {2, 5}.
    RangeAfterRemoval got = Zent::SpanAfterRemoval(c.start, c.end, 2, 5, c.wholeTextAlone);
    EXPECT_EQ(got.keep, c.expected.keep) << c.name;
    if (got.keep) {
      EXPECT_EQ(got.start, c.expected.start) << c.name;
      EXPECT_EQ(got.end, c.expected.end) << c.name;
    }
  }
  // A whole-text span alone of its type that the removal covers stays, empty, at p.
  RangeAfterRemoval alone = Zent::SpanAfterRemoval(0, 5, 0, 5, true);
  EXPECT_TRUE(alone.keep);
  EXPECT_EQ(alone.start, 0);
  EXPECT_EQ(alone.end, 0);
  // This span ends one unit short of the removal, so it is not the exact match that stays empty;
  // only the flag keeps it.
  EXPECT_FALSE(Zent::SpanAfterRemoval(0, 4, 0, 5, false).keep);
  EXPECT_TRUE(Zent::SpanAfterRemoval(0, 4, 0, 5, true).keep);
}

TEST(TextRanges, ParagraphsAfterJoiningTwoToFour) {
  // The breaks between paragraphs 2 and 4 go: 2..4 become paragraph 2.
  struct Case {
    const char* name;
    int start, end;
    RangeAfterRemoval expected;
  } cases[] = {
      {"before", 1, 2, {true, 1, 2}},
      {"after", 5, 7, {true, 3, 5}},
      {"around", 1, 6, {true, 1, 4}},
      {"from before into the joined", 1, 3, {true, 1, 2}},
      {"from the first joined, inside", 2, 4, {false, 2, 4}},
      {"from the first joined past them", 2, 6, {true, 2, 4}},
      {"inside the joined goes", 3, 4, {false, 3, 4}},
      {"from inside past them", 3, 6, {true, 2, 4}},
      {"from the last joined on", 4, 6, {true, 2, 4}},
  };
  for (const Case& c : cases) {
    // Three paragraphs become one, so numbers from 4 up drop by 2 and paragraph 3 becomes 2: {3,
    // 6} gives {2, 4}. A range ending within the join survives only if it starts before paragraph
    // 2.
    RangeAfterRemoval got = Zent::ParagraphAfterRemoval(c.start, c.end, 2, 4);
    EXPECT_EQ(got.keep, c.expected.keep) << c.name;
    if (got.keep) {
      EXPECT_EQ(got.start, c.expected.start) << c.name;
      EXPECT_EQ(got.end, c.expected.end) << c.name;
    }
  }
  // Lying before the join is not enough to be kept.
  EXPECT_FALSE(Zent::ParagraphAfterRemoval(0, 0, 2, 4).keep);  // 0..0 names no paragraph
}

}  // namespace
