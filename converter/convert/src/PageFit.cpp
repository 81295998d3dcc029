/*
 * Turns a page size in twips into pixels, widens it until the target's aspect gives a whole
 * height, and derives scale, document size and vertical offset from that width.
 */
#include "convert/PageFit.h"

#include <climits>
#include <cmath>

namespace Zent {

int TruncToInt(double value) {
  // Casting NaN or an out-of-range double to int is undefined, so both are settled before the
  // cast.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

int RoundToInt(double value) { return TruncToInt(value + 0.5); }

PageFit FitPage(int widthTwips, int heightTwips, int targetWidth, int targetHeight) {
  PageFit fit;
  const float w0 = static_cast<float>(widthTwips * kTwipToPx);
  const float h0 = static_cast<float>(heightTwips * kTwipToPx);
  float w = w0;

  float tW = static_cast<float>(targetWidth);
  float tH = static_cast<float>(targetHeight);
  if (h0 < w0) {
    fit.landscape = true;
    float t = tW;
    tW = tH;
    tH = t;
  }

  // The smallest width, in whole-pixel steps, at which the target's aspect gives
  // a whole-pixel height.
  const float aspect = tW / tH;
  // For a 1440 by 2560 target the aspect is 0.5625, so 794 climbs to 801, where the height is
  // 1424.
  int n = RoundToInt(w);
  for (int step = 0;; ++step) {
    float q = static_cast<float>(n) / aspect;
    if (!std::isfinite(q) || q == std::trunc(q)) break;
    if (step == kMaxWidthSteps || n == INT_MAX) {
      w = w0;
      break;
    }
    ++n;
    w += 1.0f;
  }

  const float legacyAspect = w0 / h0;
  const float h = w / legacyAspect;
  if (tW < w) {
    fit.scaled = true;
    fit.scale = tW / w;
    if (fit.scale == 0.0f) fit.scale = 1.0f;
  }

  fit.width = w;
  fit.height = h;
  fit.documentHeight = RoundToInt(tH * w / tW);
  fit.documentWidth = RoundToInt(w);
  const float d = static_cast<float>(fit.documentHeight) - h;
  // Half the spare height centres the page; a gap under two pixels, or NaN, leaves offsetY
  // untouched.
  if (!(d < 0) && !(d / 2 < 1) && !std::isnan(d)) fit.offsetY = RoundToInt(d / 2);
  fit.offsetX = 0;
  return fit;
}

}  // namespace Zent
