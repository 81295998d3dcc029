// Image: codec type by magic bytes, support, header sizes and resizing.
#include "base/Image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ImageCodecs.h"
#include "base/Error.h"
#include "image_test_util.h"
#include "zent_test/log_capture.h"

using namespace image_test;
using Zent::Error;
using Zent::Image;

namespace {

// Small image files are written to a temporary directory, their paths go to the static calls of
// Image, and the returned type, size and pixels are checked along with the Error code and log
// lines. WritePng makes ordinary sources, while detection and damage cases spell their bytes out
// by hand. Resized files are read back through Info, or through read_png_argb where single pixels
// matter. The Error code stays set after a call returns, which is why SetError(0) stands before
// many calls whose code is compared.
class ImageTest : public ::testing::Test {
 protected:
  // Uses EXPECT_TRUE because gtest's ASSERT_ macros need a function returning void; a failed write
  // is reported, yet the path is still returned. Rows are packed at w * 4 bytes for 32-bit pixels.
  std::string WritePng(const std::string& name, int w, int h) {
    Pixels p = Pattern(w, h, false);
    std::string path = dir_.Sub(name);
    EXPECT_TRUE(Zent::write_png_argb(Str(path).get(), p.rgba.data(), w, h, w * 4, 32));
    return path;
  }
  // The struct starts zeroed, so if GetInfo fails without filling it, callers compare against 0
  // and not against leftover stack bytes.
  Image::Info Info(const std::string& path) {
    Image::Info info{};
    EXPECT_TRUE(Image::GetInfo(Str(path).get(), &info));
    return info;
  }
  zent_test::TempDir dir_;
};

TEST_F(ImageTest, CodecTypeComesFromTheFirstEightBytes) {
  struct Case {
    const char* name;
    // Rows containing NUL bytes pass an explicit length, since building from a plain C string
    // stops at the first NUL: the little-endian TIFF row would shrink from 8 bytes to 3.
    std::string bytes;
    int type;
    // Recognised and supported are separate answers: raw and TIFF files get their own codec type
    // but are reported as unsupported.
    bool supported;
  } cases[] = {
      {"raw_wins_over_all", std::string("raw\x89PNG\r\n\x1a\n", 11), Image::CODEC_RAW, false},
      {"png", std::string("\x89PNG\r\n\x1a\n", 8), Image::CODEC_PNG, true},
      {"jpeg", std::string("\xFF\xD8\xFF\xE0\0\0\0\0", 8), Image::CODEC_JPEG, true},
      {"gif", std::string("GIF89a\0\0", 8), Image::CODEC_GIF, true},
      {"tiff_le", std::string("II*\0\0\0\0\0", 8), Image::CODEC_TIFF, false},
      {"tiff_be", std::string("MM\0*\0\0\0\0", 8), Image::CODEC_TIFF, false},
      {"bmp", "BMxxxxxx", Image::CODEC_BMP, true},
      {"wbmp", std::string("\0\0\x01\x01\x80\0\0\0", 8), Image::CODEC_WBMP, true},
      {"kzv_aa00", std::string("\x14\0\0\0\xAA\x00\0\0", 8), Image::CODEC_WEXLOR, true},
      {"kzv_aa01", std::string("\x14\0\0\0\xAA\x01\0\0", 8), Image::CODEC_WEXLOR, true},
      {"kzv_aa02_unknown", std::string("\x14\0\0\0\xAA\x02\0\0", 8), Image::CODEC_UNKNOWN, false},
      {"unknown", "abcdefgh", Image::CODEC_UNKNOWN, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same neutral name is rewritten for each row, so the extension gives no hint and the type
    // has to come from the content.
    std::string path = dir_.WriteFile("t.bin", c.bytes);
    EXPECT_EQ(Image::GetCodecType(Str(path).get()), c.type);
    EXPECT_EQ(Image::IsSupportedImage(Str(path).get()), c.supported);
  }
}

TEST_F(ImageTest, ShortMissingOrNullFilesGiveUnknown) {
  zent_test::LogCapture log;
  Error::SetError(0);
  // Four bytes of a valid PNG signature are too few: the short read yields type 0 and code 7, not
  // a guess from the part that matched.
  EXPECT_EQ(Image::GetCodecType(Str(dir_.WriteFile("s.png", "\x89PNG")).get()), 0);
  EXPECT_EQ(Error::GetError(), 7u);
  EXPECT_TRUE(log.Has("[GetCodecType] Fail fread", "ZentBase_Image"));
  EXPECT_EQ(Image::GetCodecType(Str(dir_.WriteFile("e.png", "")).get()), 0);
  EXPECT_EQ(Error::GetError(), 7u);
  Error::SetError(0);
  EXPECT_EQ(Image::GetCodecType(Str(dir_.Sub("missing.png")).get()), 0);
  EXPECT_EQ(Error::GetError(), 11u);
  // errno 2 is ENOENT. A file that cannot be opened gives code 11, while a short file or a null
  // path gives 7.
  EXPECT_TRUE(log.Has("[GetCodecType] errno = 2", "ZentBase_Image"));
  EXPECT_TRUE(log.Has("[GetCodecType] file path[" + dir_.Sub("missing.png") + "]"));
  Error::SetError(0);
  EXPECT_EQ(Image::GetCodecType(nullptr), 0);
  EXPECT_EQ(Error::GetError(), 7u);
  Error::SetError(0);
  EXPECT_FALSE(Image::IsSupportedImage(nullptr));
  EXPECT_EQ(Error::GetError(), 7u);
}

TEST_F(ImageTest, GetInfoOfAKzvHeaderAndOfUnsupportedTypes) {
  // The container's header chunk length, then a sequence header whose picture
  // size stands big-endian at bytes 15 and 17.
  std::string kzv = std::string("\x14\0\0\0\xAA\x01", 6) + std::string(9, '\0') +
                    std::string("\x01\x2C\x00\xC8", 4) + std::string(8, '\0');
  std::string path = dir_.WriteFile("p.kzv", kzv);
  Image::Info info = Info(path);
  // Big-endian 01 2C is 1 * 256 + 44 = 300, and 00 C8 is 200. Read in the other byte order, the
  // width would be 11265.
  EXPECT_EQ(info.width, 300);
  EXPECT_EQ(info.height, 200);
  EXPECT_EQ(info.type, Image::CODEC_WEXLOR);

  zent_test::LogCapture log;
  Error::SetError(0);
  // Sixteen bytes keep the marker at bytes 4 and 5, so the type is still recognised, but the data
  // ends after the first width byte and the size read fails.
  EXPECT_FALSE(Image::GetInfo(Str(dir_.WriteFile("s.kzv", kzv.substr(0, 16))).get(), &info));
  EXPECT_EQ(Error::GetError(), 11u);
  EXPECT_TRUE(log.Has("__getInfoWEXLOR 2"));
  Error::SetError(0);
  EXPECT_FALSE(
      Image::GetInfo(Str(dir_.WriteFile("t.tif", std::string("II*\0\0\0\0\0", 8))).get(), &info));
  EXPECT_TRUE(log.Has("Unsupported codec[6] type !"));
  EXPECT_TRUE(log.Has("Fail GetInfo!"));
  // An unsupported type is reported through the log and the false result; the Error code stays at
  // 0.
  EXPECT_EQ(Error::GetError(), 0u);
  EXPECT_FALSE(Image::GetInfo(Str(path).get(), nullptr));
  EXPECT_EQ(Error::GetError(), 7u);
}

// With keep set, the tighter side decides the scale. From 1000 x 500, a 300 x 300 box is limited
// by width (0.3, giving 300 x 150) and a 900 x 100 box by height (0.2, giving 200 x 100). A 1 x 1
// box would give a height of 0.5, so a side must not fall below 1.
TEST_F(ImageTest, ResizeKeepsTheRatioOrTakesTheSizeAsGiven) {
  std::string png = WritePng("wide.png", 1000, 500);
  struct Case {
    const char* name;
    int width, height;
    bool keep;
    int expectWidth, expectHeight;
  } cases[] = {
      {"narrower_target", 300, 300, true, 300, 150},
      {"flatter_target", 900, 100, true, 200, 100},
      {"as_given", 300, 300, false, 300, 300},
      {"tiny", 1, 1, true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = dir_.Sub(std::string(c.name) + ".png");
    ASSERT_TRUE(Image::ResizeImage(Str(png).get(), Str(out).get(), c.width, c.height, c.keep));
    Image::Info info = Info(out);
    EXPECT_EQ(info.type, Image::CODEC_PNG);
    EXPECT_EQ(info.width, c.expectWidth);
    EXPECT_EQ(info.height, c.expectHeight);
  }
}

TEST_F(ImageTest, ResizeSamplesTheNearestSourcePixel) {
  // Target pixel (x, y) takes source column x * srcWidth / width (and the row
  // likewise), multiplied before dividing: 2 -> 98 takes column 1 at x = 49,
  // where a rounded scale factor would still give column 0.
  struct Case {
    // The first case shrinks one side while growing the other: columns come from 0 and 2, rows
    // from 0, 0, 1, 1. The second enlarges both sides 49 times.
    int srcWidth, srcHeight, width, height;
  } cases[] = {{4, 2, 2, 4}, {2, 3, 98, 147}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.srcWidth) + "->" + std::to_string(c.width));
    // Varying alpha lets the four-byte comparison below also catch a resize that drops or alters
    // transparency.
    Pixels src = Pattern(c.srcWidth, c.srcHeight, true);
    std::string path = dir_.Sub("s.png");
    ASSERT_TRUE(Zent::write_png_argb(Str(path).get(), src.rgba.data(), c.srcWidth, c.srcHeight,
                                     c.srcWidth * 4, 32));
    std::string out = dir_.Sub("o.png");
    ASSERT_TRUE(Image::ResizeImage(Str(path).get(), Str(out).get(), c.width, c.height, false));
    int w = 0, h = 0, row = 0;
    // Read in a statement of its own so that w, h and row are filled before they are copied into
    // Take's arguments, whose evaluation order is unspecified.
    uint8_t* read = Zent::read_png_argb(Str(out).get(), &w, &h, &row);
    Pixels p = Take(read, w, h, row);
    // Sizes are asserted first because Pixels::At does no bounds check.
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const uint8_t* expected = src.At(x * c.srcWidth / c.width, y * c.srcHeight / c.height);
        ASSERT_EQ(0, memcmp(p.At(x, y), expected, 4)) << x << "," << y;
      }
    }
  }
}

