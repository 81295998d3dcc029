// Folder mode of the note archive writer: a whole tree (or one file) into a file.
#include <android/log.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/Error.h"
#include "base/String.h"
#include "document/NoteZip.h"
#include "zent_test/log_capture.h"
#include "zent_test/string_fixture.h"
#include "zent_test/temp_dir.h"
#include "zip_inspect.h"

using zent_test::ReadFile;
using zent_test::TempDir;
using zip_inspect::Archive;

namespace {

using zent_test::Str;

// Zips a prepared folder tree or a single file with NoteZip::Zip, then checks the result three
// ways: its parsed entries, an unzip run, and a Python comparison with the source files. The
// fixture builds the tree afresh for each test in its own temporary folder, and archives are
// written beside the tree, not into it, so they cannot become members of themselves. ByName
// indexes the parsed entries by pointer, so the Archive must outlive the map and stay unchanged.
std::map<std::string, const zip_inspect::Entry*> ByName(const Archive& a) {
  std::map<std::string, const zip_inspect::Entry*> out;
  for (const auto& e : a.members) out[e.name] = &e;
  return out;
}

// The tree has four regular files, which are the members a full run must produce. Everything else
// in it is there to be left out.
class FolderZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_.Sub("work");
    dir_.WriteFile("work/note.note", std::string(3000, 'n'));
    dir_.WriteFile("work/media/image_1.png", std::string(500, 'p'));
    dir_.WriteFile("work/media/mediaInfo.dat", std::string(64, 'm'));
    dir_.WriteFile("work/cover.jpg", std::string(200, 'c'));
    // Folders without files leave no trace in the archive, since members are files only.
    mkdir(dir_.Sub("work/empty").c_str(), 0777);
    mkdir(dir_.Sub("work/media/deeper").c_str(), 0777);
    // Things that are not note data: links (one leading outside), a pipe.
    dir_.WriteFile("outside/secret.txt", "not for the archive");
    symlink(dir_.Sub("outside/secret.txt").c_str(), dir_.Sub("work/link.txt").c_str());
    symlink(dir_.Sub("outside").c_str(), dir_.Sub("work/linkdir").c_str());
    // Opening a pipe for reading waits for a writer, so an archive writer that did not check the
    // file type would hang here instead of failing.
    mkfifo(dir_.Sub("work/pipe").c_str(), 0666);
  }

  TempDir dir_;
  std::string root_;
};

TEST_F(FolderZipTest, ZipsRegularFilesUnderTheirRelativePaths) {
  std::string out = dir_.Sub("out.vem");
  ASSERT_TRUE(Zent::NoteZip::Zip(Str(root_).get(), Str(out).get(), nullptr, nullptr));
  Archive a = zip_inspect::Parse(ReadFile(out));
  ASSERT_TRUE(a.ok) << a.error;
  auto members = ByName(a);
  std::set<std::string> names;
  for (const auto& [name, entry] : members) names.insert(name);
  // A set compares the names without fixing the order in which the folder is walked.
  EXPECT_EQ(names, (std::set<std::string>{"note.note", "media/image_1.png", "media/mediaInfo.dat",
                                          "cover.jpg"}));
  // Method 8 is deflate and 0 is stored: the note data is compressed, while the PNG and JPEG,
  // compressed already, are copied as they are. Flag 0x0800 marks UTF-8 names, and 0x0006 are the
  // deflate speed bits, which a stored member lacks.
  EXPECT_EQ(members["note.note"]->method, 8);
  EXPECT_EQ(members["note.note"]->flags, 0x0806);
  EXPECT_EQ(members["media/image_1.png"]->method, 0);
  EXPECT_EQ(members["media/image_1.png"]->flags, 0x0800);
  EXPECT_EQ(members["cover.jpg"]->method, 0);
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, out), 0) << ReadFile(dir_.Sub("unzip.log"));
  EXPECT_EQ(zip_inspect::PythonCheck(dir_, out, root_), 0) << ReadFile(dir_.Sub("python.log"));
}

TEST_F(FolderZipTest, PasswordSparesTheExcludedName) {
  std::string out = dir_.Sub("locked.vem");
  ASSERT_TRUE(
      Zent::NoteZip::Zip(Str(root_).get(), Str(out).get(), "pass word", Str("cover.jpg").get()));
  Archive a = zip_inspect::Parse(ReadFile(out));
  ASSERT_TRUE(a.ok) << a.error;
  for (const auto& e : a.members) {
    // Bit 0 of the flags marks an encrypted member. The excluded name is the one member that must
    // stay readable without the password.
    EXPECT_EQ(e.flags & 1, e.name == "cover.jpg" ? 0 : 1) << e.name;
  }
  EXPECT_EQ(zip_inspect::UnzipTest(dir_, out, "pass word"), 0) << ReadFile(dir_.Sub("unzip.log"));
  EXPECT_EQ(zip_inspect::PythonCheck(dir_, out, root_, "pass word"), 0)
      << ReadFile(dir_.Sub("python.log"));
}

