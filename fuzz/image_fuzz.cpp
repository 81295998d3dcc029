// The image-file layer on a file of ZENT_FUZZ_CODEC's type: the type test, the
// header questions, the cached decode of BitmapFactory, the format's own reader
// (whatever the magic bytes say) and a small resize, which decodes and writes
// the picture again.
//
// A picture whose header declares more than kMaxDecodedPixels is only asked
// about, not decoded: decoding is linear in the declared area, which a few
// bytes can make hundreds of megapixels (a GIF canvas is filled whatever the
// data hold), and under the sanitizers one such picture takes minutes without
// reaching any code a small one does not. Files GetInfo cannot read are
// always decoded.
#include <stdint.h>

#include <string>

#include "FuzzSupport.h"
#include "ImageCodecs.h"
#include "base/Bitmap.h"
#include "base/BitmapFactory.h"
#include "base/Image.h"
#include "base/String.h"

#ifndef ZENT_FUZZ_CODEC
#error "ZENT_FUZZ_CODEC names the Image::CODEC_* type of the target"
#endif
#ifndef ZENT_FUZZ_EXTENSION
#error "ZENT_FUZZ_EXTENSION names the file extension of the target"
#endif

namespace {

constexpr int64_t kMaxDecodedPixels = int64_t{1} << 22;

Zent::String* Path(const std::string& name) {
  auto* s = new Zent::String();
  if (!s->Construct(name.c_str())) abort();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace Zent;
  const std::string name = std::string("input.") + ZENT_FUZZ_EXTENSION;
  const std::string resized = std::string("resized.") + ZENT_FUZZ_EXTENSION;
  zent_fuzz::WriteFileOrDie(name, data, size);
  String* path = Path(name);
  String* dest = Path(resized);

  Image::GetCodecType(path);
  Image::IsSupportedImage(path);
  Image::Info info;
  if (Image::GetInfo(path, &info)) {
    const int64_t area = static_cast<int64_t>(info.width < 0 ? -int64_t{info.width} : info.width) *
                         (info.height < 0 ? -int64_t{info.height} : info.height);
    if (area > kMaxDecodedPixels) {
      delete dest;
      delete path;
      return 0;
    }
  }

  if (Bitmap* bitmap = BitmapFactory::CreateBitmap(path)) {
    if (bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1) abort();
    BitmapFactory::DestroyBitmap(bitmap);
  }

  if (ArgbFileReader reader = ArgbReaderFor(ZENT_FUZZ_CODEC)) {
    int width = 0, height = 0, rowBytes = 0;
    if (uint8_t* pixels = reader(path, &width, &height, &rowBytes)) {
      if (width < 1 || height < 1 || rowBytes < 1) abort();
      volatile uint8_t last = pixels[static_cast<size_t>(height) * rowBytes - 1];
      (void)last;
      delete[] pixels;
    }
  }

  if (ZENT_FUZZ_CODEC != Image::CODEC_RAW) Image::ResizeImage(path, dest, 7, 5, size % 2 == 0);
  delete dest;
  delete path;
  return 0;
}
