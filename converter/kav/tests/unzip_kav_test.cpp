#include <gtest/gtest.h>
#include <kav/UnzipKAV.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zip_fixtures.h"

namespace fs = std::filesystem;
using kav_test::Entries;
using kav_test::MakeInfoZip;
using zent_test::ListTree;
using zent_test::MakePyZipNamed;
using zent_test::ReadFile;
using zent_test::TempDir;

namespace {

const char kPassword[] = "s3cret-Pw";

// A small KAV-like note: the main part, a relationship list, a stroke file
// without extension and a picture.
const Entries kNote = {
    {"vardo/vardo.xml", "<vd:document><vd:page/></vd:document>"},
    {"vardo/_rels/vardo.xml.rels", "<Relationships/>"},
    {"vardo/drawingdata1", std::string(3000, 's') + "strokes"},
    {"media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(20000, '\x7f')},
};
const std::vector<std::string> kNoteTop = {"vardo", "media"};

std::vector<std::string> NoteTree(bool withFolders = true) {
  std::vector<std::string> t = {"media/image1.png", "vardo/_rels/vardo.xml.rels",
                                "vardo/drawingdata1", "vardo/vardo.xml"};
  if (withFolders) {
    t.push_back("media/");
    t.push_back("vardo/");
    t.push_back("vardo/_rels/");
  }
  std::sort(t.begin(), t.end());
  return t;
}

void ExpectNoteFiles(const std::string& dest) {
  for (const auto& [name, bytes] : kNote) EXPECT_EQ(ReadFile(dest + name), bytes) << name;
}

// ---------------------------------------------------------------- lock test

struct LockCase {
  const char* name;
  bool expected;
};

class IsFileLockTest : public ::testing::Test {
 protected:
  TempDir tmp;
  zent_test::LogCapture log;
};

TEST_F(IsFileLockTest, AnswersByTheFirstFileEntry) {
  std::vector<std::pair<std::string, bool>> cases;
  cases.emplace_back(MakeInfoZip(tmp, "plain-folders.kav", kNote, kNoteTop, nullptr, true), false);
  cases.emplace_back(MakeInfoZip(tmp, "plain-flat.kav", kNote, kNoteTop, nullptr, false), false);
  // Info-ZIP writes the unencrypted "vardo/" folder entry first.
  cases.emplace_back(MakeInfoZip(tmp, "locked-folders.kav", kNote, kNoteTop, kPassword, true),
                     true);
  cases.emplace_back(MakeInfoZip(tmp, "locked-flat.kav", kNote, kNoteTop, kPassword, false), true);
  cases.emplace_back(MakePyZipNamed(tmp, "py-plain.kav", kNote), false);
  cases.emplace_back(
      MakePyZipNamed(tmp, "py-folders-first.kav", {{"vardo/", ""}, {"vardo/vardo.xml", "x"}}), false);
  // First file plain, later ones locked: the first file decides.
  std::string mixed =
      MakeInfoZip(tmp, "plain-then-locked.kav", {{"a.txt", "plain"}}, {"a.txt"}, nullptr, false);
  kav_test::AddWithInfoZip(tmp, mixed, {{"vardo/vardo.xml", "locked"}}, kPassword);
  cases.emplace_back(mixed, false);
  std::string mixed2 =
      MakeInfoZip(tmp, "locked-then-plain.kav", {{"a.txt", "locked"}}, {"a.txt"}, kPassword, false);
  kav_test::AddWithInfoZip(tmp, mixed2, {{"b.txt", "plain"}}, nullptr);
  cases.emplace_back(mixed2, true);
  // Folder entries only: no file entry to ask.
  cases.emplace_back(MakePyZipNamed(tmp, "only-folders.kav", {{"a/", ""}, {"a/b/", ""}}), false);

  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(UnzipKAV::IsFileLock(path.c_str()), expected) << path;
  }
}

TEST_F(IsFileLockTest, UnreadableInputIsNotLocked) {
  std::vector<std::string> paths = {
      tmp.Sub("missing.kav"), tmp.WriteFile("text.kav", "this is not a zip archive"),
      tmp.WriteFile("empty.kav", ""),
      tmp.path(),  // a folder
  };
  // A locked archive cut in half loses its central directory.
  std::string locked = MakeInfoZip(tmp, "cut.kav", kNote, kNoteTop, kPassword, true);
  std::string bytes = ReadFile(locked);
  paths.push_back(tmp.WriteFile("cut-half.kav", bytes.substr(0, bytes.size() / 2)));
  for (const std::string& p : paths) EXPECT_FALSE(UnzipKAV::IsFileLock(p.c_str())) << p;
  EXPECT_FALSE(UnzipKAV::IsFileLock(nullptr));
  EXPECT_TRUE(log.Has("UnzipKAV::IsFileLock - UnzipFailed"));
}

// ---------------------------------------------------------------- unpacking

class UnzipTest : public ::testing::Test {
 protected:
  std::string Dest(const char* name = "out") { return tmp.Sub(name) + "/"; }
  TempDir tmp;
  zent_test::LogCapture log;
};

TEST_F(UnzipTest, PasswordTable) {
  const std::string plainFolders = MakeInfoZip(tmp, "pf.kav", kNote, kNoteTop, nullptr, true);
  const std::string plainFlat = MakeInfoZip(tmp, "pn.kav", kNote, kNoteTop, nullptr, false);
  const std::string lockedFolders = MakeInfoZip(tmp, "lf.kav", kNote, kNoteTop, kPassword, true);
  const std::string lockedFlat = MakeInfoZip(tmp, "ln.kav", kNote, kNoteTop, kPassword, false);
  const std::string python = MakePyZipNamed(tmp, "py.kav", kNote);
  struct Case {
    const char* what;
    std::string archive;
    const char* password;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"plain, no password", plainFolders, nullptr, true},
      {"plain without folder entries", plainFlat, nullptr, true},
      {"python plain", python, nullptr, true},
      {"locked, right password", lockedFolders, kPassword, true},
      {"locked flat, right password", lockedFlat, kPassword, true},
      {"locked, wrong password", lockedFolders, "wrong", false},
      {"locked flat, wrong password", lockedFlat, "S3cret-Pw", false},
      {"locked, no password", lockedFolders, nullptr, false},
      {"locked, empty password", lockedFolders, "", false},
      {"plain, a password", plainFolders, kPassword, false},
      {"plain, empty password", plainFolders, "", false},
      {"python plain, a password", python, "x", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string dest = tmp.Sub("dest" + std::to_string(++n)) + "/";
    int rc = UnzipKAV::unzip(c.archive.c_str(), dest.c_str(), c.password);
    if (c.ok) {
      EXPECT_EQ(rc, 0) << c.what;
      ExpectNoteFiles(dest);
    } else {
      EXPECT_NE(rc, 0) << c.what;
    }
    UnzipKAV::RemoveCachFolder(dest.c_str());
    EXPECT_FALSE(fs::exists(dest)) << c.what;
  }
}

TEST_F(UnzipTest, FolderEntriesAndFoldersOnDemand) {
  std::string withFolders = MakeInfoZip(tmp, "f.kav", kNote, kNoteTop, nullptr, true);
  std::string flat = MakeInfoZip(tmp, "n.kav", kNote, kNoteTop, nullptr, false);
  std::string emptyFolder = MakePyZipNamed(tmp, "e.kav", {{"vardo/", ""}, {"vardo/empty/", ""}});

  ASSERT_EQ(UnzipKAV::unzip(withFolders.c_str(), Dest("a").c_str(), nullptr), 0);
  EXPECT_EQ(ListTree(Dest("a")), NoteTree());
  ASSERT_EQ(UnzipKAV::unzip(flat.c_str(), Dest("b").c_str(), nullptr), 0);
  EXPECT_EQ(ListTree(Dest("b")), NoteTree());
  ASSERT_EQ(UnzipKAV::unzip(emptyFolder.c_str(), Dest("c").c_str(), nullptr), 0);
  EXPECT_EQ(ListTree(Dest("c")), (std::vector<std::string>{"vardo/", "vardo/empty/"}));
  // The destination and its parents are made when missing.
  std::string deep = tmp.Sub("x/y/z/");
  ASSERT_EQ(UnzipKAV::unzip(flat.c_str(), deep.c_str(), nullptr), 0);
  EXPECT_EQ(ListTree(deep), NoteTree());
}

TEST_F(UnzipTest, TopLevelFileOfALockedArchiveIsChecked) {
  std::string locked = MakeInfoZip(tmp, "top.kav", {{"note.xml", std::string(5000, 'n')}},
                                   {"note.xml"}, kPassword, false);
  EXPECT_NE(UnzipKAV::unzip(locked.c_str(), Dest("w").c_str(), "wrong"), 0);
  EXPECT_EQ(UnzipKAV::unzip(locked.c_str(), Dest("r").c_str(), kPassword), 0);
  EXPECT_EQ(ReadFile(Dest("r") + "note.xml"), std::string(5000, 'n'));
}

TEST_F(UnzipTest, HostileNamesAreSkipped) {
  const Entries entries = {
      {"../x", "escape"},
      {"ok.txt", "ok"},
      {"/abs-zent-kav-test", "absolute"},
      {"a/../../b", "escape"},
      {"vardo/../../../c", "escape"},
      {"vardo/vardo.xml", "part"},
      {"d/..", "dots"},
      {"..", "dots"},
      {"..\\e", "backslash"},
      {"f\\..\\..\\g", "backslash"},
      {"../folder/", ""},
      {"last.txt", "last"},
  };
  std::string archive = MakePyZipNamed(tmp, "hostile.kav", entries);
  std::string root = tmp.Sub("jail");
  std::string dest = root + "/inner/dest/";
  fs::create_directories(dest);
  ASSERT_EQ(UnzipKAV::unzip(archive.c_str(), dest.c_str(), nullptr), 0);
  // The absolute name lands under the destination, never at the root.
  EXPECT_EQ(ListTree(root),
            (std::vector<std::string>{"inner/", "inner/dest/", "inner/dest/abs-zent-kav-test",
                                      "inner/dest/last.txt", "inner/dest/ok.txt",
                                      "inner/dest/vardo/", "inner/dest/vardo/vardo.xml"}));
  EXPECT_FALSE(fs::exists("/abs-zent-kav-test"));
  EXPECT_EQ(ReadFile(dest + "last.txt"), "last");
  // Nothing was written beside the archive either.
  for (const auto& e : fs::directory_iterator(tmp.path())) {
    std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "hostile.kav" || n == "jail") << n;
  }
}

