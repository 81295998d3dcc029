// BMP files of every depth, run-length and bit-field files, hostile headers, and
// the writer's output read back by this reader and by PIL.
#include <gtest/gtest.h>

#include "ImageCodecs.h"
#include "base/Error.h"
#include "base/Image.h"
#include "image_test_util.h"
#include "zent_test/log_capture.h"

using namespace image_test;
using Zent::Error;

namespace {

struct Bmp {
  int width = 1;
  int height = 1;  // negative: top-down
  int bits = 24;
  uint32_t compression = 0;
  uint32_t infoSize = 40;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint32_t> masks;    // bit fields (compression 3)
  std::string data;               // pixel bytes as stored
  int64_t offsetOverride = -1;
  int64_t sizeFieldOverride = -1;

  std::string Bytes() const {
    std::string info;
    PutLE32(&info, infoSize);
    PutLE32(&info, static_cast<uint32_t>(width));
    PutLE32(&info, static_cast<uint32_t>(height));
    PutLE16(&info, 1);
    PutLE16(&info, static_cast<uint32_t>(bits));
    PutLE32(&info, compression);
    PutLE32(&info, static_cast<uint32_t>(data.size()));
    for (int i = 0; i < 4; ++i) PutLE32(&info, 0);
    for (uint32_t m : masks) PutLE32(&info, m);
    while (info.size() < infoSize) info.push_back(0);
    std::string table;
    for (uint32_t c : palette) PutLE32(&table, c);
    uint32_t offset = offsetOverride >= 0 ? static_cast<uint32_t>(offsetOverride)
                                          : static_cast<uint32_t>(14 + info.size() + table.size());
    uint32_t total = static_cast<uint32_t>(14 + info.size() + table.size() + data.size());
    std::string out = "BM";
    PutLE32(&out, sizeFieldOverride >= 0 ? static_cast<uint32_t>(sizeFieldOverride) : total);
    PutLE32(&out, 0);
    PutLE32(&out, offset);
    return out + info + table + data;
  }
};

class ImageBmpTest : public ::testing::Test {
 protected:
  Pixels Read(const std::string& bytes) {
    Pixels p = ReadImageBytes(Zent::read_bmp_argb, dir_, "in.bmp", bytes);
    if (!p.rgba.empty()) {
      EXPECT_EQ(p.rowBytes, p.width * 4);
    }
    return p;
  }
  zent_test::TempDir dir_;
};

// Every case: a file and the pixels it must give, top row first, as 0xRRGGBBAA.
struct ReadCase {
  const char* name;
  Bmp bmp;
  int width;
  int height;
  std::vector<uint32_t> expected;
};

std::vector<ReadCase> ReadCases() {
  std::vector<ReadCase> cases;
  {
    Bmp b;  // 3 x 2, 24 bits: rows of 9 bytes plus 3 of padding, bottom row first
    b.width = 3;
    b.height = 2;
    b.data = ByteString(
        {0,  0,  255, 0,  255, 0,  255, 0,  0,  0xEE, 0xEE, 0xEE,    // bottom: red green blue
         10, 20, 30,  40, 50,  60, 70,  80, 90, 0xEE, 0xEE, 0xEE});  // top
    cases.push_back({"24bit_3x2_padded",
                     b,
                     3,
                     2,
                     {0x1E140AFF, 0x3C3228FF, 0x5A5046FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF}});
  }
  {
    Bmp b;  // 32 bits keep the file's alpha
    b.bits = 32;
    b.width = 2;
    b.data = ByteString({1, 2, 3, 4, 5, 6, 7, 0x80});
    cases.push_back({"32bit_alpha_kept", b, 2, 1, {0x03020104, 0x07060580}});
  }
  {
    Bmp b;  // 32 bits whose fourth byte is 0 everywhere: padding, read as opaque
    b.bits = 32;
    b.width = 2;
    b.data = ByteString({1, 2, 3, 0, 5, 6, 7, 0});
    cases.push_back({"32bit_zero_alpha_opaque", b, 2, 1, {0x030201FF, 0x070605FF}});
  }
  {
    Bmp b;  // 32-bit bit fields in another order than B, G, R, A: the masks decide
    b.bits = 32;
    b.compression = 3;
    b.width = 2;
    b.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};  // red, green, blue
    b.infoSize = 52;
    b.data = ByteString({0x11, 0x22, 0x33, 0x44, 0xFF, 0x00, 0x00, 0x00});
    cases.push_back({"32bit_bitfields_rgb", b, 2, 1, {0x112233FF, 0xFF0000FF}});
  }
  {
    Bmp b;  // 32-bit bit fields with an alpha mask in a 56-byte info header
    b.bits = 32;
    b.compression = 3;
    b.width = 2;
    b.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    b.infoSize = 56;
    b.data = ByteString({0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60, 0x00});
    cases.push_back({"32bit_bitfields_alpha", b, 2, 1, {0x30201080, 0x60504000}});
  }
  {
    Bmp b;  // 32-bit bit fields of 10-10-10 bits keep each field's top 8 bits
    b.bits = 32;
    b.compression = 3;
    b.width = 1;
    b.masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
    b.infoSize = 52;
    b.data = ByteString({0xFF, 0x03, 0x00, 0x20});  // red 0x200, green 0, blue 0x3FF
    cases.push_back({"32bit_bitfields_10bit", b, 1, 1, {0x8000FFFF}});
  }
  {
    Bmp b;  // top-down 24 bits
    b.width = 1;
    b.height = -2;
    b.data = ByteString({0, 0, 255, 0, 0, 255, 0, 0});
    cases.push_back({"24bit_top_down", b, 1, 2, {0xFF0000FF, 0x00FF00FF}});
  }
  {
    Bmp b;  // 16 bits, default 5-5-5
    b.bits = 16;
    b.width = 2;
    b.data = ByteString({0x00, 0x7C, 0x1F, 0x00});  // 0x7C00 red, 0x001F blue
    cases.push_back({"16bit_555", b, 2, 1, {0xF80000FF, 0x0000F8FF}});
  }
  {
    Bmp b;  // 16 bits, 5-6-5 bit fields
    b.bits = 16;
    b.compression = 3;
    b.width = 2;
    b.masks = {0xF800, 0x07E0, 0x001F};
    b.infoSize = 52;                                // the masks sit in the header
    b.data = ByteString({0xE0, 0x07, 0xFF, 0xFF});  // 0x07E0 green, 0xFFFF white
    cases.push_back({"16bit_565_bitfields", b, 2, 1, {0x00FC00FF, 0xF8FCF8FF}});
  }
  {
    Bmp b;  // 8 bits with a palette of 3; index 9 lies past it and gives black
    b.bits = 8;
    b.width = 4;
    b.palette = {0x112233, 0x445566, 0x778899};
    b.data = ByteString({2, 0, 1, 9});
    cases.push_back(
        {"8bit_index_past_table_black", b, 4, 1, {0x778899FF, 0x112233FF, 0x445566FF, 0x000000FF}});
  }
  {
    Bmp b;  // 4 bits, high nibble first, 3 pixels (2 bytes + 2 padding)
    b.bits = 4;
    b.width = 3;
    b.palette = {0x000000, 0xFFFFFF, 0xFF0000};
    b.data = ByteString({0x12, 0x00, 0, 0});
    cases.push_back({"4bit", b, 3, 1, {0xFFFFFFFF, 0xFF0000FF, 0x000000FF}});
  }
  {
    Bmp b;  // 1 bit, most significant bit first
    b.bits = 1;
    b.width = 10;
    b.palette = {0x000000, 0xFFFFFF};
    b.data = ByteString({0xA0, 0x40, 0, 0});
    cases.push_back({"1bit",
                     b,
                     10,
                     1,
                     {0xFFFFFFFF, 0x000000FF, 0xFFFFFFFF, 0x000000FF, 0x000000FF, 0x000000FF,
                      0x000000FF, 0x000000FF, 0x000000FF, 0xFFFFFFFF}});
  }
  {
    Bmp b;  // a 124-byte info header: the colour table follows it, not byte 54
    b.bits = 8;
    b.width = 2;
    b.infoSize = 124;
    b.palette = {0x0000FF, 0x00FF00};
    b.data = ByteString({1, 0, 0, 0});
    cases.push_back({"8bit_v5_header", b, 2, 1, {0x00FF00FF, 0x0000FFFF}});
  }
  {
    Bmp b;  // RLE8: a run, an absolute run, end of line, delta, end of bitmap
    b.bits = 8;
    b.compression = 1;
    b.width = 4;
    b.height = 2;
    b.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    b.data = ByteString({2, 1, 0, 3, 2, 3, 2, 0, /*eol*/ 0, 0, /*delta*/ 0, 2, 3, 0, 1, 1, 0, 1});
    // bottom row: 1 1 2 3 (the run of 5 is cut at the width: 1 1 2 3 2 -> 4 shown)
    // top row: skipped to x 3, one pixel of index 1
    cases.push_back(
        {"rle8", b, 4, 2, {0, 0, 0, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x00FF00FF, 0x0000FFFF}});
  }
  {
    Bmp b;  // RLE4: nibbles alternate in a run; an absolute run of 3 pixels
    b.bits = 4;
    b.compression = 2;
    b.width = 5;
    b.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    b.data = ByteString({2, 0x12, 0, 3, 0x31, 0x20, 0, 1});
    cases.push_back(
        {"rle4", b, 5, 1, {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFF0000FF, 0x00FF00FF}});
  }
  return cases;
}

