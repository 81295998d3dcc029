// Handwriting, foreground pictures and shapes through the whole road: a KAV
// note made here is converted by the library the JVM loads (a JVM started by
// the test, with -Xcheck:jni, one per test process), and the VEM file is read
// back by the engine, object by object. The shape renderer is the project's
// Java stand-in, drawing, answering null, throwing, giving an RGB_565 bitmap,
// or missing from the class path.
#include <base/Bitmap.h>
#include <base/BitmapFactory.h>
#include <base/String.h>
#include <base/System.h>
#include <content/ObjectImage.h>
#include <content/ObjectStroke.h>
#include <gtest/gtest.h>
#include <jni.h>
#include <sys/stat.h>
#include <zent_test/jvm_fixture.h>
#include <zent_test/temp_dir.h>
#include <zent_test/zdib_fixture.h>
#include <zlib.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ObjectBaseImpl.h"
#include "ObjectImageImpl.h"
#include "VemReader.h"
#include "kav_fixture.h"

// The sanitizer settings a JVM needs come from zent_test's jvm_sanitizer_options.cpp.

namespace {

using Zent::Bitmap;
using Zent::BitmapFactory;

// ---- The note ----

constexpr int kOffsetY = 146;  // an A4 legacy page on a 1440 x 2560 target

// One shape of the note with what the converter should make of it. The fields up to strokeweight
// go into the XML through ShapeObject; row, strokeSent and fillSent are only compared with the
// result.
struct ShapeCase {
  const char* what;
  const char* type;
  int marginLeft, marginTop, width, height;
  const char* style;      // more style properties ("flipX;")
  const char* inner;      // "v:stroke" and the like
  const char* attrs;      // strokecolor, fillcolor, ...
  int strokeweight;       // twips
  int row;                // of the shape table; -1 unknown
  const char* strokeSent;
  const char* fillSent;
};

// The order counts: a shape's index gives its place on the page, and the picture test picks the
// circle, oval and flipped box as 5, 6 and 7. Hex colours are expected back as written, the name
// "black" as #FF000000, and a missing fill or one of opacity 0 as #00FFFFFF.
const ShapeCase kShapes[] = {
    {"line", "#_x0000_t32", 30, 40, 90, 60, "", "", "strokecolor=\"#123456\"", 20, 0, "#123456",
     "#00FFFFFF"},
    {"line with an end arrow", "#_x0000_t32", 30, 120, 200, 30, "",
     "<v:stroke endarrow=\"open\"/>", "strokecolor=\"#c00000\"", 40, 1, "#c00000", "#00FFFFFF"},
    {"flipped line with a start arrow", "#_x0000_t32", 250, 40, 120, 80, "flipX;",
     "<v:stroke startarrow=\"open\"/>", "strokecolor=\"black\"", 15, 2, "#FF000000", "#00FFFFFF"},
    {"line flipped vertically", "#_x0000_t32", 250, 140, 100, 50, "flipY;", "",
     "strokecolor=\"#0000ff\"", 30, 0, "#0000ff", "#00FFFFFF"},
    {"line flipped both ways", "#_x0000_t32", 250, 220, 60, 90, "flipX;flipY;",
     "<v:stroke endarrow=\"open\"/>", "strokecolor=\"#00aa00\"", 30, 1, "#00aa00", "#00FFFFFF"},
    {"circle", "#_x0000_t3", 40, 300, 80, 80, "", "", "strokecolor=\"#000000\" fillcolor=\"#ff8800\"",
     20, 8, "#000000", "#ff8800"},
    {"oval", "#_x0000_t3", 160, 300, 100, 50, "", "<v:fill opacity=\"0\"/>",
     "strokecolor=\"#336699\" fillcolor=\"#00ff00\"", 20, 11, "#336699", "#00FFFFFF"},
    {"flipped box", "#_x0000_t7", 300, 300, 90, 60, "flipY;", "",
     "strokecolor=\"black\" fillcolor=\"#0000ff\"", 15, 4, "#FF000000", "#0000ff"},
    {"unknown type", "#_x0000_t999", 40, 420, 50, 50, "", "", "strokecolor=\"#111111\"", 15, -1,
     "", ""},
};
constexpr int kShapeCount = sizeof kShapes / sizeof kShapes[0];
constexpr int kRendered = kShapeCount - 1;  // the unknown type asks for nothing

// One handwriting stroke. Its alpha is written apart from the colour and is expected to replace
// the colour's top byte.
struct StrokeCase {
  int type;
  unsigned long color;
  int alpha;
  int width;
  const char* penTail;  // after the package; null: none; "Eraser" stands alone
};
// The third colour has a top byte of zero beside alpha 128, which shows that the alpha attribute
// decides: 0x00708090 must come back as 0x80708090. The last type, 7, is expected to have no pen
// name at all.
const StrokeCase kStrokes[] = {
    {0, 0xFF102030ul, 255, 3, ".pen.preload.InkPen"},
    {1, 0xFF405060ul, 200, 8, ".pen.preload.Brush"},
    {2, 0x00708090ul, 128, 2, ".pen.preload.Pencil"},
    {3, 0xFFFFFF00ul, 128, 20, ".pen.preload.Marker"},
    {4, 0xFF000000ul, 255, 30, "Eraser"},
    {5, 0xFF000000ul, 90, 6, ".pen.preload.ChineseBrush"},
    {7, 0xFF0000FFul, 255, 4, nullptr},
};
constexpr int kStrokeCount = sizeof kStrokes / sizeof kStrokes[0];

using zent_test::Le32;
using zent_test::Zdib;

// w x h premultiplied pixels, transparent (all zero) outside the block.
std::vector<uint8_t> Sticker(int w, int h, int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4, 0);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Red and green follow the column and row, so shifted or swapped pixels show up. With alpha
      // 255, premultiplied and plain values are the same, and the fixed 0x80 keeps a visible pixel
      // from being all zero. Both block corners are inclusive: x from 3 to 20 is 18 columns.
      uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 4];
      px[0] = static_cast<uint8_t>(x * 9);
      px[1] = static_cast<uint8_t>(y * 7);
      px[2] = 0x80;
      px[3] = 0xFF;
    }
  }
  return p;
}