// Leading separators are dropped, as the note reader drops them: the entry is
// written where destDir followed by its name puts it, under destDir.
TEST_F(UnzipTest, AbsoluteNamesLandUnderTheDestination) {
  const Entries entries = {
      {"/vardo/vardo.xml", "part"},
      {"\\media\\image1.png", "png"},
      {"//\\top.txt", "top"},
      {"/folder/", ""},
      {"/", ""},  // nothing but a separator: the destination itself
  };
  const std::string archive = MakePyZipNamed(tmp, "absolute.kav", entries);
  const std::string dest = Dest();
  ASSERT_EQ(UnzipKAV::unzip(archive.c_str(), dest.c_str(), nullptr), 0);
  EXPECT_EQ(ListTree(dest), (std::vector<std::string>{"folder/", "media\\image1.png", "top.txt",
                                                      "vardo/", "vardo/vardo.xml"}));
  EXPECT_EQ(ReadFile(dest + "vardo/vardo.xml"), "part");
  EXPECT_EQ(ReadFile(dest + "top.txt"), "top");
}

// The unpacker replaces what stands at an entry's path, but never follows a link
// there: the entry is skipped and the link's target keeps its bytes.
TEST_F(UnzipTest, ALinkAtAnEntrysPlaceIsNotFollowed) {
  const std::string archive =
      MakePyZipNamed(tmp, "link.kav", {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}});
  const std::string dest = Dest();
  fs::create_directories(dest);
  const std::string outside = tmp.WriteFile("outside.txt", "keep");
  tmp.WriteFile("out/a.txt", "old a");
  ASSERT_EQ(symlink(outside.c_str(), (dest + "b.txt").c_str()), 0);
  ASSERT_EQ(symlink(tmp.Sub("made-outside.txt").c_str(), (dest + "c.txt").c_str()), 0);
  ASSERT_EQ(UnzipKAV::unzip(archive.c_str(), dest.c_str(), nullptr), 0);
  EXPECT_EQ(ReadFile(dest + "a.txt"), "new a");
  EXPECT_EQ(ReadFile(outside), "keep");
  EXPECT_FALSE(fs::exists(tmp.Sub("made-outside.txt")));
  EXPECT_TRUE(log.Contains("error opening  filename_change"));
}

