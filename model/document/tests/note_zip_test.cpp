// The note archive writer, checked against real zip readers (Info-ZIP unzip,
// Python's zipfile) and byte by byte against the records it must write.
#include <android/log.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/String.h"
#include "document/FileOutputStream.h"
#include "document/IOutputStream.h"
#include "document/NoteZip.h"
#include "document/ZipCrypt.h"
#include "document/ZipWriter.h"
#include "zent_test/log_capture.h"
#include "zent_test/string_fixture.h"
#include "zent_test/temp_dir.h"
#include "zip_inspect.h"

using zent_test::ReadFile;
using zent_test::TempDir;
using zip_inspect::Archive;
using zip_inspect::Entry;

namespace {

using zent_test::Str;

// Joins the piece end to end; zero times gives an empty string. The output is highly repetitive,
// so it deflates to a small fraction of its size.
std::string Repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Bytes that deflate poorly (and that zlib does not take for text).
std::string Noise(size_t size, uint32_t seed) {
  // The same size and seed give the same bytes on every run, so archive contents are repeatable.
  // The unsigned arithmetic wraps at 32 bits by definition.
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 23 to 30 of the state, because the low bits of such a generator repeat in short
    // cycles.
    out[i] = static_cast<char>(seed >> 23);
  }
  return out;
}

// Plain CRC-32 over the whole string from a zero start, the value a zip header stores for the
// uncompressed data.
uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// MS-DOS date (high) and time (low) of a file's modification time.
std::pair<uint16_t, uint16_t> DosTimeOf(const std::string& path) {
  struct stat st;
  stat(path.c_str(), &st);
  struct tm t;
  // Zip times carry no zone, so the expected value is in local time, and the writer has to convert
  // in the same zone for the two to match.
  localtime_r(&st.st_mtime, &t);
  // Seconds are halved to fit five bits, so 14:17:51 gives 25 + 17*32 + 14*2048 = 29241, the same
  // as 14:17:50.
  uint16_t time = static_cast<uint16_t>(t.tm_sec / 2 + t.tm_min * 32 + t.tm_hour * 2048);
  // tm_mon counts from 0 and tm_year from 1900, while the packed date wants month 1 to 12 and
  // years since 1980. For 2026-12-27 that is 27 + 12*32 + 46*512 = 23963.
  uint16_t date = static_cast<uint16_t>(t.tm_mday + (t.tm_mon + 1) * 32 + (t.tm_year - 80) * 512);
  return {date, time};
}

// One expected archive member. The name is both the path below the note folder and the name stored
// in the zip, and the order of a list of these is the order expected in the archive.
struct MemberCase {
  std::string name;
  // Only a request: image.JPG is added with true and still ends up stored, because its extension
  // overrides the flag.
  bool compress;  // the flag given to Add
  uint16_t method;
  // Bit 11 (0x0800), which marks the name as UTF-8, is set in every row; deflated rows carry
  // 0x0006 as well. CheckRecords adds bit 0 for encrypted members.
  uint16_t flags;  // without the encryption bit
};

// What the compression rule gives for the note's kinds of members.
const std::vector<MemberCase> kMembers = {
    {"note.note", true, 8, 0x0806},          // deflated
    {"media/image.JPG", true, 0, 0x0800},    // upper-case extension, already compressed
    {"end_tag.bin", false, 0, 0x0800},       // compress flag clear
    {"attach/readme", true, 8, 0x0806},      // no extension
    {"attach/a.jpeg", true, 0, 0x0800},      // four-letter compressed kind
    {"attach/b.mpeg4", true, 8, 0x0806},     // five letters: not an extension of the list
    {"attach/c.7z", true, 8, 0x0806},        // two letters
    {"attach/empty.dat", false, 0, 0x0800},  // empty file
    {"cover.png", true, 0, 0x0800},
    {"attach/Gr\xC3\xB6\xC3\x9F"
     "e \xE2\x82\xAC.txt",
     true, 8, 0x0806},  // read back as UTF-8
};