std::string Png(const zent_test::TempDir& tmp, int w, int h, const std::vector<uint8_t>& pixels) {
  // CreateBitmap gets a writable buffer of its own, which stays alive until the bitmap is
  // destroyed below. The picture takes a detour through a file in tmp, and its encoded bytes
  // become the archive entry.
  std::vector<uint8_t> copy = pixels;
  Bitmap* b = BitmapFactory::CreateBitmap(copy.data(), w, h, w * 4, Bitmap::FORMAT_32BPP, false);
  Zent::String path;
  path.Construct(tmp.Sub("fixture-fg.png").c_str());
  EXPECT_TRUE(BitmapFactory::SaveBitmap(b, &path, 100));
  BitmapFactory::DestroyBitmap(b);
  return zent_test::ReadFile(tmp.Sub("fixture-fg.png"));
}

std::string ShapeObject(const ShapeCase& s) {
  char style[256];
  // Positions are in points. Further properties such as "flipX;" follow directly, so each must
  // bring its own semicolon.
  std::snprintf(style, sizeof style,
                "position:absolute;margin-left:%dpt;margin-top:%dpt;width:%dpt;height:%dpt;%s",
                s.marginLeft, s.marginTop, s.width, s.height, s.style);
  return std::string("<vd:VardoObj vd:type=\"0\"><v:shape type=\"") + s.type + "\" style=\"" +
         style + "\" strokeweight=\"" + std::to_string(s.strokeweight) + "\" " + s.attrs + ">" +
         s.inner + "</v:shape></vd:VardoObj>";
}

// The box of 100, 500, 60 and 40 points is repeated in ExpectForegrounds, and the two must change
// together. The rId is resolved through the relationships entry in MakeNote.
std::string Foreground(const char* rId) {
  return std::string("<vd:VardoObj vd:type=\"0\" vd:insertimagetype=\"2\"><v:shape type=\"#_x0000_t75\" "
                     "style=\"position:absolute;margin-left:100pt;margin-top:500pt;width:60pt;"
                     "height:40pt;\"><v:imagedata r:id=\"") +
         rId + "\"/></v:shape></vd:VardoObj>";
}

// 11906 x 16838 twips is an A4 page, the size kOffsetY is meant for.
std::string PageXml(const std::string& inner) {
  return "<vd:page><vd:pagePr vd:masterPgFlag=\"0\"/><vd:pgSz vd:w=\"11906\" vd:h=\"16838\"/>" +
         inner + "</vd:page>";
}

// Sticker sizes and visible blocks.
constexpr int kZdibW = 30, kZdibH = 20;
// Both pictures are wider than high and differ in size, so swapped sides or mixed-up pictures fail
// the comparison.
constexpr int kPngW = 16, kPngH = 12;

std::string StrokeFile() {
  std::string xml = "<?xml version=\"1.0\"?><drawing>";
  for (int i = 0; i < kStrokeCount; ++i) {
    const StrokeCase& s = kStrokes[i];
    xml += "<stroke type=\"" + std::to_string(s.type) + "\" color=\"" + std::to_string(s.color) +
           "\" alpha=\"" + std::to_string(s.alpha) + "\" width=\"" + std::to_string(s.width) +
           "\" meta_state=\"0\">";
    // Each stroke has two points whose values depend on the stroke and the point. For i = 2 and k
    // = 1 they are x 55, y 37.5, pressure 0.4 and time 3016. ExpectStrokes works the same formulas
    // out again.
    for (int k = 0; k < 2; ++k) {
      xml += "<event x=\"" + std::to_string(10 + i * 20 + k * 5) + "\" y=\"" +
             std::to_string(30 + k * 7) + ".5\" pressure=\"0." + std::to_string(k + 3) +
             "\" event_time=\"" + std::to_string(1000 * (i + 1) + k * 16) + "\"/>";
    }
    xml += "</stroke>";
  }
  return xml + "</drawing>";
}

