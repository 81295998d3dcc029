// The shared member-name checks of the zip readers.
#include <gtest/gtest.h>
#include <string.h>

#include "base/ArchiveName.h"

namespace {

// Only a component of exactly two dots counts, between slashes or backslashes alike: "..a/b" and
// "a/b.." stay inside. The check does not resolve paths, so "a/../x" counts as leaving although it
// would end up inside the folder.
TEST(ArchiveNameTest, NamesThatLeaveTheFolder) {
  struct Case {
    const char* name;
    bool leaves;
  } cases[] = {
      {"page.xml", false}, {"a/b/c.png", false}, {"..a/b", false},
      {"a/..b", false},    {"a/b..", false},     {".", false},
      {"a/./b", false},    {"", false},          {"../x", true},
      {"a/../x", true},    {"a/..", true},       {"..", true},
      {"a\\..\\x", true},  {"..\\x", true},      {"a/..\\x", true},
      {"/abs", false},  // a leading separator is the caller's to judge
  };
  for (const Case& c : cases) EXPECT_EQ(Zent::ArchiveNameLeavesFolder(c.name), c.leaves) << c.name;
}

// Both slashes separate. A name ending in a separator has an empty file part, and one without a
// separator is its own file part.
TEST(ArchiveNameTest, FilePartFollowsTheLastSeparator) {
  EXPECT_STREQ(Zent::ArchiveNameFilePart("a/b/c.png"), "c.png");
  EXPECT_STREQ(Zent::ArchiveNameFilePart("a\\c.png"), "c.png");
  EXPECT_STREQ(Zent::ArchiveNameFilePart("folder/"), "");
  EXPECT_STREQ(Zent::ArchiveNameFilePart("plain"), "plain");
  EXPECT_TRUE(Zent::IsArchiveSeparator('\\'));
  EXPECT_FALSE(Zent::IsArchiveSeparator(':'));
}

}  // namespace
