// JPEG files through libjpeg-turbo: colour, grey and CMYK files made by PIL,
// damaged files, and the writer's output read back here and by PIL. Decoders
// may differ slightly, so pixels are compared within a tolerance.
#include <gtest/gtest.h>

#include <algorithm>

#include "ImageCodecs.h"
#include "base/Error.h"
#include "base/Image.h"
#include "image_test_util.h"

using namespace image_test;
using Zent::Error;

namespace {

class ImageJpegTest : public ::testing::Test {
 protected:
  Pixels Read(const std::string& path) { return ReadImage(Zent::read_jpeg_argb, path); }
  // Solid 16x16 blocks (one subsampled chroma block each), so that no colour
  // bleeds into its neighbour.
  static Pixels Blocks() {
    // Pattern only supplies a 32x32 buffer here; the loops overwrite all of its pixels.
    Pixels p = Pattern(32, 32, false);
    const uint8_t colours[4][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {240, 240, 240}};
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        uint8_t* q = p.rgba.data() + (y * 32 + x) * 4;
        // Blocks are numbered left to right, then down. Pixel x = 20, y = 5 gives 0 * 2 + 1 = 1,
        // the green block.
        memcpy(q, colours[(y / 16) * 2 + x / 16], 3);
        q[3] = 255;
      }
    }
    return p;
  }
  // Largest colour difference away from the blocks' edges, where the decoder's
  // chroma upsampling blends neighbouring blocks.
  static int InteriorDiff(const Pixels& a, const Pixels& b) {
    // 256 is more than two bytes can differ by, so a wrong size, an empty image or a pixel that is
    // not opaque fails whatever tolerance the caller uses.
    if (a.width != b.width || a.height != b.height || a.rgba.empty()) return 256;
    int worst = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        // Only offsets 4 to 11 within a block count, which leaves the middle 8x8 pixels of each
        // 16x16 block.
        if (x % 16 < 4 || x % 16 > 11 || y % 16 < 4 || y % 16 > 11) continue;
        for (int c = 0; c < 3; ++c) worst = std::max(worst, abs(a.At(x, y)[c] - b.At(x, y)[c]));
        if (a.At(x, y)[3] != 255) return 256;
      }
    }
    return worst;
  }
  zent_test::TempDir dir_;
};

TEST_F(ImageJpegTest, FilesMadeByPilReadLikePilReadsThem) {
  // The scripts use Image and p without defining them, so PilMake has to provide both. The sizes
  // 24x9 and 9x5 do not fill whole 8x8 blocks, so the decoder must also drop the padding at the
  // edges.
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      {"rgb",
       "im = Image.new('RGB', (16, 16))\n"
       "for i, c in enumerate([(250,10,10),(10,250,10),(10,10,250),(240,240,240)]):\n"
       "    im.paste(c, ((i % 2) * 8, (i // 2) * 8, (i % 2) * 8 + 8, (i // 2) * 8 + 8))\n"
       "im.save(p, quality=95)\n"},
      {"progressive",
       "im = Image.new('RGB', (24, 9), (30, 160, 90))\n"
       "im.save(p, quality=95, progressive=True)\n"},
      {"grey", "im = Image.new('L', (9, 5), 77)\nim.paste(200, (0, 0, 4, 5))\nim.save(p)\n"},
      {"cmyk",
       "im = Image.new('CMYK', (16, 8), (0, 0, 0, 0))\n"
       "im.paste((255, 0, 0, 0), (8, 0, 16, 8))\n"
       "im.save(p, quality=95)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.Sub(std::string(c.name) + ".jpg");
    ASSERT_TRUE(PilMake(dir_, path, c.script));
    Pixels ours = Read(path);
    Pixels pil = PilDecode(dir_, path, true);
    // Checked before the comparison, so that a failed read is reported as such and not as a pixel
    // difference.
    ASSERT_FALSE(ours.rgba.empty());
    // The reader returns rows without padding, four bytes to a pixel.
    EXPECT_EQ(ours.rowBytes, ours.width * 4);
    EXPECT_LE(MaxDiff(ours, pil), 6);
  }
}