// The first page carries the strokes, all shapes and one foreground; the other three have a
// foreground each. The strokes come first in the XML, yet they are expected after the shapes on
// the converted page.
std::string MakeNote(const zent_test::TempDir& tmp) {
  std::string shapes;
  for (const ShapeCase& s : kShapes) shapes += ShapeObject(s);
  std::string pages = PageXml("<vd:DrawHistory r:id=\"rId1\"/>" + shapes + Foreground("rId2")) +
                      PageXml(Foreground("rId3")) + PageXml(Foreground("rId4")) +
                      PageXml(Foreground("rId5"));
  std::string damaged = Zdib(kZdibW, kZdibH, Sticker(kZdibW, kZdibH, 3, 2, 20, 15));
  // Half a file cuts the compressed stream off before its end, so inflating it must fail and the
  // foreground must stay without a picture.
  damaged.resize(damaged.size() / 2);
  // The two unusable pictures fail at different points: damaged.zdib cannot be inflated fully,
  // while empty.zdib holds a whole stream whose header announces width 0. The relationship ids
  // here must match those used in the pages above.
  legacy_test::Entries entries = {
      {"vardo/vardo.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><vd:document><vd:body>" + pages +
                              "</vd:body></vd:document>"},
      {"vardo/_rels/vardo.xml.rels",
       "<?xml version=\"1.0\"?><Relationships>"
       "<Relationship Id=\"rId1\" Target=\"drawingdata1\"/>"
       "<Relationship Id=\"rId2\" Target=\"media/fg1.zdib\"/>"
       "<Relationship Id=\"rId3\" Target=\"media/fg2.png\"/>"
       "<Relationship Id=\"rId4\" Target=\"media/damaged.zdib\"/>"
       "<Relationship Id=\"rId5\" Target=\"media/empty.zdib\"/>"
       "</Relationships>"},
      {"vardo/font.xml", "<?xml version=\"1.0\"?><vd:fonts><vd:font vd:name=\"Sans\"/></vd:fonts>"},
      {"vardo/settings.xml",
       "<?xml version=\"1.0\"?><vd:settings><vd:pageFavorite vd:val=\"0\"/></vd:settings>"},
      {"vardo/styles.xml",
       "<?xml version=\"1.0\"?><vd:styles><vd:style><vd:rPr><vd:sz vd:val=\"20\"/></vd:rPr>"
       "</vd:style></vd:styles>"},
      {"vardo/drawingdata1", StrokeFile()},
      {"vardo/media/fg1.zdib", Zdib(kZdibW, kZdibH, Sticker(kZdibW, kZdibH, 3, 2, 20, 15))},
      {"vardo/media/fg2.png", Png(tmp, kPngW, kPngH, Sticker(kPngW, kPngH, 1, 4, 9, 10))},
      {"vardo/media/damaged.zdib", damaged},
      {"vardo/media/empty.zdib", Zdib(0, kZdibH, Sticker(kZdibW, kZdibH, 3, 2, 20, 15))},
  };
  return legacy_test::MakeKav(tmp, "drawings.kav", entries);
}

// ---- The JVM ----

using zent_test::JvmOutput;
using Jvm = zent_test::TestJvm;

Jvm StartJvm(bool withShapeClass, const std::string& mode) {
  std::string cp = std::string("-Djava.class.path=") + ZENT_CONVERTER_JAR ":" ZENT_STUBS_JAR;
  // Without this jar the renderer class cannot be found at run time, which is what the
  // RendererMissing test needs.
  if (withShapeClass) cp += std::string(":") + ZENT_SHAPE_JAR;
  return zent_test::StartTestJvm({cp, std::string("-Djava.library.path=") + ZENT_LIBRARY_DIR,
                                  "-Dzent.testshape.mode=" + mode});
}

// Starts the engine in the library and converts the KAV file; the VEM path
// answered, or "" for null.
std::string Convert(JNIEnv* env, const zent_test::TempDir& tmp, const std::string& kav,
                    jobject context) {
  jclass cls = env->FindClass("zent/convert/KAVToVEMConverter");
  EXPECT_NE(cls, nullptr);
  if (!cls) return "";
  // The signature has to match the Java declaration exactly, or the lookup gives null and leaves
  // an exception pending. The three ints are filled below with width 1440, height 2560 and 100.
  jmethodID init = env->GetStaticMethodID(cls, "native_initSdk", "(Ljava/lang/String;III)Z");
  jmethodID convert = env->GetStaticMethodID(
      cls, "native_getNoteDoc",
      "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
      "Landroid/content/Context;II)Ljava/lang/String;");
  EXPECT_TRUE(init && convert);
  jstring app = env->NewStringUTF(tmp.Sub("app").c_str());
  ::mkdir(tmp.Sub("app").c_str(), 0700);
  ::mkdir(tmp.Sub("work").c_str(), 0700);
  // The engine is set up before the conversion, with the same 1440 x 2560 that native_getNoteDoc
  // is given.
  EXPECT_TRUE(env->CallStaticBooleanMethod(cls, init, app, 1440, 2560, 100));
  // Most JNI functions may not be called while an exception is pending, so this is checked before
  // the next strings are made.
  EXPECT_FALSE(env->ExceptionCheck());
  jstring jkav = env->NewStringUTF(kav.c_str());
  jstring jvem = env->NewStringUTF(tmp.Sub("drawings.vem").c_str());
  jstring jwork = env->NewStringUTF(tmp.Sub("work").c_str());
  auto written = static_cast<jstring>(env->CallStaticObjectMethod(
      cls, convert, jkav, jvem, jwork, static_cast<jstring>(nullptr), context, 1440, 2560));
  EXPECT_FALSE(env->ExceptionCheck());
  std::string out;
  if (written) {
    const char* c = env->GetStringUTFChars(written, nullptr);
    // The text is copied into out before the JVM's characters are released.
    out = c;
    env->ReleaseStringUTFChars(written, c);
    env->DeleteLocalRef(written);
  }
  // This thread calls in from native code, so no return to Java frees its local references; they
  // last until they are deleted by hand.
  for (jobject r : {static_cast<jobject>(app), static_cast<jobject>(jkav),
                    static_cast<jobject>(jvem), static_cast<jobject>(jwork),
                    static_cast<jobject>(cls)}) {
    env->DeleteLocalRef(r);
  }
  return out;
}