TEST_F(ImageTest, ResizeOfABmpKeepingTheRatioGivesMultiplesOfFour) {
  Pixels src = Pattern(40, 20, false);
  std::string path = dir_.Sub("b.bmp");
  ASSERT_TRUE(Zent::write_bmp_argb(Str(path).get(), src.rgba.data(), 40, 20, 160, 32));
  std::string out = dir_.Sub("o.bmp");
  ASSERT_TRUE(Image::ResizeImage(Str(path).get(), Str(out).get(), 301, 301, true));
  Image::Info info = Info(out);
  // Keeping 2:1 inside 301 x 301 gives about 301 x 150 before the sides are cut to multiples of 4.
  EXPECT_EQ(info.width, 300);
  EXPECT_EQ(info.height, 148);  // 150 cut down to a multiple of 4
  // Cutting 2 x 1 down to a multiple of 4 would leave 0, so 4 is the smallest side.
  ASSERT_TRUE(Image::ResizeImage(Str(path).get(), Str(out).get(), 2, 1, true));
  info = Info(out);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 4);
}

TEST_F(ImageTest, ResizeInPlaceReplacesTheSourceOnlyOnSuccess) {
  std::string png = WritePng("self.png", 20, 10);
  // Taken before the failing call, so the source can be compared byte for byte afterwards.
  std::string original = zent_test::ReadFile(png);
  // The sibling the picture is written to cannot be made: a folder stands there.
  ASSERT_EQ(mkdir((png + ".resize.tmp").c_str(), 0755), 0);
  EXPECT_FALSE(Image::ResizeImage(Str(png).get(), 10, 10, true));
  EXPECT_EQ(zent_test::ReadFile(png), original);
  // Removing the blocking folder lets the next call create its temporary sibling under the same
  // name.
  ASSERT_EQ(rmdir((png + ".resize.tmp").c_str()), 0);

  zent_test::LogCapture log;
  ASSERT_TRUE(Image::ResizeImage(Str(png).get(), 10, 10, true));
  // The trace names the file the caller asked for, not the sibling.
  EXPECT_TRUE(
      log.Has("ResizeImage src[" + png + "], dest[" + png + "], width[10], height[10], ratio[1]",
              "ZentBase_Image"));
  Image::Info info = Info(png);
  EXPECT_EQ(info.width, 10);
  EXPECT_EQ(info.height, 5);
  struct stat st;
  // The temporary sibling must be gone once the resize has succeeded.
  EXPECT_NE(stat((png + ".resize.tmp").c_str(), &st), 0);
}

