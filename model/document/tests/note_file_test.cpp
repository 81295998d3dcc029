// NoteFile: the favourite flag rewritten in place, lock and unlock by rebuilding the
// archive, the cover image, the end-tag questions, copy, removal of the note data
// and the cache questions, on notes built as the save builds them and on damaged
// or hostile ones.
#include "document/NoteFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/Image.h"
#include "base/String.h"
#include "base/System.h"
#include "document/EndTag.h"
#include "document/FileOutputStream.h"
#include "document/NoteUnzip.h"
#include "document/NoteZip.h"
#include "note_file_fixture.h"
#include "zent_test/log_capture.h"
#include "zent_test/temp_dir.h"
#include "zip_inspect.h"

using note_file_test::Files;
using note_file_test::MakeNote;
using note_file_test::Note;
using note_file_test::Str;
using note_file_test::TagFields;
using note_file_test::Utf8;
using zent_test::LogCapture;
using zent_test::ReadFile;
using zent_test::TempDir;
using Zent::NoteFile;

namespace {

namespace fs = std::filesystem;

// The archive's members, extracted without a password by our reader.
std::map<std::string, std::string> Extracted(const TempDir& dir, const std::string& note,
                                             const std::string& into, const char* password,
                                             const char* excluded) {
  std::string dest = dir.Sub(into);
  fs::create_directories(dest);
  auto ex = excluded != nullptr ? Str(excluded) : nullptr;
  EXPECT_TRUE(Zent::NoteUnzip::Unzip(Str(note).get(), Str(dest).get(), password, true, ex.get()));
  return Files(dest);
}

class NoteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = dir_.Sub("app");
    fs::create_directories(app_ + "/ZentSDK30");
  }

  // Nothing but the cache folders the test made is left in the SDK cache directory,
  // and no ".tmp" beside the note.
  void ExpectNoLeftovers(const std::string& note) {
    EXPECT_TRUE(fs::is_empty(app_ + "/ZentSDK30"));
    EXPECT_FALSE(fs::exists(note + ".tmp"));
  }

  TempDir dir_;
  std::string app_;
};

TEST_F(NoteFileTest, SetFavoriteChangesOneBitInPlace) {
  Note note = MakeNote(dir_, "fav.vem", TagFields{});
  const std::string before = ReadFile(note.path);
  ASSERT_TRUE(NoteFile::SetFavorite(Str(note.path).get(), true));
  EXPECT_TRUE(NoteFile::IsFavorite(Str(note.path).get()));
  const std::string after = ReadFile(note.path);
  ASSERT_EQ(after.size(), before.size());
  int bits = 0;
  for (size_t i = 0; i < before.size(); ++i)
    bits += __builtin_popcount(static_cast<unsigned char>(before[i] ^ after[i]));
  EXPECT_EQ(bits, 1);
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, note.path), 0) << ReadFile(dir_.Sub("unzip.log"));

  // Setting it again changes nothing; clearing it gives the first bytes back.
  ASSERT_TRUE(NoteFile::SetFavorite(Str(note.path).get(), true));
  EXPECT_EQ(ReadFile(note.path), after);
  ASSERT_TRUE(NoteFile::SetFavorite(Str(note.path).get(), false));
  EXPECT_FALSE(NoteFile::IsFavorite(Str(note.path).get()));
  EXPECT_EQ(ReadFile(note.path), before);
}

TEST_F(NoteFileTest, SetFavoriteLeavesADamagedFileUntouched) {
  Note note = MakeNote(dir_, "cut.vem", TagFields{});
  std::string bytes = ReadFile(note.path);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"cut inside the end tag", bytes.substr(0, bytes.size() - 10)},
               {"cut inside the archive", bytes.substr(0, bytes.size() / 2)},
               {"no end tag", bytes.substr(0, bytes.size() - note_file_test::TagBytes({}).size())},
               {"empty", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir_.WriteFile("damaged.vem", c.bytes);
    Zent::Error::SetError(0);
    EXPECT_FALSE(NoteFile::SetFavorite(Str(path).get(), true));
    EXPECT_NE(Zent::Error::GetError(), 0u);
    EXPECT_EQ(ReadFile(path), c.bytes);
  }
}

