// Walking unpacked KAV notes: which parts are read, the found flags, and how
// relationship ids resolve to files of the note.
#include <dirent.h>
#include <gtest/gtest.h>
#include <kav/UnzipKAV.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <string>
#include <vector>

#include "kav_fixture.h"
#include "legacy/MakeDCTManager.h"
#include "legacy/RelationshipLookup.h"

namespace {

using legacy_test::Entries;
using legacy_test::MinimalNote;
using legacy_test::RemoveEntry;
using legacy_test::SetEntry;

std::string MainPart(const std::string& body) {
  return "<?xml version=\"1.0\"?><vd:document><vd:body>" + body + "</vd:body></vd:document>";
}

// Builds a relationship part in the order given, which matters because lookup counts entries. Ids
// and targets go in unescaped, so they must not hold quotes.
std::string Rels(const std::vector<std::pair<std::string, std::string>>& idAndTarget) {
  std::string xml = "<?xml version=\"1.0\"?><Relationships>";
  for (const auto& [id, target] : idAndTarget) {
    xml += "<Relationship Id=\"" + id + "\" Target=\"" + target + "\"/>";
  }
  return xml + "</Relationships>";
}

// Gives each test its own temporary folder, log capture and manager. The manager is declared after
// the folder, so it is destroyed before the folder is.
class LegacyDispatchTest : public ::testing::Test {
 protected:
  // Zips the entries, unpacks them into `workName` below the temporary folder
  // and walks the result. Returns Create's answer.
  bool Open(const Entries& entries, const std::string& workName = "work") {
    std::string kav = legacy_test::MakeKav(tmp_, "note.kav", entries);
    // The trailing slash lets the tests build expected paths by plain appending.
    work_ = tmp_.Sub(workName) + "/";
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function
    // returning bool.
    EXPECT_EQ(UnzipKAV::unzip(kav.c_str(), work_.c_str(), nullptr), 0);
    return manager_.Create(work_.c_str());
  }

  Zent::XMLInfo* Info() { return manager_.GetXMLInfo(); }

  // Valid only after Open, since it follows the manager's current models.
  const std::vector<Zent::MakeDCTVardoXml::Page>& Pages() { return Info()->vardoXml->GetPages(); }

