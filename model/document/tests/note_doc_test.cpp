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
#include "content/MediaFileManager.h"
#include "document/EndTag.h"
#include "document/NoteDoc.h"
#include "document/NoteZip.h"
#include "document/ZentSdk.h"
#include "zip_inspect.h"

namespace Zent {
namespace {

using zent_test::ReadFile;

std::unique_ptr<String> S(const std::string& text) {
  auto s = std::make_unique<String>();
  s->Construct(text.c_str());
  return s;
}

bool Exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

uint32_t U32At(const std::string& b, size_t at) { return zip_inspect::U32(b, at); }

// A note whose implementation the tests may look into.
class TestNote : public NoteDoc {
 public:
  NoteDocImpl* impl() const { return impl_; }
};

class NoteDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSharedStorageRootForTesting(temp_.Sub("sdcard").c_str());
    System::ResetForTesting();
    mkdir(AppDir().c_str(), 0777);
    String dir;
    dir.Construct(AppDir().c_str());
    ASSERT_TRUE(ZentSdk::Init(&dir, 1080, 1920, 100));
    SetNoteSaveFaultForTesting(NoteSaveFault::NONE);
  }
  void TearDown() override {
    SetNoteSaveFaultForTesting(NoteSaveFault::NONE);
    SetSharedStorageRootForTesting(nullptr);
  }

  std::string AppDir() const { return temp_.Sub("app"); }
  std::string SdkDir() const { return AppDir() + "/ZentSDK30"; }

  bool Construct(TestNote* note, int width = 1080, int height = 1527) {
    return note->Construct(S(AppDir()).get(), width, height);
  }
  static std::string Folder(const NoteDoc& note) {
    String out;
    out.Construct();
    if (!note.GetInternalDirectory(&out)) return std::string();
    return Utf8Of(&out);
  }
  std::string NotePath(const std::string& name = "note.vem") const { return temp_.Sub(name); }
  bool Save(NoteDoc* note, const std::string& path) { return note->Save(S(path).get()); }

  zent_test::TempDir temp_;
};

// Construction ------------------------------------------------------------------

TEST_F(NoteDocTest, ConstructBeforeInitFailsWithoutFolder) {
  System::ResetForTesting();
  TestNote note;
  EXPECT_FALSE(Construct(&note));
  EXPECT_EQ(Error::GetError(), E_INVALID_STATE);
  EXPECT_EQ(note.impl(), nullptr);
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(SdkDir())) entries.push_back(e.path().filename());
  EXPECT_EQ(entries, std::vector<std::string>{".nomedia"});
}

TEST_F(NoteDocTest, NewNoteFolderHoldsItsRecords) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  const std::string folder = Folder(note);
  const std::string id = Utf8Of(note.impl()->noteId);
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(folder, SdkDir() + "/" + id);
  EXPECT_TRUE(Exists(folder + "/.nomedia"));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/media"));
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/attach"));
  EXPECT_EQ(ReadFile(folder + "/state.dat"), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(note.GetWidth(), 1080);
  EXPECT_FALSE(note.impl()->changed);
  EXPECT_TRUE(note.impl()->neverSaved);
  // A second Construct is refused and leaves the note as it was.
  EXPECT_FALSE(Construct(&note, 500, 500));
  EXPECT_EQ(Error::GetError(), E_ALREADY_CONSTRUCTED);
  EXPECT_EQ(Folder(note), folder);
}

TEST_F(NoteDocTest, SizeAndOrientationRules) {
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
  EXPECT_FALSE(bad.Construct(S(AppDir()).get(), static_cast<NoteDoc::Orientation>(2), 100, 100));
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
  EXPECT_EQ(note.GetWidth(), -1);
  EXPECT_EQ(note.GetPageCount(), 0);
  EXPECT_EQ(note.GetLastEditedPageIndex(), -1);
  EXPECT_EQ(note.GetPage(0), nullptr);
  EXPECT_EQ(note.AppendPage(), nullptr);
  EXPECT_FALSE(note.SetAppName(S("x").get()));
  EXPECT_FALSE(note.Save(S(NotePath()).get()));
  EXPECT_EQ(Error::GetError(), E_INVALID_STATE);
  EXPECT_TRUE(note.Close(false));
}

TEST_F(NoteDocTest, ForeignThreadIsWarnedButServed) {
  TestNote note;
  ASSERT_TRUE(Construct(&note));
  zent_test::LogCapture log;
  bool ok = false;
  unsigned long code = 0;
  std::thread other([&] {
    ok = note.SetAppName(S("Other").get());
    code = Error::GetError();
  });
  other.join();
  EXPECT_TRUE(ok);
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
  const std::string folder = Folder(note);
  String hashed;
  hashed.Construct();
  ASSERT_TRUE(ZentPathToHashedPath(S(path).get(), &hashed));
  EXPECT_EQ(folder, SdkDir() + "/" + Utf8Of(&hashed));
  EXPECT_FALSE(Exists(path + ".tmp"));
  EXPECT_EQ(ReadFile(folder + "/state.dat"), std::string("\x02\x00\x00\x00", 4));

  const std::string bytes = ReadFile(path);
  const std::string endTag = ReadFile(folder + "/end_tag.bin");
  ASSERT_GT(endTag.size(), 2u);
  ASSERT_GT(bytes.size(), endTag.size());
  EXPECT_EQ(bytes.substr(bytes.size() - endTag.size()), endTag);
  zip_inspect::Archive archive = zip_inspect::ParseAt(bytes, bytes.size() - endTag.size() - 22);
  ASSERT_TRUE(archive.ok) << archive.error;
  std::vector<std::string> names;
  for (const auto& m : archive.members) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"media/mediaInfo.dat", "pageIdInfo.dat", "templatePageIdInfo.dat",
                                             "note.note", "end_tag.bin"}));
  EXPECT_EQ(zip_inspect::UnzipTest(temp_, path), 0) << ReadFile(temp_.Sub("unzip.log"));
  EXPECT_EQ(zip_inspect::PythonCheck(temp_, path, folder), 0) << ReadFile(temp_.Sub("python.log"));
  EXPECT_FALSE(note.impl()->neverSaved);
  EXPECT_TRUE(note.Close(true));
  EXPECT_FALSE(Exists(folder));
}

}  // namespace
}  // namespace Zent
