// BitmapFactory: the clone rule, rotations and flips, caller buffers, the path
// cache, premultiplied loading and un-premultiplied saving.
#include <android/log.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "BitmapPixels.h"
#include "ImageCodecs.h"
#include "base/Bitmap.h"
#include "base/BitmapFactory.h"
#include "base/Error.h"
#include "image_test_util.h"
#include "zent_test/log_capture.h"

using namespace image_test;
using Zent::Bitmap;
using Zent::BitmapFactory;
using Zent::Error;

namespace {

// A w x h bitmap whose pixel (x, y) holds the bytes x, y, bpp, 0xEE (cut to
// bpp bytes); rows rowBytes apart with padding 0xAA.
Bitmap* Numbered(int w, int h, Bitmap::Format format, int padding = 0, bool isMutable = false) {
  int bpp = format == Bitmap::FORMAT_32BPP ? 4 : format == Bitmap::FORMAT_16BPP ? 2 : 1;
  int rowBytes = w * bpp + padding;
  uint8_t* buffer = new uint8_t[static_cast<size_t>(rowBytes) * h];
  memset(buffer, 0xAA, static_cast<size_t>(rowBytes) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t px[4] = {uint8_t(x), uint8_t(y), uint8_t(bpp), 0xEE};
      // Copying only bpp bytes keeps x and y at 16 bits per pixel and x alone at 8, which is why
      // SourceOf has no row to report for 8-bit bitmaps.
      memcpy(buffer + y * rowBytes + x * bpp, px, bpp);
    }
  }
  Bitmap* b = new Bitmap();
  // The last argument gives the buffer to the bitmap, so callers delete the bitmap and never the
  // buffer.
  b->Construct(buffer, w, h, rowBytes, format, isMutable, true);
  return b;
}

// The source coordinates stored at (x, y) of a Numbered bitmap or a copy of one.
std::pair<int, int> SourceOf(const Bitmap* b, int x, int y) {
  int bpp = b->GetFormat() == Bitmap::FORMAT_32BPP   ? 4
            : b->GetFormat() == Bitmap::FORMAT_16BPP ? 2
                                                     : 1;
  // Steps by the bitmap's own row bytes, so a result may drop or keep the source's padding and
  // still be read correctly.
  const uint8_t* p = b->GetBuffer() + y * b->GetRowBytes() + x * bpp;
  return {p[0], bpp > 1 ? p[1] : -1};
}

// The test framework builds a new fixture for each test, so files written by one test do not go
// through another's dir_ object.
class BitmapFactoryTest : public ::testing::Test {
 protected:
  zent_test::TempDir dir_;
};

// A clone may share pixels only when nobody can change them and the bitmap owns them. Mutable
// pixels are copied because a write would show in both bitmaps, and borrowed ones because their
// owner decides how long they live.
TEST_F(BitmapFactoryTest, CloneSharesOnlyImmutableOwnedPixels) {
  zent_test::LogCapture log;
  Bitmap* immutable = Numbered(3, 2, Bitmap::FORMAT_32BPP);
  Bitmap* shared = BitmapFactory::CreateClone(immutable);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->GetBuffer(), immutable->GetBuffer());
  EXPECT_EQ(immutable->GetRefCount(), 2);
  EXPECT_TRUE(log.Has(">>> CreateClone() Start", "ZentBase_BitmapFactory"));
  EXPECT_TRUE(log.Has("<<< CreateClone() End", "ZentBase_BitmapFactory"));

  // Three 4-byte pixels and 4 bytes of padding make 16 bytes a row, 32 for both rows, so the
  // comparison below covers the padding too.
  Bitmap* mutableOne = Numbered(3, 2, Bitmap::FORMAT_32BPP, 4, true);
  Bitmap* copy = BitmapFactory::CreateClone(mutableOne);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->GetBuffer(), mutableOne->GetBuffer());
  EXPECT_EQ(copy->GetRowBytes(), 16);
  EXPECT_TRUE(copy->IsMutable());
  EXPECT_EQ(0, memcmp(copy->GetBuffer(), mutableOne->GetBuffer(), 32));
  // The source's first byte is the x of pixel (0, 0), so it must still be 0 after this write to
  // the copy.
  copy->GetBuffer()[0] = 99;
  EXPECT_EQ(mutableOne->GetBuffer()[0], 0);

  uint8_t borrowed[8] = {};
  Bitmap notOwned;
  // The last argument leaves ownership with the stack array; the bitmap is immutable, so ownership
  // alone forces the copy here.
  notOwned.Construct(borrowed, 2, 1, 8, Bitmap::FORMAT_32BPP, false, false);
  Bitmap* own = BitmapFactory::CreateClone(&notOwned);
  EXPECT_NE(own->GetBuffer(), borrowed);

  // The same source that CreateClone shared has to be copied here, since writes to a mutable clone
  // would otherwise change both immutable bitmaps.
  Bitmap* mut = BitmapFactory::CreateMutableClone(immutable);
  EXPECT_TRUE(mut->IsMutable());
  EXPECT_NE(mut->GetBuffer(), immutable->GetBuffer());

  // The code is cleared before each failing call, so the 7 read afterwards must come from that
  // call and not from an earlier one.
  Error::SetError(0);
  EXPECT_EQ(BitmapFactory::CreateClone(nullptr), nullptr);
  EXPECT_EQ(Error::GetError(), 7u);
  Bitmap unconstructed;
  Error::SetError(0);
  EXPECT_EQ(BitmapFactory::CreateMutableClone(&unconstructed), nullptr);
  EXPECT_EQ(Error::GetError(), 7u);
  // immutable and shared hold one reference each to the same pixels, so both are deleted like the
  // bitmaps that have their own.
  for (Bitmap* b : {immutable, shared, mutableOne, copy, own, mut}) delete b;
}

