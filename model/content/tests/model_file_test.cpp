/*
 * Checks the single-file helpers against real files: open, resize, sync, flush, delete and copy,
 * judged by the bytes on disk, the Error code and the log. The copy has two overloads, one for
 * char paths and one for String paths, which log under different names, ZentCopyFile1 and
 * ZentCopyFile2, so both are tried. Text wraps a path for the String overloads, and ThreeBlocks
 * supplies content long enough to show a wrong block loop. As the Error code persists between
 * calls, it is set to 0 before a call whose code is checked.
 */
#include <android/log.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <string>

#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"
#include "content/ModelFile.h"

namespace Zent {
namespace {

struct Text {
  explicit Text(const std::string& utf8) { value.Construct(utf8.c_str()); }
  String value;
};

using zent_test::Exists;

// Bytes that show a block boundary being crossed: 8192 * 2 + 17, no two blocks alike.
std::string ThreeBlocks() {
  std::string bytes;
  // Since 256 divides 8192, i * 7 alone would give the same bytes in every block; i / 8192 shifts
  // each block by one, so bytes 0, 8192 and 16384 are 0, 1 and 2. The 17 extra bytes make the last
  // block a short one.
  for (int i = 0; i < 8192 * 2 + 17; ++i)
    bytes.push_back(static_cast<char>((i * 7 + i / 8192) & 0xFF));
  return bytes;
}

TEST(ModelFileTest, LastEditTimeIsTheAccessTimeInMicroseconds) {
  zent_test::TempDir dir;
  std::string path = dir.WriteFile("f", "x");
  // The first entry is the access time, the second the modification time; they differ so that
  // reading the wrong one fails. 1700000000 s and 123456789 ns give 1700000000123456 microseconds,
  // with the last 789 ns cut off.
  const struct timespec times[2] = {{1700000000, 123456789}, {1600000000, 987654321}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(LastEditTime(&status), INT64_C(1700000000123456));
  EXPECT_EQ(LastEditTime(nullptr), 0);
}

TEST(ModelFileTest, AccessFlagsAndOpenFile) {
  EXPECT_EQ(CreateAccessFlag(true), O_WRONLY | O_CREAT);
  // On Linux O_WRONLY is 1 and O_CREAT is 64. O_TRUNC is not among the flags, so opening an
  // existing file this way keeps its content.
  EXPECT_EQ(CreateAccessFlag(true), 65);
  EXPECT_EQ(CreateAccessFlag(false), 0);

  zent_test::TempDir dir;
  Text path(dir.Sub("made.bin"));
  int fd = OpenFile(&path.value, CreateAccessFlag(true), 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "abcdef", 6), 6);
  EXPECT_EQ(ChangeFileSize(fd, 2), 0);
  EXPECT_EQ(SyncFile(fd), 0);
  close(fd);
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("made.bin")), "ab");

  fd = OpenFile(&path.value);  // read-write
  ASSERT_GE(fd, 0);
  // The file opens at offset 0 and is not truncated, so Z replaces only the a of "ab".
  EXPECT_EQ(write(fd, "Z", 1), 1);
  close(fd);
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("made.bin")), "Zb");

  Error::SetError(0);
  String unconstructed;
  EXPECT_EQ(OpenFile(&unconstructed), -1);
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  Error::SetError(0);
  EXPECT_EQ(OpenFile(nullptr), -1);
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  Text missing(dir.Sub("no/such"));
  EXPECT_EQ(OpenFile(&missing.value), -1);
  EXPECT_EQ(SyncFileSystem(), 0);
}

TEST(ModelFileTest, FlushFileWritesThroughTheStream) {
  zent_test::TempDir dir;
  File file;
  ASSERT_TRUE(file.Construct(dir.Sub("f").c_str(), "wb"));
  ASSERT_EQ(file.Write("abc", 1, 3), 3u);
  FlushFile(&file);
  // The stream is still open, so bytes found on disk come from the flush and not from closing the
  // file.
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("f")), "abc");
  // The casts choose the overload; a bare nullptr would fit both.
  FlushFile(static_cast<File*>(nullptr));
  FlushFile(static_cast<FILE*>(nullptr));
}