// Code 7 marks unusable arguments, code 1 a picture that could not be read, resized or written.
// 60000 x 60000 is 3.6 billion pixels, past a signed 32-bit int although each side fits. The
// damaged PNG has a valid signature followed by 7 junk bytes, so it passes type detection and
// fails later.
TEST_F(ImageTest, ResizeFailures) {
  std::string png = WritePng("p.png", 4, 4);
  struct Case {
    const char* name;
    std::string src;
    int width, height;
    unsigned long code;
  } cases[] = {
      {"zero_width", png, 0, 4, 7},
      {"negative_height", png, 4, -1, 7},
      {"oversized", png, 60000, 60000, 7},
      {"wbmp_not_resized", dir_.WriteFile("w.wbmp", std::string("\0\0\x01\x01\x80\0\0\0", 8)), 2, 2,
       1},
      {"damaged_png", dir_.WriteFile("d.png", std::string("\x89PNG\r\n\x1a\n1234567", 15)), 2, 2,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error::SetError(0);
    EXPECT_FALSE(Image::ResizeImage(Str(c.src).get(), Str(dir_.Sub("x.png")).get(), c.width,
                                    c.height, true));
    EXPECT_EQ(Error::GetError(), c.code);
  }
  Error::SetError(0);
  EXPECT_FALSE(Image::ResizeImage(Str(png).get(), nullptr, 2, 2, true));
  EXPECT_EQ(Error::GetError(), 7u);
  // A writer that cannot open its file makes the resize fail with 1.
  Error::SetError(0);
  // The destination is the temporary directory itself, which cannot be opened as a file for
  // writing.
  EXPECT_FALSE(Image::ResizeImage(Str(png).get(), Str(dir_.path()).get(), 2, 2, false));
  EXPECT_EQ(Error::GetError(), 1u);
}

}  // namespace
