/*
 * Checks the error code each thread keeps, the log line that goes with it, and the texts that
 * stand for paths in the log. SetError stores a code that stays until another replaces it, and
 * ZENT_NATIVE_ERROR logs a line and stores its code in one step. The path functions return either
 * the path or a fixed text, depending on its length and on the log mode. That mode is shared by
 * the process and settled by the first SetBuildType, so the test that calls it must run after
 * those that need engineering mode.
 */
#include "base/Error.h"

#include <android/log.h>
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>

#include <string>
#include <thread>

#include "base/String.h"

using Zent::Error;

TEST(ErrorStore, CodesArePerThreadAndSticky) {
  Error::SetError(Zent::E_INVALID_ARG);
  // Neither 0 nor 7, so the 0 found below must have been read by the new thread from its own
  // store.
  unsigned long other = 99;
  std::thread t([&] { other = Error::GetError(); });
  t.join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(Error::GetError(), 7u);
  // A succeeding call does not clear the code.
  Zent::String s;
  ASSERT_TRUE(s.Construct("x"));
  EXPECT_EQ(Error::GetError(), 7u);
}

TEST(ErrorStore, CodeValues) {
  struct Case {
    unsigned long code;
    unsigned long value;
  };
  const Case cases[] = {
      {Zent::E_FAILED, 1},
      {Zent::E_OUT_OF_MEMORY, 2},
      {Zent::E_OUT_OF_RANGE, 3},
      {Zent::E_ALREADY_CONSTRUCTED, 4},
      {Zent::E_ALREADY_ATTACHED, 5},
      {Zent::E_INVALID_DATA, 6},
      {Zent::E_INVALID_ARG, 7},
      {Zent::E_INVALID_STATE, 8},
      {Zent::E_NOT_FOUND, 9},
      {Zent::E_IO, 11},
      {Zent::E_UNSUPPORTED_TYPE, 13},
      {Zent::E_PASSWORD_REQUIRED, 17},
      {Zent::E_PAGE_UNLOADED, 18},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, c.value);
}

TEST(ErrorLog, NativeErrorLineThenCode) {
  zent_test::LogCapture log;
  Error::SetError(0);
  ZENT_NATIVE_ERROR("ZentBase_File", Zent::E_IO);
  // Must stay directly below the macro: it works out the macro's line from its own, and a line put
  // between them would break the check.
  int line = __LINE__ - 1;
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(lines[0].tag, "ZentBase_File");
  EXPECT_EQ(lines[0].text, "@ Native Error 11 : " + std::to_string(line));
  // The macro has stored the code as well, with no separate SetError.
  EXPECT_EQ(Error::GetError(), 11u);
}

TEST(EngineeringMode, OnFromTheStart) {
  EXPECT_TRUE(Zent::IsBuildTypeEngMode());
  EXPECT_FALSE(Zent::IsCheckedBuildType());
}

TEST(LogSafePath, EngineeringModeTexts) {
  char buf[Zent::kLogSafePathBufferSize];
  struct Case {
    const char* name;
    std::string path;
    std::string expected;
  };
  // The limit for a String counts the closing zero byte: 255 letters have a UTF-8 size of 256 and
  // pass, and one more gives the long-path text.
  const std::string p255(255, 'a');
  const std::string p256(256, 'a');
  const Case cases[] = {
      {"short", "/sdcard/x.png", "/sdcard/x.png"},
      {"255 bytes (UTF-8 size 256)", p255, p255},
      {"256 bytes", p256, "[string is longer than 256.]"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    Zent::String s;
    ASSERT_TRUE(s.Construct(c.path.c_str()));
    EXPECT_EQ(std::string(Zent::MakeLogSafePath(&s, buf, sizeof buf)), c.expected) << c.name;
  }
  // Two-byte characters count as their UTF-8 bytes: 128 x 2 = 256 bytes is too long.
  std::string wide;
  for (int i = 0; i < 128; ++i) wide += "\xC3\xA9";
  Zent::String w;
  ASSERT_TRUE(w.Construct(wide.c_str()));
  EXPECT_STREQ(Zent::MakeLogSafePath(&w, buf, sizeof buf), "[string is longer than 256.]");
  EXPECT_STREQ(Zent::MakeLogSafePath(nullptr, buf, sizeof buf), "[null]");
  Zent::String unconstructed;
  // A String that was never constructed reads as null, whereas a constructed empty one gives an
  // empty text.
  EXPECT_STREQ(Zent::MakeLogSafePath(&unconstructed, buf, sizeof buf), "[null]");
}

TEST(LogSafePath, CharPathsNeverOverflowOrCut) {
  char buf[Zent::kLogSafePathBufferSize];
  const std::string p256(256, 'b');
  const std::string p5000(5000, 'c');
  // The char form passes 256 bytes through whole, where the String form already gives the
  // long-path text.
  EXPECT_EQ(std::string(Zent::MakeLogSafeCharPath(p256.c_str(), buf, sizeof buf)), p256);
  EXPECT_STREQ(Zent::MakeLogSafeCharPath(p5000.c_str(), buf, sizeof buf),
               "[string is longer than 256.]");
  // A small buffer: a path that does not fit takes the long-path text, cut to fit.
  char small[8];
  EXPECT_STREQ(Zent::MakeLogSafeCharPath("/abc", small, sizeof small), "/abc");
  // The buffer holds 7 characters and the closing zero. "/abcdefgh" has 9, so the replacement text
  // is used and is itself cut to its first 7.
  EXPECT_STREQ(Zent::MakeLogSafeCharPath("/abcdefgh", small, sizeof small), "[string");
  // The null text needs no buffer at all, so a caller must use the returned pointer and not read
  // its own buffer.
  EXPECT_STREQ(Zent::MakeLogSafeCharPath(nullptr, nullptr, 0), "[null]");
}

// Last in the file: it turns engineering mode off for the rest of the process (ctest
// runs every case in a process of its own).
TEST(UserMode, OnlyTheFirstSetBuildTypeCounts) {
  Zent::SetBuildType(false);
  EXPECT_TRUE(Zent::IsCheckedBuildType());
  EXPECT_FALSE(Zent::IsBuildTypeEngMode());
  // The mode is already settled, so this call has no effect and engineering mode stays off.
  Zent::SetBuildType(true);
  EXPECT_FALSE(Zent::IsBuildTypeEngMode());
  // Outside engineering mode paths give way to the user-mode text, null stays null.
  char buf[Zent::kLogSafePathBufferSize];
  Zent::String p;
  ASSERT_TRUE(p.Construct("/data/secret"));
  EXPECT_STREQ(Zent::MakeLogSafePath(&p, buf, sizeof buf), "[#### user mode]");
  EXPECT_STREQ(Zent::MakeLogSafePath(nullptr, buf, sizeof buf), "[null]");
  EXPECT_STREQ(Zent::MakeLogSafeCharPath("/data/secret", buf, sizeof buf), "[#### user mode]");
  EXPECT_STREQ(Zent::MakeLogSafeCharPath(nullptr, buf, sizeof buf), "[null]");
}
