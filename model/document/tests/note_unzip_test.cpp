// NoteUnzip: extracting note files by path and from streams, passwords and the
// cover, hostile names, overwrite, the encryption test and the argument checks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/String.h"
#include "document/FileInputStream.h"
#include "document/NoteUnzip.h"
#include "document/NoteZip.h"
#include "document/StreamUnzip.h"
#include "document/UnzipOSAdapter.h"
#include "unzip_fixtures.h"
#include "zent_test/log_capture.h"
#include "zent_test/string_fixture.h"
#include "zent_test/temp_dir.h"

using zent_test::ZipMember;
using zent_test::LogCapture;
using zent_test::ReadFile;
using zent_test::TempDir;

namespace {

using zent_test::Str;

// Relative path -> contents ("/" for folders) of everything below root.
std::map<std::string, std::string> Tree(const std::string& root) {
  // Paths are relative to root, so trees under different roots compare equal when names, kinds and
  // bytes agree. The iterator lists a link to a folder without entering it, and throws if root
  // does not exist, so callers create the folder first.
  std::map<std::string, std::string> out;
  namespace fs = std::filesystem;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    out[rel] = e.is_directory() ? "/" : ReadFile(e.path().string());
  }
  return out;
}

// Whole seconds, as read by stat. A path that cannot be read gives -1, which differs from the time
// the fixture stamps on its files.
time_t ModifiedTime(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// The two ways into NoteUnzip: Path hands over the archive's file name, Stream an opened input
// stream. Most tests loop over both so that the two readers are held to the same results.
enum class Reader { Path, Stream };
const char* Name(Reader r) { return r == Reader::Path ? "path" : "stream"; }

// Extracts every member with the given reader. The stream form probes probe first.
bool ExtractAll(Reader reader, const std::string& archive, const std::string& dest,
                const char* password, bool overwrite, const char* excluded,
                const char* probe = "note.note") {
  // This holder lives until the function returns, so the raw pointer from get() stays valid
  // through either call. A null excluded is passed on as a null pointer, not as an empty name.
  auto excludedName = excluded != nullptr ? Str(excluded) : nullptr;
  if (reader == Reader::Path)
    return Zent::NoteUnzip::Unzip(Str(archive).get(), Str(dest).get(), password, overwrite,
                                  excludedName.get());
  // Declared before unzip, so it is destroyed after it and outlives the object constructed on it.
  Zent::FileInputStream stream;
  if (!stream.Construct(Str(archive).get())) return false;
  Zent::NoteUnzip unzip;
  // The probe and the password have to agree: an encrypted probe needs a password and a plain one
  // needs null. An archive whose probe does not suit the password fails here, before anything is
  // extracted.
  if (!unzip.Construct(&stream, probe, password)) return false;
  // The password is given again for the extraction itself; Construct used it only together with
  // the probe.
  return unzip.Unzip(Str(dest).get(), password, overwrite, excludedName.get());
}

// Uses the static overloads for a single member on both readers, always with overwrite on. No
// probe is involved: name is looked up in the archive directly, and a false result covers an
// archive file that does not open as well as a failed extraction.
bool ExtractOne(Reader reader, const std::string& archive, const std::string& dest,
                const std::string& name, const char* password) {
  if (reader == Reader::Path)
    return Zent::NoteUnzip::Unzip(Str(archive).get(), Str(dest).get(), Str(name).get(), password,
                                  true);
  Zent::FileInputStream stream;
  if (!stream.Construct(Str(archive).get())) return false;
  // The cast names the overload that takes a stream; its other parameters are the same as those of
  // the path form.
  return Zent::NoteUnzip::Unzip(static_cast<Zent::IInputStream*>(&stream), Str(dest).get(),
                                Str(name).get(), password, true);
}

class NoteUnzipTest : public ::testing::Test {
 protected:
  // Writes the sample note folder once per test and packs it twice, locked and plain. The steps
  // are ordered: files are written, then stamped, then zipped, because the archives have to carry
  // the stamped times that the first test reads back.
  void SetUp() override {
    files_ = {
        {"note.note", std::string(30000, 'n') + "end"},     {"pageIdInfo.dat", "page ids"},
        {"media/image_1.png", std::string(700, 'p')},       {"media/mediaInfo.dat", "media index"},
        {"sub/deeper/page_1.page", std::string(5000, 'g')}, {"cover.jpg", std::string(400, 'c')}};
    // An even second far from any daylight-saving change: MS-DOS times keep two
    // seconds.
    const time_t when = 1589711420;
    // Both the access and the modification time are set. All files share one second, so a time
    // that went through the archive unharmed equals it exactly.
    for (const auto& [name, bytes] : files_) {
      std::string path = dir_.WriteFile("cache/" + name, bytes);
      struct timespec times[2] = {{when, 0}, {when, 0}};
      utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    // The archives lie beside the cache folder, not in it, so the second Zip call does not pack
    // the first archive.
    locked_ = dir_.Sub("locked.vem");
    // Everything is encrypted with "pw" except cover.jpg, which is named as the member to leave
    // plain. Tests that extract the whole archive therefore have to name the same member again.
    ASSERT_TRUE(Zent::NoteZip::Zip(Str(dir_.Sub("cache")).get(), Str(locked_).get(), "pw",
                                   Str("cover.jpg").get()));
    plain_ = dir_.Sub("plain.vem");
    ASSERT_TRUE(
        Zent::NoteZip::Zip(Str(dir_.Sub("cache")).get(), Str(plain_).get(), nullptr, nullptr));
  }

  // A wrong password whose check bytes do not match by chance (one in 65,536 would):
  // the first of a few that the stream reader refuses.
  const char* WrongPassword() {
    // Each candidate gets a new stream and a new handle, so one attempt cannot affect the next. A
    // candidate counts only if opening note.note with it reports ZENT_UNZ_BADPASSWORD; if all four
    // get past that check the result is null and the calling test stops.
    for (const char* candidate : {"Pw", "pW", "PW", "wp"}) {
      unzip_test::MemoryStream stream(ReadFile(locked_));
      Stream_unzFile a = Stream_unzOpen2(&stream);
      if (a == nullptr) return nullptr;
      // A member that is not found yields 0, which is not the bad-password code, so a failed
      // lookup is never mistaken for a refused password.
      int opened = Stream_unzLocateFile(a, "note.note", 0) == 0
                       ? Stream_unzOpenCurrentFile3(a, nullptr, nullptr, 0, candidate)
                       : 0;
      // Closed before the result is judged, so the handle is released on the returning path too.
      Stream_unzClose(a);
      if (opened == ZENT_UNZ_BADPASSWORD) return candidate;
    }
    return nullptr;
  }

  // Creates the folder with its parents and returns its path. A folder that already exists is
  // accepted and keeps its contents, so a test that needs an empty one must use a name it has not
  // used before.
  std::string Fresh(const std::string& name) {
    std::string path = dir_.Sub(name);
    std::filesystem::create_directories(path);
    return path;
  }

  TempDir dir_;
  // Member name to contents, exactly as written to the cache folder; the expected side of the
  // comparisons.
  std::map<std::string, std::string> files_;
  // Full paths of the two archives made in SetUp: locked_ has the password "pw" and a plain cover,
  // plain_ has no encryption.
  std::string locked_, plain_;
};

TEST_F(NoteUnzipTest, RecreatesTheFolderWithThePasswordAndThePlainCover) {
  for (Reader reader : {Reader::Path, Reader::Stream}) {
    SCOPED_TRACE(Name(reader));
    std::string dest = Fresh(std::string("out_") + Name(reader));
    ASSERT_TRUE(ExtractAll(reader, locked_, dest, "pw", true, "cover.jpg"));
    // Comparing whole trees catches missing, extra and changed entries alike, folders included.
    EXPECT_EQ(Tree(dest), Tree(dir_.Sub("cache")));
    for (const auto& [name, bytes] : files_)
      EXPECT_EQ(ModifiedTime(dest + "/" + name), ModifiedTime(dir_.Sub("cache/" + name))) << name;
  }
}

TEST_F(NoteUnzipTest, WrongPasswordFailsWithSeventeenOnStreamsAndElevenOnPaths) {
  // one selects ExtractOne on note.note instead of ExtractAll; code is the error expected to be
  // left behind.
  struct Case {
    Reader reader;
    bool one;
    unsigned long code;
  };
  for (const Case& c :
       {Case{Reader::Stream, false, Zent::E_PASSWORD_REQUIRED},
        Case{Reader::Stream, true, Zent::E_PASSWORD_REQUIRED},
        Case{Reader::Path, false, Zent::E_IO}, Case{Reader::Path, true, Zent::E_IO}}) {
    SCOPED_TRACE(std::string(Name(c.reader)) + (c.one ? " one" : " all"));
    std::string dest = Fresh("wrong");
    // Worked out before the error is cleared, because the search opens the archive itself and runs
    // the reader with passwords that fail.
    const char* wrong = WrongPassword();
    ASSERT_NE(wrong, nullptr);
    // Cleared right before the call, so the code read afterwards comes from this extraction and
    // not from an earlier one.
    Zent::Error::SetError(0);
    bool ok = c.one ? ExtractOne(c.reader, locked_, dest, "note.note", wrong)
                    : ExtractAll(c.reader, locked_, dest, wrong, true, "cover.jpg");
    EXPECT_FALSE(ok);
    EXPECT_EQ(Zent::Error::GetError(), c.code);
  }
}

TEST_F(NoteUnzipTest, ConstructWantsAPasswordExactlyForAnEncryptedMember) {
  struct Case {
    std::string archive;
    const char* password;
    const char* message;
  };
  // The check is on the pointer, not on the text: an empty password still counts as a password, so
  // "" is refused for the plain archive. The locked archive is refused for the opposite reason, a
  // null password with an encrypted probe. Both leave the same error code, so the log message
  // tells them apart.
  for (const Case& c :
       {Case{plain_, "", "Construct - ((file_info.flag & 0x01) == 0 && password != NULL)"},
        Case{locked_, nullptr, "Construct - ((file_info.flag & 0x01) != 0 && password == NULL)"}}) {
    Zent::FileInputStream stream;
    ASSERT_TRUE(stream.Construct(Str(c.archive).get()));
    Zent::NoteUnzip unzip;
    LogCapture log;
    Zent::Error::SetError(0);
    EXPECT_FALSE(unzip.Construct(&stream, "note.note", c.password));
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_PASSWORD_REQUIRED);
    EXPECT_TRUE(log.Has(c.message, "Model_Unzip"));
    // Still unconstructed.
    EXPECT_FALSE(unzip.Unzip(Str(Fresh("x")).get(), nullptr, true, nullptr));
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
  }
}

TEST_F(NoteUnzipTest, InstanceUnzipUsesItsArchiveOnce) {
  Zent::FileInputStream stream;
  ASSERT_TRUE(stream.Construct(Str(plain_).get()));
  Zent::NoteUnzip unzip;
  ASSERT_TRUE(unzip.Construct(&stream, "media/mediaInfo.dat", nullptr));
  // The refused second Construct must leave the first one intact: the Unzip below still works on
  // the archive already held.
  EXPECT_FALSE(unzip.Construct(&stream, "note.note", nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
  ASSERT_TRUE(unzip.Unzip(Str(Fresh("once")).get(), nullptr, true, nullptr));
  EXPECT_EQ(ReadFile(dir_.Sub("once/note.note")), files_["note.note"]);
  // The first Unzip uses the archive up, so a second one fails with E_IO rather than
  // E_INVALID_STATE, and writes nothing. Fresh has made the folder, so Tree can walk it and find
  // it empty.
  EXPECT_FALSE(unzip.Unzip(Str(Fresh("twice")).get(), nullptr, true, nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  EXPECT_TRUE(Tree(dir_.Sub("twice")).empty());
}

TEST_F(NoteUnzipTest, OneMemberIsExtractedAloneAndAMissingOneFails) {
  for (Reader reader : {Reader::Path, Reader::Stream}) {
    SCOPED_TRACE(Name(reader));
    std::string dest = Fresh(std::string("one_") + Name(reader));
    // The member lies two folders deep and neither folder exists yet, so extracting one member
    // also has to create its parents. The tree below lists both of them and nothing else from the
    // archive.
    ASSERT_TRUE(ExtractOne(reader, plain_, dest, "sub/deeper/page_1.page", nullptr));
    EXPECT_EQ(Tree(dest), (std::map<std::string, std::string>{
                              {"sub", "/"},
                              {"sub/deeper", "/"},
                              {"sub/deeper/page_1.page", files_["sub/deeper/page_1.page"]}}));
    // The cover of a locked note opens without the password.
    ASSERT_TRUE(ExtractOne(reader, locked_, dest, "cover.jpg", nullptr));
    EXPECT_EQ(ReadFile(dest + "/cover.jpg"), files_["cover.jpg"]);
    Zent::Error::SetError(0);
    // Differs from the stored note.note only in the case of one letter, so the lookup has to be
    // case-sensitive on both readers.
    EXPECT_FALSE(ExtractOne(reader, plain_, dest, "Note.note", nullptr));
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  }
}

TEST_F(NoteUnzipTest, OverwriteOffKeepsExistingFilesAndGoesOn) {
  for (Reader reader : {Reader::Path, Reader::Stream}) {
    SCOPED_TRACE(Name(reader));
    std::string dest = Fresh(std::string("keep_") + Name(reader));
    // These go into the folder that dest names, under the names of two members, with contents that
    // differ from the archive's.
    dir_.WriteFile(std::string("keep_") + Name(reader) + "/note.note", "old");
    dir_.WriteFile(std::string("keep_") + Name(reader) + "/media/image_1.png", "old png");
    // A file that is kept is not a failure: the call returns true and the members without an
    // existing file are still written.
    ASSERT_TRUE(ExtractAll(reader, plain_, dest, nullptr, false, nullptr));
    auto tree = Tree(dest);
    EXPECT_EQ(tree["note.note"], "old");
    EXPECT_EQ(tree["media/image_1.png"], "old png");
    EXPECT_EQ(tree["media/mediaInfo.dat"], files_["media/mediaInfo.dat"]);
    EXPECT_EQ(tree["cover.jpg"], files_["cover.jpg"]);
    // The same folder again with overwrite on: now the old contents have to give way.
    ASSERT_TRUE(ExtractAll(reader, plain_, dest, nullptr, true, nullptr));
    EXPECT_EQ(ReadFile(dest + "/note.note"), files_["note.note"]);
  }
}

TEST(NoteUnzipNames, SkipsEveryNameThatLeadsOutsideOrDoesNotFit) {
  TempDir dir;
  // A destination so deep that a 200-byte name no longer fits 1,023 bytes.
  std::string deep = "dest";
  // deep becomes 4 + 4 x 201 = 808 bytes. A separator and the 200-byte name make 1,009, and the
  // work folder's path in front takes the total past the limit, while sub/good.txt needs only 13
  // bytes more than the folder and still fits.
  for (int i = 0; i < 4; ++i) deep += "/" + std::string(200, 'd');
  std::string longName = std::string(200, 'L');
  // The names climb with slashes, backslashes and a mix of both, at the start, in the middle and
  // at the end. In a/../../evil2.txt the first .. only cancels a, and the second one leaves the
  // destination. The good member comes last, so it is reached only if the walk goes on after each
  // skip.
  std::vector<ZipMember> entries = {{"note.note", "probe", true},
                                  {"../evil1.txt", "x", false},
                                  {"a/../../evil2.txt", "x", true},
                                  {"/../evil5.txt", "x", false},
                                  {"\\..\\evil6.txt", "x", false},
                                  {"a/..", "x", false},
                                  {"..\\evil3.txt", "x", false},
                                  {"b\\..\\..\\evil4.txt", "x", false},
                                  {"..", "x", false},
                                  {longName, "x", false},
                                  {"NULxname.txt", "x", false},
                                  {"sub/good.txt", "good", true}};
  std::string path = zent_test::MakePyZip(dir, "hostile.zip", entries);
  ASSERT_FALSE(path.empty()) << ReadFile(dir.Sub("pyzip.log"));
  // A NUL inside a name: the file system would see a shorter name.
  std::string bytes = ReadFile(path);
  // The name is stored in the local header and again in the central directory, so every occurrence
  // is changed. Replacing the x at offset 3 turns NULxname.txt into NUL, a zero byte and name.txt
  // without changing the length, so all offsets in the archive stay right.
  for (size_t at = bytes.find("NULxname"); at != std::string::npos;
       at = bytes.find("NULxname", at + 1))
    bytes[at + 3] = '\0';
  path = dir.WriteFile("hostile_nul.zip", bytes);

  for (Reader reader : {Reader::Path, Reader::Stream}) {
    SCOPED_TRACE(Name(reader));
    std::string work = dir.Sub(Name(reader));
    std::string dest = work + "/" + deep;
    std::filesystem::create_directories(dest);
    LogCapture log;
    // Skipped names do not fail the extraction; the result is still true.
    ASSERT_TRUE(ExtractAll(reader, path, dest, nullptr, true, nullptr));
    EXPECT_EQ(Tree(dest), (std::map<std::string, std::string>{
                              {"note.note", "probe"}, {"sub", "/"}, {"sub/good.txt", "good"}}));
    // Nothing beside the destination's own chain of folders.
    EXPECT_EQ(Tree(work).size(), 5 + 3u);
    EXPECT_TRUE(log.Contains("skipping a member"));
  }
  EXPECT_EQ(Tree(dir.path()).count("evil1.txt"), 0u);
}

TEST(NoteUnzipNames, LeadingSeparatorsAreDroppedSoAbsoluteNamesLandInside) {
  TempDir dir;
  // The name "/" has nothing left once its separator is dropped; it must neither create an entry
  // nor fail the walk. In the last name a run of mixed separators is dropped as a whole, which
  // leaves sub/abs3.txt.
  std::string path = zent_test::MakePyZip(dir, "absolute.zip",
                                           {{"note.note", "probe", false},
                                            {"/abs.txt", "a", false},
                                            {"\\abs2.txt", "b", true},
                                            {"/", "", false},
                                            {"//\\sub/abs3.txt", "c", false}});
  ASSERT_FALSE(path.empty()) << ReadFile(dir.Sub("pyzip.log"));
  for (Reader reader : {Reader::Path, Reader::Stream}) {
    SCOPED_TRACE(Name(reader));
    std::string dest = dir.Sub(Name(reader));
    std::filesystem::create_directories(dest);
    ASSERT_TRUE(ExtractAll(reader, path, dest, nullptr, true, nullptr));
    EXPECT_EQ(Tree(dest), (std::map<std::string, std::string>{{"note.note", "probe"},
                                                              {"abs.txt", "a"},
                                                              {"abs2.txt", "b"},
                                                              {"sub", "/"},
                                                              {"sub/abs3.txt", "c"}}));
    // One member of such a name is found by its name as stored.
    std::string one = dir.Sub(std::string("one_") + Name(reader));
    std::filesystem::create_directories(one);
    // The lookup needs the leading slash, but the output path drops it, so the file still lands
    // inside the destination.
    ASSERT_TRUE(ExtractOne(reader, path, one, "/abs.txt", nullptr));
    EXPECT_EQ(Tree(one), (std::map<std::string, std::string>{{"abs.txt", "a"}}));
  }
}

TEST(NoteUnzipDamaged, DeflateDataThatEndBeforeTheStatedSizeFailTheMember) {
  TempDir dir;
  std::string path = zent_test::MakePyZip(
      dir, "short.zip", {{"note.note", "probe", false}, {"short.txt", std::string(300, 's'), true}});
  ASSERT_FALSE(path.empty()) << ReadFile(dir.Sub("pyzip.log"));
  std::string bytes = ReadFile(path);
  zip_inspect::Archive a = zip_inspect::Parse(bytes);
  ASSERT_TRUE(a.ok) << a.error;
  // Both headers claim more bytes than the deflate data hold; the CRC is that of
  // the data.
  const zip_inspect::Entry& e = a.members[1];
  // The member really holds 300 bytes, so the headers will claim 400.
  uint32_t claimed = e.uncompressedSize + 100;
  // Start of the second central directory record: the directory's offset plus the first record,
  // which is 46 fixed bytes followed by its name, extra field and comment.
  size_t central = a.centralOffset + 46 + a.members[0].name.size() + a.members[0].extraLength +
                   a.members[0].commentLength;
  // The uncompressed size sits 22 bytes into a local header and 24 bytes into a central record.
  // Both are changed to the same value, so the headers still agree with each other and only the
  // data fall short.
  for (size_t at : {static_cast<size_t>(e.localOffset) + 22, central + 24}) {
    // ZIP stores numbers with the low byte first: 400 is 0x190 and is written as 90 01 00 00.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(claimed >> (8 * i));
  }
  path = dir.WriteFile("short_claimed.zip", bytes);
  for (Reader reader : {Reader::Path, Reader::Stream}) {
    SCOPED_TRACE(Name(reader));
    std::string dest = dir.Sub(Name(reader));
    std::filesystem::create_directories(dest);
    LogCapture log;
    Zent::Error::SetError(0);
    EXPECT_FALSE(ExtractAll(reader, path, dest, nullptr, true, nullptr));
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
    // The shortfall is reported when the member is closed, and that error has to make the whole
    // extraction fail.
    EXPECT_TRUE(log.Has("error -105 with zipfile in unzCloseCurrentFile\n"));
  }
}

TEST(NoteUnzipNames, RefusesANameLongerThanTheReadersBuffers) {
  TempDir dir;
  // A name of 256 bytes ends the walk with an error, unlike the names that are merely skipped. The
  // members around it show where it stops: note.note comes before it and is written, after.txt
  // comes after it and is not.
  std::string path = zent_test::MakePyZip(dir, "long.zip",
                                           {{"note.note", "probe", false},
                                            {std::string(256, 'n'), "x", false},
                                            {"after.txt", "a", false}});
  ASSERT_FALSE(path.empty());
  for (Reader reader : {Reader::Path, Reader::Stream}) {
    SCOPED_TRACE(Name(reader));
    std::string dest = dir.Sub(Name(reader));
    std::filesystem::create_directories(dest);
    Zent::Error::SetError(0);
    EXPECT_FALSE(ExtractAll(reader, path, dest, nullptr, true, nullptr));
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
    EXPECT_EQ(Tree(dest), (std::map<std::string, std::string>{{"note.note", "probe"}}));
  }
}

TEST(NoteUnzipInfoZip, ReadsFolderEntriesAndItsEncryption) {
  TempDir dir;
  dir.WriteFile("src/note.note", std::string(9000, 'q'));
  dir.WriteFile("src/media/a.dat", "media");
  // No file lies below empty/inner, so only the archive's own folder entries can bring it back.
  std::filesystem::create_directories(dir.Sub("src/empty/inner"));
  std::string path =
      zent_test::MakeInfoZip(dir, dir.Sub("src"), "info.zip", {"note.note", "media", "empty"},
                             {.password = "secret"});
  ASSERT_FALSE(path.empty()) << ReadFile(dir.Sub("zip.log"));
  for (Reader reader : {Reader::Path, Reader::Stream}) {
    SCOPED_TRACE(Name(reader));
    std::string dest = dir.Sub(Name(reader));
    std::filesystem::create_directories(dest);
    ASSERT_TRUE(ExtractAll(reader, path, dest, "secret", true, nullptr));
    // Equal trees mean that the encrypted contents were read correctly and that the empty folders
    // were recreated.
    EXPECT_EQ(Tree(dest), Tree(dir.Sub("src")));
  }
}

TEST_F(NoteUnzipTest, IsFileLockReadsTheNamedMembersFlag) {
  EXPECT_TRUE(Zent::NoteUnzip::IsFileLock(Str(locked_).get(), "note.note"));
  EXPECT_FALSE(Zent::NoteUnzip::IsFileLock(Str(locked_).get(), "cover.jpg"));
  EXPECT_FALSE(Zent::NoteUnzip::IsFileLock(Str(plain_).get(), "note.note"));
  Zent::Error::SetError(0);
  // A member that is not found also gives false, so false alone does not mean unlocked; the error
  // code E_INVALID_STATE tells the two apart. The name differs from the stored one only in case.
  EXPECT_FALSE(Zent::NoteUnzip::IsFileLock(Str(locked_).get(), "NOTE.NOTE"));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_STATE);
}

TEST_F(NoteUnzipTest, AnArchiveThatDoesNotOpenIsDescribedInTheLog) {
  std::string junk;
  // Eight letters and then 192 zero bytes: not an archive, but easy to recognise in the dump that
  // the log shows.
  for (int i = 0; i < 200; ++i) junk += static_cast<char>(i < 8 ? "ABCDEFGH"[i] : 0);
  std::string junkPath = dir_.WriteFile("junk.vem", junk);
  std::string missing = dir_.Sub("missing.vem");
  struct Case {
    std::string path;
    const char* operation;
    std::function<bool()> call;
  };
  std::string dest = Fresh("d");
  // The closures run after these helpers have returned, so each keeps its own copy of p; dest is
  // only referred to, which works because it lives until the end of the test.
  auto all = [&](const std::string& p) {
    return [&, p] {
      return Zent::NoteUnzip::Unzip(Str(p).get(), Str(dest).get(), nullptr, true, nullptr);
    };
  };
  auto one = [&](const std::string& p) {
    return [&, p] {
      return Zent::NoteUnzip::Unzip(Str(p).get(), Str(dest).get(), Str("a").get(), nullptr, true);
    };
  };
  auto lock = [&](const std::string& p) {
    return [p] { return Zent::NoteUnzip::IsFileLock(Str(p).get(), "note.note"); };
  };
  // Every entry point names itself in its message. The missing file is tried with only one of
  // them, to reach the branch that logs no dump.
  for (const Case& c :
       {Case{junkPath, "Unzip2", all(junkPath)}, Case{junkPath, "Unzip3", one(junkPath)},
        Case{junkPath, "IsFileLock", lock(junkPath)}, Case{missing, "Unzip2", all(missing)}}) {
    SCOPED_TRACE(c.operation);
    LogCapture log;
    Zent::Error::SetError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
    EXPECT_TRUE(log.Has(std::string(c.operation) + " - Cannot unzip \"" + c.path + "\" file"));
    if (c.path == missing) {
      EXPECT_TRUE(log.Has("  @ File not exist \"" + missing + "\""));
      continue;
    }
    EXPECT_TRUE(log.Has("  @ File exist : binary is ..."));
    EXPECT_TRUE(log.Has("  @ 41 42 43 44   45 46 47 48 : ABCD EFGH"));
    int rows = 0;
    // A row shows eight bytes, so 14 rows cover the first 112 bytes of the read. The first row
    // holds the letters, and the other 13 start with zeros and are counted by this prefix.
    for (const auto& line : log.Lines())
      if (line.text.rfind("  @ 00 00", 0) == 0) ++rows;
    EXPECT_EQ(rows, 13);  // 14 rows of a full 128-byte read, the first one lettered
  }
}

TEST(NoteUnzipArguments, RefuseMissingArgumentsWithTheirMessages) {
  TempDir dir;
  auto empty = Str("");
  // No file of this name is ever written. The cases that use it still expect E_INVALID_ARG, so the
  // arguments have to be checked before the archive is opened.
  auto some = Str(dir.Sub("x.vem"));
  auto dest = Str(dir.path());
  auto name = Str("a");
  // A valid pointer to a stream without any bytes: good enough as an argument, and used again
  // below as a stream that holds no archive.
  unzip_test::MemoryStream stream("");
  // A typed null: a bare nullptr would fit both the path and the stream overload of Unzip.
  Zent::IInputStream* noStream = nullptr;
  struct Case {
    const char* message;
    std::function<bool()> call;
  };
  // Each case spoils one argument and leaves the others acceptable, so the message shows which
  // check refused it. Null and empty strings are both tried, since both count as missing.
  const std::vector<Case> cases = {
      {"Unzip2 - (zipfilename == NULL)",
       [&] { return Zent::NoteUnzip::Unzip(empty.get(), dest.get(), nullptr, true, nullptr); }},
      {"Unzip2 - destDir is invalid",
       [&] { return Zent::NoteUnzip::Unzip(some.get(), nullptr, nullptr, true, nullptr); }},
      {"Unzip3 - zipfilename is invalid.",
       [&] {
         // The cast picks the path overload, as a plain nullptr would be ambiguous here.
         return Zent::NoteUnzip::Unzip(static_cast<const Zent::String*>(nullptr), dest.get(),
                                       name.get(), nullptr, true);
       }},
      {"Unzip3 - destDir is invalid.",
       [&] { return Zent::NoteUnzip::Unzip(some.get(), empty.get(), name.get(), nullptr, true); }},
      {"Unzip3 - fileName is invalid.",
       [&] { return Zent::NoteUnzip::Unzip(some.get(), dest.get(), empty.get(), nullptr, true); }},
      {"Unzip4 - stream is invalid.",
       [&] { return Zent::NoteUnzip::Unzip(noStream, dest.get(), name.get(), nullptr, true); }},
      {"Unzip4 - destDir is invalid.",
       [&] { return Zent::NoteUnzip::Unzip(&stream, nullptr, name.get(), nullptr, true); }},
      {"Unzip4 - fileName is invalid.",
       [&] { return Zent::NoteUnzip::Unzip(&stream, dest.get(), nullptr, nullptr, true); }},
      {"IsFileLock : zip file path is invalid.",
       [&] { return Zent::NoteUnzip::IsFileLock(nullptr, "a"); }},
      {"IsFileLock : file name is invalid.",
       [&] { return Zent::NoteUnzip::IsFileLock(some.get(), nullptr); }},
      {"Construct - (stream == NULL)",
       [&] {
         Zent::NoteUnzip u;
         return u.Construct(nullptr, "a", nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    LogCapture log;
    Zent::Error::SetError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
    EXPECT_TRUE(log.Has(c.message, "Model_Unzip"));
  }

  // A stream that holds no archive: the reader's own code.
  LogCapture log;
  // All arguments are present now, so the call gets as far as opening the stream. The code is
  // E_UNSUPPORTED_TYPE, whereas a path that does not open as an archive gives E_IO.
  EXPECT_FALSE(Zent::NoteUnzip::Unzip(&stream, dest.get(), name.get(), nullptr, true));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);
  EXPECT_TRUE(log.Has("Cannot open stream"));
  Zent::NoteUnzip u;
  EXPECT_FALSE(u.Construct(&stream, "a", nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);
  EXPECT_TRUE(log.Has("Construct - Cannot open stream"));
}

}  // namespace

namespace {

TEST(NoteUnzipOutput, AnOutputThatCannotBeWrittenFailsTheExtraction) {
  TempDir dir;
  // The order matters: note.note comes first and succeeds in both cases, and the name dev/full
  // turns into the system's /dev/full once dev is a link to /dev.
  std::string path = zent_test::MakePyZip(
      dir, "small.zip",
      {{"note.note", "probe", false}, {"full.dat", "data", false}, {"dev/full", "data", false}});
  ASSERT_FALSE(path.empty());
  struct Case {
    const char* what;
    std::function<void(const std::string& dest)> prepare;
    const char* message;
  };
  // Failures are made by the folder's shape: a folder where the file goes, and a
  // device that takes writes into its buffer but fails them at the flush (reached
  // through a linked folder: a link in a file's own place is never followed).
  const std::vector<Case> cases = {
      {"folder in the way",
       [](const std::string& dest) { std::filesystem::create_directories(dest + "/full.dat"); },
       "error opening file["},
      {"full device",
       [](const std::string& dest) { symlink("/dev", (dest + "/dev").c_str()); },
       "error in writing extracted file. errno = 28"},
  };
  for (Reader reader : {Reader::Path, Reader::Stream}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(reader)) + " " + c.what);
      std::string dest = dir.Sub(std::string(Name(reader)) + c.what);
      std::filesystem::create_directories(dest);
      c.prepare(dest);
      LogCapture log;
      Zent::Error::SetError(0);
      EXPECT_FALSE(ExtractAll(reader, path, dest, nullptr, true, nullptr));
      EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
      EXPECT_TRUE(log.Contains(c.message));
      // A later failure does not undo members already written.
      EXPECT_EQ(ReadFile(dest + "/note.note"), "probe");
    }
  }
}

}  // namespace

namespace {

// Outside engineering mode no path reaches the log. (SetBuildType holds for the
// process; each test case runs in its own.)
TEST(NoteUnzipUserMode, KeepsPathsOutOfTheLog) {
  // Set before any extraction, since the mode decides what the messages below contain.
  Zent::SetBuildType(false);
  TempDir dir;
  std::string path = zent_test::MakePyZip(dir, "secret_name.zip", {{"inner/x.dat", "x", false}});
  ASSERT_FALSE(path.empty());
  std::string dest = dir.Sub("dest");
  // A folder stands where the member's file should go, so opening it fails and an error that would
  // otherwise name the path is logged.
  std::filesystem::create_directories(dest + "/inner/x.dat");
  LogCapture log;
  EXPECT_FALSE(ExtractAll(Reader::Path, path, dest, nullptr, true, nullptr));
  EXPECT_FALSE(ExtractAll(Reader::Path, dir.Sub("missing.zip"), dest, nullptr, true, nullptr));
  // The same message carries the path in brackets in engineering mode; here the brackets are gone
  // and only errno is left.
  EXPECT_TRUE(log.Contains("error opening file. errno = "));
  EXPECT_TRUE(log.Has("Unzip2 - Cannot unzip \"[#### user mode]\" file"));
  // Checks every captured line, not just the two expected ones, for the temporary folder's path
  // and for the member's name.
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.text.find(dir.path()), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("x.dat"), std::string::npos) << line.text;
  }
}

}  // namespace

namespace {

TEST(NoteUnzipRoutines, WithoutPathWritesFileNamesOnlyOnBothReaders) {
  TempDir dir;
  std::string path = zent_test::MakePyZip(
      dir, "flat.zip", {{"a/", "", false}, {"a/b/one.txt", "1", true}, {"two.txt", "2", false}});
  ASSERT_FALSE(path.empty());
  std::string pathDest = dir.Sub("path"), streamDest = dir.Sub("stream");
  std::filesystem::create_directories(pathDest);
  std::filesystem::create_directories(streamDest);

  // Calls the extraction routines directly, because NoteUnzip's own calls in these tests always
  // keep the folders.
  unzFile uf = unzOpen(path.c_str());
  ASSERT_NE(uf, nullptr);
  EXPECT_EQ(do_extract(uf, pathDest.c_str(), 1, 1, nullptr, nullptr), 0);
  unzClose(uf);

  unzip_test::MemoryStream stream(ReadFile(path));
  Stream_unzFile sf = Stream_unzOpen2(&stream);
  ASSERT_NE(sf, nullptr);
  EXPECT_EQ(Stream_do_extract(sf, streamDest.c_str(), 1, 1, nullptr, nullptr), 0);
  // A name that is not in the archive returns 2, which sets it apart from the 0 of a successful
  // extraction.
  EXPECT_EQ(Stream_do_extract_onefile(sf, streamDest.c_str(), "none", 0, 1, nullptr), 2);
  Stream_unzClose(sf);

  // one.txt loses a/b/ and lands at the top, and the folder entry a/ creates nothing, so neither
  // tree contains a folder.
  const std::map<std::string, std::string> flat = {{"one.txt", "1"}, {"two.txt", "2"}};
  EXPECT_EQ(Tree(pathDest), flat);
  EXPECT_EQ(Tree(streamDest), flat);
}

}  // namespace

namespace {

// Members of other compression methods would come out still compressed: both
// readers refuse them before writing anything of them.
TEST(NoteUnzipMethods, OtherCompressionMethodsAreRefusedByBothReaders) {
  TempDir dir;
  for (int method : {12, 14}) {
    const std::string archive = "m" + std::to_string(method) + ".zip";
    // The member is the archive's only one and also the stream reader's default probe, so both
    // readers meet the unusual method at once.
    std::string path = zent_test::MakePyZip(
        dir, archive, {{"note.note", std::string(300, 'n'), false, method}});
    ASSERT_FALSE(path.empty());
    for (Reader reader : {Reader::Path, Reader::Stream}) {
      SCOPED_TRACE(std::string(Name(reader)) + " " + archive);
      std::string dest = dir.Sub(std::string(Name(reader)) + archive + ".out");
      std::filesystem::create_directories(dest);
      LogCapture log;
      EXPECT_FALSE(ExtractAll(reader, path, dest, nullptr, true, nullptr));
      // Even an empty file would fail this check: the refusal has to come before the output is
      // created.
      EXPECT_FALSE(std::filesystem::exists(dest + "/note.note"));
    }
  }
}

}  // namespace

namespace {

// A link standing at a member's place is never followed, so the member's bytes
// never land outside the destination: with overwrite on the member fails (the
// link's target keeps its bytes); with it off the link counts as an existing file
// and stays, even when it points nowhere.
TEST(NoteUnzipOutput, ALinkAtAMembersPlaceIsNotFollowed) {
  TempDir dir;
  std::string path = zent_test::MakePyZip(
      dir, "link.zip", {{"note.note", "probe", false}, {"a.txt", "member bytes", true}});
  ASSERT_FALSE(path.empty());
  struct Case {
    const char* what;
    bool overwrite;
    bool targetExists;
    bool ok;
  };
  // The third flag is the result expected from ExtractAll. Overwriting fails whether or not the
  // target exists, and keeping succeeds in both cases, because a link left alone counts as an
  // existing file.
  const Case cases[] = {
      {"overwrite, link to a file", true, true, false},
      {"overwrite, dangling link", true, false, false},
      {"keep, link to a file", false, true, true},
      {"keep, dangling link", false, false, true},
  };
  int n = 0;
  for (Reader reader : {Reader::Path, Reader::Stream}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(reader)) + " " + c.what);
      const std::string tag = std::to_string(++n);
      std::string dest = dir.Sub("dest" + tag);
      std::filesystem::create_directories(dest);
      std::string target = dir.Sub("outside" + tag + ".txt");
      if (c.targetExists) dir.WriteFile("outside" + tag + ".txt", "outside");
      // The link points outside the destination. In the dangling cases, opening a.txt through it
      // for writing would create the target, which is what the check for a missing target would
      // catch.
      ASSERT_EQ(symlink(target.c_str(), (dest + "/a.txt").c_str()), 0);
      Zent::Error::SetError(0);
      EXPECT_EQ(ExtractAll(reader, path, dest, nullptr, c.overwrite, nullptr), c.ok);
      if (!c.ok) {
        EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
      }
      EXPECT_EQ(ReadFile(dest + "/note.note"), "probe");
      if (c.targetExists) {
        EXPECT_EQ(ReadFile(target), "outside");
      } else {
        EXPECT_FALSE(std::filesystem::exists(target));
      }
      // is_symlink looks at the link itself, so this shows that it was neither removed nor
      // replaced by a regular file.
      EXPECT_TRUE(std::filesystem::is_symlink(dest + "/a.txt"));
    }
  }
}

}  // namespace

