// The stream zip reader: walking, locating and reading members of archives written
// by Python's zipfile, Info-ZIP and our writer, passwords, and damaged records.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/String.h"
#include "document/NoteZip.h"
#include "document/StreamUnzip.h"
#include "unzip_fixtures.h"
#include "zent_test/log_capture.h"
#include "zent_test/string_fixture.h"
#include "zent_test/temp_dir.h"
#include "zip_inspect.h"

using unzip_test::MemoryStream;
using zent_test::ZipMember;
using zent_test::ReadFile;
using zent_test::TempDir;

namespace {

// Closes the archive when a test ends, also when an ASSERT leaves it early. The tests declare the
// stream before the archive, so the archive is destroyed first and its stream is still alive
// during the close. A unique_ptr does not call its deleter on null, so a failed open needs no
// extra care.
struct Closer {
  void operator()(zent_stream_unz_archive* a) const { Stream_unzClose(a); }
};
using Archive = std::unique_ptr<zent_stream_unz_archive, Closer>;

// Makes the same bytes for the same size and seed on each run. Every seventh byte, from index 0,
// comes from a generator that wraps in 32 bits; the others cycle through 'a' to 'm', so index 1 is
// 'b' and index 13 is 'a' again. The data thus compress, but not down to nearly nothing, and
// different seeds give different contents.
std::string Pattern(size_t size, int seed) {
  std::string s(size, '\0');
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>((i % 7 == 0) ? (x >> 16) : 'a' + (i % 13));
  }
  return s;
}