TEST(ModelFileTest, DeleteFileLogsWhatHappened) {
  zent_test::TempDir dir;
  Text path(dir.WriteFile("gone", "x"));
  zent_test::LogCapture log;
  ZentDeleteFile(&path.value);
  EXPECT_FALSE(Exists(dir.Sub("gone")));
  EXPECT_TRUE(log.Has("ZentDeleteFile - Delete file[" + dir.Sub("gone") + "].", "Model_Common"));
  ZentDeleteFile(&path.value);
  EXPECT_TRUE(log.Has("ZentDeleteFile - Fail to delete file[" + dir.Sub("gone") + "]. errno = 2",
                      "Model_Common"));
  // A failed delete is logged at debug priority too, like a successful one.
  for (const auto& line : log.Lines()) EXPECT_EQ(line.prio, ANDROID_LOG_DEBUG);

  log.Clear();
  ZentDeleteFile(nullptr);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(ModelFileTest, CopyFileCopiesEveryBlockInBothForms) {
  zent_test::TempDir dir;
  const std::string bytes = ThreeBlocks();
  dir.WriteFile("src", bytes);
  dir.WriteFile("old", std::string(40000, 'o'));  // longer than the source: truncated

  ASSERT_TRUE(ZentCopyFile(dir.Sub("old").c_str(), dir.Sub("src").c_str()));
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("old")), bytes);

  Text dest(dir.Sub("copy2"));
  Text src(dir.Sub("src"));
  ASSERT_TRUE(ZentCopyFile(&dest.value, &src.value));
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("copy2")), bytes);

  // An empty source has no block to write, but the destination file must still appear.
  dir.WriteFile("empty", "");
  ASSERT_TRUE(ZentCopyFile(dir.Sub("copy3").c_str(), dir.Sub("empty").c_str()));
  EXPECT_TRUE(Exists(dir.Sub("copy3")));
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("copy3")), "");
}

TEST(ModelFileTest, CopyFileOntoItselfTouchesNothing) {
  zent_test::TempDir dir;
  Text same(dir.WriteFile("f", "keep"));
  // Opening the destination for writing truncates it, which here would empty the source before it
  // is read; equal paths must be caught first.
  EXPECT_TRUE(ZentCopyFile(&same.value, &same.value));
  EXPECT_TRUE(ZentCopyFile(dir.Sub("f").c_str(), dir.Sub("f").c_str()));
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("f")), "keep");
  // Same path for a missing file: true without creating it.
  EXPECT_TRUE(ZentCopyFile(dir.Sub("none").c_str(), dir.Sub("none").c_str()));
  EXPECT_FALSE(Exists(dir.Sub("none")));
}

TEST(ModelFileTest, CopyFileFailuresNameTheFile) {
  zent_test::TempDir dir;
  dir.WriteFile("src", "data");
  const std::string missing = dir.Sub("missing");
  const std::string badDest = dir.Sub("no/dir/dest");
  struct Case {
    bool stringForm;
    std::string dest;
    std::string src;
    std::string message;
  } cases[] = {
      {false, dir.Sub("d"), missing,
       "ZentCopyFile1 - Source File not opened!!! [" + missing + "], errno[2]"},
      {false, badDest, dir.Sub("src"),
       "ZentCopyFile1 - Destination File not opened!!! [" + badDest + "], errno[2]"},
      {true, dir.Sub("d"), missing,
       "ZentCopyFile2 - Source File not opened!!! [" + missing + "], errno[2]"},
      {true, badDest, dir.Sub("src"),
       "ZentCopyFile2 - Destination File not opened!!! [" + badDest + "], errno[2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    zent_test::LogCapture log;
    Error::SetError(0);
    bool result;
    if (c.stringForm) {
      Text dest(c.dest);
      Text src(c.src);
      result = ZentCopyFile(&dest.value, &src.value);
    } else {
      result = ZentCopyFile(c.dest.c_str(), c.src.c_str());
    }
    EXPECT_FALSE(result);
    EXPECT_EQ(Error::GetError(), E_IO);
    EXPECT_TRUE(log.Has(c.message, "Model_Common"));
  }
  // Both missing-source cases named d as destination: a failure to open the source must leave no
  // empty file behind.
  EXPECT_FALSE(Exists(dir.Sub("d")));
}

TEST(ModelFileTest, CopyThatCannotReachTheDiskFails) {
  // A destination on a full device: the writes are buffered, the flush fails.
  zent_test::TempDir dir;
  dir.WriteFile("src", ThreeBlocks());
  ASSERT_EQ(symlink("/dev/full", dir.Sub("full").c_str()), 0);
  zent_test::LogCapture log;

  Error::SetError(0);
  // Success may only be reported after the flush, since a copy that checked just its buffered
  // writes would return true here.
  EXPECT_FALSE(ZentCopyFile(dir.Sub("full").c_str(), dir.Sub("src").c_str()));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(log.Contains("ZentCopyFile1 - Fail to copy file [" + dir.Sub("full") + "]"));

  Text dest(dir.Sub("full"));
  Text src(dir.Sub("src"));
  Error::SetError(0);
  EXPECT_FALSE(ZentCopyFile(&dest.value, &src.value));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_TRUE(log.Contains("ZentCopyFile2 - Fail to copy file [" + dir.Sub("full") + "]"));
}

TEST(ModelFileTest, CopyRefusesMissingPaths) {
  Error::SetError(0);
  EXPECT_FALSE(ZentCopyFile(static_cast<const char*>(nullptr), "x"));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  String unconstructed;
  Text x("x");
  Error::SetError(0);
  EXPECT_FALSE(ZentCopyFile(&unconstructed, &x.value));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
}

}  // namespace
}  // namespace Zent