// ---- Reading back ----

// Reach the state of loaded objects through copies (the copy of an image
// shares the note's picture file while the page is loaded).
class ImageProbe : public Zent::ObjectImage {
 public:
  // baseImpl_ can be reached only through the derived type, so the loaded object is copied into a
  // probe instead of being read directly.
  Zent::ObjectBaseImpl* base() { return baseImpl_; }
  Zent::ObjectImageImpl* image() { return imageImpl_; }
};
class StrokeProbe : public Zent::ObjectStroke {
 public:
  Zent::ObjectBaseImpl* base() { return baseImpl_; }
};

std::string Utf8(const Zent::String* s) {
  if (!s) return "";
  // The buffer is filled with zeros and has one byte more than GetUTF8Size, which leaves a
  // terminator for the conversion to std::string. Null and empty text both give "", so callers to
  // whom the difference matters test the pointer first.
  std::vector<char> b(static_cast<size_t>(s->GetUTF8Size()) + 1, '\0');
  s->GetUTF8(b.data(), static_cast<int>(b.size()));
  return b.data();
}

struct Picture {
  std::string extension;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // rows of width x 4
};

// A plain copy of what one object holds, taken while its page is loaded and compared after the
// reading is over. A key missing from the object is missing from the maps too, so absent and zero
// stay distinct.
struct Seen {
  int type = 0;
  Zent::RectF rect{};
  float rotation = 0;
  std::map<std::string, int> extraInts, kelInts;
  std::map<std::string, std::string> extraStrings, kelStrings;
  bool hasPicture = false;
  Picture picture;
  // Strokes.
  unsigned long color = 0;
  float penSize = 0;
  bool hasPenName = false;
  std::string penName;
  std::vector<Zent::PointF> points;
  std::vector<float> pressures;
  std::vector<int> times;
  bool replayOnly = false, visible = true, selectable = true, recorded = false;
};

// Only the keys listed here are looked up. An empty extraInts therefore means that none of these
// is set, not that the object has no extra data.
const char* const kExtraIntKeys[] = {"Type", "flipState", "shapeType", "KeepRatio",
                                     "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_L",
                                     "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_T",
                                     "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_R",
                                     "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_B"};
const char* const kKelIntKeys[] = {"strokeWeight", "startX", "startY", "endX", "endY"};
const char* const kKelStringKeys[] = {"strokeColor", "fillColor"};

void TakeBundles(const Zent::ObjectBaseImpl* impl, Seen* out) {
  for (const char* key : kExtraIntKeys) {
    Zent::String k;
    k.Construct(key);
    // Asking first keeps a missing key out of the map, so that the expectations can use count for
    // absence, and at throws for a key that should be there.
    if (impl->extraData.HasExtraDataInt(&k)) out->extraInts[key] = impl->extraData.GetInt(&k);
  }
  Zent::String page;
  page.Construct("currentPage");
  if (impl->extraData.HasExtraDataString(&page)) {
    out->extraStrings["currentPage"] = Utf8(impl->extraData.GetString(&page));
  }
  for (const char* key : kKelIntKeys) {
    Zent::String k;
    k.Construct(key);
    if (impl->kelData.HasExtraDataInt(&k)) out->kelInts[key] = impl->kelData.GetInt(&k);
  }
  for (const char* key : kKelStringKeys) {
    Zent::String k;
    k.Construct(key);
    if (impl->kelData.HasExtraDataString(&k)) out->kelStrings[key] = Utf8(impl->kelData.GetString(&k));
  }
}

// Copies type, box, flags and the type's own data into a Seen. Images are decoded down to their
// pixels; for strokes the points, pressures and times are gathered in step, index by index.
Seen Look(Zent::ObjectBase* object) {
  Seen out;
  out.type = object->GetType();
  out.rect = object->GetRect();
  out.rotation = object->GetRotation();
  out.recorded = object->IsRecorded();
  if (out.type == Zent::ObjectBase::TYPE_IMAGE) {
    ImageProbe probe;
    EXPECT_TRUE(probe.Construct());
    EXPECT_TRUE(probe.Copy(object));
    TakeBundles(probe.base(), &out);
    if (const Zent::String* path = probe.image()->imagePath) {
      out.hasPicture = true;
      std::string p = Utf8(path);
      // Text after the last dot: "a/b.kzv" gives "kzv". Without a dot, rfind's npos plus one wraps
      // to 0 and the whole path is kept.
      out.picture.extension = p.substr(p.rfind('.') + 1);
      Bitmap* b = BitmapFactory::CreateBitmap(path);
      EXPECT_NE(b, nullptr) << p;
      if (b) {
        out.picture.width = b->GetWidth();
        out.picture.height = b->GetHeight();
        // A bitmap row can be longer than its pixels, so each row is found by GetRowBytes but only
        // width x 4 bytes are kept. That makes the result comparable with Sticker.
        for (int y = 0; y < b->GetHeight(); ++y) {
          const uint8_t* row = b->GetBuffer() + static_cast<size_t>(y) * b->GetRowBytes();
          out.picture.pixels.insert(out.picture.pixels.end(), row, row + b->GetWidth() * 4);
        }
        BitmapFactory::DestroyBitmap(b);
      }
    }
  } else if (out.type == Zent::ObjectBase::TYPE_STROKE) {
    auto* stroke = static_cast<Zent::ObjectStroke*>(object);
    out.color = stroke->GetColor();
    out.penSize = stroke->GetPenSize();
    if (const Zent::String* pen = stroke->GetPenName()) {
      out.hasPenName = true;
      out.penName = Utf8(pen);
    }
    for (int i = 0; i < stroke->GetPointCount(); ++i) {
      out.points.push_back(stroke->GetPoint()[i]);
      out.pressures.push_back(stroke->GetPressure()[i]);
      out.times.push_back(stroke->GetTimeStamp()[i]);
    }
    out.replayOnly = stroke->IsReplayOnlyEnabled();
    out.visible = stroke->IsVisible();
    StrokeProbe probe;
    EXPECT_TRUE(probe.Construct());
    EXPECT_TRUE(probe.Copy(object));
    // This flag is read from the copy's base state, unlike the others, which have getters on the
    // stroke.
    out.selectable = probe.base()->selectable;
  }
  return out;
}

