// The whole conversion without a JVM: the project's sample note converted,
// opened again with the engine and checked object by object, read by Info-ZIP
// and Python's zipfile; and the driver's roads (favourite, lock, refusals,
// hostile notes, what is left under the work directory).
#include "convert/Convert.h"
#include "convert/ConvertKavToVem.h"

#include <android/log.h>
#include <base/String.h>
#include <document/NoteFile.h>
#include <document/ZentSdk.h>
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>
#include <zent_test/temp_dir.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "VemReader.h"
#include "convert_fixture.h"

namespace Zent {
namespace {

using convert_test::Exists;
using convert_test::Obj;
using convert_test::Page;
using convert_test::ListTree;

class ConvertDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = tmp_.Sub("app");
    tmp_.WriteFile("app/.keep", "");
    String dir;
    dir.Construct(app_.c_str());
    ASSERT_TRUE(ZentSdk::Init(&dir, 1440, 2560, 100));
    work_ = tmp_.Sub("work");
  }

  void TearDown() override {
    if (HasFailure()) {
      for (const auto& line : log_.Lines()) {
        if (line.prio >= 6) std::printf("log %s: %s\n", line.tag.c_str(), line.text.c_str());
      }
    }
  }

  const char* Run(const std::string& kav, const std::string& vem, const char* password = nullptr,
                  int w = 1440, int h = 2560) {
    Convert convert;
    return convert.ConvertKAV(kav.c_str(), vem.c_str(), work_.c_str(), password, nullptr, w, h);
  }

  vem::Note Read(const std::string& vem, const char* password = nullptr) {
    vem::Note note;
    std::string error;
    EXPECT_TRUE(vem::Read(vem, password, tmp_.Sub("read"), &note, &error)) << error;
    return note;
  }

  bool Tool(const std::string& command) { return std::system(command.c_str()) == 0; }

  zent_test::LogCapture log_;
  zent_test::TempDir tmp_;
  std::string app_;
  std::string work_;
};