namespace {

// The note reader's makedir: every missing folder made with mode 0777; a parent
// that cannot be made (a link that points nowhere) ends it with 0 and, in
// engineering mode, names the folder in the log.
TEST(NoteUnzipRoutines, MakedirMakesEveryMissingFolderOrNamesTheOneItCannot) {
  // Needed for the last check, which expects the folder's path in the log.
  Zent::SetBuildType(true);
  TempDir dir;
  ASSERT_EQ(symlink(dir.Sub("nowhere").c_str(), dir.Sub("dangling").c_str()), 0);
  LogCapture log;
  EXPECT_EQ(makedir(""), 0);
  // The trailing slash is accepted, and the two missing parents are made on the way.
  EXPECT_EQ(makedir(dir.Sub("a/b/c/").c_str()), 1);
  EXPECT_TRUE(std::filesystem::is_directory(dir.Sub("a/b/c")));
  // A folder that already exists counts as success.
  EXPECT_EQ(makedir(dir.Sub("a/b").c_str()), 1);
  EXPECT_FALSE(log.Contains("couldn't create directory"));
  // The message names dangling/x, the parent that could not be made, and not the folder that was
  // asked for. On Linux errno 2 is ENOENT: the link leads to nothing.
  EXPECT_EQ(makedir(dir.Sub("dangling/x/y").c_str()), 0);
  EXPECT_TRUE(log.Has("couldn't create directory " + dir.Sub("dangling/x") + ". errno = 2",
                      "Model_Unzip"));
}

}  // namespace

