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
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/Image.h"
#include "base/String.h"
#include "base/System.h"
#include "cache_fixture.h"
#include "content/CacheFolder.h"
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
  // The folder name must be new for each call within a test, because Files() returns everything
  // below it. A null password reads plain members, and a null excluded name is handed on as null.
  // The String in ex has to live until Unzip returns.
  std::string dest = dir.Sub(into);
  fs::create_directories(dest);
  auto ex = excluded != nullptr ? Str(excluded) : nullptr;
  // An ASSERT cannot be used in a function that returns a value. A failed extraction is recorded
  // and the files found so far are still returned.
  EXPECT_TRUE(Zent::NoteUnzip::Unzip(Str(note).get(), Str(dest).get(), password, true, ex.get()));
  return Files(dest);
}

// Runs NoteFile on notes assembled by MakeNote, without NoteDoc. SetUp makes the SDK cache
// directory empty, and MakeNote keeps its member folder beside the note, not in there. Whatever is
// found in the cache directory after a call was therefore left by NoteFile.
class NoteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = dir_.Sub("app");
    fs::create_directories(app_ + "/ZentSDK30");
  }

  // Nothing but the cache folders the test made is left in the SDK cache directory,
  // and no ".tmp" beside the note.
  void ExpectNoLeftovers(const std::string& note) {
    // The directory has to exist, since fs::is_empty throws otherwise, and it has to be completely
    // empty. A test that puts folders of its own there, or that leaves a cover extracted, cannot
    // use this check.
    EXPECT_TRUE(fs::is_empty(app_ + "/ZentSDK30"));
    EXPECT_FALSE(fs::exists(note + ".tmp"));
  }

  TempDir dir_;
  std::string app_;
};

TEST_F(NoteFileTest, SetFavoriteChangesOneBitInPlace) {
  // The default tag has flags 0, so setting the favourite really changes a bit.
  Note note = MakeNote(dir_, "fav.vem", TagFields{});
  const std::string before = ReadFile(note.path);
  ASSERT_TRUE(NoteFile::SetFavorite(Str(note.path).get(), true));
  EXPECT_TRUE(NoteFile::IsFavorite(Str(note.path).get()));
  const std::string after = ReadFile(note.path);
  ASSERT_EQ(after.size(), before.size());
  // Counts differing bits over the whole file, archive and tag together. A total of 1 leaves no
  // room for any other change, such as a new modification time.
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
  // The full comparison shows that switching the flag on and off leaves no trace elsewhere in the
  // file.
  EXPECT_EQ(ReadFile(note.path), before);
}

TEST_F(NoteFileTest, SetFavoriteLeavesADamagedFileUntouched) {
  Note note = MakeNote(dir_, "cut.vem", TagFields{});
  std::string bytes = ReadFile(note.path);
  // Cuts at different depths: a tag with its end gone, half a file, an archive with exactly the
  // tag removed, and nothing at all. The third case may use TagBytes({}) for the length because
  // the note was made with the same default fields; the size depends on the strings in the tag.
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
    // The error code is cleared first, so a non-zero value afterwards comes from this call and not
    // from an earlier case.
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
  // TagBytes uses constant times, so the same fields give the same bytes on each call. The result
  // can be compared with the tag that MakeNote wrote.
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
  // Reading flags[name] for an absent member creates a 0, which is just the value expected for the
  // cover. The count is checked first so that a lost member cannot pass unnoticed.
  ASSERT_EQ(flags.size(), note.members.size());
  for (const auto& [name, bytes] : note.members) EXPECT_EQ(flags[name], name == "cover.png" ? 0 : 1) << name;
  // Uses the cache folder MakeNote zipped as the reference, so the encrypted archive is compared
  // with the input and not with something NoteFile extracted.
  EXPECT_EQ(zip_inspect::PythonCheck(dir_, note.path, note.folder, "s3cret"), 0)
      << ReadFile(dir_.Sub("python.log"));
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, note.path, "s3cret"), 0) << ReadFile(dir_.Sub("unzip.log"));
  std::string read;
  // The cover has to be readable with no password at all, which is why two outside readers fetch
  // it without one.
  ASSERT_TRUE(note_file_test::InfoZipRead(dir_, note.path, "cover.png", &read))
      << ReadFile(dir_.Sub("infozip_read.log"));
  EXPECT_EQ(read, cover);
  ASSERT_TRUE(note_file_test::PythonRead(dir_, note.path, "cover.png", nullptr, &read))
      << ReadFile(dir_.Sub("python_read.log"));
  EXPECT_EQ(read, cover);
  // The counterpart of the cover check: a flagged member really cannot be read without the
  // password, so the flag is more than a mark in the directory.
  EXPECT_FALSE(note_file_test::PythonRead(dir_, note.path, "note.note", nullptr, &read));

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
  // Covers what the flag loop cannot: an absent name would also read as 0 there, while this
  // comparison needs all names and bytes to match, "end_tag.bin" included.
  EXPECT_EQ(Extracted(dir_, note.path, "unlocked", nullptr, nullptr), note.members);
  std::string unlocked = ReadFile(note.path);
  EXPECT_EQ(unlocked.substr(unlocked.size() - tag.size()), tag);
}