// An output that cannot be created is skipped and the walk goes on (a missing part
// shows when the model is built); one whose bytes cannot be stored fails the
// unpacking with -1 and stops it. The second is made by the folder's shape: a
// linked folder leading to a device that takes writes into its buffer but fails
// them at the flush.
TEST_F(UnzipTest, OutputsThatCannotBeWritten) {
  const std::string archive = MakePyZipNamed(
      tmp, "out.kav", {{"a.txt", "a"}, {"dev/full", std::string(100, 'f')}, {"z.txt", "z"}});
  struct Case {
    const char* what;
    const char* place;  // what stands in the way, below the destination
    int result;
    bool lastWritten;
    const char* message;
  };
  const Case cases[] = {
      {"folder in the way", "a.txt", 0, true,
       "UnzipKAV do_extract_currentfile :: error opening  filename_change = "},
      {"full device", "dev", -1, false,
       "UnzipKAV do_extract_currentfile :: error in writing extracted file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dest = tmp.Sub("w" + std::to_string(++n)) + "/";
    fs::create_directories(dest);
    if (std::string(c.place) == "dev") {
      ASSERT_EQ(symlink("/dev", (dest + "dev").c_str()), 0);
    } else {
      fs::create_directories(dest + c.place);
    }
    log.Clear();
    EXPECT_EQ(UnzipKAV::unzip(archive.c_str(), dest.c_str(), nullptr), c.result);
    EXPECT_TRUE(log.Contains(c.message));
    EXPECT_EQ(fs::exists(dest + "z.txt"), c.lastWritten);
    if (c.lastWritten) EXPECT_EQ(ReadFile(dest + "z.txt"), "z");
  }
}

// Entries of one name: each replaces what the one before wrote.
TEST_F(UnzipTest, ALaterEntryOfTheSameNameReplacesTheEarlier) {
  const std::string archive = MakePyZipNamed(
      tmp, "dup.kav",
      {{"vardo/vardo.xml", std::string(5000, '1')}, {"vardo/", ""}, {"vardo/vardo.xml", "two"}});
  ASSERT_FALSE(archive.empty());
  const std::string dest = Dest();
  ASSERT_EQ(UnzipKAV::unzip(archive.c_str(), dest.c_str(), nullptr), 0);
  EXPECT_EQ(ReadFile(dest + "vardo/vardo.xml"), "two");
}

// A path's permission bits, or a mode's, in octal digits.
std::string Octal(mode_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}
std::string Octal(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? Octal(st.st_mode) : "missing";
}

// Files are created as any file the process makes, the umask deciding; folders
// with 0775 under it.
TEST_F(UnzipTest, ModesFollowTheUmask) {
  const std::string archive =
      MakePyZipNamed(tmp, "modes.kav", {{"vardo/", ""}, {"vardo/vardo.xml", "x"}, {"a/b.txt", "b"}});
  struct Case {
    mode_t umask;
    mode_t file, folder;
  };
  const Case cases[] = {
      {002, 0664, 0775},
      {000, 0666, 0775},
      {077, 0600, 0700},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.umask);
    const std::string dest = tmp.Sub("u" + std::to_string(++n)) + "/";
    fs::create_directories(dest);
    const mode_t before = ::umask(c.umask);
    const int rc = UnzipKAV::unzip(archive.c_str(), dest.c_str(), nullptr);
    ::umask(before);
    ASSERT_EQ(rc, 0);
    for (const char* file : {"vardo/vardo.xml", "a/b.txt"})
      EXPECT_EQ(Octal(dest + file), Octal(c.file)) << file;
    for (const char* folder : {"vardo", "a"})
      EXPECT_EQ(Octal(dest + folder), Octal(c.folder)) << folder;
  }
}

