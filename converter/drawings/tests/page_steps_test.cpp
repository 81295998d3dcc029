// Handwriting and foreground pictures put on a page of a real note: stroke
// files and pictures are written by the test, the objects read back from the
// page, and the stored picture files looked up in the note's media folder.
#include <base/Bitmap.h>
#include <base/BitmapFactory.h>
#include <base/Error.h>
#include <base/String.h>
#include <content/ObjectImage.h>
#include <content/ObjectStroke.h>
#include <content/PageDoc.h>
#include <dirent.h>
#include <document/NoteDoc.h>
#include <document/ZentSdk.h>
#include <drawings/ForegroundImage.h>
#include <drawings/LegacyStrokes.h>
#include <gtest/gtest.h>
#include <legacy/MakeDCTDrawingdata.h>
#include <sys/stat.h>
#include <zent_test/log_capture.h>
#include <zent_test/string_fixture.h>
#include <zent_test/temp_dir.h>
#include <zent_test/zdib_fixture.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Zent::Bitmap;
using Zent::BitmapFactory;
using Zent::ForegroundCrop;
using Zent::LegacyPlacement;
using Zent::ObjectImage;
using Zent::ObjectStroke;
using Zent::PageDoc;

using zent_test::Str;

using zent_test::Utf8;

// Str(key) is a temporary that lives to the end of the full expression, so the pointer from get()
// is good for this one call and must not be kept. A missing key does not fail here; HasCrop below
// is the helper that tells missing from 0.
int ExtraInt(const Zent::ObjectBase* o, const char* key) {
  return o->GetExtraDataInt(Str(key).get());
}

// The file names in a folder.
std::vector<std::string> Files(const std::string& dir) {
  // A folder that cannot be opened gives an empty list, the same answer as an empty folder. Names
  // come in the order readdir gives them, so callers count or filter and do not rely on positions.
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      // Skips "." and ".." and with them hidden files.
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    }
    closedir(d);
  }
  return out;
}

int CountWithSuffix(const std::vector<std::string>& names, const std::string& suffix) {
  int n = 0;
  for (const std::string& name : names) {
    // The length test has to come first: for a name shorter than the suffix the unsigned
    // subtraction would wrap and compare would throw out_of_range.
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) ++n;
  }
  return n;
}

using zent_test::Le32;
using zent_test::Zdib;

// w x h pixels, all transparent but those in columns x0..x1 of rows y0..y1.
std::vector<uint8_t> Pixels(int w, int h, int x0, int y0, int x1, int y1) {
  // The bounds are inclusive and are not checked, so x1 must stay below w and y1 below h. With x0
  // > x1 the inner loop does not run and the picture stays fully transparent.
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4, 0);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Four bytes a pixel, rows without padding: for w = 12 the pixel (5, 3) starts at (3 * 12 +
      // 5) * 4 = 164. Its byte 3 is the alpha that makes the pixel count as visible.
      uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 4];
      px[0] = 0x20;
      px[1] = 0x40;
      px[2] = 0x60;
      px[3] = 0xFF;
    }
  }
  return p;
}


// Gives each test a note with one empty page in a temporary folder of its own. tmp is declared
// before note and so is destroyed after it, which keeps the folder there while the note goes away.
// A failed assertion in SetUp skips the test body, but TearDown still closes the note.
class PageStepsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Zent::ZentSdk::Init(Str(tmp.path()).get(), 1440, 2560, 100));
    ASSERT_TRUE(note.Construct(Str(tmp.path()).get(), 801, 1424));
    page = note.AppendPage();
    ASSERT_NE(page, nullptr);
    Zent::String dir;
    ASSERT_TRUE(dir.Construct());
    ASSERT_TRUE(note.GetInternalDirectory(&dir));
    // The place is derived from the note's own internal directory, so Media() looks at what the
    // note really stored and not at the pictures the tests write under tmp.
    mediaDir = Utf8(&dir) + "/media";
  }
  void TearDown() override { note.Close(true); }

  // The stored media files, without the index.
  std::vector<std::string> Media() const {
    std::vector<std::string> out;
    for (const std::string& f : Files(mediaDir)) {
      // rfind with position 0 can match only at the start, so this is a prefix test: a longer name
      // that begins with the index's name is left out as well.
      if (f.rfind("mediaInfo.dat", 0) != 0) out.push_back(f);
    }
    return out;
  }

  zent_test::TempDir tmp;
  Zent::NoteDoc note;
  PageDoc* page = nullptr;
  std::string mediaDir;
};