// Gives each test a fresh note folder on disk and keeps the same bytes in memory. MakeZip builds a
// writer over that folder, and CheckRecords compares a parsed archive with the bytes in memory.
class NoteZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.Sub("note");
    // The line is 22 bytes long, so this makes 33000 bytes, enough to pass 16 KiB twice.
    contents_["note.note"] = Repeat("note header text line\n", 1500);  // > 16 KiB
    contents_["media/image.JPG"] = Noise(40000, 7);
    contents_["end_tag.bin"] = "tag bytes";
    contents_["attach/readme"] = "read me\n";
    contents_["attach/a.jpeg"] = Noise(300, 3);
    contents_["attach/b.mpeg4"] = Noise(5000, 4);
    contents_["attach/c.7z"] = Noise(20000, 5);
    contents_["attach/empty.dat"] = "";
    contents_["cover.png"] = Noise(700, 6);
    contents_
        ["attach/Gr\xC3\xB6\xC3\x9F"
         "e \xE2\x82\xAC.txt"] = "utf-8 name";
    // The map hands out names in sorted order, which does not matter here: archive order comes
    // from the Add calls in MakeZip.
    for (const auto& [name, bytes] : contents_) dir_.WriteFile("note/" + name, bytes);
  }

  // Adds the members in the order given, which CheckRecords later relies on. The checks are EXPECT
  // because gtest's ASSERT macros return without a value and cannot be used in a function that
  // returns one.
  std::unique_ptr<Zent::NoteZip> MakeZip(const std::vector<MemberCase>& members) {
    auto zip = std::make_unique<Zent::NoteZip>();
    auto root = Str(root_);
    EXPECT_TRUE(zip->Construct(root.get()));
    for (const auto& m : members) EXPECT_TRUE(zip->Add(Str(m.name).get(), m.compress));
    return zip;
  }

  // Every field of both headers of every member, the data layout, the end record.
  void CheckRecords(const std::string& bytes, const Archive& a,
                    const std::vector<MemberCase>& cases, const std::string& password,
                    const std::string& plainMember, size_t startOffset) {
    ASSERT_TRUE(a.ok) << a.error;
    // The loop below indexes both lists with the same i, so a different count has to stop here.
    // ASSERT leaves this function only; the calling test carries on.
    ASSERT_EQ(a.members.size(), cases.size());
    EXPECT_EQ(a.entries, cases.size());
    EXPECT_EQ(a.entriesHere, cases.size());
    EXPECT_EQ(a.disk, 0);
    EXPECT_EQ(a.centralDisk, 0);
    EXPECT_EQ(a.commentLength, 0);
    // Running position where the next local header must begin. It starts above zero when the
    // stream already held bytes before the archive.
    size_t expectedOffset = startOffset;
    for (size_t i = 0; i < cases.size(); ++i) {
      const MemberCase& c = cases[i];
      const Entry& e = a.members[i];
      // operator[] creates an empty entry for an unknown name, so each case checked here needs its
      // bytes set in SetUp.
      const std::string& data = contents_[c.name];
      // An empty plainMember matches no member name, so passing "" with a password expects
      // encryption throughout.
      bool encrypted = !password.empty() && c.name != plainMember;
      SCOPED_TRACE(c.name);
      EXPECT_EQ(e.name, c.name);
      EXPECT_EQ(e.madeBy, 0);
      EXPECT_EQ(e.versionNeeded, 20);
      EXPECT_EQ(e.flags, c.flags | (encrypted ? 1 : 0));
      EXPECT_EQ(e.method, c.method);
      auto [date, time] = DosTimeOf(root_ + "/" + c.name);
      EXPECT_EQ(e.date, date);
      EXPECT_EQ(e.time, time);
      EXPECT_EQ(e.crc, Crc(data));
      EXPECT_EQ(e.uncompressedSize, data.size());
      if (c.method == 0) {
        // Encryption puts a 12-byte header before the data and counts it in the compressed size:
        // the 9 bytes of end_tag.bin become 21, and the empty file becomes 12. Deflated sizes
        // depend on zlib and are checked through the offsets instead.
        EXPECT_EQ(e.compressedSize, data.size() + (encrypted ? 12 : 0));
      }
      EXPECT_EQ(e.extraLength, 0);
      EXPECT_EQ(e.commentLength, 0);
      EXPECT_EQ(e.diskStart, 0);
      EXPECT_EQ(e.externalAttributes, 0u);
      if (c.method == 0) {
        // For deflated members this field depends on how zlib classified the data, so it is left
        // to the test that knows which member is text.
        EXPECT_EQ(e.internalAttributes, 0);
      }
      EXPECT_EQ(e.localOffset, expectedOffset);

      // From here on the local header must repeat the central entry, sizes and CRC included, so a
      // reader can use either one.
      EXPECT_EQ(e.localSignature, 0x04034B50u);
      EXPECT_EQ(e.localVersion, 20);
      EXPECT_EQ(e.localFlags, e.flags);
      EXPECT_EQ(e.localMethod, e.method);
      EXPECT_EQ(e.localTime, e.time);
      EXPECT_EQ(e.localDate, e.date);
      EXPECT_EQ(e.localCrc, e.crc);
      EXPECT_EQ(e.localCompressedSize, e.compressedSize);
      EXPECT_EQ(e.localUncompressedSize, e.uncompressedSize);
      EXPECT_EQ(e.localExtraLength, 0);
      EXPECT_EQ(e.localName, c.name);
      if (c.method == 0 && !encrypted) {
        EXPECT_EQ(bytes.substr(e.dataOffset, e.compressedSize), data);
      }
      if (encrypted) {
        // The header's last two bytes decrypt to the top two bytes of the CRC, and
        // the rest of a stored member decrypts to its data.
        Zent::ZipCryptKeys keys;
        // The key state changes with each byte decoded, so one set of keys has to run from the
        // first header byte through to the last data byte, in order.
        Zent::ZipCryptInit(&keys, reinterpret_cast<const unsigned char*>(password.data()),
                           password.size());
        std::string plain;
        for (size_t k = 0; k < e.compressedSize; ++k) {
          plain += static_cast<char>(
              Zent::ZipCryptDecode(&keys, static_cast<unsigned char>(bytes[e.dataOffset + k])));
        }
        // With a CRC of 0x12345678, plain[10] is 0x34 and plain[11] is 0x12. A reader uses such
        // bytes to notice a wrong password before it unpacks the data.
        EXPECT_EQ(static_cast<unsigned char>(plain[10]), (e.crc >> 16) & 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(plain[11]), (e.crc >> 24) & 0xFF);
        if (c.method == 0) {
          // For the empty file plain is exactly 12 bytes long, and substr(12) then yields an empty
          // string rather than throwing.
          EXPECT_EQ(plain.substr(12), data);
        }
      }
      // The next header must follow the data directly, with no padding or trailing record between
      // members. After the last member this is where the central directory must start.
      expectedOffset = e.dataOffset + e.compressedSize;
    }
    EXPECT_EQ(a.centralOffset, expectedOffset);
  }

  TempDir dir_;
  std::string root_;
  // Reference bytes for each member, keyed by the path below the note folder.
  std::map<std::string, std::string> contents_;
};