TEST_F(ConvertDriverTest, SampleNoteComesBackObjectByObject) {
  std::string kav = convert_test::MakeSample(tmp_, "sample.kav");
  std::string vem = tmp_.Sub("sample.vem");
  log_.Clear();
  const char* out = Run(kav, vem);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out), vem);
  // Nothing is left under the work directory.
  EXPECT_EQ(ListTree(work_), std::vector<std::string>());

  // The conversion announces itself first, as a warning.
  ASSERT_FALSE(log_.Lines().empty());
  EXPECT_EQ(log_.Lines().front().prio, ANDROID_LOG_WARN);
  EXPECT_EQ(log_.Lines().front().text, "KavConverter Convert :: ConvertKAV");

  vem::Note note = Read(vem);
  EXPECT_FALSE(note.locked);
  EXPECT_TRUE(note.favourite);
  EXPECT_EQ(note.appName, "Vardo3G");
  EXPECT_EQ(note.ints["NOTE_OPEN_STATE_CHECK_KEY"], 1);
  // The last page with tags decides the note's tags; the settings' voice memo
  // wins over the page's.
  EXPECT_EQ(note.arrays["note_tag_key"], std::vector<std::string>({"work"}));
  EXPECT_EQ(note.arrays["VoiceMemo"], std::vector<std::string>({"memo_0101"}));
  EXPECT_EQ(note.arrays["VoiceMemo_DisplayName"], std::vector<std::string>({"memo_0101"}));
  bool memo = false;
  int png = 0, bmp = 0;
  for (const std::string& m : note.members) {
    if (m == "attach/memo_0101.amr") memo = true;
    if (m.rfind("media/image", 0) == 0 && m.size() > 4 && m.substr(m.size() - 4) == ".png") ++png;
    if (m.rfind("media/image", 0) == 0 && m.size() > 4 && m.substr(m.size() - 4) == ".bmp") ++bmp;
  }
  EXPECT_TRUE(memo);
  // PNG: picture, map, video, two backgrounds; BMP: picture, container picture.
  EXPECT_EQ(png, 5);
  EXPECT_EQ(bmp, 2);

  ASSERT_EQ(note.pages.size(), 3u);
  for (const vem::Page& p : note.pages) {
    EXPECT_EQ(p.width, 801);
    EXPECT_EQ(p.height, 1424);
  }
  EXPECT_EQ(note.pages[0].tagCount, 2);
  EXPECT_EQ(note.pages[1].tagCount, 1);
  EXPECT_EQ(note.pages[2].tagCount, 0);

  // Page 1: main text, PNG with border, BMP, plain text box, framed text box,
  // read-only guide text, two strokes, the foreground sticker.
  const std::vector<vem::Object>& p1 = note.pages[0].objects;
  ASSERT_EQ(p1.size(), 9u);
  EXPECT_EQ(p1[0].type, 2);
  EXPECT_EQ(p1[0].text, "Trip notes: Seoul in spring\n\xE2\x97\x8F pack the camera");
  EXPECT_EQ(p1[0].ints.at("MainTextbox"), 1);
  EXPECT_EQ(p1[0].ints.at("Type"), 17);
  // Styles 0, 1, 0, 2 and the bullet line in style 0: four ranges.
  std::vector<std::string> colours;
  for (const std::string& s : p1[0].spans) {
    if (s.rfind("1 ", 0) == 0) colours.push_back(s);
  }
  EXPECT_EQ(colours, std::vector<std::string>({"1 0 12 FF000000", "1 12 17 FFC00000",
                                               "1 17 21 FF000000", "1 21 27 FF1F4E79",
                                               "1 27 45 FF000000"}));
  EXPECT_EQ(p1[1].type, 3);
  EXPECT_EQ(p1[1].ints.at("Type"), 1);
  EXPECT_EQ(p1[1].strings.at("FilePath").substr(p1[1].strings.at("FilePath").rfind('/') + 1),
            "image1.png");
  EXPECT_EQ(p1[1].borderType, 1);
  EXPECT_NEAR(p1[1].left, 40 * 1.3333333, 1e-3);
  EXPECT_NEAR(p1[1].top, 60 * 1.3333333 + 146, 1e-3);
  EXPECT_NEAR(p1[1].right, 240 * 1.3333333, 1e-3);
  EXPECT_NEAR(p1[1].bottom, 210 * 1.3333333 + 146, 1e-3);
  EXPECT_EQ(p1[2].type, 3);
  EXPECT_EQ(p1[2].borderType, 0);
  EXPECT_EQ(p1[3].type, 2);
  EXPECT_EQ(p1[3].text, "Plain box\nsecond line");
  EXPECT_EQ(p1[3].ints.count("isGuideLine"), 0u);
  EXPECT_EQ(p1[4].type, 2);
  EXPECT_EQ(p1[4].text, "Framed & filled");
  EXPECT_EQ(p1[4].backgroundColor, 0xFFFFFF99ul);
  EXPECT_NEAR(p1[4].lineBorderWidth, 20 * 0.0666666, 1e-5);
  EXPECT_FLOAT_EQ(p1[4].rotation, 15.0f);
  EXPECT_EQ(p1[4].ints.at("isGuideLine"), 1);
  EXPECT_EQ(p1[5].type, 2);
  EXPECT_TRUE(p1[5].readOnly);
  EXPECT_EQ(p1[5].ints.at("Type"), 20);
  EXPECT_EQ(p1[5].text, "Write the title here");
  EXPECT_EQ(p1[6].type, 1);
  EXPECT_EQ(p1[6].pointCount, 2);
  EXPECT_EQ(p1[7].type, 1);
  EXPECT_EQ(p1[7].strokeColor, 0x800000FFul);
  EXPECT_EQ(p1[8].type, 3);
  EXPECT_EQ(p1[8].ints.at("ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_L"), 6);
  EXPECT_EQ(p1[8].ints.at("ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_B"), 31);

  // Page 2: main text, map, video, container, oval picture, oval text, line
  // picture (no pictures here: this process has no shape renderer).
  const std::vector<vem::Object>& p2 = note.pages[1].objects;
  ASSERT_EQ(p2.size(), 7u);
  EXPECT_EQ(p2[0].text, "Places\nCity hall, 5 < 6");
  EXPECT_EQ(p2[1].ints.at("Type"), 5);
  EXPECT_EQ(p2[1].strings.at("geo"), "geo:37.5665,126.9780");
  EXPECT_EQ(p2[2].ints.at("Type"), 12);
  EXPECT_EQ(p2[2].strings.at("VideoPath"), "video/clip.mp4");
  EXPECT_EQ(p2[3].type, 4);
  EXPECT_EQ(p2[3].ints.at("Type"), 6);
  ASSERT_EQ(p2[3].children.size(), 2u);
  EXPECT_EQ(p2[3].children[0].ints.at("ContainerID"), 1);
  EXPECT_EQ(p2[3].children[1].strings.at("iconCue"), "true");
  EXPECT_EQ(p2[4].type, 3);
  EXPECT_EQ(p2[5].type, 2);
  EXPECT_EQ(p2[5].text, "Oval");
  EXPECT_EQ(p2[4].ints.at("Type"), 7);
  EXPECT_EQ(p2[6].type, 3);
  EXPECT_EQ(p2[6].ints.at("Type"), 7);
  EXPECT_EQ(p2[6].strings.at("currentPage"), "preload/shape/panel_shape_icon_01_02_normal.html");

  // Page 3: only its empty main text with the page's font size.
  const std::vector<vem::Object>& p3 = note.pages[2].objects;
  ASSERT_EQ(p3.size(), 1u);
  EXPECT_EQ(p3[0].text, "");
  EXPECT_EQ(p3[0].spans, std::vector<std::string>({"3 0 0 40.05"}));

  // Independent readers take the archive.
  EXPECT_TRUE(Tool(std::string(ZENT_UNZIP_TOOL) + " -tq '" + vem + "' > /dev/null"));
  EXPECT_TRUE(Tool(std::string(ZENT_PYTHON) +
                   " -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                   "sys.exit(z.testzip() is not None)' '" + vem + "'"));
}

TEST_F(ConvertDriverTest, LockedNoteStaysLockedWithItsPassword) {
  // ASCII, and UTF-8 beyond it: the lock gets the very bytes the KAV file
  // opened with.
  const char* passwords[] = {"s3cret Pw", "p\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xAC"};
  int i = 0;
  for (const char* password : passwords) {
    SCOPED_TRACE(password);
    const std::string n = std::to_string(i++);
    std::string kav = convert_test::MakeSample(tmp_, "locked" + n + ".kav", password);
    std::string vem = tmp_.Sub("locked" + n + ".vem");
    ASSERT_NE(Run(kav, vem, password), nullptr);
    EXPECT_EQ(ListTree(work_), std::vector<std::string>());
    vem::Note note = Read(vem, password);
    EXPECT_TRUE(note.locked);
    // The favourite flag is set before the lock rebuilds the note, and survives it.
    EXPECT_TRUE(note.favourite);
    EXPECT_EQ(note.pages.size(), 3u);
    EXPECT_TRUE(Tool(std::string(ZENT_UNZIP_TOOL) + " -tq -P '" + password + "' '" + vem +
                     "' > /dev/null"));
    // Without the password, or with another, the members do not open.
    vem::Note none;
    std::string error;
    EXPECT_FALSE(vem::Read(vem, nullptr, tmp_.Sub("read"), &none, &error));
    EXPECT_FALSE(vem::Read(vem, "other", tmp_.Sub("read"), &none, &error));
    // A wrong password for the KAV file gives nothing at all.
    std::string wrong = tmp_.Sub("wrong" + n + ".vem");
    EXPECT_EQ(Run(kav, wrong, "other"), nullptr);
    EXPECT_FALSE(Exists(wrong));
    EXPECT_EQ(ListTree(work_), std::vector<std::string>());
    // Nothing logs the password.
    EXPECT_FALSE(log_.Contains(password));
  }
}

TEST_F(ConvertDriverTest, FavouriteFromTheSettings) {
  const struct {
    const char* element;
    bool favourite;
  } cases[] = {
      {"<vd:pageFavorite vd:val=\"1\"/>", true},
      {"<vd:pageFavorite vd:val=\"10\"/>", true},
      {"<vd:pageFavorite vd:val=\"0\"/>", false},
      {"<vd:pageFavorite vd:val=\"x1\"/>", false},
      {"", false},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    std::string kav = legacy_test::MakeKav(
        tmp_, "fav" + std::to_string(i) + ".kav",
        convert_test::SmallNote(tmp_, Page(""), {}, c.element));
    std::string vem = tmp_.Sub("fav" + std::to_string(i++) + ".vem");
    ASSERT_NE(Run(kav, vem), nullptr);
    String path;
    path.Construct(vem.c_str());
    EXPECT_EQ(NoteFile::IsFavorite(&path), c.favourite);
  }
}

TEST_F(ConvertDriverTest, RefusedAndFailedConversionsLeaveNothing) {
  std::string sample = convert_test::MakeSample(tmp_, "sample.kav");
  legacy_test::Entries noStyles = convert_test::SampleEntries(tmp_);
  legacy_test::RemoveEntry(&noStyles, "vardo/styles.xml");
  std::string missing = legacy_test::MakeKav(tmp_, "missing.kav", noStyles);
  tmp_.WriteFile("notzip.kav", "not a zip archive");
  tmp_.WriteFile("ZentSDK30.kav", zent_test::ReadFile(sample));
  tmp_.WriteFile("dir.vem/keep", "");  // a folder where the VEM file goes

  const struct {
    std::string kav;
    std::string vem;
    const char* password;
    int w, h;
  } cases[] = {
      {sample, tmp_.Sub("a.vem"), "", 1440, 2560},   // plain note with a password
      {sample, tmp_.Sub("b.vem"), "pw", 1440, 2560},
      {sample, tmp_.Sub("c.vem"), nullptr, 0, 2560},  // no target size
      {sample, tmp_.Sub("d.vem"), nullptr, 1440, -1},
      {sample, tmp_.Sub("no/such/folder/e.vem"), nullptr, 1440, 2560},
      {sample, tmp_.Sub("dir.vem"), nullptr, 1440, 2560},
      {missing, tmp_.Sub("f.vem"), nullptr, 1440, 2560},
      {tmp_.Sub("notzip.kav"), tmp_.Sub("g.vem"), nullptr, 1440, 2560},
      {tmp_.Sub("ZentSDK30.kav"), tmp_.Sub("h.vem"), nullptr, 1440, 2560},
      {tmp_.Sub("absent.kav"), tmp_.Sub("i.vem"), nullptr, 1440, 2560},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kav + " -> " + c.vem);
    EXPECT_EQ(Run(c.kav, c.vem, c.password, c.w, c.h), nullptr);
    if (c.vem != tmp_.Sub("dir.vem")) {
      EXPECT_FALSE(Exists(c.vem));
    }
    EXPECT_FALSE(Exists(c.vem + ".tmp"));
    EXPECT_EQ(ListTree(work_), std::vector<std::string>());
  }
  EXPECT_EQ(ListTree(tmp_.Sub("dir.vem")), std::vector<std::string>({"keep"}));
  Convert convert;
  EXPECT_EQ(convert.ConvertKAV(nullptr, "x", "y", nullptr, nullptr, 1, 1), nullptr);
}

