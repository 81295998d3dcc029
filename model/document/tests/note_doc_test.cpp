// The note document: construction and its cache folder, properties, attached
// files, the stored records byte for byte, save (archive members, order and
// compression, checked with Info-ZIP and Python's zipfile), failures injected at
// each save step, close and the recovery operations.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/string_fixture.h>
#include <zent_test/temp_dir.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "NoteDocImpl.h"
#include "SharedStorage.h"
#include "base/Bundle.h"
#include "base/Error.h"
#include "base/String.h"
#include "base/System.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/CacheFolder.h"
#include "content/ModelText.h"
#include "content/ScreenFit.h"
#include <fcntl.h>
#include "content/MediaFileManager.h"
#include "document/EndTag.h"
#include "document/NoteDoc.h"
#include "document/NoteZip.h"
#include "document/ZentSdk.h"
#include "note_doc_fixture.h"
#include "zip_inspect.h"

namespace Zent {
namespace {

using zent_test::ReadFile;
using note_doc_fixture::Png;

using zent_test::Str;

using zent_test::Exists;

uint32_t U32At(const std::string& b, size_t at) { return zip_inspect::U32(b, at); }

// A note whose implementation the tests may look into.
class TestNote : public NoteDoc {
 public:
  // Gives the tests direct access to the implementation's fields. The pointer is null until
  // Construct succeeds and again after Close, so a test that keeps it must not use it past Close.
  NoteDocImpl* impl() const { return impl_; }
};

// Shared setup for the tests below. Each test works on real folders under its own temporary
// directory, so failures can be provoked by putting files or folders in the way. The armed save
// fault lives outside the note, which is why it is cleared on both sides of a test.
class NoteDocTest : public note_doc_fixture::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    SetNoteSaveFaultForTesting(NoteSaveFault::NONE);
  }
  // Disarms the fault before the base tears down. A failed ASSERT leaves the test body early,
  // possibly with a fault still armed, and this keeps it from reaching the next test.
  void TearDown() override {
    SetNoteSaveFaultForTesting(NoteSaveFault::NONE);
    EngineTest::TearDown();
  }

  // Parent of the cache folders. A note's folder here is named by its id until the first save,
  // then by a hash of the path it was saved to.
  std::string SdkDir() const { return AppDir() + "/ZentSDK30"; }

  // The default size, 1080 by 1527, comes back as literal numbers in the header and end tag
  // checks, so changing it here breaks those.
  bool Construct(TestNote* note, int width = 1080, int height = 1527) {
    return note->Construct(Str(AppDir()).get(), width, height);
  }
  // Asks the note for its current cache folder and returns an empty string when the call fails.
  // Saving can move the folder, so the tests call this again after a first save instead of keeping
  // the earlier result.
  static std::string Folder(const NoteDoc& note) {
    String out;
    out.Construct();
    if (!note.GetInternalDirectory(&out)) return std::string();
    return Utf8Of(&out);
  }
  std::string NotePath(const std::string& name = "note.vem") const { return temp_.Sub(name); }
  bool Save(NoteDoc* note, const std::string& path) { return note->Save(Str(path).get()); }
};

// Construction ------------------------------------------------------------------

TEST_F(NoteDocTest, ConstructBeforeInitFailsWithoutFolder) {
  // Undoes the initialisation done by the fixture, so Construct meets an engine that is not ready
  // while the SDK folder already exists on disk.
  System::ResetForTesting();
  TestNote note;
  EXPECT_FALSE(Construct(&note));
  EXPECT_EQ(Error::GetError(), E_INVALID_STATE);
  EXPECT_EQ(note.impl(), nullptr);
  std::vector<std::string> entries;
  // The listing must hold nothing but the ".nomedia" of the SDK folder itself: a refused Construct
  // may not leave a half-made note folder behind.
  for (const auto& e : std::filesystem::directory_iterator(SdkDir())) entries.push_back(e.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{".nomedia"});
}

TEST_F(NoteDocTest, NewNoteFolderHoldsItsRecords) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  const std::string folder = Folder(note);
  const std::string id = Utf8Of(note.impl()->noteId);
  EXPECT_EQ(id.size(), 36u);
  // Before any save the folder carries the note's own id, 36 characters long. The first save
  // renames it.
  EXPECT_EQ(folder, SdkDir() + "/" + id);
  EXPECT_TRUE(Exists(folder + "/.nomedia"));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/media"));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/attach"));
  // Four bytes, low byte first: state 2, the value SavingOverAFolderOfTheSameName lists as
  // "saved". The explicit length is needed because the literal contains NUL bytes and would
  // otherwise end after the first byte.
  EXPECT_EQ(ReadFile(folder + "/state.dat"), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(note.GetWidth(), 1080);
  EXPECT_FALSE(note.impl()->changed);
  // This flag matters at Close: a note that was never saved loses its folder even with
  // Close(false), as CloseRecordsTheFolderOrDeletesIt shows.
  EXPECT_TRUE(note.impl()->neverSaved);
  // A second Construct is refused and leaves the note as it was.
  EXPECT_FALSE(Construct(&note, 500, 500));
  EXPECT_EQ(Error::GetError(), E_ALREADY_CONSTRUCTED);
  EXPECT_EQ(Folder(note), folder);
}

TEST_F(NoteDocTest, SizeAndOrientationRules) {
  // Orientation is 1 only when the width exceeds the height: 400x300 gives 1, while 300x300 and
  // 300x400 give 0. Each side must be at least 32, so 31x100 and 100x31 are refused and 32x32
  // passes. The orientation of a refused row is never compared.
  struct Case {
    int width, height;
    bool ok;
    int orientation;
  } cases[] = {{400, 300, true, 1}, {300, 300, true, 0}, {300, 400, true, 0},
               {31, 100, false, 0}, {100, 31, false, 0}, {32, 32, true, 0}};
  for (const Case& c : cases) {
    TestNote note;
    EXPECT_EQ(Construct(&note, c.width, c.height), c.ok) << c.width << "x" << c.height;
    if (!c.ok) {
      EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
      continue;
    }
    EXPECT_EQ(note.impl()->orientation, c.orientation);
    note.Close(true);
  }
  TestNote bad;
  // The cast makes a value outside the enumeration. The size 100x100 is valid by itself, so the
  // orientation alone causes the refusal.
  EXPECT_FALSE(bad.Construct(Str(AppDir()).get(), static_cast<NoteDoc::Orientation>(2), 100, 100));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  EXPECT_FALSE(bad.Construct(nullptr, 100, 100));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
}

TEST_F(NoteDocTest, OperationsBeforeConstructFail) {
  TestNote note;
  String out;
  out.Construct();
  EXPECT_FALSE(note.GetInternalDirectory(&out));
  EXPECT_EQ(Error::GetError(), E_INVALID_STATE);
  // Without an implementation the getters cannot fail loudly, so they answer with neutral values:
  // -1 for a width or an index, 0 for a count, null for a page. Callers must not take -1 as a
  // size.
  EXPECT_EQ(note.GetWidth(), -1);
  EXPECT_EQ(note.GetPageCount(), 0);
  EXPECT_EQ(note.GetLastEditedPageIndex(), -1);
  EXPECT_EQ(note.GetPage(0), nullptr);
  EXPECT_EQ(note.AppendPage(), nullptr);
  EXPECT_FALSE(note.SetAppName(Str("x").get()));
  EXPECT_FALSE(note.Save(Str(NotePath()).get()));
  EXPECT_EQ(Error::GetError(), E_INVALID_STATE);
  // Closing a note that was never constructed counts as success, so cleanup code may call Close
  // without checking first.
  EXPECT_TRUE(note.Close(false));
}

TEST_F(NoteDocTest, ForeignThreadIsWarnedButServed) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  // Capturing starts after Construct, so the text found below comes from the call on the second
  // thread.
  zent_test::LogCapture log;
  bool ok = false;
  unsigned long code = 0;
  // The error code is read on the thread that made the call, right after it, so the check holds
  // even where errors are kept per thread. The join orders both plain variables before they are
  // read.
  std::thread other([&] {
    ok = note.SetAppName(Str("Other").get());
    code = Error::GetError();
  });
  other.join();
  EXPECT_TRUE(ok);
  // Success and an error code together: the call does its work and returns true, and
  // E_INVALID_STATE is only the warning. Callers therefore have to judge by the return value, not
  // by the error.
  EXPECT_EQ(code, E_INVALID_STATE);
  EXPECT_TRUE(log.Contains("@ Thread Violation (Original "));
  EXPECT_EQ(Utf8Of(note.impl()->appName), "Other");
}

// Saving a note without pages --------------------------------------------------------

