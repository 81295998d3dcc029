/*
 * Checks the two small records of a cache folder, state.dat and refer.dat, and the folder name
 * derived from a note's path. The records are real files in a temporary folder, so that open, read
 * and write failures come from the file system itself. The error code is set to 0 before a call
 * whose code matters, because a successful call need not reset it. Log text is compared too, with
 * the errno where it is predictable.
 */
#include <android/log.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <string>

#include "base/Error.h"
#include "base/String.h"
#include "content/CacheFolder.h"

namespace Zent {
namespace {

// Owns a String made from UTF-8 text, since the functions under test take String pointers. It must
// outlive the call that gets the address of value.
struct Text {
  explicit Text(const std::string& utf8) { value.Construct(utf8.c_str()); }
  String value;
};

// The reported size counts the closing zero, which GetUTF8 writes as well; the last step drops it,
// so "ab" fills 3 bytes and returns 2. The string must be constructed.
std::string Utf8Of(const String& s) {
  std::string out(static_cast<size_t>(s.GetUTF8Size()), '\0');
  s.GetUTF8(out.data(), static_cast<int>(out.size()));
  out.resize(out.size() - 1);
  return out;
}

TEST(CacheStateTest, WritesFourLittleEndianBytes) {
  zent_test::TempDir dir;
  Text folder(dir.path());
  // The lengths are given explicitly because a plain literal would end at its first zero byte.
  const struct {
    CacheState state;
    std::string bytes;
  } cases[] = {
      {CACHE_STATE_CLOSED, std::string("\0\0\0\0", 4)},
      {CACHE_STATE_CHANGED, std::string("\1\0\0\0", 4)},
      {CACHE_STATE_SAVED, std::string("\2\0\0\0", 4)},
  };
  // Longer than a record, so that a write which did not truncate the file would leave a tail and
  // fail the comparison.
  dir.WriteFile("state.dat", "longer old content");
  for (const auto& c : cases) {
    ASSERT_TRUE(SetCacheState(&folder.value, c.state));
    EXPECT_EQ(zent_test::ReadFile(dir.Sub("state.dat")), c.bytes);
    EXPECT_EQ(GetCacheState(&folder.value), c.state);
  }
}

// A folder without a state file is an ordinary case: no error code, and a single line at debug
// level.
TEST(CacheStateTest, MissingStateFileMeansClosedWithoutACode) {
  zent_test::TempDir dir;
  Text folder(dir.path());
  zent_test::LogCapture log;
  Error::SetError(0);
  EXPECT_EQ(GetCacheState(&folder.value), CACHE_STATE_CLOSED);
  EXPECT_EQ(Error::GetError(), 0u);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].prio, ANDROID_LOG_DEBUG);
  EXPECT_TRUE(log.Has("GetCacheState - normal.(" + dir.Sub("state.dat") + ")", "Model_Common"));
}