TEST_F(ImageBmpTest, FilesOfEveryDepthReadToTheirPixels) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    Pixels p = Read(c.bmp.Bytes());
    ASSERT_EQ(p.width, c.width);
    ASSERT_EQ(p.height, c.height);
    for (int i = 0; i < c.width * c.height; ++i) {
      const uint8_t* q = p.At(i % c.width, i / c.width);
      uint32_t got = (q[0] << 24) | (q[1] << 16) | (q[2] << 8) | q[3];
      EXPECT_EQ(got, c.expected[i]) << "pixel " << i;
    }
  }
}

TEST_F(ImageBmpTest, OneByteShortIsReadWithTheMissingByteZero) {
  Bmp b;
  b.width = 1;
  b.data = ByteString({10, 20, 30, 0});
  std::string bytes = b.Bytes();
  bytes.resize(bytes.size() - 2);  // two bytes short: rejected
  EXPECT_TRUE(Read(bytes).rgba.empty());
  bytes = b.Bytes();
  bytes.resize(bytes.size() - 1);  // only the padding is missing
  Pixels p = Read(bytes);
  ASSERT_EQ(p.width, 1);
  EXPECT_EQ(p.At(0, 0)[0], 30);
  Bmp c;
  c.width = 1;
  c.bits = 32;
  c.data = ByteString({1, 2, 3, 4});
  bytes = c.Bytes();
  bytes.resize(bytes.size() - 1);  // the alpha byte of the last pixel
  p = Read(bytes);
  ASSERT_EQ(p.width, 1);
  EXPECT_EQ(p.At(0, 0)[3], 0);
}