// A plain copy needs only height times row bytes, 2 * 4 = 8 here, and never looks at single
// pixels. Turning, mirroring and saving address pixels, so they need a known pixel size and rows
// long enough to hold the width.
TEST_F(BitmapFactoryTest, CopiesTakeTheRowsAsTheyStandWhileTurnsNeedWholePixelRows) {
  // Rows of 4 bytes for 3 four-byte pixels, and a format without a pixel size:
  // a copy takes height * rowBytes bytes either way.
  uint8_t rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    int width, rowBytes, format;
  } cases[] = {{"short_rows", 3, 4, Bitmap::FORMAT_32BPP}, {"unknown_format", 2, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap src;
    // Mutable and not owned, so even CreateClone has to copy instead of sharing.
    ASSERT_TRUE(src.Construct(rows, c.width, 2, c.rowBytes, static_cast<Bitmap::Format>(c.format),
                              true, false));
    // A flip with both directions off moves no pixel, so it belongs with the copies and accepts
    // the same odd rows.
    for (Bitmap* copy : {BitmapFactory::CreateClone(&src), BitmapFactory::CreateMutableClone(&src),
                         BitmapFactory::CreateFlippedBitmap(&src, false, false)}) {
      ASSERT_NE(copy, nullptr);
      EXPECT_NE(copy->GetBuffer(), rows);
      EXPECT_EQ(copy->GetWidth(), c.width);
      EXPECT_EQ(copy->GetRowBytes(), c.rowBytes);
      EXPECT_EQ(0, memcmp(copy->GetBuffer(), rows, 8));
      delete copy;
    }
    // Three 4-byte pixels need 12 bytes a row and the first case has 4; the second case has no
    // pixel size to compute with. Both end in code 7 instead of reading past the rows.
    Error::SetError(0);
    EXPECT_EQ(BitmapFactory::CreateFlippedBitmap(&src, true, false), nullptr);
    EXPECT_EQ(Error::GetError(), 7u);
    Error::SetError(0);
    EXPECT_EQ(BitmapFactory::CreateRotatedBitmap(&src, 90), nullptr);
    EXPECT_EQ(Error::GetError(), 7u);
    Error::SetError(0);
    EXPECT_FALSE(BitmapFactory::SaveBitmap(&src, Str(dir_.Sub("s.raw")).get(), 90));
    EXPECT_EQ(Error::GetError(), 7u);
  }
}

