// The shape table and the shape step, with a renderer of our own in place of
// the Java one (the bridge itself is driven through a real JVM elsewhere): it
// records what the step asks for and answers a bitmap of a chosen size.
#include <base/Bitmap.h>
#include <base/BitmapFactory.h>
#include <base/String.h>
#include <base/System.h>
#include <content/ObjectImage.h>
#include <drawings/ShapePreload.h>
#include <drawings/ShapeStep.h>
#include <gtest/gtest.h>
#include <zent_test/log_capture.h>
#include <zent_test/string_fixture.h>
#include <zent_test/temp_dir.h>

#include <cstring>
#include <string>
#include <vector>

#include "ObjectBaseImpl.h"
#include "ObjectImageImpl.h"

namespace {

using Zent::Bitmap;
using Zent::BitmapFactory;
using Zent::MakeDCTVardoXml;
using Zent::RectF;
using Zent::ShapePreload;

// Opens the base classes' implementation pointers to the tests, which read the stored bundles and
// the image path directly. The pointers belong to the image, so they are good only while the probe
// lives.
class ImageProbe : public Zent::ObjectImage {
 public:
  Zent::ObjectBaseImpl* base() { return baseImpl_; }
  Zent::ObjectImageImpl* image() { return imageImpl_; }
};

// Holds a string object for as long as a lookup needs its address; the bundle calls take a pointer
// to a String, not plain text.
struct Text {
  explicit Text(const char* s) { str.Construct(s); }
  Zent::String str;
};

using zent_test::Utf8;

bool HasInt(const Zent::Bundle& b, const char* key) {
  Text k(key);
  return b.HasExtraDataInt(&k.str);
}
int Int(const Zent::Bundle& b, const char* key) {
  Text k(key);
  // A missing key is reported here, so an expected 0 cannot pass just because the key is absent.
  // It is EXPECT and not ASSERT because the fatal form can only be used in a function returning
  // void.
  EXPECT_TRUE(b.HasExtraDataInt(&k.str)) << key;
  return b.GetInt(&k.str);
}
std::string Str(const Zent::Bundle& b, const char* key) {
  Text k(key);
  return Utf8(b.GetString(&k.str));
}

// What the step asked the renderer for, and what the renderer answers.
struct Render {
  std::string page, stroke, fill;
  float width = 0, left = 0, top = 0, right = 0, bottom = 0;
  // The step sends flips from 0 to 3, so -1 shows that the renderer has not been called since the
  // last reset.
  int flip = -1;
  int calls = 0;
};
// The renderer is passed as a plain function without a context argument, so what it records and
// what it answers have to be globals. They outlive a single test and are reset in SetUp.
Render g_render;
int g_bitmapWidth = 0;  // 0: the renderer answers null
int g_bitmapHeight = 0;

Bitmap* Renderer(const char* page, float w, const char* stroke, const char* fill, float l, float t,
                 float r, float b, int flip) {
  // The right side is built in full before the assignment, so calls still reads the old count and
  // goes up by one, while the other fields are replaced. The strings are copied, so tests can
  // compare them after the step has returned.
  g_render = Render{page, stroke, fill, w, l, t, r, b, flip, g_render.calls + 1};
  // The request is recorded before this return, so a test can check what was asked even when no
  // picture comes back.
  if (g_bitmapWidth < 1) return nullptr;
  std::vector<uint8_t> pixels(static_cast<size_t>(g_bitmapWidth) * g_bitmapHeight * 4, 0x80);
  return BitmapFactory::CreateBitmap(pixels.data(), g_bitmapWidth, g_bitmapHeight,
                                     g_bitmapWidth * 4, Bitmap::FORMAT_32BPP, false);
}

MakeDCTVardoXml::shape Shape(const char* type, int width = 100, int height = 50) {
  // Zeroing the whole record leaves the arrows and the opacity as empty strings and the flips and
  // the rotation at 0. Tests then set just the fields their case is about.
  MakeDCTVardoXml::shape s{};
  std::strcpy(s.type, type);
  s.width = width;
  s.height = height;
  std::strcpy(s.strokecolor, "#112233");
  std::strcpy(s.fillcolor, "#445566");
  s.strokeweight = 15;
  return s;
}

class ShapeStepTest : public testing::Test {
 protected:
  void SetUp() override {
    // Points the SDK's cache at this test's own temporary folder.
    ASSERT_TRUE(Zent::System::SetSDKCacheDirectoryPath(tmp.path().c_str()));
    g_render = Render{};
    // A size of 0 makes the renderer answer null, so a test that wants a picture has to choose a
    // size itself.
    g_bitmapWidth = g_bitmapHeight = 0;
  }
  zent_test::TempDir tmp;
};

TEST(ShapePreloadTest, TableRowsAndEndRow) {
  const std::string prefix = "preload/shape/panel_shape_icon_", suffix = "_normal.html";
  for (int i = 0; i < Zent::kShapePreloadRows; ++i) {
    std::string page = ShapePreload[i].page;
    // The five characters are the code between prefix and suffix, such as 01_01. The check is
    // fatal because the substr calls below rely on the length.
    ASSERT_EQ(page.size(), prefix.size() + 5 + suffix.size()) << i;
    EXPECT_EQ(page.substr(0, prefix.size()), prefix) << i;
    EXPECT_EQ(page.substr(prefix.size() + 5), suffix) << i;
    EXPECT_EQ(std::string(ShapePreload[i].typeId).substr(0, 9), "#_x0000_t") << i;
  }
  // The table holds one row more than kShapePreloadRows says: the end row sits at exactly that
  // index and is marked by NONE in both fields.
  EXPECT_STREQ(ShapePreload[Zent::kShapePreloadRows].typeId, "NONE");
  EXPECT_STREQ(ShapePreload[Zent::kShapePreloadRows].page, "NONE");

  struct Row {
    int row;
    const char* type;
    const char* code;
  };
  // Samples from the table. A type may own several rows: 0 to 2 are all t32, and t3 has both 8 and
  // 11, so a type alone does not fix the page.
  const Row rows[] = {
      {0, "#_x0000_t32", "01_01"},  {1, "#_x0000_t32", "01_02"},  {2, "#_x0000_t32", "01_03"},
      {3, "#_x0000_t202", "02_01"}, {8, "#_x0000_t3", "02_06"},   {11, "#_x0000_t3", "02_09"},
      {27, "#_x0000_t21", "02_25"}, {28, "#_x0000_t13", "03_01"}, {55, "#_x0000_t99", "03_28"},
      {56, "#_x0000_t112", "04_01"}, {65, "#_x0000_t134", "04_10"}, {66, "#_x0000_t71", "05_01"},
      {71, "#_x0000_t326", "05_06"}, {78, "#_x0000_t188", "05_13"}, {79, "#_x0000_t61", "06_01"},
      {81, "#_x0000_t63", "06_03"},
  };
  for (const Row& r : rows) {
    EXPECT_STREQ(ShapePreload[r.row].typeId, r.type) << r.row;
    EXPECT_EQ(std::string(ShapePreload[r.row].page), prefix + r.code + suffix) << r.row;
  }
}

TEST(ShapePreloadTest, LookupFindsTheFirstRowOfAType) {
  struct Case {
    const char* type;
    int row;
  };
  // The whole text has to match: a trailing space, the bare prefix and the longer t320 find
  // nothing. NONE gives -1 although the end row carries that name, so the search must stop before
  // that row.
  const Case cases[] = {
      {"#_x0000_t32", 0}, {"#_x0000_t3", 8},    {"#_x0000_t202", 3}, {"#_x0000_t63", 81},
      {"#_x0000_t75", -1}, {"#_x0000_t", -1},   {"", -1},            {"NONE", -1},
      {"#_x0000_t3 ", -1}, {"#_x0000_t320", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Zent::FindShapePreloadRow(c.type), c.row) << c.type;
  EXPECT_EQ(Zent::FindShapePreloadRow(nullptr), -1);
}

TEST(ShapePreloadTest, RowChoiceForLinesAndOvals) {
  struct Case {
    const char* what;
    const char* type;
    const char* startArrow;
    const char* endArrow;
    int width, height;
    int row;
  };
  // A start arrow wins over an end arrow, so a line with both takes row 2, the same as with a
  // start arrow alone. Block and classic arrows leave the line at row 0. For t3 equal width and
  // height make a circle, and 40 x 41 is already an oval. Other types ignore the arrows and keep
  // their first row.
  const Case cases[] = {
      {"line without arrows", "#_x0000_t32", "", "", 10, 20, 0},
      {"line with an end arrow", "#_x0000_t32", "", "open", 10, 20, 1},
      {"line with a start arrow", "#_x0000_t32", "open", "", 10, 20, 2},
      {"line with both arrows", "#_x0000_t32", "open", "open", 10, 20, 2},
      {"line with other arrow kinds", "#_x0000_t32", "block", "classic", 10, 20, 0},
      {"circle", "#_x0000_t3", "", "", 40, 40, 8},
      {"oval", "#_x0000_t3", "", "", 40, 41, 11},
      {"other shape", "#_x0000_t202", "open", "", 40, 40, 3},
      {"unknown type", "#_x0000_t75", "", "", 40, 40, -1},
  };
  for (const Case& c : cases) {
    MakeDCTVardoXml::shape s = Shape(c.type, c.width, c.height);
    std::strcpy(s.startarrow, c.startArrow);
    std::strcpy(s.endarrow, c.endArrow);
    EXPECT_EQ(Zent::ShapeRowFor(s), c.row) << c.what;
  }
}

TEST(ShapePreloadTest, ColoursSentToTheRenderer) {
  struct Case {
    const char* what;
    const char* strokecolor;
    const char* fillcolor;
    const char* opacity;
    const char* stroke;
    const char* fill;
  };
  // A stroke colour shorter than six characters turns into opaque black, which catches both
  // "black" and the empty string but lets "maroon" through. A fill becomes transparent when its
  // colour is empty or when a given opacity reads as zero; "f" reads as zero too, while .5 and
  // 32768f do not.
  const Case cases[] = {
      {"as stored", "#112233", "#445566", "", "#112233", "#445566"},
      {"a colour name of five characters", "black", "#445566", "", "#FF000000", "#445566"},
      {"a padded short form", "#aabbcc", "#ddeeff", "", "#aabbcc", "#ddeeff"},
      {"six characters are enough", "maroon", "#445566", "", "maroon", "#445566"},
      {"no stroke colour", "", "#445566", "", "#FF000000", "#445566"},
      {"no fill colour", "#112233", "", "", "#112233", "#00FFFFFF"},
      {"opacity 0", "#112233", "#445566", "0", "#112233", "#00FFFFFF"},
      {"opacity 0.0", "#112233", "#445566", "0.0", "#112233", "#00FFFFFF"},
      {"opacity that is no number", "#112233", "#445566", "f", "#112233", "#00FFFFFF"},
      {"opacity one half", "#112233", "#445566", ".5", "#112233", "#445566"},
      {"opacity in the fixed form", "#112233", "#445566", "32768f", "#112233", "#445566"},
      {"at most 15 characters", "#0123456789abcdefXYZ", "#fedcba987654321", "", "#0123456789abcd",
       "#fedcba98765432"},
  };
  for (const Case& c : cases) {
    MakeDCTVardoXml::shape s = Shape("#_x0000_t202");
    std::strcpy(s.strokecolor, c.strokecolor);
    // Clears the default colour set by Shape. strncpy then copies at most one byte less than the
    // field, so the text stays terminated however long the case is.
    std::memset(s.fillcolor, 0, sizeof s.fillcolor);
    std::strncpy(s.fillcolor, c.fillcolor, sizeof s.fillcolor - 1);
    std::strcpy(s.opacity, c.opacity);
    // Fifteen characters and the terminator fill these buffers, which is where the cut in the last
    // case comes from: "#" and 14 more characters remain.
    char stroke[16], fill[16];
    Zent::ShapeStrokeColor(s, stroke);
    Zent::ShapeFillColor(s, fill);
    EXPECT_STREQ(stroke, c.stroke) << c.what;
    EXPECT_STREQ(fill, c.fill) << c.what;
  }
}

TEST_F(ShapeStepTest, LinesAreRenderedFromStartToEndAndCentredOnTheirPicture) {
  struct Case {
    int flipX, flipY;
    RectF sent;  // what the renderer is told, also the Kel start and end
  };
  // For a line the flips are expressed by swapping ends: flipX exchanges left and right, flipY
  // exchanges top and bottom. With both, the line runs from (110, 70) to (10, 20), so left may be
  // greater than right in what is sent.
  const Case cases[] = {
      {0, 0, {10, 20, 110, 70}},
      {0, 1, {10, 70, 110, 20}},
      {1, 0, {110, 20, 10, 70}},
      {1, 1, {110, 70, 10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(2 * c.flipX + c.flipY);
    ImageProbe image;
    ASSERT_TRUE(image.Construct());
    MakeDCTVardoXml::shape s = Shape("#_x0000_t32");
    std::strcpy(s.endarrow, "open");
    s.flipX = static_cast<uint8_t>(c.flipX);
    s.flipY = static_cast<uint8_t>(c.flipY);
    s.rotation = 30;
    // Starts the call count again for each case, so that exactly one call can be expected below.
    g_render = Render{};
    g_bitmapWidth = 120;
    g_bitmapHeight = 64;
    // Passed by pointer and changed by the step: afterwards it holds the swapped ends that were
    // sent to the renderer.
    RectF r{10, 20, 110, 70};
    ASSERT_TRUE(Zent::ApplyShape(&image, s, &r, Renderer));

    EXPECT_EQ(g_render.calls, 1);
    EXPECT_EQ(g_render.page, ShapePreload[Zent::kShapeRowLineEndArrow].page);
    // The swapped ends already carry the flip, so the renderer is told 0; sending the flip as well
    // would turn the line twice. The real flip is kept in flipState further down.
    EXPECT_EQ(g_render.flip, 0);
    EXPECT_FLOAT_EQ(g_render.width, 0.999999f);
    EXPECT_EQ(g_render.stroke, "#112233");
    EXPECT_EQ(g_render.fill, "#445566");
    EXPECT_EQ(g_render.left, c.sent.left);
    EXPECT_EQ(g_render.top, c.sent.top);
    EXPECT_EQ(g_render.right, c.sent.right);
    EXPECT_EQ(g_render.bottom, c.sent.bottom);
    EXPECT_EQ(r.left, c.sent.left);
    EXPECT_EQ(r.bottom, c.sent.bottom);

    // 120 - 100 wide and 64 - 50 high around the line's box.
    RectF placed = image.GetRect();
    // The extra 20 in width and 14 in height are split evenly: 10 - 10 = 0, 110 + 10 = 120, 20 - 7
    // = 13 and 70 + 7 = 77. The result is the same for all four flips, so the placed box is in
    // order even when the ends are swapped.
    EXPECT_FLOAT_EQ(placed.left, 0.0f);
    EXPECT_FLOAT_EQ(placed.right, 120.0f);
    EXPECT_FLOAT_EQ(placed.top, 13.0f);
    EXPECT_FLOAT_EQ(placed.bottom, 77.0f);
    EXPECT_FLOAT_EQ(image.GetRotation(), 30.0f);
    // Fatal, since the path is read on the next line.
    ASSERT_NE(image.image()->imagePath, nullptr);
    EXPECT_NE(Utf8(image.image()->imagePath).find(".kzv"), std::string::npos);

    const Zent::Bundle& extra = image.base()->extraData;
    EXPECT_EQ(Str(extra, "currentPage"), ShapePreload[1].page);
    EXPECT_EQ(Int(extra, "Type"), 7);
    // flipX counts 2 and flipY counts 1, giving 0 to 3.
    EXPECT_EQ(Int(extra, "flipState"), 2 * c.flipX + c.flipY);
    EXPECT_EQ(Int(extra, "shapeType"), 2);
    EXPECT_EQ(Int(extra, "KeepRatio"), 1);
    const Zent::Bundle& kel = image.base()->kelData;
    // The width sent was 0.999999, and 0.999999 * 1500 = 1499.9985, which is cut to 1499 and not
    // rounded to 1500.
    EXPECT_EQ(Int(kel, "strokeWeight"), 1499);
    EXPECT_EQ(Str(kel, "strokeColor"), "#112233");
    EXPECT_EQ(Str(kel, "fillColor"), "#445566");
    EXPECT_EQ(Int(kel, "startX"), static_cast<int>(c.sent.left));
    EXPECT_EQ(Int(kel, "startY"), static_cast<int>(c.sent.top));
    EXPECT_EQ(Int(kel, "endX"), static_cast<int>(c.sent.right));
    EXPECT_EQ(Int(kel, "endY"), static_cast<int>(c.sent.bottom));
  }
}

TEST_F(ShapeStepTest, OtherShapesGrowAroundTheirBoxAndKeepTheirFlip) {
  struct Case {
    const char* what;
    const char* type;
    int width, height;  // of the style box
    RectF in;
    double fraction;
    int row;
  };
  // A circle grows by 0.4 of its size on each side: 40 * 0.4 = 16, so 100..140 becomes 84..156.
  // The oval and the text box grow by 0.205: 40 * 0.205 = 8.2 gives 91.8..148.2 across, and 30 *
  // 0.205 = 6.15 gives 93.85..136.15 down.
  const Case cases[] = {
      {"circle", "#_x0000_t3", 40, 40, {100, 100, 140, 140}, 0.4, 8},
      {"oval", "#_x0000_t3", 40, 30, {100, 100, 140, 130}, 0.205, 11},
      {"text box with a frame", "#_x0000_t202", 40, 30, {100, 100, 140, 130}, 0.205, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageProbe image;
    ASSERT_TRUE(image.Construct());
    // The row is chosen from this width and height and not from the rectangle, so the two have to
    // agree in each case for the circle to be a circle.
    MakeDCTVardoXml::shape s = Shape(c.type, c.width, c.height);
    s.flipX = 1;
    s.rotation = -15;
    // Far smaller than the box, so a picture placed by its own size, as is done for lines, would
    // show in the checks below.
    g_bitmapWidth = 7;
    g_bitmapHeight = 5;
    RectF r = c.in;
    ASSERT_TRUE(Zent::ApplyShape(&image, s, &r, Renderer));
    // Worked out in double and narrowed to float once, at the end. The edges are compared exactly
    // below, so rounding at another step could make them differ in the last bit.
    double dx = (c.in.right - c.in.left) * c.fraction, dy = (c.in.bottom - c.in.top) * c.fraction;
    RectF grown{static_cast<float>(c.in.left - dx), static_cast<float>(c.in.top - dy),
                static_cast<float>(c.in.right + dx), static_cast<float>(c.in.bottom + dy)};
    EXPECT_EQ(g_render.page, ShapePreload[c.row].page);
    // Here the box keeps its orientation and the flip goes to the renderer: flipX alone is 2.
    EXPECT_EQ(g_render.flip, 2);
    EXPECT_EQ(g_render.left, grown.left);
    EXPECT_EQ(g_render.top, grown.top);
    EXPECT_EQ(g_render.right, grown.right);
    EXPECT_EQ(g_render.bottom, grown.bottom);
    EXPECT_EQ(r.left, grown.left);
    EXPECT_EQ(r.bottom, grown.bottom);
    // The picture fills the grown box whatever its own size.
    RectF placed = image.GetRect();
    EXPECT_FLOAT_EQ(placed.left, grown.left);
    EXPECT_FLOAT_EQ(placed.bottom, grown.bottom);
    EXPECT_FLOAT_EQ(image.GetRotation(), -15.0f);
    EXPECT_NE(image.image()->imagePath, nullptr);
    const Zent::Bundle& extra = image.base()->extraData;
    EXPECT_EQ(Str(extra, "currentPage"), ShapePreload[c.row].page);
    EXPECT_EQ(Int(extra, "flipState"), 2);
    EXPECT_EQ(Int(extra, "shapeType"), 1);
    EXPECT_EQ(Int(extra, "KeepRatio"), 0);
    const Zent::Bundle& kel = image.base()->kelData;
    // The stored ends are whole numbers cut from the grown box, so 91.8 is kept as 91.
    EXPECT_EQ(Int(kel, "startX"), static_cast<int>(grown.left));
    EXPECT_EQ(Int(kel, "startY"), static_cast<int>(grown.top));
    EXPECT_EQ(Int(kel, "endX"), static_cast<int>(grown.right));
    EXPECT_EQ(Int(kel, "endY"), static_cast<int>(grown.bottom));
  }
}

TEST_F(ShapeStepTest, WithoutAPictureTheShapeKeepsItsDataButNoImage) {
  {
    ImageProbe image;
    ASSERT_TRUE(image.Construct());
    MakeDCTVardoXml::shape s = Shape("#_x0000_t32");
    RectF r{0, 0, 50, 60};
    // SetUp left the bitmap size at 0, so the renderer answers null. The step still returns true:
    // a missing picture is not a failure, and the type and the ends are stored all the same.
    ASSERT_TRUE(Zent::ApplyShape(&image, s, &r, Renderer));
    EXPECT_EQ(g_render.calls, 1);
    EXPECT_EQ(image.image()->imagePath, nullptr);
    const Zent::Bundle& extra = image.base()->extraData;
    EXPECT_EQ(Int(extra, "Type"), 7);
    // A line tells its kind only with its picture.
    EXPECT_FALSE(HasInt(extra, "shapeType"));
    EXPECT_FALSE(HasInt(extra, "KeepRatio"));
    EXPECT_EQ(Int(image.base()->kelData, "endY"), 60);
  }
  {
    ImageProbe image;
    ASSERT_TRUE(image.Construct());
    MakeDCTVardoXml::shape s = Shape("#_x0000_t202");
    RectF r{0, 0, 100, 100};
    ASSERT_TRUE(Zent::ApplyShape(&image, s, &r, Renderer));
    EXPECT_EQ(image.image()->imagePath, nullptr);
    // Unlike a line, another shape gets its kind and KeepRatio even when no picture came back.
    EXPECT_EQ(Int(image.base()->extraData, "shapeType"), 1);
    EXPECT_EQ(Int(image.base()->extraData, "KeepRatio"), 0);
    // The grown edge is -20.5, and the cast cuts toward zero; rounding down would give -21.
    EXPECT_EQ(Int(image.base()->kelData, "startX"), -20);  // 100 x 0.205, truncated
  }
}

TEST_F(ShapeStepTest, UnknownTypesGetNothing) {
  zent_test::LogCapture log;
  ImageProbe image;
  ASSERT_TRUE(image.Construct());
  MakeDCTVardoXml::shape s = Shape("#_x0000_t999");
  // A picture would be available here, so the refusal comes from the type alone.
  g_bitmapWidth = g_bitmapHeight = 4;
  RectF r{1, 2, 3, 4};
  EXPECT_FALSE(Zent::ApplyShape(&image, s, &r, Renderer));
  // The type is looked up before anything is drawn or stored: no call, both bundles empty and the
  // rectangle as it was passed in.
  EXPECT_EQ(g_render.calls, 0);
  EXPECT_TRUE(image.base()->extraData.IsEmpty());
  EXPECT_TRUE(image.base()->kelData.IsEmpty());
  EXPECT_EQ(r.right, 3.0f);
  EXPECT_TRUE(log.Has("MakeNoteDoc::SetImageObject UNKNOWN SHAPE OBJECT"));
}

TEST_F(ShapeStepTest, StrokeWeightInThousandthsOfOneAndAHalfPixels) {
  struct Case {
    int twips;
    int weight;
  };
  // Each value falls just short of the round number, as 30 twips give 2999.997 and so 2999. The
  // cut goes toward zero, so -15 gives -1499 and not -1500, and a negative weight is stored as it
  // is. No picture is answered here, so the weight does not depend on one.
  const Case cases[] = {{15, 1499}, {0, 0}, {30, 2999}, {-15, -1499}};
  for (const Case& c : cases) {
    ImageProbe image;
    ASSERT_TRUE(image.Construct());
    MakeDCTVardoXml::shape s = Shape("#_x0000_t202");
    s.strokeweight = c.twips;
    RectF r{0, 0, 10, 10};
    ASSERT_TRUE(Zent::ApplyShape(&image, s, &r, Renderer));
    EXPECT_EQ(Int(image.base()->kelData, "strokeWeight"), c.weight) << c.twips;
  }
}

}  // namespace