TEST_F(NoteDocTest, EmptyNoteSavesAnArchiveReadByOutsideTools) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  const std::string path = NotePath();
  ASSERT_TRUE(Save(&note, path));
  // Read after the save on purpose. The first save moves the folder from its id name to the hash
  // of the note's path, which the next checks compute independently.
  const std::string folder = Folder(note);
  String hashed;
  hashed.Construct();
  ASSERT_TRUE(ZentPathToHashedPath(Str(path).get(), &hashed));
  EXPECT_EQ(folder, SdkDir() + "/" + Utf8Of(&hashed));
  // The archive is built under the ".tmp" name and renamed into place, so nothing may remain under
  // that name after a good save.
  EXPECT_FALSE(Exists(path + ".tmp"));
  EXPECT_EQ(ReadFile(folder + "/state.dat"), std::string("\x02\x00\x00\x00", 4));

  const std::string bytes = ReadFile(path);
  // The tag appears twice: as the archive member "end_tag.bin" and as the raw last bytes of the
  // note file, after the zip structures. The copy in the folder serves as the reference for both.
  const std::string endTag = ReadFile(folder + "/end_tag.bin");
  ASSERT_GT(endTag.size(), 2u);
  ASSERT_GT(bytes.size(), endTag.size());
  EXPECT_EQ(bytes.substr(bytes.size() - endTag.size()), endTag);
  // The zip end record is 22 bytes long and sits directly before the appended tag. With a file of
  // 1000 bytes and a tag of 100, it starts at 1000 - 100 - 22 = 878.
  zip_inspect::Archive archive = zip_inspect::ParseAt(bytes, bytes.size() - endTag.size() - 22);
  ASSERT_TRUE(archive.ok) << archive.error;
  std::vector<std::string> names;
  for (const auto& m : archive.members) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"media/mediaInfo.dat", "pageIdInfo.dat", "templatePageIdInfo.dat",
                                             "note.note", "end_tag.bin"}));
  // An exit status of 0 from the outside tool means every member was readable. Its log goes into
  // the failure message, since the temporary folder does not outlive the test.
  EXPECT_EQ(zip_inspect::UnzipTest(temp_, path), 0) << ReadFile(temp_.Sub("unzip.log"));
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, path, folder), 0) << ReadFile(temp_.Sub("python.log"));
  EXPECT_FALSE(note.impl()->neverSaved);
  EXPECT_TRUE(note.Close(true));
  // Close(true) deletes the cache folder even though the note has been saved.
  EXPECT_FALSE(Exists(folder));
}


// Helpers for the stored records ------------------------------------------------------

uint16_t U16At(const std::string& b, size_t at) { return zip_inspect::U16(b, at); }
// Joins two 32-bit halves, the low one first. The high half is widened before the shift, because
// shifting a 32-bit value by 32 is undefined.
uint64_t U64At(const std::string& b, size_t at) {
  return static_cast<uint64_t>(U32At(b, at)) | (static_cast<uint64_t>(U32At(b, at + 4)) << 32);
}
// Copies the bits instead of casting the pointer, which avoids the aliasing and alignment rules a
// cast would break.
float F32At(const std::string& b, size_t at) {
  uint32_t bits = U32At(b, at);
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}
// Turns ASCII into two-byte units, low byte first: "p1" becomes 70 00 31 00. It puts a zero after
// each input byte, so it is right only for ASCII text.
std::string Units(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}
// Low byte first: 1025, which is 0x0401, becomes 01 04.
std::string Le16(uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }
// A stored string is a 16-bit count of units followed by the units, so it takes 2 + 2n bytes:
// "Ann" takes 8 and a 36-character id takes 74. The offsets in the tests below are built on this
// sum.
std::string NoteString(const std::string& ascii) { return Le16(static_cast<uint16_t>(ascii.size())) + Units(ascii); }

// Lists the members in the order the parser returns them and, if asked, their compression methods
// at matching positions. An archive that does not parse gives an empty list, so a comparison with
// expected names fails instead of passing unnoticed.
std::vector<std::string> MemberNames(const std::string& noteFile, const std::string& endTag,
                                     std::vector<uint16_t>* methods = nullptr) {
  zip_inspect::Archive archive = zip_inspect::ParseAt(noteFile, noteFile.size() - endTag.size() - 22);
  std::vector<std::string> names;
  if (!archive.ok) return names;
  for (const auto& m : archive.members) {
    names.push_back(m.name);
    if (methods) methods->push_back(m.method);
  }
  return names;
}

// Puts a non-empty folder at path, where a file is expected: it can be neither
// replaced by rename nor removed by unlink.
void Obstruct(const std::string& path) {
  // The result is ignored because the path may be free already. The file created inside is what
  // matters: an empty folder could still be removed with a plain rmdir.
  unlink(path.c_str());
  mkdir(path.c_str(), 0777);
  FILE* f = fopen((path + "/in").c_str(), "wb");
  if (f) fclose(f);
}
// Removes a file or a whole folder tree, and accepts a path where nothing exists.
void Clear(const std::string& path) { std::filesystem::remove_all(path); }

// The records --------------------------------------------------------------------------

TEST_F(NoteDocTest, HeaderOfANoteWithNothingSetByteForByte) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  // The two readings bracket the save, so the stored creation time can be checked without knowing
  // its exact value.
  const int64_t before = GetTimeStamp();
  ASSERT_TRUE(Save(&note, NotePath()));
  const int64_t after = GetTimeStamp();
  const std::string folder = Folder(note);
  const std::string h = ReadFile(folder + "/note.note");
  // The 139 bytes are 119 of fixed fields and 20 of flexible area. The fixed part runs: offset 0,
  // flag sizes and flags 4 to 8, version 9, id 13 to 86, revision 87, two times at 91 and 99,
  // width 107, height 111, minimum version 115.
  ASSERT_EQ(h.size(), 139u);
  EXPECT_EQ(U32At(h, 0), 119u);               // OffsetOfFlexibleDataArea
  EXPECT_EQ(h.substr(4, 3), std::string("\x01\x00\x02", 3));  // flag sizes, no property flag
  // 0x380 is 0x200 + 0x100 + 0x080, the three fields written even when nothing was set. Their 20
  // bytes make up the whole flexible area here.
  EXPECT_EQ(U16At(h, 7), 0x380);              // index, rotation, last edited page image
  EXPECT_EQ(U32At(h, 9), 25u);                // formatVersion
  EXPECT_EQ(h.substr(13, 74), NoteString(Utf8Of(note.impl()->noteId)));
  EXPECT_EQ(U32At(h, 87), 1u);                // revision: stored 0 + 1
  const int64_t created = static_cast<int64_t>(U64At(h, 91));
  EXPECT_GE(created, before);
  EXPECT_LE(created, after);
  EXPECT_EQ(static_cast<int64_t>(U64At(h, 99)), created);  // one clock reading
  EXPECT_EQ(U32At(h, 107), 1080u);
  EXPECT_EQ(F32At(h, 111), 1527.0f);
  EXPECT_EQ(U32At(h, 115), 12u);              // minFormatVersion
  // The fill is 4 + 4 + 4 + 8 = 20 bytes. The four 0xFF bytes are -1, which stands for no image,
  // while the other values are zero.
  EXPECT_EQ(h.substr(119), std::string(4, '\0') + std::string(4, '\0') + std::string("\xFF\xFF\xFF\xFF", 4) +
                               std::string(8, '\0'));
  // A 16-bit count of zero. The two page order files exist even for a note without pages, unlike
  // the attached-file index, which is absent when nothing is attached.
  EXPECT_EQ(ReadFile(folder + "/pageIdInfo.dat"), std::string(2, '\0'));
  EXPECT_EQ(ReadFile(folder + "/templatePageIdInfo.dat"), std::string(2, '\0'));
  EXPECT_FALSE(Exists(folder + "/attach/attachInfo.dat"));

  // The end tag carries the same identity and times.
  EndTag tag;
  // Parses the tag from the finished note file, not from the cache folder, so this also proves
  // that it can be found behind the archive.
  ASSERT_TRUE(tag.Parse(Str(NotePath()).get()));
  EXPECT_EQ(tag.version, 25u);
  EXPECT_EQ(Utf8Of(&tag.id), Utf8Of(note.impl()->noteId));
  EXPECT_EQ(tag.modifiedTime, static_cast<uint64_t>(created));
  EXPECT_EQ(tag.createdTime, static_cast<uint64_t>(created));
  EXPECT_EQ(tag.flags, 0u);
  EXPECT_EQ(tag.width, 1080);
  EXPECT_EQ(tag.height, 1527.0f);
  EXPECT_EQ(tag.minFormatVersion, 12u);

  // A second save of the same document writes the same revision and keeps the
  // creation time.
  ASSERT_TRUE(Save(&note, NotePath()));
  const std::string again = ReadFile(folder + "/note.note");
  // Saving alone does not add to the revision: it is written as the loaded value plus one, and
  // that value stays 0 for the life of this document.
  EXPECT_EQ(U32At(again, 87), 1u);
  EXPECT_EQ(static_cast<int64_t>(U64At(again, 91)), created);
  EXPECT_GE(static_cast<int64_t>(U64At(again, 99)), created);
}

