// The document builder on legacy notes made here: the object dispatch, the main
// text box, tags, backgrounds, hostile counts and targets, read straight from
// the note it builds (no save).
#include "convert/MakeNoteDoc.h"

#include <base/List.h>
#include <base/String.h>
#include <content/ObjectContainer.h>
#include <content/ObjectImage.h>
#include <content/ObjectList.h>
#include <content/ObjectTextBox.h>
#include <content/PageDoc.h>
#include <document/NoteDoc.h>
#include <document/ZentSdk.h>
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>
#include <zent_test/string_fixture.h>
#include <zent_test/temp_dir.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ObjectBaseImpl.h"
#include "ObjectImageImpl.h"
#include "PageDocImpl.h"
#include "convert/ConvertKavToVem.h"
#include "convert_fixture.h"

namespace Zent {
namespace {

using convert_test::Obj;
using convert_test::Page;

using zent_test::Utf8;

int ExtraInt(const ObjectBase* o, const char* key) {
  String k;
  k.Construct(key);
  return o->GetExtraDataInt(&k);
}

std::string ExtraString(const ObjectBase* o, const char* key) {
  String k;
  k.Construct(key);
  const String* v = o->GetExtraDataString(&k);
  return v ? Utf8(v) : "";
}

// The common part of an object, for the values it has no getter for (the
// KEL texts and data, the resize option).
struct CommonPartAccess : ObjectBase {
  static const ObjectBaseImpl* Of(const ObjectBase* object) {
    return object->*(&CommonPartAccess::baseImpl_);
  }
};
const ObjectBaseImpl* CommonPart(const ObjectBase* object) { return CommonPartAccess::Of(object); }

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// The picture files of the sample, by position in the relationship list.
const std::vector<std::string> kTargets = {
    "media/image1.png", "media/image2.bmp", "media/background1.png", "media/video1.png",
    "../outside.png",   "/etc/hostname",    "media\\image1.png",     "media/missing.png",
    "media/strokes.xml", "../strokes.xml"};

class MakeNoteDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = tmp_.Sub("app");
    tmp_.WriteFile("app/keep", "");
    String dir;
    dir.Construct(app_.c_str());
    ASSERT_TRUE(ZentSdk::Init(&dir, 1440, 2560, 100));
    // A file just outside the work folder that traversal targets would reach.
    tmp_.WriteFile("work/outside.png", zent_test::ReadFile(tmp_.Sub("app/keep")));
  }

  void TearDown() override {
    if (HasFailure()) {
      for (const auto& line : log_.Lines()) {
        if (line.prio >= 5) std::printf("log %d %s: %s\n", line.prio, line.tag.c_str(), line.text.c_str());
      }
    }
    if (note_) {
      note_->Close(true);
      delete note_;
    }
  }

  // Builds a note from the pages and settings with a target of w x h.
  // extra: further parts of the legacy note (a master part, say).
  void Build(const std::string& pages, const std::string& settings = "", int w = 1440,
             int h = 2560, const legacy_test::Entries& extra = {}) {
    TearDown();
    note_ = nullptr;
    builder_.reset();
    kav_.reset();
    legacy_test::Entries entries = convert_test::SmallNote(tmp_, pages, kTargets, settings);
    entries.insert(entries.end(), extra.begin(), extra.end());
    std::string kav = legacy_test::MakeKav(tmp_, "note.kav", entries);
    kav_ = std::make_unique<ConvertKavToVem>();
    ASSERT_TRUE(kav_->Create(kav.c_str(), tmp_.Sub("work").c_str()));
    ASSERT_TRUE(kav_->ConvertManager(nullptr));
    // The driver makes the folder of the note's cache folders.
    tmp_.WriteFile("work/ZentSDK30/.nomedia", "");
    builder_ = std::make_unique<MakeNoteDoc>(nullptr, w, h);
    builder_->Create(tmp_.Sub("work").c_str(), kav_->GetXMLInfo());
    note_ = builder_->GetNoteDoc();
    ASSERT_NE(note_, nullptr);
  }

  PageDoc* PageAt(int i) { return note_->GetPage(i); }

  std::vector<ObjectBase*> Objects(int page) {
    std::vector<ObjectBase*> out;
    PageDoc* p = PageAt(page);
    for (int i = 0; p && i < p->GetObjectCount(true); ++i) out.push_back(p->GetObject(i));
    return out;
  }

