// The one String-to-UTF-8 holder: the codes Make returns without recording them, and
// handing the copy over.
#include <gtest/gtest.h>

#include <memory>

#include "base/Error.h"
#include "base/String.h"
#include "base/StringUtf8.h"

namespace {

using Zent::Error;
using Zent::String;
using Zent::StringUtf8;

TEST(StringUtf8Test, MakeReturnsTheCodeAndRecordsNothing) {
  // The accented letter takes two bytes in UTF-8, so the expected copy is one byte longer than its
  // count of characters.
  String text;
  ASSERT_TRUE(text.Construct("caf\xc3\xa9"));
  String unconstructed;
  struct Case {
    const char* name;
    const String* text;
    bool allowEmpty;
    unsigned long code;
    const char* made;
  } cases[] = {
      {"text", &text, false, 0, "caf\xc3\xa9"},
      {"null", nullptr, false, Zent::E_INVALID_ARG, nullptr},
      {"unconstructed", &unconstructed, false, Zent::E_INVALID_ARG, nullptr},
      {"unconstructed, empty allowed", &unconstructed, true, 0, ""},
      {"null, empty allowed", nullptr, true, 0, ""},
  };
  for (const Case& c : cases) {
    StringUtf8 utf8;
    // 99 is a marker that no row expects from Make. Reading it back afterwards shows that Make
    // left the recorded error alone, both when it succeeds and when it refuses.
    Error::SetError(99);
    EXPECT_EQ(utf8.Make(c.text, c.allowEmpty), c.code) << c.name;
    EXPECT_EQ(Error::GetError(), 99u) << c.name;
    // A refused Make must leave Get null. With allowEmpty the same two inputs give a real empty
    // string instead, so callers can tell the two apart.
    if (c.made == nullptr) {
      EXPECT_EQ(utf8.Get(), nullptr) << c.name;
    } else {
      EXPECT_STREQ(utf8.Get(), c.made) << c.name;
    }
  }
  // A holder that already has a copy refuses another, even of the same text, and keeps the first
  // one readable.
  StringUtf8 twice;
  ASSERT_EQ(twice.Make(&text), 0u);
  EXPECT_EQ(twice.Make(&text), Zent::E_ALREADY_CONSTRUCTED);
  EXPECT_STREQ(twice.Get(), "caf\xc3\xa9");
}

TEST(StringUtf8Test, TheMakingConstructorKeepsItsCode) {
  String text;
  ASSERT_TRUE(text.Construct("a/b"));
  String unconstructed;
  StringUtf8 made(&text);
  EXPECT_STREQ(made.Get(), "a/b");
  EXPECT_EQ(made.Code(), 0u);
  StringUtf8 none(nullptr);
  EXPECT_EQ(none.Get(), nullptr);
  EXPECT_EQ(none.Code(), Zent::E_INVALID_ARG);
  StringUtf8 refused(&unconstructed);
  EXPECT_EQ(refused.Get(), nullptr);
  EXPECT_EQ(refused.Code(), Zent::E_INVALID_ARG);
  // Code 0 does not prove there is a copy: a holder that was never asked to make one reports it
  // too.
  EXPECT_EQ(StringUtf8().Code(), 0u);
}

TEST(StringUtf8Test, ReleaseHandsTheCopyOver) {
  String text;
  ASSERT_TRUE(text.Construct("/data/note"));
  StringUtf8 utf8;
  EXPECT_EQ(utf8.Release(), nullptr);
  ASSERT_EQ(utf8.Make(&text), 0u);
  // The array form of unique_ptr frees with delete[], so Release has to hand over memory that came
  // from new[].
  std::unique_ptr<char[]> owned(utf8.Release());
  ASSERT_NE(owned, nullptr);
  EXPECT_STREQ(owned.get(), "/data/note");
  EXPECT_EQ(utf8.Get(), nullptr);
  // The emptied holder takes a new copy.
  EXPECT_EQ(utf8.Make(&text), 0u);
  EXPECT_STREQ(utf8.Get(), "/data/note");
}

}  // namespace
