// zdib pictures: zlib streams made here with zlib itself, inflated into a
// ".dib" beside them and read back as bitmaps; damaged ones give no picture
// and leave no ".dib" behind.
#include <base/Bitmap.h>
#include <base/BitmapFactory.h>
#include <drawings/ZdibToDib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zent_test/temp_dir.h>
#include <zent_test/zdib_fixture.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace {

using Zent::Bitmap;
using Zent::BitmapFactory;
using Zent::ZdibToDib;

using zent_test::Exists;

using zent_test::Le32;

// The 40-byte header with the width and height at bytes 4 and 8.
std::string Header(int32_t width, int32_t height) {
  // The first three fields take 12 bytes; the other 28 are filled with 0x01 instead of zeros, so a
  // case that expects a picture also shows that those fields do not disturb the conversion.
  std::string h = Le32(40) + Le32(width) + Le32(height);
  h.resize(40, '\x01');
  return h;
}

// Pixels that differ from one byte to the next, so that a row out of place shows.
std::string Pixels(size_t count, uint32_t seed = 7) {
  // A fixed seed gives the same bytes on each run, so a failure can be repeated. Random bytes also
  // hardly compress, which keeps the streams about as long as their input.
  std::mt19937 gen(seed);
  std::string p(count, '\0');
  for (char& c : p) c = static_cast<char>(gen() & 0xFF);
  return p;
}

std::string Deflate(const std::string& bytes, int level = Z_DEFAULT_COMPRESSION) {
  // compressBound gives the worst case, so one compress2 call is enough. size goes in as the
  // capacity and comes back as the length written, to which the string is then cut.
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), level),
            Z_OK);
  out.resize(size);
  return out;
}

