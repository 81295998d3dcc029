// Bitmap: construction, pixels, user data, identity and the release callback.
#include "base/Bitmap.h"

#include <gtest/gtest.h>

#include "base/BitmapFactory.h"
#include "base/Error.h"
#include "base/String.h"
#include "image_test_util.h"
#include "zent_test/log_capture.h"

using image_test::Str;
using Zent::Bitmap;
using Zent::BitmapFactory;
using Zent::Error;

namespace {

// The release callback receives a bare pointer and no context argument, so what it saw has to go
// into a vector at file scope.
std::vector<void*> g_released;
void RecordRelease(void* impl) { g_released.push_back(impl); }

// Fills the buffer with its own byte offsets modulo 256, so tests can predict pixels: the first
// 32-bit pixel holds bytes 0, 1, 2, 3. The caller deletes the returned Bitmap but not the buffer,
// which is passed to Construct with true as the last argument.
Bitmap* Make(int w, int h, int rowBytes, Bitmap::Format format, bool isMutable) {
  uint8_t* buffer = new uint8_t[static_cast<size_t>(h) * rowBytes];
  for (int i = 0; i < h * rowBytes; ++i) buffer[i] = static_cast<uint8_t>(i);
  Bitmap* b = new Bitmap();
  EXPECT_TRUE(b->Construct(buffer, w, h, rowBytes, format, isMutable, true));
  return b;
}

TEST(BitmapTest, ConstructWrapsTheBufferAndASecondConstructFails) {
  uint8_t* buffer = new uint8_t[24]();
  Bitmap b;
  ASSERT_TRUE(b.Construct(buffer, 3, 2, 12, Bitmap::FORMAT_32BPP, true, true));
  EXPECT_EQ(b.GetBuffer(), buffer);
  EXPECT_EQ(b.Lock(), buffer);
  b.Unlock();
  EXPECT_EQ(b.GetWidth(), 3);
  EXPECT_EQ(b.GetHeight(), 2);
  EXPECT_EQ(b.GetRowBytes(), 12);
  EXPECT_EQ(b.GetFormat(), Bitmap::FORMAT_32BPP);
  EXPECT_TRUE(b.IsMutable());
  EXPECT_EQ(b.GetRefCount(), 1);
  EXPECT_EQ(b.GetId(), reinterpret_cast<uintptr_t>(&b));
  Error::SetError(0);
  // Repeats Construct on a bitmap that already has a buffer, with otherwise plausible arguments,
  // so the 4 below comes from the repetition and not from the sizes.
  EXPECT_FALSE(b.Construct(buffer, 1, 1, 4, Bitmap::FORMAT_32BPP, true, false));
  EXPECT_EQ(Error::GetError(), 4u);
}

TEST(BitmapTest, UnconstructedBitmapAnswersZeroWithError8) {
  zent_test::LogCapture log;
  Bitmap b;
  Error::SetError(0);
  EXPECT_EQ(b.GetWidth(), 0);
  EXPECT_EQ(Error::GetError(), 8u);
  EXPECT_EQ(b.GetBuffer(), nullptr);
  EXPECT_EQ(b.GetPixel(0, 0), 0u);
  EXPECT_FALSE(b.SetUserData(Str("k").get(), nullptr));
  EXPECT_EQ(Error::GetError(), 8u);
  EXPECT_TRUE(log.Contains("@ Native Error 8 : "));
  {
    Bitmap never;
    // Clears the error after the declaration; the end of the block then runs the destructor, which
    // is the one step left that can set the 8 checked below.
    Error::SetError(0);
  }
  EXPECT_EQ(Error::GetError(), 8u);  // destroying an unconstructed bitmap
}

TEST(BitmapTest, GetPixelSwapsTheLowestAndThirdBytes) {
  uint8_t* buffer = new uint8_t[16]{10, 20, 30, 40, 1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8};
  Bitmap b;
  ASSERT_TRUE(b.Construct(buffer, 2, 2, 8, Bitmap::FORMAT_32BPP, false, true));
  // Bytes 0A 14 1E 28 read as the little-endian word 0x281E140A; swapping 0A with 1E gives
  // 0x280A141E.
  EXPECT_EQ(b.GetPixel(0, 0), 0x280A141Eu);
  // Row 1, column 1 starts at offset 1 * 8 + 1 * 4 = 12, the bytes 5, 6, 7, 8.
  EXPECT_EQ(b.GetPixel(1, 1), 0x08050607u);

  uint8_t* small = new uint8_t[4]{0x11, 0x22, 0x33, 0x44};
  Bitmap b16;
  ASSERT_TRUE(b16.Construct(small, 2, 1, 4, Bitmap::FORMAT_16BPP, false, true));
  EXPECT_EQ(b16.GetPixel(1, 0), 0x00334400u);  // 0x4433 with bytes 0 and 2 swapped
  uint8_t* grey = new uint8_t[2]{0x7F, 0x80};
  Bitmap b8;
  ASSERT_TRUE(b8.Construct(grey, 2, 1, 2, Bitmap::FORMAT_8BPP, false, true));
  // The single byte 0x80 is widened to 0x00000080 and then swapped like the other formats, so it
  // lands in the third byte and is not spread over three channels.
  EXPECT_EQ(b8.GetPixel(1, 0), 0x00800000u);
}

TEST(BitmapTest, GetPixelOutsideThePictureGivesZeroWithError3) {
  Bitmap* b = Make(3, 2, 12, Bitmap::FORMAT_32BPP, false);
  // One step past each of the four edges of the 3 by 2 picture, where x == 3 and y == 2 are the
  // first invalid values, and one point far away.
  const int outside[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {100000, 100000}};
  for (const auto& p : outside) {
    Error::SetError(0);
    EXPECT_EQ(b->GetPixel(p[0], p[1]), 0u);
    EXPECT_EQ(Error::GetError(), 3u);
  }
  delete b;
}

TEST(BitmapTest, UserDataIsSharedByClonesAndMissingKeysGive9) {
  Bitmap* b = Make(1, 1, 4, Bitmap::FORMAT_32BPP, false);
  int value = 5, other = 6;
  EXPECT_TRUE(b->SetUserData(Str("key").get(), &value));
  Bitmap* clone = BitmapFactory::CreateClone(b);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetUserData(Str("key").get()), &value);
  // Written through the clone and read through the original: both use one table, so a clone does
  // not get a snapshot.
  EXPECT_TRUE(clone->SetUserData(Str("key").get(), &other));
  EXPECT_EQ(b->GetUserData(Str("key").get()), &other);
  Error::SetError(0);
  EXPECT_EQ(b->GetUserData(Str("none").get()), nullptr);
  EXPECT_EQ(Error::GetError(), 9u);
  EXPECT_EQ(b->GetUserData(nullptr), nullptr);
  EXPECT_EQ(Error::GetError(), 7u);
  Error::SetError(0);
  EXPECT_FALSE(b->SetUserData(nullptr, &value));
  EXPECT_EQ(Error::GetError(), 7u);
  delete clone;
  delete b;
}

