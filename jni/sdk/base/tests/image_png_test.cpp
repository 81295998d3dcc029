// PNG files of every colour type and depth (hand-made with zlib), damaged
// files, and the writer's output read back here and by PIL.
#include <android/log.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "ImageCodecs.h"
#include "base/Error.h"
#include "base/Image.h"
#include "image_test_util.h"
#include "zent_test/log_capture.h"

using namespace image_test;
using Zent::Error;

namespace {

// Appends v with its highest byte first, as PNG stores numbers: 70000 becomes 00 01 11 70.
void PutBE32(std::string* s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Builds one PNG chunk: length, type, body, CRC. The length counts the body alone, while the CRC
// covers type and body, which is why the two are joined before the sum is taken.
std::string Chunk(const char* type, const std::string& body) {
  std::string c;
  PutBE32(&c, static_cast<uint32_t>(body.size()));
  std::string typed = std::string(type, 4) + body;
  c += typed;
  PutBE32(&c, static_cast<uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
  return c;
}

// A PNG of the given header whose rows (each without its filter byte) are given.
std::string Png(uint32_t width, uint32_t height, int depth, int colorType,
                const std::vector<std::string>& rows, const std::string& plte = "",
                const std::string& trns = "") {
  std::string ihdr;
  PutBE32(&ihdr, width);
  PutBE32(&ihdr, height);
  // The three zeros are the compression method, the filter method and no interlacing.
  ihdr += std::string{static_cast<char>(depth), static_cast<char>(colorType), 0, 0, 0};
  std::string raw;
  // Each row is prefixed with filter type 0, so its bytes are stored as they are. The number and
  // length of the rows are not checked against the header, which lets the tests build files that
  // contradict themselves.
  for (const std::string& r : rows) raw += std::string(1, '\0') + r;
  uLongf size = compressBound(raw.size());
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(&z[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
           raw.size());
  // compress has set size to the length really used; the rest of the worst-case buffer is cut off.
  z.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  png += Chunk("IHDR", ihdr);
  // The order matters: the palette must come before tRNS, and both before the image data.
  if (!plte.empty()) png += Chunk("PLTE", plte);
  if (!trns.empty()) png += Chunk("tRNS", trns);
  png += Chunk("IDAT", z);
  png += Chunk("IEND", "");
  return png;
}

class ImagePngTest : public ::testing::Test {
 protected:
  // Every call writes the same in.png, so a test can work out the path that a log message will
  // contain.
  Pixels Read(const std::string& bytes) {
    return ReadImageBytes(Zent::read_png_argb, dir_, "in.png", bytes);
  }
  zent_test::TempDir dir_;
};

struct ReadCase {
  const char* name;
  std::string png;
  std::vector<uint32_t> expected;  // 0xRRGGBBAA, two pixels of one row
};

TEST_F(ImagePngTest, EveryColourTypeAndDepthReadsAsEightBitRgba) {
  // Index 0 is red and index 1 is blue.
  const std::string plte = ByteString({255, 0, 0, 0, 0, 255});
  // Small samples are packed from the high bit down and scaled to 0..255. In grey2, 0x1C is 00 01
  // 11 00: the pixels are 0 and 1, giving 0 and 1 * 85 = 0x55, and the last four bits are padding.
  // 16-bit samples keep their high byte. In palette8_trns the single tRNS entry covers index 0
  // only, so red gets alpha 0x80 and blue stays opaque.
  std::vector<ReadCase> cases = {
      {"grey1", Png(2, 1, 1, 0, {ByteString({0x40})}), {0x000000FF, 0xFFFFFFFF}},
      {"grey2", Png(2, 1, 2, 0, {ByteString({0x1C})}), {0x000000FF, 0x555555FF}},
      {"grey4", Png(2, 1, 4, 0, {ByteString({0xF8})}), {0xFFFFFFFF, 0x888888FF}},
      {"grey8", Png(2, 1, 8, 0, {ByteString({7, 200})}), {0x070707FF, 0xC8C8C8FF}},
      {"grey16",
       Png(2, 1, 16, 0, {ByteString({0xFF, 0xFF, 0x80, 0x00})}),
       {0xFFFFFFFF, 0x808080FF}},
      {"grey_alpha8", Png(2, 1, 8, 4, {ByteString({10, 20, 30, 40})}), {0x0A0A0A14, 0x1E1E1E28}},
      {"grey_alpha16",
       Png(2, 1, 16, 4, {ByteString({0x10, 0, 0xFF, 0xFF, 0, 0, 0x80, 0})}),
       {0x101010FF, 0x00000080}},
      {"rgb8", Png(2, 1, 8, 2, {ByteString({1, 2, 3, 4, 5, 6})}), {0x010203FF, 0x040506FF}},
      {"rgb16",
       Png(2, 1, 16, 2, {ByteString({0xFF, 0xFF, 0, 0, 0x40, 0x00, 0, 0, 0xFF, 0xFF, 0, 0})}),
       {0xFF0040FF, 0x00FF00FF}},
      {"rgba8", Png(2, 1, 8, 6, {ByteString({1, 2, 3, 4, 5, 6, 7, 8})}), {0x01020304, 0x05060708}},
      {"rgba16",
       Png(2, 1, 16, 6,
           {ByteString({0, 0, 0xFF, 0xFF, 0, 0, 0x80, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF})}),
       {0x00FF0080, 0xFF0000FF}},
      {"palette1", Png(2, 1, 1, 3, {ByteString({0x40})}, plte), {0xFF0000FF, 0x0000FFFF}},
      {"palette4", Png(2, 1, 4, 3, {ByteString({0x10})}, plte), {0x0000FFFF, 0xFF0000FF}},
      {"palette8", Png(2, 1, 8, 3, {ByteString({1, 0})}, plte), {0x0000FFFF, 0xFF0000FF}},
      {"palette8_trns",
       Png(2, 1, 8, 3, {ByteString({1, 0})}, plte, ByteString({0x80})),
       {0x0000FFFF, 0xFF000080}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pixels p = Read(c.png);
    ASSERT_EQ(p.width, 2);
    ASSERT_EQ(p.height, 1);
    ASSERT_EQ(p.rowBytes, 8);
    for (int x = 0; x < 2; ++x) {
      const uint8_t* q = p.At(x, 0);
      // Packs the bytes in memory order, red in the top byte, so the value compares directly with
      // 0xRRGGBBAA.
      uint32_t got = (q[0] << 24) | (q[1] << 16) | (q[2] << 8) | q[3];
      EXPECT_EQ(got, c.expected[x]) << std::hex << got;
    }
  }
}

TEST_F(ImagePngTest, DamagedFilesFailWithTheirCodes) {
  std::string good =
      Png(2, 2, 8, 2, {ByteString({1, 2, 3, 4, 5, 6}), ByteString({1, 2, 3, 4, 5, 6})});
  std::string badCrc = good;
  // Offset 29 is 8 bytes of signature, 4 of length, 4 of type and 13 of header data.
  badCrc[29] ^= 0x01;                                  // the IHDR's CRC
  // IEND takes the last 12 bytes, so cutting 20 also removes the IDAT's CRC and the last 4 bytes
  // of compressed data.
  std::string cut = good.substr(0, good.size() - 20);  // inside the IDAT
  // The header itself is valid, but the pixels would need 70000 * 70000 * 4 bytes, about 19.6
  // billion. That is why its code differs from that of zero_width, whose header libpng refuses.
  std::string huge = Png(70000, 70000, 8, 2, {ByteString({1, 2, 3})});
  std::string zero = Png(0, 1, 8, 2, {ByteString({1, 2, 3})});
  std::string path = dir_.Sub("in.png");
  // A bad signature gives code 7. Errors in the header end in Fail 4 and errors in the pixel data
  // in Fail 5, so the message shows how far the reader got.
  struct Case {
    const char* name;
    std::string bytes;
    unsigned long code;
    std::string message;  // empty: not checked
  } cases[] = {
      {"not_png", "GIF89a-and-more-bytes", 7, "read_png_argb - '" + path + "' is not png format"},
      {"short_signature", "\x89PNG", 7, "read_png_argb - Fail : fread(header, 8, 1, fp) != 1"},
      {"bad_crc", badCrc, 1, "read_png_argb - Fail 4"},
      {"truncated_data", cut, 1, "read_png_argb - Fail 5"},
      {"oversized", huge, 6, ""},
      {"zero_width", zero, 1, "read_png_argb - Fail 4"},
      {"signature_only", good.substr(0, 8), 1, "read_png_argb - Fail 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zent_test::LogCapture log;
    Error::SetError(0);
    EXPECT_TRUE(Read(c.bytes).rgba.empty());
    EXPECT_EQ(Error::GetError(), c.code);
    if (!c.message.empty()) {
      EXPECT_TRUE(log.Has(c.message, "ZentBase_BitmapFactoryInternal")) << c.message;
    }
  }
}

TEST_F(ImagePngTest, WarningsAreLoggedAndTheImageStillReads) {
  std::string good = Png(1, 1, 8, 2, {ByteString({1, 2, 3})});
  // An ancillary chunk with a wrong CRC, before the image data.
  std::string text = Chunk("tEXt", std::string("k\0v", 3));
  // The last byte of a chunk belongs to its CRC. libpng only warns about a bad CRC in an ancillary
  // chunk and skips the chunk, whereas in IHDR it is fatal.
  text.back() ^= 0x01;
  // 33 is the end of IHDR: 8 bytes of signature plus a chunk of 4 + 4 + 13 + 4.
  std::string bytes = good.substr(0, 33) + text + good.substr(33);
  zent_test::LogCapture log;
  Pixels p = Read(bytes);
  ASSERT_EQ(p.width, 1);
  EXPECT_EQ(p.At(0, 0)[2], 3);
  bool warned = false;
  for (const auto& l : log.Lines()) {
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    if (l.text.rfind("user_png_warning: ", 0) == 0) {
      warned = true;
      EXPECT_EQ(l.prio, ANDROID_LOG_ERROR);
      EXPECT_EQ(l.tag, "ZentBase_BitmapFactoryInternal");
    }
  }
  EXPECT_TRUE(warned);
}

TEST_F(ImagePngTest, WrittenFileHasAWhiteBackgroundAndReadsBackHereAndInPil) {
  Pixels src = Pattern(7, 5, true);
  // 28 bytes of pixels and 4 of 0xCD filler in each row; filler in the output would show up as a
  // difference.
  std::vector<uint8_t> padded(32 * 5, 0xCD);  // rows 32 bytes apart
  for (int y = 0; y < 5; ++y) memcpy(padded.data() + y * 32, src.At(0, y), 28);
  std::string path = dir_.Sub("out.png");
  ASSERT_TRUE(Zent::write_png_argb(Str(path).get(), padded.data(), 7, 5, 32, 32));
  std::string bytes = zent_test::ReadFile(path);
  // Three 16-bit samples of 255, white for an 8-bit image. Searching for the whole chunk checks
  // its length and CRC as well.
  std::string bkgd = Chunk("bKGD", ByteString({0, 255, 0, 255, 0, 255}));
  EXPECT_NE(bytes.find(bkgd), std::string::npos);
  int w = 0, h = 0, row = 0;
  uint8_t* read = Zent::read_png_argb(Str(path).get(), &w, &h, &row);
  // PNG is lossless, so no tolerance is allowed, unlike for the other formats.
  EXPECT_EQ(MaxDiff(Take(read, w, h, row), src), 0);
  EXPECT_EQ(MaxDiff(PilDecode(dir_, path), src), 0);
}

TEST_F(ImagePngTest, WriterRefusesShortRowsAndReportsAnUnopenableFile) {
  Pixels src = Pattern(4, 2, false);
  Error::SetError(0);
  // Four pixels of four bytes need 16 bytes, and the rows are declared as 8.
  EXPECT_FALSE(Zent::write_png_argb(Str(dir_.Sub("a.png")).get(), src.rgba.data(), 4, 2, 8, 16));
  EXPECT_EQ(Error::GetError(), 7u);
  Error::SetError(0);
  // The row length is right this time, so the failure can only come from the path, which is a
  // directory.
  EXPECT_FALSE(Zent::write_png_argb(Str(dir_.path()).get(), src.rgba.data(), 4, 2, 16, 32));
  EXPECT_EQ(Error::GetError(), 11u);
}

TEST_F(ImagePngTest, GetInfoReadsTheHeader) {
  std::string path =
      dir_.WriteFile("i.png", Png(3, 2, 8, 0, {ByteString({1, 2, 3}), ByteString({1, 2, 3})}));
  Zent::Image::Info info{};
  ASSERT_TRUE(Zent::Image::GetInfo(Str(path).get(), &info));
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.type, Zent::Image::CODEC_PNG);
  // Twenty bytes end after the width, in the middle of the IHDR data, so the height is gone.
  std::string bad = dir_.WriteFile("b.png", Png(3, 2, 8, 0, {ByteString({1})}).substr(0, 20));
  Error::SetError(0);
  EXPECT_FALSE(Zent::Image::GetInfo(Str(bad).get(), &info));
  EXPECT_EQ(Error::GetError(), 1u);
}

}  // namespace

namespace {

TEST(ImagePngUserModeTest, PathsStayOutOfTheLogOutsideEngineeringMode) {
  // The build type outlives this test and nothing here sets it back, so it would change the
  // logging of other tests in the same process.
  Zent::SetBuildType(false);  // this case runs in a process of its own
  zent_test::TempDir dir;
  Pixels src = Pattern(2, 2, false);
  std::string path = dir.Sub("secret-name.png");
  zent_test::LogCapture log;
  ASSERT_TRUE(Zent::write_png_argb(Str(path).get(), src.rgba.data(), 2, 2, 8, 32));
  int w = 0, h = 0, row = 0;
  // The reader's buffer comes from new[] and belongs to the caller.
  delete[] Zent::read_png_argb(Str(path).get(), &w, &h, &row);
  // A failing read is included because error messages are where a path would most easily slip into
  // the log.
  EXPECT_FALSE(Zent::read_png_argb(Str(dir.Sub("missing.png")).get(), &w, &h, &row));
  // The marker proves that something was logged. Without this check the two below would also pass
  // on an empty log.
  EXPECT_TRUE(log.Contains("[#### user mode]"));
  EXPECT_FALSE(log.Contains("secret-name"));
  EXPECT_FALSE(log.Contains("missing.png"));
}

}  // namespace