// A zlib stream whose header asks for a preset dictionary.
std::string DeflateWithDictionary(const std::string& bytes) {
  // The braces zero the allocator fields, which deflateInit reads; zero selects zlib's own
  // allocator.
  z_stream s{};
  EXPECT_EQ(deflateInit(&s, Z_DEFAULT_COMPRESSION), Z_OK);
  static const char dict[] = "dictionary";
  // The dictionary has to be set after deflateInit and before the first deflate call, or the
  // stream header would not ask for it. The closing NUL is left out, giving 10 bytes.
  deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dict), sizeof dict - 1);
  std::string out(deflateBound(&s, bytes.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  s.avail_in = static_cast<uInt>(bytes.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  // The buffer has deflateBound bytes, so a single Z_FINISH call must reach the end of the stream;
  // another code would mean the output is incomplete.
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

TEST(ZdibToDibTest, PicturesComeOutPixelForPixelAndTheDibIsGone) {
  struct Case {
    const char* what;
    int width, height;
    int level;
    size_t extra;  // bytes after the pixels
  };
  // The third case has 131 x 97 x 4 = 50828 pixel bytes plus the header, more than three chunks of
  // 16384, and level 0 keeps the input at least as long as the output.
  const Case cases[] = {
      {"one pixel", 1, 1, Z_DEFAULT_COMPRESSION, 0},
      {"a few rows", 5, 3, Z_DEFAULT_COMPRESSION, 0},
      // Stored blocks: many 16 KiB chunks in and out.
      {"larger than the chunks", 131, 97, 0, 0},
      {"the widest row", ZdibToDib::kMaxSide, 1, Z_DEFAULT_COMPRESSION, 0},
      {"bytes after the pixels are left alone", 4, 2, Z_DEFAULT_COMPRESSION, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zent_test::TempDir tmp;
    // The cast comes first so that the whole product is computed as size_t; 5 x 3 gives 60 bytes.
    std::string pixels = Pixels(static_cast<size_t>(c.width) * c.height * 4);
    std::string path = tmp.WriteFile("media/fg.zdib",
                                     Deflate(Header(c.width, c.height) + pixels +
                                                 std::string(c.extra, '\x5a'),
                                             c.level));
    ZdibToDib zdib;
    ASSERT_TRUE(zdib.Create());
    Bitmap* b = zdib.ZdibToBmpConvert(path.c_str());
    // A null here ends the whole test, not just this case, because the checks below read through
    // the pointer.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), c.width);
    EXPECT_EQ(b->GetHeight(), c.height);
    EXPECT_EQ(b->GetRowBytes(), c.width * 4);
    EXPECT_EQ(b->GetFormat(), Bitmap::FORMAT_32BPP);
    EXPECT_TRUE(b->IsMutable());
    // One comparison covers the picture because its rows have no padding (width x 4 bytes each).
    // It also proves the rows keep the order of the stream. With 13 extra bytes it still compares
    // only the 32 pixel bytes of the 4 x 2 case.
    EXPECT_EQ(std::memcmp(b->GetBuffer(), pixels.data(), pixels.size()), 0);
    EXPECT_FALSE(Exists(tmp.Sub("media/fg.dib")));
    EXPECT_TRUE(Exists(path));  // the zdib itself stays
    BitmapFactory::DestroyBitmap(b);
  }
}

TEST(ZdibToDibTest, DamagedPicturesGiveNoBitmapAndLeaveNoDib) {
  const std::string good = Header(4, 3) + Pixels(4 * 3 * 4);
  const std::string stream = Deflate(good);
  std::string flipped = stream;
  // The middle byte lies between the 2-byte zlib header and the 4-byte checksum, so the compressed
  // data itself is hit. XOR with a nonzero value is sure to change it.
  flipped[flipped.size() / 2] ^= 0x55;
  std::string badChecksum = stream;
  // The last byte belongs to the Adler-32 trailer: all the data still inflates, and only the final
  // check can reject the stream.
  badChecksum.back() ^= 0x01;
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The cases fail at different stages: some streams do not inflate, others inflate well but hold
  // a bad header or too few pixels. The 48 bytes beside a negative side are what 4 x 3 needs, so
  // only the sign is wrong. For 0x7FFFFFFF x 2 x 4 a signed 32-bit product would wrap to -8, which
  // 64 bytes would seem to satisfy.
  const Case cases[] = {
      {"stream cut short", stream.substr(0, stream.size() - 6)},
      {"damaged deflate data", flipped},
      {"wrong checksum", badChecksum},
      {"not zlib at all", std::string("BM this is no zlib stream")},
      {"empty file", std::string()},
      {"stream needing a dictionary", DeflateWithDictionary(good)},
      {"header shorter than 40 bytes", Deflate(good.substr(0, 30))},
      {"pixels cut short", Deflate(good.substr(0, good.size() - 1))},
      {"width 0", Deflate(Header(0, 3) + Pixels(48))},
      {"height 0", Deflate(Header(4, 0) + Pixels(48))},
      {"negative height (a bottom-up header)", Deflate(Header(4, -3) + Pixels(48))},
      {"negative width", Deflate(Header(-4, 3) + Pixels(48))},
      {"width above the largest side", Deflate(Header(ZdibToDib::kMaxSide + 1, 1) + Pixels(65540 * 4))},
      {"height above the largest side", Deflate(Header(1, ZdibToDib::kMaxSide + 1) + Pixels(65540 * 4))},
      // 2^31 x 2 x 4 overflows 32 bits; only a 64-bit product sees it is huge.
      {"sizes whose product overflows", Deflate(Header(0x7FFFFFFF, 2) + Pixels(64))},
      {"largest sides with a few pixels", Deflate(Header(ZdibToDib::kMaxSide, ZdibToDib::kMaxSide) + Pixels(64))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    zent_test::TempDir tmp;
    std::string path = tmp.WriteFile("fg.zdib", c.bytes);
    ZdibToDib zdib;
    testing::internal::CaptureStderr();
    Bitmap* b = zdib.ZdibToBmpConvert(path.c_str());
    // Ends the capture begun above, since googletest allows one at a time and the next case starts
    // another. The text is dropped here; ErrorMessages checks the wording.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(b, nullptr);
    // Matters only when the check above has failed: EXPECT_EQ goes on, and a bitmap returned by
    // mistake is still released.
    BitmapFactory::DestroyBitmap(b);
    EXPECT_FALSE(Exists(tmp.Sub("fg.dib")));
  }
}

TEST(ZdibToDibTest, DibPathIsTheZdibPathWithItsExtensionReplaced) {
  zent_test::TempDir tmp;
  // The folder name has a dot of its own, so replacing from the first dot in the path would give a
  // wrong name. "abcd" is the single pixel's four bytes.
  std::string path = tmp.WriteFile("a.b/picture.zdib", Deflate(Header(1, 1) + "abcd"));
  ZdibToDib zdib;
  const char* dib = zdib.ZdibToDibConvert(path.c_str());
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(std::string(dib), tmp.Sub("a.b/picture.dib"));
  EXPECT_EQ(zent_test::ReadFile(dib), Header(1, 1) + "abcd");
  // Unlike ZdibToBmpConvert, this call leaves the ".dib" in place, and removing it is up to the
  // caller.
  unlink(dib);
}

// dir followed by folders of at most 200 letters and a name, length bytes in all.
std::string LongPath(const std::string& dir, size_t length, char letter) {
  // Folders keep each name below the usual 255-byte limit. With a 20-byte dir and length 507, two
  // folders of 201 bytes with their slashes leave 85 letters for the name. length must exceed
  // dir's size, as the subtraction is unsigned; the loop then leaves at least one letter.
  std::string path = dir;
  while (length - path.size() > 201) path += std::string(200, letter) + "/";
  return path + std::string(length - path.size(), letter);
}

TEST(ZdibToDibTest, PathsThatCannotGiveADibAreRefused) {
  zent_test::TempDir tmp;
  std::string stream = Deflate(Header(1, 1) + "abcd");
  ZdibToDib zdib;
  EXPECT_EQ(zdib.ZdibToDibConvert(nullptr), nullptr);
  EXPECT_EQ(zdib.ZdibToBmpConvert(nullptr), nullptr);
  EXPECT_EQ(zdib.ZdibToDibConvert("zdib"), nullptr);  // shorter than ".zdib"
  EXPECT_EQ(zdib.ZdibToBmpConvert(tmp.Sub("missing.zdib").c_str()), nullptr);
  EXPECT_FALSE(Exists(tmp.Sub("missing.dib")));

  // A ".dib" path of 511 bytes and its NUL fill the buffer; one more is refused.
  std::string dir = tmp.path() + "/";
  // The stem has 507 bytes, so the ".zdib" path has 512 and the ".dib" path, one letter shorter,
  // has 511. The next one comes to 512, leaving no room for the NUL.
  std::string fits = LongPath(dir, 511 - 4, 'f') + ".zdib";
  std::string longer = LongPath(dir, 512 - 4, 'g') + ".zdib";
  tmp.WriteFile(fits.substr(dir.size()), stream);
  tmp.WriteFile(longer.substr(dir.size()), stream);
  const char* dib = zdib.ZdibToDibConvert(fits.c_str());
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(strlen(dib), 511u);
  unlink(dib);
  // This file exists and holds a good stream, so its length is the only ground for refusal.
  EXPECT_EQ(zdib.ZdibToDibConvert(longer.c_str()), nullptr);

  // The ".dib" is written without following a link the archive may have left.
  std::string victim = tmp.WriteFile("victim", "keep me");
  std::string zdibPath = tmp.WriteFile("linked.zdib", stream);
  ASSERT_EQ(symlink(victim.c_str(), tmp.Sub("linked.dib").c_str()), 0);
  EXPECT_EQ(zdib.ZdibToBmpConvert(zdibPath.c_str()), nullptr);
  // A null result alone would not prove this: the target could have been overwritten before the
  // conversion failed.
  EXPECT_EQ(zent_test::ReadFile(victim), "keep me");
}

TEST(ZdibToDibTest, InflateCodes) {
  zent_test::TempDir tmp;
  // Three full chunks and 5 bytes make the output loop run several times and end on a partly
  // filled buffer.
  std::string bytes = Pixels(3 * ZdibToDib::kChunk + 5);
  std::string stream = Deflate(bytes);
  struct Case {
    const char* what;
    std::string input;
    int code;
  };
  const Case cases[] = {
      {"whole stream", stream, Z_OK},
      {"stream then trailing bytes", stream + "trailing", Z_OK},
      {"input ends before the stream", stream.substr(0, stream.size() / 2), Z_DATA_ERROR},
      {"no input", std::string(), Z_DATA_ERROR},
      {"dictionary needed", DeflateWithDictionary(bytes), Z_DATA_ERROR},
  };
  // A stream that inflates past its limit is refused rather than written out.
  {
    std::string in = tmp.WriteFile("in", stream);
    FILE* src = fopen(in.c_str(), "rb");
    FILE* dst = fopen(tmp.Sub("out").c_str(), "wb");
    ASSERT_TRUE(src && dst);
    // The limit is inclusive: one byte less than the output is refused, while exactly bytes.size()
    // passes below.
    EXPECT_EQ(ZdibToDib::inf(src, dst, bytes.size() - 1), Z_DATA_ERROR);
    fclose(src);
    fclose(dst);
    // The first run has consumed the source, so it is opened again from the start; "wb" likewise
    // empties the output.
    src = fopen(in.c_str(), "rb");
    dst = fopen(tmp.Sub("out").c_str(), "wb");
    EXPECT_EQ(ZdibToDib::inf(src, dst, bytes.size()), Z_OK);
    fclose(src);
    fclose(dst);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string in = tmp.WriteFile("in", c.input);
    FILE* src = fopen(in.c_str(), "rb");
    FILE* dst = fopen(tmp.Sub("out").c_str(), "wb");
    ASSERT_TRUE(src && dst);
    EXPECT_EQ(ZdibToDib::inf(src, dst), c.code);
    fclose(src);
    // Closing flushes the buffered output, so it must come before the file is read back.
    fclose(dst);
    if (c.code == Z_OK) {
      EXPECT_EQ(zent_test::ReadFile(tmp.Sub("out")), bytes);
    }
  }

  // A source that cannot be read and a destination that cannot take the bytes.
  std::string in = tmp.WriteFile("in", stream);
  // Append mode makes reads fail yet keeps the contents, which the /dev/full check below still
  // needs; "wb" would empty the file.
  FILE* writeOnly = fopen(in.c_str(), "ab");
  FILE* dst = fopen(tmp.Sub("out").c_str(), "wb");
  EXPECT_EQ(ZdibToDib::inf(writeOnly, dst), Z_ERRNO);
  fclose(writeOnly);
  fclose(dst);
  // On Linux each write to this device fails for lack of space. Where it cannot be opened, the
  // check is skipped.
  if (FILE* full = fopen("/dev/full", "wb")) {
    FILE* src = fopen(in.c_str(), "rb");
    EXPECT_EQ(ZdibToDib::inf(src, full), Z_ERRNO);
    fclose(src);
    fclose(full);
  }
}

TEST(ZdibToDibTest, ErrorMessages) {
  struct Case {
    int code;
    const char* text;
  };
  // The texts are compared whole, so the last two codes must print the bare prefix, without even a
  // newline.
  const Case cases[] = {
      {Z_VERSION_ERROR, "zpipe: zlib version mismatch!\n"},
      {Z_MEM_ERROR, "zpipe: out of memory\n"},
      {Z_DATA_ERROR, "zpipe: invalid or incomplete deflate data\n"},
      {Z_STREAM_ERROR, "zpipe: invalid compression level\n"},
      {Z_ERRNO, "zpipe: "},
      {Z_BUF_ERROR, "zpipe: "},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    ZdibToDib::zerr(c.code);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text) << c.code;
  }
}

}  // namespace