// Every top-level object of every page, as the engine reads the note.
std::vector<std::vector<Seen>> ReadNote(const zent_test::TempDir& tmp, const std::string& vem) {
  std::vector<std::vector<Seen>> pages;
  vem::Note note;
  std::string error;
  bool ok = vem::Read(vem, nullptr, tmp.Sub("read"), &note, &error,
                      [&](int page, Zent::ObjectBase* object) {
                        // Page numbers start at 0. A page without objects gets an empty list only
                        // when a later page has some, so an empty last page would not be counted.
                        if (static_cast<size_t>(page) >= pages.size()) pages.resize(page + 1);
                        pages[page].push_back(Look(object));
                      });
  EXPECT_TRUE(ok) << error;
  return pages;
}

// ---- Expectations ----

// The builder's style box in pixels of the new page.
Zent::RectF BoxPx(int marginLeft, int marginTop, int width, int height) {
  // Points become pixels at 96 to 72. The line at left 30 and top 40, 90 wide and 60 high, gives
  // left 40, top 199.33, right 160 and bottom 279.33, with kOffsetY added to the vertical values.
  // The right edge is scaled from the sum 30 + 90, so it is rounded once.
  auto px = [](long long v) { return static_cast<float>(static_cast<float>(v) * 1.3333333); };
  return Zent::RectF{px(marginLeft), px(marginTop) + kOffsetY, px(marginLeft + width),
                     px(marginTop + height) + kOffsetY};
}

// Knows only the rows used in kShapes. A case with another row needs its code added here, or the
// expected path contains "?".
std::string PagePath(int row) {
  const char* code = row == 0 ? "01_01" : row == 1 ? "01_02" : row == 2 ? "01_03"
                   : row == 4 ? "02_02" : row == 8 ? "02_06" : row == 11 ? "02_09" : "?";
  return std::string("preload/shape/panel_shape_icon_") + code + "_normal.html";
}

bool IsLine(int row) { return row >= 0 && row <= 2; }

int Trunc(float v) { return static_cast<int>(v); }

// The rectangle the shape step renders: swapped for lines, grown otherwise.
Zent::RectF Rendered(const ShapeCase& s) {
  Zent::RectF r = BoxPx(s.marginLeft, s.marginTop, s.width, s.height);
  int flip = (std::strstr(s.style, "flipX") ? 2 : 0) + (std::strstr(s.style, "flipY") ? 1 : 0);
  // A flipped line keeps its direction by trading edges, so left may be greater than right. The
  // one from 250 to 370 points with flipX starts at x 493 and ends at 333. Other shapes keep their
  // edges in order even when flipped.
  if (IsLine(s.row)) {
    if (flip & 1) std::swap(r.top, r.bottom);
    if (flip & 2) std::swap(r.left, r.right);
    return r;
  }
  // The growth applies on each side, so the centre stays put. The circle, 106.67 pixels wide,
  // gains 42.67 left and right and becomes 192; the flipped box, 120 wide, gains 24.6 twice and
  // becomes 169.2.
  double f = s.row == 8 ? 0.4 : 0.205;
  double dx = (static_cast<double>(r.right) - r.left) * f, dy = (static_cast<double>(r.bottom) - r.top) * f;
  return Zent::RectF{static_cast<float>(r.left - dx), static_cast<float>(r.top - dy),
                     static_cast<float>(r.right + dx), static_cast<float>(r.bottom + dy)};
}

// Horizontal flip counts 2 and vertical flip 1, so a shape flipped both ways gives 3. This is the
// value expected under "flipState".
int FlipOf(const ShapeCase& s) {
  return (std::strstr(s.style, "flipX") ? 2 : 0) + (std::strstr(s.style, "flipY") ? 1 : 0);
}