// Angles are taken modulo 360, so 450 and -270 act as 90, and -90 acts as 270. The 3 x 2 source
// becomes 2 x 3 after a quarter turn and keeps its shape after a half turn. Each case maps a
// result pixel back to the source pixel it must hold.
TEST_F(BitmapFactoryTest, RotationsMovePixelsByTheTurn) {
  struct Case {
    int degrees;
    int width, height;  // of the result
    // result (x, y) holds the source pixel given by this function
    std::pair<int, int> (*source)(int x, int y);
  } cases[] = {
      {90, 2, 3,
       [](int x, int y) {
         // Clockwise: result (0, 0) holds source (0, 1), the bottom left corner, and result (1, 2)
         // holds source (2, 0), the top right one.
         return std::pair<int, int>{y, 1 - x};
       }},
      {450, 2, 3,
       [](int x, int y) {
         return std::pair<int, int>{y, 1 - x};
       }},
      {-270, 2, 3,
       [](int x, int y) {
         return std::pair<int, int>{y, 1 - x};
       }},
      {270, 2, 3,
       [](int x, int y) {
         // Counterclockwise: result (0, 0) holds source (2, 0), the top right corner, and result
         // (1, 2) holds source (0, 1).
         return std::pair<int, int>{2 - y, x};
       }},
      {-90, 2, 3,
       [](int x, int y) {
         return std::pair<int, int>{2 - y, x};
       }},
      {180, 3, 2,
       [](int x, int y) {
         // Both axes reverse: result (0, 0) holds source (2, 1), the opposite corner.
         return std::pair<int, int>{2 - x, 1 - y};
       }},
      {-180, 3, 2,
       [](int x, int y) {
         return std::pair<int, int>{2 - x, 1 - y};
       }},
  };
  for (Bitmap::Format format : {Bitmap::FORMAT_32BPP, Bitmap::FORMAT_16BPP}) {
    int bpp = format == Bitmap::FORMAT_32BPP ? 4 : 2;
    Bitmap* src = Numbered(3, 2, format, 4);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.degrees);
      Bitmap* r = BitmapFactory::CreateRotatedBitmap(src, c.degrees);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(r->GetWidth(), c.width);
      EXPECT_EQ(r->GetHeight(), c.height);
      // A half turn keeps the source's row bytes with the padding, 3 * 4 + 4 = 16 or 3 * 2 + 4 =
      // 10. A quarter turn has a new width and packs its rows, giving 8 or 4.
      EXPECT_EQ(r->GetRowBytes(), c.width == 3 ? 3 * bpp + 4 : c.width * bpp);
      EXPECT_FALSE(r->IsMutable());
      EXPECT_EQ(r->GetFormat(), format);
      for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) EXPECT_EQ(SourceOf(r, x, y), c.source(x, y));
      }
      delete r;
    }
    delete src;
  }
  // A 3 x 1 row turned by 90 degrees becomes a column one byte wide, so buffer index 2 is result
  // (0, 2), which holds source (2, 0) and therefore the value 2.
  Bitmap* grey = Numbered(3, 1, Bitmap::FORMAT_8BPP);
  Bitmap* g = BitmapFactory::CreateRotatedBitmap(grey, 90);
  EXPECT_EQ(g->GetRowBytes(), 1);
  EXPECT_EQ(g->GetBuffer()[2], 2);
  delete g;
  delete grey;
}

TEST_F(BitmapFactoryTest, RotationByZeroClonesAndOtherAnglesFail) {
  zent_test::LogCapture log;
  Bitmap* src = Numbered(3, 2, Bitmap::FORMAT_32BPP);
  // 360 reduces to no turn at all, which takes the clone path; the source is immutable and owns
  // its pixels, so the result shares them.
  Bitmap* same = BitmapFactory::CreateRotatedBitmap(src, 360);
  EXPECT_TRUE(Bitmap::IsSame(src, same));
  Error::SetError(0);
  // 405 reduces to 45, which is no quarter turn. The log line below shows the reduced angle, not
  // the one passed in.
  EXPECT_EQ(BitmapFactory::CreateRotatedBitmap(src, 405), nullptr);
  EXPECT_EQ(Error::GetError(), 7u);
  EXPECT_TRUE(log.Has("rotation[45] is invalid."));
  Error::SetError(0);
  EXPECT_EQ(BitmapFactory::CreateRotatedBitmap(nullptr, 90), nullptr);
  EXPECT_EQ(Error::GetError(), 7u);
  EXPECT_TRUE(log.Has("original is null."));
  Bitmap unconstructed;
  // A bitmap that was never constructed fails as a null one does, but with its own message, so the
  // two can be told apart in the log.
  EXPECT_EQ(BitmapFactory::CreateRotatedBitmap(&unconstructed, 90), nullptr);
  EXPECT_TRUE(log.Has("m is null."));
  delete same;
  delete src;
}