TEST_F(ImageBmpTest, DamagedFilesFailWithTheirCodes) {
  struct Case {
    const char* name;
    std::string bytes;
    unsigned long code;
    const char* message = nullptr;  // null: not checked
  };
  std::vector<Case> cases;
  Bmp ok;
  ok.width = 2;
  ok.data = ByteString({0, 0, 0, 0, 0, 0, 0, 0});
  {
    Bmp b = ok;
    b.offsetOverride = 20;
    cases.push_back({"offset_below_header", b.Bytes(), 7,
                     "read_bmp_argb - Fail 1 Invalid file. offset is wrong"});
  }
  {
    Bmp b = ok;
    b.sizeFieldOverride = 30;
    cases.push_back({"offset_past_size_field", b.Bytes(), 7,
                     "read_bmp_argb - Fail 1 Invalid file. offset is wrong"});
  }
  {
    Bmp b = ok;
    b.bits = 7;
    cases.push_back({"bits_7", b.Bytes(), 7, "read_bmp_argb - Fail 2"});
  }
  {
    Bmp b = ok;
    b.width = 0;
    cases.push_back({"width_0", b.Bytes(), 6});
  }
  {
    Bmp b = ok;
    b.width = -5;
    cases.push_back({"width_negative", b.Bytes(), 6});
  }
  {
    Bmp b = ok;
    b.width = 0x40000000;
    b.height = 0x40000000;
    cases.push_back({"oversized", b.Bytes(), 6});
  }
  {
    Bmp b = ok;
    b.height = static_cast<int>(0x80000000u);  // -2^31: its size has no positive form in 32 bits
    cases.push_back({"height_int_min", b.Bytes(), 6});
  }
  {
    Bmp b = ok;
    b.height = 3;  // rows promised that the file does not hold
    cases.push_back({"truncated_rows", b.Bytes(), 6, "read_bmp_argb - Fail 5 bmp data is corrupt"});
  }
  {
    Bmp b = ok;
    b.bits = 8;  // indexed without a colour table
    cases.push_back({"no_colour_table", b.Bytes(), 7, "read_bmp_argb - Fail 3"});
  }
  {
    Bmp b = ok;
    b.data.clear();
    b.height = 1;
    b.width = 1;
    b.bits = 8;
    b.compression = 1;
    b.palette = {0};
    cases.push_back({"rle_without_data", b.Bytes(), 7});
  }
  cases.push_back({"header_only", std::string("BM") + std::string(20, '\0'), 7});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zent_test::LogCapture log;
    Error::SetError(0);
    EXPECT_TRUE(Read(c.bytes).rgba.empty());
    EXPECT_EQ(Error::GetError(), c.code);
    if (c.message) {
      EXPECT_TRUE(log.Has(c.message, "ZentBase_BitmapFactoryInternal")) << c.message;
    }
  }
}

