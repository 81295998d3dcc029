// GIF files made with giflib itself (interlaced, animated, hostile colour
// indexes), damaged files, and the writer's output read back here and by PIL.
#include <fcntl.h>
#include <gif_lib.h>
#include <gtest/gtest.h>

#include "ImageCodecs.h"
#include "base/Error.h"
#include "base/Image.h"
#include "image_test_util.h"
#include "zent_test/log_capture.h"

using namespace image_test;
using Zent::Error;

namespace {

// One image of a GIF, placed at left, top on the screen. The vector must hold width * height
// entries, because WriteGif slices it row by row without checking its size.
struct Frame {
  int left, top, width, height;
  bool interlace;
  std::vector<uint8_t> indexes;  // rows top to bottom, as they appear on screen
};

// Writes a GIF: a screen map of the given colours, a background index, frames.
bool WriteGif(const std::string& path, int sw, int sh, const std::vector<GifColorType>& colours,
              int background, const std::vector<Frame>& frames) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = 0;
  // From here on giflib owns fd, and EGifCloseFile closes it.
  GifFileType* gif = EGifOpenFileHandle(fd, &err);
  if (!gif) return false;
  // giflib makes a map only when the colour count is a power of two, so the tests pass 2 or 4
  // colours. EGifPutScreenDesc takes its own copy, which is why the map can be freed straight
  // after.
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  bool ok = EGifPutScreenDesc(gif, sw, sh, 8, background, map) != GIF_ERROR;
  GifFreeMapObject(map);
  for (const Frame& f : frames) {
    // Once ok is false, the && skips the remaining giflib writes, yet the loop runs out and the
    // file is still closed. The null map makes the frame use the screen's colours.
    ok = ok &&
         EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr) != GIF_ERROR;
    std::vector<int> order;
    if (f.interlace) {
      // giflib writes rows in the order it is given them, so the four interlace passes are laid
      // out here. Height 11 gives 0, 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9.
      const int offset[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = offset[pass]; y < f.height; y += step[pass]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      // EGifPutLine wants a writable row and f is const, so each row is copied first.
      std::vector<uint8_t> line(f.indexes.begin() + y * f.width,
                                f.indexes.begin() + (y + 1) * f.width);
      ok = ok && EGifPutLine(gif, line.data(), f.width) != GIF_ERROR;
    }
  }
  // The close stands first in the condition so that it runs even when ok is already false.
  return EGifCloseFile(gif, &err) != GIF_ERROR && ok;
}

class ImageGifTest : public ::testing::Test {
 protected:
  Pixels Read(const std::string& path) { return ReadImage(Zent::read_gif_argb, path); }
  const std::vector<GifColorType> colours_ = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  zent_test::TempDir dir_;
};

TEST_F(ImageGifTest, InterlacedImageReadsItsRowsInPlace) {
  Frame f{0, 0, 2, 11, true, {}};
  // Row y holds y % 4 and 3 - y % 4. A reader that kept the file's order would show row 8 (indexes
  // 0, 3) at y = 1, where 1, 2 is expected.
  for (int y = 0; y < 11; ++y)
    f.indexes.insert(f.indexes.end(), {uint8_t(y % 4), uint8_t(3 - y % 4)});
  std::string path = dir_.Sub("i.gif");
  ASSERT_TRUE(WriteGif(path, 2, 11, colours_, 0, {f}));
  Pixels p = Read(path);
  ASSERT_EQ(p.width, 2);
  ASSERT_EQ(p.height, 11);
  for (int y = 0; y < 11; ++y) {
    for (int x = 0; x < 2; ++x) {
      const GifColorType& c = colours_[f.indexes[y * 2 + x]];
      EXPECT_EQ(p.At(x, y)[0], c.Red) << y;
      EXPECT_EQ(p.At(x, y)[1], c.Green) << y;
      EXPECT_EQ(p.At(x, y)[2], c.Blue) << y;
      EXPECT_EQ(p.At(x, y)[3], 255);
    }
  }
}

TEST_F(ImageGifTest, AnimatedGifGivesItsFirstFrameOverTheBackground) {
  // The first frame is a single red pixel and the second covers the whole screen in blue, so
  // drawing the second one breaks the checks at every pixel.
  Frame first{1, 1, 1, 1, false, {1}};
  Frame second{0, 0, 3, 2, false, {3, 3, 3, 3, 3, 3}};
  std::string path = dir_.Sub("a.gif");
  ASSERT_TRUE(WriteGif(path, 3, 2, colours_, 2, {first, second}));
  Pixels p = Read(path);
  ASSERT_EQ(p.width, 3);
  for (int i = 0; i < 6; ++i) {
    int x = i % 3, y = i / 3;
    bool inFrame = x == 1 && y == 1;
    EXPECT_EQ(p.At(x, y)[0], inFrame ? 255 : 0);
    EXPECT_EQ(p.At(x, y)[1], inFrame ? 0 : 255);  // background index 2: green
  }
}

TEST_F(ImageGifTest, IndexPastTheColourMapGivesBlack) {
  // A two-colour map and a background index of 200, shown around a 1x1 image.
  Frame f{0, 0, 1, 1, false, {1}};
  std::string path = dir_.Sub("b.gif");
  ASSERT_TRUE(WriteGif(path, 2, 1, {{255, 255, 255}, {255, 0, 0}}, 200, {f}));
  Pixels p = Read(path);
  ASSERT_EQ(p.width, 2);
  // Pixel 0, 0 is inside the image and has index 1, red. Pixel 1, 0 is outside it and takes its
  // colour from the background index.
  EXPECT_EQ(p.At(0, 0)[0], 255);
  EXPECT_EQ(p.At(1, 0)[0], 0);
  EXPECT_EQ(p.At(1, 0)[1], 0);
  EXPECT_EQ(p.At(1, 0)[3], 255);
}

