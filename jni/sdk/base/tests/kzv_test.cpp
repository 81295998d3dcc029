// kzv files through the real screen codec: the container layout, round trips
// by path and from memory, and damaged containers.
#include <android/log.h>
#include <gtest/gtest.h>

#include <string>

#include "ImageCodecs.h"
#include "KzvContainer.h"
#include "base/Bitmap.h"
#include "base/BitmapFactory.h"
#include "base/Error.h"
#include "base/Image.h"
#include "image_test_util.h"
#include "zent_test/log_capture.h"

using namespace image_test;
using Zent::Error;
using Zent::Image;

namespace {

// Screen-like content: flat areas, a few colours, some transparency.
Pixels Screen(int w, int h) {
  // Pattern is used for its buffer and dimensions; the loop below overwrites all four channels.
  Pixels p = Pattern(w, h, false);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* q = p.rgba.data() + (y * w + x) * 4;
      // Marks cells 3 pixels wide and 2 high, one in five along each row and shifted from one cell
      // row to the next. This gives hard edges between few colours: x 0 to 2 is dark on the top
      // rows, and again x 15 to 17.
      bool text = (x / 3 + y / 2) % 5 == 0;
      q[0] = text ? 20 : 250;
      q[1] = text ? 30 : (y < h / 2 ? 250 : 120);
      q[2] = text ? 40 : 250;
      // The left quarter is half transparent. Integer division makes w / 4 zero for widths below
      // 4, so such pictures are fully opaque.
      q[3] = x < w / 4 ? 128 : 255;
    }
  }
  return p;
}

// Write and Read form a round trip through a file. Read hands the reader's buffer to Take, which
// frees it, and a failed read becomes an empty Pixels. Damage tests take a file made by Write
// apart and reassemble it with Container.
class KzvTest : public ::testing::Test {
 protected:
  std::string Write(const Pixels& p, const std::string& name) {
    std::string path = dir_.Sub(name);
    EXPECT_TRUE(Zent::write_wexlor_argb(Str(path).get(), const_cast<uint8_t*>(p.rgba.data()),
                                        p.width, p.height, p.rowBytes, 32));
    return path;
  }
  Pixels Read(const std::string& path) {
    int w = 0, h = 0, row = 0;
    uint8_t* out = Zent::read_wexlor_argb(Str(path).get(), &w, &h, &row);
    return Take(out, w, h, row);
  }
  // A container of the given chunks, each with its length in front.
  static std::string Container(const std::string& header, const std::string& picture) {
    // Lengths come from the chunks themselves, so altered content stays correctly framed and a
    // case tests the content alone. With a 20-byte header the picture length stands at bytes 24 to
    // 27 and its data starts at byte 28; an empty chunk gets length 0.
    std::string s;
    PutLE32(&s, static_cast<uint32_t>(header.size()));
    s += header;
    PutLE32(&s, static_cast<uint32_t>(picture.size()));
    return s + picture;
  }
  zent_test::TempDir dir_;
};

TEST_F(KzvTest, OutputBufferHoldsTheWorstCaseOfEveryBlock) {
  EXPECT_EQ(Zent::KzvOutputBufferSize(1, 1), 1086);
  // The two results fit 60 bytes plus 1026 for each 16 x 16 block: 60 + 1026 = 1086 for one block,
  // and 60 + 2 * 1026 = 2112 once a 17th column starts a second.
  EXPECT_EQ(Zent::KzvOutputBufferSize(17, 16), 2112);
}