TEST_F(UnzipTest, PathsThatDoNotFitAreSkippedNotCut) {
  std::string dest = Dest("d");
  // Components stay below the file system's name limit; the whole path of
  // tooLong is exactly 512 bytes, one more than fits.
  auto name = [&](size_t total, char fill) {
    std::string n = "vardo/";
    while (n.size() < total) {
      size_t part = std::min<size_t>(200, total - n.size());
      n += std::string(part, fill);
      if (n.size() < total) n += (n.size() + 1 < total) ? "/" : std::string(1, fill);
    }
    return n;
  };
  std::string tooLong = name(UnzipKAV::kMaxPath - dest.size(), 'L');
  std::string fits = name(UnzipKAV::kMaxPath - 1 - dest.size(), 'F');
  ASSERT_EQ(dest.size() + fits.size(), 511u);
  std::string huge = std::string(600, 'H');  // longer than an entry name may be
  const Entries entries = {{tooLong, "long"}, {huge, "huge"}, {fits, "fits"}, {"z.txt", "z"}};
  std::string archive = MakePyZipNamed(tmp, "long.kav", entries);
  ASSERT_EQ(UnzipKAV::unzip(archive.c_str(), dest.c_str(), nullptr), 0);
  std::vector<std::string> tree = ListTree(dest);
  EXPECT_EQ(std::count(tree.begin(), tree.end(), fits), 1);
  EXPECT_EQ(std::count(tree.begin(), tree.end(), "z.txt"), 1);
  for (const std::string& t : tree) EXPECT_EQ(t.find('L'), std::string::npos) << t;
  EXPECT_EQ(ReadFile(dest + fits), "fits");
  EXPECT_TRUE(log.Contains("path does not fit"));
}