// Sets every property of the header on note; returns the author image path.
std::string FillEverything(TestNote* note, const zent_test::TempDir& temp) {
  // A failed setter is reported but does not stop the helper: gtest's ASSERT macros need a
  // function returning void, and this one returns a path.
  EXPECT_TRUE(note->SetAppName(Str("Notes").get()));
  EXPECT_TRUE(note->SetAppVersion(3, 7, Str("p1").get()));
  EXPECT_TRUE(note->SetTemplateUri(Str("tpl://grid").get()));
  EXPECT_TRUE(note->SetGeoTag(37.5, -122.25));
  const std::string image = temp.WriteFile("author.png", Png(8, 6));
  // AuthorInfo holds bare pointers, so these named holders have to live until SetAuthorInfo has
  // returned. Temporaries would leave the fields dangling.
  auto name = Str("Ann");
  auto mail = Str("ann@example.org");
  auto uri = Str(image);
  NoteDoc::AuthorInfo author;
  author.name = name.get();
  author.email = mail.get();
  author.imageUri = uri.get();
  EXPECT_TRUE(note->SetAuthorInfo(&author));
  EXPECT_TRUE(note->SetExtraDataInt(Str("count").get(), 42));
  EXPECT_TRUE(note->SetExtraDataString(Str("kind").get(), Str("memo").get()));
  const unsigned char bytes[3] = {1, 2, 3};
  EXPECT_TRUE(note->SetExtraDataByteArray(Str("blob").get(), bytes, 3));
  // Both sources are called "memo.txt" but lie in different folders. "voice" comes first and keeps
  // the name, so "alpha" gets "memo(2).txt". The index and archive checks rely on this order of
  // calls.
  EXPECT_TRUE(note->AttachFile(Str("voice").get(), Str(temp.WriteFile("src/memo.txt", "hello")).get()));
  EXPECT_TRUE(note->AttachFile(Str("alpha").get(), Str(temp.WriteFile("src2/memo.txt", "other")).get()));
  return image;
}

TEST_F(NoteDocTest, EveryFieldIsWrittenAndReadBack) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  FillEverything(&note, temp_);
  ASSERT_TRUE(Save(&note, NotePath()));
  const std::string folder = Folder(note);
  const std::string h = ReadFile(folder + "/note.note");
  // 0x3FF is the 0x380 of a bare note plus the seven low bits 0x07F, set by the properties filled
  // in above.
  EXPECT_EQ(U16At(h, 7), 0x3FF);
  // The flexible area, field by field.
  size_t at = U32At(h, 0);
  // From here the offset moves by hand, field by field: "Notes" takes 2 + 2 * 5 = 12 bytes.
  EXPECT_EQ(h.substr(at, 12), NoteString("Notes"));
  at += 12;
  // Major and minor version take 4 bytes each and the patch name "p1" takes 6, which gives the
  // step of 14.
  EXPECT_EQ(U32At(h, at), 3u);
  EXPECT_EQ(U32At(h, at + 4), 7u);
  EXPECT_EQ(h.substr(at + 8, 6), NoteString("p1"));
  at += 14;
  // The author block is 8 bytes of name, 2 for the absent phone number, 32 of mail address (2 + 2
  // * 15) and 4 of image id, 46 in all. An absent string is the count 0xFFFF, which keeps it
  // distinct from an empty one with count 0.
  EXPECT_EQ(h.substr(at, 8), NoteString("Ann"));
  EXPECT_EQ(h.substr(at + 8, 2), "\xFF\xFF");  // no phone number
  EXPECT_EQ(h.substr(at + 10, 32), NoteString("ann@example.org"));
  EXPECT_EQ(U32At(h, at + 42), static_cast<uint32_t>(note.impl()->authorImageId));
  EXPECT_NE(note.impl()->authorImageId, -1);
  at += 46;
  double lat, lon;
  // Latitude and longitude are stored as the raw bits of a double, 8 bytes each. Both test values
  // have exact binary forms, so they are compared without a tolerance.
  uint64_t bits = U64At(h, at);
  memcpy(&lat, &bits, 8);
  bits = U64At(h, at + 8);
  memcpy(&lon, &bits, 8);
  EXPECT_EQ(lat, 37.5);
  EXPECT_EQ(lon, -122.25);
  at += 16;
  // The extra data is a block with its own length in front, so the test can step over it without
  // knowing its layout.
  const uint32_t extraSize = U32At(h, at);
  EXPECT_EQ(static_cast<int>(extraSize), note.impl()->extraData->GetBinarySize());
  at += 4 + extraSize;
  EXPECT_EQ(h.substr(at, 22), NoteString("tpl://grid"));
  at += 22;
  // What remains is the same 20 byte tail a bare note has, so no unexpected field was written in
  // between.
  EXPECT_EQ(h.size(), at + 20);

  // The attached-file index in key order: "alpha" before "voice", the second copy
  // of memo.txt renamed.
  const std::string index = ReadFile(folder + "/attach/attachInfo.dat");
  // Keys and names are stored differently: a key is a byte count that includes its closing NUL,
  // then plain bytes, while a name is a count of two-byte units. "alpha" therefore has count 6.
  const std::string want = Le16(2) + Le16(6) + std::string("alpha\0", 6) + NoteString("memo(2).txt") + Le16(6) +
                           std::string("voice\0", 6) + NoteString("memo.txt");
  EXPECT_EQ(index, want);

  // Read back into a fresh document over the same folder.
  TestNote reader;
  ASSERT_TRUE(Construct(&reader));
  NoteDocImpl* r = reader.impl();
  // Kept because the next line overwrites the reader's folder name, which has to be put back at
  // the end.
  const std::string readerFolder = Folder(reader);
  ASSERT_TRUE(r->cacheName->Set(note.impl()->cacheName));
  String dir;
  dir.Construct(folder.c_str());
  // The order matters: the media files are pointed at the first note's folder and their index is
  // loaded before the header is read. The header stores only the id of the author image, so its
  // path has to come from the media files.
  ASSERT_TRUE(r->mediaFiles->ChangeInternalDirectory(&dir, note.impl()->cacheName));
  ASSERT_TRUE(r->mediaFiles->Load(false));
  ASSERT_TRUE(r->LoadNote(false));
  EXPECT_EQ(Utf8Of(r->noteId), Utf8Of(note.impl()->noteId));
  EXPECT_EQ(r->revision, 1u);
  EXPECT_EQ(r->creationTime, note.impl()->creationTime);
  EXPECT_EQ(Utf8Of(r->appName), "Notes");
  EXPECT_EQ(r->appMajorVersion, 3);
  EXPECT_EQ(r->appMinorVersion, 7);
  EXPECT_EQ(Utf8Of(r->appPatchName), "p1");
  EXPECT_EQ(Utf8Of(r->templateUri), "tpl://grid");
  EXPECT_EQ(r->latitude, 37.5);
  EXPECT_EQ(r->longitude, -122.25);
  ASSERT_NE(r->authorInfo, nullptr);
  EXPECT_EQ(Utf8Of(r->authorInfo->name), "Ann");
  EXPECT_EQ(r->authorInfo->phoneNumber, nullptr);
  EXPECT_EQ(Utf8Of(r->authorInfo->email), "ann@example.org");
  EXPECT_EQ(r->authorImageId, note.impl()->authorImageId);
  // The path was never in the header bytes checked above. A non-null value shows that the stored
  // id was turned back into a file.
  EXPECT_NE(r->authorInfo->imageUri, nullptr);
  EXPECT_EQ(r->extraData->GetInt(Str("count").get()), 42);
  EXPECT_EQ(Utf8Of(r->extraData->GetString(Str("kind").get())), "memo");
  EXPECT_EQ(r->attachFiles.size(), 2u);
  // The map key includes the closing NUL, hence the explicit length of 6. Looking up "voice"
  // without it would insert an empty entry through operator[].
  EXPECT_EQ(Utf8Of(r->attachFiles[std::string("voice\0", 6)]->path), folder + "/attach/memo.txt");
  EXPECT_EQ(r->width, 1080);
  EXPECT_EQ(r->height, 1527.0f);
  EXPECT_EQ(r->pageIds.GetCount(), 0);
  long long saved = 0;
  // Reads the time from the folder alone, without a loaded document, and must agree with what the
  // writer remembers.
  ASSERT_TRUE(NoteDocImpl::__GetSavedTime(&dir, &saved));
  EXPECT_EQ(saved, note.impl()->modifiedTime);
  // Gives the reader its own folder name back before it is destroyed, so it no longer refers to
  // the folder that belongs to the first note.
  r->cacheName->Set(Str(readerFolder.substr(readerFolder.rfind('/') + 1)).get());
}