TEST_F(ConvertDriverTest, PathsTheEngineCannotHoldAreRefused) {
  // The note's paths go through the engine's String, whose file paths end at a
  // U+0000 and whose UTF-8 decoding stops at a byte that cannot begin a
  // character: such a VEM path or workDir would have the note written somewhere
  // else ("a" for "a<NUL>b.vem"). They are refused before anything is made.
  std::string kav = convert_test::MakeSample(tmp_, "sample.kav");
  tmp_.WriteFile("out/keep", "");
  tmp_.WriteFile("work/keep", "");
  const std::vector<std::string> before = ListTree(tmp_.path());
  const struct {
    std::string vem;
    std::string workDir;
  } cases[] = {
      {tmp_.Sub("out/a\xC0\x80" "b.vem"), work_},  // a Java NUL
      {tmp_.Sub("out/a\xFF" "b.vem"), work_},       // not UTF-8
      {tmp_.Sub("out/a.vem"), tmp_.Sub("out/w\xC0\x80" "x")},
      {tmp_.Sub("out/b.vem"), tmp_.Sub("out/w\x80" "x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vem + " in " + c.workDir);
    Convert convert;
    EXPECT_EQ(convert.ConvertKAV(kav.c_str(), c.vem.c_str(), c.workDir.c_str(), nullptr, nullptr,
                                 1440, 2560),
              nullptr);
    EXPECT_EQ(ListTree(tmp_.path()), before);
  }
  // Text beyond ASCII that the engine holds unchanged converts.
  std::string vem = tmp_.Sub("out/caf\xC3\xA9 \xE2\x82\xAC.vem");
  ASSERT_NE(Run(kav, vem), nullptr);
  EXPECT_TRUE(Exists(vem));
}

TEST_F(ConvertDriverTest, NoteWithoutPagesGivesNothing) {
  // The builder never constructs a note without pages: its save fails.
  std::string kav = legacy_test::MakeKav(tmp_, "empty.kav", convert_test::SmallNote(tmp_, "", {}));
  std::string vem = tmp_.Sub("empty.vem");
  EXPECT_EQ(Run(kav, vem), nullptr);
  EXPECT_FALSE(Exists(vem));
  EXPECT_FALSE(Exists(vem + ".tmp"));
  EXPECT_EQ(ListTree(work_), std::vector<std::string>());
}

TEST_F(ConvertDriverTest, EmergencyPathThatLeavesItsFolderTouchesNothing) {
  // The text after "zent-temp://" names a folder beside the note's cache
  // folders; one that climbs out is refused by the save, and the converter
  // touches nothing for it: not the work directory, and not what the path
  // would name read as a file path from the current folder.
  std::string kav = convert_test::MakeSample(tmp_, "sample.kav");
  tmp_.WriteFile("cwd/zent-temp:/a/keep", "");
  tmp_.WriteFile("work/keep", "");
  const std::vector<std::string> before = ListTree(tmp_.path());
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(tmp_.Sub("cwd").c_str()), 0);
  const char* hostile[] = {"zent-temp://a/../../x", "zent-temp://../x", "zent-temp://",
                           "zent-temp://a/b"};
  for (const char* vem : hostile) {
    SCOPED_TRACE(vem);
    EXPECT_EQ(Run(kav, vem), nullptr);
    EXPECT_EQ(ListTree(tmp_.path()), before);
  }
  ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(ConvertDriverTest, WorkDirectoryOfTheEngineKeepsItsCacheFolder) {
  // With the start-up's own directory as workDir, its SDK cache directory stays
  // and holds nothing of the conversion.
  std::string kav = convert_test::MakeSample(tmp_, "sample.kav");
  work_ = app_;
  ASSERT_NE(Run(kav, tmp_.Sub("s.vem")), nullptr);
  const std::vector<std::string> kept({".keep", "ZentSDK30/", "ZentSDK30/.nomedia"});
  EXPECT_EQ(ListTree(app_), kept);
  // A save that fails after the note's cache folder took the VEM path's name,
  // and a lock on the way, leave it as it was too.
  tmp_.WriteFile("folder.vem/keep", "");
  EXPECT_EQ(Run(kav, tmp_.Sub("folder.vem")), nullptr);
  EXPECT_EQ(ListTree(app_), kept);
  std::string locked = convert_test::MakeSample(tmp_, "locked.kav", "pw");
  ASSERT_NE(Run(locked, tmp_.Sub("l.vem"), "pw"), nullptr);
  EXPECT_EQ(ListTree(app_), kept);
}

TEST_F(ConvertDriverTest, HostileNotesGiveANoteWithoutTheBadPart) {
  // Traversal names are skipped by the unpacker, traversal targets do not
  // resolve, damaged or huge parts are survived.
  legacy_test::Entries entries = convert_test::SmallNote(
      tmp_,
      Page(Obj(0, "#_x0000_t75", "<v:imagedata r:id=\"rId1\"/>") +
           Obj(0, "#_x0000_t75", "<v:imagedata r:id=\"rId2\"/>") +
           Obj(0, "#_x0000_t75", "<v:imagedata r:id=\"rId3\"/>") +
           "<vd:vardoTag vd:num=\"2147483647\" vd:val=\"one\"/>"
           "<vd:vardoRecord r:id=\"rId4\"/>") +
          Page("<vd:VardoObj vd:type=\"0\"><v:shape type=\"#_x0000_t75\" style=\";width:99999999999999999999pt;"
               "height:-5pt;rotation:1e9;\"><v:imagedata r:id=\"rId1\"/></v:shape></vd:VardoObj>"),
      {"media/image1.png", "../../../outside.png", "/etc/hostname", "../app/.keep"});
  entries.emplace_back("../escape.txt", "out");
  entries.emplace_back("vardo/../../escape2.txt", "out");
  entries.emplace_back("vardo/numbering.xml", "<vd:numbering><vd:bulletOrgType");  // cut short
  std::string kav = legacy_test::MakeKav(tmp_, "hostile.kav", entries);
  std::string vem = tmp_.Sub("hostile.vem");
  ASSERT_NE(Run(kav, vem), nullptr);
  EXPECT_FALSE(Exists(tmp_.Sub("escape.txt")));
  EXPECT_FALSE(Exists(tmp_.Sub("escape2.txt")));
  EXPECT_EQ(ListTree(work_), std::vector<std::string>());
  vem::Note note = Read(vem);
  ASSERT_EQ(note.pages.size(), 2u);
  EXPECT_EQ(note.pages[0].objects.size(), 2u);  // main text and the one good picture
  EXPECT_EQ(note.pages[0].tagCount, 1);
  EXPECT_EQ(note.arrays.count("VoiceMemo"), 0u);  // its target escapes
  EXPECT_EQ(note.pages[1].objects.size(), 2u);

  // A damaged main part: whatever was read before the damage is converted.
  legacy_test::Entries damaged = convert_test::SmallNote(tmp_, "", {});
  legacy_test::SetEntry(&damaged, "vardo/vardo.xml",
                        "<?xml version=\"1.0\"?><vd:document><vd:body>" + Page("") +
                            "<vd:page><vd:pgSz vd:w=\"1");
  std::string damagedKav = legacy_test::MakeKav(tmp_, "damaged.kav", damaged);
  const char* out = Run(damagedKav, tmp_.Sub("damaged.vem"));
  if (out) {
    EXPECT_GE(Read(tmp_.Sub("damaged.vem")).pages.size(), 1u);
  }
  EXPECT_EQ(ListTree(work_), std::vector<std::string>());
}

TEST_F(ConvertDriverTest, PageVoiceMemosWhenTheSettingsHaveNone) {
  // Each page's voice record through the main relationships; an id naming no
  // entry, or a target that leaves the note, is skipped.
  std::string kav = legacy_test::MakeKav(
      tmp_, "memo.kav",
      convert_test::SmallNote(tmp_,
                              Page("<vd:vardoRecord r:id=\"rId1\"/>") +
                                  Page("<vd:vardoRecord r:id=\"rId9\"/>") +
                                  Page("<vd:vardoRecord r:id=\"rId2\"/>") +
                                  Page("<vd:vardoRecord r:id=\"rId3\"/>"),
                              {"media/memo_page.amr", "../memo.amr", "media/memo_0101.amr"}));
  std::string vem = tmp_.Sub("memo.vem");
  ASSERT_NE(Run(kav, vem), nullptr);
  vem::Note note = Read(vem);
  EXPECT_EQ(note.arrays["VoiceMemo"], std::vector<std::string>({"memo_page", "memo_0101"}));
  EXPECT_EQ(note.arrays["VoiceMemo_DisplayName"], note.arrays["VoiceMemo"]);
  int attached = 0;
  for (const std::string& m : note.members) {
    if (m == "attach/memo_page.amr" || m == "attach/memo_0101.amr") ++attached;
  }
  EXPECT_EQ(attached, 2);
}

TEST_F(ConvertDriverTest, SettingsPasswordFieldsAreNeverLogged) {
  std::string kav = legacy_test::MakeKav(
      tmp_, "pw.kav",
      convert_test::SmallNote(tmp_, Page(""), {},
                              "<vd:password vd:val=\"Legacy-Secret-1\" vd:pw=\"Legacy-Secret-2\"/>"));
  ASSERT_NE(Run(kav, tmp_.Sub("pw.vem"), nullptr), nullptr);
  EXPECT_FALSE(log_.Contains("Legacy-Secret"));
}

TEST_F(ConvertDriverTest, ConversionsFromManyThreadsAreSerialised) {
  // The legacy model's scans are process-wide: conversions at the same time
  // would mix their notes. Each thread's note must come out whole.
  std::string kav = convert_test::MakeSample(tmp_, "sample.kav");
  const int kThreads = 4;
  std::vector<std::string> kavs, vems;
  for (int i = 0; i < kThreads; ++i) {
    kavs.push_back(tmp_.Sub("copy" + std::to_string(i) + ".kav"));
    tmp_.WriteFile("copy" + std::to_string(i) + ".kav", zent_test::ReadFile(kav));
    vems.push_back(tmp_.Sub("copy" + std::to_string(i) + ".vem"));
  }
  std::vector<const char*> results(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] { results[i] = Run(kavs[i], vems[i]); });
  }
  for (auto& t : threads) t.join();
  // Each note is the one a lone conversion gives.
  ASSERT_NE(Run(kav, tmp_.Sub("alone.vem")), nullptr);
  const std::string alone = vem::Describe(Read(tmp_.Sub("alone.vem")));
  EXPECT_NE(alone.find("pages: 3"), std::string::npos);
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(results[i], nullptr);
    EXPECT_EQ(vem::Describe(Read(vems[i])), alone);
  }
  EXPECT_EQ(ListTree(work_), std::vector<std::string>());
}