// Every case runs one factory call under a fresh log capture and expects its start line first and
// its end line last. The numbers in CreateBitmap1 to 3 name the overloads: whole file, scaled
// file, caller's buffer.
TEST_F(BitmapFactoryTest, EachOperationTracesItsStartAndItsEndOnSuccess) {
  std::string path = dir_.Sub("t.bmp");
  Pixels px = Pattern(2, 2, false);
  ASSERT_TRUE(Zent::write_bmp_argb(Str(path).get(), px.rgba.data(), 2, 2, 8, 32));
  Bitmap* src = Numbered(2, 2, Bitmap::FORMAT_32BPP);
  struct Case {
    const char* name;
    std::function<Bitmap*()> run;
  } cases[] = {
      {"CreateClone", [&] { return BitmapFactory::CreateClone(src); }},
      {"CreateMutableClone", [&] { return BitmapFactory::CreateMutableClone(src); }},
      {"CreateRotatedBitmap", [&] { return BitmapFactory::CreateRotatedBitmap(src, 90); }},
      {"CreateFlippedBitmap", [&] { return BitmapFactory::CreateFlippedBitmap(src, true, false); }},
      {"CreateBitmap1", [&] { return BitmapFactory::CreateBitmap(Str(path).get()); }},
      {"CreateBitmap2", [&] { return BitmapFactory::CreateBitmap(Str(path).get(), 3, 3); }},
      {"CreateBitmap3",
       [&] {
         return BitmapFactory::CreateBitmap(px.rgba.data(), 2, 2, 8, Bitmap::FORMAT_32BPP, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zent_test::LogCapture log;
    Bitmap* made = c.run();
    ASSERT_NE(made, nullptr);
    std::vector<zent_test::LogLine> lines;
    for (const auto& l : log.Lines()) {
      // Lines with other tags, such as those a codec may write, are dropped, so front and back are
      // the factory's own. More than two lines are allowed, as only the first and last are
      // compared.
      if (l.tag == "ZentBase_BitmapFactory") lines.push_back(l);
    }
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front().text, std::string(">>> ") + c.name + "() Start");
    EXPECT_EQ(lines.back().text, std::string("<<< ") + c.name + "() End");
    EXPECT_EQ(lines.front().prio, ANDROID_LOG_DEBUG);
    EXPECT_EQ(lines.back().prio, ANDROID_LOG_DEBUG);
    // Cleared so that the lines found next can only come from DestroyBitmap.
    log.Clear();
    BitmapFactory::DestroyBitmap(made);
    EXPECT_TRUE(log.Has(">>> DestroyBitmap() Start", "ZentBase_BitmapFactory"));
    EXPECT_TRUE(log.Has("<<< DestroyBitmap() End", "ZentBase_BitmapFactory"));
  }
  zent_test::LogCapture log;
  EXPECT_TRUE(BitmapFactory::SaveBitmap(src, Str(dir_.Sub("s.png")).get(), 90));
  EXPECT_TRUE(log.Has(">>> SaveBitmap() Start", "ZentBase_BitmapFactory"));
  EXPECT_TRUE(log.Has("<<< SaveBitmap() End", "ZentBase_BitmapFactory"));
  // A failure ends without the end line.
  log.Clear();
  EXPECT_EQ(BitmapFactory::CreateBitmap(nullptr, 2, 2, 8, Bitmap::FORMAT_32BPP, false), nullptr);
  EXPECT_TRUE(log.Has(">>> CreateBitmap3() Start"));
  EXPECT_FALSE(log.Has("<<< CreateBitmap3() End"));
  delete src;
}

TEST_F(BitmapFactoryTest, FlipsReverseRowsOrColumns) {
  Bitmap* src = Numbered(3, 2, Bitmap::FORMAT_32BPP, 4);
  struct Case {
    bool h, v;
    std::pair<int, int> (*source)(int x, int y);
  } cases[] = {
      {true, false,
       [](int x, int y) {
         // Horizontal reverses the columns: result (0, 0) holds source (2, 0).
         return std::pair<int, int>{2 - x, y};
       }},
      {false, true,
       [](int x, int y) {
         // Vertical reverses the rows: result (0, 0) holds source (0, 1).
         return std::pair<int, int>{x, 1 - y};
       }},
      {true, true,
       [](int x, int y) {
         return std::pair<int, int>{2 - x, 1 - y};
       }},
      {false, false,
       [](int x, int y) {
         return std::pair<int, int>{x, y};
       }},
  };
  for (const Case& c : cases) {
    // Labels the case in failure output as a number: horizontal adds 2 and vertical adds 1, so 3
    // means both.
    SCOPED_TRACE(c.h * 2 + c.v);
    Bitmap* f = BitmapFactory::CreateFlippedBitmap(src, c.h, c.v);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetWidth(), 3);
    // Flips keep the source's 12 bytes of pixels plus 4 of padding, unlike quarter turns, which
    // repack.
    EXPECT_EQ(f->GetRowBytes(), 16);
    EXPECT_FALSE(f->IsMutable());
    // Holds for the case without any flip too: unlike CreateClone, a flip gives new pixels even
    // for an immutable source that could be shared.
    EXPECT_NE(f->GetBuffer(), src->GetBuffer());
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) EXPECT_EQ(SourceOf(f, x, y), c.source(x, y));
    }
    delete f;
  }
  Error::SetError(0);
  EXPECT_EQ(BitmapFactory::CreateFlippedBitmap(nullptr, true, false), nullptr);
  EXPECT_EQ(Error::GetError(), 7u);
  delete src;
}