TEST_F(NoteDocTest, DamagedHeadersAreRefused) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  ASSERT_TRUE(Save(&note, NotePath()));
  const std::string folder = Folder(note);
  // A valid header of 139 bytes. Each case cuts or replaces a few bytes of it at the offsets
  // proved in the byte-for-byte test, so only one thing is wrong at a time.
  const std::string good = ReadFile(folder + "/note.note");
  struct Case {
    const char* what;
    std::string bytes;
    unsigned long code;
  };
  // The codes separate two kinds of damage. A value over its limit, such as a flag size of 5 or a
  // count of 1025, gives E_INVALID_DATA. Running out of bytes gives E_IO: a cut at 100 falls
  // inside the 119 fixed bytes, one at 130 inside the flexible area. The extra data case sets bit
  // 0x010 in 0x390 and claims 65535 bytes.
  std::vector<Case> cases = {
      {"property flag size 5", good.substr(0, 4) + "\x05" + good.substr(5), E_INVALID_DATA},
      {"property flag size 0", good.substr(0, 4) + std::string(1, '\0') + good.substr(5), E_IO},
      {"field flag size 5", good.substr(0, 6) + "\x05" + good.substr(7), E_INVALID_DATA},
      {"id count 1025", good.substr(0, 13) + Le16(1025) + good.substr(15), E_INVALID_DATA},
      {"cut in the fixed part", good.substr(0, 100), E_IO},
      {"cut in the flexible part", good.substr(0, 130), E_IO},
      {"flexible offset past the end", std::string("\xFF\xFF\x00\x00", 4) + good.substr(4), E_IO},
      {"extra data larger than the file",
       good.substr(0, 7) + Le16(0x390) + good.substr(9, 110) + std::string("\xFF\xFF\x00\x00", 4) + good.substr(119),
       E_INVALID_DATA},
  };
  // A header whose flexible area holds only an application version.
  {
    // Flag 0x002 leaves the version as the only flexible field. Eight zero bytes serve as major
    // and minor, so the next two bytes are read as the patch name count.
    std::string version = good.substr(0, 7) + Le16(0x002) + good.substr(9, 110) + std::string(8, '\0');
    cases.push_back({"patch name count 1025", version + Le16(1025), E_INVALID_DATA});
    // The count promises three units but only one follows, so the read runs off the end.
    cases.push_back({"patch name cut", version + Le16(3) + Units("a"), E_IO});
  }
  for (const Case& c : cases) {
    temp_.WriteFile("x", "");
    // Overwrites the record in the live cache folder, since LoadNote reads it from there.
    FILE* f = fopen((folder + "/note.note").c_str(), "wb");
    fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    fclose(f);
    // A failed load must leave the document as it was. The id is a good witness, because it stands
    // early in the header and is read before most of the damage is met.
    const std::string idBefore = Utf8Of(note.impl()->noteId);
    // Clears the code of the previous case, which could otherwise satisfy the next check by
    // accident.
    Error::SetError(0);
    EXPECT_FALSE(note.impl()->LoadNote(false)) << c.what;
    EXPECT_EQ(Error::GetError(), c.code) << c.what;
    EXPECT_EQ(Utf8Of(note.impl()->noteId), idBefore) << c.what;
  }
}

TEST_F(NoteDocTest, OldHeaderWithoutHeightTakesItFromTheWidth) {
  TestNote note;
  ASSERT_TRUE(Construct(&note, 720, 1280));
  ASSERT_TRUE(Save(&note, NotePath()));
  const std::string folder = Folder(note);
  const std::string good = ReadFile(folder + "/note.note");
  // Version 4: no height and no minFormatVersion; the flexible area follows width.
  std::string old = good.substr(0, 9) + std::string("\x04\x00\x00\x00", 4) + good.substr(13, 98) + good.substr(119);
  ByteWriter patch(reinterpret_cast<unsigned char*>(old.data()), old.size());
  patch.PutU32(111);
  // The flexible area now starts 8 bytes earlier, at 119 - 8 = 111, and the offset in the first
  // four bytes has to say so.
  patch.PatchU32(0, 111);
  FILE* f = fopen((folder + "/note.note").c_str(), "wb");
  fwrite(old.data(), 1, old.size(), f);
  fclose(f);
  // Wiped so that the width found afterwards can only come from the load.
  note.impl()->width = 0;
  ASSERT_TRUE(note.impl()->LoadNote(true));
  int w = 0, hh = 0;
  // The expected size is computed, not written down: width 720 and height 720 * 5.333334, about
  // 3840, go through the same fitting function. The 1280 given to Construct plays no part, because
  // the old header does not carry it.
  GetMaxWidthHeight(720, 720 * 5.333334f, &w, &hh);
  EXPECT_EQ(note.impl()->width, w);
  EXPECT_EQ(note.impl()->height, static_cast<float>(hh));
}

