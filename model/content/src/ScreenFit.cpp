/*
 * Fits a width and height into the screen's pixel area, itself capped at kMaxPageArea, while
 * roughly keeping their ratio. Sizes whose area is already within the limit are only truncated to
 * int.
 */
#include "content/ScreenFit.h"

#include <android/log.h>
#include <math.h>
#include <stdint.h>

#include <climits>

#include "ModelCommonLog.h"
#include "base/System.h"

namespace Zent {

namespace {

// A double converted to int without undefined behaviour: NaN gives 0, values
// outside the int range saturate.
int SaturatingInt(double value) {
  if (isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

// Screen area in 64 bits (a huge or negative screen cannot overflow), kept within
// [0, kMaxPageArea].
int64_t AreaLimit() {
  int64_t area = static_cast<int64_t>(System::GetScreenWidth()) * System::GetScreenHeight();
  if (area < 0) return 0;
  if (area > kMaxPageArea) return kMaxPageArea;
  return area;
}

}  // namespace

void GetMaxWidthHeight(double width, double height, int* outWidth, int* outHeight) {
  int64_t limit = AreaLimit();
  double area = width * height;
  int w;
  int h;
  // A NaN area fails this test; the scale is then NaN too, and both results become 0.
  if (area <= static_cast<double>(limit)) {
    w = SaturatingInt(width);
    h = SaturatingInt(height);
  } else {
    // Both sides are scaled, hence the square root: limit 1000000 and area 4000000 give 0.5, so
    // 2000 x 2000 becomes 1000 x 1000.
    double k = sqrt(static_cast<double>(limit) / area);
    w = SaturatingInt(floor(0.5 + width * k));
    h = SaturatingInt(floor(0.5 + height * k));
    // Widths above 1000 drop to a multiple of 32 and the height shrinks in proportion: 1080 x 1920
    // becomes 1056 x 1877.
    if (w > 1000 && w % 32 != 0) {
      int cut = w - w % 32;
      float product = static_cast<float>(h) * (static_cast<float>(cut) / static_cast<float>(w));
      h = SaturatingInt(floor(static_cast<double>(product) + 0.5));
      w = cut;
    }
    __android_log_print(ANDROID_LOG_DEBUG, kModelCommonTag,
                        "GetMaxWidthHeight - Screen size is (%d, %d). Resize the note (%.1f, "
                        "%.1f) => (%d, %d)",
                        System::GetScreenWidth(), System::GetScreenHeight(), width, height, w, h);
  }
  if (outWidth) *outWidth = w;
  if (outHeight) *outHeight = h;
}

}  // namespace Zent