  zent_test::LogCapture log_;
  zent_test::TempDir tmp_;
  std::string app_;
  std::unique_ptr<ConvertKavToVem> kav_;
  std::unique_ptr<MakeNoteDoc> builder_;
  NoteDoc* note_ = nullptr;
};

const char kImage1[] = "<v:imagedata r:id=\"rId1\"/>";

TEST_F(MakeNoteDocTest, ObjectsAreDispatchedByLegacyType) {
  // Each row: the legacy object, then what the page gets for it (nothing, or an
  // object kind with its "Type").
  struct Row {
    std::string xml;
    int kind;  // 0: nothing
    int type;
    bool shapeText = false;  // followed by the shape's text box
  };
  const char* box = "<v:textbox><vd:l><vd:r vd:rStyle=\"1\"><vd:t>Hi</vd:t></vd:r></vd:l></v:textbox>";
  const std::vector<Row> rows = {
      {Obj(-1, "#_x0000_t75", kImage1), 0, 0},
      {Obj(0, "#_x0000_t75", kImage1), 3, 1},
      {Obj(0, "#_x0000_t75", kImage1, "vd:hyperlink=\"1\""), 3, 5},  // geo link: a map
      {Obj(0, "#_x0000_t75", kImage1, "vd:hyperlink=\"2\""), 3, 1},  // other link
      {Obj(0, "#_x0000_t75", kImage1, "vd:hyperlink=\"9\""), 3, 1},  // beyond the list
      {Obj(0, "#_x0000_t75", "<v:imagedata r:id=\"rId8\"/>"), 0, 0},  // missing file
      {Obj(0, "#_x0000_t202", box, "", "stroked=\"f\" filled=\"f\""), 2, 17},
      {Obj(0, "", box), 0, 0},
      // A shape: its picture object (drawn by the shape bridge) and its text.
      {Obj(0, "#_x0000_t3", box), 3, 7, true},
      {Obj(0, "#_x0000_t3", ""), 3, 7},
      // A text-box shape with a stroke or fill is drawn as a shape.
      {Obj(0, "#_x0000_t202", box, "", "filled=\"f\""), 3, 7, true},
      {Obj(3, "#_x0000_t75", "<v:imagedata r:id=\"rId2\"/>"), 4, 6},
      {Obj(2, "#_x0000_t75", "<v:imagedata r:id=\"rId4\"/>", "vd:videoID=\"1\""), 3, 12},
      {Obj(5, "#_x0000_t75", "<v:imagedata r:id=\"rId2\"/>"), 3, 1},
      {Obj(1, "#_x0000_t75", kImage1), 3, 1},
      {Obj(5, "#_x0000_t202", box), 0, 0},
      {Obj(9, "#_x0000_t202", box), 2, 17},
      {Obj(11, "#_x0000_t202", box), 2, 17},
      {Obj(10, "#_x0000_t75", kImage1), 0, 0},
      {Obj(12, "#_x0000_t202", box), 2, 20},
      {Obj(26, "#_x0000_t202", box), 2, 19},
      {Obj(27, "#_x0000_t202", box), 2, 18},
      {Obj(40, "#_x0000_t75", kImage1), 3, 1},
      {Obj(40, "#_x0000_t202", box), 2, 17},
      {Obj(-5, "#_x0000_t75", "<v:imagedata r:id=\"rId4\"/>", "vd:videoID=\"3\""), 3, 12},
      {Obj(40, "#_x0000_t3", box), 0, 0},
      {Obj(0, "#_x0000_t75", kImage1, "vd:insertimagetype=\"2\""), 0, 0},  // foreground
  };
  std::string objects;
  for (const Row& r : rows) objects += r.xml;
  Build(Page(objects));

  std::vector<ObjectBase*> got = Objects(0);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0]->GetType(), ObjectBase::TYPE_TEXT_BOX);  // the main text first
  size_t next = 1;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    if (rows[i].kind == 0) continue;
    ASSERT_LT(next, got.size());
    EXPECT_EQ(got[next]->GetType(), rows[i].kind);
    EXPECT_EQ(ExtraInt(got[next], "Type"), rows[i].type);
    ++next;
    if (rows[i].shapeText) {
      ASSERT_LT(next, got.size());
      EXPECT_EQ(got[next]->GetType(), ObjectBase::TYPE_TEXT_BOX);
      EXPECT_EQ(ExtraInt(got[next], "Type"), 17);
      ++next;
    }
  }
  // The foreground picture comes last, after the page's strokes.
  ASSERT_LT(next, got.size());
  EXPECT_EQ(got[next]->GetType(), ObjectBase::TYPE_IMAGE);
  EXPECT_EQ(ExtraInt(got[next], "Type"), 1);
  EXPECT_EQ(next + 1, got.size());
}

