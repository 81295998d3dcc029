// The foreground picture of a legacy page: an image object over the page's
// content whose extra data carry the box of the picture's visible pixels (its
// crop keys), so that the application can trim the transparent margins.
//
// A "zdib" picture is inflated (ZdibToDib) and stored in the note as a kzv
// picture; any other picture keeps its own file and format.
#pragma once

#include <content/ModelGeometry.h>

namespace Zent {

class Bitmap;
class ObjectImage;
class PageDoc;

// The crop keys, extra ints of the foreground image object.
extern const char kForegroundCropLeftKey[];
extern const char kForegroundCropTopKey[];
extern const char kForegroundCropRightKey[];
extern const char kForegroundCropBottomKey[];

// Columns (left, right) and rows (top, bottom) of the pixels whose alpha byte
// is not 0, inclusive. A picture without one gives kNoCropStart for left and
// top and -1 for right and bottom.
struct ForegroundCrop {
  int left;
  int top;
  int right;
  int bottom;
};
constexpr int kNoCropStart = 1000000;

// The crop box of a FORMAT_32BPP picture (alpha is its fourth byte); false for
// a null bitmap or another format.
bool ForegroundCropBox(const Bitmap* bitmap, ForegroundCrop* crop);

// Makes the foreground image object of the picture file at path (already
// resolved inside the unpacked note) in rect (pixels of the new page), not
// transparent, with the extra int "Type" 1, and appends it to the page. Once
// appended it is not recorded, its create time stamp is 0 and, when the picture
// could be read as a FORMAT_32BPP bitmap, the crop box goes under the four crop
// keys. A picture that cannot be read (a damaged zdib among them) leaves the
// object without picture and crop keys. Returns the appended object (owned by
// the page), or null when none could be made or appended.
ObjectImage* AppendForegroundImage(PageDoc* page, const char* path, RectF rect);

}  // namespace Zent
