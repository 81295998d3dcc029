// WBMP files and the engine's raw dump: pixels, hostile sizes and short files.
#include <gtest/gtest.h>

#include "ImageCodecs.h"
#include "base/Error.h"
#include "base/Image.h"
#include "image_test_util.h"
#include "zent_test/log_capture.h"

using namespace image_test;
using Zent::Error;

namespace {

// Hand-built WBMP and raw files go through read_wbmp_argb and read_raw_argb, and the tests check
// the pixels, Error codes and log messages that come out. ReadWbmp and ReadRaw write the bytes to
// a file and turn a null result into an empty Pixels, which the damage tests look for. Raw builds
// headers that may contradict the data behind them. The raw writer is checked against the exact
// file layout and then against its own reader.
class ImageWbmpRawTest : public ::testing::Test {
 protected:
  Pixels ReadWbmp(const std::string& bytes) {
    return ReadImageBytes(Zent::read_wbmp_argb, dir_, "in.wbmp", bytes);
  }
  Pixels ReadRaw(const std::string& bytes) {
    return ReadImageBytes(Zent::read_raw_argb, dir_, "in.raw", bytes);
  }
  // Lays out the magic, three little-endian 32-bit fields and then the data, so pixels start at
  // byte 15. dataBytes is independent of h * row, which lets a header promise more than follows:
  // Raw(2, 2, 8, 15) claims 16 bytes and holds 15.
  static std::string Raw(uint32_t w, uint32_t h, uint32_t row, size_t dataBytes) {
    std::string s = "raw";
    PutLE32(&s, w);
    PutLE32(&s, h);
    PutLE32(&s, row);
    for (size_t i = 0; i < dataBytes; ++i) s.push_back(static_cast<char>(i));
    return s;
  }
  zent_test::TempDir dir_;
};

TEST_F(ImageWbmpRawTest, WbmpBitsBecomeWhiteAndBlack) {
  // 10 x 2, rows of 2 bytes, set bits white
  std::string file = std::string("\0\0\x0A\x02", 4) + std::string("\xC0\x40\x00\x80", 4);
  Pixels p = ReadWbmp(file);
  ASSERT_EQ(p.width, 10);
  ASSERT_EQ(p.height, 2);
  // Bits run from the highest down. Row 0 is C0 40: pixels 0 and 1 from the first byte, pixel 9
  // from the second bit of the next. Row 1 is 00 80: pixel 8. The six low bits of each second byte
  // are padding.
  const int expected[2][10] = {{1, 1, 0, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(p.At(x, y)[0], expected[y][x] ? 255 : 0) << x << "," << y;
      EXPECT_EQ(p.At(x, y)[3], 255);
    }
  }
  // A multi-byte width: 0x81 0x00 is 128.
  Pixels wide = ReadWbmp(std::string("\0\0\x81\x00\x01", 5) + std::string(16, '\xFF'));
  // Each size byte gives seven bits, and its high bit announces another byte: (1 << 7) + 0. A row
  // of 128 pixels takes the 16 bytes supplied, so pixel 127 is the last bit.
  EXPECT_EQ(wide.width, 128);
  EXPECT_EQ(wide.At(127, 0)[1], 255);
}

// An empty file gives 7, the other damage 6. In short_rows, 16 x 4 needs 8 bytes and gets 3. In
// size_runs_off_the_end both bytes announce a successor, so the width never ends. In oversized
// each side decodes to 33554431.
TEST_F(ImageWbmpRawTest, DamagedWbmpFailsWithTheirCodes) {
  struct Case {
    const char* name;
    std::string bytes;
    unsigned long code;
  } cases[] = {
      {"empty", "", 7},
      {"short_rows", std::string("\0\0\x10\x04\xFF\xFF\xFF", 7), 6},
      {"size_runs_off_the_end", std::string("\0\0\x81\x81", 4), 6},
      {"endless_size", std::string("\0\0\xFF\xFF\xFF\xFF\xFF\xFF\x01", 9), 6},
      {"zero_width", std::string("\0\0\x00\x04", 4), 6},
      {"oversized", std::string("\0\0\x8F\xFF\xFF\x7F\x8F\xFF\xFF\x7F", 10), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error::SetError(0);
    EXPECT_TRUE(ReadWbmp(c.bytes).rgba.empty());
    EXPECT_EQ(Error::GetError(), c.code);
  }
  zent_test::LogCapture log;
  ReadWbmp("");
  EXPECT_TRUE(log.Has("read_wbmp_argb - file length is 0", "ZentBase_BitmapFactoryInternal"));
}

TEST_F(ImageWbmpRawTest, WbmpInfoComesFromTheFirstEightBytes) {
  // The two-byte width puts the height at byte 4, and 3 rows of 16 bytes make the 48 zero bytes.
  std::string path =
      dir_.WriteFile("i.wbmp", std::string("\0\0\x81\x00\x03", 5) + std::string(48, 0));
  Zent::Image::Info info{};
  ASSERT_TRUE(Zent::Image::GetInfo(Str(path).get(), &info));
  EXPECT_EQ(info.width, 128);
  EXPECT_EQ(info.height, 3);
  EXPECT_EQ(info.type, Zent::Image::CODEC_WBMP);
}

TEST_F(ImageWbmpRawTest, RawWriteThenReadGivesTheSameDump) {
  // Four pixels need 16 bytes, so each 20-byte row carries 4 bytes of padding, which the dump must
  // keep. The fill below gives 60 different values, so a shifted or lost byte shows.
  std::vector<uint8_t> pixels(3 * 20);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  std::string path = dir_.Sub("d.raw");
  ASSERT_TRUE(Zent::write_raw_argb(Str(path).get(), pixels.data(), 4, 3, 20, 32));
  std::string bytes = zent_test::ReadFile(path);
  ASSERT_EQ(bytes.size(), 15u + 60);
  EXPECT_EQ(bytes.substr(0, 3), "raw");
  EXPECT_EQ(bytes.substr(3, 12), std::string("\x04\0\0\0\x03\0\0\0\x14\0\0\0", 12));
  int w = 0, h = 0, row = 0;
  uint8_t* read = Zent::read_raw_argb(Str(path).get(), &w, &h, &row);
  Pixels p = Take(read, w, h, row);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(row, 20);  // the file's own row size
  EXPECT_EQ(p.rgba, pixels);
  EXPECT_EQ(Zent::Image::GetCodecType(Str(path).get()), Zent::Image::CODEC_RAW);
}

// The rows follow the header field by field, then try sizes that read well but cannot be used.
// Four pixels need 16 bytes, so a row of 15 is refused; 0x80000000 is negative as a signed int;
// and 0xFFFFFFFF squared exceeds a signed 64-bit value.
TEST_F(ImageWbmpRawTest, DamagedRawFilesFailWithError6) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"short_magic", "ra", "Failed to read the header"},
      {"not_raw", "rax" + std::string(20, 0), "This file is not raw file."},
      {"no_width", "raw\x01", "Failed to read the width"},
      {"no_height", std::string("raw\x01\0\0\0\x01", 8), "Failed to read the height"},
      {"no_row_bytes", std::string("raw\x01\0\0\0\x01\0\0\0", 11), "Failed to read the rowBytes"},
      {"row_below_width", Raw(4, 2, 15, 30), "Failed to calculate the length"},
      {"zero_height", Raw(4, 0, 16, 0), "Failed to calculate the length"},
      {"oversized", Raw(0x10000, 0x10000, 0x40000, 16), "Failed to calculate the length"},
      {"height_wraps_signed", Raw(1, 0x80000000u, 4, 16), "Failed to calculate the length"},
      {"size_product_past_64_bits", Raw(1, 0xFFFFFFFFu, 0xFFFFFFFFu, 16),
       "Failed to calculate the length"},
      {"short_pixels", Raw(2, 2, 8, 15), "Failed to read the buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zent_test::LogCapture log;
    Error::SetError(0);
    EXPECT_TRUE(ReadRaw(c.bytes).rgba.empty());
    EXPECT_EQ(Error::GetError(), 6u);
    // The message comes first, then the error line.
    std::vector<std::string> texts;
    for (const auto& l : log.Lines()) {
      if (l.tag == "ZentBase_BitmapFactoryInternal") texts.push_back(l.text);
    }
    // Asserted because the next lines index both entries.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::string("read_raw_argb() - ") + c.message);
    // rfind with position 0 is a prefix test; the rest of the line is left open.
    EXPECT_EQ(texts[1].rfind("@ Native Error 6 : ", 0), 0u) << texts[1];
  }
  Error::SetError(0);
  int w, h, row;
  EXPECT_EQ(Zent::read_raw_argb(nullptr, &w, &h, &row), nullptr);
  EXPECT_EQ(Error::GetError(), 0u);  // a null path records nothing
}

TEST_F(ImageWbmpRawTest, RawWriterReportsAnUnopenableFile) {
  uint8_t px[16] = {};
  Error::SetError(0);
  // The parent folders do not exist, and opening a file for writing does not create them.
  EXPECT_FALSE(Zent::write_raw_argb(Str(dir_.Sub("no/such/d.raw")).get(), px, 2, 2, 8, 32));
  EXPECT_EQ(Error::GetError(), 11u);
}

}  // namespace
