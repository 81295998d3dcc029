/*
 * Puts a legacy page's foreground picture on the new page and records where its visible pixels
 * lie. AppendForegroundImage creates the object, SetPicture fills it and hands back a separate
 * bitmap, and ForegroundCropBox scans that bitmap once the page has taken the object. The bitmap
 * stays owned by this code and is released after a failed append as well as after a successful
 * one, while the object passes to the page only on success.
 */
#include "drawings/ForegroundImage.h"

#include <android/log.h>
#include <base/Bitmap.h>
#include <base/BitmapFactory.h>
#include <base/String.h>
#include <content/ObjectImage.h>
#include <content/PageDoc.h>

#include <cstdint>
#include <cstring>

#include "drawings/ZdibToDib.h"

namespace Zent {

const char kForegroundCropLeftKey[] = "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_L";
const char kForegroundCropTopKey[] = "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_T";
const char kForegroundCropRightKey[] = "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_R";
const char kForegroundCropBottomKey[] = "ZIRIRIZOVURO_KAV_CONVERTER_FG_IMAGE_CROP_DATA_B";

namespace {

// The legacy object type of a picture, as the application reads it back.
constexpr int kPictureType = 1;

// The length test comes first because n - m would wrap round for a text shorter than the tail. The
// match is case-sensitive and asks for no dot before the tail.
bool EndsWith(const char* text, const char* tail) {
  size_t n = strlen(text), m = strlen(tail);
  return n >= m && std::memcmp(text + n - m, tail, m) == 0;
}

void PutInt(ObjectBase* object, const char* key, int value) {
  String k;
  if (k.Construct(key)) object->SetExtraDataInt(&k, value);
}

// Sets the picture; gives the bitmap the crop box is taken from (owned by the
// caller), or null.
Bitmap* SetPicture(ObjectImage* image, const char* path) {
  if (EndsWith(path, "zdib")) {
    ZdibToDib zdib;
    zdib.Create();
    Bitmap* bitmap = zdib.ZdibToBmpConvert(path);
    if (!bitmap) return nullptr;
    // The crop scan runs only after the append, when this bitmap is already destroyed, so a clone
    // is kept for it.
    Bitmap* kept = BitmapFactory::CreateClone(bitmap);
    image->SetImage(bitmap);  // written as a kzv picture
    BitmapFactory::DestroyBitmap(bitmap);
    return kept;
  }
  String file;
  if (!file.Construct(path)) return nullptr;
  image->SetImage(&file);  // the picture keeps its own format
  // The file is opened a second time, as a bitmap for the crop scan only; the object's picture
  // does not depend on the result.
  return BitmapFactory::CreateBitmap(&file);
}

}  // namespace

bool ForegroundCropBox(const Bitmap* bitmap, ForegroundCrop* crop) {
  if (!bitmap || !crop || bitmap->GetFormat() != Bitmap::FORMAT_32BPP) return false;
  const uint8_t* pixels = bitmap->GetBuffer();
  int width = bitmap->GetWidth(), height = bitmap->GetHeight();
  int rowBytes = bitmap->GetRowBytes();
  // The box starts inverted so that the first visible pixel sets all four sides: a single one at x
  // 5, y 7 gives (5, 7, 5, 7).
  ForegroundCrop box{kNoCropStart, kNoCropStart, -1, -1};
  // Without a buffer, or with rows too short for four bytes per pixel, the scan is skipped and the
  // box stays empty. The result is still true, so the caller writes the empty values as crop keys.
  if (pixels && rowBytes >= width * 4) {
    for (int y = 0; y < height; ++y) {
      // The row offset is multiplied as size_t, so a tall picture's late rows are not limited by
      // the range of int.
      const uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
      for (int x = 0; x < width; ++x) {
        if (row[x * 4 + 3] == 0) continue;
        if (x < box.left) box.left = x;
        if (x > box.right) box.right = x;
        if (y < box.top) box.top = y;
        if (y > box.bottom) box.bottom = y;
      }
    }
  }
  *crop = box;
  return true;
}

ObjectImage* AppendForegroundImage(PageDoc* page, const char* path, RectF rect) {
  if (!page || !path) return nullptr;
  auto* image = static_cast<ObjectImage*>(PageDoc::CreateObject(ObjectBase::TYPE_IMAGE));
  if (!image) return nullptr;
  image->SetRect(rect, true);
  Bitmap* kept = SetPicture(image, path);
  image->SetTransparency(false);
  PutInt(image, "Type", kPictureType);

  if (!page->AppendObject(image)) {
    delete image;  // the page took nothing
    BitmapFactory::DestroyBitmap(kept);
    return nullptr;
  }
  image->SetRecorded(false);
  image->SetCreateTimeStamp(0);
  ForegroundCrop crop;
  // ForegroundCropBox leaves crop unset when it returns false, so crop may be read only inside
  // this branch. The object stays on the page either way.
  if (ForegroundCropBox(kept, &crop)) {
    __android_log_print(ANDROID_LOG_INFO, nullptr,
                        "MakeNoteDoc::SetForegoundImage Start Foreground Bitmap");
    __android_log_print(ANDROID_LOG_INFO, nullptr,
                        "MakeNoteDoc::SetForegoundImage CropRect(%d, %d, %d, %d)", crop.left,
                        crop.top, crop.right, crop.bottom);
    __android_log_print(ANDROID_LOG_INFO, nullptr,
                        "MakeNoteDoc::SetForegoundImage End Foreground Bitmap");
    PutInt(image, kForegroundCropLeftKey, crop.left);
    PutInt(image, kForegroundCropTopKey, crop.top);
    PutInt(image, kForegroundCropRightKey, crop.right);
    PutInt(image, kForegroundCropBottomKey, crop.bottom);
  }
  BitmapFactory::DestroyBitmap(kept);
  return image;
}

}  // namespace Zent
