/*
 * Runs File through opening, reading, writing and closing on real files, then its static functions
 * that work on paths. A File takes one Construct in its life, even when the opening fails, so each
 * attempt needs a new object. Written bytes may wait in the stream's buffer, so a failed write can
 * first show in Flush or Close. Failures are checked by return value, by the code in the thread's
 * Error store, which is set to 0 beforehand, and by the captured log. The final test turns
 * engineering mode off for the process and must stay last.
 */
#include "base/File.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <functional>
#include <string>

#include "base/Error.h"
#include "base/String.h"

using Zent::Error;
using Zent::File;
using Zent::String;

namespace {

// A search that may start only at position 0 finds the prefix there or nowhere. It serves for
// lines that end in a source line number.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

TEST(FileOpen, MissingFileLogsPathInEngineeringMode) {
  zent_test::TempDir dir;
  std::string path = dir.Sub("missing.bin");
  zent_test::LogCapture log;
  File f;
  Error::SetError(0);
  EXPECT_FALSE(f.Construct(path.c_str(), "rb"));
  EXPECT_EQ(Error::GetError(), Zent::E_IO);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].tag, "ZentBase_File");
  EXPECT_EQ(lines[0].text, "OpenFile - Fail to open file(" + path + "). errno = 2");
  EXPECT_TRUE(StartsWith(lines[1].text, "@ Native Error 11 : "));
  // Constructed although not open: operations behave as on a closed file.
  EXPECT_EQ(f.GetFilePointer(), nullptr);
  // With no stream behind it, each operation returns its own failure value: 0 items from Read and
  // Write, -1 from the others.
  char c;
  EXPECT_EQ(f.Read(&c, 1, 1), 0u);
  EXPECT_EQ(f.Write(&c, 1, 1), 0u);
  EXPECT_EQ(f.Seek(0, SEEK_SET), -1);
  EXPECT_EQ(f.Tell(), -1);
  EXPECT_EQ(f.Eof(), -1);
  EXPECT_EQ(f.Error(), -1);
  // The failed opening has used up the object, so this is refused for that reason and not for the
  // missing file. A retry needs a new File.
  EXPECT_FALSE(f.Construct(path.c_str(), "rb"));
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
}

TEST(FileOpen, ArgumentChecks) {
  struct Case {
    const char* name;
    std::function<bool(File&)> open;
    unsigned long error;
    const char* message;  // null: no line of its own
  };
  // Static, so that the lambdas in the table can use it without capturing it.
  static String unconstructed;
  const Case cases[] = {
      {"null char path",
       [](File& f) { return f.Construct(static_cast<const char*>(nullptr), "rb"); }, 7, nullptr},
      {"null mode", [](File& f) { return f.Construct("/tmp/x", nullptr); }, 7, nullptr},
      {"null String",
       [](File& f) { return f.Construct(static_cast<const String*>(nullptr), "rb", false); }, 7,
       nullptr},
      {"unconstructed String", [](File& f) { return f.Construct(&unconstructed, "rb", false); }, 7,
       "OpenFile() - pathSize < 0"},
  };
  for (const auto& c : cases) {
    zent_test::LogCapture log;
    // A new object for every row: on a used one, Construct would fail with the already-constructed
    // code and hide the one under test.
    File f;
    Error::SetError(0);
    EXPECT_FALSE(c.open(f)) << c.name;
    EXPECT_EQ(Error::GetError(), c.error) << c.name;
    if (c.message) {
      // The message stands alone here, without the native error line that follows a failed
      // opening.
      ASSERT_EQ(log.Lines().size(), 1u) << c.name;
      EXPECT_EQ(log.Lines()[0].text, c.message) << c.name;
    } else {
      EXPECT_TRUE(log.Lines().empty()) << c.name;
    }
  }
}

TEST(FileIo, WriteReadSeekThroughBothForms) {
  zent_test::TempDir dir;
  String path;
  ASSERT_TRUE(path.Construct(dir.Sub("data.bin").c_str()));
  {
    File f;
    ASSERT_TRUE(f.Construct(&path, "wb"));
    EXPECT_EQ(f.Write("hello world", 1, 11), 11u);
    // The position includes bytes that are still in the buffer, so it is 11 before any flush.
    EXPECT_EQ(f.Tell(), 11);
    EXPECT_TRUE(f.Flush());
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(f.GetFilePointer(), nullptr);
    Error::SetError(0);
    // Closing is not repeatable: the second call finds no stream and records the invalid-state
    // code.
    EXPECT_FALSE(f.Close());
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_STATE);
  }
  {
    File f;
    // Append mode keeps the 11 bytes already there and puts the new one after them.
    ASSERT_TRUE(f.Construct(dir.Sub("data.bin").c_str(), "ab"));
    EXPECT_EQ(f.Write("!", 1, 1), 1u);
  }  // the destructor flushes, syncs and closes
  EXPECT_EQ(zent_test::ReadFile(dir.Sub("data.bin")), "hello world!");
  File f;
  ASSERT_TRUE(f.Construct(dir.Sub("data.bin").c_str(), "rb"));
  // One byte more than is read, all zero, so that the text is terminated for the comparison below.
  char buf[6] = {0};
  EXPECT_EQ(f.Seek(6, SEEK_SET), 0);
  EXPECT_EQ(f.Read(buf, 1, 5), 5u);
  EXPECT_STREQ(buf, "world");
  // 11 of the 12 bytes are consumed, but the end flag rises only when a read runs past the end.
  // The next read asks for 5 bytes, gets the one left and sets it.
  EXPECT_EQ(f.Eof(), 0);
  EXPECT_EQ(f.Read(buf, 1, 5), 1u);
  EXPECT_NE(f.Eof(), 0);
  // Reaching the end is not an error, so the two flags have to be told apart.
  EXPECT_EQ(f.Error(), 0);
  EXPECT_TRUE(f.Close());  // read-only: no sync, still a clean close
}