TEST_F(ImageJpegTest, CmykIsConvertedToRgb) {
  std::string path = dir_.Sub("c.jpg");
  // The test above only asks for agreement with PIL. This one pins the actual colours, so a mix-up
  // of ink and light would show: the bare half would come out dark instead of white.
  ASSERT_TRUE(PilMake(dir_, path,
                      "im = Image.new('CMYK', (16, 8), (0, 0, 0, 0))\n"
                      "im.paste((255, 0, 0, 0), (8, 0, 16, 8))\n"
                      "im.save(p, quality=95)\n"));
  Pixels p = Read(path);
  ASSERT_EQ(p.width, 16);
  EXPECT_GE(p.At(2, 2)[0], 245);  // no ink: white
  EXPECT_GE(p.At(2, 2)[2], 245);
  // Full cyan ink takes away all the red and leaves green and blue. The paste starts at x = 8, so
  // x = 12 is well clear of the edge.
  EXPECT_LE(p.At(12, 2)[0], 10);  // cyan
  EXPECT_GE(p.At(12, 2)[1], 245);
  EXPECT_GE(p.At(12, 2)[2], 245);
}

TEST_F(ImageJpegTest, WrittenFileHonoursRowBytesAndReadsBackHereAndInPil) {
  Pixels src = Blocks();
  std::vector<uint8_t> padded(136 * 32, 0x00);  // rows 136 bytes apart
  // 128 bytes are the 32 pixels of a row and the other 8 stay zero. A writer that assumed packed
  // rows would slip by two pixels with each row.
  for (int y = 0; y < 32; ++y) memcpy(padded.data() + y * 136, src.At(0, y), 128);
  std::string path = dir_.Sub("w.jpg");
  ASSERT_TRUE(Zent::write_jpeg_argb(Str(path).get(), padded.data(), 32, 32, 136, 95));
  EXPECT_LE(InteriorDiff(Read(path), src), 8);
  EXPECT_LE(InteriorDiff(PilDecode(dir_, path, true), src), 8);
  Zent::Image::Info info{};
  ASSERT_TRUE(Zent::Image::GetInfo(Str(path).get(), &info));
  EXPECT_EQ(info.width, 32);
  EXPECT_EQ(info.type, Zent::Image::CODEC_JPEG);
}

// The quantisation tables of a JPEG file: for each DQT table its precision
// (0: 8-bit, baseline) and its 64 values.
std::vector<std::pair<int, std::vector<int>>> QuantTables(const std::string& bytes) {
  std::vector<std::pair<int, std::vector<int>>> tables;
  // Starts after the two-byte SOI marker, at the first segment.
  size_t at = 2;
  while (at + 4 <= bytes.size() && static_cast<uint8_t>(bytes[at]) == 0xFF) {
    int marker = static_cast<uint8_t>(bytes[at + 1]);
    // The length is big-endian and counts its own two bytes but not the marker, so the next
    // segment starts at at + 2 + length.
    size_t length =
        (static_cast<uint8_t>(bytes[at + 2]) << 8) | static_cast<uint8_t>(bytes[at + 3]);
    // 0xDA starts the scan. The compressed data after it is not made of segments with lengths, so
    // the walk has to stop there.
    if (marker == 0xDA || at + 2 + length > bytes.size()) break;  // scan data follows
    if (marker == 0xDB) {
      // One DQT segment may carry several tables. Each starts with a byte whose high half is the
      // precision, followed by 64 values of one or two bytes.
      for (size_t p = at + 4; p < at + 2 + length;) {
        int precision = static_cast<uint8_t>(bytes[p]) >> 4;
        std::vector<int> values;
        for (int i = 0; i < 64; ++i) {
          values.push_back(precision ? (static_cast<uint8_t>(bytes[p + 1 + 2 * i]) << 8) |
                                           static_cast<uint8_t>(bytes[p + 2 + 2 * i])
                                     : static_cast<uint8_t>(bytes[p + 1 + i]));
        }
        // One table takes 65 bytes at 8-bit precision and 129 at 16-bit.
        p += 1 + 64 * (precision ? 2 : 1);
        tables.push_back({precision, values});
      }
    }
    at += 2 + length;
  }
  return tables;
}