TEST_F(NoteFileTest, AnEmptyPasswordLocksAndANullOneIsRefused) {
  Note note = MakeNote(dir_, "empty.vem", TagFields{});
  auto path = Str(note.path);
  const std::string before = ReadFile(note.path);
  Zent::Error::SetError(0);
  // A null password is an argument error, reported before the file is changed. It does not mean
  // "lock with no password".
  EXPECT_FALSE(NoteFile::Lock(Str(app_).get(), path.get(), nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  // A String that was never constructed is refused as well, unlike the constructed empty one
  // below.
  Zent::String unconstructed;
  EXPECT_FALSE(NoteFile::Unlock(Str(app_).get(), path.get(), &unconstructed));
  EXPECT_EQ(ReadFile(note.path), before);

  // An empty but constructed password is a real one: the members are encrypted with it, and the
  // same empty password is needed to unlock.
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
  // The cover is 500 letters and no image. Locking does not decode it, it only carries its bytes
  // over.
  Note note = MakeNote(dir_, "wrong.vem", fields, std::string(500, 'j'));
  auto path = Str(note.path);
  ASSERT_TRUE(NoteFile::Lock(Str(app_).get(), path.get(), Str("right").get()));
  const std::string locked = ReadFile(note.path);
  // Near misses of "right": other letters, another case, nothing, and a trailing blank. All have
  // to fail, so the password is neither trimmed nor folded to one case.
  for (const char* wrong : {"wrong", "Right", "", "right "}) {
    SCOPED_TRACE(wrong);
    Zent::Error::SetError(0);
    EXPECT_FALSE(NoteFile::Unlock(Str(app_).get(), path.get(), Str(wrong).get()));
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
    // The locked file must stay byte for byte as it was, so that the right password still works
    // after a failed try.
    EXPECT_EQ(ReadFile(note.path), locked);
    ExpectNoLeftovers(note.path);
  }
  // Unlocking a plain note with any password fails the same way.
  Note plain = MakeNote(dir_, "plain.vem", TagFields{});
  // Kept to show that the failed Unlock did not rewrite the plain note, even with equivalent
  // contents.
  const std::string before = ReadFile(plain.path);
  EXPECT_FALSE(NoteFile::Unlock(Str(app_).get(), Str(plain.path).get(), Str("pw").get()));
  EXPECT_EQ(ReadFile(plain.path), before);
}

// Gives the note's end tag these fields, in place.
void RewriteTag(const std::string& path, const TagFields& fields) {
  // Changes the tag at the end of the file. The size is passed as an unsigned short, so the built
  // tag must stay below 65536 bytes. A failed ASSERT leaves this helper only, and the calling test
  // goes on.
  std::string tag = note_file_test::TagBytes(fields);
  ASSERT_TRUE(Zent::EndTag::ResetEndTag(Str(path).get(),
                                        reinterpret_cast<const unsigned char*>(tag.data()),
                                        static_cast<unsigned short>(tag.size())));
}

// The cover name comes from the end tag and becomes a file name in a work folder. Names with a
// path part could reach outside that folder, and names of the note's own members or folders could
// replace them. All four operations that use the name have to refuse it before they change
// anything.
TEST_F(NoteFileTest, CoverNamesThatLeaveTheTopOrNameTheNotesOwnFilesAreRefused) {
  std::string image = note_file_test::MakePng(dir_, "img/c.png", 8, 8);
  ASSERT_FALSE(image.empty());
  // "../x", "..", "." and the two with a slash or backslash are not plain file names. The others
  // are names the note uses itself: header, end tag, the two id lists, a page and the two
  // subfolders.
  for (const char* hostile : {"../x", "..", "a/b.png", "a\\b.png", "note.note", "end_tag.bin",
                              "pageIdInfo.dat", "templatePageIdInfo.dat", "a1b2.page", "media",
                              "attach", "."}) {
    SCOPED_TRACE(hostile);
    // The note is first built without a cover and the bad name is put into its tag afterwards.
    // Given to MakeNote directly, "../x" would be written as a file outside the note's cache
    // folder.
    Note note = MakeNote(dir_, "hostile.vem", TagFields{});
    TagFields fields;
    fields.cover = hostile;
    RewriteTag(note.path, fields);
    const std::string before = ReadFile(note.path);
    auto app = Str(app_);
    auto path = Str(note.path);
    // The four operations run one after another on the same note. This works because each must
    // leave the file as it was, which is checked after each run. The lambdas hold references to
    // app and path, so they must not outlive this loop pass.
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
           // A known text goes in, so that a refused call which cleared or replaced the output
           // would be seen.
           Zent::String out;
           out.Construct("unchanged");
           bool ok = NoteFile::GetCoverImage(app.get(), path.get(), &out);
           EXPECT_EQ(Utf8(out), "unchanged");
           return ok;
         }},
    };
    for (const Op& op : ops) {
      SCOPED_TRACE(op.name);
      // A new capture for each operation, so a message logged by the one before cannot satisfy the
      // check. The table's name is also the prefix of the expected message and has to match the
      // one NoteFile logs.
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
  // This application directory has no "ZentSDK30" inside, unlike the one from SetUp. Lock has to
  // create it and may leave it behind, but empty.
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
  // The cache directory is created on demand, the application directory above it is not.
  EXPECT_FALSE(fs::exists(dir_.Sub("missing")));
}


// The new archive is written to a ".tmp" file beside the note before the note is replaced. If that
// file cannot be written, Lock has to fail with the note unchanged and its work folder removed.
TEST_F(NoteFileTest, ARebuildThatCannotWriteItsTmpFileLeavesTheNote) {
  Note note = MakeNote(dir_, "inject.vem", TagFields{});
  const std::string before = ReadFile(note.path);
  // The two cases stop the rebuild at different points. A folder at that path cannot be opened as
  // a file, and with "x" inside it cannot simply be unlinked. The link to /dev/full does open, but
  // writes to it fail as on a disk without space.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  } cases[] = {
      {"a folder in the way", [](const std::string& tmp) { fs::create_directories(tmp + "/x"); }},
      {"a full disk", [](const std::string& tmp) { fs::create_symlink("/dev/full", tmp); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tmp = note.path + ".tmp";
    c.make(tmp);
    Zent::Error::SetError(0);
    EXPECT_FALSE(NoteFile::Lock(Str(app_).get(), Str(note.path).get(), Str("pw").get()));
    EXPECT_NE(Zent::Error::GetError(), 0u);
    EXPECT_EQ(ReadFile(note.path), before);
    // ExpectNoLeftovers does not fit here, because the ".tmp" entry was put there by the test and
    // may still exist.
    EXPECT_TRUE(fs::is_empty(app_ + "/ZentSDK30"));
    // Clears the way for the next case. remove_all deletes the link and not the device behind it,
    // and it accepts a path that is already gone.
    fs::remove_all(tmp);
  }
}

TEST_F(NoteFileTest, ADamagedNoteIsNeitherLockedNorUnlocked) {
  Note note = MakeNote(dir_, "damaged.vem", TagFields{});
  const std::string bytes = ReadFile(note.path);
  // The default tag again, equal in length to the one on this note, so it tells where the archive
  // ends.
  const size_t tagSize = note_file_test::TagBytes({}).size();
  // A member's data damaged inside the archive: the end tag still parses.
  std::string corrupt = bytes;
  // The end record of a zip without a comment is 22 bytes long and sits directly before the tag.
  // Its position is therefore the file size less the tag and less 22.
  zip_inspect::Archive a = zip_inspect::ParseAt(corrupt, corrupt.size() - tagSize - 22);
  ASSERT_TRUE(a.ok) << a.error;
  // XOR with a non-zero value is certain to change the byte. The directory and the tag stay
  // intact, so the damage shows only when the member's data is read.
  corrupt[a.members[0].dataOffset + 5] ^= 0x5A;
  // The first two notes have lost part or all of their tag. The third has a good tag, so it gets
  // further and must fail while the members are extracted.
  for (const std::string& damaged :
       {bytes.substr(0, bytes.size() - 1), bytes.substr(0, bytes.size() / 3), corrupt}) {
    std::string path = dir_.WriteFile("d.vem", damaged);
    EXPECT_FALSE(NoteFile::Lock(Str(app_).get(), Str(path).get(), Str("pw").get()));
    EXPECT_EQ(ReadFile(path), damaged);
    // Runs on the same file after the failed Lock. The check in between makes sure it still meets
    // the damaged bytes it is meant for.
    EXPECT_FALSE(NoteFile::Unlock(Str(app_).get(), Str(path).get(), Str("pw").get()));
    EXPECT_EQ(ReadFile(path), damaged);
    ExpectNoLeftovers(path);
  }
}

// TagBytes fills in the same page, application and format values for each row, and just the
// version and the flags differ. What comes back therefore shows which fields a tag of that version
// carries.
TEST_F(NoteFileTest, EndTagQuestionsAnswerFromTheTagAndItsVersion) {
  // The first row sets 0x1 | 0x2 and gets favourite and orientation 1; the rows with one bit show
  // which is which. Version 11 answers format 0 although 20 was set. Version 10 answers a 0 x 0
  // page, an empty name and -1 for both version numbers, and the calls still succeed.
  struct Case {
    const char* what;
    uint32_t version;
    uint32_t flags;
    bool favorite;
    int orientation;
    int width, height;
    const char* appName;
    int format, major, minor;
    const char* patch;
  } cases[] = {
      {"current", 25, 0x1 | 0x2, true, 1, 720, 1201, "Zent Notes", 20, 3, 7, "p2"},
      {"version 16", 16, 0x2, false, 1, 720, 1201, "Zent Notes", 20, 3, 7, "p2"},
      {"version 11 has no format version", 11, 0x1, true, 0, 720, 1201, "Zent Notes", 0, 3, 7,
       "p2"},
      {"version 10 has no page or application", 10, 0, false, 0, 0, 0, "", 0, -1, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TagFields fields;
    fields.version = c.version;
    fields.flags = c.flags;
    Note note = MakeNote(dir_, "q.vem", fields);
    auto path = Str(note.path);
    EXPECT_TRUE(NoteFile::IsValid(path.get()));
    EXPECT_EQ(NoteFile::IsFavorite(path.get()), c.favorite);
    EXPECT_EQ(NoteFile::GetOrientation(path.get()), c.orientation);
    // Start values that no row expects. For version 10 the calls must actively write 0, so an
    // output left alone would show up as -5.
    int width = -5, height = -5;
    EXPECT_TRUE(NoteFile::GetSize(path.get(), &width, &height));
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // Starts with text for the same reason: the answer for version 10 is an empty name, not an
    // unchanged one.
    Zent::String name;
    name.Construct("old");
    EXPECT_TRUE(NoteFile::GetAppName(path.get(), &name));
    EXPECT_EQ(Utf8(name), c.appName);
    EXPECT_EQ(NoteFile::GetFormatVersion(path.get()), c.format);
    // 0 is expected by no row: the answers are 3 and 7, or -1 and -1.
    int major = 0, minor = 0;
    Zent::String patch;
    patch.Construct("old");
    EXPECT_TRUE(NoteFile::GetAppVersion(path.get(), &major, &minor, &patch));
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(Utf8(patch), c.patch);
    // Null outputs are skipped.
    EXPECT_TRUE(NoteFile::GetSize(path.get(), nullptr, nullptr));
    EXPECT_TRUE(NoteFile::GetAppName(path.get(), nullptr));
    EXPECT_TRUE(NoteFile::GetAppVersion(path.get(), nullptr, nullptr, nullptr));
  }
}

TEST_F(NoteFileTest, GetSizeRoundsTheHeightUpAndRefusesHeightsNoIntHolds) {
  // The height is a float in the tag and an int in the answer. 1200.25 becomes 1201 and 1200.0
  // stays 1200, while -3.5 becomes -3, since up means towards the larger number. NaN, infinity and
  // 3e9, which is above 2147483647, have no int value and are refused.
  struct Case {
    float height;
    bool ok;
    int expected;
  } cases[] = {{1200.25f, true, 1201}, {1200.0f, true, 1200}, {-3.5f, true, -3},
               {std::numeric_limits<float>::quiet_NaN(), false, 0},
               {std::numeric_limits<float>::infinity(), false, 0}, {3e9f, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    TagFields fields;
    fields.height = c.height;
    Note note = MakeNote(dir_, "size.vem", fields);
    // 77 is none of the expected heights. After a refused call it must still be there, so the
    // caller's variable is not overwritten on failure.
    int width = 0, height = 77;
    Zent::Error::SetError(0);
    EXPECT_EQ(NoteFile::GetSize(Str(note.path).get(), &width, &height), c.ok);
    EXPECT_EQ(height, c.ok ? c.expected : 77);
    if (!c.ok) {
      EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);
    }
  }
}

TEST_F(NoteFileTest, EndTagQuestionsFailOnFilesWithoutATag) {
  Note note = MakeNote(dir_, "notag.vem", TagFields{});
  std::string bytes = ReadFile(note.path);
  // One byte short, 31 bytes short, a file of two bytes and an empty one. The last two are shorter
  // than any tag, so looking for the tag must not reach before the start of the file.
  for (const std::string& damaged :
       {bytes.substr(0, bytes.size() - 1), bytes.substr(0, bytes.size() - 31), std::string("PK"),
        std::string()}) {
    auto path = Str(dir_.WriteFile("bad.vem", damaged));
    LogCapture log;
    EXPECT_FALSE(NoteFile::IsValid(path.get()));
    EXPECT_TRUE(log.Has("IsValid - Invalid file."));
    EXPECT_FALSE(NoteFile::IsFavorite(path.get()));
    // On failure this answers 0, which is also a valid orientation, so the result alone does not
    // tell a bad file from an ordinary page.
    EXPECT_EQ(NoteFile::GetOrientation(path.get()), 0);
    EXPECT_FALSE(NoteFile::GetSize(path.get(), nullptr, nullptr));
    EXPECT_FALSE(NoteFile::GetAppName(path.get(), nullptr));
    EXPECT_FALSE(NoteFile::GetAppVersion(path.get(), nullptr, nullptr, nullptr));
    // GetFormatVersion has the same ambiguity, as 0 is also the answer for version 11 tags. The
    // error code is what separates the two.
    Zent::Error::SetError(0);
    EXPECT_EQ(NoteFile::GetFormatVersion(path.get()), 0);
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);
    EXPECT_TRUE(log.Has("GetFormatVersion - Unsupported type"));
  }
  Zent::Error::SetError(0);
  // A path with no file behind it gives the I/O error, while a file that is there but has no
  // usable tag gives the unsupported type above.
  EXPECT_FALSE(NoteFile::IsValid(Str(dir_.Sub("missing.vem")).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
}

TEST_F(NoteFileTest, CopyClearsTheIdAndKeepsTheArchive) {
  TagFields fields;
  // Both flag bits are set, so a copy that reset the flags along with the id would be noticed.
  fields.flags = 0x3;
  Note note = MakeNote(dir_, "src.vem", fields);
  const std::string src = ReadFile(note.path);
  const size_t tagSize = note_file_test::TagBytes(fields).size();
  std::string dest = dir_.Sub("copies/dest.vem");
  fs::create_directories(dir_.Sub("copies"));
  ASSERT_TRUE(NoteFile::Copy(Str(dest).get(), Str(note.path).get()));
  EXPECT_EQ(ReadFile(note.path), src);
  std::string copy = ReadFile(dest);
  // Compares the archive part alone, as the appended tags differ in the id. Equal archive bytes
  // also mean that the member "end_tag.bin" inside the copy still holds the old id; the tag at the
  // end is the one that is cleared.
  EXPECT_EQ(copy.substr(0, src.size() - tagSize), src.substr(0, src.size() - tagSize));
  Zent::EndTag a, b;
  ASSERT_TRUE(a.Parse(Str(note.path).get()));
  ASSERT_TRUE(b.Parse(Str(dest).get()));
  EXPECT_EQ(Utf8(b.id), "");
  EXPECT_EQ(b.flags, a.flags);
  EXPECT_EQ(b.width, a.width);
  EXPECT_EQ(b.height, a.height);
  EXPECT_EQ(b.modifiedTime, a.modifiedTime);
  EXPECT_EQ(b.createdTime, a.createdTime);
  EXPECT_EQ(Utf8(b.appName), Utf8(a.appName));
  EXPECT_EQ(b.minFormatVersion, a.minFormatVersion);
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, dest), 0) << ReadFile(dir_.Sub("unzip.log"));

  // A source without a tag is not copied.
  std::string cut = dir_.WriteFile("cut.vem", src.substr(0, src.size() - 2));
  std::string dest2 = dir_.Sub("copies/dest2.vem");
  // The failure must come before the destination is created, so that no empty or partial copy
  // stays behind.
  EXPECT_FALSE(NoteFile::Copy(Str(dest2).get(), Str(cut).get()));
  EXPECT_FALSE(fs::exists(dest2));
}

// A note written into a file after other bytes: its offsets count from the file's
// start, as a writer that appends to a file records them.
std::string NoteAfterPrefix(const TempDir& dir, const Note& note, const std::string& prefix,
                            const std::string& name) {
  std::string path = dir.WriteFile(name, prefix);
  Zent::FileOutputStream out;
  // The file must be opened with its prefix intact and the stream moved to the end before Zip
  // writes. With a prefix of 5000 bytes the first member is then recorded at offset 5000.
  EXPECT_TRUE(out.Construct(Str(path).get(), false));
  EXPECT_TRUE(out.Seek(0, SEEK_END));
  Zent::NoteZip zip;
  EXPECT_TRUE(zip.Construct(Str(note.folder).get()));
  // The map hands out the members sorted by name and not in save order, so "a1b2.page" comes
  // first. That is enough here, since the callers care about offsets and not about the order.
  for (const auto& [member, bytes] : note.members) EXPECT_TRUE(zip.Add(Str(member).get(), true));
  EXPECT_TRUE(zip.Zip(&out, nullptr, nullptr));
  // The default tag is appended whatever fields the note was made with. Callers that compute
  // positions from the end must use the size of TagBytes({}).
  std::string tag = note_file_test::TagBytes({});
  EXPECT_EQ(out.Write(reinterpret_cast<unsigned char*>(&tag[0]), static_cast<int>(tag.size())),
            static_cast<int>(tag.size()));
  EXPECT_EQ(out.Close(), 0);
  return path;
}

TEST_F(NoteFileTest, RemoveNoteCutsTheFileBeforeTheFirstMember) {
  Note note = MakeNote(dir_, "whole.vem", TagFields{});
  ASSERT_TRUE(NoteFile::RemoveNote(Str(note.path).get()));
  EXPECT_TRUE(fs::exists(note.path));
  // The first member starts at offset 0 in a plain note, so the cut leaves an existing file of 0
  // bytes.
  EXPECT_EQ(fs::file_size(note.path), 0u);

  std::string prefix(5000, '\0');
  // A pattern of changing bytes, so that the comparison at the end checks the prefix's contents as
  // well as its length.
  for (size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<char>(i * 13 + 1);
  std::string path = NoteAfterPrefix(dir_, note, prefix, "prefixed.dat");
  ASSERT_TRUE(NoteFile::IsValid(Str(path).get()));
  ASSERT_TRUE(NoteFile::RemoveNote(Str(path).get()));
  // Exactly the 5000 bytes from before the note remain: archive and tag are gone, and not a byte
  // of the prefix is lost.
  EXPECT_EQ(ReadFile(path), prefix);
}

// RemoveNote finds the place to cut from offsets stored in the archive. A wrong offset could make
// it cut into the foreign bytes before the note, so each one has to lead to the record it claims
// before anything is truncated.
TEST_F(NoteFileTest, RemoveNoteTrustsNoOffsetThatMissesItsRecord) {
  Note note = MakeNote(dir_, "base.vem", TagFields{});
  std::string prefix(5000, 'P');
  const std::string good = ReadFile(NoteAfterPrefix(dir_, note, prefix, "good.dat"));
  const size_t tagSize = note_file_test::TagBytes({}).size();
  // Position of the archive's end record: the file size without the tag and without the 22 bytes
  // of the record itself.
  const size_t end = good.size() - tagSize - 22;
  zip_inspect::Archive a = zip_inspect::ParseAt(good, end);
  ASSERT_TRUE(a.ok) << a.error;
  // Makes sure of the layout the cases rely on: the first member follows the prefix directly, so
  // 5000 is an offset that hits a member.
  ASSERT_EQ(a.members[0].localOffset, 5000u);
  auto put32 = [](std::string* b, size_t at, uint32_t v) {
    // Lowest byte first, as zip stores its numbers: 5000 is 0x1388 and is written as 88 13 00 00.
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<char>(v >> (8 * i));
  };
  // Each case replaces one 32-bit field in a good file. end + 16 is the directory's offset in the
  // end record, and centralOffset + 42 is the first entry's offset of its local header. The values
  // point before the note, at a record of the wrong kind, at or behind the end record, or far
  // outside the file.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"directory offset into the prefix", end + 16, 100},
      {"directory offset onto a member", end + 16, 5000},
      {"directory offset past the end record", end + 16, static_cast<uint32_t>(end + 10)},
      {"local offset into the prefix", a.centralOffset + 42, 17},
      {"local offset onto the directory", a.centralOffset + 42, a.centralOffset},
      {"local offset past the end record", a.centralOffset + 42, static_cast<uint32_t>(end)},
      {"local offset past the file", a.centralOffset + 42, 0xFFFFFF00u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    // Works on a fresh copy of the good bytes, so the cases do not add up and a refusal is due to
    // this one field.
    put32(&bytes, c.at, c.value);
    std::string path = dir_.WriteFile("hostile.dat", bytes);
    Zent::Error::SetError(0);
    EXPECT_FALSE(NoteFile::RemoveNote(Str(path).get()));
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);
    // The whole file is compared, because even a cut at a plausible place would be wrong here.
    EXPECT_EQ(ReadFile(path), bytes);
  }
  // A cut file has no tag: nothing is cut.
  std::string cut = dir_.WriteFile("cut.dat", good.substr(0, good.size() - 40));
  Zent::Error::SetError(0);
  EXPECT_FALSE(NoteFile::RemoveNote(Str(cut).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);
  EXPECT_EQ(ReadFile(cut), good.substr(0, good.size() - 40));
}

// The parts of a work folder's name: the time stamp's upper and lower 32 bits.
uint64_t StampOf(const std::string& folderName) {
  // The lower half has up to 8 digits; the upper half takes the rest.
  std::string name = folderName;
  // Up to 8 digits are taken as one number. A longer name is split before its last 8 digits:
  // "5a1b2c3d4e5f0" gives 5a1b2 as the upper and c3d4e5f0 as the lower half. The name must be
  // hexadecimal and not empty, or stoull throws.
  if (name.size() <= 8) return std::stoull(name, nullptr, 16);
  return std::stoull(name.substr(0, name.size() - 8), nullptr, 16) << 32 |
         std::stoull(name.substr(name.size() - 8), nullptr, 16);
}

TEST_F(NoteFileTest, GetCoverImageExtractsTheCoverIntoAStampedFolder) {
  TagFields fields;
  fields.cover = "cover.jpg";
  Note note = MakeNote(dir_, "cover.vem", fields, std::string(3000, 'J') + "jpeg");
  // The note is locked before its cover is asked for, and GetCoverImage takes no password. This
  // works because the lock leaves the cover plain.
  ASSERT_TRUE(NoteFile::Lock(Str(app_).get(), Str(note.path).get(), Str("pw").get()));
  // Taken directly before and after the call, so the stamp in the folder's name has to lie between
  // the two.
  const uint64_t before = static_cast<uint64_t>(Zent::GetTimeStamp());
  Zent::String out;
  out.Construct();
  ASSERT_TRUE(NoteFile::GetCoverImage(Str(app_).get(), Str(note.path).get(), &out));
  const uint64_t after = static_cast<uint64_t>(Zent::GetTimeStamp());
  fs::path cover = Utf8(out);
  EXPECT_EQ(cover.filename(), "cover.jpg");
  // The path has the form <app>/ZentSDK30/<stamp>/cover.jpg, so two steps up lead to the SDK cache
  // directory.
  EXPECT_EQ(cover.parent_path().parent_path(), fs::path(app_ + "/ZentSDK30"));
  EXPECT_EQ(ReadFile(cover.string()), note.members["cover.jpg"]);
  // Only the cover was extracted; the folder stays for the caller.
  EXPECT_EQ(Files(cover.parent_path().string()).size(), 1u);
  std::string folder = cover.parent_path().filename().string();
  EXPECT_EQ(folder.find_first_not_of("0123456789abcdef"), std::string::npos) << folder;
  // When the lower half has fewer than 8 digits the split is ambiguous; the stamp
  // of this run decides.
  uint64_t stamp = StampOf(folder);
  // The top digit of the lower half must be non-zero for it to fill 8 digits. Otherwise the split
  // is wrong: an upper half 5a5b0 and a lower half 1234567 give "5a5b01234567", which StampOf
  // reads as 5a5b and 01234567. Such runs skip the comparison.
  if ((before & 0xF0000000u) != 0) {
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
  }

  // A note without cover answers an empty path and makes nothing.
  Note plain = MakeNote(dir_, "plain.vem", TagFields{});
  std::string app2 = dir_.Sub("app2");
  fs::create_directories(app2);
  // out still holds the path of the first cover, so the empty answer must have been written by
  // this call. No cover counts as success, and the cache directory is not created for it.
  ASSERT_TRUE(NoteFile::GetCoverImage(Str(app2).get(), Str(plain.path).get(), &out));
  EXPECT_EQ(Utf8(out), "");
  EXPECT_FALSE(fs::exists(app2 + "/ZentSDK30"));

  // A cover the archive does not hold: 11, and the work folder goes again.
  TagFields missing;
  missing.cover = "gone.png";
  // Just the appended tag gets the name, and the archive has no such member. The call therefore
  // gets as far as the extraction and fails there.
  RewriteTag(plain.path, missing);
  Zent::Error::SetError(0);
  EXPECT_FALSE(NoteFile::GetCoverImage(Str(app2).get(), Str(plain.path).get(), &out));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
  EXPECT_TRUE(fs::is_empty(app2 + "/ZentSDK30"));
}

Zent::Image::Info InfoOf(const std::string& path) {
  Zent::Image::Info info = {};
  EXPECT_TRUE(Zent::Image::GetInfo(Str(path).get(), &info)) << path;
  return info;
}

TEST_F(NoteFileTest, SetCoverImageScalesToTheLargestSideOfThePage) {
  // The longer side may have at most page width * 1.78, cut down to a multiple of 4. For 720 that
  // is 1281.6, so 1280; for 100 it is 178, so 176. The other side follows in proportion and is cut
  // to a whole pixel: 8 * 1280 / 1281 gives 7, and 20 * 176 / 400 = 8.8 gives 8. A page width of 0
  // sets no limit.
  struct Case {
    const char* what;
    int32_t pageWidth;
    int imageWidth, imageHeight;
    // True when the image must be stored byte for byte; otherwise its new size is what is checked.
    bool copied;
    int width, height;
  } cases[] = {
      {"wider than 1280 is scaled", 720, 2000, 1000, false, 1280, 640},
      {"one pixel over", 720, 1281, 8, false, 1280, 7},
      {"exactly the side is copied", 720, 1280, 8, true, 1280, 8},
      {"small is copied", 720, 640, 480, true, 640, 480},
      {"taller than the side", 100, 20, 400, false, 8, 176},
      {"no page width copies", 0, 1500, 4, true, 1500, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TagFields fields;
    fields.width = c.pageWidth;
    // The note starts with another cover, so each case also shows that the old one is replaced and
    // not kept beside the new one.
    fields.cover = "old.jpg";
    Note note = MakeNote(dir_, "setcover.vem", fields, "old cover bytes");
    std::string image = note_file_test::MakePng(dir_, "img/new.png", c.imageWidth, c.imageHeight);
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(
        NoteFile::SetCoverImage(Str(app_).get(), Str(note.path).get(), nullptr, Str(image).get()));
    ExpectNoLeftovers(note.path);
    // The folder is named after the case, so the extraction of one case does not mix with that of
    // another.
    std::map<std::string, std::string> members =
        Extracted(dir_, note.path, std::string("out_") + c.what, nullptr, nullptr);
    EXPECT_EQ(members.count("old.jpg"), 0u);
    ASSERT_EQ(members.count("new.png"), 1u);
    std::string cover = dir_.Sub(std::string("out_") + c.what + "/new.png");
    if (c.copied) {
      EXPECT_EQ(members["new.png"], ReadFile(image));
    }
    Zent::Image::Info info = InfoOf(cover);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    // The other members are as they were.
    for (const auto& [name, bytes] : note.members) {
      // The old cover is gone on purpose and the end tag names the new one, so neither can be
      // compared with the note as it was built.
      if (name != "old.jpg" && name != "end_tag.bin") {
        EXPECT_EQ(members[name], bytes) << name;
      }
    }
    // The tag names the cover, and the archive's copy of it matches the appended one.
    Zent::EndTag tag;
    ASSERT_TRUE(tag.Parse(Str(note.path).get()));
    EXPECT_EQ(Utf8(tag.coverImageName), "new.png");
    EXPECT_NE(tag.flags & Zent::EndTag::FLAG_COVER_IMAGE, 0u);
    std::string file = ReadFile(note.path);
    // The tag is stored twice, as a member and after the archive. Both have to be updated
    // together, or a reader of one would see another cover than a reader of the other.
    EXPECT_EQ(file.substr(file.size() - members["end_tag.bin"].size()), members["end_tag.bin"]);
  }
}

// Adding a cover rebuilds the archive, so a locked note has to be read with its password and
// encrypted with it again. Afterwards the new cover is plain like any cover, and the old password
// still unlocks the note.
TEST_F(NoteFileTest, SetCoverImageOnALockedNoteKeepsItLocked) {
  Note note = MakeNote(dir_, "lockedcover.vem", TagFields{});
  ASSERT_TRUE(NoteFile::Lock(Str(app_).get(), Str(note.path).get(), Str("pw").get()));
  std::string image = note_file_test::MakePng(dir_, "img/front.png", 30, 20);
  const std::string locked = ReadFile(note.path);
  // Without the password, or with a wrong one, nothing changes.
  EXPECT_FALSE(
      NoteFile::SetCoverImage(Str(app_).get(), Str(note.path).get(), nullptr, Str(image).get()));
  // The wrong password has to fail while the old members are read. Otherwise the note would be
  // rebuilt under a password its owner does not know.
  EXPECT_FALSE(NoteFile::SetCoverImage(Str(app_).get(), Str(note.path).get(), Str("bad").get(),
                                       Str(image).get()));
  EXPECT_EQ(ReadFile(note.path), locked);
  ExpectNoLeftovers(note.path);

  ASSERT_TRUE(NoteFile::SetCoverImage(Str(app_).get(), Str(note.path).get(), Str("pw").get(),
                                      Str(image).get()));
  for (const auto& [name, flag] : note_file_test::PythonFlags(dir_, note.path))
    EXPECT_EQ(flag, name == "front.png" ? 0 : 1) << name;
  std::string read;
  ASSERT_TRUE(note_file_test::InfoZipRead(dir_, note.path, "front.png", &read));
  // 30 x 20 is far below the limit of 1280 for the default page, so the image is copied and can be
  // compared with the file directly.
  EXPECT_EQ(read, ReadFile(image));
  Zent::String out;
  out.Construct();
  ASSERT_TRUE(NoteFile::GetCoverImage(Str(app_).get(), Str(note.path).get(), &out));
  EXPECT_EQ(ReadFile(Utf8(out)), ReadFile(image));
  ASSERT_TRUE(NoteFile::Unlock(Str(app_).get(), Str(note.path).get(), Str("pw").get()));
  EXPECT_FALSE(NoteFile::IsLocked(Str(note.path).get()));
}

TEST_F(NoteFileTest, SetCoverImageRefusesWhatIsNoImageOrNoPlainName) {
  Note note = MakeNote(dir_, "refuse.vem", TagFields{});
  const std::string before = ReadFile(note.path);
  // The name ends in ".png" but the contents are text: the contents decide, not the extension.
  std::string text = dir_.WriteFile("img/readme.png", "not an image at all");
  EXPECT_FALSE(
      NoteFile::SetCoverImage(Str(app_).get(), Str(note.path).get(), nullptr, Str(text).get()));
  // A real image whose name would replace the note's own header.
  std::string png = note_file_test::MakePng(dir_, "img/note.note", 4, 4);
  // The cover's member name is taken from the image's file name, so this valid image would end up
  // as "note.note". It is refused for its name alone.
  Zent::Error::SetError(0);
  EXPECT_FALSE(
      NoteFile::SetCoverImage(Str(app_).get(), Str(note.path).get(), nullptr, Str(png).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_UNSUPPORTED_TYPE);
  EXPECT_FALSE(
      NoteFile::SetCoverImage(Str(app_).get(), Str(note.path).get(), nullptr, nullptr));
  EXPECT_EQ(ReadFile(note.path), before);
  ExpectNoLeftovers(note.path);
}

// Adds the place where NoteFile looks for a note's cache folder. The note file itself is not
// created: the path in note_ is enough to find the folder, and these tests answer from the folder
// alone.
class NoteFileCacheTest : public NoteFileTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first, because cache_ is built from the app_ it sets.
    NoteFileTest::SetUp();
    note_ = dir_.Sub("notes/my note.vem");
    Zent::String hashed;
    hashed.Construct();
    // The folder's name is derived from the note's path by the library's own function, so the
    // tests and NoteFile agree on it.
    ASSERT_TRUE(Zent::ZentPathToHashedPath(Str(note_).get(), &hashed));
    key_ = Utf8(hashed);
    cache_ = app_ + "/ZentSDK30/" + key_;
  }
  void MakeFolder(const std::string& path, int state) {
    // Creates the folder or reuses one that is there, writes a page id record and, for a state of
    // 0 or more, "state.dat". A negative state writes none, but it does not delete one from an
    // earlier call either.
    fs::create_directories(path);
    dir_.WriteFile(fs::relative(path + "/pageIdInfo.dat", dir_.path()).string(), "ids");
    if (state >= 0) zent_test_cache::WriteLittleEndian(path + "/state.dat", static_cast<uint32_t>(state));
  }
  // The note's path, the folder name made from it, and the full path of that folder.
  std::string note_, key_, cache_;
};

TEST_F(NoteFileCacheTest, RemoveCacheDeletesTheClosedFolderAndEveryLongerName) {
  // The folder is deleted when its state is closed or when it has no "state.dat" at all. Changed,
  // saved and unreadable states keep it, since it may hold data the note file lacks. The call
  // returns true in all five cases.
  struct Case {
    const char* what;
    int state;  // -1: no "state.dat"; -2: a short one
    bool removed;
  } cases[] = {{"closed", 0, true},    {"no state", -1, true},    {"changed", 1, false},
               {"saved", 2, false},    {"short state", -2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFolder(cache_, c.state);
    if (c.state == -2) dir_.WriteFile(fs::relative(cache_ + "/state.dat", dir_.path()).string(), "\x00");
    // A name that begins with the key and goes on. It is deleted although its state is saved, so
    // the state is asked for the exact name alone. "other" does not begin with the key and has to
    // stay.
    MakeFolder(cache_ + "_old", 2);
    MakeFolder(app_ + "/ZentSDK30/other", 0);
    std::string outside = dir_.Sub("outside");
    MakeFolder(outside, 0);
    // The link's name begins with the key too, so it is among the entries to delete. It points to
    // a closed folder outside, whose contents must survive.
    fs::create_directory_symlink(outside, cache_ + "_link");
    ASSERT_TRUE(NoteFile::RemoveCache(Str(app_).get(), Str(note_).get()));
    EXPECT_EQ(fs::exists(cache_), !c.removed);
    EXPECT_FALSE(fs::exists(cache_ + "_old"));
    EXPECT_TRUE(fs::exists(app_ + "/ZentSDK30/other/pageIdInfo.dat"));
    // A link is never followed out of the cache directory.
    EXPECT_TRUE(fs::exists(outside + "/pageIdInfo.dat"));
    // Starts the next case with an empty directory, as some cases keep their folder. remove_all
    // deletes a link without following it.
    fs::remove_all(app_ + "/ZentSDK30");
    fs::create_directories(app_ + "/ZentSDK30");
  }
  // Without the SDK cache directory: 11.
  fs::remove_all(app_ + "/ZentSDK30");
  Zent::Error::SetError(0);
  EXPECT_FALSE(NoteFile::RemoveCache(Str(app_).get(), Str(note_).get()));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
}

TEST_F(NoteFileCacheTest, HasUnsavedDataTellsAChangedFolderAndItsLastEdit) {
  // With no cache folder the answer is no and the time is not written, so the 123 has to remain.
  long long when = 123;
  EXPECT_FALSE(NoteFile::HasUnsavedData(Str(app_).get(), Str(note_).get(), &when));
  EXPECT_EQ(when, 123);
  MakeFolder(cache_, 2);
  EXPECT_FALSE(NoteFile::HasUnsavedData(Str(app_).get(), Str(note_).get(), &when));

  // Overwrites the saved state in the same folder with changed, which turns the answer from no to
  // yes.
  MakeFolder(cache_, 1);
  zent_test_cache::SetAccessTime(cache_ + "/pageIdInfo.dat", 1600000000);
  EXPECT_TRUE(NoteFile::HasUnsavedData(Str(app_).get(), Str(note_).get(), nullptr));
  ASSERT_TRUE(NoteFile::HasUnsavedData(Str(app_).get(), Str(note_).get(), &when));
  // File times are set in seconds and the answer is in microseconds: 1600000000 becomes
  // 1600000000000000. The LL keeps the product from being computed as a 32-bit int.
  EXPECT_EQ(when, 1600000000LL * 1000000);

  // An empty record: the time of its backup.
  dir_.WriteFile(fs::relative(cache_ + "/pageIdInfo.dat", dir_.path()).string(), "");
  dir_.WriteFile(fs::relative(cache_ + "/pageIdInfo.dat.bak", dir_.path()).string(), "old ids");
  // The backup gets another time than the record had, so the answer shows which of the two files
  // was read.
  zent_test_cache::SetAccessTime(cache_ + "/pageIdInfo.dat.bak", 1500000000);
  ASSERT_TRUE(NoteFile::HasUnsavedData(Str(app_).get(), Str(note_).get(), &when));
  EXPECT_EQ(when, 1500000000LL * 1000000);

  // No record at all: still changed, at time 0, with 11.
  fs::remove(cache_ + "/pageIdInfo.dat");
  Zent::Error::SetError(0);
  // The backup from the step before is still there, so it is used when the record is empty and not
  // when the record is gone. The result is true and an error code is set at the same time, so the
  // code alone must not be taken as "no unsaved data".
  EXPECT_TRUE(NoteFile::HasUnsavedData(Str(app_).get(), Str(note_).get(), &when));
  EXPECT_EQ(when, 0);
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_IO);
}

// Needs no fixture: the paths lead nowhere, and the calls have to refuse their arguments before
// they look at any file.
TEST(NoteFileArguments, RefuseMissingArgumentsWithTheirMessages) {
  // Constructed but empty. Both this and a null pointer count as no argument, and the table uses
  // them in turn.
  auto empty = Str("");
  auto some = Str("/nowhere/x.vem");
  auto app = Str("/nowhere");
  long long t = 0;
  int i = 0;
  // The messages are matched as written, down to the full stop that Unlock's have and Lock's do
  // not. Functions that answer an int are compared with 0, so that false stands for a refusal in
  // each row. In the last two rows a null key and an empty key give different messages; an empty
  // key would be the beginning of any folder name.
  struct Case {
    const char* message;
    std::function<bool()> run;
  } cases[] = {
      {"IsLocked - filePath is invalid", [&] { return NoteFile::IsLocked(empty.get()); }},
      {"HasUnsavedData - filePath is invalid",
       [&] { return NoteFile::HasUnsavedData(app.get(), nullptr, &t); }},
      {"RemoveCache - filePath is invalid", [&] { return NoteFile::RemoveCache(app.get(), nullptr); }},
      {"IsValid - filePath is invalid", [&] { return NoteFile::IsValid(nullptr); }},
      {"IsFavorite - filePath is invalid", [&] { return NoteFile::IsFavorite(empty.get()); }},
      {"GetOrientation - filePath is invalid",
       [&] { return NoteFile::GetOrientation(nullptr) != 0; }},
      {"GetSize - filePath is invalid", [&] { return NoteFile::GetSize(nullptr, &i, &i); }},
      {"GetAppName - filePath is invalid", [&] { return NoteFile::GetAppName(nullptr, nullptr); }},
      {"GetFormatVersion - filePath is invalid",
       [&] { return NoteFile::GetFormatVersion(nullptr) != 0; }},
      {"GetAppVersion - filePath is invalid",
       [&] { return NoteFile::GetAppVersion(nullptr, &i, &i, nullptr); }},
      {"SetFavorite - filePath is invalid", [&] { return NoteFile::SetFavorite(nullptr, true); }},
      {"Copy - dest file path or src file path is invalid",
       [&] { return NoteFile::Copy(some.get(), empty.get()); }},
      {"RemoveNote - filePath is invalid", [&] { return NoteFile::RemoveNote(nullptr); }},
      {"GetCoverImage - app directory path is invalid",
       [&] { return NoteFile::GetCoverImage(empty.get(), some.get(), nullptr); }},
      {"GetCoverImage - file path is invalid",
       [&] { return NoteFile::GetCoverImage(app.get(), nullptr, nullptr); }},
      {"Lock - app directory path is invalid",
       [&] { return NoteFile::Lock(nullptr, some.get(), some.get()); }},
      {"Lock - file path is invalid", [&] { return NoteFile::Lock(app.get(), empty.get(), some.get()); }},
      {"Unlock - app directory path is invalid.",
       [&] { return NoteFile::Unlock(empty.get(), some.get(), some.get()); }},
      {"Unlock - file path is invalid.",
       [&] { return NoteFile::Unlock(app.get(), nullptr, some.get()); }},
      {"SetCoverImage - app directory path is invalid",
       [&] { return NoteFile::SetCoverImage(nullptr, some.get(), nullptr, some.get()); }},
      {"SetCoverImage - file path is invalid",
       [&] { return NoteFile::SetCoverImage(app.get(), empty.get(), nullptr, some.get()); }},
      {"__RemoveCacheDirectory() - invalid argument",
       [&] { return NoteFileOSAdapter::__RemoveCacheDirectory(app.get(), nullptr); }},
      {"__RemoveCacheDirectory() - keyPathSize < 0",
       [&] { return NoteFileOSAdapter::__RemoveCacheDirectory(app.get(), empty.get()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Capture and error code start fresh for each row, so neither a message nor a code can be
    // carried over from the row before.
    LogCapture log;
    Zent::Error::SetError(0);
    EXPECT_FALSE(c.run());
    EXPECT_TRUE(log.Has(c.message));
    EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
  }
}

}  // namespace