TEST_F(MakeNoteDocTest, PicturesMapsVideosAndContainersCarryTheirData) {
  Build(Page(Obj(0, "#_x0000_t75", kImage1, "", "strokeweight=\"30\" strokecolor=\"#00f\"") +
             Obj(0, "#_x0000_t75",
                 "<v:stroke linestyle=\"simple\"/><v:imagedata r:id=\"rId2\"/>", "",
                 "strokeweight=\"30\" strokecolor=\"black\"") +
             Obj(0, "#_x0000_t75", kImage1, "vd:hyperlink=\"1\"") +
             Obj(2, "#_x0000_t75", "<v:imagedata r:id=\"rId4\"/>", "vd:videoID=\"1\"") +
             Obj(3, "#_x0000_t75", "<v:imagedata r:id=\"rId2\"/>") +
             "<vd:Video vd:val=\"video/clip.mp4\"/>"));
  std::vector<ObjectBase*> got = Objects(0);
  ASSERT_EQ(got.size(), 6u);

  auto* plain = static_cast<ObjectImage*>(got[1]);
  EXPECT_EQ(ExtraString(plain, "FilePath"), tmp_.Sub("work/note/vardo/media/image1.png"));
  EXPECT_EQ(plain->GetBorderType(), ObjectImage::BORDER_TYPE_NONE);  // no "simple" line
  auto* framed = static_cast<ObjectImage*>(got[2]);
  EXPECT_EQ(framed->GetBorderType(), ObjectImage::BORDER_TYPE_LINE_1);
  EXPECT_FLOAT_EQ(framed->GetLineBorderWidth(), static_cast<float>(30 * 0.0666666));
  // The style box in points, to pixels, moved down by the offset of 146.
  RectF r = framed->GetRect();
  EXPECT_FLOAT_EQ(r.left, static_cast<float>(30 * 1.3333333));
  EXPECT_FLOAT_EQ(r.top, static_cast<float>(40 * 1.3333333) + 146);
  EXPECT_FLOAT_EQ(r.right, static_cast<float>(120 * 1.3333333));
  EXPECT_FLOAT_EQ(r.bottom, static_cast<float>(100 * 1.3333333) + 146);

  EXPECT_EQ(ExtraString(got[3], "geo"), "geo:37.5,127.0");
  EXPECT_EQ(ExtraString(got[3], "FilePath"), tmp_.Sub("work/note/vardo/media/image1.png"));

  EXPECT_EQ(ExtraString(got[4], "VideoPath"), "video/clip.mp4");
  const ObjectBaseImpl* video = CommonPart(got[4]);
  EXPECT_EQ(Utf8(video->kelInfo), std::string(kHostClassPrefix) + ".objectruntime.preload.Video");
  String key;
  key.Construct("VideoPath");
  EXPECT_EQ(Utf8(video->kelData.GetString(&key)), "video/clip.mp4");
  EXPECT_EQ(video->resizeOption, ObjectBase::RESIZE_OPTION_1);
  EXPECT_FALSE(video->outOfCanvas);
  EXPECT_FALSE(video->recorded);
  EXPECT_EQ(video->createTimeStamp, 0);

  auto* container = static_cast<ObjectContainer*>(got[5]);
  ASSERT_EQ(container->GetType(), ObjectBase::TYPE_CONTAINER);
  EXPECT_EQ(ExtraInt(container, "ListType"), 1);
  EXPECT_EQ(ExtraString(container, "isCue"), "true");
  ObjectList* children = container->GetObjectList();
  ASSERT_NE(children, nullptr);
  ASSERT_EQ(children->GetCount(), 2);
  EXPECT_EQ(ExtraInt(children->Get(0), "ContainerID"), 1);
  EXPECT_EQ(ExtraString(children->Get(1), "iconCue"), "true");
  // The cue sits in the picture's lower right corner, a fifth of its width.
  RectF picture = children->Get(0)->GetRect();
  RectF cue = children->Get(1)->GetRect();
  EXPECT_FLOAT_EQ(cue.right, picture.right);
  EXPECT_FLOAT_EQ(cue.bottom, picture.bottom);
  EXPECT_NEAR(cue.right - cue.left, 0.2 * (picture.right - picture.left), 1e-3);
}