TEST_F(ImageGifTest, DamagedFilesFail) {
  Frame f{0, 0, 2, 2, false, {0, 1, 2, 3}};
  std::string good = dir_.Sub("g.gif");
  ASSERT_TRUE(WriteGif(good, 2, 2, colours_, 0, {f}));
  std::string bytes = zent_test::ReadFile(good);
  std::string outside = dir_.Sub("o.gif");
  // A 2x2 frame at 1, 1 needs columns and rows 1 to 2, but the screen ends at 1. giflib writes
  // such a file without complaint, so the refusal has to come on reading.
  ASSERT_TRUE(WriteGif(outside, 2, 2, colours_, 0, {{1, 1, 2, 2, false, {0, 1, 2, 3}}}));
  std::string noScreen = bytes;
  // The screen's width and height follow the six-byte signature, two bytes each, low byte first.
  noScreen[6] = noScreen[7] = noScreen[8] = noScreen[9] = 0;  // screen 0 x 0
  std::string notGif = dir_.WriteFile("n.gif", "PNG but not quite");
  // The truncated case loses six bytes: the trailer, the block terminator and part of the image
  // data, so its header is still intact.
  struct Case {
    const char* name;
    std::string path;
    unsigned long code;
    std::string message;  // empty: not checked
  } cases[] = {
      {"not_gif", notGif, 7, "read_gif_argb - Failed to open [" + notGif + "]"},
      {"truncated_in_data", dir_.WriteFile("t.gif", bytes.substr(0, bytes.size() - 6)), 1,
       "read_gif_argb - Fail 5"},
      {"image_outside_screen", outside, 1,
       "read_gif_argb - Fail 3 Image is not confined to screen dimension, aborted."},
      {"zero_screen", dir_.WriteFile("z.gif", noScreen), 6, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zent_test::LogCapture log;
    // Clearing the code keeps an error left by the previous case from passing for this one.
    Error::SetError(0);
    EXPECT_TRUE(Read(c.path).rgba.empty());
    EXPECT_EQ(Error::GetError(), c.code);
    if (!c.message.empty()) {
      EXPECT_TRUE(log.Has(c.message, "ZentBase_BitmapFactoryInternal")) << c.message;
    }
  }
}

TEST_F(ImageGifTest, WrittenFileReadsBackHereAndInPil) {
  // Few colours, so the quantised palette holds them exactly.
  Pixels src = Pattern(6, 4, false);
  // Each row has 24 bytes of pixels and 4 of 0x11 filler. A writer that ignored the row length of
  // 28 would pull filler into the picture and shift later rows.
  std::vector<uint8_t> padded(28 * 4, 0x11);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      uint8_t* q = padded.data() + y * 28 + x * 4;
      // Odd columns add red and odd rows add green, which makes four colours: black, red, green
      // and yellow.
      q[0] = (x % 2) ? 255 : 0;
      q[1] = (y % 2) ? 255 : 0;
      q[2] = 0;
      q[3] = 255;
      memcpy(src.rgba.data() + (y * 6 + x) * 4, q, 4);
    }
  }
  std::string path = dir_.Sub("w.gif");
  ASSERT_TRUE(Zent::write_gif_argb(Str(path).get(), padded.data(), 6, 4, 28, 32));
  EXPECT_LE(MaxDiff(Read(path), src), 8);
  EXPECT_LE(MaxDiff(PilDecode(dir_, path, true), src), 8);
  Zent::Image::Info info{};
  ASSERT_TRUE(Zent::Image::GetInfo(Str(path).get(), &info));
  EXPECT_EQ(info.width, 6);
  EXPECT_EQ(info.height, 4);
  // The screen: a global map of 256 entries at colour resolution 8,
  // background 0; then one image at 0, 0 over the whole screen, neither
  // interlaced nor with a map of its own.
  std::string bytes = zent_test::ReadFile(path);
  ASSERT_GT(bytes.size(), 13u + 768u + 10u);
  // 0xF7 is 1 111 0 111 in bits: a global map is present, resolution 7 + 1 = 8 bits, map not
  // sorted, and 2^(7 + 1) = 256 entries.
  EXPECT_EQ(static_cast<uint8_t>(bytes[10]), 0xF7);
  EXPECT_EQ(bytes[11], 0);
  const std::string image = bytes.substr(13 + 768, 10);
  // The descriptor must follow the map directly, with no extension between them. The length 10 is
  // spelled out because the literal contains zero bytes, which would otherwise end the string
  // early.
  EXPECT_EQ(image, std::string("\x2C\0\0\0\0\x06\0\x04\0\0", 10));
}

TEST_F(ImageGifTest, WriterReportsAnUnopenableFile) {
  Pixels src = Pattern(2, 2, false);
  Error::SetError(0);
  // The path is a directory, so it cannot be opened for writing.
  EXPECT_FALSE(Zent::write_gif_argb(Str(dir_.path()).get(), src.rgba.data(), 2, 2, 8, 32));
  EXPECT_EQ(Error::GetError(), 11u);
}

}  // namespace
