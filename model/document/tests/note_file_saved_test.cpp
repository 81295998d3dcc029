// NoteFile on notes that NoteDoc really saved: lock and unlock give back every
// member byte for byte, the favourite flag is one bit, the cover joins the archive,
// the cache questions follow the note's folder, and the note data can be cut off.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "SharedStorage.h"
#include "base/Error.h"
#include "base/Image.h"
#include "base/String.h"
#include "base/System.h"
#include "content/CacheFolder.h"
#include "document/EndTag.h"
#include "document/NoteDoc.h"
#include "document/NoteFile.h"
#include "document/NoteUnzip.h"
#include "document/ZentSdk.h"
#include "note_file_fixture.h"
#include "zent_test/temp_dir.h"
#include "zip_inspect.h"

using note_file_test::Files;
using note_file_test::Str;
using note_file_test::Utf8;
using zent_test::ReadFile;
using Zent::NoteFile;

namespace {

namespace fs = std::filesystem;

// Each test gets its own note, saved by NoteDoc with two attachments and then closed. The tests
// change the file through NoteFile and compare it with saved_ or with members extracted
// beforehand. A fatal failure in SetUp makes gtest skip the test body, so the bodies can rely on
// the fields being set.
class SavedNoteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The storage root is set through a free function and outlives the test object, so TearDown
    // has to take it back.
    Zent::SetSharedStorageRootForTesting(dir_.Sub("sdcard").c_str());
    Zent::System::ResetForTesting();
    app_ = dir_.Sub("app");
    fs::create_directories(app_);
    ASSERT_TRUE(Zent::ZentSdk::Init(Str(app_).get(), 1080, 1920, 100));
    path_ = dir_.Sub("notes/saved.vem");
    fs::create_directories(dir_.Sub("notes"));

    Zent::NoteDoc note;
    ASSERT_TRUE(note.Construct(Str(app_).get(), 1080, 1527));
    ASSERT_TRUE(note.SetAppName(Str("Zent Notes").get()));
    ASSERT_TRUE(note.SetAppVersion(4, 2, Str("rc1").get()));
    std::string data(20000, '\0');
    // 31 and 256 share no factor, so the pattern runs through all 256 byte values before it
    // repeats (0, 31, 62, ... 248, 23, ...). A zero byte or a high byte mangled on the way would
    // show in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 31) % 256);
    ASSERT_TRUE(note.AttachFile(Str("voice").get(), Str(dir_.WriteFile("in/memo.m4a", data)).get()));
    ASSERT_TRUE(note.AttachFile(Str("text").get(),
                                Str(dir_.WriteFile("in/notes.txt", std::string(5000, 't'))).get()));
    ASSERT_TRUE(note.Save(Str(path_).get()));
    // The folder is asked for while the note is still open and kept as text, because the tests
    // need it after Close.
    Zent::String folder;
    folder.Construct();
    ASSERT_TRUE(note.GetInternalDirectory(&folder));
    cache_ = Utf8(folder);
    ASSERT_TRUE(note.Close(false));
    // Read after Close, so this is the finished file that the in-place and untouched checks
    // compare against.
    saved_ = ReadFile(path_);
  }
  void TearDown() override { Zent::SetSharedStorageRootForTesting(nullptr); }

  // Extracts the note as it is now into a folder below dir_ and returns relative path -> contents.
  // Give each call its own folder name: Files() collects whatever lies there, so files of an
  // earlier extraction would be mixed in. A null password is for a plain note.
  std::map<std::string, std::string> Members(const std::string& into, const char* password) {
    std::string dest = dir_.Sub(into);
    fs::create_directories(dest);
    EXPECT_TRUE(Zent::NoteUnzip::Unzip(Str(path_).get(), Str(dest).get(), password, true, nullptr));
    return Files(dest);
  }

  zent_test::TempDir dir_;
  // app_ is the application directory, path_ the note file, cache_ the folder NoteDoc named before
  // closing, saved_ the file's bytes right after the save.
  std::string app_, path_, cache_, saved_;
};

