// The end tag: its binary form, the version gates of the reader, finding it after
// an archive, and rewriting it in place.
#include <android/log.h>
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/String.h"
#include "document/EndTag.h"
#include "document/FileInputStream.h"
#include "document/FileOutputStream.h"
#include "document/NoteZip.h"
#include "document/ZipWriter.h"
#include "zent_test/log_capture.h"
#include "zent_test/string_fixture.h"
#include "zent_test/temp_dir.h"
#include "zip_inspect.h"

using zent_test::ReadFile;
using zent_test::TempDir;
using zip_inspect::U16;
using zip_inspect::U32;

namespace {

// Checks how an end tag becomes bytes, is read back, is found behind a zip archive and is
// overwritten in place. Fill and Binary produce the bytes, WriteNoteFile puts them behind a small
// archive, and the tests then hand the payload to Parse directly or let it search a file by path
// or stream. The bytes start with a two-byte count N that does not include itself, so the buffer
// form of Parse is given the data from offset 2. Where a call must fail, the tests look at the
// Error code, the captured log or the unchanged file.
const char kId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

using zent_test::Str;

// GetUTF8Size counts the terminating zero, so the buffer is filled at full size and then cut by
// one. An empty string has size 1 and gives "", while a size of 0 or less gives a marker text that
// no expected value equals.
std::string Utf8(const Zent::String& s) {
  int size = s.GetUTF8Size();
  if (size <= 0) return "<unconstructed>";
  std::string out(static_cast<size_t>(size), '\0');
  s.GetUTF8(out.data(), size);
  out.resize(static_cast<size_t>(size) - 1);
  return out;
}

// Asks for the size first, because that call fixes binarySize, which GetBinary compares with the
// strings as they are when it writes. The result includes the two-byte count in front. A tag that
// cannot be written gives an empty string instead of a failure.
std::string Binary(Zent::EndTag& tag) {
  int size = tag.GetBinarySize();
  if (size < 0) return "";
  std::string out(static_cast<size_t>(size), '\0');
  EXPECT_TRUE(tag.GetBinary(reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

// The values are picked so that mistakes show. The time has eight different bytes, which reveals a
// wrong byte order, 2560.5 has an exact float form and can be compared with equality, and the
// cover name holds a two-byte and a three-byte UTF-8 character, so its 13 UTF-16 units differ from
// its byte count.
void Fill(Zent::EndTag* tag, uint32_t version) {
  tag->version = version;
  tag->id.Set(kId);
  tag->modifiedTime = 0x0102030405060708ull;
  tag->flags = Zent::EndTag::FLAG_FAVORITE | Zent::EndTag::FLAG_COVER_IMAGE;
  tag->coverImageName.Set("cover \xC3\xA4 \xE2\x82\xAC.png");
  tag->width = 1440;
  tag->height = 2560.5f;
  tag->appName.Set("Notes");
  tag->appMajorVersion = 4;
  tag->appMinorVersion = 7;
  tag->appPatchName.Set("p3");
  tag->minFormatVersion = 2013;
  tag->createdTime = 1700000000123456ull;
}

// A note file: a small archive followed directly by the tag's binary form.
std::string WriteNoteFile(const TempDir& dir, const std::string& name, Zent::EndTag& tag,
                          const char* comment = nullptr) {
  dir.WriteFile("cache/note.note", std::string(2000, 'n'));
  dir.WriteFile("cache/end_tag.bin", Binary(tag));
  std::string path = dir.Sub(name);
  zipFile zf = zipOpen(path.c_str(), ZENT_ZIP_APPEND_CREATE);
  // EXPECT is used here and below because the ASSERT macros return without a value and cannot
  // stand in a function that returns a string.
  EXPECT_NE(zf, nullptr);
  // Method 8 is deflate, at level 1. The archive needs at least one member, since an archive
  // without members is refused as a note file.
  EXPECT_EQ(zipOpenNewFileInZip(zf, "note.note", nullptr, nullptr, 0, nullptr, 0, nullptr, 8, 1),
            ZENT_ZIP_OK);
  EXPECT_EQ(zipWriteInFileInZip(zf, "note", 4), ZENT_ZIP_OK);
  EXPECT_EQ(zipClose(zf, comment, comment ? static_cast<int>(strlen(comment)) : 0), ZENT_ZIP_OK);
  // The archive must be closed before it is read back, because zipClose writes the central
  // directory and the end record. With a comment the order in the file is record, comment, tag.
  std::string bytes = ReadFile(path) + Binary(tag);
  return dir.WriteFile(name, bytes);
}

TEST(EndTag, BinaryFormOfAVersion25TagWithAnIdOnly) {
  Zent::EndTag tag;
  tag.version = 25;
  tag.id.Set(kId);
  std::string b = Binary(tag);
  // The fixed fields take 52 bytes and the trailer 30, so a payload is 82 bytes plus two for each
  // UTF-16 unit in its strings. Here that is 82 + 2 * 36 = 154, and 156 with the count in front.
  ASSERT_EQ(b.size(), 156u);
  EXPECT_EQ(tag.binarySize, 154);
  EXPECT_EQ(U16(b, 0), 154);
  EXPECT_EQ(U32(b, 2), 25u);
  EXPECT_EQ(U16(b, 6), 36);
  // The id is ASCII, so each unit is the character with a zero high byte. The 36 units fill
  // offsets 8 to 79, which puts the modified time at 80.
  for (int i = 0; i < 36; ++i) {
    EXPECT_EQ(U16(b, 8 + 2 * i), static_cast<unsigned char>(kId[i]));
  }
  EXPECT_EQ(b.substr(80, 8), std::string(8, '\0'));   // modified time
  EXPECT_EQ(U32(b, 88), 0u);                          // flags
  EXPECT_EQ(U16(b, 92), 0);                           // cover name
  EXPECT_EQ(U32(b, 94), 0u);                          // width
  EXPECT_EQ(U32(b, 98), 0u);                          // height 0.0
  EXPECT_EQ(U16(b, 102), 0);                          // application name
  // The version parts default to -1, not 0, so an unset version can be told from version 0.
  EXPECT_EQ(U32(b, 104), 0xFFFFFFFFu);                // major -1
  EXPECT_EQ(U32(b, 108), 0xFFFFFFFFu);                // minor -1
  EXPECT_EQ(U16(b, 112), 0);                          // patch name
  EXPECT_EQ(U32(b, 114), 0u);                         // minimum format version
  EXPECT_EQ(b.substr(118, 8), std::string(8, '\0'));  // creation time
  // The trailer has neither a length nor a terminator. It runs from offset 126 to the end, 30
  // bytes.
  EXPECT_EQ(b.substr(126), "Document for TOLMARK Z-Ent SDK");
}

TEST(EndTag, RoundTripsEveryField) {
  Zent::EndTag tag;
  Fill(&tag, 25);
  std::string b = Binary(tag);
  // The four strings have 36, 13, 5 and 2 units, 56 together, so the whole form is 2 + 82 + 112 =
  // 196 bytes.
  EXPECT_EQ(b.size(), 2u + 82 + 2 * (36 + 13 + 5 + 2));
  EXPECT_EQ(U32(b, 2 + 4 + 2 + 72), 0x05060708u);  // modified time, low word first

  // A fresh tag is used so that a field the reader skips keeps its default and fails the
  // comparison below.
  Zent::EndTag back;
  ASSERT_TRUE(
      back.Parse(reinterpret_cast<unsigned char*>(b.data()) + 2, static_cast<int>(b.size()) - 2));
  EXPECT_EQ(back.binarySize, b.size() - 2);
  EXPECT_EQ(back.version, 25u);
  EXPECT_EQ(Utf8(back.id), kId);
  EXPECT_EQ(back.modifiedTime, tag.modifiedTime);
  EXPECT_EQ(back.flags, tag.flags);
  EXPECT_EQ(Utf8(back.coverImageName), "cover \xC3\xA4 \xE2\x82\xAC.png");
  EXPECT_EQ(back.width, 1440);
  EXPECT_EQ(back.height, 2560.5f);
  EXPECT_EQ(Utf8(back.appName), "Notes");
  EXPECT_EQ(back.appMajorVersion, 4);
  EXPECT_EQ(back.appMinorVersion, 7);
  EXPECT_EQ(Utf8(back.appPatchName), "p3");
  EXPECT_EQ(back.minFormatVersion, 2013u);
  EXPECT_EQ(back.createdTime, tag.createdTime);
  // Written again, it gives the same bytes.
  EXPECT_EQ(Binary(back), b);
}

TEST(EndTag, ReaderTakesTheGroupsItsVersionAdmits) {
  struct Case {
    uint32_t version;
    bool pageAndApp, minFormat, created;
  };
  // Neighbouring rows pin the gates down. Version 10 lacks the page and application fields and 11
  // has them, 16 adds the minimum format version, and 22 adds the creation time. A group the
  // version does not admit must leave the defaults: 0, an empty string, or -1 for the application
  // version.
  const Case cases[] = {{10, false, false, false},
                        {11, true, false, false},
                        {16, true, true, false},
                        {22, true, true, true},
                        {25, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Zent::EndTag tag;
    Fill(&tag, c.version);
    std::string b = Binary(tag);
    Zent::EndTag back;
    ASSERT_TRUE(
        back.Parse(reinterpret_cast<unsigned char*>(b.data()) + 2, static_cast<int>(b.size()) - 2));
    EXPECT_EQ(Utf8(back.id), kId);
    EXPECT_EQ(back.flags, tag.flags);
    // The cover name belongs to the base fields and is expected at version 10 too, unlike the
    // application name.
    EXPECT_EQ(Utf8(back.coverImageName), Utf8(tag.coverImageName));
    EXPECT_EQ(back.width, c.pageAndApp ? 1440 : 0);
    EXPECT_EQ(back.height, c.pageAndApp ? 2560.5f : 0.0f);
    EXPECT_EQ(Utf8(back.appName), c.pageAndApp ? "Notes" : "");
    EXPECT_EQ(back.appMajorVersion, c.pageAndApp ? 4 : -1);
    EXPECT_EQ(back.appMinorVersion, c.pageAndApp ? 7 : -1);
    EXPECT_EQ(back.minFormatVersion, c.minFormat ? 2013u : 0u);
    EXPECT_EQ(back.createdTime, c.created ? tag.createdTime : 0u);
  }
}

TEST(EndTag, DamagedPayloadsAreRefusedAndChangeNothing) {
  Zent::EndTag good;
  Fill(&good, 25);
  // The count is cut off, so offsets in b are payload offsets: the version at 0, the id length at
  // 4 and the id's units from 6.
  std::string b = Binary(good).substr(2);
  std::string noTrailer = b;
  // One flipped bit in the last byte turns the final K of the trailer into J, which is enough for
  // a refusal.
  noTrailer.back() ^= 1;
  std::string idRunsPast = b;
  // 65,535 units would need 131,070 bytes, while the whole payload has 194. The length has to be
  // checked before the string is read.
  idRunsPast[4] = '\xFF';  // id length 0xFFFF
  idRunsPast[5] = '\xFF';
  // A version-25 payload cut to the base fields, trailer kept.
  std::string cut = b.substr(0, 4 + 2 + 72 + 8 + 4 + 2 + 28) + "Document for TOLMARK Z-Ent SDK";
  struct Case {
    const char* what;
    std::string payload;
    unsigned long error;
  };
  // The last two rows stand on both sides of the trailer's length. 20 bytes cannot hold it, and
  // exactly 30 hold it but leave no room for a version.
  const Case cases[] = {
      {"no trailer", noTrailer, Zent::E_UNSUPPORTED_TYPE},
      {"string past the end", idRunsPast, Zent::E_UNSUPPORTED_TYPE},
      {"later groups missing", cut, Zent::E_UNSUPPORTED_TYPE},
      {"under 30 bytes", "Document for TOLMARK", Zent::E_UNSUPPORTED_TYPE},
      {"trailer only", "Document for TOLMARK Z-Ent SDK", Zent::E_UNSUPPORTED_TYPE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Zent::EndTag tag;
    // A value that is not the default shows whether a refused payload has touched the tag. Parsing
    // must not store fields until the whole payload is accepted.
    tag.width = 7;
    std::string payload = c.payload;
    EXPECT_FALSE(tag.Parse(reinterpret_cast<unsigned char*>(payload.data()),
                           static_cast<int>(payload.size())));
    EXPECT_EQ(Zent::Error::GetError(), c.error);
    EXPECT_EQ(tag.width, 7);
    EXPECT_EQ(tag.version, 0u);
    EXPECT_TRUE(tag.id.IsEmpty());
  }
  zent_test::LogCapture log;
  Zent::EndTag tag;
  // The cast picks the buffer overload, since a bare nullptr would also fit the path and stream
  // forms. Null and a size of 0 are argument errors, unlike the damaged payloads above.
  EXPECT_FALSE(tag.Parse(static_cast<unsigned char*>(nullptr), 10));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_FALSE(tag.Parse(reinterpret_cast<unsigned char*>(b.data()), 0));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("Parse1 - (buf == NULL || bufSize == 0)", "Model_EndTag"));
}

TEST(EndTag, StringsTooLongForTheReaderAreRefusedAtWriteTime) {
  // Readers look for the archive's end record in the file's last 65,535 bytes, and
  // the tag follows that record: N may reach 65,511, and being even stops at 65,510.
  TempDir dir;
  Zent::EndTag tag;
  tag.version = 25;
  // 32,713 units here and one in the application name make 32,714, so N is 82 + 2 * 32714 =
  // 65,510. With the count and the 22-byte end record that is 65,534 bytes, just inside the range
  // searched.
  tag.id.Set(std::string(32714 - 1, 'i').c_str());
  tag.appName.Set("a");
  EXPECT_EQ(tag.GetBinarySize(), 65510 + 2);
  std::string path = WriteNoteFile(dir, "long.vem", tag);
  Zent::EndTag back;
  ASSERT_TRUE(back.Parse(Str(path).get()));
  EXPECT_EQ(back.id.GetLength(), 32713);
  EXPECT_EQ(back.binarySize, 65510);

  // One unit more would be written where no reader finds it.
  tag.appPatchName.Set("p");
  zent_test::LogCapture log;
  EXPECT_EQ(tag.GetBinarySize(), -1);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("GetBinarySize - strings too long (32715 units)", "Model_EndTag"));
  // Eight bytes are far too few for this tag, so the refusal has to come before anything is
  // written.
  unsigned char buffer[8];
  EXPECT_FALSE(tag.GetBinary(buffer));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
}

TEST(EndTag, GetBinaryRefusesAStaleSize) {
  Zent::EndTag tag;
  tag.id.Set("short");
  int size = tag.GetBinarySize();
  // The size was computed for 5 units, 94 bytes in all, but 24 units now need 132. Writing them
  // would overrun the buffer, so GetBinary reports a state error. Callers must ask for the size
  // again after changing a string.
  tag.id.Set("a much longer identifier");
  std::vector<unsigned char> buffer(static_cast<size_t>(size));
  EXPECT_FALSE(tag.GetBinary(buffer.data()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
  // The size is still stale here, yet the error is the one for a bad argument: the null buffer is
  // reported first.
  EXPECT_FALSE(tag.GetBinary(nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  // With binarySize 0 the size is computed first.
  Zent::EndTag fresh;
  fresh.id.Set("x");
  // One unit needs 2 + 82 + 2 = 86 bytes, and binarySize then holds 84, without the count.
  std::vector<unsigned char> room(86);
  EXPECT_TRUE(fresh.GetBinary(room.data()));
  EXPECT_EQ(fresh.binarySize, 84);
}

TEST(EndTag, FoundAfterTheArchiveThroughAStream) {
  TempDir dir;
  Zent::EndTag tag;
  Fill(&tag, 25);
  std::string path = WriteNoteFile(dir, "a.vem", tag);
  Zent::FileInputStream in;
  ASSERT_TRUE(in.Construct(Str(path).get()));
  // The stream stands at an arbitrary place before the call. Parse has to find the record wherever
  // the stream stands and put the position back, which Tell checks below.
  ASSERT_TRUE(in.Seek(100, 0));
  Zent::EndTag back;
  ASSERT_TRUE(back.Parse(&in));
  EXPECT_EQ(in.Tell(), 100);
  EXPECT_EQ(Utf8(back.id), kId);
  EXPECT_EQ(back.createdTime, tag.createdTime);
  // A note file is still an archive to the standard readers.
  EXPECT_EQ(zip_inspect::UnzipTest(dir, path), 0) << ReadFile(dir.Sub("unzip.log"));
}

TEST(EndTag, ZipSignatureInsideTheTagIsPassedOver) {
  TempDir dir;
  Zent::EndTag tag;
  tag.version = 25;
  tag.id.Set(kId);
  // The modified time's bytes are 50 4B 05 06 00 00 00 00, and what follows would
  // read as an empty archive's record.
  tag.modifiedTime = 0x06054B50ull;
  std::string path = WriteNoteFile(dir, "sig.vem", tag);
  // The search starts where the 156-byte tag begins, so a hit is inside the tag and not the
  // archive's own record. The explicit length 8 keeps the zero bytes in the pattern.
  ASSERT_NE(ReadFile(path).find(std::string("PK\x05\x06\0\0\0\0", 8), ReadFile(path).size() - 156),
            std::string::npos);
  Zent::EndTag back;
  ASSERT_TRUE(back.Parse(Str(path).get()));
  EXPECT_EQ(back.modifiedTime, 0x06054B50ull);
  EXPECT_EQ(Utf8(back.id), kId);

  back.flags |= Zent::EndTag::FLAG_FAVORITE;
  std::string b = Binary(back);
  size_t before = ReadFile(path).size();
  ASSERT_TRUE(Zent::EndTag::ResetEndTag(Str(path).get(),
                                        reinterpret_cast<const unsigned char*>(b.data()),
                                        static_cast<unsigned short>(b.size())));
  // A rewrite that took the false signature for the record would put its 156 bytes after offset
  // 102 of the old tag (80 for the time, 22 for a record) and make the file longer.
  EXPECT_EQ(ReadFile(path).size(), before);
  Zent::EndTag again;
  ASSERT_TRUE(again.Parse(Str(path).get()));
  EXPECT_EQ(again.flags, Zent::EndTag::FLAG_FAVORITE);
}

TEST(EndTag, ArchiveCommentIsSkipped) {
  TempDir dir;
  Zent::EndTag tag;
  Fill(&tag, 25);
  std::string path = WriteNoteFile(dir, "c.vem", tag, "a comment");
  zent_test::LogCapture log;
  Zent::EndTag back;
  ASSERT_TRUE(back.Parse(Str(path).get()));
  EXPECT_TRUE(log.Has("Global comment found. Skip 9 bytes ", "Model_EndTag"));
  for (const auto& line : log.Lines()) {
    // rfind with position 0 matches at the start of the text only, so this is a prefix test. The
    // line is a warning because the file is still read.
    if (line.text.rfind("Global comment found", 0) == 0) {
      EXPECT_EQ(line.prio, ANDROID_LOG_WARN);
    }
  }
  EXPECT_EQ(Utf8(back.appName), "Notes");

  // A rewrite drops the comment: the tag follows the record directly.
  std::string b = Binary(back);
  ASSERT_TRUE(Zent::EndTag::ResetEndTag(Str(path).get(),
                                        reinterpret_cast<const unsigned char*>(b.data()),
                                        static_cast<unsigned short>(b.size())));
  log.Clear();
  Zent::EndTag again;
  ASSERT_TRUE(again.Parse(Str(path).get()));
  EXPECT_FALSE(log.Contains("Global comment found"));
  EXPECT_EQ(Utf8(again.appName), "Notes");
}

// The first rewrite clears a flag, which has a fixed width, so old and new tags are both 196
// bytes. The second writes a tag without strings, 84 bytes, over those 196.
TEST(EndTag, ResetInPlaceKeepsTheFileLength) {
  TempDir dir;
  Zent::EndTag tag;
  Fill(&tag, 25);
  std::string path = WriteNoteFile(dir, "r.vem", tag);
  size_t length = ReadFile(path).size();

  Zent::EndTag parsed;
  ASSERT_TRUE(parsed.Parse(Str(path).get()));
  parsed.flags &= ~Zent::EndTag::FLAG_FAVORITE;
  std::string b = Binary(parsed);
  ASSERT_TRUE(Zent::EndTag::ResetEndTag(Str(path).get(),
                                        reinterpret_cast<const unsigned char*>(b.data()),
                                        static_cast<unsigned short>(b.size())));
  EXPECT_EQ(ReadFile(path).size(), length);

  // A shorter tag leaves the old bytes behind; readers take exactly N bytes.
  Zent::EndTag shorter;
  shorter.version = 25;
  shorter.flags = Zent::EndTag::FLAG_LANDSCAPE;
  std::string s = Binary(shorter);
  ASSERT_TRUE(Zent::EndTag::ResetEndTag(Str(path).get(),
                                        reinterpret_cast<const unsigned char*>(s.data()),
                                        static_cast<unsigned short>(s.size())));
  EXPECT_EQ(ReadFile(path).size(), length);
  Zent::EndTag back;
  // 112 bytes of the old tag still follow, and they end in a valid trailer. A reader that looked
  // for the trailer at the end of the file would pick up the wrong data, so it must go by N, here
  // 82.
  ASSERT_TRUE(back.Parse(Str(path).get()));
  EXPECT_TRUE(back.id.IsEmpty());
  EXPECT_EQ(back.flags, Zent::EndTag::FLAG_LANDSCAPE);
  EXPECT_EQ(back.binarySize, 82);
}

TEST(EndTag, FilesWithoutATagOrArchive) {
  TempDir dir;
  zent_test::LogCapture log;
  Zent::EndTag tag;
  EXPECT_FALSE(tag.Parse(static_cast<const Zent::String*>(nullptr)));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_TRUE(log.Has("Parse2 - (filePath == NULL)"));
  EXPECT_FALSE(tag.Parse(static_cast<Zent::IInputStream*>(nullptr)));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);

  EXPECT_FALSE(tag.Parse(Str(dir.Sub("missing.vem")).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  EXPECT_TRUE(log.Has("Parse2 - (fileStream.Construct(filePath) == false)"));

  std::string notZip = dir.WriteFile("plain.txt", std::string(3000, 'z'));
  EXPECT_FALSE(tag.Parse(Str(notZip).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);
  EXPECT_TRUE(
      log.Has("Stream_SearchCentralDir - Fail to search central directory. File size = 3000"));
  EXPECT_TRUE(log.Has("Parse1 - Fail to search central directory"));

  // An archive with something other than a tag after it.
  Zent::EndTag good;
  Fill(&good, 25);
  std::string noTag = WriteNoteFile(dir, "n.vem", good);
  std::string bytes = ReadFile(noTag);
  // Changing the last byte spoils the tag's trailer but not the archive, so the record is found
  // and the refusal comes from the tag.
  bytes[bytes.size() - 1] = '?';
  dir.WriteFile("n.vem", bytes);
  EXPECT_FALSE(tag.Parse(Str(noTag).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);

  // An archive without members at the start of the file is no note archive, even
  // with a tag after it.
  std::string b = Binary(good);
  std::string emptyArchive = dir.Sub("e.vem");
  ASSERT_EQ(zipClose(zipOpen(emptyArchive.c_str(), ZENT_ZIP_APPEND_CREATE), nullptr, 0),
            ZENT_ZIP_OK);
  // An archive without members is just the 22-byte end record, so its record lies at offset 0.
  ASSERT_EQ(ReadFile(emptyArchive).size(), 22u);
  dir.WriteFile("e.vem", ReadFile(emptyArchive) + b);
  log.Clear();
  EXPECT_FALSE(tag.Parse(Str(emptyArchive).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);
  EXPECT_TRUE(log.Has("Parse1 - Fail to search central directory"));

  // In-place rewrites refuse the same files and leave them unchanged.
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(b.data());
  unsigned short size = static_cast<unsigned short>(b.size());
  EXPECT_FALSE(Zent::EndTag::ResetEndTag(Str(notZip).get(), raw, size));
  EXPECT_EQ(ReadFile(notZip), std::string(3000, 'z'));
  std::string emptyBytes = ReadFile(emptyArchive);
  EXPECT_FALSE(Zent::EndTag::ResetEndTag(Str(emptyArchive).get(), raw, size));
  EXPECT_EQ(ReadFile(emptyArchive), emptyBytes);
  EXPECT_FALSE(Zent::EndTag::ResetEndTag(nullptr, raw, size));
  EXPECT_TRUE(log.Has("ResetEndTag - file path is invalid"));
  EXPECT_FALSE(Zent::EndTag::ResetEndTag(Str(noTag).get(), nullptr, size));
  EXPECT_TRUE(log.Has("ResetEndTag - buf is invalid"));
  std::string missing = dir.Sub("gone.vem");
  EXPECT_FALSE(Zent::EndTag::ResetEndTag(Str(missing).get(), raw, size));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  // errno 2 is ENOENT: a rewrite opens an existing file and does not create a missing one.
  EXPECT_TRUE(log.Has("ResetEndTag - File not opened!!! [" + missing + "], errno[2]"));
}

}  // namespace