TEST_F(ImageBmpTest, HostileRunLengthStaysInsideThePicture) {
  Bmp b;
  b.bits = 8;
  b.compression = 1;
  b.width = 2;
  b.height = 2;
  b.palette = {0xFFFFFF};
  // a run of 255, a delta far beyond the picture, an absolute run cut by the end
  // of the data, and no end marker
  b.data = ByteString({255, 0, 0, 2, 200, 200, 1, 0, 0, 0, 0, 250, 0});
  Pixels p = Read(b.Bytes());
  ASSERT_EQ(p.width, 2);
  EXPECT_EQ(p.At(0, 1)[0], 255);  // the bottom row came from the first run
  EXPECT_EQ(p.At(1, 1)[3], 255);
  EXPECT_EQ(p.At(0, 0)[3], 0);  // never written
}

TEST_F(ImageBmpTest, WrittenFileReadsBackHereAndInPil) {
  Pixels src = Pattern(5, 3, true);
  // rows 24 bytes apart: 4 bytes of padding the writer must skip
  std::vector<uint8_t> padded(24 * 3, 0xAB);
  for (int y = 0; y < 3; ++y) memcpy(padded.data() + y * 24, src.At(0, y), 20);
  std::string path = dir_.Sub("out.bmp");
  ASSERT_TRUE(Zent::write_bmp_argb(Str(path).get(), padded.data(), 5, 3, 24, 32));
  std::string bytes = zent_test::ReadFile(path);
  ASSERT_EQ(bytes.size(), 54u + 5 * 3 * 4);
  // "BM", file size 114, 0, data at 54, info header 40, 5 x 3 (bottom-up), one
  // plane, 32 bits, no compression, 60 bytes of pixels, the rest 0.
  std::string header = "BM";
  for (uint32_t v : {114u, 0u, 54u, 40u, 5u, 3u}) PutLE32(&header, v);
  PutLE16(&header, 1);
  PutLE16(&header, 32);
  PutLE32(&header, 0);
  PutLE32(&header, 60);
  header += std::string(16, '\0');
  EXPECT_EQ(bytes.substr(0, 54), header);
  // The bottom row comes first, each pixel as B, G, R, A.
  const uint8_t* last = src.At(0, 2);
  EXPECT_EQ(bytes.substr(54, 4),
            std::string({static_cast<char>(last[2]), static_cast<char>(last[1]),
                         static_cast<char>(last[0]), static_cast<char>(last[3])}));
  int w = 0, h = 0, row = 0;
  uint8_t* read = Zent::read_bmp_argb(Str(path).get(), &w, &h, &row);
  Pixels back = Take(read, w, h, row);
  EXPECT_EQ(MaxDiff(back, src), 0);
  Pixels pil = PilDecode(dir_, path, true);
  EXPECT_EQ(MaxDiff(pil, src, true), 0);
}

TEST_F(ImageBmpTest, WriterAcceptsOnly32BitsAndReportsAnUnopenableFile) {
  Pixels src = Pattern(2, 2, false);
  Error::SetError(0);
  EXPECT_FALSE(Zent::write_bmp_argb(Str(dir_.Sub("a.bmp")).get(), src.rgba.data(), 2, 2, 8, 16));
  EXPECT_EQ(zent_test::ReadFile(dir_.Sub("a.bmp")), "");
  Error::SetError(0);
  EXPECT_FALSE(
      Zent::write_bmp_argb(Str(dir_.Sub("missing/a.bmp")).get(), src.rgba.data(), 2, 2, 8, 32));
  EXPECT_EQ(Error::GetError(), 11u);
}

TEST_F(ImageBmpTest, GetInfoReportsATopDownHeightNegative) {
  Bmp b;
  b.width = 3;
  b.height = -2;
  b.data = std::string(24, '\0');
  std::string path = dir_.WriteFile("td.bmp", b.Bytes());
  Zent::Image::Info info{};
  ASSERT_TRUE(Zent::Image::GetInfo(Str(path).get(), &info));
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, -2);
  EXPECT_EQ(info.type, Zent::Image::CODEC_BMP);
}

}  // namespace
