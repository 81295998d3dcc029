// The kzv reader's memory form: a container of a sequence-header chunk and a
// picture chunk, decoded on the reader's own four threads.
#include <stdint.h>

#include "FuzzSupport.h"
#include "ImageCodecs.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int width = 0, height = 0, rowBytes = 0;
  uint8_t* pixels = Zent::read_wexlor_argb(data, static_cast<int64_t>(size), &width, &height,
                                           &rowBytes);
  if (pixels) {
    // The reader promises width * 4 bytes per row: touch the last byte.
    if (width < 1 || height < 1 || rowBytes != width * 4) abort();
    volatile uint8_t last = pixels[static_cast<size_t>(height) * rowBytes - 1];
    (void)last;
    delete[] pixels;
  }
  return 0;
}