TEST_F(BitmapFactoryTest, CreateBitmapCopiesTheCallersBuffer) {
  uint8_t pixels[40];
  for (int i = 0; i < 40; ++i) pixels[i] = static_cast<uint8_t>(i);
  // Two 2-byte pixels use 4 of the 10 bytes in a row, and 4 rows make 40 bytes. Comparing all 40
  // shows that the padding is copied along with the pixels.
  Bitmap* b = BitmapFactory::CreateBitmap(pixels, 2, 4, 10, Bitmap::FORMAT_16BPP, true);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->GetBuffer(), pixels);
  EXPECT_EQ(0, memcmp(b->GetBuffer(), pixels, 40));
  EXPECT_TRUE(b->IsMutable());
  delete b;
  // width, height, rowBytes; the last holds 2^33 bytes, more than a bitmap can address
  const int bad[][3] = {{0, 10, 40}, {10, 0, 40}, {10, 10, 0}, {-1, 10, 40}, {1, 1 << 29, 16}};
  // The array has only 40 bytes and some of these shapes ask for far more, so the refusal must
  // come before any copying. The last one would need 2^29 * 16 bytes.
  for (const auto& a : bad) {
    Error::SetError(0);
    EXPECT_EQ(BitmapFactory::CreateBitmap(pixels, a[0], a[1], a[2], Bitmap::FORMAT_32BPP, false),
              nullptr);
    EXPECT_EQ(Error::GetError(), 7u);
  }
  Error::SetError(0);
  EXPECT_EQ(BitmapFactory::CreateBitmap(nullptr, 1, 1, 4, Bitmap::FORMAT_32BPP, false), nullptr);
  EXPECT_EQ(Error::GetError(), 7u);
}

TEST_F(BitmapFactoryTest, PremultiplyAndUnpremultiplyMatchTheirFormulas) {
  struct Case {
    uint8_t straight[4];
    uint8_t premultiplied[4];
  } cases[] = {
      {{255, 128, 0, 128}, {128, 64, 0, 128}},  {{200, 100, 50, 255}, {200, 100, 50, 255}},
      {{255, 255, 255, 1}, {1, 1, 1, 1}},       {{10, 20, 30, 0}, {0, 0, 0, 0}},
      {{255, 0, 127, 254}, {254, 0, 127, 254}},
  };
  // Each colour becomes colour * alpha / 255 to the nearest whole number while alpha stays: 128 at
  // alpha 128 is 64.25 and gives 64, and 127 at alpha 254 is just over 126.5 and gives 127.
  for (const Case& c : cases) {
    uint8_t p[4];
    memcpy(p, c.straight, 4);
    Zent::PremultiplyPixels(p, 1, 1, 4);
    EXPECT_EQ(0, memcmp(p, c.premultiplied, 4))
        << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
  }
  // Worked values of the inverse: (128, 64, 0, 128) gives (255, 128, 0, 128);
  // a transparent pixel gives black; alpha 1 scales by 255.
  uint8_t u[16] = {128, 64, 0, 128, 10, 20, 30, 0, 1, 0, 1, 1, 9, 8, 7, 255};
  // The inverse is colour * 255 / alpha, rounded: 64 at alpha 128 is 127.5 and gives 128. Alpha 0
  // would divide by zero, so such a pixel needs a rule of its own.
  Zent::UnpremultiplyPixels(u, 4, 1, 16);
  const uint8_t expected[16] = {255, 128, 0, 128, 0, 0, 0, 0, 255, 0, 255, 1, 9, 8, 7, 255};
  EXPECT_EQ(0, memcmp(u, expected, 16));
  // Colour above its alpha (never premultiplied data) saturates instead of wrapping.
  uint8_t over[4] = {200, 64, 0, 128};
  // 200 * 255 / 128 is about 398, which would wrap to 142 in a byte.
  Zent::UnpremultiplyPixels(over, 1, 1, 4);
  EXPECT_EQ(over[0], 255);
  // Rows' padding is not pixels.
  uint8_t padded[8] = {100, 100, 100, 100, 7, 7, 7, 7};
  Zent::PremultiplyPixels(padded, 1, 1, 8);
  EXPECT_EQ(padded[4], 7);
}