TEST_F(ConvertDriverTest, CoverImageIsRenamedAndStored) {
  // Not used by the conversion: the legacy cover file, found by its name, is
  // renamed ("kav_" of its marker becoming "1_i") and put into a saved note.
  legacy_test::Entries entries = convert_test::SmallNote(tmp_, Page(""), {});
  std::string png;
  for (const auto& e : entries) {
    if (e.first == "vardo/media/image1.png") png = e.second;
  }
  entries.emplace_back("vardo/media/kav_coverimage_1.png", png);
  std::string kav = legacy_test::MakeKav(tmp_, "cover.kav", entries);
  std::string vem = tmp_.Sub("cover.vem");
  ASSERT_NE(Run(kav, vem), nullptr);

  ConvertKavToVem model;
  ASSERT_TRUE(model.Create(kav.c_str(), work_.c_str()));
  ASSERT_TRUE(model.ConvertManager(nullptr));
  std::string cover = model.GetXMLInfo()->mCoverImagePath;
  EXPECT_EQ(cover, work_ + "/cover/vardo/media/kav_coverimage_1.png");
  Convert convert;
  EXPECT_TRUE(convert.SetCoverImage(app_.c_str(), vem.c_str(), nullptr, model.GetXMLInfo()));
  EXPECT_FALSE(Exists(cover));
  EXPECT_TRUE(Exists(work_ + "/cover/vardo/media/1_i_coverimage_1.png"));
  String path;
  path.Construct(vem.c_str());
  String app;
  app.Construct(app_.c_str());
  String stored;
  stored.Construct();
  EXPECT_TRUE(NoteFile::GetCoverImage(&app, &path, &stored));
  EXPECT_GT(stored.GetLength(), 0);
  // Without a cover file there is nothing to do.
  model.GetXMLInfo()->mCoverImagePath[0] = '\0';
  EXPECT_FALSE(convert.SetCoverImage(app_.c_str(), vem.c_str(), nullptr, model.GetXMLInfo()));
}

// Without the engine's start-up the note cannot be constructed: nothing is
// saved and nothing is left.
TEST(ConvertWithoutStartUpTest, GivesNothing) {
  zent_test::TempDir tmp;
  std::string kav = convert_test::MakeSample(tmp, "sample.kav");
  std::string work = tmp.Sub("work");
  std::string vem = tmp.Sub("sample.vem");
  Convert convert;
  EXPECT_EQ(convert.ConvertKAV(kav.c_str(), vem.c_str(), work.c_str(), nullptr, nullptr, 1440, 2560),
            nullptr);
  EXPECT_FALSE(Exists(vem));
  EXPECT_FALSE(Exists(vem + ".tmp"));
  EXPECT_EQ(ListTree(work), std::vector<std::string>());
}

}  // namespace
}  // namespace Zent