TEST_F(NoteDocTest, HostileStoredNamesAreRefused) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  const std::string folder = Folder(note);
  String dir;
  dir.Construct(folder.c_str());
  // Builds one index entry as the writer does. For key "k" the count is 2, the letter and its NUL,
  // followed by the file name as a counted string.
  auto entry = [](const std::string& key, const std::string& name) {
    return Le16(static_cast<uint16_t>(key.size() + 1)) + key + std::string(1, '\0') + NoteString(name);
  };
  // A stored name is joined to the attach folder, so it must be one plain component: separators of
  // both kinds, ".", ".." and the empty name are refused. A key of length 0 has its own code,
  // E_FAILED. Lengths above 1024 are refused for keys and names alike.
  struct Case {
    std::string bytes;
    unsigned long code;
  } attach[] = {
      {Le16(1) + entry("k", "../x"), E_INVALID_DATA},
      {Le16(1) + entry("k", "a/b"), E_INVALID_DATA},
      {Le16(1) + entry("k", "a\\b"), E_INVALID_DATA},
      {Le16(1) + entry("k", ".."), E_INVALID_DATA},
      {Le16(1) + entry("k", "."), E_INVALID_DATA},
      {Le16(1) + entry("k", ""), E_INVALID_DATA},
      {Le16(1) + Le16(0), E_FAILED},
      {Le16(1) + Le16(1025), E_INVALID_DATA},
      {Le16(1) + Le16(2) + std::string("k\0", 2) + Le16(1025), E_INVALID_DATA},
      {Le16(2) + entry("k", "fine.txt") + entry("j", "/etc/passwd"), E_INVALID_DATA},
  };
  for (const Case& c : attach) {
    temp_.WriteFile("unused", "");
    FILE* f = fopen((folder + "/attach/attachInfo.dat").c_str(), "wb");
    fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    fclose(f);
    Error::SetError(0);
    EXPECT_FALSE(note.impl()->LoadNote_AttachFile(&dir));
    EXPECT_EQ(Error::GetError(), c.code);
    // Holds for the last row too, where the first entry "fine.txt" is valid: one bad entry
    // discards the whole index instead of leaving a part of it loaded.
    EXPECT_TRUE(note.impl()->attachFiles.empty());
  }
  // A name with a NUL unit.
  {
    // Count 3 covers "a", a NUL unit and "b". Used as a C string, such a name would end after "a"
    // and point to a different file than the one stored.
    std::string bytes = Le16(1) + Le16(2) + std::string("k\0", 2) + Le16(3) + Units("a") + std::string(2, '\0') +
                        Units("b");
    FILE* f = fopen((folder + "/attach/attachInfo.dat").c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    EXPECT_FALSE(note.impl()->LoadNote_AttachFile(&dir));
    EXPECT_EQ(Error::GetError(), E_INVALID_DATA);
  }
  // A good index reads, keeping the first of two equal keys.
  {
    std::string bytes = Le16(2) + entry("k", "one.txt") + entry("k", "two.txt");
    FILE* f = fopen((folder + "/attach/attachInfo.dat").c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    ASSERT_TRUE(note.impl()->LoadNote_AttachFile(&dir));
    // Equal keys do not fail the load. The second entry is dropped, so "one.txt" stays and
    // "two.txt" is ignored.
    ASSERT_EQ(note.impl()->attachFiles.size(), 1u);
    EXPECT_EQ(Utf8Of(note.impl()->attachFiles.begin()->second->name), "one.txt");
  }

  // Page ids follow the same rules as file names. The row that announces two ids but holds one
  // ends in E_IO, because the data runs out.
  const std::string ids = folder + "/pageIdInfo.dat";
  struct IdCase {
    std::string bytes;
    unsigned long code;
  } idCases[] = {
      {Le16(1) + NoteString("../../escape"), E_INVALID_DATA},
      {Le16(1) + NoteString("a/b"), E_INVALID_DATA},
      {Le16(1) + NoteString(".."), E_INVALID_DATA},
      {Le16(1) + Le16(1025), E_INVALID_DATA},
      {Le16(2) + NoteString("abc"), E_IO},
      {Le16(1) + Le16(2) + Units("a") + std::string(2, '\0'), E_INVALID_DATA},
  };
  String idPath;
  idPath.Construct(ids.c_str());
  for (const IdCase& c : idCases) {
    FILE* f = fopen(ids.c_str(), "wb");
    fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    fclose(f);
    Error::SetError(0);
    EXPECT_FALSE(note.impl()->LoadPageIdInfo(&idPath));
    EXPECT_EQ(Error::GetError(), c.code);
    // The list stays empty after each failure, including the row whose first id "abc" was read
    // correctly.
    EXPECT_EQ(note.impl()->pageIds.GetCount(), 0);
  }
  // Entries of count 0 are skipped.
  {
    std::string bytes = Le16(3) + NoteString("p1") + Le16(0) + NoteString("p2");
    FILE* f = fopen(ids.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    ASSERT_TRUE(note.impl()->LoadPageIdInfo(&idPath));
    // Three entries were announced and the middle one has count 0, so two remain and "p2" moves up
    // to index 1. The stored count is therefore not always the number of pages.
    ASSERT_EQ(note.impl()->pageIds.GetCount(), 2);
    EXPECT_EQ(Utf8Of(static_cast<String*>(note.impl()->pageIds.Get(1))), "p2");
  }
}

// Properties --------------------------------------------------------------------------

TEST_F(NoteDocTest, PropertySettersChangeOnlyOnDifference) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  NoteDocImpl* m = note.impl();
  // The name is unset already, so null is no difference and the note stays unchanged.
  EXPECT_TRUE(note.SetAppName(nullptr));
  EXPECT_FALSE(m->changed);
  EXPECT_TRUE(note.SetAppName(Str("A").get()));
  EXPECT_TRUE(m->changed);
  // Reset by hand, so that the next calls show whether setting an equal value marks the note as
  // changed again.
  m->changed = false;
  EXPECT_TRUE(note.SetAppName(Str("A").get()));
  EXPECT_TRUE(note.SetTemplateUri(nullptr));
  EXPECT_FALSE(m->changed);

  // The limits are inclusive: 90 and 180 pass with either sign, 90.5 and 180.5 do not. NaN needs
  // its own rows because every comparison with it is false, so a test for "too large or too small"
  // alone would let it through.
  struct Geo {
    double lat, lon;
    bool ok;
  } geo[] = {{90.0, -180.0, true},
             {-90.0, 180.0, true},
             {90.5, 0.0, false},
             {0.0, 180.5, false},
             {std::nan(""), 0.0, false},
             {0.0, std::nan(""), false},
             {std::numeric_limits<double>::infinity(), 0.0, false}};
  for (const Geo& g : geo) {
    Error::SetError(0);
    EXPECT_EQ(note.SetGeoTag(g.lat, g.lon), g.ok) << g.lat << "," << g.lon;
    if (!g.ok) EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  }
  // The value of the last accepted row. The five refused rows after it left the stored position
  // alone.
  EXPECT_EQ(m->latitude, -90.0);

  // A version of major -1 is not stored even with a patch name.
  m->changed = false;
  // The setter accepts the version and marks the note as changed. Only at save time does major -1
  // count as "no version", which leaves bit 0x2 of the field flags clear.
  EXPECT_TRUE(note.SetAppVersion(-1, 2, Str("patch").get()));
  EXPECT_TRUE(m->changed);
  ASSERT_TRUE(Save(&note, NotePath()));
  EXPECT_EQ(U16At(ReadFile(Folder(note) + "/note.note"), 7) & 0x2, 0);
}

TEST_F(NoteDocTest, AuthorImageThatCannotBeBoundIsRefused) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  NoteDocImpl* m = note.impl();
  const std::string good = temp_.WriteFile("a.png", Png(4, 4));
  NoteDoc::AuthorInfo info;
  auto uri = Str(good);
  info.imageUri = uri.get();
  ASSERT_TRUE(note.SetAuthorInfo(&info));
  // Remembered to tell two kinds of failure apart: one that leaves the old image in place and one
  // that loses it.
  const int firstId = m->authorImageId;
  EXPECT_NE(firstId, -1);

  // Not an image at all.
  auto text = Str(temp_.WriteFile("a.txt", "words"));
  info.imageUri = text.get();
  // The file is rejected before the current image is given up, so the old id survives.
  EXPECT_FALSE(note.SetAuthorInfo(&info));
  EXPECT_EQ(m->authorImageId, firstId);

  // A picture whose copy cannot be stored (a folder stands where its media file
  // goes) fails to bind: false with the bind's code, and the header keeps no id.
  Obstruct(Folder(note) + "/media/image1.png");
  auto other = Str(temp_.WriteFile("c.png", Png(5, 5)));
  info.imageUri = other.get();
  Error::SetError(0);
  // Here the picture itself is valid and the failure comes later, when its copy is stored. By then
  // the old image has been released, so the author ends up with no image instead of the former
  // one.
  EXPECT_FALSE(note.SetAuthorInfo(&info));
  EXPECT_NE(Error::GetError(), 0u);
  EXPECT_EQ(m->authorImageId, -1);
  EXPECT_EQ(m->authorInfo->imageUri, nullptr);

  // An empty URI drops the image; null info drops the author.
  auto empty = Str("");
  info.imageUri = empty.get();
  // An empty path is a request to remove the image, not an error, and the rest of the author data
  // stays.
  EXPECT_TRUE(note.SetAuthorInfo(&info));
  EXPECT_EQ(m->authorImageId, -1);
  EXPECT_TRUE(note.SetAuthorInfo(nullptr));
  EXPECT_EQ(m->authorInfo, nullptr);
}

// Attached files -------------------------------------------------------------------------

TEST_F(NoteDocTest, AttachedFilesGetUniqueNames) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  const std::string attach = Folder(note) + "/attach/";
  const std::string a = temp_.WriteFile("a/memo.amr", "A");
  const std::string b = temp_.WriteFile("b/memo.amr", "B");
  const std::string c = temp_.WriteFile("c/memo.amr", "C");
  // The first copy keeps its name. Each later clash adds a number to the name tried last, not to
  // the original, so the third file becomes "memo(2)(3).amr" and not "memo(3).amr".
  ASSERT_TRUE(note.AttachFile(Str("k1").get(), Str(a).get()));
  ASSERT_TRUE(note.AttachFile(Str("k2").get(), Str(b).get()));
  ASSERT_TRUE(note.AttachFile(Str("k3").get(), Str(c).get()));
  EXPECT_EQ(ReadFile(attach + "memo.amr"), "A");
  EXPECT_EQ(ReadFile(attach + "memo(2).amr"), "B");
  EXPECT_EQ(ReadFile(attach + "memo(2)(3).amr"), "C");

  // The note's own copy is refused; a missing source too.
  Error::SetError(0);
  // The source already lies in this note's attach folder. Taking it would map a second key to a
  // file the first key owns.
  EXPECT_FALSE(note.AttachFile(Str("k4").get(), Str(attach + "memo.amr").get()));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  EXPECT_FALSE(note.AttachFile(Str("k4").get(), Str(temp_.Sub("none.amr")).get()));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  // A source whose last component names a folder, not a file.
  for (const char* source : {".", "..", "/"}) {
    Error::SetError(0);
    EXPECT_FALSE(note.AttachFile(Str("k5").get(), Str(temp_.path() + "/a/" + source).get())) << source;
    EXPECT_EQ(Error::GetError(), E_INVALID_ARG) << source;
  }
  EXPECT_FALSE(note.AttachFile(nullptr, Str(a).get()));
  EXPECT_FALSE(note.AttachFile(Str("").get(), Str(a).get()));

  // Re-attaching under a key replaces its copy.
  const std::string d = temp_.WriteFile("d/other.txt", "D");
  // The key keeps one copy at a time: the old file is deleted along with the mapping it belonged
  // to.
  ASSERT_TRUE(note.AttachFile(Str("k1").get(), Str(d).get()));
  EXPECT_FALSE(Exists(attach + "memo.amr"));
  EXPECT_EQ(ReadFile(attach + "other.txt"), "D");

  // Names without a "." only while unique.
  const std::string plain = temp_.WriteFile("e/README", "E");
  const std::string plain2 = temp_.WriteFile("f/README", "F");
  ASSERT_TRUE(note.AttachFile(Str("p1").get(), Str(plain).get()));
  // The number is put in front of the extension, so a name without a dot has no place for it, and
  // the second "README" is refused instead of renamed.
  EXPECT_FALSE(note.AttachFile(Str("p2").get(), Str(plain2).get()));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);

  // Detach of a copy already gone still removes the mapping.
  unlink((attach + "README").c_str());
  // The file was removed behind the note's back. Since the aim is already reached, detaching
  // succeeds, and only the second call fails, because the key is gone.
  EXPECT_TRUE(note.DetachFile(Str("p1").get()));
  EXPECT_FALSE(note.DetachFile(Str("p1").get()));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  // Left are k1, k2 and k3. None of the refused calls added an entry.
  EXPECT_EQ(note.impl()->attachFiles.size(), 3u);

  // The cache-template key needs a page.
  Error::SetError(0);
  // This key is reserved and tied to a page. The note has none, so the state is at fault and not
  // the argument.
  EXPECT_FALSE(note.AttachFile(Str("zent-key::cache-template").get(), Str(a).get()));
  EXPECT_EQ(Error::GetError(), E_INVALID_STATE);
}