namespace {

// Members of one name: with overwrite on each replaces what the one before wrote;
// with it off the first one written stays and the walk goes on.
TEST(NoteUnzipNames, MembersOfOneNameFollowTheOverwriteFlag) {
  TempDir dir;
  // The second sub/a.txt is much shorter than the first, so overwriting has to drop the old
  // contents; otherwise the tail of the 3,000 bytes would remain after "two". The folder entry
  // between them names a folder that already exists by then, which must not be an error.
  std::string path = zent_test::MakePyZip(dir, "dup.zip",
                                          {{"note.note", "probe", false},
                                           {"sub/a.txt", std::string(3000, '1'), true},
                                           {"sub/", "", false},
                                           {"sub/a.txt", "two", false},
                                           {"after.txt", "after", true}});
  ASSERT_FALSE(path.empty()) << ReadFile(dir.Sub("pyzip.log"));
  int n = 0;
  for (Reader reader : {Reader::Path, Reader::Stream}) {
    for (bool overwrite : {true, false}) {
      SCOPED_TRACE(std::string(Name(reader)) + (overwrite ? " overwrite" : " keep"));
      std::string dest = dir.Sub("d" + std::to_string(++n));
      std::filesystem::create_directories(dest);
      ASSERT_TRUE(ExtractAll(reader, path, dest, nullptr, overwrite, nullptr));
      EXPECT_EQ(ReadFile(dest + "/sub/a.txt"), overwrite ? "two" : std::string(3000, '1'));
      EXPECT_EQ(ReadFile(dest + "/after.txt"), "after");
    }
  }
}

}  // namespace