  zent_test::LogCapture log_;
  zent_test::TempDir tmp_;
  std::string work_;
  Zent::MakeDCTManager manager_;
  // Room for the longest path the lookup hands out, 511 characters and the terminator.
  char path_[512];
};

// Removes one required part at a time: Create must then fail, and just that part's flag may be
// down.
TEST_F(LegacyDispatchTest, RequiredPartsDecide) {
  struct Case {
    const char* missing;  // null: nothing missing
    bool converts;
  };
  const Case cases[] = {
      {nullptr, true},  // the note has no field and no master part
      {"vardo/vardo.xml", false},
      {"vardo/_rels/vardo.xml.rels", false},
      {"vardo/font.xml", false},
      {"vardo/settings.xml", false},
      {"vardo/styles.xml", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing ? c.missing : "all required parts");
    Entries entries = MinimalNote();
    if (c.missing) RemoveEntry(&entries, c.missing);
    // A fresh folder and manager for each case keep files and flags of the previous one from
    // counting.
    zent_test::TempDir tmp;
    std::string kav = legacy_test::MakeKav(tmp, "n.kav", entries);
    std::string work = tmp.Sub("w") + "/";
    ASSERT_EQ(UnzipKAV::unzip(kav.c_str(), work.c_str(), nullptr), 0);
    Zent::MakeDCTManager manager;
    EXPECT_EQ(manager.Create(work.c_str()), c.converts);
    // With nothing missing this is false for each part, so all five flags are expected to be up.
    auto missing = [&](const char* part) { return c.missing && std::string(c.missing) == part; };
    // The flags of the other parts must still be up, so the walk may not stop at the first gap.
    EXPECT_EQ(manager.IsVardoXmlFound(), !missing("vardo/vardo.xml"));
    EXPECT_EQ(manager.IsVardoXmlRelsFound(), !missing("vardo/_rels/vardo.xml.rels"));
    EXPECT_EQ(manager.IsFontXmlFound(), !missing("vardo/font.xml"));
    EXPECT_EQ(manager.IsSettingsXmlFound(), !missing("vardo/settings.xml"));
    EXPECT_EQ(manager.IsStylesXmlFound(), !missing("vardo/styles.xml"));
    // The ten models exist whether or not their parts do.
    ASSERT_NE(manager.GetXMLInfo(), nullptr);
    EXPECT_NE(manager.GetXMLInfo()->numberingXml, nullptr);
  }
}

// Gives the optional parts one recognisable value each and looks for it in the matching model.
// Values not set here, such as the width 11906, "Hello" and "Sans", come from the minimal note.
TEST_F(LegacyDispatchTest, EveryPartReachesItsModel) {
  Entries entries = MinimalNote();
  SetEntry(&entries, "vardo/master.xml",
           "<vd:master><vd:page><vd:pagePr vd:pgNum=\"1\"/><vd:VardoObj vd:insertimagetype=\"1\">"
           "<v:shape><v:imagedata r:id=\"rId1\"/></v:shape></vd:VardoObj></vd:page></vd:master>");
  // The master's image refers to "rId1", the first and only entry here, which the lookup near the
  // end resolves to this file.
  SetEntry(&entries, "vardo/_rels/master.xml.rels", Rels({{"rId1", "media/master.png"}}));
  SetEntry(&entries, "vardo/media/master.png", "m");
  SetEntry(&entries, "vardo/field.xml",
           "<vd:fields><vd:field><vd:linkTarget vd:val=\"geo:1,2\"/></vd:field></vd:fields>");
  SetEntry(&entries, "vardo/_rels/settings.xml.rels", Rels({{"rId1", "media/voice.amr"}}));
  SetEntry(&entries, "vardo/numbering.xml", "<n><vd:bulletOrgType vd:val=\"5\"/></n>");
  ASSERT_TRUE(Open(entries));
  Zent::XMLInfo* info = Info();
  EXPECT_EQ(std::string(info->mMediaDirPath), work_ + "vardo/");
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_EQ(Pages()[0].width, 11906);
  ASSERT_EQ(Pages()[0].lines.size(), 1u);
  // Reading through at() makes a missing run fail the test with an exception instead of reading
  // past the end.
  EXPECT_EQ(Pages()[0].lines[0].runs.at(0).text, "Hello");
  EXPECT_EQ(info->vardoXmlRels->GetRelationships().size(), 1u);
  EXPECT_EQ(info->masterXml->GetMasterPages().at(0).objects.size(), 1u);
  EXPECT_EQ(info->masterXmlRels->GetRelationships().size(), 1u);
  EXPECT_STREQ(info->fontXml->GetFonts().at(0).name, "Sans");
  EXPECT_STREQ(info->fieldXml->GetFields().at(0).linkTarget, "geo:1,2");
  EXPECT_STREQ(info->settingsXml->GetSettings().pageFavorite, "1");
  EXPECT_EQ(info->settingsXmlRels->GetRelationships().size(), 1u);
  EXPECT_EQ(info->stylesXml->GetStyles().runStyles.at(0).size, 20);
  EXPECT_EQ(info->numberingXml->GetBulletOrgTypes(), std::vector<int>{5});
  // This needs the relationship list, the media path and the unpacked file together, so it covers
  // the whole chain.
  EXPECT_TRUE(Zent::CheckMasterXmlRels(info, "rId1", path_, sizeof path_));
  EXPECT_EQ(std::string(path_), work_ + "vardo/media/master.png");
  // The main part's handlers trace every tag at warning level.
  bool traced = false;
  for (const auto& line : log_.Lines()) {
    // Priority 5 is Android's warning level.
    if (line.prio == 5 && line.text.find("vd:page") != std::string::npos) traced = true;
  }
  EXPECT_TRUE(traced);

  // Destroy must drop the models and also reset the found flags.
  manager_.Destroy();
  EXPECT_EQ(manager_.GetXMLInfo(), nullptr);
  EXPECT_FALSE(manager_.IsVardoXmlFound());
}

TEST_F(LegacyDispatchTest, PartsAreKnownByTheirExactPathAndType) {
  Entries entries = MinimalNote();
  // A second main part deeper down, and a stroke file without an extension.
  SetEntry(&entries, "x/vardo/vardo.xml", MainPart("<vd:page/><vd:page/><vd:page/>"));
  SetEntry(&entries, "vardo/drawingdata1", "<strokes/>");
  SetEntry(&entries, "vardo/media.d/vardo.xml", MainPart("<vd:page/><vd:page/>"));
  // The work folder's own name holds the cover marker.
  ASSERT_TRUE(Open(entries, "a_coverimage_b"));
  EXPECT_EQ(Pages().size(), 1u);
  EXPECT_STREQ(Info()->mCoverImagePath, "");
}

TEST_F(LegacyDispatchTest, AFolderWhereAPartIsExpectedIsNoPart) {
  Entries entries = MinimalNote();
  // The file has to go first, since a file and a folder cannot share one name.
  RemoveEntry(&entries, "vardo/styles.xml");
  // Unpacking this entry creates a folder called "styles.xml", which must count as a missing part.
  SetEntry(&entries, "vardo/styles.xml/inner.txt", "x");
  EXPECT_FALSE(Open(entries));
  EXPECT_FALSE(manager_.IsStylesXmlFound());
}

// Folder order depends on the file system, so the expected winner is found by listing the same
// folder rather than by name.
TEST_F(LegacyDispatchTest, TheLastCoverImageListedWins) {
  Entries entries = MinimalNote();
  SetEntry(&entries, "vardo/media/kav_coverimage_1.png", "1");
  SetEntry(&entries, "vardo/media/kav_coverimage_2.png", "2");
  ASSERT_TRUE(Open(entries));
  std::string last;
  DIR* dir = opendir((work_ + "vardo/media").c_str());
  ASSERT_NE(dir, nullptr);
  while (struct dirent* e = readdir(dir)) {
    // Each match replaces the one before, leaving the last in listing order.
    if (std::string(e->d_name).find("_coverimage_") != std::string::npos) last = e->d_name;
  }
  closedir(dir);
  EXPECT_EQ(std::string(Info()->mCoverImagePath), work_ + "vardo/media/" + last);
}

// The stored ids disagree with their positions on purpose: "rId1" must give first.png, listed as
// "rId7", and not second.png, which carries that id.
TEST_F(LegacyDispatchTest, RelationshipIdsCountByPosition) {
  Entries entries = MinimalNote();
  SetEntry(&entries, "vardo/_rels/vardo.xml.rels",
           Rels({{"rId7", "media/first.png"},
                 {"rId1", "media/second.png"},
                 {"rId2", "media/missing.png"}}));
  SetEntry(&entries, "vardo/media/first.png", "1");
  SetEntry(&entries, "vardo/media/second.png", "2");
  ASSERT_TRUE(Open(entries));
  struct Case {
    const char* id;
    const char* resolves;  // file below the media folder, or null
  };
  // With three entries, positions 1 to 3 are in range; 0, 4, a negative number and an id without
  // digits must all fail.
  const Case cases[] = {
      {"rId1", "media/first.png"},
      {"rId2", "media/second.png"},
      {"xyz1", "media/first.png"},  // only the number counts
      {"rId0", nullptr},
      {"", nullptr},
      {"rId", nullptr},
      {"rId4", nullptr},
      {"rId-1", nullptr},
      {"rId3", nullptr},  // its target file is missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    bool resolved = Zent::CheckVardoXmlRels(Info(), c.id, path_, sizeof path_);
    EXPECT_EQ(resolved, c.resolves != nullptr);
    // A failure must also clear the buffer, which may still hold the path of the case before.
    EXPECT_EQ(std::string(path_), c.resolves ? work_ + "vardo/" + c.resolves : "");
  }
  // Without the existence test the missing file still has its path.
  EXPECT_TRUE(Zent::ResolveRelationship(Info(), Info()->vardoXmlRels, "rId3", path_, sizeof path_));
  EXPECT_EQ(std::string(path_), work_ + "vardo/media/missing.png");
  EXPECT_TRUE(log_.Contains("CheckVardoXmlRels"));
}

TEST_F(LegacyDispatchTest, TargetsNeverLeaveTheNote) {
  // This file really exists next to the work folder, so a refusal cannot be put down to a missing
  // file.
  std::string outside = tmp_.WriteFile("outside.png", "secret");
  Entries entries = MinimalNote();
  // From the "vardo/" folder, two steps up reach the temporary folder; the third target enters
  // "media" first and so needs three.
  const std::vector<std::string> targets = {
      outside,              // absolute
      "../../outside.png",  // climbs out of the work folder
      "media/../../../outside.png",
      "..",
      "media\\image1.png",  // backslash
      "media/link.png",     // a link to a file outside (made below)
      "media/linkdir/x.png",
      "",
      "media/image1.png",  // the one plain target
  };
  std::vector<std::pair<std::string, std::string>> rels;
  // The ids run from 1, so target i is found under the id i + 1.
  for (size_t i = 0; i < targets.size(); ++i)
    rels.emplace_back("rId" + std::to_string(i + 1), targets[i]);
  SetEntry(&entries, "vardo/_rels/vardo.xml.rels", Rels(rels));
  ASSERT_TRUE(Open(entries));
  // The links are made after the walk, so the lookup has to resolve them at the time of the call.
  ASSERT_EQ(symlink(outside.c_str(), (work_ + "vardo/media/link.png").c_str()), 0);
  ASSERT_EQ(symlink(tmp_.path().c_str(), (work_ + "vardo/media/linkdir").c_str()), 0);
  // Gives "media/linkdir/x.png" a real file behind the folder link, so that only its location
  // speaks against it.
  tmp_.WriteFile("x.png", "secret too");
  for (size_t i = 0; i < targets.size(); ++i) {
    SCOPED_TRACE(targets[i]);
    std::string id = "rId" + std::to_string(i + 1);
    bool plain = targets[i] == "media/image1.png";
    EXPECT_EQ(Zent::CheckVardoXmlRels(Info(), id.c_str(), path_, sizeof path_), plain);
    // Resolving without the existence test must refuse the same targets, which shows that the path
    // rules do the work.
    EXPECT_EQ(
        Zent::ResolveRelationship(Info(), Info()->vardoXmlRels, id.c_str(), path_, sizeof path_),
        plain);
  }
}

// Objects and lines may follow a closed page or sit inside it; in both layouts they must end up
// with the page they belong to.
TEST_F(LegacyDispatchTest, PagesGetTheirOwnContentInBothLayouts) {
  const std::string object1 =
      "<vd:VardoObj vd:type=\"1\"><v:shape type=\"#_x0000_t75\"/></vd:VardoObj>";
  const std::string object2 =
      "<vd:VardoObj vd:type=\"2\"><v:shape type=\"#_x0000_t75\"/></vd:VardoObj>";
  const std::string line1 = "<vd:l><vd:r><vd:t>one</vd:t></vd:r></vd:l>";
  const std::string line2 = "<vd:l><vd:r><vd:t>two</vd:t></vd:r></vd:l>";
  // Different widths, 100 and 300, show whether a page received its own properties.
  const std::string props1 = "<vd:pagePr/><vd:pgSz vd:w=\"100\" vd:h=\"200\"/>";
  const std::string props2 = "<vd:pagePr/><vd:pgSz vd:w=\"300\" vd:h=\"400\"/>";
  // Page elements after the objects and lines of a nested page.
  const std::string tail1 =
      "<vd:DrawHistory r:id=\"rId5\"/><vd:vardoTag vd:num=\"1\" vd:val=\"a\"/>";
  const std::string tail2 = "<vd:DrawHistory r:id=\"rId6\"/>";
  struct Case {
    const char* layout;
    std::string body;
  };
  const Case cases[] = {
      {"sibling", "<vd:page>" + props1 + "</vd:page>" + object1 + line1 + "<vd:page>" + props2 +
                      "</vd:page>" + object2 + line2},
      {"nested", "<vd:page>" + props1 + object1 + line1 + tail1 + "</vd:page><vd:page>" + props2 +
                     object2 + line2 + tail2 + "</vd:page>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    Entries entries = MinimalNote();
    SetEntry(&entries, "vardo/vardo.xml", MainPart(c.body));
    zent_test::TempDir tmp;
    std::string kav = legacy_test::MakeKav(tmp, "n.kav", entries);
    std::string work = tmp.Sub("w") + "/";
    ASSERT_EQ(UnzipKAV::unzip(kav.c_str(), work.c_str(), nullptr), 0);
    Zent::MakeDCTManager manager;
    ASSERT_TRUE(manager.Create(work.c_str()));
    const auto& pages = manager.GetXMLInfo()->vardoXml->GetPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, 100);
    EXPECT_EQ(pages[1].width, 300);
    ASSERT_EQ(pages[0].objects.size(), 1u);
    ASSERT_EQ(pages[1].objects.size(), 1u);
    // Types 1 and 2 mark the objects, as "one" and "two" mark the lines, so swapped content would
    // show.
    EXPECT_EQ(pages[0].objects[0].type, 1);
    EXPECT_EQ(pages[1].objects[0].type, 2);
    ASSERT_EQ(pages[0].lines.size(), 1u);
    ASSERT_EQ(pages[1].lines.size(), 1u);
    EXPECT_EQ(pages[0].lines[0].runs.at(0).text, "one");
    EXPECT_EQ(pages[1].lines[0].runs.at(0).text, "two");
    // Only the nested layout carries the trailing elements; they must still reach the page
    // although objects and lines were closed in between.
    if (std::string(c.layout) == "nested") {
      EXPECT_STREQ(pages[0].strokeFileId, "rId5");
      EXPECT_EQ(pages[0].tagList, "a");
      EXPECT_STREQ(pages[1].strokeFileId, "rId6");
    }
  }
}

// A part counts as found because it is there, not because it parses, so Create still succeeds.
TEST_F(LegacyDispatchTest, DamagedPartsStillCountAsFound) {
  Entries entries = MinimalNote();
  // The length is given because the text starts with a zero byte: two raw bytes and the eight of
  // "<vd:page" make 10.
  std::string junk("\x00\xff<vd:page", 10);
  // 2,000 times 9 characters is 18,000 bytes, more than three parser windows of 5,120.
  for (int i = 0; i < 2000; ++i) junk += "<<<>>>\"\"=";
  SetEntry(&entries, "vardo/vardo.xml", junk);
  // The input stops inside a value and "vd:rPr" is never closed, so no run style may be stored.
  SetEntry(&entries, "vardo/styles.xml", "<vd:rPr><vd:sz vd:val=\"");
  EXPECT_TRUE(Open(entries));
  EXPECT_TRUE(Info()->stylesXml->GetStyles().runStyles.empty());
}

// Null, empty, absent and overlong work folders must each make Create fail without a crash.
TEST_F(LegacyDispatchTest, UnusableWorkFolders) {
  EXPECT_FALSE(manager_.Create(nullptr));
  EXPECT_FALSE(manager_.Create(""));
  EXPECT_FALSE(manager_.Create(tmp_.Sub("absent/").c_str()));
  // The 600-letter folder name alone exceeds the 511 characters allowed for a resolved path.
  std::string longPath = tmp_.path() + "/" + std::string(600, 'l') + "/";
  EXPECT_FALSE(manager_.Create(longPath.c_str()));
  // After a failed Create the models are still there, just empty, so callers can read them.
  ASSERT_NE(manager_.GetXMLInfo(), nullptr);
  EXPECT_TRUE(manager_.GetXMLInfo()->vardoXml->GetPages().empty());
}

}  // namespace