TEST_F(SavedNoteFileTest, LockThenUnlockGivesBackEveryMemberByteForByte) {
  const std::map<std::string, std::string> original = Members("original", nullptr);
  // Without a lower bound and the two known names, an extraction that found nothing would compare
  // equal to later empty ones and the test would prove little.
  ASSERT_GE(original.size(), 6u);
  ASSERT_EQ(original.count("note.note"), 1u);
  ASSERT_EQ(original.count("attach/attachInfo.dat"), 1u);
  ASSERT_TRUE(NoteFile::IsValid(Str(path_).get()));
  ASSERT_FALSE(NoteFile::IsLocked(Str(path_).get()));

  ASSERT_TRUE(NoteFile::Lock(Str(app_).get(), Str(path_).get(), Str("pa55").get()));
  EXPECT_TRUE(NoteFile::IsLocked(Str(path_).get()));
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
  std::map<std::string, int> flags = note_file_test::PythonFlags(dir_, path_);
  // PythonFlags answers {"error", 1} when Python cannot read the archive. That entry would pass
  // the loop below, so the member count has to be compared as well.
  EXPECT_EQ(flags.size(), original.size());
  for (const auto& [name, flag] : flags) EXPECT_EQ(flag, 1) << name;
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, path_, "pa55"), 0) << ReadFile(dir_.Sub("unzip.log"));
  EXPECT_EQ(Members("locked", "pa55"), original);
  // The appended end tag is the saved one.
  const std::string tag = original.at("end_tag.bin");
  // The file is the archive followed by a copy of the member "end_tag.bin", so its last tag.size()
  // bytes must be that member again.
  std::string locked = ReadFile(path_);
  EXPECT_EQ(locked.substr(locked.size() - tag.size()), tag);

  ASSERT_TRUE(NoteFile::Unlock(Str(app_).get(), Str(path_).get(), Str("pa55").get()));
  EXPECT_FALSE(NoteFile::IsLocked(Str(path_).get()));
  EXPECT_EQ(Members("unlocked", nullptr), original);
  // Compares with the folder "original" that Members() filled before the lock, so that extraction
  // has to stay the first step.
  EXPECT_EQ(zip_inspect::PythonCheck(dir_, path_, dir_.Sub("original")), 0)
      << ReadFile(dir_.Sub("python.log"));
  // Only the cache folder the save left is in the SDK cache directory.
  int folders = 0;
  // Lock and Unlock work in folders inside this directory. A work folder left behind by either
  // would raise the count to 2 or more.
  for (const auto& e : fs::directory_iterator(app_ + "/ZentSDK30")) folders += e.is_directory();
  EXPECT_EQ(folders, 1);
}

TEST_F(SavedNoteFileTest, TheEndTagAnswersWhatTheSaveRecorded) {
  Zent::EndTag tag;
  // The tag is parsed directly as well, so NoteFile's answers can be held against the stored
  // fields. The application name and version are compared with the values SetUp gave NoteDoc.
  ASSERT_TRUE(tag.Parse(Str(path_).get()));
  EXPECT_EQ(NoteFile::GetFormatVersion(Str(path_).get()), static_cast<int>(tag.minFormatVersion));
  EXPECT_GT(tag.minFormatVersion, 0u);
  Zent::String name, patch;
  name.Construct();
  patch.Construct();
  ASSERT_TRUE(NoteFile::GetAppName(Str(path_).get(), &name));
  EXPECT_EQ(Utf8(name), "Zent Notes");
  int major = 0, minor = 0;
  ASSERT_TRUE(NoteFile::GetAppVersion(Str(path_).get(), &major, &minor, &patch));
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(Utf8(patch), "rc1");
  int width = 0, height = 0;
  ASSERT_TRUE(NoteFile::GetSize(Str(path_).get(), &width, &height));
  EXPECT_EQ(width, tag.width);
  EXPECT_GT(width, 0);
  EXPECT_EQ(NoteFile::GetOrientation(Str(path_).get()), 0);

  // The favourite flag: one bit, in place.
  ASSERT_TRUE(NoteFile::SetFavorite(Str(path_).get(), true));
  EXPECT_TRUE(NoteFile::IsFavorite(Str(path_).get()));
  std::string after = ReadFile(path_);
  // This must stop the test on a mismatch, since the loop below indexes saved_ with positions from
  // the new file.
  ASSERT_EQ(after.size(), saved_.size());
  // XOR leaves a 1 for each differing bit. The cast matters where char is signed: a difference in
  // the top bit alone would widen to 0xFFFFFF80 and count as 25 bits instead of 1.
  int bits = 0;
  for (size_t i = 0; i < after.size(); ++i)
    bits += __builtin_popcount(static_cast<unsigned char>(after[i] ^ saved_[i]));
  EXPECT_EQ(bits, 1);
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, path_), 0) << ReadFile(dir_.Sub("unzip.log"));
}