TEST_F(NoteZipTest, FileFormWritesEveryFieldAndReadersAgree) {
  auto zip = MakeZip(kMembers);
  std::string out = dir_.Sub("out.vem");
  ASSERT_TRUE(zip->Zip(Str(out).get(), nullptr, nullptr));
  std::string bytes = ReadFile(out);
  Archive a = zip_inspect::Parse(bytes);
  CheckRecords(bytes, a, kMembers, "", "", 0);
  // zlib classified the text member as text and the noise as binary.
  EXPECT_EQ(a.members[0].internalAttributes, 1);
  // Member 6 is attach/c.7z, noise that is deflated because its extension is not on the stored
  // list. CheckRecords skips this field for deflated members.
  EXPECT_EQ(a.members[6].internalAttributes, 0);
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, out), 0) << ReadFile(dir_.Sub("unzip.log"));
  EXPECT_EQ(zip_inspect::PythonCheck(dir_, out, root_), 0) << ReadFile(dir_.Sub("python.log"));
}

TEST_F(NoteZipTest, StreamFormWritesTheSameBytesAsTheFileForm) {
  // One NoteZip serves both runs, which also shows that zipping leaves its member list intact.
  auto zip = MakeZip(kMembers);
  std::string viaFile = dir_.Sub("file.vem");
  ASSERT_TRUE(zip->Zip(Str(viaFile).get(), nullptr, nullptr));

  std::string viaStream = dir_.Sub("stream.vem");
  Zent::FileOutputStream stream;
  ASSERT_TRUE(stream.Construct(Str(viaStream).get()));
  ASSERT_TRUE(zip->Zip(&stream, nullptr, nullptr));
  // The file is read back next, so the stream has to be closed first.
  stream.Close();
  // Byte equality can be asked for because no password is given; encryption headers contain random
  // bytes and would differ between runs.
  EXPECT_EQ(ReadFile(viaStream), ReadFile(viaFile));
}