TEST_F(NoteDocTest, DetachThatCannotUnlinkKeepsTheMapping) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  ASSERT_TRUE(note.AttachFile(Str("k").get(), Str(temp_.WriteFile("a/x.txt", "x")).get()));
  // A non-empty folder in place of the copy cannot be unlinked.
  const std::string copy = Folder(note) + "/attach/x.txt";
  unlink(copy.c_str());
  mkdir(copy.c_str(), 0777);
  temp_.WriteFile("unused", "");
  FILE* f = fopen((copy + "/inside").c_str(), "wb");
  fclose(f);
  // The counterpart of a copy already gone: here something still stands at the path and cannot be
  // removed. The mapping stays, so the caller can try again and nothing is left on disk without an
  // entry.
  EXPECT_FALSE(note.DetachFile(Str("k").get()));
  EXPECT_EQ(Error::GetError(), E_IO);
  EXPECT_EQ(note.impl()->attachFiles.size(), 1u);
}

// Save, the archive and its failures ------------------------------------------------------

TEST_F(NoteDocTest, FullNoteArchiveHoldsEveryMemberInOrder) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  FillEverything(&note, temp_);
  const std::string path = NotePath();
  ASSERT_TRUE(Save(&note, path));
  const std::string folder = Folder(note);
  const std::string bytes = ReadFile(path);
  const std::string endTag = ReadFile(folder + "/end_tag.bin");
  EXPECT_EQ(bytes.substr(bytes.size() - endTag.size()), endTag);
  std::vector<uint16_t> methods;
  std::vector<std::string> names = MemberNames(bytes, endTag, &methods);
  const std::string image = "media/" + std::filesystem::directory_iterator(folder + "/media")->path().filename().string();
  std::vector<std::string> media;
  // The test does not fix the name of the stored picture but looks it up, leaving out the index
  // and the backups. Exactly one file may remain, the author image.
  for (const auto& e : std::filesystem::directory_iterator(folder + "/media")) {
    if (e.path().filename() != "mediaInfo.dat" && e.path().extension() != ".bak") {
      media.push_back("media/" + e.path().filename().string());
    }
  }
  ASSERT_EQ(media.size(), 1u);
  // The order is part of the format: media, page orders, attached files, then the header, with the
  // end tag as the last member.
  EXPECT_EQ(names, (std::vector<std::string>{"media/mediaInfo.dat", media[0], "pageIdInfo.dat",
                                             "templatePageIdInfo.dat", "attach/attachInfo.dat",
                                             "attach/memo(2).txt", "attach/memo.txt", "note.note", "end_tag.bin"}));
  // Records deflated, the picture stored as it is.
  EXPECT_EQ(methods, (std::vector<uint16_t>{8, 0, 8, 8, 8, 8, 8, 8, 8}));
  EXPECT_EQ(zip_inspect::UnzipTest(temp_, path), 0) << ReadFile(temp_.Sub("unzip.log"));
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, path, folder), 0) << ReadFile(temp_.Sub("python.log"));

  // A second save replaces the note file; the ".bak" copies it leaves in the
  // folder, "state.dat" and a closed note's "size.dat" never join the archive.
  ASSERT_TRUE(note.SetAppName(Str("Other").get()));
  temp_.WriteFile("unused", "");
  // An open note has no "size.dat", so one is planted here to show that the archive skips it.
  FILE* f = fopen((folder + "/size.dat").c_str(), "wb");
  fclose(f);
  ASSERT_TRUE(Save(&note, path));
  EXPECT_TRUE(Exists(folder + "/note.note.bak"));
  const std::string again = ReadFile(path);
  EXPECT_NE(again, bytes);
  // The same list as before, although the folder now holds several more files.
  EXPECT_EQ(MemberNames(again, ReadFile(folder + "/end_tag.bin")), names);
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, path, folder), 0) << ReadFile(temp_.Sub("python.log"));
}

TEST_F(NoteDocTest, OverlongStringFailsTheSaveAndRestoresTheRecords) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  const std::string path = NotePath();
  ASSERT_TRUE(Save(&note, path));
  const std::string folder = Folder(note);
  // The records and the note file are remembered so that a failed save can be compared byte by
  // byte.
  const std::string header = ReadFile(folder + "/note.note");
  const std::string ids = ReadFile(folder + "/pageIdInfo.dat");
  const std::string file = ReadFile(path);
  // One unit over the limit of 1024. The setter takes the name without complaint, and only writing
  // the header refuses it. By then the page order has been rewritten, which is why it is checked
  // for restoration too.
  ASSERT_TRUE(note.SetAppName(Str(std::string(1025, 'n')).get()));
  Error::SetError(0);
  EXPECT_FALSE(Save(&note, path));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  EXPECT_EQ(ReadFile(folder + "/note.note"), header);
  EXPECT_EQ(ReadFile(folder + "/pageIdInfo.dat"), ids);
  EXPECT_EQ(ReadFile(path), file);
  // 1024 units are fine.
  ASSERT_TRUE(note.SetAppName(Str(std::string(1024, 'n')).get()));
  // The limit itself is allowed, matching the reader, which refuses a count of 1025.
  EXPECT_TRUE(Save(&note, path));
}


TEST_F(NoteDocTest, FailureAtEachSaveStepLeavesThePreviousNoteFile) {
  // Each row breaks one step of the save. Most put a folder at a path the step has to write or
  // rename to, one removes an attached file that should be archived, and one blocks the ".tmp"
  // path. Syncing and closing cannot be made to fail through the file system, so they use the
  // armed fault.
  struct Step {
    const char* what;
    std::string relative;  // below the cache folder, or "" for the hooks
    NoteSaveFault fault;
    bool tmp;
    unsigned long code;
  } steps[] = {
      {"media index backup", "media/mediaInfo.dat.bak", NoteSaveFault::NONE, false, E_IO},
      {"page order backup", "pageIdInfo.dat.bak", NoteSaveFault::NONE, false, E_IO},
      {"template order backup", "templatePageIdInfo.dat.bak", NoteSaveFault::NONE, false, E_IO},
      {"attached-file index backup", "attach/attachInfo.dat.bak", NoteSaveFault::NONE, false, E_IO},
      {"header backup", "note.note.bak", NoteSaveFault::NONE, false, E_IO},
      {"end tag file", "end_tag.bin", NoteSaveFault::NONE, false, E_IO},
      {"archive member missing", "attach/memo.txt", NoteSaveFault::NONE, false, E_IO},
      {"tmp file", "", NoteSaveFault::NONE, true, E_IO},
      {"tmp sync", "", NoteSaveFault::TMP_SYNC, false, E_IO},
      {"tmp close", "", NoteSaveFault::TMP_CLOSE, false, E_IO},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    TestNote note;
    ASSERT_TRUE(Construct(&note));
    FillEverything(&note, temp_);
    // The row's index, taken from its address, gives each step its own note file: "n-0.vem" for
    // the first row. Steps cannot influence each other through a shared path.
    const std::string path = NotePath(std::string("n-") + std::to_string(&step - steps) + ".vem");
    ASSERT_TRUE(Save(&note, path));
    ASSERT_TRUE(Save(&note, path));  // every record now has a ".bak"
    const std::string folder = Folder(note);
    const std::string before = ReadFile(path);
    const std::string header = ReadFile(folder + "/note.note");
    // An edit between the saves makes the new file differ from the old one, so a wrongly replaced
    // note file would be noticed.
    ASSERT_TRUE(note.SetAppName(Str("changed").get()));

    const std::string obstacle = step.tmp ? path + ".tmp" : folder + "/" + step.relative;
    if (step.relative == "attach/memo.txt") {
      // The only row where the obstacle is a file that is absent, so it is deleted instead of
      // being replaced by a folder.
      unlink(obstacle.c_str());
    } else if (!step.relative.empty() || step.tmp) {
      Obstruct(obstacle);
    }
    SetNoteSaveFaultForTesting(step.fault);
    Error::SetError(0);
    EXPECT_FALSE(Save(&note, path));
    EXPECT_EQ(Error::GetError(), step.code);
    SetNoteSaveFaultForTesting(NoteSaveFault::NONE);
    // The central promise: whatever step fails, the file at the user's path is still the previous
    // complete archive.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(zip_inspect::UnzipTest(temp_, path), 0);
    // A failed save also cleans up its temporary file. The one exception is the row where the
    // test's own folder occupies that path.
    if (!step.tmp) EXPECT_FALSE(Exists(path + ".tmp"));
    if (step.relative == "note.note.bak" || step.relative == "attach/attachInfo.dat.bak") {
      EXPECT_EQ(ReadFile(folder + "/note.note"), header);
    }
    // The note stays usable: once the obstacle is gone it saves.
    if (step.relative == "attach/memo.txt") {
      // An empty file is enough here, since the save only needs something to read under that name.
      FILE* f = fopen(obstacle.c_str(), "wb");
      fclose(f);
    } else if (!step.relative.empty() || step.tmp) {
      Clear(obstacle);
    }
    EXPECT_TRUE(Save(&note, path));
    // The retry really wrote the edit made before the failure, so the failed save did not mark it
    // as done.
    EXPECT_NE(ReadFile(path), before);
    EXPECT_TRUE(note.Close(true));
  }
}

