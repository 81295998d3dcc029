// The file byte streams: construction, ownership of the descriptor, positions, and
// the failures the archive code relies on seeing.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/Error.h"
#include "base/String.h"
#include "document/FileInputStream.h"
#include "document/FileOutputStream.h"
#include "zent_test/log_capture.h"
#include "zent_test/string_fixture.h"
#include "zent_test/temp_dir.h"

using zent_test::ReadFile;
using zent_test::TempDir;

namespace {

using zent_test::Str;

// F_GETFD only reads the descriptor's flags, so asking changes nothing, and it fails with -1 on a
// closed number. The answer is about the number alone: once another file has been given the same
// number, it counts as open again.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The pointer goes into the string's own buffer and holds only while the string lives unchanged.
// The parameter is a non-const reference, so a temporary cannot be passed and each test names its
// data first.
unsigned char* Bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

TEST(FileOutputStream, TruncatingAndOverwritingConstruct) {
  TempDir dir;
  std::string path = dir.WriteFile("f.bin", "0123456789");
  std::string ab = "ab";
  {
    Zent::FileOutputStream keep;
    // With false the old contents stay: two bytes written at position 0 replace "01" and leave
    // "23456789" behind them.
    ASSERT_TRUE(keep.Construct(Str(path).get(), false));
    EXPECT_EQ(keep.Write(Bytes(ab), 2), 2);
    EXPECT_EQ(keep.Close(), 0);
  }
  EXPECT_EQ(ReadFile(path), "ab23456789");
  {
    Zent::FileOutputStream truncate;
    // Without the second argument the file is emptied on opening, so of the ten bytes there
    // before, none follow the three written below.
    ASSERT_TRUE(truncate.Construct(Str(path).get()));
    std::string xyz = "--xyz";
    // The 2 is an offset into the buffer, not into the file: "xyz" is taken from "--xyz" and lands
    // at file position 0, so Tell gives 3 and not 5.
    EXPECT_EQ(truncate.Write(Bytes(xyz), 2, 3), 3);
    EXPECT_EQ(truncate.Tell(), 3);
  }
  EXPECT_EQ(ReadFile(path), "xyz");
}

TEST(FileOutputStream, SeekBackOverwritesWrittenBytes) {
  TempDir dir;
  std::string path = dir.Sub("f.bin");
  Zent::FileOutputStream out;
  ASSERT_TRUE(out.Construct(Str(path).get()));
  std::string data = "hello world";
  ASSERT_EQ(out.Write(Bytes(data), 11), 11);
  // Origin 0 counts from the start and 2 from the end. Writing "J" at 0 replaces the "h" and
  // leaves the position at 1; the seek to the end then brings it back to 11, as the overwrite
  // added no length.
  ASSERT_TRUE(out.Seek(0, 0));
  std::string patch = "J";
  ASSERT_EQ(out.Write(Bytes(patch), 1), 1);
  ASSERT_TRUE(out.Seek(0, 2));
  EXPECT_EQ(out.Tell(), 11);
  EXPECT_TRUE(out.Flush());
  out.Close();
  EXPECT_EQ(ReadFile(path), "Jello world");
}

TEST(FileStreams, DescriptorOwnership) {
  TempDir dir;
  std::string path = dir.WriteFile("f.bin", "data");
  int fd;
  {
    // Opened by path and never closed: the destructor closes it.
    Zent::FileOutputStream out;
    ASSERT_TRUE(out.Construct(Str(path).get(), false));
    // The number is copied out of the block because the stream is gone by the time it is checked.
    fd = out.GetFileDescriptor();
    ASSERT_TRUE(IsOpen(fd));
  }
  // This must come straight after the block: a file opened in between could receive the same
  // number and make it look open.
  EXPECT_FALSE(IsOpen(fd));
  {
    Zent::FileInputStream in;
    ASSERT_TRUE(in.Construct(Str(path).get()));
    fd = in.GetFileDescriptor();
  }
  EXPECT_FALSE(IsOpen(fd));

  // Adopted descriptors outlive the stream unless Close is called.
  int adopted = open(path.c_str(), O_RDWR);
  {
    Zent::FileOutputStream out;
    // Constructing from a number adopts a descriptor that the caller opened, and the destructor
    // then leaves it alone. The next two blocks depend on this, as they adopt the same number
    // again.
    ASSERT_TRUE(out.Construct(adopted));
    EXPECT_EQ(out.GetFileDescriptor(), adopted);
  }
  EXPECT_TRUE(IsOpen(adopted));
  {
    Zent::FileInputStream in;
    ASSERT_TRUE(in.Construct(adopted));
  }
  EXPECT_TRUE(IsOpen(adopted));
  {
    Zent::FileInputStream in;
    ASSERT_TRUE(in.Construct(adopted));
    // An explicit Close does close an adopted descriptor, which is why the test ends without a
    // close of its own.
    EXPECT_EQ(in.Close(), 0);
  }
  EXPECT_FALSE(IsOpen(adopted));
}

TEST(FileStreams, ClosedStreamTouchesNoDescriptor) {
  TempDir dir;
  std::string path = dir.WriteFile("f.bin", "data");
  Zent::FileOutputStream out;
  ASSERT_TRUE(out.Construct(Str(path).get(), false));
  int fd = out.GetFileDescriptor();
  EXPECT_EQ(out.Close(), 0);
  // Another file may now hold the same descriptor number.
  int other = open(path.c_str(), O_RDONLY);
  // POSIX open returns the lowest free number, so the one just closed comes back. This is an
  // ASSERT because the checks below prove nothing unless both numbers are equal.
  ASSERT_EQ(other, fd);
  std::string x = "x";
  EXPECT_EQ(out.Write(Bytes(x), 1), -1);
  // The code tells the two possible failures apart. A write that reached the read-only descriptor
  // would also give -1, but with E_IO.
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
  // A second Close reports -1 and must not pass the old number to the system, or it would close
  // the other file.
  EXPECT_EQ(out.Close(), -1);
  EXPECT_TRUE(IsOpen(other));
  close(other);
  EXPECT_EQ(ReadFile(path), "data");
}

TEST(FileInputStream, ReadSkipAndPositions) {
  TempDir dir;
  std::string path = dir.WriteFile("f.bin", "0123456789ABCDEFGHIJ");
  Zent::FileInputStream in;
  ASSERT_TRUE(in.Construct(Str(path).get()));
  unsigned char buffer[8] = {};
  // Four file bytes go to buffer[2] to buffer[5]; the first two bytes of the buffer are left as
  // they were.
  EXPECT_EQ(in.Read(buffer, 2, 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer) + 2, 4), "0123");
  ASSERT_TRUE(in.Seek(0, Zent::IInputStream::INPUT_STREAM_SEEK_END));
  EXPECT_EQ(in.Tell(), 20);
  ASSERT_TRUE(in.Seek(-5, Zent::IInputStream::INPUT_STREAM_SEEK_END));
  // The offset may pass the end; reading there gives 0.
  EXPECT_EQ(in.Skip(10), 10);
  EXPECT_EQ(in.Tell(), 25);
  EXPECT_EQ(in.Read(buffer, 8), 0);
  // A negative count moves back: 25 - 23 = 2, where the file holds '2'.
  EXPECT_EQ(in.Skip(-23), -23);
  EXPECT_EQ(in.Read(buffer, 1), 1);
  EXPECT_EQ(buffer[0], '2');
}