TEST_F(NoteZipTest, StreamFormRecordsPositionsOfTheStream) {
  // The note save writes into a stream that may hold bytes already: offsets are the
  // stream's own positions.
  auto zip = MakeZip(kMembers);
  std::string out = dir_.Sub("prefixed.vem");
  Zent::FileOutputStream stream;
  ASSERT_TRUE(stream.Construct(Str(out).get()));
  std::string prefix(100, 'x');
  ASSERT_EQ(stream.Write(reinterpret_cast<unsigned char*>(prefix.data()), 100), 100);
  ASSERT_TRUE(zip->Zip(&stream, Str("pw").get(), Str("cover.png").get()));
  stream.Close();
  std::string bytes = ReadFile(out);
  // A start offset of 100 means the first local header is recorded at 100, right after the prefix,
  // not at 0.
  CheckRecords(bytes, zip_inspect::Parse(bytes), kMembers, "pw", "cover.png", 100);
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, out, "pw"), 0) << ReadFile(dir_.Sub("unzip.log"));
  EXPECT_EQ(zip_inspect::PythonCheck(dir_, out, root_, "pw"), 0)
      << ReadFile(dir_.Sub("python.log"));
}

TEST_F(NoteZipTest, PasswordEncryptsEveryMemberButTheNamedEntry) {
  auto zip = MakeZip(kMembers);
  std::string out = dir_.Sub("locked.vem");
  // Must exist before Zip runs, or the traces would be missed.
  zent_test::LogCapture log;
  ASSERT_TRUE(zip->Zip(Str(out).get(), Str("s3cret").get(), Str("cover.png").get()));
  // Progress traces at debug level: the archive opened, and the CRC of each
  // encrypted member taken before its data.
  const std::string noteCrc = std::to_string(Crc(contents_["note.note"]));
  int traces = 0;
  for (const auto& line : log.Lines()) {
    if (line.text == "creating " + out ||
        line.text == "file " + root_ + "/note.note crc " + noteCrc) {
      EXPECT_EQ(line.prio, ANDROID_LOG_DEBUG) << line.text;
      EXPECT_EQ(line.tag, "Model_Zip");
      ++traces;
    }
  }
  // Each of the two expected lines must appear exactly once; a repeated line would raise the count
  // as well.
  EXPECT_EQ(traces, 2);
  // cover.png is the entry left unencrypted, so no CRC is taken ahead of its data and no such line
  // is logged.
  EXPECT_FALSE(log.Contains("file " + root_ + "/cover.png crc"));
  std::string bytes = ReadFile(out);
  CheckRecords(bytes, zip_inspect::Parse(bytes), kMembers, "s3cret", "cover.png", 0);
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, out, "s3cret"), 0) << ReadFile(dir_.Sub("unzip.log"));
  EXPECT_EQ(zip_inspect::PythonCheck(dir_, out, root_, "s3cret"), 0)
      << ReadFile(dir_.Sub("python.log"));
  // A wrong password does not open the members.
  EXPECT_NE(zip_inspect::UnzipTest(dir_, out, "wrong"), 0);

  // The header's random bytes differ from archive to archive.
  std::string again = dir_.Sub("again.vem");
  ASSERT_TRUE(zip->Zip(Str(again).get(), Str("s3cret").get(), Str("cover.png").get()));
  Archive a = zip_inspect::Parse(bytes);
  Archive b = zip_inspect::Parse(ReadFile(again));
  ASSERT_TRUE(b.ok);
  // Compares the first 10 of the 12 header bytes, since the last two carry CRC bytes. File and
  // password are the same in both archives, so a difference has to come from the random part.
  EXPECT_NE(bytes.substr(a.members[0].dataOffset, 10),
            ReadFile(again).substr(b.members[0].dataOffset, 10));
}

