/*
 * Checks how a legacy note gets a work folder of its own and how that folder is cleared away
 * again. Create only derives and checks the paths, ConvertManager empties the folder, unpacks the
 * note into it and reads its XML, and Destroy removes it. Much of the care goes to what may
 * already lie at that place: stale files, a plain file, or links whose targets must stay
 * untouched. The last test covers the numbering of the timing entries.
 */
#include "convert/ConvertKavToVem.h"
#include "convert/TimeCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/temp_dir.h>

#include <string>

#include "kav_fixture.h"

namespace Zent {
namespace {

using zent_test::Exists;

// The folder name is the file name less its last four characters, so "x.kav.kav" keeps one ".kav"
// and gives "x.kav". Names that leave nothing, "." or ".." are refused, as they would not name a
// folder below the work directory. "ZentSDK30" is refused too: the note's cache folders live under
// that name.
TEST(ConvertKavToVemTest, WorkFolderFromTheBaseName) {
  const struct {
    const char* kav;
    const char* workDir;
    bool ok;
    const char* dir;
    const char* name;
    const char* work;
  } cases[] = {
      {"/data/notes/My note.kav", "/tmp/w", true, "/data/notes", "My note.kav", "/tmp/w/My note/"},
      {"/data/ab", "/tmp/w", true, "/data", "ab", "/tmp/w/ab/"},          // short: whole
      {"note.kav", "/tmp/w", true, "", "note.kav", "/tmp/w/note/"},      // no '/'
      {"/data/x.kav.kav", "/tmp/w/", true, "/data", "x.kav.kav", "/tmp/w//x.kav/"},
      {"/data/.kav", "/tmp/w", false, "", "", ""},
      {"/data/..kav", "/tmp/w", false, "", "", ""},
      {"/data/...kav", "/tmp/w", false, "", "", ""},
      {"/data/ZentSDK30.kav", "/tmp/w", false, "", "", ""},
      {"/data/", "/tmp/w", false, "", "", ""},
      {"/data/a\xC0\x80" "b.kav", "/tmp/w", false, "", "", ""},  // a Java NUL
      {"/data/n.kav", "", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kav);
    ConvertKavToVem convert;
    EXPECT_EQ(convert.Create(c.kav, c.workDir), c.ok);
    EXPECT_EQ(convert.dir(), c.dir);
    EXPECT_EQ(convert.name(), c.name);
    // The separator is added even after a closing slash, hence the double one for "/tmp/w/". A
    // refused path leaves all three strings empty.
    EXPECT_EQ(convert.work(), c.work);
    // Create reads no XML, so there is no model yet, even for an accepted path.
    EXPECT_EQ(convert.GetXMLInfo() == nullptr, true);
  }
}

TEST(ConvertKavToVemTest, OverLongPathsAreRefused) {
  ConvertKavToVem a;
  // 1 + 505 + 4 = 510 bytes is accepted; the 507 letters below make 512, which is not.
  EXPECT_TRUE(a.Create(("/" + std::string(505, 'k') + ".kav").c_str(), "/w"));  // 510 bytes
  ConvertKavToVem b;
  EXPECT_FALSE(b.Create(("/" + std::string(507, 'k') + ".kav").c_str(), "/w"));  // 512 bytes
  ConvertKavToVem c;
  // "/" + 500 + "/" + "abcdefgh" + "/" = 511 fits; one more does not.
  EXPECT_TRUE(c.Create("/n/abcdefgh.kav", ("/" + std::string(500, 'd')).c_str()));
  EXPECT_EQ(c.work().size(), 511u);
  ConvertKavToVem d;
  EXPECT_FALSE(d.Create("/n/abcdefgh.kav", ("/" + std::string(501, 'd')).c_str()));
  EXPECT_TRUE(d.work().empty());
  // With no work path after the refusal, the later steps must report failure themselves.
  EXPECT_EQ(d.unzip(nullptr), -102);
  EXPECT_FALSE(d.ConvertManager(nullptr));
}

TEST(ConvertKavToVemTest, UnpacksModelsAndRemovesTheWorkFolder) {
  zent_test::TempDir tmp;
  std::string kav = legacy_test::MakeKav(tmp, "note.kav", legacy_test::MinimalNote());
  std::string workDir = tmp.Sub("work");
  // Leftovers of an earlier run: a file and a link to a folder outside, whose
  // contents must survive.
  std::string outside = tmp.WriteFile("outside/keep.txt", "keep");
  tmp.WriteFile("work/note/stale.txt", "stale");
  // The link needs its parent folder, which writing stale.txt has just made.
  ASSERT_EQ(::symlink(tmp.Sub("outside").c_str(), tmp.Sub("work/note/link").c_str()), 0);

  ConvertKavToVem convert;
  ASSERT_TRUE(convert.Create(kav.c_str(), workDir.c_str()));
  ASSERT_TRUE(convert.ConvertManager(nullptr));
  EXPECT_FALSE(Exists(workDir + "/note/stale.txt"));
  // The link's target still exists, so a false result here means the link itself is gone.
  EXPECT_FALSE(Exists(workDir + "/note/link"));
  EXPECT_TRUE(Exists(workDir + "/note/vardo/vardo.xml"));
  ASSERT_NE(convert.GetXMLInfo(), nullptr);
  EXPECT_EQ(convert.GetXMLInfo()->vardoXml->GetPages().size(), 1u);
  convert.Destroy();
  EXPECT_FALSE(Exists(workDir + "/note"));
  EXPECT_TRUE(Exists(outside));
  convert.Destroy();  // twice is harmless
}

TEST(ConvertKavToVemTest, LinkInPlaceOfTheWorkFolderIsRemovedNotFollowed) {
  zent_test::TempDir tmp;
  std::string kav = legacy_test::MakeKav(tmp, "note.kav", legacy_test::MinimalNote());
  std::string outside = tmp.WriteFile("outside/keep.txt", "keep");
  // Creates the "work" folder, without which the link below could not be made.
  tmp.WriteFile("work/.keep", "");
  ASSERT_EQ(::symlink(tmp.Sub("outside").c_str(), tmp.Sub("work/note").c_str()), 0);

  ConvertKavToVem convert;
  ASSERT_TRUE(convert.Create(kav.c_str(), tmp.Sub("work").c_str()));
  ASSERT_TRUE(convert.ConvertManager(nullptr));
  struct stat st;
  // lstat looks at the entry itself; stat would follow a link and report a folder in both cases.
  ASSERT_EQ(::lstat(tmp.Sub("work/note").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));  // a folder of its own now, not the link
  EXPECT_FALSE(Exists(tmp.Sub("outside/vardo")));
  convert.Destroy();
  EXPECT_FALSE(Exists(tmp.Sub("work/note")));
  EXPECT_TRUE(Exists(outside));
}

TEST(ConvertKavToVemTest, FailuresStillRemoveTheWorkFolder) {
  zent_test::TempDir tmp;
  legacy_test::Entries entries = legacy_test::MinimalNote();
  legacy_test::RemoveEntry(&entries, "vardo/styles.xml");
  std::string missing = legacy_test::MakeKav(tmp, "missing.kav", entries);
  std::string plain = legacy_test::MakeKav(tmp, "plain.kav", legacy_test::MinimalNote());
  std::string workDir = tmp.Sub("work");
  // A leftover file where the work folder goes is removed too.
  tmp.WriteFile("work/plain", "a file in the way");

  // Three ways to fail: a required part is absent, or an unlocked note is opened with a password.
  // The empty password counts as one, unlike the nullptr with which the same kind of note converts
  // above.
  struct {
    const std::string& kav;
    const char* password;
    const char* folder;
  } cases[] = {{missing, nullptr, "/missing"}, {plain, "", "/plain"}, {plain, "pw", "/plain"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kav);
    {
      // The inner block ends the converter's life before the folder is checked. Destroy is not
      // called, so cleanup must come from the failed run or the destructor.
      ConvertKavToVem convert;
      ASSERT_TRUE(convert.Create(c.kav.c_str(), workDir.c_str()));
      EXPECT_FALSE(convert.ConvertManager(c.password));
    }
    EXPECT_FALSE(Exists(workDir + c.folder));
  }
}

TEST(TimeCheckTest, EntriesCountFromOne) {
  TimeCheck check;
  EXPECT_EQ(check.Start("parse", 7), 1);
  // The returned number is the entry's place counted from 1, apart from the caller's id 8. The
  // 300-letter name is cut to kMaxName.
  EXPECT_EQ(check.Start(std::string(300, 'n').c_str(), 8), 2);
  check.End(2);
  // With two entries, 0 and 3 lie just outside the valid numbers and must change nothing.
  check.End(0);
  check.End(3);
  ASSERT_EQ(check.GetEntries().size(), 2u);
  EXPECT_EQ(check.GetEntries()[0].id, 7);
  // Entry 1 was never ended, so its end stays 0.
  EXPECT_EQ(check.GetEntries()[0].end, 0);
  EXPECT_EQ(check.GetEntries()[1].name.size(), TimeCheck::kMaxName);
  // Equality is allowed because the clock may not advance between the two calls.
  EXPECT_GE(check.GetEntries()[1].end, check.GetEntries()[1].start);
  check.Print();
}

}  // namespace
}  // namespace Zent