TEST_F(UnzipTest, FirstFailingEntryStopsTheWalk) {
  std::string archive =
      MakeInfoZip(tmp, "mix.kav", {{"a.txt", "first"}}, {"a.txt"}, nullptr, false);
  kav_test::AddWithInfoZip(tmp, archive, {{"b.txt", std::string(4000, 'b')}}, kPassword);
  kav_test::AddWithInfoZip(tmp, archive, {{"c.txt", "third"}}, nullptr);
  std::string dest = Dest();
  EXPECT_NE(UnzipKAV::unzip(archive.c_str(), dest.c_str(), nullptr), 0);
  EXPECT_EQ(ReadFile(dest + "a.txt"), "first");
  EXPECT_FALSE(fs::exists(dest + "c.txt"));
  EXPECT_TRUE(log.Has("UnzipKAV do_extract :: error occur!!"));
}

// An entry whose data ends before the size its headers give is never checked
// against its CRC on close; such garbage (a wrong password's data can stop early
// too) must fail the unpacking instead of landing as a file.
TEST_F(UnzipTest, AnEntryThatEndsShortOfItsSizeFails) {
  std::string bytes = ReadFile(MakePyZipNamed(tmp, "short.kav", {{"a.txt", "hello hello hello"}}));
  const size_t local = bytes.find("PK\x03\x04");
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(local, std::string::npos);
  ASSERT_NE(central, std::string::npos);
  for (size_t at : {local + 22, central + 24}) bytes[at] = static_cast<char>(bytes[at] + 50);
  const std::string archive = tmp.WriteFile("short2.kav", bytes);
  EXPECT_NE(UnzipKAV::unzip(archive.c_str(), Dest().c_str(), nullptr), 0);
  EXPECT_TRUE(log.Has("UnzipKAV do_extract :: error occur!!"));
}