// A failing header write moves back every record this save rewrote, the media
// index included (its ".bak" is made by the media files, not by the note).
TEST_F(NoteDocTest, FailedHeaderWriteRestoresEveryRecordItFollows) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  FillEverything(&note, temp_);
  ASSERT_NE(note.AppendPage(), nullptr);
  const std::string path = NotePath();
  ASSERT_TRUE(Save(&note, path));
  const std::string folder = Folder(note);
  // Listed in the order they are written, with the header last. Blocking the header therefore
  // fails the save at a point where the other four have been handled.
  const std::vector<std::string> records = {"media/mediaInfo.dat", "pageIdInfo.dat", "templatePageIdInfo.dat",
                                            "attach/attachInfo.dat", "note.note"};

  // Another page and another attached file change the page order and the
  // attached-file index; a new author image, bound after the page's own write
  // of the media index, changes the media index only at the save.
  ASSERT_NE(note.AppendPage(), nullptr);
  ASSERT_TRUE(note.AttachFile(Str("third").get(), Str(temp_.WriteFile("src3/other.txt", "x")).get()));
  const std::string image = temp_.WriteFile("author2.png", Png(5, 9));
  auto uri = Str(image);
  auto name = Str("Bob");
  NoteDoc::AuthorInfo author;
  author.name = name.get();
  author.imageUri = uri.get();
  ASSERT_TRUE(note.SetAuthorInfo(&author));
  std::vector<std::string> before;
  // Taken after the edits and directly before the save, because adding a page writes to the folder
  // by itself. An earlier snapshot would differ for reasons unrelated to the save.
  for (const std::string& r : records) before.push_back(ReadFile(folder + "/" + r));
  Obstruct(folder + "/note.note.bak");
  EXPECT_FALSE(Save(&note, path));
  EXPECT_EQ(Error::GetError(), E_IO);
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(ReadFile(folder + "/" + records[i]), before[i]) << records[i];
  }

  // The same save without the obstacle writes other records: the test above saw
  // them come back.
  Clear(folder + "/note.note.bak");
  ASSERT_TRUE(Save(&note, path));
  // Indices 0, 3 and 4 are the media index, the attached-file index and the header. If they came
  // out equal here, the comparison above would prove nothing.
  for (size_t i : {0, 3, 4}) EXPECT_NE(ReadFile(folder + "/" + records[i]), before[i]) << records[i];
}

TEST_F(NoteDocTest, FailedRenameKeepsTheTmpFile) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  const std::string path = NotePath();
  // A non-empty folder at the final path lets every step up to the rename succeed.
  Obstruct(path);
  EXPECT_FALSE(Save(&note, path));
  EXPECT_EQ(Error::GetError(), E_IO);
  // Unlike the earlier failures, the temporary file is complete at this point and holds the user's
  // only finished archive, so it is kept and must be readable.
  EXPECT_EQ(zip_inspect::UnzipTest(temp_, path + ".tmp"), 0);
}

TEST_F(NoteDocTest, SaveArgumentsAreChecked) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  EXPECT_FALSE(note.Save(nullptr));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  EXPECT_FALSE(Save(&note, ""));
  EXPECT_EQ(Error::GetError(), E_INVALID_ARG);
  const std::string folder = Folder(note);
  for (const char* hostile : {"zent-temp://", "zent-temp://a/../../x", "zent-temp://..", "zent-temp://.",
                              "zent-temp://a\\b"}) {
    Error::SetError(0);
    EXPECT_FALSE(Save(&note, hostile)) << hostile;
    EXPECT_EQ(Error::GetError(), E_INVALID_ARG) << hostile;
    // The arguments are checked before anything is moved, so a refused save leaves the folder
    // where it was.
    EXPECT_EQ(Folder(note), folder);
  }
  note.impl()->readOnly = true;
  EXPECT_FALSE(Save(&note, NotePath()));
  EXPECT_EQ(Error::GetError(), E_INVALID_STATE);
  // Cleared again so that the note is destroyed in its normal state.
  note.impl()->readOnly = false;
}

TEST_F(NoteDocTest, EmergencySaveKeepsTheFolderOnly) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  ASSERT_TRUE(note.AttachFile(Str("k").get(), Str(temp_.WriteFile("a/x.txt", "x")).get()));
  // This prefix asks for no note file. The save only moves the cache folder to "temp@@" plus the
  // name and writes its records there, from which the note can be recovered later.
  ASSERT_TRUE(Save(&note, "zent-temp://rescue"));
  const std::string folder = SdkDir() + "/temp@@rescue";
  EXPECT_EQ(Folder(note), folder);
  EXPECT_TRUE(Exists(folder + "/note.note"));
  EXPECT_TRUE(Exists(folder + "/end_tag.bin"));
  // Attached files remember full paths, so these have to follow when the folder moves. A stale
  // path would point into a folder that no longer exists.
  EXPECT_EQ(Utf8Of(note.impl()->attachFiles.begin()->second->path), folder + "/attach/x.txt");
  EXPECT_FALSE(Exists(temp_.Sub("rescue")));
  // The address must not be taken for a relative path either, which would create a folder in the
  // working directory.
  EXPECT_FALSE(Exists("zent-temp:"));
  ASSERT_TRUE(note.Close(false));
  EXPECT_EQ(ReadFile(folder + "/state.dat"), std::string(4, '\0'));
  const std::string size = ReadFile(folder + "/size.dat");
  ASSERT_EQ(size.size(), 4u);
  // "size.dat" holds the sum of all other regular files in the tree as four bytes. It leaves
  // itself out, so the sum here has to skip it as well.
  uintmax_t total = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.is_regular_file() && e.path().filename() != "size.dat") total += e.file_size();
  }
  EXPECT_EQ(U32At(size, 0), total);
}

TEST_F(NoteDocTest, SavingOverAFolderOfTheSameName) {
  const std::string path = NotePath();
  String hashed;
  hashed.Construct();
  ASSERT_TRUE(ZentPathToHashedPath(Str(path).get(), &hashed));
  // The folder the save will want to move to, computed in advance so that another one can be put
  // there first.
  const std::string target = SdkDir() + "/" + Utf8Of(&hashed);
  // The state found in the existing folder decides. State 0 means closed, so the folder is a
  // leftover and is replaced. States 1 and 2 belong to a note that was not closed, so its files
  // are kept: the folder is set aside as "_old" and merged into the new one. An unreadable state
  // is treated as in use, which loses nothing.
  struct Case {
    const char* what;
    int state;  // -1: a "state.dat" that cannot be read
    bool kept;
  } cases[] = {{"closed", 0, false}, {"changed", 1, true}, {"saved", 2, true}, {"unreadable", -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both folders are cleared, because the rows share one path and an "_old" left by the row
    // before would falsify the check.
    Clear(target);
    Clear(target + "_old");
    mkdir(target.c_str(), 0777);
    FILE* f = fopen((target + "/keep.txt").c_str(), "wb");
    fclose(f);
    if (c.state >= 0) {
      String dir;
      dir.Construct(target.c_str());
      SetCacheState(&dir, static_cast<CacheState>(c.state));
    } else {
      // A folder in place of the file exists but cannot be read as four bytes.
      mkdir((target + "/state.dat").c_str(), 0777);
    }
    TestNote note;
    ASSERT_TRUE(Construct(&note));
    ASSERT_TRUE(Save(&note, path));
    EXPECT_EQ(Folder(note), target);
    // This file exists only in the old folder, so finding it in the target proves the merge, and
    // its absence proves the replacement.
    EXPECT_EQ(Exists(target + "/keep.txt"), c.kept);
    EXPECT_EQ(Exists(target + "_old"), c.kept);
    EXPECT_EQ(ReadFile(target + "/state.dat"), std::string("\x02\x00\x00\x00", 4));
    note.Close(true);
  }
}

// When some files of a live folder cannot be merged into the moved one, the save
// still goes on in the moved folder; what was not merged stays in "_old".
TEST_F(NoteDocTest, APartlyFailedMergeKeepsTheMovedFolderInUse) {
  const std::string path = NotePath();
  String hashed;
  hashed.Construct();
  ASSERT_TRUE(ZentPathToHashedPath(Str(path).get(), &hashed));
  const std::string target = SdkDir() + "/" + Utf8Of(&hashed);
  mkdir(target.c_str(), 0777);
  temp_.WriteFile("unused", "");
  FILE* f = fopen((target + "/keep.txt").c_str(), "wb");
  fclose(f);
  String dir;
  dir.Construct(target.c_str());
  // A saved state without a close marks the folder as live, which leads to merging instead of
  // replacing.
  SetCacheState(&dir, CACHE_STATE_SAVED);
  // A folder where the moved note has a file: its contents cannot be merged.
  Obstruct(target + "/.nomedia");

  TestNote note;
  ASSERT_TRUE(Construct(&note));
  ASSERT_NE(note.AppendPage(), nullptr);
  // The folder name before the save, kept to show that the folder was moved and not copied.
  const std::string own = Folder(note);
  ASSERT_TRUE(Save(&note, path));
  EXPECT_EQ(Folder(note), target);
  EXPECT_FALSE(Exists(own));
  EXPECT_TRUE(Exists(target + "/keep.txt"));
  // The one item that could not be merged is not lost: it stays in the folder set aside.
  EXPECT_TRUE(Exists(target + "_old/.nomedia/in"));
  EXPECT_EQ(zip_inspect::UnzipTest(temp_, path), 0);
  // And the note keeps saving there.
  ASSERT_TRUE(note.SetAppName(Str("again").get()));
  ASSERT_TRUE(Save(&note, path));
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, path, target), 0) << ReadFile(temp_.Sub("python.log"));
  EXPECT_TRUE(note.Close(true));
}