TEST(BitmapTest, IsSameFollowsTheSharedRecordAndMutability) {
  Bitmap* immutable = Make(2, 2, 8, Bitmap::FORMAT_32BPP, false);
  Bitmap* shared = BitmapFactory::CreateClone(immutable);
  Bitmap* mutableOne = Make(2, 2, 8, Bitmap::FORMAT_32BPP, true);
  Bitmap* copy = BitmapFactory::CreateClone(mutableOne);
  EXPECT_TRUE(Bitmap::IsSame(nullptr, nullptr));
  EXPECT_TRUE(Bitmap::IsSame(immutable, immutable));
  // Mutability outranks identity here: a mutable bitmap does not count as the same even when
  // compared with itself.
  EXPECT_FALSE(Bitmap::IsSame(mutableOne, mutableOne));
  EXPECT_TRUE(Bitmap::IsSame(immutable, shared));
  EXPECT_FALSE(Bitmap::IsSame(mutableOne, copy));
  EXPECT_FALSE(Bitmap::IsSame(immutable, nullptr));
  EXPECT_EQ(shared->GetId(), immutable->GetId());
  // The immutable bitmap and its clone hold one reference each.
  EXPECT_EQ(immutable->GetRefCount(), 2);
  for (Bitmap* b : {immutable, shared, mutableOne, copy}) delete b;
}

TEST(BitmapTest, ReleaseCallbackRunsOnceWhenTheLastReferenceGoes) {
  // The vector outlives a single test, so it is emptied before counting.
  g_released.clear();
  Bitmap::SetReleaseCallback(RecordRelease);
  Bitmap* a = Make(1, 1, 4, Bitmap::FORMAT_32BPP, false);
  Bitmap* b = BitmapFactory::CreateClone(a);
  delete a;
  EXPECT_TRUE(g_released.empty());
  EXPECT_EQ(b->GetRefCount(), 1);
  // Make stored 0, 1, 2, 3, which is 0x03020100 as a word and 0x03000102 after the swap.
  EXPECT_EQ(b->GetPixel(0, 0), 0x03000102u);  // the shared buffer is still there
  delete b;
  EXPECT_EQ(g_released.size(), 1u);
  // The callback is set for the class, not for one bitmap, so it is removed here to keep bitmaps
  // of later tests out of g_released.
  Bitmap::SetReleaseCallback(nullptr);
}

}  // namespace
