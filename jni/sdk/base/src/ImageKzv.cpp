// kzv container reader and writer. The screen codec's encoder and decoder
// handles are not part of the codec library yet, so kzv files can neither be
// read nor written: both directions fail with E_UNSUPPORTED_TYPE until then.
#include <android/log.h>

#include "ImageCodecs.h"
#include "base/Error.h"

namespace Zent {

namespace {
const char* const TAG = "ZentBase_BitmapFactoryInternalSC";
}  // namespace

uint8_t* read_wexlor_argb(const String*, int*, int*, int*) {
  __android_log_print(ANDROID_LOG_ERROR, TAG, "read_wexlor_argb - codec not available");
  ZENT_NATIVE_ERROR(TAG, E_UNSUPPORTED_TYPE);
  return nullptr;
}

uint8_t* read_wexlor_argb(const uint8_t*, int64_t, int*, int*, int*) {
  __android_log_print(ANDROID_LOG_ERROR, TAG, "read_wexlor_argb1 - codec not available");
  ZENT_NATIVE_ERROR(TAG, E_UNSUPPORTED_TYPE);
  return nullptr;
}

int write_wexlor_argb(const String*, uint8_t*, unsigned, unsigned, unsigned, unsigned) {
  __android_log_print(ANDROID_LOG_ERROR, TAG, "write_wexlor_argb - codec not available");
  ZENT_NATIVE_ERROR(TAG, E_UNSUPPORTED_TYPE);
  return 0;
}

}  // namespace Zent