// The first load of a path decodes and premultiplies the file; later loads share those pixels as
// long as some Bitmap still holds them. The reference count and the id show whether two loads met
// the same picture.
TEST_F(BitmapFactoryTest, FilesLoadPremultipliedThroughTheCache) {
  Pixels src = Pattern(3, 2, true);
  // Pixel (0, 0) is stored straight as (255, 128, 0, 128), a half transparent colour whose
  // premultiplied form differs in red and green, so a load that skipped the step would be noticed.
  src.rgba[0] = 255;
  src.rgba[1] = 128;
  src.rgba[2] = 0;
  src.rgba[3] = 128;
  std::string path = dir_.Sub("p.png");
  ASSERT_TRUE(Zent::write_png_argb(Str(path).get(), src.rgba.data(), 3, 2, 12, 32));
  zent_test::LogCapture log;
  Bitmap* a = BitmapFactory::CreateBitmap(Str(path).get());
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(log.Has("<<< CreateBitmap1() End"));
  EXPECT_FALSE(a->IsMutable());
  EXPECT_EQ(a->GetFormat(), Bitmap::FORMAT_32BPP);
  // GetPixel packs alpha into the top byte, then red, green and blue: 0x80, 0x80, 0x40, 0x00.
  EXPECT_EQ(a->GetPixel(0, 0), 0x80804000u);  // (128, 64, 0, 128)
  Bitmap* b = BitmapFactory::CreateBitmap(Str(path).get());
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(Bitmap::IsSame(a, b));
  EXPECT_EQ(a->GetRefCount(), 2);
  EXPECT_EQ(a->GetId(), b->GetId());
  // Gives up only this Bitmap's reference; b goes on using the same pixels.
  BitmapFactory::DestroyBitmap(a);
  EXPECT_EQ(b->GetRefCount(), 1);
  // The cached picture stays shared while one Bitmap of it lives...
  Bitmap* c = BitmapFactory::CreateBitmap(Str(path).get());
  EXPECT_TRUE(Bitmap::IsSame(b, c));
  delete c;
  delete b;
  // ...and is decoded anew after the last one went.
  Bitmap* d = BitmapFactory::CreateBitmap(Str(path).get());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->GetRefCount(), 1);
  BitmapFactory::DestroyBitmap(d);
  // Null must be accepted here without a crash.
  BitmapFactory::DestroyBitmap(nullptr);
}

// Three threads load and release one path 200 times each. The last reference can go in one thread
// just as another looks the path up, so finding, counting and dropping the cached picture have to
// agree across threads.
TEST_F(BitmapFactoryTest, ConcurrentLoadsAndReleasesOfACachedFileStayConsistent) {
  Pixels src = Pattern(8, 8, true);
  std::string path = dir_.Sub("c.png");
  ASSERT_TRUE(Zent::write_png_argb(Str(path).get(), src.rgba.data(), 8, 8, 32, 32));
  auto work = [&]() {
    // Each thread builds its own String, so the factory's cache is what they contend for, not the
    // argument.
    auto p = Str(path);
    for (int i = 0; i < 200; ++i) {
      Bitmap* b = BitmapFactory::CreateBitmap(p.get());
      // A failed ASSERT returns from this lambda only, so the thread ends early and the join still
      // completes.
      ASSERT_NE(b, nullptr);
      ASSERT_EQ(b->GetWidth(), 8);
      // Alternates the two ways of letting go, since both must drop the cached reference in the
      // same manner.
      if (i % 2) {
        delete b;
      } else {
        BitmapFactory::DestroyBitmap(b);
      }
    }
  };
  std::thread t1(work), t2(work), t3(work);
  t1.join();
  t2.join();
  t3.join();
}

TEST_F(BitmapFactoryTest, LoadFailuresGiveTheirCodes) {
  Error::SetError(0);
  EXPECT_EQ(BitmapFactory::CreateBitmap(nullptr), nullptr);
  EXPECT_EQ(Error::GetError(), 7u);
  Error::SetError(0);
  // The bytes are a TIFF signature, a type the loader does not take. The length is passed
  // explicitly because the text contains zero bytes, at which a plain C string would end.
  EXPECT_EQ(BitmapFactory::CreateBitmap(
                Str(dir_.WriteFile("t.tif", std::string("II*\0\0\0\0\0", 8))).get()),
            nullptr);
  EXPECT_EQ(Error::GetError(), 7u);
  Error::SetError(0);
  // The marker is followed by width 4, height 1 and row bytes 8, each in 32 bits. Four 4-byte
  // pixels need 16 bytes, so the file is recognised but its content is refused, with code 6 rather
  // than the 7 of an unsupported type.
  std::string raw = "raw";
  PutLE32(&raw, 4);
  PutLE32(&raw, 1);
  PutLE32(&raw, 8);  // below 4 x 4
  raw += std::string(8, '\0');
  EXPECT_EQ(BitmapFactory::CreateBitmap(Str(dir_.WriteFile("r.raw", raw)).get()), nullptr);
  EXPECT_EQ(Error::GetError(), 6u);
}