// The result -1 differs from every stored state, so a caller can tell a damaged or blocked record
// from a closed cache.
TEST(CacheStateTest, UnreadableStateIsNeverClosed) {
  struct Case {
    const char* name;
    std::string message;
  };
  zent_test::TempDir dir;
  // Too short.
  dir.WriteFile("short/state.dat", std::string("\0\0", 2));
  // Cannot be opened, but is there: a link to itself.
  mkdir(dir.Sub("loop").c_str(), 0777);
  // Following the link never ends, so the open fails with ELOOP, which is 40 on Linux.
  ASSERT_EQ(symlink("state.dat", dir.Sub("loop/state.dat").c_str()), 0);
  // A folder where the file should be: opens, but cannot be read.
  mkdir(dir.Sub("folder").c_str(), 0777);
  // A directory can be opened for reading, but read then fails with EISDIR, 21.
  mkdir(dir.Sub("folder/state.dat").c_str(), 0777);
  // The short file's message stops before the number: reading fewer bytes than asked for is no
  // system error, so errno has no set value there.
  const Case cases[] = {
      {"short", "GetCacheState - Fail to read cache state file(" + dir.Sub("short/state.dat") +
                    "). errno = "},
      {"loop", "GetCacheState - Fail to open cache state file(" + dir.Sub("loop/state.dat") +
                   "). errno = 40"},
      {"folder", "GetCacheState - Fail to read cache state file(" + dir.Sub("folder/state.dat") +
                     "). errno = 21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text folder(dir.Sub(c.name));
    zent_test::LogCapture log;
    Error::SetError(0);
    EXPECT_EQ(GetCacheState(&folder.value), -1);
    EXPECT_EQ(Error::GetError(), E_IO);
    EXPECT_TRUE(log.Contains(c.message));
  }
}

TEST(CacheStateTest, BadFoldersAreRefused) {
  zent_test::TempDir dir;
  String empty;
  empty.Construct();
  String unconstructed;
  // No string, a constructed string without text, and one never constructed: the setters must
  // refuse them before building a file path.
  const String* folders[] = {nullptr, &empty, &unconstructed};
  for (const String* folder : folders) {
    Error::SetError(0);
    EXPECT_FALSE(SetCacheState(folder, CACHE_STATE_SAVED));
    EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
    Error::SetError(0);
    EXPECT_FALSE(SetReferCount(folder, 1));
    EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  }
  Error::SetError(0);
  EXPECT_EQ(GetCacheState(nullptr), -1);
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  Error::SetError(0);
  EXPECT_EQ(GetReferCount(nullptr), -1);
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
}

TEST(CacheStateTest, WriteFailuresAreReported) {
  zent_test::TempDir dir;
  // The setters do not create the folder, so the open fails with ENOENT, 2.
  Text missing(dir.Sub("missing"));
  zent_test::LogCapture log;
  Error::SetError(0);
  EXPECT_FALSE(SetCacheState(&missing.value, CACHE_STATE_SAVED));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(
      log.Has("SetCacheState - Fail to open file(" + dir.Sub("missing/state.dat") + "). errno = 2",
              "Model_Common"));
  Error::SetError(0);
  EXPECT_FALSE(SetReferCount(&missing.value, 3));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(
      log.Has("SetReferCount - Fail to open file(" + dir.Sub("missing/refer.dat") + "). errno = 2",
              "Model_Common"));

  // The records lead to a full device: opened, but the bytes never land.
  mkdir(dir.Sub("full").c_str(), 0777);
  // Writes to /dev/full fail with ENOSPC. With buffered output that may show only at the flush, so
  // a setter has to check as far as that before it reports success.
  ASSERT_EQ(symlink("/dev/full", dir.Sub("full/state.dat").c_str()), 0);
  ASSERT_EQ(symlink("/dev/full", dir.Sub("full/refer.dat").c_str()), 0);
  Text full(dir.Sub("full"));
  Error::SetError(0);
  EXPECT_FALSE(SetCacheState(&full.value, CACHE_STATE_CLOSED));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(log.Contains("SetCacheState - Fail to write file(" + dir.Sub("full/state.dat")));
  Error::SetError(0);
  EXPECT_FALSE(SetReferCount(&full.value, 1));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(log.Contains("SetReferCount - Fail to write file(" + dir.Sub("full/refer.dat")));
}

TEST(ReferCountTest, RoundTripsAndReadsShortFilesWithZeros) {
  zent_test::TempDir dir;
  Text folder(dir.path());
  ASSERT_TRUE(SetReferCount(&folder.value, 0x01020304));
  // Low byte first, as in the state record. The value has no zero byte, so a plain literal can
  // hold the expected text.
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("refer.dat")), "\x04\x03\x02\x01");
  EXPECT_EQ(GetReferCount(&folder.value), 0x01020304);
  // The count is signed, and -2 is used because -1 is also the failure result.
  ASSERT_TRUE(SetReferCount(&folder.value, -2));
  EXPECT_EQ(GetReferCount(&folder.value), -2);

  dir.WriteFile("refer.dat", "\x05\x01");
  zent_test::LogCapture log;
  Error::SetError(0);
  // The two absent high bytes count as zero: 0x05 + (0x01 << 8) = 0x0105. Unlike the state, a
  // short count still returns a value, and only the error code tells that it was cut.
  EXPECT_EQ(GetReferCount(&folder.value), 0x0105);
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(
      log.Contains("GetReferCount - Fail to read refer file(" + dir.Sub("refer.dat") + ")"));
}