TEST(FileIo, FullDiskIsAFailureNotASave) {
  // /dev/full accepts the buffered write and fails the flush with ENOSPC.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* name;
    bool viaFlush;
  };
  for (const Case& c : {Case{"close", false}, Case{"flush", true}}) {
    zent_test::LogCapture log;
    File f;
    ASSERT_TRUE(f.Construct("/dev/full", "wb"));
    // All 4 bytes count as written because they have only reached the buffer. A caller that
    // stopped here would take the data for saved.
    EXPECT_EQ(f.Write("data", 1, 4), 4u);
    Error::SetError(0);
    EXPECT_FALSE(c.viaFlush ? f.Flush() : f.Close()) << c.name;
    EXPECT_EQ(Error::GetError(), Zent::E_IO) << c.name;
    EXPECT_TRUE(log.Contains("@ Native Error 11 : ")) << c.name;
  }
}

TEST(FileIo, KeepOpenLeavesTheDescriptorToItsOwner) {
  zent_test::TempDir dir;
  String path;
  ASSERT_TRUE(path.Construct(dir.Sub("kept.bin").c_str()));
  int fd = -1;
  {
    File f;
    ASSERT_TRUE(f.Construct(&path, "wb", true));
    // Taken while the File is alive, since the stream cannot be asked for through the object
    // afterwards.
    fd = fileno(f.GetFilePointer());
  }
  // On a closed descriptor F_GETFD fails with -1, so any other value shows that the destructor
  // left it open.
  EXPECT_NE(fcntl(fd, F_GETFD), -1);
  close(fd);
}

TEST(FilePaths, AccessUnlinkRename) {
  zent_test::TempDir dir;
  std::string a = dir.WriteFile("a.txt", "A");
  String sa, sb, empty, unconstructed;
  ASSERT_TRUE(sa.Construct(a.c_str()));
  ASSERT_TRUE(sb.Construct(dir.Sub("b.txt").c_str()));
  // Constructed without text, unlike the unconstructed one: it is a valid argument, and the
  // refusal comes from the system, with no code recorded.
  ASSERT_TRUE(empty.Construct());
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
    unsigned long error;  // 0: nothing recorded
  };
  const Case cases[] = {
      {"accessible", [&] { return File::IsAccessible(&sa, F_OK); }, 0, 0},
      {"not accessible", [&] { return File::IsAccessible(&sb, F_OK); }, -1, 0},
      {"empty String reaches access", [&] { return File::IsAccessible(&empty, F_OK); }, -1, 0},
      {"unconstructed String", [&] { return File::IsAccessible(&unconstructed, F_OK); }, -1, 7},
      {"rename", [&] { return File::Rename(&sa, &sb); }, 0, 0},
      {"renamed away", [&] { return File::IsAccessible(a.c_str(), F_OK); }, -1, 0},
      {"rename unconstructed", [&] { return File::Rename(&unconstructed, &sb); }, -1, 7},
      {"unlink", [&] { return File::Unlink(&sb); }, 0, 0},
      {"unlink again", [&] { return File::Unlink(dir.Sub("b.txt").c_str()); }, -1, 0},
      {"unlink unconstructed", [&] { return File::Unlink(&unconstructed); }, -1, 7},
  };
  // The order of the rows matters: the rename moves a.txt to b.txt, which the later rows find gone
  // from its old name, then unlink, then fail to unlink again.
  for (const auto& c : cases) {
    Error::SetError(0);
    EXPECT_EQ(c.call(), c.result) << c.name;
    EXPECT_EQ(Error::GetError(), c.error) << c.name;
  }
  struct Message {
    std::function<int()> call;
    std::string text;
  };
  const Message messages[] = {
      {[&] { return File::IsAccessible(&unconstructed, F_OK); }, "IsAccessible() - pathSize < 0"},
      {[&] { return File::Unlink(&unconstructed); }, "Unlink() - pathSize < 0"},
      {[&] { return File::Rename(&unconstructed, &sb); },
       "Rename() - pathSize < 0 : old 0, new " + std::to_string(sb.GetUTF8Size())},
      {[&] { return File::Rename(&sa, &unconstructed); },
       "Rename() - pathSize < 0 : old " + std::to_string(sa.GetUTF8Size()) + ", new 0"},
  };
  for (const auto& m : messages) {
    zent_test::LogCapture log;
    // The result is ignored because the table above has covered it; only the log counts here. The
    // files are gone by now, which does not matter, as each call is refused for its unconstructed
    // String.
    m.call();
    auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u) << m.text;
    EXPECT_EQ(lines[0].tag, "ZentBase_File") << m.text;
    EXPECT_EQ(lines[0].text, m.text);
  }
}

// Last in the file: it turns engineering mode off for the rest of the process.
TEST(FileUserMode, KeepsThePathOutOfTheLog) {
  // Comes first, so that the failed opening below already logs in user mode.
  Zent::SetBuildType(false);
  zent_test::TempDir dir;
  zent_test::LogCapture log;
  File f;
  EXPECT_FALSE(f.Construct(dir.Sub("missing").c_str(), "rb"));
  // The reason stays in the message and only the bracketed path is left out.
  EXPECT_TRUE(log.Has("OpenFile - Fail to open file. errno = 2"));
  // Looks for the temporary folder's path, so a message that gave only part of the file's path
  // would be caught too.
  EXPECT_FALSE(log.Contains(dir.path()));
}