TEST_F(NoteFileTest, LockThenUnlockGivesBackEveryMember) {
  const std::string cover = ReadFile(note_file_test::MakePng(dir_, "img/cover.png", 40, 30));
  TagFields fields;
  fields.cover = "cover.png";
  Note note = MakeNote(dir_, "locked.vem", fields, cover);
  const std::string tag = note_file_test::TagBytes(fields);
  auto path = Str(note.path);
  ASSERT_FALSE(NoteFile::IsLocked(path.get()));

  ASSERT_TRUE(NoteFile::Lock(Str(app_).get(), path.get(), Str("s3cret").get()));
  ExpectNoLeftovers(note.path);
  EXPECT_TRUE(NoteFile::IsLocked(path.get()));
  std::string locked = ReadFile(note.path);
  // The end tag follows the new archive unchanged.
  EXPECT_EQ(locked.substr(locked.size() - tag.size()), tag);
  EXPECT_TRUE(NoteFile::IsValid(path.get()));

  // Every member but the cover is encrypted, as outside readers see it.
  std::map<std::string, int> flags = note_file_test::PythonFlags(dir_, note.path);
  ASSERT_EQ(flags.size(), note.members.size());
  for (const auto& [name, bytes] : note.members) EXPECT_EQ(flags[name], name == "cover.png" ? 0 : 1) << name;
  EXPECT_EQ(zip_inspect::PythonCheck(dir_, note.path, note.folder, "s3cret"), 0)
      << ReadFile(dir_.Sub("python.log"));
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, note.path, "s3cret"), 0) << ReadFile(dir_.Sub("unzip.log"));
  std::string read;
  ASSERT_TRUE(note_file_test::InfoZipRead(dir_, note.path, "cover.png", &read))
      << ReadFile(dir_.Sub("infozip_read.log"));
  EXPECT_EQ(read, cover);
  ASSERT_TRUE(note_file_test::PythonRead(dir_, note.path, "cover.png", nullptr, &read))
      << ReadFile(dir_.Sub("python_read.log"));
  EXPECT_EQ(read, cover);
  EXPECT_FALSE(note_file_test::InfoZipRead(dir_, note.path, "note.note", &read));

  // A second lock fails in the extraction and leaves the file as it was.
  Zent::Error::SetError(0);
  EXPECT_FALSE(NoteFile::Lock(Str(app_).get(), path.get(), Str("other").get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  EXPECT_EQ(ReadFile(note.path), locked);
  ExpectNoLeftovers(note.path);

  ASSERT_TRUE(NoteFile::Unlock(Str(app_).get(), path.get(), Str("s3cret").get()));
  ExpectNoLeftovers(note.path);
  EXPECT_FALSE(NoteFile::IsLocked(path.get()));
  flags = note_file_test::PythonFlags(dir_, note.path);
  for (const auto& [name, bytes] : note.members) EXPECT_EQ(flags[name], 0) << name;
  EXPECT_EQ(Extracted(dir_, note.path, "unlocked", nullptr, nullptr), note.members);
  std::string unlocked = ReadFile(note.path);
  EXPECT_EQ(unlocked.substr(unlocked.size() - tag.size()), tag);
}

TEST_F(NoteFileTest, AnEmptyPasswordLocksAndANullOneIsRefused) {
  Note note = MakeNote(dir_, "empty.vem", TagFields{});
  auto path = Str(note.path);
  const std::string before = ReadFile(note.path);
  Zent::Error::SetError(0);
  EXPECT_FALSE(NoteFile::Lock(Str(app_).get(), path.get(), nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  Zent::String unconstructed;
  EXPECT_FALSE(NoteFile::Unlock(Str(app_).get(), path.get(), &unconstructed));
  EXPECT_EQ(ReadFile(note.path), before);

  ASSERT_TRUE(NoteFile::Lock(Str(app_).get(), path.get(), Str("").get()));
  EXPECT_TRUE(NoteFile::IsLocked(path.get()));
  // Outside tools refuse empty passwords; the flags show the encryption.
  for (const auto& [name, flag] : note_file_test::PythonFlags(dir_, note.path))
    EXPECT_EQ(flag, 1) << name;
  ASSERT_TRUE(NoteFile::Unlock(Str(app_).get(), path.get(), Str("").get()));
  EXPECT_EQ(Extracted(dir_, note.path, "out", nullptr, nullptr), note.members);
}

TEST_F(NoteFileTest, AWrongPasswordLeavesTheLockedFileUntouched) {
  TagFields fields;
  fields.cover = "cover.jpg";
  Note note = MakeNote(dir_, "wrong.vem", fields, std::string(500, 'j'));
  auto path = Str(note.path);
  ASSERT_TRUE(NoteFile::Lock(Str(app_).get(), path.get(), Str("right").get()));
  const std::string locked = ReadFile(note.path);
  for (const char* wrong : {"wrong", "Right", "", "right "}) {
    SCOPED_TRACE(wrong);
    Zent::Error::SetError(0);
    EXPECT_FALSE(NoteFile::Unlock(Str(app_).get(), path.get(), Str(wrong).get()));
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
    EXPECT_EQ(ReadFile(note.path), locked);
    ExpectNoLeftovers(note.path);
  }
  // Unlocking a plain note with any password fails the same way.
  Note plain = MakeNote(dir_, "plain.vem", TagFields{});
  const std::string before = ReadFile(plain.path);
  EXPECT_FALSE(NoteFile::Unlock(Str(app_).get(), Str(plain.path).get(), Str("pw").get()));
  EXPECT_EQ(ReadFile(plain.path), before);
}

// Gives the note's end tag these fields, in place.
void RewriteTag(const std::string& path, const TagFields& fields) {
  std::string tag = note_file_test::TagBytes(fields);
  ASSERT_TRUE(Zent::EndTag::ResetEndTag(Str(path).get(),
                                        reinterpret_cast<const unsigned char*>(tag.data()),
                                        static_cast<unsigned short>(tag.size())));
}

TEST_F(NoteFileTest, CoverNamesThatLeaveTheTopOrNameTheNotesOwnFilesAreRefused) {
  std::string image = note_file_test::MakePng(dir_, "img/c.png", 8, 8);
  ASSERT_FALSE(image.empty());
  for (const char* hostile : {"../x", "..", "a/b.png", "a\\b.png", "note.note", "end_tag.bin",
                              "pageIdInfo.dat", "templatePageIdInfo.dat", "a1b2.page", "media",
                              "attach", "."}) {
    SCOPED_TRACE(hostile);
    Note note = MakeNote(dir_, "hostile.vem", TagFields{});
    TagFields fields;
    fields.cover = hostile;
    RewriteTag(note.path, fields);
    const std::string before = ReadFile(note.path);
    auto app = Str(app_);
    auto path = Str(note.path);
    struct Op {
      const char* name;
      std::function<bool()> run;
    } ops[] = {
        {"Lock", [&] { return NoteFile::Lock(app.get(), path.get(), Str("pw").get()); }},
        {"Unlock", [&] { return NoteFile::Unlock(app.get(), path.get(), Str("pw").get()); }},
        {"SetCoverImage",
         [&] { return NoteFile::SetCoverImage(app.get(), path.get(), nullptr, Str(image).get()); }},
        {"GetCoverImage",
         [&] {
           Zent::String out;
           out.Construct("unchanged");
           bool ok = NoteFile::GetCoverImage(app.get(), path.get(), &out);
           EXPECT_EQ(Utf8(out), "unchanged");
           return ok;
         }},
    };
    for (const Op& op : ops) {
      SCOPED_TRACE(op.name);
      LogCapture log;
      Zent::Error::SetError(0);
      EXPECT_FALSE(op.run());
      EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);
      EXPECT_TRUE(log.Has(std::string(op.name) + " - Invalid cover image name"));
      EXPECT_EQ(ReadFile(note.path), before);
      ExpectNoLeftovers(note.path);
    }
    // Nothing outside the note was touched either.
    EXPECT_TRUE(fs::exists(image));
  }
}

TEST_F(NoteFileTest, TheWorkFolderIsMadeWithTheCacheDirectoryWhenMissing) {
  Note note = MakeNote(dir_, "fresh.vem", TagFields{});
  std::string app = dir_.Sub("new_app");
  fs::create_directories(app);
  ASSERT_TRUE(NoteFile::Lock(Str(app).get(), Str(note.path).get(), Str("pw").get()));
  EXPECT_TRUE(fs::is_directory(app + "/ZentSDK30"));
  EXPECT_TRUE(fs::is_empty(app + "/ZentSDK30"));
  // Without the application directory nothing can be made: the note stays.
  const std::string locked = ReadFile(note.path);
  Zent::Error::SetError(0);
  EXPECT_FALSE(NoteFile::Unlock(Str(dir_.Sub("missing")).get(), Str(note.path).get(),
                                Str("pw").get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  EXPECT_EQ(ReadFile(note.path), locked);
  EXPECT_FALSE(fs::exists(dir_.Sub("missing")));
}

}  // namespace