TEST(LegacyStrokesTest, PenNamesByType) {
  const std::string package = Zent::kStrokePenPackage;
  struct Case {
    int type;
    const char* name;  // null: none
  };
  // The position in the array is the pen type. Type 4 is the odd one: its name stands without the
  // package in front.
  const std::string names[] = {package + ".pen.preload.InkPen", package + ".pen.preload.Brush",
                               package + ".pen.preload.Pencil", package + ".pen.preload.Marker",
                               "Eraser", package + ".pen.preload.ChineseBrush"};
  for (int type = 0; type < 6; ++type) {
    // The null check must be fatal, because the next line compares the pointer with a std::string,
    // which is undefined for null.
    ASSERT_NE(Zent::LegacyPenName(type), nullptr) << type;
    EXPECT_EQ(Zent::LegacyPenName(type), names[type]);
  }
  // -1 and 6 lie directly outside the range 0..5; numbers without a pen give null and not a
  // default pen.
  for (int type : {-1, 6, 100}) EXPECT_EQ(Zent::LegacyPenName(type), nullptr) << type;
}

TEST(LegacyStrokesTest, AlphaReplacesTheTopByteOfTheColour) {
  struct Case {
    unsigned long color;
    int alpha;
    unsigned long merged;
  };
  // The alpha already in the colour is dropped, not blended. An alpha outside a byte is cut and
  // not clamped: 0x1FF & 0xFF is 0xFF, and -1 has the low byte 0xFF too, so 0x12345678 becomes
  // 0xFF345678 both times.
  const Case cases[] = {
      {0xFF112233ul, 128, 0x80112233ul},
      {0x00112233ul, 255, 0xFF112233ul},
      {0xFFFFFFFFul, 0, 0x00FFFFFFul},
      {0x12345678ul, 0x1FF, 0xFF345678ul},  // only the low byte of alpha
      {0x12345678ul, -1, 0xFF345678ul},
  };
  for (const Case& c : cases) EXPECT_EQ(Zent::LegacyStrokeColor(c.color, c.alpha), c.merged) << c.alpha;
}

TEST(LegacyStrokesTest, PenSizeByKind) {
  struct Case {
    int kind;
    float size, scaled;
  };
  // Kinds 0 and 3 take 0.9 of the size, 1 takes 1.2, 2 takes 0.8 and 5 takes 0.75. Kind 4 and the
  // unknown kind 9 keep the size as it is.
  const Case cases[] = {{0, 10, 9}, {3, 10, 9}, {1, 10, 12}, {2, 10, 8}, {5, 10, 7.5f}, {4, 10, 10}, {9, 10, 10}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(Zent::ModifyLegacyPenSize(c.kind, c.size), c.scaled) << c.kind;
}

// Three strokes cover the cases: an ordinary pen, a stroke without events, and a type without a
// pen name. The second event lists its attributes in another order, so they have to be found by
// name. 4278190080 is 0xFF000000, and 16711680 is 0x00FF0000, which with alpha 64 becomes
// 0x40FF0000.
TEST_F(PageStepsTest, StrokeFileBecomesReplayOnlyStrokes) {
  // 4279312947 is 0xFF112233.
  std::string file = tmp.WriteFile("work/vardo/drawingdata1.xml", R"(<?xml version="1.0"?>
<drawing>
<stroke type="0" color="4279312947" alpha="128" width="3" meta_state="1">
<event x="10" y="20" pressure="0.5" event_time="1000"/>
<event event_time="1016" pressure="0.75" y="24.5" x="12.25"/>
</stroke>
<stroke type="4" color="4278190080" alpha="255" width="20"></stroke>
<stroke type="9" color="16711680" alpha="64" width="2">
<event x="1" y="2" pressure="1" event_time="7"/>
</stroke>
</drawing>
)");
  LegacyPlacement at;
  // Only y is moved: 20 + 146 = 166, 24.5 + 146 = 170.5 and 2 + 146 = 148. The x values come
  // through as written, so the default offsetX has to be 0.
  at.offsetY = 146;
  // The return value counts appended strokes, and the one without points is among them.
  EXPECT_EQ(Zent::AppendLegacyStrokeFile(page, file.c_str(), at), 3);
  ASSERT_EQ(page->GetObjectCount(true), 3);

  struct Expect {
    unsigned long color;
    float size;
    const char* pen;  // null: none
    std::vector<Zent::PointF> points;
    std::vector<float> pressures;
    std::vector<int> times;
  };
  const std::string package = Zent::kStrokePenPackage;
  // The table below keeps a pointer into this string, so it has to be a named variable that
  // outlives the table.
  const std::string inkPen = package + ".pen.preload.InkPen";
  const Expect expected[] = {
      {0x80112233ul, 3, inkPen.c_str(), {{10, 166}, {12.25f, 170.5f}}, {0.5f, 0.75f}, {1000, 1016}},
      {0xFF000000ul, 20, "Eraser", {}, {}, {}},
      {0x40FF0000ul, 2, nullptr, {{1, 148}}, {1}, {7}},
  };
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* stroke = dynamic_cast<ObjectStroke*>(page->GetObject(i));
    // The cast gives null for an object of another kind, so this stops the test before the stroke
    // is used.
    ASSERT_NE(stroke, nullptr);
    const Expect& e = expected[i];
    EXPECT_EQ(stroke->GetColor(), e.color);
    EXPECT_FLOAT_EQ(stroke->GetPenSize(), e.size);
    if (e.pen) {
      EXPECT_EQ(Utf8(stroke->GetPenName()), e.pen);
    } else {
      EXPECT_EQ(stroke->GetPenName(), nullptr);
    }
    // Fatal, because the loop reads the stroke's point, pressure and time arrays up to the
    // expected count.
    ASSERT_EQ(stroke->GetPointCount(), static_cast<int>(e.points.size()));
    for (size_t k = 0; k < e.points.size(); ++k) {
      EXPECT_FLOAT_EQ(stroke->GetPoint()[k].x, e.points[k].x);
      EXPECT_FLOAT_EQ(stroke->GetPoint()[k].y, e.points[k].y);
      EXPECT_FLOAT_EQ(stroke->GetPressure()[k], e.pressures[k]);
      EXPECT_EQ(stroke->GetTimeStamp()[k], e.times[k]);
    }
    EXPECT_TRUE(stroke->IsReplayOnlyEnabled());
    // The strokes are hidden on the page and kept for replay, yet GetObjectCount(true) above
    // counted them.
    EXPECT_FALSE(stroke->IsVisible());
    EXPECT_TRUE(stroke->IsRecorded());
  }
}

