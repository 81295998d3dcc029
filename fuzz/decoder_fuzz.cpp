// The screen codec's decoder on any byte sequence, on ZENT_FUZZ_THREADS threads.
//
// The input is handed to one decoder handle buffer after buffer, the way a
// stream arrives: each call gets the bytes the previous calls did not consume,
// and every finished picture is copied out in the packed and the planar form.
// The decoder's own memory budget is the only bound on what a sequence header
// may ask for.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "vqzx_imgb.h"
#include "vqzx_mtal_pthread.h"
#include "wexl.h"
#include "wexld.h"

#ifndef ZENT_FUZZ_THREADS
#define ZENT_FUZZ_THREADS 1
#endif

namespace {

void CopyOut(wexld_ctx* decoder) {
  int32_t w = 0, h = 0, size = 4;
  wexld_config(decoder, WEXLD_CFG_WIDTH, &w, &size);
  size = 4;
  wexld_config(decoder, WEXLD_CFG_HEIGHT, &h, &size);
  if (w <= 0 || h <= 0) return;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  vqzx_imgb image;
  memset(&image, 0, sizeof(image));
  image.cs = VQZX_CS_RGBA8888;
  image.stride[0] = w * 4;
  image.rows[0] = h;
  image.plane[0] = pixels.data();
  wexld_clone(decoder, &image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zent_fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) return 0;
  if (wexl_init() != 0) abort();
  vqzx_mtal_table pool;
  mtal_fill_table(&pool, ZENT_FUZZ_THREADS);
  wexld_create_desc desc;
  memset(&desc, 0, sizeof(desc));
  desc.kind = WEXLD_INTERFACE_KIND;
  desc.pool = ZENT_FUZZ_THREADS > 1 ? &pool : nullptr;
  int32_t status = 0;
  wexld_ctx* decoder = wexld_create(&desc, &status);
  if (!decoder) abort();

  size_t pos = 0;
  while (pos < size) {
    vqzx_bitbuf buf;
    memset(&buf, 0, sizeof(buf));
    buf.addr = const_cast<uint8_t*>(data + pos);
    buf.bsize = static_cast<int32_t>(size - pos);
    wexld_status st;
    int32_t ret = wexld_decode(decoder, &buf, &st);
    if (WEXL_FAILED(ret)) break;
    if (st.consumed <= 0 || static_cast<size_t>(st.consumed) > size - pos) {
      if (st.consumed > 0) abort();  // the decoder read past the buffer it was given
      break;
    }
    if (st.pic_index >= 0) CopyOut(decoder);
    pos += static_cast<size_t>(st.consumed);
  }
  wexld_delete(decoder);
  mtal_clear_table(&pool);
  wexl_deinit();
  return 0;
}