TEST_F(UnzipTest, BadInputFailsCleanly) {
  std::string good = MakeInfoZip(tmp, "good.kav", kNote, kNoteTop, nullptr, true);
  std::string bytes = ReadFile(good);
  // Damage the compressed data of the picture in the middle of the archive.
  std::string damaged = bytes;
  size_t at = damaged.find("image1.png");
  ASSERT_NE(at, std::string::npos);
  for (size_t i = at + 40; i < at + 400 && i < damaged.size(); ++i)
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
  const std::vector<std::string> inputs = {
      tmp.Sub("missing.kav"),
      tmp.WriteFile("text.kav", "not a zip at all"),
      tmp.WriteFile("empty.kav", ""),
      tmp.WriteFile("half.kav", bytes.substr(0, bytes.size() / 2)),
      tmp.WriteFile("damaged.kav", damaged),
  };
  int n = 0;
  for (const std::string& input : inputs) {
    std::string dest = tmp.Sub("bad" + std::to_string(++n)) + "/";
    EXPECT_NE(UnzipKAV::unzip(input.c_str(), dest.c_str(), nullptr), 0) << input;
    UnzipKAV::RemoveCachFolder(dest.c_str());
  }
}

TEST_F(UnzipTest, NullOrOverlongArgumentsTouchNothing) {
  std::string archive = MakeInfoZip(tmp, "a.kav", kNote, kNoteTop, nullptr, true);
  std::string dest = Dest();
  EXPECT_NE(UnzipKAV::unzip(nullptr, dest.c_str(), nullptr), 0);
  EXPECT_NE(UnzipKAV::unzip(archive.c_str(), nullptr, nullptr), 0);
  std::string longDest = tmp.Sub(std::string(UnzipKAV::kMaxPath, 'q')) + "/";
  EXPECT_NE(UnzipKAV::unzip(archive.c_str(), longDest.c_str(), nullptr), 0);
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_EQ(ListTree(tmp.path()), (std::vector<std::string>{"a.kav"}));
}

// ---------------------------------------------------------------- folders

TEST(MakedirTest, Table) {
  TempDir tmp;
  EXPECT_EQ(UnzipKAV::makedir(nullptr), 0);
  EXPECT_EQ(UnzipKAV::makedir(""), 0);
  EXPECT_EQ(UnzipKAV::makedir(tmp.Sub("one").c_str()), 1);
  EXPECT_EQ(UnzipKAV::makedir(tmp.Sub("a/b/c/").c_str()), 1);
  EXPECT_TRUE(fs::is_directory(tmp.Sub("a/b/c")));
  EXPECT_EQ(UnzipKAV::makedir(tmp.Sub("a/b").c_str()), 1);  // existing
  EXPECT_EQ(UnzipKAV::mymkdir(tmp.Sub("a").c_str()), -1);
  EXPECT_EQ(UnzipKAV::mymkdir(tmp.Sub("m").c_str()), 0);
}