TEST_F(MakeNoteDocTest, EmptyMainTextCarriesThePageFontSize) {
  const struct {
    const char* settings;
    float spacing;
  } cases[] = {{"", 1.3f}, {"<vd:TemplateInfo vd:val=\"15\"/>", 1.14f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    Build(Page(""), c.settings);
    EXPECT_EQ(builder_->GetDocumentWidth(), 801);
    EXPECT_EQ(builder_->GetDocumentHeight(), 1424);
    std::vector<ObjectBase*> got = Objects(0);
    ASSERT_EQ(got.size(), 1u);
    auto* box = static_cast<ObjectTextBox*>(got[0]);
    EXPECT_TRUE(box->GetText() == nullptr || box->GetText()->GetLength() == 0);
    const List* spans = box->GetSpans();
    ASSERT_NE(spans, nullptr);
    ASSERT_EQ(spans->GetCount(), 1);
    auto* span = static_cast<const TextSpanInfo*>(spans->Get(0));
    EXPECT_EQ(span->type, TextSpanInfo::TYPE_FONT_SIZE);
    EXPECT_NEAR(FloatOf(span->value), 40.05f, 1e-4);
    EXPECT_EQ(ExtraInt(box, "MainTextbox"), 1);
    EXPECT_EQ(ExtraInt(box, "isGuideLine"), 1);
    EXPECT_EQ(ExtraInt(box, "Type"), 17);
    EXPECT_EQ(box->GetAutoFitOption(), ObjectTextBox::AUTO_FIT_VERTICAL);
    EXPECT_EQ(box->GetTextLineSpacingType(), ObjectTextBox::LINE_SPACING_PERCENT);
    EXPECT_FLOAT_EQ(box->GetTextLineSpacing(), c.spacing);
    EXPECT_TRUE(box->GetTemplateProperty());
  }
}

TEST_F(MakeNoteDocTest, MainTextJoinsRunsWithStyles) {
  Build(Page("", "<vd:l><vd:r vd:rStyle=\"0\"><vd:t>Hello </vd:t></vd:r>"
                 "<vd:r vd:rStyle=\"1\"><vd:t>world</vd:t></vd:r><vd:r><vd:paraend/></vd:r></vd:l>"
                 "<vd:l><vd:r vd:rStyle=\"1\"><vd:t>again</vd:t></vd:r><vd:r><vd:paraend/></vd:r>"
                 "</vd:l>"),
        "", 720, 1280);
  std::vector<ObjectBase*> got = Objects(0);
  ASSERT_EQ(got.size(), 1u);
  auto* box = static_cast<ObjectTextBox*>(got[0]);
  EXPECT_EQ(Utf8(box->GetText()), "Hello world\nagain");
  const List* spans = box->GetSpans();
  ASSERT_NE(spans, nullptr);
  std::vector<int> boldStarts;
  bool sawScaledSize = false;
  for (int i = 0; i < spans->GetCount(); ++i) {
    auto* s = static_cast<const TextSpanInfo*>(spans->Get(i));
    if (s->type == TextSpanInfo::TYPE_BOLD) boldStarts.push_back(s->start);
    if (s->type == TextSpanInfo::TYPE_FONT_SIZE && s->start == 0) {
      // Size 20 on a page 800.7325 wide, scaled onto the 720-pixel target.
      float expected = static_cast<float>(20 * 1.3333333 * 0.125 * (800.7325f / 200.0f));
      expected *= 720.0f / 800.7325f;
      EXPECT_NEAR(FloatOf(s->value), expected, 1e-3);
      sawScaledSize = true;
    }
  }
  // "world" and "again"; the line feed between them is in style 0.
  EXPECT_EQ(boldStarts, std::vector<int>({6, 12}));
  EXPECT_TRUE(sawScaledSize);
  // The box is the page less its margins, in pixels, scaled.
  RectF r = box->GetRect();
  const float scale = 720.0f / 800.7325f;
  EXPECT_NEAR(r.left, (1080 * 0.0666666) * scale, 1e-2);
  EXPECT_NEAR(r.top, (1440 * 0.0666666 + 146) * scale, 1e-2);
}

TEST_F(MakeNoteDocTest, TagsFollowTheItemsFound) {
  const struct {
    const char* tag;
    int count;
  } cases[] = {
      {"<vd:vardoTag vd:num=\"2\" vd:val=\"a,b\"/>", 2},
      {"<vd:vardoTag vd:num=\"2000000000\" vd:val=\"a,b,c\"/>", 3},  // the count only bounds
      {"<vd:vardoTag vd:num=\"1\" vd:val=\"a,b\"/>", 1},             // "a,b" as one tag
      {"<vd:vardoTag vd:num=\"0\" vd:val=\"a,b\"/>", 0},
      {"<vd:vardoTag vd:num=\"-3\" vd:val=\"a,b\"/>", 0},
      {"<vd:vardoTag vd:num=\"4\"/>", 0},  // no list: no tags
  };
  std::string pages;
  for (const auto& c : cases) pages += Page(c.tag);
  Build(pages);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].tag);
    EXPECT_EQ(PageAt(static_cast<int>(i))->GetTagCount(), cases[i].count);
  }
}