namespace {

// A path's permission bits, or a mode's, in octal digits.
std::string Octal(mode_t mode) {
  // The mask removes the file type bits, so a regular file's 0100664 becomes "0664". Four digits
  // and the terminating zero fit in the eight bytes.
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}
std::string Octal(const std::string& path) {
  struct stat st;
  // "missing" can never equal a string of octal digits, so an absent file fails the comparison
  // with a readable message.
  return stat(path.c_str(), &st) == 0 ? Octal(st.st_mode) : "missing";
}

// Files are created as any file the process makes and folders with 0777, the
// umask deciding both, on either reader.
TEST(NoteUnzipOutput, ModesFollowTheUmask) {
  TempDir dir;
  std::string path = zent_test::MakePyZip(
      dir, "modes.zip",
      {{"note.note", "probe", false}, {"media/", "", false}, {"sub/a.txt", "a", true}});
  ASSERT_FALSE(path.empty());
  namespace fs = std::filesystem;
  struct Case {
    mode_t umask;
    mode_t file, folder;
  };
  // The expected modes are 0666 for files and 0777 for folders without the bits of the umask: with
  // 027 that gives 0640 and 0750.
  const Case cases[] = {
      {002, 0664, 0775},
      {000, 0666, 0777},
      {027, 0640, 0750},
  };
  int n = 0;
  for (Reader reader : {Reader::Path, Reader::Stream}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(Name(reader)) + " " + std::to_string(c.umask));
      std::string dest = dir.Sub("d" + std::to_string(++n));
      fs::create_directories(dest);
      // The umask belongs to the whole process, so it is changed only around the extraction. It is
      // put back before ASSERT_TRUE, which would leave the test on failure with the changed mask
      // still set.
      const mode_t before = umask(c.umask);
      const bool ok = ExtractAll(reader, path, dest, nullptr, true, nullptr);
      umask(before);
      ASSERT_TRUE(ok);
      for (const char* file : {"note.note", "sub/a.txt"})
        EXPECT_EQ(Octal(dest + "/" + file), Octal(c.file)) << file;
      // media comes from a folder entry of its own, while sub is made only as the parent of
      // sub/a.txt; both ways have to give the same mode.
      for (const char* folder : {"media", "sub"})
        EXPECT_EQ(Octal(dest + "/" + folder), Octal(c.folder)) << folder;
    }
  }
}

}  // namespace