TEST_F(KzvTest, WrittenFileHasTheContainerLayoutAndReadsBack) {
  Pixels src = Screen(37, 21);
  zent_test::LogCapture log;
  std::string path = Write(src, "p.kzv");
  EXPECT_TRUE(log.Has("write_wexlor_argb start", "ZentBase_BitmapFactoryInternalSC"));
  std::string bytes = zent_test::ReadFile(path);
  // Asserted because bytes up to index 27 are read directly below.
  ASSERT_GT(bytes.size(), 28u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x14\0\0\0", 4));
  EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 0xAA);
  EXPECT_EQ(static_cast<uint8_t>(bytes[5]), 0x01);
  // Each byte passes through uint8_t because a signed char above 0x7F would sign-extend and spoil
  // the sum. The top byte is widened to uint32_t before the shift, so bit 31 does not overflow an
  // int.
  uint32_t m = static_cast<uint8_t>(bytes[24]) | (static_cast<uint8_t>(bytes[25]) << 8) |
               (static_cast<uint8_t>(bytes[26]) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(bytes[27])) << 24);
  // Nothing may follow the picture chunk: 28 bytes of lengths and header plus m bytes of picture
  // make up the whole file.
  EXPECT_EQ(bytes.size(), 28u + m);
  EXPECT_EQ(Image::GetCodecType(Str(path).get()), Image::CODEC_WEXLOR);
  Image::Info info{};
  ASSERT_TRUE(Image::GetInfo(Str(path).get(), &info));
  EXPECT_EQ(info.width, 37);
  EXPECT_EQ(info.height, 21);

  Pixels back = Read(path);
  ASSERT_EQ(back.width, 37);
  ASSERT_EQ(back.height, 21);
  EXPECT_EQ(back.rowBytes, 37 * 4);
  // The codec may change a channel slightly, so 2 steps are allowed. MaxDiff gives 256 for
  // differing sizes, which fails here as well.
  EXPECT_LE(MaxDiff(back, src), 2);

  int w = 0, h = 0, row = 0;
  uint8_t* fromMemory = Zent::read_wexlor_argb(reinterpret_cast<const uint8_t*>(bytes.data()),
                                               static_cast<int64_t>(bytes.size()), &w, &h, &row);
  // Both forms decode the same bytes, so no tolerance is granted between them.
  EXPECT_EQ(MaxDiff(Take(fromMemory, w, h, row), back), 0);
}

TEST_F(KzvTest, SuccessfulReadsAndWritesTraceTheirStartSizeAndEnd) {
  const char* tag = "ZentBase_BitmapFactoryInternalSC";
  zent_test::LogCapture log;
  std::string path = Write(Screen(5, 3), "t.kzv");
  EXPECT_TRUE(log.Has("write_wexlor_argb - end [" + path + "], width[5], height[3]", tag));
  // Cleared so that the lines matched below come from the read and not from the write before it.
  log.Clear();
  EXPECT_EQ(Read(path).width, 5);
  EXPECT_TRUE(log.Has("read_wexlor_argb start", tag));
  EXPECT_TRUE(log.Has("read_wexlor_argb - width:5 height:3 color_type:500", tag));
  EXPECT_TRUE(log.Has("read_wexlor_argb - end [" + path + "], width[5], height[3]", tag));
  log.Clear();
  std::string bytes = zent_test::ReadFile(path);
  int w = 0, h = 0, row = 0;
  Take(Zent::read_wexlor_argb(reinterpret_cast<const uint8_t*>(bytes.data()),
                              static_cast<int64_t>(bytes.size()), &w, &h, &row),
       w, h, row);
  EXPECT_TRUE(log.Has("read_wexlor_argb1 start", tag));
  EXPECT_TRUE(log.Has("read_wexlor_argb1 - width:5 height:3 color_type:500", tag));
  EXPECT_TRUE(log.Has("read_wexlor_argb1 - end, width[5], height[3]", tag));
  // Covers what was logged since the last Clear, that is, the read from memory; under this tag it
  // must use debug priority.
  for (const auto& l : log.Lines()) {
    if (l.tag == tag) {
      EXPECT_EQ(l.prio, ANDROID_LOG_DEBUG) << l.text;
    }
  }
}

TEST_F(KzvTest, PicturesOfManySizesRoundTripOnTheWorkerThreads) {
  // Sizes from one block to pictures the encoder cuts into a slice per worker;
  // screen-like and gradient content.
  const int sizes[][2] = {{1, 1}, {17, 16}, {15, 33}, {200, 150}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
    Pixels screen = Screen(s[0], s[1]);
    EXPECT_LE(MaxDiff(Read(Write(screen, "s.kzv")), screen), 2);
    Pixels gradient = Pattern(s[0], s[1], true);
    // Gradients with changing alpha lose more than flat screen content, hence a limit of 16 where
    // the screen picture gets 2.
    EXPECT_LE(MaxDiff(Read(Write(gradient, "g.kzv")), gradient), 16);
  }
}