TEST(FileStreams, UnconstructedStreamsFailWith8) {
  Zent::FileOutputStream out;
  Zent::FileInputStream in;
  unsigned char b[1];
  // The error code is cleared before each call, since the same code is expected every time and one
  // left by an earlier call would pass for a new one.
  Zent::Error::SetError(0);
  EXPECT_EQ(out.Write(b, 1), -1);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
  Zent::Error::SetError(0);
  EXPECT_EQ(out.Tell(), -1);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
  Zent::Error::SetError(0);
  EXPECT_FALSE(out.Seek(0, 0));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
  Zent::Error::SetError(0);
  EXPECT_EQ(out.GetFileDescriptor(), -1);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
  Zent::Error::SetError(0);
  EXPECT_EQ(in.Read(b, 1), -1);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
  Zent::Error::SetError(0);
  EXPECT_EQ(in.Skip(1), -1);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
  Zent::Error::SetError(0);
  EXPECT_FALSE(in.Seek(0, 0));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
}

TEST(FileStreams, ConstructFailures) {
  TempDir dir;
  zent_test::LogCapture log;
  Zent::FileInputStream in;
  EXPECT_FALSE(in.Construct(static_cast<const Zent::String*>(nullptr)));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_FALSE(in.Construct(Str("").get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("Construct - (filePath == NULL || filePath->IsEmpty() == true)",
                      "Model_FileInputStream"));
  std::string missing = dir.Sub("missing");
  EXPECT_FALSE(in.Construct(Str(missing).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  // Error 2 is ENOENT: the folder exists but the file does not, and an input stream does not
  // create it.
  EXPECT_TRUE(log.Has("Construct - Fail to open file(" + missing + "). errno = 2",
                      "Model_FileInputStream"));
  // A failed Construct leaves the stream unconstructed and free to try again.
  EXPECT_EQ(in.GetFileDescriptor(), -1);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
  std::string present = dir.WriteFile("present", "x");
  ASSERT_TRUE(in.Construct(Str(present).get()));
  // Dropping the lines of the earlier failures lets the empty log below speak for the second
  // Construct alone.
  log.Clear();
  EXPECT_FALSE(in.Construct(Str(present).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
  // The path form records the code without a line.
  EXPECT_TRUE(log.Lines().empty());

  Zent::FileOutputStream out;
  EXPECT_FALSE(out.Construct(static_cast<const Zent::String*>(nullptr)));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  // A missing parent folder, and an empty path.
  EXPECT_FALSE(out.Construct(Str(dir.Sub("no/such/file")).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  // Unlike the input stream, the output stream does not refuse an empty path as an argument; the
  // attempt to open it fails, hence E_IO instead of E_INVALID_ARG.
  EXPECT_FALSE(out.Construct(Str("").get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  EXPECT_TRUE(log.Contains("Construct - Fail to open file("));
  EXPECT_EQ(out.GetFileDescriptor(), -1);
}

TEST(FileStreams, SeekAndSkipFailuresAreReported) {
  TempDir dir;
  std::string path = dir.WriteFile("f.bin", "0123456789");
  Zent::FileOutputStream out;
  Zent::FileInputStream in;
  // Both streams open the same file separately, so each has its own descriptor and its own
  // position.
  ASSERT_TRUE(out.Construct(Str(path).get(), false));
  ASSERT_TRUE(in.Construct(Str(path).get()));
  const std::string einval = std::to_string(EINVAL);
  // The function returns true when the call failed, which gives the loop one check for both the
  // bool of Seek and the -1 of Skip. Its lambdas capture nothing, as a plain function pointer
  // requires, so the streams come in as arguments.
  struct Case {
    const char* what;
    bool (*fails)(Zent::FileOutputStream* out, Zent::FileInputStream* in);
    const char* tag;
    std::string text;
  };
  // An origin the system does not know, a position before the start.
  const Case cases[] = {
      {"output seek",
       [](Zent::FileOutputStream* o, Zent::FileInputStream*) { return !o->Seek(0, 7); },
       "FileOutputStream", "Seek - Seek failure. errno = " + einval},
      {"input seek",
       [](Zent::FileOutputStream*, Zent::FileInputStream* i) {
         return !i->Seek(-1, Zent::IInputStream::INPUT_STREAM_SEEK_SET);
       },
       "Model_FileInputStream", "Seek - Seek failure. errno = " + einval},
      {"input skip",
       [](Zent::FileOutputStream*, Zent::FileInputStream* i) { return i->Skip(-100) == -1; },
       "Model_FileInputStream", "Skip - Skip failure. errno = " + einval},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case keeps a line logged by an earlier case from satisfying this one.
    zent_test::LogCapture log;
    Zent::Error::SetError(0);
    EXPECT_TRUE(c.fails(&out, &in));
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
    EXPECT_TRUE(log.Has(c.text, c.tag));
  }
  // Nothing moved.
  EXPECT_EQ(in.Tell(), 0);
  EXPECT_EQ(out.Tell(), 0);
  out.Close();
  in.Close();
}

TEST(FileOutputStream, WriteFailureIsReported) {
  TempDir dir;
  std::string path = dir.WriteFile("f.bin", "data");
  int readOnly = open(path.c_str(), O_RDONLY);
  zent_test::LogCapture log;
  Zent::FileOutputStream out;
  // Adopting succeeds although the descriptor is read-only; the mismatch first shows when Write
  // gets EBADF.
  ASSERT_TRUE(out.Construct(readOnly));
  std::string x = "x";
  EXPECT_EQ(out.Write(Bytes(x), 1), -1);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  EXPECT_TRUE(
      log.Has("Write - Write failure. errno = " + std::to_string(EBADF), "FileOutputStream"));
  // A null buffer and a negative length are told apart from a failed write by their code: on this
  // descriptor a real attempt would give E_IO.
  EXPECT_EQ(out.Write(nullptr, 1), -1);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_EQ(out.Write(Bytes(x), -1), -1);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  out.Close();
}

}  // namespace