TEST_F(MakeNoteDocTest, TraversalTargetsDoNotResolve) {
  // rId5 "../outside.png", rId6 "/etc/hostname", rId7 with a backslash.
  Build(Page(Obj(0, "#_x0000_t75", "<v:imagedata r:id=\"rId5\"/>") +
             Obj(0, "#_x0000_t75", "<v:imagedata r:id=\"rId6\"/>") +
             Obj(0, "#_x0000_t75", "<v:imagedata r:id=\"rId7\"/>") +
             Obj(0, "#_x0000_t75", "<v:imagedata r:id=\"rId5\"/>", "vd:insertimagetype=\"1\"")));
  EXPECT_EQ(Objects(0).size(), 1u);
}

TEST_F(MakeNoteDocTest, BackgroundResizeScalesLaterPictures) {
  // Template 15: a background picture far from the page size rescales every
  // picture made after it, on this page and the next.
  Build(Page(Obj(0, "#_x0000_t75", kImage1) +
             Obj(0, "#_x0000_t75", "<v:imagedata r:id=\"rId3\"/>", "vd:insertimagetype=\"1\"") +
             Obj(0, "#_x0000_t75", kImage1)) +
            Page(Obj(0, "#_x0000_t75", kImage1)),
        "<vd:TemplateInfo vd:val=\"15\"/>");
  EXPECT_TRUE(builder_->IsBackgroundResized());
  std::vector<ObjectBase*> first = Objects(0);
  std::vector<ObjectBase*> second = Objects(1);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 2u);
  RectF before = first[1]->GetRect();
  RectF after = first[2]->GetRect();
  RectF later = second[1]->GetRect();
  // background1.png is 100 x 140: left scales by W / 100.
  EXPECT_FLOAT_EQ(before.left, static_cast<float>(30 * 1.3333333));
  EXPECT_NEAR(after.left, 30 * (800.7325 / 100) * 1.3333333, 1e-2);
  EXPECT_FLOAT_EQ(later.left, after.left);
}

TEST_F(MakeNoteDocTest, NoPageLeavesTheNoteUnconstructed) {
  Build("");
  EXPECT_EQ(note_->GetPageCount(), 0);
  EXPECT_EQ(note_->GetWidth(), -1);
}

TEST_F(MakeNoteDocTest, LandscapePagesMakeALandscapeNote) {
  Build("<vd:page><vd:pgSz vd:w=\"16838\" vd:h=\"11906\"/></vd:page>");
  EXPECT_EQ(builder_->GetDocumentWidth(), 1136);
  EXPECT_EQ(builder_->GetDocumentHeight(), 639);
  EXPECT_TRUE(builder_->GetPageFit().landscape);
  EXPECT_EQ(note_->GetPageCount(), 1);
}

// A page of A4 size with its master-page fields, for the background tests.
std::string MasterPage(int flag, int number, const std::string& inner = "") {
  return "<vd:page><vd:pagePr vd:masterPgFlag=\"" + std::to_string(flag) +
         "\" vd:masterPgNum=\"" + std::to_string(number) +
         "\"/><vd:pgSz vd:w=\"11906\" vd:h=\"16838\"/>" + inner + "</vd:page>";
}

// The bytes of the page's background picture as the note keeps it, or "<none>".
std::string BackgroundBytes(PageDoc* page) {
  const PageDocImpl* impl = page->GetImpl();
  if (!impl->bgImageUri) return "<none>";
  return zent_test::ReadFile(Utf8(impl->bgImageUri));
}