TEST_F(KzvTest, WriterHonoursRowBytes) {
  Pixels src = Screen(20, 18);
  Pixels padded = src;
  // Rows become 92 bytes, of which 80 are pixels. A writer assuming width * 4 would start row 1
  // twelve bytes early and pull the 0x5A filler into the picture.
  padded.rowBytes = 20 * 4 + 12;
  padded.rgba.assign(static_cast<size_t>(padded.rowBytes) * 18, 0x5A);
  for (int y = 0; y < 18; ++y) memcpy(padded.rgba.data() + y * padded.rowBytes, src.At(0, y), 80);
  Pixels back = Read(Write(padded, "r.kzv"));
  EXPECT_LE(MaxDiff(back, src), 2);
}

TEST_F(KzvTest, SavedBitmapLoadsBackThroughTheFactory) {
  // The pixel compared at the end, (10, 10), lies right of the transparent quarter (x below 4), so
  // its alpha is 255 and premultiplying leaves its colour alone.
  Pixels src = Screen(16, 16);
  Zent::Bitmap* b = Zent::BitmapFactory::CreateBitmap(src.rgba.data(), 16, 16, 64,
                                                      Zent::Bitmap::FORMAT_32BPP, false);
  // The upper-case extension is part of the check: saving and loading must both accept it.
  std::string path = dir_.Sub("b.KZV");
  ASSERT_TRUE(Zent::BitmapFactory::SaveBitmap(b, Str(path).get(), 100));
  Zent::Bitmap* back = Zent::BitmapFactory::CreateBitmap(Str(path).get());
  // Asserted because back is dereferenced next.
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetWidth(), 16);
  // Saved un-premultiplied and loaded premultiplied again: opaque pixels as they were.
  EXPECT_EQ(back->GetPixel(10, 10), b->GetPixel(10, 10));
  delete back;
  delete b;
}