// What every rendering mode shares: the data of each shape, picture or not.
void ExpectShapeData(const std::vector<Seen>& page, bool pictures) {
  for (int i = 0; i < kShapeCount; ++i) {
    const ShapeCase& s = kShapes[i];
    SCOPED_TRACE(s.what);
    const Seen& o = page[1 + i];  // after the main text
    EXPECT_EQ(o.type, Zent::ObjectBase::TYPE_IMAGE);
    // An unknown type still leaves an image object on the page, which keeps the indexes of what
    // follows, but it carries no shape data.
    if (s.row < 0) {
      EXPECT_TRUE(o.extraInts.empty());
      EXPECT_TRUE(o.kelInts.empty());
      EXPECT_FALSE(o.hasPicture);
      continue;
    }
    EXPECT_EQ(o.extraStrings.at("currentPage"), PagePath(s.row));
    EXPECT_EQ(o.extraInts.at("Type"), 7);
    EXPECT_EQ(o.extraInts.at("flipState"), FlipOf(s));
    // Twips become pixels and then thousandths at one and a half times the width, cut off rather
    // than rounded. A weight of 20 gives 1.333332 pixels and 1999, not 2000, so the factor must
    // keep exactly these digits.
    float w = static_cast<float>(s.strokeweight * 0.0666666);
    EXPECT_EQ(o.kelInts.at("strokeWeight"), static_cast<int>(static_cast<double>(w) * 1.5 * 1000));
    EXPECT_EQ(o.kelStrings.at("strokeColor"), s.strokeSent);
    EXPECT_EQ(o.kelStrings.at("fillColor"), s.fillSent);
    Zent::RectF r = Rendered(s);
    EXPECT_EQ(o.kelInts.at("startX"), Trunc(r.left));
    EXPECT_EQ(o.kelInts.at("startY"), Trunc(r.top));
    EXPECT_EQ(o.kelInts.at("endX"), Trunc(r.right));
    EXPECT_EQ(o.kelInts.at("endY"), Trunc(r.bottom));
    EXPECT_EQ(o.hasPicture, pictures);
    // Lines get shapeType and KeepRatio only along with a picture, whereas the other shapes have
    // both even when rendering failed.
    if (IsLine(s.row)) {
      EXPECT_EQ(o.extraInts.count("shapeType"), pictures ? 1u : 0u);
      EXPECT_EQ(o.extraInts.count("KeepRatio"), pictures ? 1u : 0u);
      if (pictures) {
        EXPECT_EQ(o.extraInts.at("shapeType"), 2);
        EXPECT_EQ(o.extraInts.at("KeepRatio"), 1);
      }
    } else {
      EXPECT_EQ(o.extraInts.at("shapeType"), 1);
      EXPECT_EQ(o.extraInts.at("KeepRatio"), 0);
    }
  }
}

void ExpectStrokes(const std::vector<Seen>& page) {
  const std::string package = Zent::kStrokePenPackage;
  for (int i = 0; i < kStrokeCount; ++i) {
    const StrokeCase& s = kStrokes[i];
    SCOPED_TRACE("stroke of type " + std::to_string(s.type));
    // Strokes follow the main text and all shapes, the unknown one included.
    const Seen& o = page[1 + kShapeCount + i];
    // The ASSERT leaves only this helper, not the calling test, and keeps the stroke fields of
    // another kind of object from being compared.
    ASSERT_EQ(o.type, Zent::ObjectBase::TYPE_STROKE);
    // The low 24 bits come from the colour and the top byte from alpha: 0xFFFFFF00 with alpha 128
    // gives 0x80FFFF00.
    EXPECT_EQ(o.color, (s.color & 0xFFFFFFul) | (static_cast<unsigned long>(s.alpha) << 24));
    EXPECT_FLOAT_EQ(o.penSize, static_cast<float>(s.width));
    if (!s.penTail) {
      EXPECT_FALSE(o.hasPenName);
    } else {
      // "Eraser" is expected as it stands, while the other pens have the package name in front.
      EXPECT_EQ(o.penName, std::strcmp(s.penTail, "Eraser") == 0 ? "Eraser" : package + s.penTail);
    }
    ASSERT_EQ(o.points.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      EXPECT_FLOAT_EQ(o.points[k].x, 10.0f + i * 20 + k * 5);
      // Coordinates are not scaled; y only moves down by kOffsetY, so 30.5 becomes 176.5.
      EXPECT_FLOAT_EQ(o.points[k].y, 30.5f + k * 7 + kOffsetY);
      // The stored record codes pressures as steps of a small delta.
      EXPECT_NEAR(o.pressures[k], 0.3f + 0.1f * k, 1e-3);
      EXPECT_EQ(o.times[k], 1000 * (i + 1) + k * 16);
    }
    // Strokes come back for replay only: neither visible nor selectable, but marked as recorded.
    // Foreground pictures are expected not to be recorded.
    EXPECT_TRUE(o.replayOnly);
    EXPECT_FALSE(o.visible);
    EXPECT_FALSE(o.selectable);
    EXPECT_TRUE(o.recorded);
  }
}

