// Page fitting of a converted note: the pixel size of the new pages, taken from
// the first legacy page (in twips) and fitted to the aspect of the target size
// the caller asked for, with the vertical offset that centres the legacy content
// and the scale that shrinks it onto a narrower target.
//
// The arithmetic is that of the pages already converted by earlier versions of
// the converter, single precision where they used floats, so that a note
// converted again gets the same page size to the pixel.
#pragma once

namespace Zent {

struct PageFit {
  float width = 0.0f;   // W: the page width in pixels after fitting
  float height = 0.0f;  // H: the legacy page height at that width
  int documentWidth = 0;
  int documentHeight = 0;
  int offsetX = 0;  // always 0
  int offsetY = 0;  // centres the legacy content vertically
  bool scaled = false;
  float scale = 1.0f;  // tW / W when the target is narrower than W
  // The legacy page is landscape (H < W): the target was fitted swapped.
  bool landscape = false;
};

// Twips to pixels, as the legacy files were drawn (double precision product).
constexpr double kTwipToPx = 0.0666666;
// Points to pixels.
constexpr double kPtToPx = 1.3333333;

// The widening of W to a whole-pixel width at the target's aspect gives up after
// this many steps (only hostile sizes come near it); W then keeps the
// legacy page's own width, unwidened.
constexpr int kMaxWidthSteps = 1 << 16;

// Fits a legacy page of widthTwips x heightTwips to a target of targetWidth x
// targetHeight pixels. The target must be positive (the driver refuses others
// before anything is built); values that give no number (a page of size 0)
// come out as a document of size 0, which the note refuses.
PageFit FitPage(int widthTwips, int heightTwips, int targetWidth, int targetHeight);

// Round half up to an int (add 0.5, truncate), with NaN giving 0 and values
// beyond the int range saturating, so hostile sizes never reach undefined
// conversions.
int RoundToInt(double value);
// Truncation with the same guards.
int TruncToInt(double value);

}  // namespace Zent