TEST_F(NoteDocTest, CloseRecordsTheFolderOrDeletesIt) {
  {
    TestNote never;
    ASSERT_TRUE(Construct(&never));
    const std::string folder = Folder(never);
    // Even without the request to delete, the folder goes, since no note file exists that it could
    // be a cache for.
    EXPECT_TRUE(never.Close(false));
    EXPECT_FALSE(Exists(folder));
    EXPECT_EQ(never.impl(), nullptr);
  }
  {
    TestNote saved;
    ASSERT_TRUE(Construct(&saved));
    ASSERT_TRUE(Save(&saved, NotePath()));
    const std::string folder = Folder(saved);
    EXPECT_TRUE(saved.Close(false));
    // State 0 marks a clean close. A later save to the same path may then replace the folder
    // instead of merging it.
    EXPECT_EQ(ReadFile(folder + "/state.dat"), std::string(4, '\0'));
    EXPECT_EQ(ReadFile(folder + "/size.dat").size(), 4u);
    EXPECT_TRUE(saved.Close(false));  // closed already: true
  }
  {
    // A note destroyed without Close leaves its folder.
    std::string folder;
    {
      TestNote dropped;
      ASSERT_TRUE(Construct(&dropped));
      folder = Folder(dropped);
    }
    // Destruction alone is no close: the records stay, so a note lost this way can still be
    // recovered from its folder.
    EXPECT_TRUE(Exists(folder + "/state.dat"));
  }
}

TEST_F(NoteDocTest, FailedConstructReleasesTheCacheLock) {
  // A file where the note folder's parent should be makes the folder fail.
  Clear(SdkDir());
  // A plain file at the path of the SDK folder means no subfolder can be created below it, which
  // fails Construct after it has begun its cache work.
  FILE* f = fopen(SdkDir().c_str(), "wb");
  fclose(f);
  TestNote note;
  EXPECT_FALSE(Construct(&note));
  EXPECT_EQ(Error::GetError(), E_IO);
  unlink(SdkDir().c_str());
  mkdir(SdkDir().c_str(), 0777);
  // Another thread can still do cache work.
  bool ok = false;
  // The second note has to be made on another thread: a lock that its own holder may take again
  // would hide a missing release from a test on the same thread.
  std::thread other([&] {
    TestNote second;
    ok = Construct(&second);
    second.Close(true);
  });
  other.join();
  EXPECT_TRUE(ok);
}

// Recovery operations ---------------------------------------------------------------------

TEST_F(NoteDocTest, RecoveryOperationsOfAKeptFolder) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  ASSERT_TRUE(Save(&note, NotePath()));
  NoteDocImpl* m = note.impl();
  const std::string folder = Folder(note);
  String dir;
  dir.Construct(folder.c_str());

  // The last edited time is the access time of "pageIdInfo.dat".
  const struct timespec times[2] = {{1700000000, 5000}, {UTIME_OMIT, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, (folder + "/pageIdInfo.dat").c_str(), times, 0), 0);
  EXPECT_EQ(__GetLastEditedTime(&dir), 1700000000LL * 1000000 + 5);
  EXPECT_EQ(__GetLastEditedTime(Str(temp_.Sub("none")).get()), 0);

  // A read-only copy named by the saved time is copied when its header matches.
  char high[16], low[16];
  const long long saved = m->modifiedTime;
  // A read-only copy is named after its folder, "@" and the saved time, written as its upper and
  // then its lower 32 bits. The test builds the name in the same way, so both sides must split the
  // time alike.
  MakeTimeToString(high, sizeof high, static_cast<unsigned int>(static_cast<unsigned long long>(saved) >> 32));
  MakeTimeToString(low, sizeof low, static_cast<unsigned int>(saved & 0xFFFFFFFF));
  const std::string readOnly = folder + "@" + high + low;
  ASSERT_TRUE(std::filesystem::create_directory(readOnly));
  std::filesystem::copy_file(folder + "/note.note", readOnly + "/note.note");
  const std::string dest = temp_.Sub("copy");
  // One microsecond off gives another folder name, for which no copy exists.
  EXPECT_FALSE(m->CopyReadOnlyCache(Str(dest).get(), saved + 1, false));
  EXPECT_TRUE(m->CopyReadOnlyCache(Str(dest).get(), saved, false));
  EXPECT_EQ(ReadFile(dest + "/note.note"), ReadFile(folder + "/note.note"));
  String ro;
  ro.Construct(readOnly.c_str());
  SetCacheState(&ro, CACHE_STATE_CHANGED);
  // The same copy was accepted a moment ago. Now its state says changed and the last argument is
  // true, and the copy is refused.
  EXPECT_FALSE(m->CopyReadOnlyCache(Str(temp_.Sub("copy2")).get(), saved, true));

  // A writable copy leaves "history" out and refuses an existing destination.
  mkdir((folder + "/history").c_str(), 0777);
  temp_.WriteFile("unused", "");
  const std::string writable = temp_.Sub("writable");
  EXPECT_TRUE(NoteDocOSAdapter::CopyWritableCache(Str(writable).get(), &dir));
  EXPECT_TRUE(Exists(writable + "/note.note"));
  EXPECT_TRUE(Exists(writable + "/media/mediaInfo.dat"));
  EXPECT_FALSE(Exists(writable + "/history"));
  // The destination exists since the first call, and copying over it is refused so that nothing in
  // it gets mixed or overwritten. Copying a folder onto itself is accepted, as there is nothing to
  // do.
  EXPECT_FALSE(NoteDocOSAdapter::CopyWritableCache(Str(writable).get(), &dir));
  EXPECT_TRUE(NoteDocOSAdapter::CopyWritableCache(&dir, &dir));

  // Unused read-only copies go; the writable folder and referenced copies stay.
  const std::string referenced = folder + "@1";
  mkdir(referenced.c_str(), 0777);
  String refDir;
  refDir.Construct(referenced.c_str());
  // A count of 1 marks this copy as in use by someone. The other read-only copy never had a count
  // set, which makes it the one to be removed.
  SetReferCount(&refDir, 1);
  String sdk;
  sdk.Construct(SdkDir().c_str());
  EXPECT_TRUE(NoteDocOSAdapter::__RemoveUnusedReadOnlyCache(&dir, &sdk));
  EXPECT_FALSE(Exists(readOnly));
  EXPECT_TRUE(Exists(referenced));
  EXPECT_TRUE(Exists(folder + "/note.note"));

  // A changed note drops its page order and media index.
  m->changed = true;
  // With unsaved changes the page order and the media index may no longer match the files in the
  // folder, so both are deleted, while the header stays.
  EXPECT_TRUE(m->RecoverCache());
  EXPECT_FALSE(Exists(folder + "/pageIdInfo.dat"));
  EXPECT_FALSE(Exists(folder + "/media/mediaInfo.dat"));
  EXPECT_TRUE(Exists(folder + "/note.note"));
}

}  // namespace
}  // namespace Zent
