// Screen-fit page size: the largest page of a given aspect whose area fits the
// screen recorded in System (and never more than 4,096,000 pixels).
#pragma once

namespace Zent {

// Largest area a page may have, whatever the screen.
constexpr int kMaxPageArea = 4096000;

// Fits width x height to the area limit: the screen area from System (at most
// kMaxPageArea; a screen that was never set gives 0).
// - When width x height is within the limit, *outWidth and *outHeight are width and
//   height truncated to integers and nothing is logged.
// - Otherwise both are scaled by sqrt(limit / (width x height)) and rounded; a width
//   above 1000 that is not a multiple of 32 is then cut down to the multiple of 32
//   below it and the height scaled along, and the change is logged at debug level
//   (tag "Model_Common").
// Values that do not fit an int (or are not numbers) saturate to the int range
// (NaN gives 0). A null out pointer is not written.
void GetMaxWidthHeight(double width, double height, int* outWidth, int* outHeight);

}  // namespace Zent