void ExpectForegrounds(const std::vector<std::vector<Seen>>& pages) {
  ASSERT_EQ(pages.size(), 4u);
  // The same numbers as in Foreground, which come to about 133.33, 812.67, 213.33 and 866 pixels.
  Zent::RectF box = BoxPx(100, 500, 60, 40);
  struct Expect {
    int page;
    const char* extension;  // null: no picture, no crop keys
    int w, h;
    // The visible block in picture pixels, both corners inclusive. It is compared with the crop
    // keys and also handed to Sticker to rebuild the expected pixels, so it must match the blocks
    // that MakeNote draws.
    int l, t, r, b;
  };
  const Expect expected[] = {
      {0, "kzv", kZdibW, kZdibH, 3, 2, 20, 15},
      {1, "png", kPngW, kPngH, 1, 4, 9, 10},
      {2, nullptr, 0, 0, 0, 0, 0, 0},  // damaged zdib
      {3, nullptr, 0, 0, 0, 0, 0, 0},  // zdib of width 0
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE("foreground of page " + std::to_string(e.page + 1));
    // The foreground is the last object on its page, whether shapes and strokes stand before it or
    // not.
    const Seen& o = pages[e.page].back();
    ASSERT_EQ(o.type, Zent::ObjectBase::TYPE_IMAGE);
    EXPECT_EQ(o.extraInts.at("Type"), 1);
    EXPECT_FLOAT_EQ(o.rect.left, box.left);
    EXPECT_FLOAT_EQ(o.rect.top, box.top);
    EXPECT_FLOAT_EQ(o.rect.right, box.right);
    EXPECT_FLOAT_EQ(o.rect.bottom, box.bottom);
    EXPECT_FALSE(o.recorded);
    if (!e.extension) {
      // A picture that cannot be read costs only the picture and its crop data; the object keeps
      // its type and box, checked above.
      EXPECT_FALSE(o.hasPicture);
      EXPECT_EQ(o.extraInts.count("ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_L"), 0u);
      continue;
    }
    ASSERT_TRUE(o.hasPicture);
    EXPECT_EQ(o.picture.extension, e.extension);
    EXPECT_EQ(o.picture.width, e.w);
    EXPECT_EQ(o.picture.height, e.h);
    EXPECT_EQ(o.extraInts.at("ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_L"), e.l);
    EXPECT_EQ(o.extraInts.at("ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_T"), e.t);
    EXPECT_EQ(o.extraInts.at("ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_R"), e.r);
    EXPECT_EQ(o.extraInts.at("ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_B"), e.b);
    // The pictures come back pixel for pixel through their codecs.
    std::vector<uint8_t> want = Sticker(e.w, e.h, e.l, e.t, e.r, e.b);
    EXPECT_TRUE(o.picture.pixels == want);
  }
}

// Gives each test its own directory and note. Run then converts the note in a fresh JVM, checks
// how the renderer and the Context were treated, and returns the pages for the expectations.
class DrawingsJvmTest : public testing::Test {
 protected:
  void SetUp() override {
    // The engine of this process reads the pictures back (copies of images
    // go through its SDK cache directory).
    ASSERT_TRUE(Zent::System::SetSDKCacheDirectoryPath(tmp.path().c_str()));
    Zent::System::SetScreenSize(1440, 2560);
    kav = MakeNote(tmp);
  }

  // Converts in a JVM with the given renderer; the pages read back.
  std::vector<std::vector<Seen>> Run(bool withShapeClass, const std::string& mode,
                                     int* renderCalls) {
    Jvm jvm = StartJvm(withShapeClass, mode);
    EXPECT_NE(jvm.env, nullptr);
    if (!jvm.env) return {};
    JNIEnv* env = jvm.env;
    jclass contextClass = env->FindClass("android/content/Context");
    // AllocObject makes the object without running a constructor.
    jobject context = env->AllocObject(contextClass);
    std::string vem = Convert(env, tmp, kav, context);
    EXPECT_EQ(vem, tmp.Sub("drawings.vem"));
    EXPECT_FALSE(env->ExceptionCheck());
    if (withShapeClass) {
      jclass shape = env->FindClass("zent/convert/HtmlToBitmapForConvert");
      *renderCalls = env->GetStaticIntField(shape, env->GetStaticFieldID(shape, "calls", "I"));
      jobject seen = env->GetStaticObjectField(
          shape, env->GetStaticFieldID(shape, "lastContext", "Landroid/content/Context;"));
      // The renderer was handed the caller's Context.
      EXPECT_TRUE(env->IsSameObject(seen, context));
      env->DeleteLocalRef(seen);
      // The renderer's static field would keep the Context alive and make the collection check
      // below fail, so it is cleared once it has been compared.
      env->SetStaticObjectField(
          shape, env->GetStaticFieldID(shape, "lastContext", "Landroid/content/Context;"), nullptr);
      env->DeleteLocalRef(shape);
    } else {
      *renderCalls = 0;
    }
    // The library let go of the Context when the call ended: once ours is gone
    // too, the collector takes it.
    jweak weak = env->NewWeakGlobalRef(context);
    env->DeleteLocalRef(context);
    env->DeleteLocalRef(contextClass);
    jclass systemClass = env->FindClass("java/lang/System");
    jmethodID gc = env->GetStaticMethodID(systemClass, "gc", "()V");
    // System.gc is only a request, so it is repeated up to 20 times, stopping as soon as the weak
    // reference compares equal to null.
    for (int i = 0; i < 20 && !env->IsSameObject(weak, nullptr); ++i) {
      env->CallStaticVoidMethod(systemClass, gc);
      EXPECT_FALSE(env->ExceptionCheck());
    }
    EXPECT_TRUE(env->IsSameObject(weak, nullptr)) << "the Context is still held";
    env->DeleteWeakGlobalRef(weak);
    env->DeleteLocalRef(systemClass);
    // Problems found by -Xcheck:jni are reported in the JVM's output rather than as exceptions, so
    // the text is searched for them.
    EXPECT_EQ(JvmOutput().find("WARNING"), std::string::npos) << JvmOutput();
    EXPECT_EQ(JvmOutput().find("FATAL"), std::string::npos) << JvmOutput();
    if (vem.empty()) return {};
    return ReadNote(tmp, vem);
  }