TEST(RemoveCachFolderTest, RemovesEverythingByRealType) {
  TempDir tmp;
  std::string work = tmp.Sub("work");
  // Names that the name-based rule would have misjudged.
  tmp.WriteFile("work/vardo/vardo.xml", "main");
  tmp.WriteFile("work/vardo/drawingdata1", "strokes");
  tmp.WriteFile("work/vardo/README", "no dot");
  tmp.WriteFile("work/a", "1");
  tmp.WriteFile("work/.x", "2");
  tmp.WriteFile("work/.nomedia", "");
  tmp.WriteFile("work/media.d/image.png", "png");
  tmp.WriteFile("work/deep/er/and/deeper/f", "f");
  fs::create_directories(tmp.Sub("work/emptydir"));
  // Links to things outside: removed, never followed.
  std::string outsideFile = tmp.WriteFile("keep/file.txt", "keep me");
  tmp.WriteFile("keep/dir/inner.txt", "keep me too");
  ASSERT_EQ(symlink(outsideFile.c_str(), tmp.Sub("work/link-to-file").c_str()), 0);
  ASSERT_EQ(symlink(tmp.Sub("keep/dir").c_str(), tmp.Sub("work/vardo/linkdir").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent/target", tmp.Sub("work/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(tmp.Sub("work/fifo").c_str(), 0644), 0);

  UnzipKAV::RemoveCachFolder((work + "/").c_str());
  EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
  EXPECT_EQ(ReadFile(outsideFile), "keep me");
  EXPECT_EQ(ReadFile(tmp.Sub("keep/dir/inner.txt")), "keep me too");
}

TEST(RemoveCachFolderTest, RemovesAWorkFolderAndTakesOddArguments) {
  TempDir tmp;
  tmp.WriteFile("w/vardo/vardo.xml", "main");
  tmp.WriteFile("w/vardo/drawingdata", "strokes");
  UnzipKAV::RemoveCachFolder(tmp.Sub("w").c_str());
  EXPECT_FALSE(fs::exists(tmp.Sub("w")));

  // A link given as the folder is removed itself; its target stays.
  tmp.WriteFile("target/f.txt", "stay");
  ASSERT_EQ(symlink(tmp.Sub("target").c_str(), tmp.Sub("link").c_str()), 0);
  UnzipKAV::RemoveCachFolder((tmp.Sub("link") + "/").c_str());
  EXPECT_FALSE(fs::exists(fs::symlink_status(tmp.Sub("link"))));
  EXPECT_EQ(ReadFile(tmp.Sub("target/f.txt")), "stay");

  // A regular file is not a folder: left alone.
  std::string file = tmp.WriteFile("plain.txt", "p");
  UnzipKAV::RemoveCachFolder(file.c_str());
  EXPECT_TRUE(fs::exists(file));

  UnzipKAV::RemoveCachFolder(nullptr);
  UnzipKAV::RemoveCachFolder("");
  UnzipKAV::RemoveCachFolder(tmp.Sub("missing").c_str());
}

}  // namespace

// Sets the compression method of every local and central header to method, so
// an archive made by a tool that cannot write that method still carries it.
std::string WithMethod(std::string bytes, uint16_t method) {
  const std::pair<std::string, size_t> headers[] = {{std::string("PK\x03\x04", 4), 8},
                                                    {std::string("PK\x01\x02", 4), 10}};
  for (const auto& [signature, offset] : headers) {
    for (size_t at = bytes.find(signature); at != std::string::npos;
         at = bytes.find(signature, at + 4)) {
      bytes[at + offset] = static_cast<char>(method & 0xFF);
      bytes[at + offset + 1] = static_cast<char>(method >> 8);
    }
  }
  return bytes;
}

// zlib's unzip code would hand such entries back still compressed, and with
// any password: they are refused before anything of them is written.
TEST_F(UnzipTest, EntriesOfOtherCompressionMethodsAreRefused) {
  const std::string locked = MakeInfoZip(tmp, "lk.kav", kNote, kNoteTop, kPassword, false);
  const std::string lockedBzip2 = tmp.WriteFile("lk-bz.kav", WithMethod(ReadFile(locked), 12));
  struct Case {
    const char* what;
    std::string archive;
    const char* password;
  };
  const std::vector<Case> cases = {
      {"bzip2", MakePyZipNamed(tmp, "bz.kav", kNote, 12), nullptr},
      {"lzma", MakePyZipNamed(tmp, "lz.kav", kNote, 14), nullptr},
      {"locked bzip2, right password", lockedBzip2, kPassword},
      {"locked bzip2, wrong password", lockedBzip2, "wrong"},
      {"locked bzip2, no password", lockedBzip2, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dest = tmp.Sub("m" + std::to_string(++n)) + "/";
    EXPECT_EQ(UnzipKAV::unzip(c.archive.c_str(), dest.c_str(), c.password),
              UnzipKAV::kUnsupportedMethod);
    for (const std::string& entry : ListTree(dest)) {
      EXPECT_EQ(entry.back(), '/') << "written: " << entry;
    }
  }
  EXPECT_TRUE(log.Contains("unsupported compression method 12"));
}