TEST_F(MakeNoteDocTest, MasterPagesGiveTheBackgroundOfPagesWithoutOne) {
  const legacy_test::Entries master = {
      {"vardo/master.xml",
       "<?xml version=\"1.0\"?><vd:master><vd:page><vd:pagePr vd:pgNum=\"1\"/>"
       "<vd:VardoObj vd:insertimagetype=\"1\"><v:shape><v:imagedata r:id=\"rId1\"/>"
       "</v:shape></vd:VardoObj></vd:page></vd:master>"},
      {"vardo/_rels/master.xml.rels", convert_test::Rels({"media/master1.png"})}};
  const std::string own = Obj(0, "#_x0000_t75", "<v:imagedata r:id=\"rId3\"/>",
                              "vd:insertimagetype=\"1\"");
  const std::string pages = MasterPage(1, 1) + MasterPage(1, 1, own) + MasterPage(1, 2) +
                            MasterPage(1, 0) + MasterPage(0, 1);
  Build(pages, "", 1440, 2560, master);
  const std::string media = tmp_.Sub("work/note/vardo/media/");
  const std::string masterPicture = zent_test::ReadFile(media + "master1.png");
  const std::string ownPicture = zent_test::ReadFile(media + "background1.png");
  ASSERT_FALSE(masterPicture.empty());
  ASSERT_NE(masterPicture, ownPicture);
  const std::string expected[] = {masterPicture, ownPicture, "<none>", "<none>", "<none>"};
  ASSERT_EQ(note_->GetPageCount(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("page " + std::to_string(i));
    EXPECT_EQ(BackgroundBytes(PageAt(i)), expected[i]);
  }
  EXPECT_EQ(PageAt(0)->GetImpl()->bgImageMode, PageDoc::BACKGROUND_IMAGE_MODE_FIT);
  EXPECT_EQ(PageAt(1)->GetImpl()->bgImageMode, PageDoc::BACKGROUND_IMAGE_MODE_FIT);

  // Template 14 stretches the background over the page.
  Build(MasterPage(1, 1), "<vd:TemplateInfo vd:val=\"14\"/>", 1440, 2560, master);
  EXPECT_EQ(BackgroundBytes(PageAt(0)), masterPicture);
  EXPECT_EQ(PageAt(0)->GetImpl()->bgImageMode, PageDoc::BACKGROUND_IMAGE_MODE_STRETCH);
}

TEST_F(MakeNoteDocTest, ForegroundIsTheLastCandidateOfItsOwnPage) {
  // Three candidates: only the last (video1.png, 32 x 24, opaque) becomes the
  // page's foreground; the next page has none of its own and gets none.
  Build(Page(Obj(0, "#_x0000_t75", kImage1, "vd:insertimagetype=\"2\"") +
             Obj(3, "#_x0000_t75", "<v:imagedata r:id=\"rId2\"/>", "vd:insertimagetype=\"2\"") +
             Obj(-1, "#_x0000_t75", "<v:imagedata r:id=\"rId4\"/>",
                 "vd:insertimagetype=\"2\"")) +
        Page(""));
  std::vector<ObjectBase*> first = Objects(0);
  ASSERT_EQ(first.size(), 2u);
  ObjectBase* foreground = first[1];
  EXPECT_EQ(foreground->GetType(), ObjectBase::TYPE_IMAGE);
  EXPECT_EQ(ExtraInt(foreground, "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_L"), 0);
  EXPECT_EQ(ExtraInt(foreground, "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_T"), 0);
  EXPECT_EQ(ExtraInt(foreground, "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_R"), 31);
  EXPECT_EQ(ExtraInt(foreground, "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_B"), 23);
  EXPECT_EQ(Objects(1).size(), 1u);
}

TEST_F(MakeNoteDocTest, TextBoxesTakeTheirFrameOnlyWhereTheirKindHasOne) {
  // The same framed, filled, inset, anchored and turned text on a text-box
  // object, a plain text box, a guide text and a shape.
  const std::string text =
      "<v:textbox style=\"v-text-anchor:middle\" inset=\"15,30,45,60\"><vd:l><vd:r "
      "vd:rStyle=\"0\"><vd:t>Hi</vd:t></vd:r></vd:l></v:textbox>";
  auto object = [&](int type, const char* shapeType, const char* extra,
                    const char* fill = "<v:fill opacity=\"0.5\"/>") {
    return "<vd:VardoObj vd:type=\"" + std::to_string(type) + "\"><v:shape type=\"" +
           shapeType +
           "\" style=\"position:absolute;margin-left:30pt;margin-top:40pt;width:90pt;"
           "height:60pt;rotation:15\" fillcolor=\"#FFFF99\" strokeweight=\"30\" "
           "strokecolor=\"#00FF00\" " +
           extra + ">" + fill + text + "</v:shape></vd:VardoObj>";
  };
  Build(Page(object(9, "#_x0000_t202", "") +
             object(0, "#_x0000_t202", "stroked=\"f\" filled=\"f\"") +
             object(12, "#_x0000_t202", "") + object(0, "#_x0000_t4", "") +
             object(9, "#_x0000_t202", "", "<v:fill opacity=\"0\"/>")));
  std::vector<ObjectBase*> got = Objects(0);
  // Main text, text-box object, plain box, guide text, shape picture and its
  // text, the unfilled text-box object.
  ASSERT_EQ(got.size(), 7u);
  auto box = [&](size_t i) {
    EXPECT_EQ(got[i]->GetType(), ObjectBase::TYPE_TEXT_BOX);
    return static_cast<ObjectTextBox*>(got[i]);
  };
  const struct {
    size_t index;
    bool framed;  // background colour and border
    bool guide;   // "isGuideLine" and the template flag
    bool readOnly;
  } rows[] = {{1, true, true, false},
              {2, true, false, false},
              {3, true, true, true},
              {5, false, false, false}};
  const float px[] = {static_cast<float>(15 * 0.0666666), static_cast<float>(30 * 0.0666666),
                      static_cast<float>(45 * 0.0666666), static_cast<float>(60 * 0.0666666)};
  const unsigned long plainBackground = box(5)->GetBackgroundColor();
  for (const auto& row : rows) {
    SCOPED_TRACE("object " + std::to_string(row.index));
    ObjectTextBox* b = box(row.index);
    EXPECT_EQ(Utf8(b->GetText()), "Hi");
    EXPECT_FLOAT_EQ(b->GetRotation(), 15.0f);
    EXPECT_EQ(b->GetGravity(), ObjectTextBox::GRAVITY_CENTER);
    EXPECT_FLOAT_EQ(b->GetLeftMargin(), px[0]);
    EXPECT_FLOAT_EQ(b->GetTopMargin(), px[1]);
    EXPECT_FLOAT_EQ(b->GetRightMargin(), px[2]);
    EXPECT_FLOAT_EQ(b->GetBottomMargin(), px[3]);
    if (row.framed) {
      EXPECT_EQ(b->GetBackgroundColor(), 0xFFFFFF99ul);
      EXPECT_EQ(b->GetLineBorderColor(), 0xFF00FF00ul);
      EXPECT_FLOAT_EQ(b->GetLineBorderWidth(), px[1]);
    } else {
      EXPECT_FLOAT_EQ(b->GetLineBorderWidth(), 0.0f);
    }
    EXPECT_EQ(ExtraInt(b, "isGuideLine"), row.guide ? 1 : 0);
    EXPECT_EQ(b->GetTemplateProperty(), row.guide);
    EXPECT_EQ(b->IsReadOnlyEnabled(), row.readOnly);
    EXPECT_EQ(b->GetAutoFitOption(), ObjectTextBox::AUTO_FIT_NONE);
  }
  EXPECT_NE(plainBackground, 0xFFFFFF99ul);
  // A fill whose opacity reads as 0 gives no background colour; the border stays.
  EXPECT_EQ(box(6)->GetBackgroundColor(), plainBackground);
  EXPECT_EQ(box(6)->GetLineBorderColor(), 0xFF00FF00ul);
}

// The picture part of an image, for its border colour.
struct ImagePartAccess : ObjectImage {
  static const ObjectImageImpl* Of(const ObjectImage* image) {
    return image->*(&ImagePartAccess::imageImpl_);
  }
};

TEST_F(MakeNoteDocTest, PictureBordersTakeTheirLineColour) {
  const struct {
    const char* colour;
    uint32_t expected;
    bool logged;  // "need convert"
  } cases[] = {{"#00FF00", 0xFF00FF00u, false},
               {"black", 0xFF000000u, false},
               {"red", 0xFF000000u, true}};  // no colour set: the default black stays
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    log_.Clear();
    Build(Page(Obj(0, "#_x0000_t75", "<v:stroke linestyle=\"simple\"/>" + std::string(kImage1),
                   "", "strokeweight=\"45\" strokecolor=\"" + std::string(c.colour) + "\"")));
    std::vector<ObjectBase*> got = Objects(0);
    ASSERT_EQ(got.size(), 2u);
    auto* image = static_cast<ObjectImage*>(got[1]);
    EXPECT_EQ(image->GetBorderType(), ObjectImage::BORDER_TYPE_LINE_1);
    EXPECT_FLOAT_EQ(image->GetLineBorderWidth(), static_cast<float>(45 * 0.0666666));
    EXPECT_EQ(ImagePartAccess::Of(image)->lineBorderColor, c.expected);
    bool sawWarning = false;
    for (const auto& line : log_.Lines()) {
      if (line.text == std::string("LineColor is ") + c.colour + ". need convert!") sawWarning = true;
    }
    EXPECT_EQ(sawWarning, c.logged);
  }
}