  zent_test::TempDir tmp;
  std::string kav;
};

TEST_F(DrawingsJvmTest, StrokesForegroundsAndShapePicturesComeBack) {
  // The count starts at a value no run can produce, so a run that ends early cannot pass for one
  // with the right number of calls.
  int calls = -1;
  std::vector<std::vector<Seen>> pages = Run(true, "draw", &calls);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(calls, kRendered);
  const std::vector<Seen>& page = pages[0];
  // Main text, the shapes, the strokes, the foreground.
  ASSERT_EQ(page.size(), 1u + kShapeCount + kStrokeCount + 1u);
  ExpectShapeData(page, true);
  ExpectStrokes(page);
  ExpectForegrounds(pages);

  for (int i = 0; i < kShapeCount; ++i) {
    const ShapeCase& s = kShapes[i];
    if (s.row < 0) continue;
    SCOPED_TRACE(s.what);
    const Seen& o = page[1 + i];
    EXPECT_EQ(o.picture.extension, "kzv");
    ASSERT_GT(o.picture.width, 0);
    Zent::RectF r = Rendered(s);
    // Flipped lines have swapped edges, so the centres are compared as sums, which do not depend
    // on the order, and the width through fabs. The picture must be wider than the bare line.
    if (IsLine(s.row)) {
      // The picture is centred on the line, as wide and as high as it is.
      EXPECT_NEAR(o.rect.right - o.rect.left, o.picture.width, 1e-3);
      EXPECT_NEAR(o.rect.bottom - o.rect.top, o.picture.height, 1e-3);
      EXPECT_NEAR(o.rect.left + o.rect.right, r.left + r.right, 1e-3);
      EXPECT_NEAR(o.rect.top + o.rect.bottom, r.top + r.bottom, 1e-3);
      EXPECT_GT(o.picture.width, std::fabs(r.right - r.left));
    } else {
      // The picture fills the grown box.
      EXPECT_FLOAT_EQ(o.rect.left, r.left);
      EXPECT_FLOAT_EQ(o.rect.top, r.top);
      EXPECT_FLOAT_EQ(o.rect.right, r.right);
      EXPECT_FLOAT_EQ(o.rect.bottom, r.bottom);
      // The object's box keeps its fractions while the picture has whole pixels: the flipped box
      // is 169.2 wide and its picture 169.
      EXPECT_EQ(o.picture.width, static_cast<int>(std::lround(r.right - r.left)));
      EXPECT_EQ(o.picture.height, static_cast<int>(std::lround(r.bottom - r.top)));
    }
  }
  // The circle's middle in its fill colour; the transparent oval is clear there.
  auto middle = [](const Seen& o) {
    // Rows are packed, so the byte offset is row times width plus column, times 4. A 192 x 192
    // picture has its middle at (96 x 192 + 96) x 4 = 74112.
    size_t at = (static_cast<size_t>(o.picture.height / 2) * o.picture.width + o.picture.width / 2) * 4;
    return std::vector<uint8_t>(o.picture.pixels.begin() + at, o.picture.pixels.begin() + at + 4);
  };
  // Bytes run red, green, blue, alpha, so #ff8800 reads FF 88 00 FF. For the oval only the alpha
  // byte is compared.
  EXPECT_EQ(middle(page[1 + 5]), (std::vector<uint8_t>{0xFF, 0x88, 0x00, 0xFF}));
  EXPECT_EQ(middle(page[1 + 6])[3], 0);
  EXPECT_EQ(middle(page[1 + 7]), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
}

// A renderer that gives nothing usable leaves every shape without a picture,
// and everything else as it was.
void ExpectWithoutPictures(const std::vector<std::vector<Seen>>& pages) {
  ASSERT_EQ(pages.size(), 4u);
  // The count is the same as with pictures: a failed rendering must not drop an object.
  // Foregrounds are still checked with theirs, since they do not depend on the renderer.
  ASSERT_EQ(pages[0].size(), 1u + kShapeCount + kStrokeCount + 1u);
  ExpectShapeData(pages[0], false);
  ExpectStrokes(pages[0]);
  ExpectForegrounds(pages);
}

// A renderer that is asked for every shape but answers null, throws, or gives an
// RGB 565 bitmap.
class DrawingsJvmUnusableRenderer : public DrawingsJvmTest,
                                    public testing::WithParamInterface<const char*> {};

TEST_P(DrawingsJvmUnusableRenderer, LeavesShapesWithoutPictures) {
  int calls = -1;
  ExpectWithoutPictures(Run(true, GetParam(), &calls));
  // The full count shows that one failed shape does not stop the converter from asking for the
  // next.
  EXPECT_EQ(calls, kRendered);
}

INSTANTIATE_TEST_SUITE_P(Answers, DrawingsJvmUnusableRenderer,
                         testing::Values("null", "throw", "rgb565"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // The mode becomes part of the test's name, where GoogleTest takes only
                           // letters, digits and underscores.
                           return std::string(info.param);
                         });

TEST_F(DrawingsJvmTest, RendererMissing) {
  int calls = -1;
  // With the class missing the mode has no effect. Run still requires that no exception is pending
  // after the conversion, so the failed class lookup must not leak out to the caller.
  ExpectWithoutPictures(Run(false, "draw", &calls));
}

}  // namespace