TEST_F(ImageJpegTest, WriterTakesTheCallersQualityWithBaselineTables) {
  Pixels src = Blocks();
  struct Case {
    // libjpeg scales its standard tables by the quality. At 100 the scale is 0 and each entry is
    // raised to 1; at 1 it is 5000 percent, so an entry of 16 becomes 800 and is held at 255.
    int quality;
    int expectedMax;                 // the largest quantiser of every table
  } cases[] = {{100, 1}, {1, 255}};  // quality 1 would need 16-bit tables but for baseline
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    std::string path = dir_.Sub("q.jpg");
    ASSERT_TRUE(Zent::write_jpeg_argb(Str(path).get(), src.rgba.data(), 32, 32, 128, c.quality));
    auto tables = QuantTables(zent_test::ReadFile(path));
    ASSERT_FALSE(tables.empty());
    for (const auto& t : tables) {
      EXPECT_EQ(t.first, 0);
      EXPECT_EQ(*std::max_element(t.second.begin(), t.second.end()), c.expectedMax);
    }
  }
  // A resized JPEG is written at quality 100.
  std::string resized = dir_.Sub("r.jpg");
  // q.jpg is left over from the last case of the loop, quality 1, so its quantisers are all large.
  // A maximum of 1 here cannot have been carried over from the source.
  ASSERT_TRUE(
      Zent::Image::ResizeImage(Str(dir_.Sub("q.jpg")).get(), Str(resized).get(), 16, 16, false));
  auto tables = QuantTables(zent_test::ReadFile(resized));
  ASSERT_FALSE(tables.empty());
  for (const auto& t : tables) EXPECT_EQ(*std::max_element(t.second.begin(), t.second.end()), 1);
}

TEST_F(ImageJpegTest, DamagedFilesFailWithoutEndingTheProcess) {
  // libjpeg's default handler for a fatal error calls exit. If the codec did not replace it, the
  // first damaged file would end the whole test run instead of failing one check.
  Pixels src = Blocks();
  std::string good = dir_.Sub("g.jpg");
  ASSERT_TRUE(Zent::write_jpeg_argb(Str(good).get(), src.rgba.data(), 32, 32, 128, 90));
  std::string bytes = zent_test::ReadFile(good);
  // Finds the baseline frame header. After the marker come two bytes of length and one of
  // precision, then the height at +5 and the width at +7, high byte first.
  size_t sof = bytes.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  std::string huge = bytes;
  // 0xFF10 is 65296, just under libjpeg's own limit of 65500. The library therefore accepts the
  // header, and the expected code 6 differs from the 1 of the files it rejects itself.
  huge[sof + 5] = huge[sof + 7] = static_cast<char>(0xFF);  // 65296 x 65296
  huge[sof + 6] = huge[sof + 8] = 0x10;
  std::string zero = bytes;
  zero[sof + 7] = zero[sof + 8] = 0;  // width 0
  struct Case {
    const char* name;
    std::string bytes;
    unsigned long code;
  } cases[] = {
      {"soi_then_junk", std::string("\xFF\xD8") + std::string(40, 'x'), 1},
      {"header_cut", bytes.substr(0, 30), 1},
      {"oversized", huge, 6},
      {"zero_width", zero, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error::SetError(0);
    EXPECT_TRUE(Read(dir_.WriteFile("d.jpg", c.bytes)).rgba.empty());
    EXPECT_EQ(Error::GetError(), c.code);
  }
  Zent::Image::Info info{};
  Error::SetError(0);
  // GetInfo needs only the header, and must report the same code as the full read when the header
  // is cut.
  EXPECT_FALSE(
      Zent::Image::GetInfo(Str(dir_.WriteFile("h.jpg", bytes.substr(0, 30))).get(), &info));
  EXPECT_EQ(Error::GetError(), 1u);
}

}  // namespace