TEST_F(NoteZipTest, EmptyPasswordMeansNoEncryption) {
  auto zip = MakeZip(kMembers);
  std::string out = dir_.Sub("plain.vem");
  // Passes a real but empty string, which must behave like the null password: no flag bit and no
  // 12-byte header.
  ASSERT_TRUE(zip->Zip(Str(out).get(), Str("").get(), nullptr));
  std::string bytes = ReadFile(out);
  CheckRecords(bytes, zip_inspect::Parse(bytes), kMembers, "", "", 0);
}

TEST_F(NoteZipTest, ListOperationsAndEmptyList) {
  Zent::NoteZip unconstructed;
  EXPECT_FALSE(unconstructed.Add(Str("a").get(), true));
  // The error code is read directly after each failing call, before another call can replace it.
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);

  Zent::NoteZip zip;
  EXPECT_FALSE(zip.Construct(nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  ASSERT_TRUE(zip.Construct(Str(root_).get()));
  // A second Construct is refused but does no harm: the same object goes on to add and zip members
  // below.
  EXPECT_FALSE(zip.Construct(Str(root_).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
  EXPECT_FALSE(zip.Add(nullptr, true));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);

  // An empty list writes nothing.
  std::string out = dir_.Sub("empty.vem");
  EXPECT_FALSE(zip.Zip(Str(out).get(), nullptr, nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
  // The refusal has to come before the output is opened, so not even an empty file is left behind.
  EXPECT_NE(access(out.c_str(), F_OK), 0);

  // The same path twice is zipped twice; Delete drops only the first.
  ASSERT_TRUE(zip.Add(Str("end_tag.bin").get(), false));
  ASSERT_TRUE(zip.Add(Str("note.note").get(), true));
  ASSERT_TRUE(zip.Add(Str("end_tag.bin").get(), false));
  ASSERT_TRUE(zip.Zip(Str(out).get(), nullptr, nullptr));
  EXPECT_EQ(zip_inspect::Parse(ReadFile(out)).members.size(), 3u);
  EXPECT_TRUE(zip.Delete(Str("end_tag.bin").get()));
  // Deleting a path that is not in the list counts as success and changes nothing.
  EXPECT_TRUE(zip.Delete(Str("not-there").get()));
  ASSERT_TRUE(zip.Zip(Str(out).get(), nullptr, nullptr));
  Archive a = zip_inspect::Parse(ReadFile(out));
  // Two members, not five, so zipping to an existing path replaces the old archive instead of
  // appending to it. The first end_tag.bin is gone and the later one keeps its place after
  // note.note.
  ASSERT_EQ(a.members.size(), 2u);
  EXPECT_EQ(a.members[0].name, "note.note");
  EXPECT_EQ(a.members[1].name, "end_tag.bin");

  ASSERT_TRUE(zip.DeleteAll());
  // DeleteAll brings back the empty-list state, so Zip fails with the same error as before the
  // first Add.
  EXPECT_FALSE(zip.Zip(Str(out).get(), nullptr, nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
}

TEST_F(NoteZipTest, MissingMemberFailsButLeavesAReadableArchive) {
  zent_test::LogCapture log;
  auto zip = MakeZip({{"note.note", true, 8, 0x0806},
                      {"missing.txt", true, 8, 0x0806},
                      {"end_tag.bin", false, 0, 0x0800}});
  std::string out = dir_.Sub("partial.vem");
  EXPECT_FALSE(zip->Zip(Str(out).get(), nullptr, nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  EXPECT_TRUE(log.Has("error in opening missing.txt for reading", "Model_Zip"));
  // The archive is closed after the failing member: the members before it and the
  // failed one (empty) are listed, nothing after it.
  Archive a = zip_inspect::Parse(ReadFile(out));
  ASSERT_TRUE(a.ok) << a.error;
  // The failed member is still listed because its entry is opened in the archive even though its
  // file cannot be read. end_tag.bin, added after it, is absent.
  ASSERT_EQ(a.members.size(), 2u);
  EXPECT_EQ(a.members[1].name, "missing.txt");
  EXPECT_EQ(a.members[1].uncompressedSize, 0u);
}

// A stream that takes only a fixed number of bytes, or cannot seek.
class LimitedStream : public Zent::IOutputStream {
 public:
  LimitedStream(int limit, bool canSeek) : limit_(limit), canSeek_(canSeek) {}
  int Close() override { return 0; }
  int Write(unsigned char* buffer, int offset, int length) override {
    if (position_ >= limit_) return -1;
    // With limit 20000 and position 19990, a write of 100 bytes stores 10 and returns 10; the next
    // write returns -1. A caller must therefore compare the count with the length, not just look
    // for -1.
    int n = std::min(length, limit_ - position_);
    // Grows the buffer only when writing past its end, so patching an earlier header keeps
    // everything that follows it.
    if (static_cast<size_t>(position_ + n) > data_.size()) data_.resize(position_ + n);
    memcpy(&data_[position_], buffer + offset, n);
    position_ += n;
    return n;  // short counts included
  }
  int Write(unsigned char* buffer, int length) override { return Write(buffer, 0, length); }
  int Tell() override { return position_; }
  bool Seek(int offset, int origin) override {
    if (!canSeek_) return false;
    // Origin 0 counts from the start and 1 from the current position; any other value counts from
    // the end.
    int base = origin == 0 ? 0 : origin == 1 ? position_ : static_cast<int>(data_.size());
    position_ = base + offset;
    return true;
  }
  bool Flush() override { return true; }
  std::string data_;

 private:
  int position_ = 0;
  int limit_;
  bool canSeek_;
};

TEST_F(NoteZipTest, StreamThatFillsUpOrCannotSeekFailsTheZip) {
  // With room enough the stream gets a sound archive.
  auto zip = MakeZip(kMembers);
  LimitedStream roomy(1 << 30, true);
  ASSERT_TRUE(zip->Zip(&roomy, nullptr, nullptr));
  CheckRecords(roomy.data_, zip_inspect::Parse(roomy.data_), kMembers, "", "", 0);
  // The size of the complete archive lets the limits below fall inside chosen records near its
  // end.
  int size = static_cast<int>(roomy.data_.size());

  struct Case {
    const char* what;
    int limit;
    bool canSeek;
  };
  // At 20000 the stream fills inside the 40000 stored bytes of image.JPG, as note.note before it
  // shrinks to very little. The end record takes 22 bytes, so size - 5 cuts into it, and size - 60
  // stops 38 bytes earlier, within the last directory entry. Without seeking, the writer cannot go
  // back to fill in a local header.
  for (const Case& c : {Case{"full at once", 0, true}, Case{"full inside a member", 20000, true},
                        Case{"full inside the directory", size - 60, true},
                        Case{"full inside the end record", size - 5, true},
                        Case{"no seeking back", 1 << 30, false}}) {
    SCOPED_TRACE(c.what);
    LimitedStream stream(c.limit, c.canSeek);
    EXPECT_FALSE(zip->Zip(&stream, nullptr, nullptr));
  }
}

TEST_F(NoteZipTest, BadOutputsAreRefused) {
  auto zip = MakeZip(kMembers);
  zent_test::LogCapture log;
  // Zip takes either a path or a stream, so a bare nullptr would be ambiguous; the cast picks the
  // overload.
  EXPECT_FALSE(zip->Zip(static_cast<const Zent::String*>(nullptr), nullptr, nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  // A folder where the file should go.
  EXPECT_FALSE(zip->Zip(Str(dir_.path()).get(), nullptr, nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  EXPECT_TRUE(log.Contains("Zip1 - error opening"));
  EXPECT_FALSE(zip->Zip(static_cast<Zent::IOutputStream*>(nullptr), nullptr, nullptr));
  // A null stream reports an I/O error, whereas a null path reports an invalid argument.
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  EXPECT_TRUE(log.Has("stream can not opened!"));
}

TEST(CompressionRule, StoredKindsByExtension) {
  struct Case {
    const char* name;
    bool stored;
  };
  // Only what follows the last dot of the file name counts, in any letter case. So a.jpg.txt is
  // not stored, nor is dir.png/file, where the dot belongs to the folder, nor png, which has no
  // dot.
  const Case cases[] = {
      {"media/image_1.jpg", true},
      {"a.JPG", true},
      {"a.jpeg", true},
      {"a.Png", true},
      {"a.gif", true},
      {"a.amr", true},
      {"a.avi", true},
      {"a.wexl", true},
      {"a.m4a", true},
      {"a.mp3", true},
      {"a.mp4", true},
      {"a.kzv", true},
      {"a.vem", true},
      {"a.ZIP", true},
      {"note.note", false},
      {"readme", false},
      {"a.mpeg4", false},
      {"a.7z", false},
      {"a.txt", false},
      {"a.", false},
      {"a.4mp", false},
      {"png", false},
      {"dir.png/file", false},
      {"a.jpg.txt", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Zent::IsCompressedFileName(c.name), c.stored) << c.name;
    // The plain C string and the Zent string overloads must give the same answer.
    EXPECT_EQ(Zent::IsCompressedFileName(Str(c.name).get()), c.stored) << c.name;
  }
}

TEST(ZipWriter, DosDateAndTime) {
  struct Case {
    // Fields run from seconds, minutes and hours to day, month from 0 and year from 1900, as in
    // struct tm.
    tm_zip_s date;
    unsigned long expected;
  };
  // The year field has seven bits, so years are clamped to 1980 through 2107: 250 means 2150, 170
  // years after 1980, and is written as 127. With all fields zero, month 0 still becomes 1, which
  // leaves 1*32 shifted up by 16, or 0x00200000.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, 0x00200000ul},  // a file that could not be examined
      // 2026-12-27 14:17:50: time 14*2048 + 17*32 + 25, date 27 + 12*32 + 46*512
      {{50, 17, 14, 27, 11, 126}, ((27ul + 12 * 32 + 46 * 512) << 16) | (14 * 2048 + 17 * 32 + 25)},
      {{0, 0, 0, 1, 0, 70}, ((1ul + 32) << 16)},               // 1970 counts as 1980
      {{0, 0, 0, 1, 0, 250}, ((1ul + 32 + 127 * 512) << 16)},  // beyond 2107
  };
  for (const Case& c : cases) EXPECT_EQ(Zent_ZipDosDate(&c.date), c.expected);
}

TEST(ZipWriter, RefusesWhatTheFormatCannotHold) {
  TempDir dir;
  std::string out = dir.Sub("a.zip");
  zipFile zf = zipOpen(out.c_str(), ZENT_ZIP_APPEND_CREATE);
  ASSERT_NE(zf, nullptr);
  // The format keeps the name length in 16 bits, so 65535 bytes is the most it can describe.
  std::string longName(70000, 'n');
  EXPECT_EQ(
      zipOpenNewFileInZip(zf, longName.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 8, 1),
      ZENT_ZIP_PARAMERROR);
  // Method 5 is neither stored (0) nor deflated (8), the two methods used in these archives.
  EXPECT_EQ(zipOpenNewFileInZip(zf, "a", nullptr, nullptr, 0, nullptr, 0, nullptr, 5, 1),
            ZENT_ZIP_PARAMERROR);
  ASSERT_EQ(zipOpenNewFileInZip(zf, "ok.txt", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, 1),
            ZENT_ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zf, "hello", 5), ZENT_ZIP_OK);
  // zipClose closes the open member.
  ASSERT_EQ(zipClose(zf, nullptr, 0), ZENT_ZIP_OK);
  Archive a = zip_inspect::Parse(ReadFile(out));
  ASSERT_TRUE(a.ok) << a.error;
  // The two refused opens must leave no trace: the same handle stays usable and only ok.txt is
  // listed.
  ASSERT_EQ(a.members.size(), 1u);
  EXPECT_EQ(a.members[0].name, "ok.txt");
  // A matching CRC shows that zipClose finished the open member, writing out its pending data and
  // final header values.
  EXPECT_EQ(a.members[0].crc, Crc("hello"));
  EXPECT_EQ(zip_inspect::UnzipTest(dir, out), 0);
}

}  // namespace