TEST_F(MakeNoteDocTest, StrokeFilesAndForegroundsStayInsideTheNote) {
  // The same stroke file inside the media folder (rId9) and beside the part
  // folder (rId10, a ".." target); a foreground through "../outside.png".
  const std::string strokes =
      "<?xml version=\"1.0\"?><strokes><stroke type=\"0\" color=\"4278190080\" "
      "alpha=\"255\" width=\"3\" meta_state=\"0\"><event x=\"1\" y=\"2\" "
      "pressure=\"1\" event_time=\"5\"/></stroke></strokes>";
  Build(Page("<vd:DrawHistory r:id=\"rId9\"/>") + Page("<vd:DrawHistory r:id=\"rId10\"/>") +
            Page(Obj(0, "#_x0000_t75", "<v:imagedata r:id=\"rId5\"/>",
                     "vd:insertimagetype=\"2\"")),
        "", 1440, 2560, {{"vardo/media/strokes.xml", strokes}, {"strokes.xml", strokes}});
  ASSERT_TRUE(convert_test::Exists(tmp_.Sub("work/note/strokes.xml")));
  std::vector<ObjectBase*> inside = Objects(0);
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside[1]->GetType(), ObjectBase::TYPE_STROKE);
  EXPECT_EQ(Objects(1).size(), 1u);
  EXPECT_EQ(Objects(2).size(), 1u);
}