TEST_F(SavedNoteFileTest, ACoverJoinsTheArchiveAndALockKeepsItPlain) {
  // At 3000 pixels the image is wider than the page allows, so it is stored scaled. The expected
  // cover bytes are therefore read back from the archive and not taken from this file.
  std::string image = note_file_test::MakePng(dir_, "in/front.png", 3000, 20);
  ASSERT_FALSE(image.empty());
  const std::map<std::string, std::string> original = Members("original", nullptr);
  ASSERT_TRUE(NoteFile::SetCoverImage(Str(app_).get(), Str(path_).get(), nullptr, Str(image).get()));
  ASSERT_TRUE(NoteFile::Lock(Str(app_).get(), Str(path_).get(), Str("pw").get()));
  for (const auto& [name, flag] : note_file_test::PythonFlags(dir_, path_))
    EXPECT_EQ(flag, name == "front.png" ? 0 : 1) << name;
  std::string cover;
  ASSERT_TRUE(note_file_test::PythonRead(dir_, path_, "front.png", nullptr, &cover));
  Zent::String out;
  out.Construct();
  ASSERT_TRUE(NoteFile::GetCoverImage(Str(app_).get(), Str(path_).get(), &out));
  EXPECT_EQ(ReadFile(Utf8(out)), cover);
  // Scaled to the page: 1080 * 1.78 = 1922.4, down to a multiple of 4.
  Zent::Image::Info info = {};
  ASSERT_TRUE(Zent::Image::GetInfo(&out, &info));
  EXPECT_EQ(info.width, 1920);

  ASSERT_TRUE(NoteFile::Unlock(Str(app_).get(), Str(path_).get(), Str("pw").get()));
  std::map<std::string, std::string> members = Members("after", nullptr);
  for (const auto& [name, bytes] : original) {
    // The end tag is left out because it now names the cover. A member that got lost would read as
    // an empty string here and fail the comparison.
    if (name != "end_tag.bin") {
      EXPECT_EQ(members[name], bytes) << name;
    }
  }
  EXPECT_EQ(members["front.png"], cover);
}

TEST_F(SavedNoteFileTest, TheCacheFolderIsAskedAboutAndRemovedByItsState) {
  ASSERT_TRUE(fs::exists(cache_));
  long long when = 5;
  EXPECT_FALSE(NoteFile::HasUnsavedData(Str(app_).get(), Str(path_).get(), &when));
  // A changed folder (a page written after the save) has unsaved data.
  ASSERT_TRUE(Zent::SetCacheState(Str(cache_).get(), Zent::CACHE_STATE_CHANGED));
  EXPECT_TRUE(NoteFile::HasUnsavedData(Str(app_).get(), Str(path_).get(), &when));
  EXPECT_GT(when, 0);
  // RemoveCache reports success although it keeps the changed folder, so its result does not tell
  // whether the folder is gone. Once the state is closed, the same call deletes it.
  ASSERT_TRUE(NoteFile::RemoveCache(Str(app_).get(), Str(path_).get()));
  EXPECT_TRUE(fs::exists(cache_));
  ASSERT_TRUE(Zent::SetCacheState(Str(cache_).get(), Zent::CACHE_STATE_CLOSED));
  ASSERT_TRUE(NoteFile::RemoveCache(Str(app_).get(), Str(path_).get()));
  EXPECT_FALSE(fs::exists(cache_));
  // The note file itself is not the cache's.
  EXPECT_EQ(ReadFile(path_), saved_);
}

TEST_F(SavedNoteFileTest, CopyAndRemoveNote) {
  std::string copy = dir_.Sub("notes/copy.vem");
  ASSERT_TRUE(NoteFile::Copy(Str(copy).get(), Str(path_).get()));
  Zent::EndTag a, b;
  ASSERT_TRUE(a.Parse(Str(path_).get()));
  ASSERT_TRUE(b.Parse(Str(copy).get()));
  // The source must have an id, otherwise the empty id of the copy would show nothing.
  EXPECT_GT(a.id.GetLength(), 0);
  EXPECT_EQ(b.id.GetLength(), 0);
  EXPECT_EQ(b.createdTime, a.createdTime);
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, copy), 0) << ReadFile(dir_.Sub("unzip.log"));

  ASSERT_TRUE(NoteFile::RemoveNote(Str(copy).get()));
  // Removing the note cuts its data but keeps the directory entry. The archive starts at offset 0
  // here, so nothing of the file's contents remains.
  EXPECT_EQ(fs::file_size(copy), 0u);
  EXPECT_EQ(ReadFile(path_), saved_);
}

}  // namespace