TEST_F(PageStepsTest, ScaledPagesScaleTheMovedPoints) {
  // The data is built by hand in nesting order: the event is opened inside the stroke and pushed
  // back before the stroke is. The attributes arrive as text, and the event has no pressure.
  Zent::MakeDCTDrawingdata data;
  data.Create();
  data.InitStroke();
  data.InputDCTinfo("stroke", "type", "2");
  data.InitEvent();
  data.InputDCTinfo("event", "x", "100");
  data.InputDCTinfo("event", "y", "50");
  data.InputDCTinfo("event", "event_time", "3");
  data.PushBackEvent();
  data.PushBackStroke();
  LegacyPlacement at;
  at.offsetX = 4;
  at.offsetY = 10;
  at.scaled = true;
  at.scale = 0.5f;
  EXPECT_EQ(Zent::AppendLegacyStrokes(page, data, at), 1);
  auto* stroke = dynamic_cast<ObjectStroke*>(page->GetObject(0));
  ASSERT_NE(stroke, nullptr);
  ASSERT_EQ(stroke->GetPointCount(), 1);
  // The offset is added before scaling: (100 + 4) * 0.5 = 52 and (50 + 10) * 0.5 = 30. Scaling
  // first would give 54 and 35.
  EXPECT_FLOAT_EQ(stroke->GetPoint()[0].x, 52.0f);
  EXPECT_FLOAT_EQ(stroke->GetPoint()[0].y, 30.0f);
  // Without the flag the scale is not applied.
  at.scaled = false;
  // The same data goes in a second time, so the first call must leave it unchanged; the new stroke
  // lands behind the first, at index 1. scale is still 0.5 here, and x is 100 + 4.
  EXPECT_EQ(Zent::AppendLegacyStrokes(page, data, at), 1);
  stroke = dynamic_cast<ObjectStroke*>(page->GetObject(1));
  ASSERT_NE(stroke, nullptr);
  EXPECT_FLOAT_EQ(stroke->GetPoint()[0].x, 104.0f);
}

// A missing file, cut-off XML, a null path and a null page all answer 0, and the page must stay
// empty after them.
TEST_F(PageStepsTest, UnreadableStrokeFilesGiveNoStroke) {
  LegacyPlacement at;
  EXPECT_EQ(Zent::AppendLegacyStrokeFile(page, tmp.Sub("missing.xml").c_str(), at), 0);
  EXPECT_EQ(Zent::AppendLegacyStrokeFile(page, tmp.WriteFile("bad.xml", "<stroke type=").c_str(), at), 0);
  EXPECT_EQ(Zent::AppendLegacyStrokeFile(page, nullptr, at), 0);
  EXPECT_EQ(Zent::AppendLegacyStrokeFile(nullptr, tmp.Sub("missing.xml").c_str(), at), 0);
  EXPECT_EQ(page->GetObjectCount(true), 0);
}