std::string CurrentName(Stream_unzFile a) {
  char name[256];
  stream_unz_file_info info;
  // An error becomes a name that no member has, so the caller's comparison fails and shows it.
  if (Stream_unzGetCurrentFileInfo(a, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != 0)
    return "<error>";
  return name;
}

// Reads the open member to its end; the last read's result in *status.
std::string ReadAll(Stream_unzFile a, int* status, unsigned chunk = 1000) {
  std::string out;
  std::vector<char> buffer(chunk);
  for (;;) {
    int n = Stream_unzReadCurrentFile(a, buffer.data(), chunk);
    *status = n;
    // 0 means the end of the member and a negative number an error. Either way the bytes read so
    // far are returned, so a caller has to look at the status to tell a whole member from a broken
    // one.
    if (n <= 0) return out;
    out.append(buffer.data(), static_cast<size_t>(n));
  }
}

// Overwrites two bytes in place, low byte first as zip records store their numbers. Nothing moves,
// so offsets taken from the undamaged archive stay valid.
void PutU16(std::string* b, size_t at, uint16_t v) {
  (*b)[at] = static_cast<char>(v & 0xFF);
  (*b)[at + 1] = static_cast<char>(v >> 8);
}
// Writes the low half first: 0x12345678 ends up as the bytes 78 56 34 12.
void PutU32(std::string* b, size_t at, uint32_t v) {
  PutU16(b, at, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

// Gives each test a fresh four-member archive, held in memory: a deflated file, a folder, a stored
// file and an empty file marked as deflated. The tests compare against entries_, so its order must
// stay the order in the archive.
class StreamUnzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entries_ = {{"first.txt", Pattern(20000, 1), true},
                {"folder/", "", false},
                {"folder/second.bin", Pattern(3000, 2), false},
                {"empty.txt", "", true}};
    std::string path = zent_test::MakePyZip(dir_, "py.zip", entries_, "the comment");
    // A failed ASSERT here also keeps the test body from running on an empty archive; the log of
    // the Python run is shown as the reason.
    ASSERT_FALSE(path.empty()) << ReadFile(dir_.Sub("pyzip.log"));
    bytes_ = ReadFile(path);
  }

  TempDir dir_;
  std::vector<ZipMember> entries_;
  std::string bytes_;
};

TEST_F(StreamUnzipTest, WalksAndReadsEveryMemberThroughShortReads) {
  // With short reads, a record or a block of data arrives in several pieces, so the reader has to
  // go on reading until it has all of it.
  MemoryStream stream(bytes_, 7);
  Archive a(Stream_unzOpen2(&stream));
  ASSERT_NE(a, nullptr);
  stream_unz_global_info global;
  ASSERT_EQ(Stream_unzGetGlobalInfo(a.get(), &global), 0);
  EXPECT_EQ(global.number_entry, entries_.size());
  char comment[64];
  // The result is the length of the comment, 11 characters, without the terminating zero.
  EXPECT_EQ(Stream_unzGetGlobalComment(a.get(), comment, sizeof(comment)), 11);
  EXPECT_STREQ(comment, "the comment");

  ASSERT_EQ(Stream_unzGoToFirstFile(a.get()), 0);
  for (size_t i = 0; i < entries_.size(); ++i) {
    SCOPED_TRACE(entries_[i].name);
    EXPECT_EQ(CurrentName(a.get()), entries_[i].name);
    stream_unz_file_info info;
    ASSERT_EQ(Stream_unzGetCurrentFileInfo(a.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(info.uncompressed_size, entries_[i].data.size());
    EXPECT_EQ(info.tmu_date.tm_year, 2020);
    // Months count from 0, so 4 is May, while the year is the full number and not an offset from
    // 1900. Zip times have steps of two seconds, which is why the expected second is even.
    EXPECT_EQ(info.tmu_date.tm_mon, 4);
    EXPECT_EQ(info.tmu_date.tm_mday, 17);
    EXPECT_EQ(info.tmu_date.tm_hour, 10);
    EXPECT_EQ(info.tmu_date.tm_min, 30);
    EXPECT_EQ(info.tmu_date.tm_sec, 20);
    int method = -1;
    ASSERT_EQ(Stream_unzOpenCurrentFile3(a.get(), &method, nullptr, 0, nullptr), 0);
    // Method 8 is deflate and 0 is stored.
    EXPECT_EQ(method, entries_[i].deflate ? 8 : 0);
    int status = 0;
    // 777 divides neither 20000 nor 3000, so the last read of each is a partial one: 20000 bytes
    // take 25 full reads and one of 575.
    EXPECT_EQ(ReadAll(a.get(), &status, 777), entries_[i].data);
    EXPECT_EQ(status, 0);
    // The close also reports a wrong CRC, so a 0 here vouches for the contents once they have been
    // read to the end.
    EXPECT_EQ(Stream_unzCloseCurrentFile(a.get()), 0);
    // Stepping past the last member gives -100, the end of the list, which is not a damaged
    // archive.
    EXPECT_EQ(Stream_unzGoToNextFile(a.get()), i + 1 < entries_.size() ? 0 : -100);
  }
}

TEST_F(StreamUnzipTest, LocatesByExactOrFoldedNameAndKeepsThePlaceWhenMissing) {
  MemoryStream stream(bytes_);
  Archive a(Stream_unzOpen2(&stream));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(Stream_unzLocateFile(a.get(), "folder/second.bin", 0), 0);
  EXPECT_EQ(CurrentName(a.get()), "folder/second.bin");
  // Modes 0 and 1 compare exactly and 2 ignores case. A name that is not found gives -100, and the
  // current member stays the one located before.
  EXPECT_EQ(Stream_unzLocateFile(a.get(), "FIRST.TXT", 0), -100);
  EXPECT_EQ(Stream_unzLocateFile(a.get(), "FIRST.TXT", 1), -100);
  EXPECT_EQ(CurrentName(a.get()), "folder/second.bin");
  // The current member is the third one here and the match is the first, so the search has to
  // cover the whole archive and not just what follows.
  EXPECT_EQ(Stream_unzLocateFile(a.get(), "FIRST.TXT", 2), 0);
  EXPECT_EQ(CurrentName(a.get()), "first.txt");
  // A name of 256 characters is refused as a bad argument, -102, the same as null, and not
  // reported as missing.
  EXPECT_EQ(Stream_unzLocateFile(a.get(), std::string(256, 'x').c_str(), 0), -102);
  EXPECT_EQ(Stream_unzLocateFile(a.get(), nullptr, 0), -102);

  EXPECT_EQ(Stream_unzStringFileNameCompare("Abc", "aBC", 2), 0);
  EXPECT_NE(Stream_unzStringFileNameCompare("Abc", "aBC", 0), 0);
  EXPECT_LT(Stream_unzStringFileNameCompare("a", "b", 1), 0);
}

TEST_F(StreamUnzipTest, ReadsAnArchiveBetweenOtherBytes) {
  // The offsets stored in the archive count from its own start, so the reader has to add the 5000
  // bytes in front: the first member, stored as offset 0, really begins at 5000. The 300 bytes
  // behind mean that the end record has to be searched for, as it and its comment do not reach the
  // end of the stream.
  std::string framed = std::string(5000, 'P') + bytes_ + std::string(300, 'T');
  MemoryStream stream(framed);
  Archive a(Stream_unzOpen2(&stream));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(Stream_unzLocateFile(a.get(), "first.txt", 0), 0);
  ASSERT_EQ(Stream_unzOpenCurrentFile3(a.get(), nullptr, nullptr, 0, nullptr), 0);
  int status = 0;
  EXPECT_EQ(ReadAll(a.get(), &status), entries_[0].data);
  EXPECT_EQ(Stream_unzCloseCurrentFile(a.get()), 0);
}

TEST_F(StreamUnzipTest, RawReadHandsOutTheStoredDeflateData) {
  MemoryStream stream(bytes_);
  Archive a(Stream_unzOpen2(&stream));
  ASSERT_NE(a, nullptr);
  stream_unz_file_info info;
  // A freshly opened archive already stands on its first member, so no call to go there is needed.
  ASSERT_EQ(Stream_unzGetCurrentFileInfo(a.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0), 0);
  // The 1 asks for the raw data: the reads below hand out the compressed bytes as they are stored,
  // and their count is the compressed size.
  ASSERT_EQ(Stream_unzOpenCurrentFile3(a.get(), nullptr, nullptr, 1, nullptr), 0);
  int status = 0;
  std::string raw = ReadAll(a.get(), &status);
  ASSERT_EQ(raw.size(), info.compressed_size);
  EXPECT_EQ(Stream_unzCloseCurrentFile(a.get()), 0);

  std::string inflated(entries_[0].data.size(), '\0');
  // zlib requires the allocator fields and the input fields to be set before inflateInit2; zeroed,
  // they select its own allocator.
  z_stream zs{};
  // Negative window bits mean bare deflate data, without the zlib header and checksum, which is
  // how zip members hold them.
  ASSERT_EQ(inflateInit2(&zs, -MAX_WBITS), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(raw.data());
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = reinterpret_cast<Bytef*>(inflated.data());
  zs.avail_out = static_cast<uInt>(inflated.size());
  // The output buffer has exactly the size of the contents, so a single call must reach the end of
  // the stream.
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  inflateEnd(&zs);
  EXPECT_EQ(inflated, entries_[0].data);
}

using zent_test::Str;

TEST(StreamUnzipPassword, TestsTheCheckBytesOfOurWriterAndOfInfoZip) {
  TempDir dir;
  std::string note = Pattern(40000, 3), cover = Pattern(900, 4);
  dir.WriteFile("src/note.note", note);
  dir.WriteFile("src/cover.jpg", cover);
  std::string ours = dir.Sub("ours.vem");
  ASSERT_TRUE(
      Zent::NoteZip::Zip(Str(dir.Sub("src")).get(), Str(ours).get(), "pw", Str("cover.jpg").get()));
  std::string infoZip = zent_test::MakeInfoZip(dir, dir.Sub("src"), "info.zip", {"note.note"}, {.password = "pw"});
  ASSERT_FALSE(infoZip.empty()) << ReadFile(dir.Sub("zip.log"));

  for (const std::string& path : {ours, infoZip}) {
    SCOPED_TRACE(path);
    MemoryStream stream(ReadFile(path));
    Archive a(Stream_unzOpen2(&stream));
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(Stream_unzLocateFile(a.get(), "note.note", 0), 0);
    stream_unz_file_info info;
    ASSERT_EQ(Stream_unzGetCurrentFileInfo(a.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    // Bit 0 of the flags marks an encrypted member.
    EXPECT_EQ(info.flag & 1, 1u);
    // A wrong password matches the check bytes by chance now and then (one in 256
    // where only the time's byte checks); its data then fail to read.
    for (const char* wrong : {"pW", "", "pw "}) {
      int opened = Stream_unzOpenCurrentFile3(a.get(), nullptr, nullptr, 0, wrong);
      if (opened == 0) {
        int status = 0;
        std::string data = ReadAll(a.get(), &status);
        // The close stands first so that it always runs; with the status first, a failed read
        // would skip it and leave the member open for the next round.
        EXPECT_TRUE(Stream_unzCloseCurrentFile(a.get()) != 0 || status != 0) << wrong;
      } else {
        EXPECT_EQ(opened, -106) << wrong;
      }
    }
    int level = 0;
    // The right password has to work after the failed attempts, so nothing of them may remain in
    // the reader.
    ASSERT_EQ(Stream_unzOpenCurrentFile3(a.get(), nullptr, &level, 0, "pw"), 0);
    int status = 0;
    EXPECT_EQ(ReadAll(a.get(), &status, 4096), note);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Stream_unzCloseCurrentFile(a.get()), 0);
    if (path == ours) {
      EXPECT_EQ(level, 1);
      // The cover stayed plain.
      ASSERT_EQ(Stream_unzLocateFile(a.get(), "cover.jpg", 0), 0);
      // Opened without a password in an archive that also has an encrypted member: encryption is
      // decided member by member.
      ASSERT_EQ(Stream_unzOpenCurrentFile3(a.get(), nullptr, nullptr, 0, nullptr), 0);
      EXPECT_EQ(ReadAll(a.get(), &status), cover);
      EXPECT_EQ(Stream_unzCloseCurrentFile(a.get()), 0);
    }
  }
}

TEST(StreamUnzipPassword, AChangedCheckByteIsAWrongPassword) {
  TempDir dir;
  dir.WriteFile("src/note.note", Pattern(3000, 7));
  std::string path = dir.Sub("ours.vem");
  ASSERT_TRUE(Zent::NoteZip::Zip(Str(dir.Sub("src")).get(), Str(path).get(), "pw", nullptr));
  std::string bytes = ReadFile(path);
  zip_inspect::Archive parsed = zip_inspect::Parse(bytes);
  ASSERT_TRUE(parsed.ok);
  // Bit 0, encrypted, must be set, and bit 3, which puts the CRC and sizes after the data, must be
  // clear. In that case the check bytes come from the CRC, which is known before the data.
  ASSERT_EQ(parsed.members[0].flags & 9, 1);
  // An encrypted member starts with a 12-byte header whose last two bytes, 10 and 11, are the
  // check bytes. Each is damaged in turn, so a reader that compares only the last one would fail
  // for 10.
  for (size_t at : {size_t{10}, size_t{11}}) {
    SCOPED_TRACE(at);
    std::string damaged = bytes;
    // Flipping one bit of the encrypted byte flips the same bit once decrypted, so the mismatch is
    // certain and does not depend on chance as a wrong password does.
    damaged[parsed.members[0].dataOffset + at] ^= 0x01;
    MemoryStream stream(damaged);
    Archive a(Stream_unzOpen2(&stream));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Stream_unzOpenCurrentFile3(a.get(), nullptr, nullptr, 0, "pw"), -106);
  }
}

// Damaged archives: each case changes the bytes of a good two-member archive and
// tells where the reader must refuse it.
enum class Stage { Open, Next, OpenMember, Read, Close };
struct DamageCase {
  const char* what;
  // Gets a copy of the good bytes and the layout parsed from them before any change. It may edit
  // the copy in place, shorten it or replace it.
  std::function<void(std::string*, const zip_inspect::Archive&)> damage;
  Stage stage;
  int result;  // at that stage (Open: the recorded error code)
};

TEST(StreamUnzipDamage, RefusesDamagedRecordsWhereTheyAreRead) {
  TempDir dir;
  std::vector<ZipMember> entries = {{std::string(60, 'a') + ".txt", Pattern(5000, 5), true},
                                  {std::string(60, 'b') + ".bin", Pattern(700, 6), false}};
  std::string path = zent_test::MakePyZip(dir, "good.zip", entries);
  ASSERT_FALSE(path.empty());
  const std::string good = ReadFile(path);
  const zip_inspect::Archive parsed = zip_inspect::Parse(good);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  const size_t end = parsed.endOffset, central = parsed.centralOffset;
  // A central record is 46 fixed bytes and the name, so the second one starts 46 + 64 = 110 bytes
  // after the first. This holds as long as the first has neither an extra field nor a comment.
  const size_t central2 = central + 46 + entries[0].name.size();

  using A = const zip_inspect::Archive&;
  const std::vector<DamageCase> cases = {
      {"not an archive", [](std::string* b, A) { *b = std::string(400, 'x'); }, Stage::Open, 13},
      {"empty stream", [](std::string* b, A) { b->clear(); }, Stage::Open, 13},
      {"cut in the middle", [](std::string* b, A) { b->resize(b->size() / 2); }, Stage::Open, 13},
      {"disk number", [=](std::string* b, A) { PutU16(b, end + 4, 1); }, Stage::Open, 13},
      {"entry counts differ", [=](std::string* b, A) { PutU16(b, end + 8, 1); }, Stage::Open, 13},
      {"directory past the record",
       [=](std::string* b, A) { PutU32(b, end + 12, static_cast<uint32_t>(end + 100)); },
       Stage::Open, 13},
      {"first central signature", [=](std::string* b, A) { (*b)[central] = 'Q'; }, Stage::Open, 13},
      {"first local offset inside the directory",
       [=](std::string* b, A) { PutU32(b, central + 42, static_cast<uint32_t>(central)); },
       Stage::Open, 13},
      {"more entries than the directory holds",
       [=](std::string* b, A) {
         // Both counts are raised, because counts that differ are refused at opening. The reader
         // then steps to the second member and fails only when it looks for a third.
         PutU16(b, end + 8, 3);
         PutU16(b, end + 10, 3);
       },
       Stage::Next, -103},
      {"second name runs past the directory",
       [=](std::string* b, A) { PutU16(b, central2 + 28, 0xFFFF); }, Stage::Next, -103},
      {"second central signature", [=](std::string* b, A) { (*b)[central2 + 1] = 'Q'; },
       Stage::Next, -103},
      {"local signature", [](std::string* b, A) { (*b)[0] = 'Q'; }, Stage::OpenMember, -103},
      {"local method differs", [](std::string* b, A) { PutU16(b, 8, 0); }, Stage::OpenMember, -103},
      {"local name length differs", [](std::string* b, A) { PutU16(b, 26, 3); }, Stage::OpenMember,
       -103},
      {"local CRC differs", [](std::string* b, A) { PutU32(b, 14, 1); }, Stage::OpenMember, -103},
      {"unknown method",
       [=](std::string* b, A) {
         // The method is changed in the local and in the central record, so that the two still
         // agree and it is the method itself that gets refused.
         PutU16(b, 8, 12);
         PutU16(b, central + 10, 12);
       },
       Stage::OpenMember, -103},
      {"data run into the directory",
       [=](std::string* b, A) {
         // The compressed size stands at 18 in the local record and at 20 in the central one; both
         // change, as a difference between them would be refused for another reason.
         PutU32(b, 18, 0x7FFFFFF0);
         PutU32(b, central + 20, 0x7FFFFFF0);
       },
       Stage::OpenMember, -103},
      {"damaged deflate data",
       [](std::string* b, A a) {
         // Leaves the first two bytes of the data alone and spoils the next 40. The records stay
         // intact, so the member opens and the error appears only while inflating.
         for (size_t i = 0; i < 40; ++i) (*b)[a.members[0].dataOffset + 2 + i] = '\xFF';
       },
       Stage::Read, Z_DATA_ERROR},
      {"deflate data cut short",
       [=](std::string* b, A a) {
         uint32_t half = a.members[0].compressedSize / 2;
         // The member claims less of its deflate data than it has.
         PutU32(b, 18, half);
         PutU32(b, central + 20, half);
       },
       Stage::Read, Z_DATA_ERROR},
      {"wrong CRC",
       [=](std::string* b, A) {
         // The records agree on the false CRC, so opening and reading succeed. Only the comparison
         // with the CRC of the data, made at the close, can find it.
         PutU32(b, 14, 0x12345678);
         PutU32(b, central + 16, 0x12345678);
       },
       Stage::Close, -105},
  };

  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(&bytes, parsed);
    MemoryStream stream(bytes);
    zent_test::LogCapture log;
    // Reset for each case, so that a code left by the case before cannot pass for this one's.
    Zent::Error::SetError(0);
    Archive a(Stream_unzOpen2(&stream));
    if (c.stage == Stage::Open) {
      EXPECT_EQ(a, nullptr);
      EXPECT_EQ(Zent::Error::GetError(), static_cast<unsigned long>(c.result));
      EXPECT_TRUE(log.Contains("Stream_unzOpen2 - "));
      continue;
    }
    ASSERT_NE(a, nullptr);
    if (c.stage == Stage::Next) {
      int err = 0;
      // The bound of 4 is more than the damaged archives need, and it keeps a reader that never
      // reports an error from looping forever.
      for (int i = 0; i < 4 && err == 0; ++i) err = Stream_unzGoToNextFile(a.get());
      EXPECT_EQ(err, c.result);
      // After the failure there is no current member to go on from, so the next step reports the
      // end of the list and not the damage again.
      EXPECT_EQ(Stream_unzGoToNextFile(a.get()), -100);
      continue;
    }
    int opened = Stream_unzOpenCurrentFile3(a.get(), nullptr, nullptr, 0, nullptr);
    if (c.stage == Stage::OpenMember) {
      EXPECT_EQ(opened, c.result);
      // A failed open must leave no member open, so a read is refused as a bad call. The variable
      // merely serves as a one-byte buffer.
      EXPECT_EQ(Stream_unzReadCurrentFile(a.get(), &opened, 1), -102);
      continue;
    }
    ASSERT_EQ(opened, 0);
    int status = 0;
    ReadAll(a.get(), &status);
    if (c.stage == Stage::Read) {
      EXPECT_EQ(status, c.result);
      // The result is ignored, because the data were not read to their end and the error has been
      // checked already.
      Stream_unzCloseCurrentFile(a.get());
      continue;
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Stream_unzCloseCurrentFile(a.get()), c.result);
  }
}

TEST(StreamUnzipDamage, RefusesANullStreamAndAStreamThatFails) {
  Zent::Error::SetError(0);
  EXPECT_EQ(Stream_unzOpen2(nullptr), nullptr);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);

  // Has 100 bytes to offer but fails each read with -1. The open must give up with an error code
  // of its own, different from the one for a null stream.
  class Broken : public MemoryStream {
   public:
    Broken() : MemoryStream(std::string(100, 'x')) {}
    int Read(unsigned char*, int) override { return -1; }
  } broken;
  EXPECT_EQ(Stream_unzOpen2(&broken), nullptr);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);
}

}  // namespace