TEST(ReferCountTest, MissingFileCountsZeroWithoutACode) {
  zent_test::TempDir dir;
  Text folder(dir.path());
  zent_test::LogCapture log;
  Error::SetError(0);
  EXPECT_EQ(GetReferCount(&folder.value), 0);
  EXPECT_EQ(Error::GetError(), 0u);
  ASSERT_EQ(log.Lines().size(), 1u);
  // The result is an ordinary zero without a code, yet the line is logged as an error, where a
  // missing state file logs at debug level.
  EXPECT_EQ(log.Lines()[0].prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(log.Lines()[0].text,
            "GetReferCount - Not accessible refer file(" + dir.Sub("refer.dat") + "). errno = 2");
}

// The name is eight hex digits, '@' and what follows the last slash or backslash. A path without a
// separator is kept whole, and one ending in a separator leaves nothing after the '@'.
TEST(HashedPathTest, NamesFolderByHashAndLastComponent) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"/a/b/note.vem", "253572cc@note.vem"},
      {"C:\\notes\\memo.vem", "14afc5ca@memo.vem"},
      {"plain.vem", "757d957a@plain.vem"},
      {"/sdcard/dir/", "a7c32621@"},
      {"/x/\xc3\xa9t\xc3\xa9\xe4\xb8\xad.vem", "709232a5@\xc3\xa9t\xc3\xa9\xe4\xb8\xad.vem"},
  };
  for (const Case& c : cases) {
    Text path(c.path);
    String out;
    // Old text in the output must be replaced, not added to.
    out.Construct("previous");
    ASSERT_TRUE(ZentPathToHashedPath(&path.value, &out)) << c.path;
    EXPECT_EQ(Utf8Of(out), c.expected) << c.path;
  }
}

TEST(HashedPathTest, LongComponentKeepsItsHashAndLast128Units) {
  std::string component;
  for (int i = 0; i < 150; ++i) component.push_back(static_cast<char>('a' + i % 26));
  const std::string path = "/" + std::string(48, 'd') + "/" + component;
  ASSERT_EQ(path.size(), 200u);
  Text text(path);
  String out;
  out.Construct();
  ASSERT_TRUE(ZentPathToHashedPath(&text.value, &out));
  // 150 units are 22 over the limit of 128, so the first 22 go. Eight more hex digits and three
  // dots stand in for them, which keeps long names with the same ending apart.
  EXPECT_EQ(Utf8Of(out), "319c848b@987458ab..." + component.substr(22));

  // Exactly 128 units stay whole.
  Text exact("/d/" + component.substr(0, 128));
  ASSERT_TRUE(ZentPathToHashedPath(&exact.value, &out));
  // Only the part after '@' is compared; the test leaves the hash of this path open.
  EXPECT_EQ(Utf8Of(out).substr(Utf8Of(out).find('@') + 1), component.substr(0, 128));
}

// The refusal shows only in the return value: the output keeps its text and no error code is set.
TEST(HashedPathTest, EmptyPathLeavesOutAlone) {
  String empty;
  empty.Construct();
  String out;
  out.Construct("kept");
  Error::SetError(0);
  EXPECT_FALSE(ZentPathToHashedPath(&empty, &out));
  EXPECT_FALSE(ZentPathToHashedPath(nullptr, &out));
  EXPECT_EQ(Utf8Of(out), "kept");
  EXPECT_EQ(Error::GetError(), 0u);
}

}  // namespace
}  // namespace Zent