TEST(ForegroundCropTest, BoxOfTheVisiblePixels) {
  struct Case {
    const char* what;
    int w, h;
    int x0, y0, x1, y1;  // visible block; x0 > x1 for none
    ForegroundCrop crop;
  };
  // The right and bottom edges are inclusive, so a single pixel has equal edges. With nothing
  // visible the box comes back inverted, left 1000000 and right -1, and the call still succeeds; a
  // caller has to recognise the empty box by its edges.
  const Case cases[] = {
      {"block", 12, 8, 5, 3, 9, 4, {5, 3, 9, 4}},
      {"one pixel in the corner", 12, 8, 11, 7, 11, 7, {11, 7, 11, 7}},
      {"everything", 3, 2, 0, 0, 2, 1, {0, 0, 2, 1}},
      {"nothing visible", 12, 8, 1, 0, 0, 0, {1000000, 1000000, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> p = Pixels(c.w, c.h, c.x0, c.y0, c.x1, c.y1);
    Bitmap* b = BitmapFactory::CreateBitmap(p.data(), c.w, c.h, c.w * 4, Bitmap::FORMAT_32BPP, false);
    ASSERT_NE(b, nullptr);
    ForegroundCrop crop{};
    ASSERT_TRUE(Zent::ForegroundCropBox(b, &crop));
    EXPECT_EQ(crop.left, c.crop.left);
    EXPECT_EQ(crop.top, c.crop.top);
    EXPECT_EQ(crop.right, c.crop.right);
    EXPECT_EQ(crop.bottom, c.crop.bottom);
    BitmapFactory::DestroyBitmap(b);
  }
  // Rows longer than the pixels: the padding is not looked at.
  std::vector<uint8_t> padded(4 * 16 * 2, 0xFF);
  // Each row is 16 pixels long in memory, of which the first 4 belong to the picture. Those are
  // cleared, while the other 12 keep 0xFF; were they read, the right edge would come out as 15.
  for (int y = 0; y < 2; ++y) std::memset(&padded[y * 16 * 4], 0, 4 * 4);
  // Byte 11 is the alpha of the third pixel. An alpha of 1 is enough to be visible, so the box is
  // this one pixel.
  padded[4 * 2 + 3] = 1;  // (2, 0)
  Bitmap* b = BitmapFactory::CreateBitmap(padded.data(), 4, 2, 16 * 4, Bitmap::FORMAT_32BPP, false);
  ForegroundCrop crop{};
  ASSERT_TRUE(Zent::ForegroundCropBox(b, &crop));
  EXPECT_EQ(crop.left, 2);
  EXPECT_EQ(crop.right, 2);
  EXPECT_EQ(crop.bottom, 0);
  BitmapFactory::DestroyBitmap(b);

  // Two rows of two 16-bit pixels, 4 bytes a row. This format is refused with false, as is a null
  // bitmap.
  uint8_t two[8] = {};
  b = BitmapFactory::CreateBitmap(two, 2, 2, 4, Bitmap::FORMAT_16BPP, false);
  EXPECT_FALSE(Zent::ForegroundCropBox(b, &crop));
  BitmapFactory::DestroyBitmap(b);
  EXPECT_FALSE(Zent::ForegroundCropBox(nullptr, &crop));
}

// A missing key reads as 0, so an expected edge of 0 would also pass on an image without a crop
// box. The boxes checked through this helper, (5, 3, 9, 4) and (2, 1, 3, 5), have no such edge.
void ExpectCrop(const ObjectImage* image, int l, int t, int r, int b) {
  EXPECT_EQ(ExtraInt(image, Zent::kForegroundCropLeftKey), l);
  EXPECT_EQ(ExtraInt(image, Zent::kForegroundCropTopKey), t);
  EXPECT_EQ(ExtraInt(image, Zent::kForegroundCropRightKey), r);
  EXPECT_EQ(ExtraInt(image, Zent::kForegroundCropBottomKey), b);
}

// An absent int reads as 0 with error 9.
bool HasCrop(const ObjectImage* image) {
  // The error has to be cleared first, or a "not found" left by an earlier call would be taken for
  // this one. The left key stands for all four.
  Zent::Error::SetError(0);
  image->GetExtraDataInt(Str(Zent::kForegroundCropLeftKey).get());
  return Zent::Error::GetError() != Zent::E_NOT_FOUND;
}

TEST_F(PageStepsTest, ZdibForegroundIsStoredAsKzvWithItsCropBox) {
  std::string path = tmp.WriteFile("work/vardo/media/fg1.zdib", Zdib(12, 8, Pixels(12, 8, 5, 3, 9, 4)));
  // The capture has to exist before the picture is appended, since the crop line is logged during
  // that call.
  zent_test::LogCapture log;
  ObjectImage* image = Zent::AppendForegroundImage(page, path.c_str(), Zent::RectF{10, 20, 130, 100});
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(page->GetObjectCount(true), 1);
  EXPECT_EQ(page->GetObject(0), image);
  ExpectCrop(image, 5, 3, 9, 4);
  EXPECT_EQ(ExtraInt(image, "Type"), 1);
  EXPECT_FALSE(image->IsRecorded());
  EXPECT_EQ(image->GetCreateTimeStamp(), 0);
  Zent::RectF r = image->GetRect();
  EXPECT_FLOAT_EQ(r.left, 10);
  EXPECT_FLOAT_EQ(r.bottom, 100);
  EXPECT_TRUE(log.Has("MakeNoteDoc::SetForegoundImage CropRect(5, 3, 9, 4)"));
  EXPECT_EQ(CountWithSuffix(Media(), ".kzv"), 1);
  EXPECT_FALSE(zent_test::ReadFile(tmp.Sub("work/vardo/media/fg1.dib")).size());
  struct stat st;
  // lstat also finds an empty file or a dangling link, which the size check above would let
  // through: no unpacked .dib may stay beside the source.
  EXPECT_NE(lstat(tmp.Sub("work/vardo/media/fg1.dib").c_str(), &st), 0);
}

TEST_F(PageStepsTest, PngForegroundKeepsItsFormat) {
  std::vector<uint8_t> p = Pixels(10, 6, 2, 1, 3, 5);
  Bitmap* b = BitmapFactory::CreateBitmap(p.data(), 10, 6, 40, Bitmap::FORMAT_32BPP, false);
  std::string path = tmp.Sub("fg.png");
  ASSERT_TRUE(BitmapFactory::SaveBitmap(b, Str(path).get(), 100));
  BitmapFactory::DestroyBitmap(b);
  ObjectImage* image = Zent::AppendForegroundImage(page, path.c_str(), Zent::RectF{0, 0, 50, 30});
  ASSERT_NE(image, nullptr);
  ExpectCrop(image, 2, 1, 3, 5);
  // A PNG is stored as a PNG and not turned into .kzv, while its crop box is found in the same way
  // as for a zdib.
  std::vector<std::string> media = Media();
  EXPECT_EQ(CountWithSuffix(media, ".png"), 1);
  EXPECT_EQ(CountWithSuffix(media, ".kzv"), 0);
}

TEST_F(PageStepsTest, UnreadablePicturesGiveAnImageWithoutCropKeys) {
  std::string good = Zdib(4, 4, Pixels(4, 4, 0, 0, 1, 1));
  // One zdib is cut in half, one states a width of 0, and the last is plain text under a picture
  // name. In each case the object is still put on the page, without crop keys and without a stored
  // file.
  const std::pair<const char*, std::string> cases[] = {
      {"damaged.zdib", good.substr(0, good.size() / 2)},
      {"bad-size.zdib", Zdib(0, 4, Pixels(4, 4, 0, 0, 1, 1))},
      {"text.png", "this is no picture"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    std::string path = tmp.WriteFile(std::string("pics/") + c.first, c.second);
    // Keeps what is written to stderr about the bad picture out of the test output. googletest
    // allows one stderr capture at a time, so it must be ended below before the next round begins.
    testing::internal::CaptureStderr();
    ObjectImage* image = Zent::AppendForegroundImage(page, path.c_str(), Zent::RectF{0, 0, 10, 10});
    testing::internal::GetCapturedStderr();
    ASSERT_NE(image, nullptr);
    // The page is shared by the cases, so the count grows by one with each.
    EXPECT_EQ(page->GetObjectCount(true), ++n);
    EXPECT_FALSE(HasCrop(image));
    EXPECT_EQ(ExtraInt(image, "Type"), 1);
  }
  // Any stored file is a failure, reported by its name.
  for (const std::string& f : Media()) ADD_FAILURE() << f;
  EXPECT_EQ(CountWithSuffix(Files(tmp.Sub("pics")), ".dib"), 0);
  EXPECT_EQ(Zent::AppendForegroundImage(nullptr, "x.png", Zent::RectF{}), nullptr);
  EXPECT_EQ(Zent::AppendForegroundImage(page, nullptr, Zent::RectF{}), nullptr);
}

}  // namespace
