// A legacy zdib picture inflated through its ".dib" file into a bitmap. The
// ".dib" file must be gone afterwards, whatever the input.
#include <stdint.h>

#include "FuzzSupport.h"
#include "base/Bitmap.h"
#include "base/BitmapFactory.h"
#include "drawings/ZdibToDib.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zent_fuzz::WriteFileOrDie("sticker1.zdib", data, size);
  Zent::ZdibToDib zdib;
  zdib.Create();
  if (Zent::Bitmap* bitmap = zdib.ZdibToBmpConvert("sticker1.zdib")) {
    if (bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1) abort();
    Zent::BitmapFactory::DestroyBitmap(bitmap);
  }
  zent_fuzz::CheckNothingElse(".", {"sticker1.zdib"});
  return 0;
}