TEST_F(BitmapFactoryTest, RawFilesLoadWithTheirOwnRowBytes) {
  // Two rows of 12 bytes: two 4-byte pixels and 4 bytes of padding. Pixel (1, 1) therefore starts
  // at 12 + 4 = 16, with its red there and its alpha at 12 + 7 = 19.
  std::vector<uint8_t> px(2 * 12, 0);
  px[0] = 200;
  px[3] = 255;
  px[12 + 4] = 100;
  px[12 + 7] = 51;
  std::string path = dir_.Sub("r.raw");
  ASSERT_TRUE(Zent::write_raw_argb(Str(path).get(), px.data(), 2, 2, 12, 32));
  Bitmap* b = BitmapFactory::CreateBitmap(Str(path).get());
  ASSERT_NE(b, nullptr);
  // The row bytes of the file are kept, not packed down to the 8 that two pixels need.
  EXPECT_EQ(b->GetRowBytes(), 12);
  EXPECT_EQ(b->GetPixel(0, 0), 0xFFC80000u);
  EXPECT_EQ(b->GetPixel(1, 1), 0x33140000u);  // 100 premultiplied by 51: 20
  delete b;
}

TEST_F(BitmapFactoryTest, ScaledLoadTakesTheNearestPixelAndIsNotCached) {
  Pixels src = Pattern(4, 4, false);
  std::string path = dir_.Sub("s.bmp");
  ASSERT_TRUE(Zent::write_bmp_argb(Str(path).get(), src.rgba.data(), 4, 4, 16, 32));
  Bitmap* a = BitmapFactory::CreateBitmap(Str(path).get(), 2, 8);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetWidth(), 2);
  EXPECT_EQ(a->GetRowBytes(), 8);
  // From 4 x 4 to 2 x 8, each result column x takes source column 2x and each source row serves
  // two result rows, so row 5 comes from row 2.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 2; ++x)
      EXPECT_EQ(0, memcmp(a->GetBuffer() + y * 8 + x * 4, src.At(x * 2, y / 2), 4));
  }
  Bitmap* b = BitmapFactory::CreateBitmap(Str(path).get(), 2, 8);
  // Loading the same path at the same size again still gives separate pixels, unlike the unscaled
  // load, which shares them.
  EXPECT_FALSE(Bitmap::IsSame(a, b));
  delete a;
  delete b;
  // The scale factor is divided out first: 2 -> 98 wide, 49 * (2 / 98) falls
  // just below 1, so column 49 still takes source column 0 and column 50 column 1.
  std::string narrow = dir_.Sub("n.bmp");
  // Writes just the first two pixels of the pattern's top row; the row bytes stay 16 because that
  // is how the source lies in memory.
  ASSERT_TRUE(Zent::write_bmp_argb(Str(narrow).get(), src.rgba.data(), 2, 1, 16, 32));
  Bitmap* wide = BitmapFactory::CreateBitmap(Str(narrow).get(), 98, 1);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(0, memcmp(wide->GetBuffer() + 49 * 4, src.At(0, 0), 4));
  // 50 * (2 / 98) is about 1.02, which cuts down to source column 1.
  EXPECT_EQ(0, memcmp(wide->GetBuffer() + 50 * 4, src.At(1, 0), 4));
  delete wide;
  std::vector<uint8_t> px(16, 1);
  std::string raw = dir_.Sub("x.raw");
  ASSERT_TRUE(Zent::write_raw_argb(Str(raw).get(), px.data(), 2, 2, 8, 32));
  Error::SetError(0);
  // Scaled loading refuses a raw file even when the wanted size equals its own 2 x 2.
  EXPECT_EQ(BitmapFactory::CreateBitmap(Str(raw).get(), 2, 2), nullptr);
  EXPECT_EQ(Error::GetError(), 7u);
  Error::SetError(0);
  EXPECT_EQ(BitmapFactory::CreateBitmap(Str(path).get(), 0, 2), nullptr);
  EXPECT_EQ(Error::GetError(), 7u);
}