TEST_F(FolderZipTest, EmptyPasswordStillEncrypts) {
  std::string out = dir_.Sub("empty-pass.vem");
  // Null means no password, and "" is a password of length 0. Testing for an empty string instead
  // of null would write the note unencrypted.
  ASSERT_TRUE(Zent::NoteZip::Zip(Str(root_).get(), Str(out).get(), "", nullptr));
  Archive a = zip_inspect::Parse(ReadFile(out));
  ASSERT_TRUE(a.ok) << a.error;
  for (const auto& e : a.members) EXPECT_EQ(e.flags & 1, 1) << e.name;
}

// The same picture is stored when it is met inside a tree, but a file given as the input itself is
// deflated whatever its extension. Its member name is the bare file name, so the comparison runs
// against the media folder.
TEST_F(FolderZipTest, SingleFileIsAlwaysDeflated) {
  std::string out = dir_.Sub("one.zip");
  ASSERT_TRUE(Zent::NoteZip::Zip(Str(root_ + "/media/image_1.png").get(), Str(out).get(), nullptr,
                                 nullptr));
  Archive a = zip_inspect::Parse(ReadFile(out));
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_EQ(a.members.size(), 1u);
  EXPECT_EQ(a.members[0].name, "image_1.png");
  EXPECT_EQ(a.members[0].method, 8);
  EXPECT_EQ(zip_inspect::PythonCheck(dir_, out, root_ + "/media"), 0)
      << ReadFile(dir_.Sub("python.log"));
}

TEST_F(FolderZipTest, PathsLongerThanAnyFixedBufferStayWhole) {
  std::string rel;
  // Five folder names of 120 bytes, each with a slash, make 605 bytes, and "leaf.txt" adds 8. Each
  // name stays below the usual limit of 255 bytes; just the whole path is long.
  for (int i = 0; i < 5; ++i) rel += std::string(120, static_cast<char>('a' + i)) + "/";
  rel += "leaf.txt";  // 613 bytes of member name
  // A folder of its own keeps the fixture's files out, so the archive has exactly one member.
  TempDir deep;
  deep.WriteFile("tree/" + rel, "deep content");
  std::string out = deep.Sub("deep.zip");
  ASSERT_TRUE(Zent::NoteZip::Zip(Str(deep.Sub("tree")).get(), Str(out).get(), nullptr, nullptr));
  Archive a = zip_inspect::Parse(ReadFile(out));
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_EQ(a.members.size(), 1u);
  EXPECT_EQ(a.members[0].name, rel);
  EXPECT_EQ(zip_inspect::PythonCheck(deep, out, deep.Sub("tree")), 0)
      << ReadFile(deep.Sub("python.log"));
}

TEST_F(FolderZipTest, BadInputs) {
  zent_test::LogCapture log;
  EXPECT_FALSE(Zent::NoteZip::Zip(nullptr, nullptr, nullptr, nullptr));
  ASSERT_FALSE(log.Lines().empty());
  // The start trace comes before any check.
  EXPECT_EQ(log.Lines()[0].text, "NoteZip::Zip start");
  EXPECT_EQ(log.Lines()[0].prio, ANDROID_LOG_DEBUG);
  EXPECT_EQ(log.Lines()[0].tag, "Model_Zip");
  // A null message means that the expected text holds a path known at run time, and it is checked
  // after the loop.
  struct Case {
    const char* what;
    std::unique_ptr<Zent::String> input, output;
    unsigned long error;
    const char* message;
  };
  Case cases[] = {
      {"null input", nullptr, Str(dir_.Sub("a.zip")), Zent::E_INVALID_ARG,
       "Zip2 - input path is invalid."},
      {"empty input", Str(""), Str(dir_.Sub("a.zip")), Zent::E_INVALID_ARG,
       "Zip2 - input path is invalid."},
      {"null output", Str(root_), nullptr, Zent::E_INVALID_ARG,
       "Zip2 - output file name is invalid."},
      {"output is a folder", Str(root_), Str(dir_.path()), Zent::E_IO, nullptr},
      {"missing input", Str(dir_.Sub("nothing")), Str(dir_.Sub("b.zip")), Zent::E_IO,
       "Zip2 - (stat(inputPath, &file_stat) != 0)"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Zent::NoteZip::Zip(c.input.get(), c.output.get(), nullptr, nullptr));
    EXPECT_EQ(Zent::Error::GetError(), c.error);
    if (c.message) {
      EXPECT_TRUE(log.Has(c.message, "Model_Zip"));
    }
  }
  EXPECT_TRUE(log.Has("Zip2 - error opening " + dir_.path(), "Model_Zip"));
  // A missing input still leaves an empty, well-formed archive behind.
  Archive a = zip_inspect::Parse(ReadFile(dir_.Sub("b.zip")));
  // The output is opened before the input is examined. Callers that get a failure may therefore
  // find a file at the output path and must not take it for a finished archive.
  EXPECT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.entries, 0);
}

}  // namespace