// Code 11 means the file ends inside a chunk. Code 1 covers a missing or empty chunk, data the
// codec rejects and an unusable colour space. Code 6 covers sizes that are too large or contradict
// each other, and a stream that yields no picture. Since the picture chunk can carry a sequence
// header of its own, some cases put a conflicting one there.
TEST_F(KzvTest, DamagedContainersFailWithTheirCodes) {
  std::string good = zent_test::ReadFile(Write(Screen(16, 16), "g.kzv"));
  // Offsets into this string are file offsets less 4, so the picture size found at file bytes 15
  // to 18 is at 11 to 14 here.
  std::string header = good.substr(4, 20);
  std::string picture = good.substr(28);
  std::string otherSpace = header;
  otherSpace[15] = 0;  // colour-space index 0: the planar code 13
  std::string huge = header;
  // 0xEA60 is 60000, stored high byte first; the low bytes follow in the next statement.
  huge[11] = huge[13] = static_cast<char>(0xEA);  // 60000 x 60000
  huge[12] = huge[14] = 0x60;
  // A small picture whose header claims largest sides of 23000 and five
  // references: seven pictures of about 2 GB each if it were believed.
  std::string claimsMore = header;
  claimsMore[7] = claimsMore[9] = static_cast<char>(0x59);  // 23000
  claimsMore[8] = claimsMore[10] = static_cast<char>(0xD8);
  claimsMore[18] = 5;
  claimsMore[19] = static_cast<char>(claimsMore[19] & ~0x40);  // not intra only
  std::string maxBelow = header;
  maxBelow[8] = maxBelow[10] = 8;  // largest sides 8 x 8 for a 16 x 16 picture
  std::string otherSize = header;
  otherSize[12] = otherSize[14] = 32;  // 32 x 32
  struct Case {
    const char* name;
    std::string bytes;
    unsigned long code;
    // Null where the Error code alone is compared.
    const char* message;
  } cases[] = {
      {"largest_sides_past_the_budget", Container(claimsMore, picture), 1,
       "read_wexlor_argb 7 -Decoding failed: error=-202\n"},
      {"largest_sides_below_the_picture", Container(maxBelow, picture), 6, nullptr},
      {"huge_header_in_picture_chunk", Container(header, huge + picture), 6, nullptr},
      {"other_size_in_picture_chunk", Container(header, otherSize + picture), 6, nullptr},
      {"empty_file", "", 1, "read_wexlor_argb 5"},
      {"header_length_0", Container("", picture), 1, "read_wexlor_argb 5"},
      {"header_cut_short", good.substr(0, 14), 11, nullptr},
      {"header_damaged", Container(std::string(20, 'x'), picture), 1,
       "read_wexlor_argb 7 -Decoding failed: error=-202\n"},
      {"colour_space_13", Container(otherSpace, picture), 1,
       "read_wexlor_argb 9 - Color space of bitstream is invalid [13]"},
      {"oversized", Container(huge, picture), 6, nullptr},
      {"no_picture_chunk", good.substr(0, 24), 1, "read_wexlor_argb 11"},
      {"picture_length_0", Container(header, ""), 1, "read_wexlor_argb 11"},
      {"picture_cut_short", good.substr(0, good.size() - 3), 11, nullptr},
      {"picture_damaged", Container(header, std::string(picture.size(), '\x55')), 1,
       "read_wexlor_argb 13 - Decoding failed: error=-202\n"},
      {"picture_finishes_none", Container(header, header), 6, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zent_test::LogCapture log;
    Error::SetError(0);
    EXPECT_TRUE(Read(dir_.WriteFile("d.kzv", c.bytes)).rgba.empty());
    std::string lines;
    for (const auto& l : log.Lines()) lines += l.text + "\n";
    EXPECT_EQ(Error::GetError(), c.code) << lines;
    if (c.message) {
      EXPECT_TRUE(log.Has(c.message)) << c.message << "\n" << lines;
    }
    // The memory form agrees, once the stream starts as a codec unit.
    if (c.bytes.size() >= 6 && static_cast<uint8_t>(c.bytes[4]) == 0xAA &&
        (c.bytes[5] == 0 || c.bytes[5] == 1)) {
      int w, h, row;
      // Cleared again, otherwise the code left by the path form would satisfy the comparison even
      // if the memory form recorded nothing.
      Error::SetError(0);
      EXPECT_EQ(Zent::read_wexlor_argb(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                       static_cast<int64_t>(c.bytes.size()), &w, &h, &row),
                nullptr);
      EXPECT_EQ(Error::GetError(), c.code);
    }
  }
}

TEST_F(KzvTest, MemoryFormChecksTheStreamStart) {
  zent_test::LogCapture log;
  // Byte 4 is 0xAB where a codec unit has 0xAA. The stream is refused with a log line and a null
  // result, and the Error code stays at 0.
  const uint8_t bytes[8] = {20, 0, 0, 0, 0xAB, 0x01, 0, 0};
  int w, h, row;
  Error::SetError(0);
  EXPECT_EQ(Zent::read_wexlor_argb(bytes, 8, &w, &h, &row), nullptr);
  EXPECT_EQ(Error::GetError(), 0u);
  EXPECT_TRUE(log.Has("read_wexlor_argb1 2 - Unsuported stream"));
  EXPECT_EQ(Zent::read_wexlor_argb(static_cast<const uint8_t*>(nullptr), 8, &w, &h, &row), nullptr);
  // The code was just seen to be 0, so this 7 comes from the null data pointer.
  EXPECT_EQ(Error::GetError(), 7u);
}

TEST_F(KzvTest, WriterFailures) {
  Pixels src = Screen(4, 4);
  zent_test::LogCapture log;
  Error::SetError(0);
  // The path is a directory, so opening it for writing fails with 11; a null path below gives 7.
  EXPECT_FALSE(Zent::write_wexlor_argb(Str(dir_.path()).get(), src.rgba.data(), 4, 4, 16, 32));
  EXPECT_EQ(Error::GetError(), 11u);
  EXPECT_TRUE(log.Has("write_wexlor_argb 1", "ZentBase_BitmapFactoryInternalSC"));
  Error::SetError(0);
  EXPECT_FALSE(Zent::write_wexlor_argb(nullptr, src.rgba.data(), 4, 4, 16, 32));
  EXPECT_EQ(Error::GetError(), 7u);
  Error::SetError(0);
  // Four pixels of 4 bytes need rows of 16, so a row size of 8 is refused as a bad argument.
  EXPECT_FALSE(Zent::write_wexlor_argb(Str(dir_.Sub("s.kzv")).get(), src.rgba.data(), 4, 4, 8, 32));
  EXPECT_EQ(Error::GetError(), 7u);
  // After failures the codec starts again for the next file.
  EXPECT_LE(MaxDiff(Read(Write(src, "after.kzv")), src), 2);
}

}  // namespace
