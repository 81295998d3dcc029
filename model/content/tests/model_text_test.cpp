/*
 * Checks the text helpers: the string hash, UTF-8 copies, texts for logs, joined paths, the prefix
 * test and the thread id. Much of it concerns limits, such as null or unconstructed input, counts
 * past the end and buffers too small for the text. SetBuildType changes how later calls show
 * paths, so the test that expects whole paths stands before the one that hides them.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "base/Error.h"
#include "base/String.h"
#include "base/StringUtf8.h"
#include "content/LogSafeText.h"
#include "content/ModelText.h"

namespace Zent {
namespace {

// A constructed String holding UTF-8 text.
struct Text {
  explicit Text(const char* utf8) { value.Construct(utf8); }
  String value;
};

TEST(ModelTextTest, StrToHashMultipliesBy31) {
  Text ab("ab");
  EXPECT_EQ(StrToHash(&ab.value, 2), 3105);  // 97 * 31 + 98
  EXPECT_EQ(StrToHash(&ab.value, 1), 97);
  // A count of 0 or less hashes nothing and gives 0, while a null or unconstructed string gives
  // -1.
  EXPECT_EQ(StrToHash(&ab.value, 0), 0);
  EXPECT_EQ(StrToHash(&ab.value, -4), 0);
  EXPECT_EQ(StrToHash(nullptr, 2), -1);
  String unconstructed;
  EXPECT_EQ(StrToHash(&unconstructed, 2), -1);
  // A count past the end hashes the text, never what lies behind it.
  EXPECT_EQ(StrToHash(&ab.value, 1000), 3105);
}

TEST(ModelTextTest, StrToHashWrapsInUnsigned32Bits) {
  Text note("/a/b/note.vem");
  // Compared as 32 raw bits, since the result is signed and the sum has long overflowed at 13
  // characters.
  EXPECT_EQ(static_cast<unsigned int>(StrToHash(&note.value, note.value.GetLength())), 0x253572ccu);
  // UTF-16 units above 0x7F count as units, not as UTF-8 bytes.
  Text accented("/x/\xc3\xa9t\xc3\xa9\xe4\xb8\xad.vem");
  // This path has 11 UTF-16 units but 15 bytes in UTF-8, so hashing the bytes would run over
  // different input.
  EXPECT_EQ(static_cast<unsigned int>(StrToHash(&accented.value, accented.value.GetLength())),
            0x709232a5u);
}

TEST(ModelTextTest, StringUtf8KeepsACopy) {
  Text text("caf\xc3\xa9");
  StringUtf8 utf8;
  EXPECT_EQ(utf8.Get(), nullptr);
  ASSERT_TRUE(utf8.Construct(&text.value));
  // Changing the source afterwards shows that Get returns the object's own bytes, not a view of
  // text.
  text.value.Set("changed");
  EXPECT_STREQ(utf8.Get(), "caf\xc3\xa9");

  Error::SetError(0);
  // A second Construct on the same object is refused, even with a valid string.
  EXPECT_FALSE(utf8.Construct(&text.value));
  EXPECT_EQ(Error::GetError(), E_ALREADY_CONSTRUCTED);
}

TEST(ModelTextTest, StringUtf8RefusesAnUnconstructedStringUnlessEmptyIsAllowed) {
  String unconstructed;
  StringUtf8 refused;
  Error::SetError(0);
  EXPECT_FALSE(refused.Construct(&unconstructed));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  EXPECT_EQ(refused.Get(), nullptr);

  StringUtf8 nullText;
  EXPECT_FALSE(nullText.Construct(nullptr));

  StringUtf8 allowed;
  // The flag turns an unconstructed string into an empty text; without it Get stays null.
  ASSERT_TRUE(allowed.Construct(&unconstructed, true));
  EXPECT_STREQ(allowed.Get(), "");
}

TEST(ModelTextTest, LogTextsOfPaths) {
  Text path("/data/note.vem");
  EXPECT_STREQ(_UTF8_FILE(nullptr), "[null]");
  EXPECT_STREQ(_UTF8_FILE(&path.value), "/data/note.vem");
  EXPECT_STREQ(_CHAR_FILE(nullptr), "[null]");
  EXPECT_STREQ(_CHAR_FILE("/data/x"), "/data/x");
  EXPECT_STREQ(_UTF8(nullptr), "[null]");
  EXPECT_STREQ(_UTF8(&path.value), "/data/note.vem");

  // 255 bytes and a terminator fit; one more does not.
  std::string fits(255, 'a');
  std::string tooLong(256, 'a');
  Text fitsText(fits.c_str());
  Text longText(tooLong.c_str());
  EXPECT_EQ(_UTF8_FILE(&fitsText.value), fits);
  EXPECT_STREQ(_UTF8_FILE(&longText.value), "[string is longer than 256.]");
  EXPECT_EQ(_UTF8(&fitsText.value), fits);
  EXPECT_STREQ(_UTF8(&longText.value), "[string is longer than 256.]");
  // A char path is given whole, whatever its length.
  std::string veryLong(600, 'b');
  EXPECT_EQ(_CHAR_FILE(veryLong.c_str()), veryLong);
}

TEST(ModelTextTest, UserModeHidesPathsButNotOtherText) {
  SetBuildType(false);
  Text path("/data/note.vem");
  EXPECT_STREQ(_UTF8_FILE(&path.value), "[#### user mode]");
  EXPECT_STREQ(_CHAR_FILE("/data/x"), "[#### user mode]");
  // A null path is still reported as null in this mode, as it gives no path away.
  EXPECT_STREQ(_UTF8_FILE(nullptr), "[null]");
  EXPECT_STREQ(_CHAR_FILE(nullptr), "[null]");
  EXPECT_STREQ(_UTF8(&path.value), "/data/note.vem");
}

TEST(ModelTextTest, HexAndPathTextsAreCutToTheBuffer) {
  char buffer[6];
  // Room for 6 means five digits and the terminator, so the text keeps its front and loses the f.
  MakeTimeToString(buffer, sizeof(buffer), 0xABCDEFu);
  EXPECT_STREQ(buffer, "abcde");
  char wide[16];
  MakeTimeToString(wide, sizeof(wide), 0x1fu);
  EXPECT_STREQ(wide, "1f");

  PathToString(buffer, sizeof(buffer), "/dir", "name");
  EXPECT_STREQ(buffer, "/dir/");
  PathToString(wide, sizeof(wide), "/d", "n.dat");
  EXPECT_STREQ(wide, "/d/n.dat");

  // 5000 characters are more than a PATH_MAX buffer of 4096 holds, and the joined path must still
  // come back whole.
  std::string longDirectory(5000, 'd');
  auto joined = MakeJoinedPath(longDirectory.c_str(), "name");
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(std::string(joined.get()), longDirectory + "/name");
  EXPECT_EQ(MakeJoinedPath(nullptr, "x"), nullptr);
}

TEST(ModelTextTest, IsSubStringTestsPrefixes) {
  struct Case {
    const char* a;
    const char* b;
    bool expected;
  } cases[] = {
      {"/data", "/data/x", true}, {"/data/x", "/data", false},
      {"", "anything", true},     {"", "", true},
      {"a", "", false},           {"/dat", "/data", true},
      {"/datb", "/data", false},  {nullptr, "x", false},
      {"x", nullptr, false},
  };
  // The first text must be a prefix of the second, compared by character and not by folder: /dat
  // matches /data. An empty first text matches even an empty second one, and a null on either side
  // gives false.
  for (const Case& c : cases) {
    EXPECT_EQ(IsSubString(c.a, c.b), c.expected)
        << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
  }
}

TEST(ModelTextTest, ThreadIdIsTheCallersOwn) {
  EXPECT_EQ(GetThreadSelfId(), static_cast<unsigned long>(pthread_self()));
  unsigned long other = 0;
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, nullptr,
                [](void* out) -> void* {
                  *static_cast<unsigned long*>(out) = GetThreadSelfId();
                  return nullptr;
                },
                &other),
            0);
  // The join must come before other is read, because only then has the thread surely written it.
  pthread_join(thread, nullptr);
  EXPECT_EQ(other, static_cast<unsigned long>(thread));
  EXPECT_NE(other, GetThreadSelfId());
}

}  // namespace
}  // namespace Zent