TEST_F(MakeNoteDocTest, ConvertedPositionsKeepTheirRounding) {
  // Each coordinate times the factor in double precision, stored as float, then
  // the offset and the scale in single precision; a float factor would put
  // the left edge at 39.999996 rather than 40.
  const struct {
    int width, height;
    RectF rect;
  } cases[] = {{1440, 2560, {40.0f, 199.3333282470703f, 160.0f, 279.33331298828125f}},
               {720, 1280,
                {35.96706771850586f, 179.23587036132812f, 143.86827087402344f,
                 251.1699981689453f}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    Build(Page(Obj(0, "#_x0000_t75", "<v:stroke linestyle=\"simple\"/>" + std::string(kImage1),
                   "", "strokeweight=\"15\"")),
          "", c.width, c.height);
    std::vector<ObjectBase*> got = Objects(0);
    ASSERT_EQ(got.size(), 2u);
    RectF r = got[1]->GetRect();
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
    EXPECT_EQ(static_cast<ObjectImage*>(got[1])->GetLineBorderWidth(), 0.9999989867210388f);
  }
}

TEST(MakeNoteDocTypeTest, LegacyTypesGiveTheTypeOfEachKind) {
  // Rows: legacy type, then "Type" on a text box, an image, a stroke (0: none).
  const int rows[][4] = {{1, 1, 1, 1},    {9, 17, 17, 17},  {12, 20, 20, 20}, {26, 19, 19, 19},
                         {27, 18, 18, 18}, {0, 17, 1, 0},    {11, 17, 1, 0},   {-4, 17, 1, 0}};
  const int kinds[] = {ObjectBase::TYPE_TEXT_BOX, ObjectBase::TYPE_IMAGE, ObjectBase::TYPE_STROKE};
  for (const auto& row : rows) {
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(std::to_string(row[0]) + " on kind " + std::to_string(kinds[k]));
      std::unique_ptr<ObjectBase> object(
          PageDoc::CreateObject(static_cast<ObjectBase::Type>(kinds[k])));
      ASSERT_NE(object, nullptr);
      MakeNoteDoc::SetObjectType(object.get(), row[0]);
      EXPECT_EQ(ExtraInt(object.get(), "Type"), row[k + 1]);
    }
  }
}

}  // namespace
}  // namespace Zent