TEST_F(BitmapFactoryTest, SaveWritesUnpremultipliedPixelsAndLeavesTheBitmapAlone) {
  uint8_t pixels[8] = {128, 64, 0, 128, 10, 20, 30, 255};
  Bitmap* b = BitmapFactory::CreateBitmap(pixels, 2, 1, 8, Bitmap::FORMAT_32BPP, false);
  // The clone shares the buffer, so if saving converted the pixels in place, the damage would show
  // here as well.
  Bitmap* sharer = BitmapFactory::CreateClone(b);
  for (const char* ext : {"png", "PNG", "bmp", "raw"}) {
    SCOPED_TRACE(ext);
    std::string path = dir_.Sub(std::string("s.") + ext);
    ASSERT_TRUE(BitmapFactory::SaveBitmap(b, Str(path).get(), 90));
    EXPECT_EQ(0, memcmp(sharer->GetBuffer(), pixels, 8));  // untouched
    int w = 0, h = 0, row = 0;
    uint8_t* read = nullptr;
    // The first letter picks the reader; "png" and "PNG" both fall through to the last branch.
    if (ext[0] == 'r') {
      read = Zent::read_raw_argb(Str(path).get(), &w, &h, &row);
    } else if (ext[0] == 'b') {
      read = Zent::read_bmp_argb(Str(path).get(), &w, &h, &row);
    } else {
      read = Zent::read_png_argb(Str(path).get(), &w, &h, &row);
    }
    Pixels back = Take(read, w, h, row);
    ASSERT_EQ(back.width, 2);
    // The file holds straight colour: (128, 64, 0, 128) becomes (255, 128, 0, 128), and the opaque
    // pixel is unchanged.
    const uint8_t expected[8] = {255, 128, 0, 128, 10, 20, 30, 255};
    EXPECT_EQ(0, memcmp(back.rgba.data(), expected, 8));
  }
  // JPEG loses exact values and GIF works with a palette, so for these the test asks only that the
  // file decodes to some pixels.
  for (const char* ext : {"jpg", "JPEG", "gif", "GIF"}) {
    SCOPED_TRACE(ext);
    std::string path = dir_.Sub(std::string("s.") + ext);
    EXPECT_TRUE(BitmapFactory::SaveBitmap(b, Str(path).get(), 90));
    EXPECT_FALSE(PilDecode(dir_, path).rgba.empty());
  }
  delete sharer;
  delete b;
}

TEST_F(BitmapFactoryTest, SaveRefusesUnknownExtensionsAndSixteenBitBmp) {
  uint8_t pixels[8] = {128, 64, 0, 128, 1, 2, 3, 4};
  Bitmap* b = BitmapFactory::CreateBitmap(pixels, 2, 1, 8, Bitmap::FORMAT_32BPP, false);
  zent_test::LogCapture log;
  // Extensions match in the spellings the factory knows, not in any mix of case: "png" and "PNG"
  // save, "Png" does not, and "RAW" fails although "raw" works. An empty or absent extension is
  // refused the same way.
  for (const char* name : {"a.Png", "a.tiff", "a.RAW", "...", "noext"}) {
    SCOPED_TRACE(name);
    Error::SetError(0);
    EXPECT_FALSE(BitmapFactory::SaveBitmap(b, Str(dir_.Sub(name)).get(), 90));
    EXPECT_EQ(Error::GetError(), 7u);
    EXPECT_EQ(0, memcmp(b->GetBuffer(), pixels, 8));  // premultiplied exactly once
  }
  EXPECT_TRUE(log.Has("BitmapFactory::SaveBitmap - invalid file format [Png]\n"));
  Error::SetError(0);
  EXPECT_FALSE(BitmapFactory::SaveBitmap(nullptr, Str(dir_.Sub("a.png")).get(), 90));
  EXPECT_EQ(Error::GetError(), 7u);
  // Bits per pixel come from the format: a 16-bit bitmap is no 32-bit BMP.
  uint8_t half[8] = {};
  // Two 2-byte pixels make rows of 4 bytes, while a PNG row of two RGBA pixels would need 8.
  Bitmap* b16 = BitmapFactory::CreateBitmap(half, 2, 2, 4, Bitmap::FORMAT_16BPP, false);
  EXPECT_FALSE(BitmapFactory::SaveBitmap(b16, Str(dir_.Sub("h.bmp")).get(), 90));
  // The message carries the BMP writer's name, so this refusal comes from the writer after the
  // extension was accepted.
  EXPECT_TRUE(log.Has("write_bmp_argb - Fail Not supported format !!"));
  Error::SetError(0);
  EXPECT_FALSE(BitmapFactory::SaveBitmap(b16, Str(dir_.Sub("h.png")).get(), 90));
  EXPECT_EQ(Error::GetError(), 7u);  // its rows are too short for RGBA
  delete b16;
  delete b;
}

}  // namespace
