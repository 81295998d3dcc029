/*
 * Replaces an image object's main and border pictures, mirrors the object, and owns its hint text
 * and decoded border bitmap. Both picture setters go through SetSlot, which swaps path, media id
 * and temporary flag together, and they store the rectangle and reference width only after it
 * succeeds. A path, its id and its flag therefore describe the same file at any time between
 * calls. FlipImage works on the size SetImage stored, so the crop can only be mirrored sensibly
 * after a picture was set.
 */
#include "ObjectImageImpl.h"

#include <android/log.h>
#include <stdint.h>

#include <new>

#include "base/Bitmap.h"
#include "base/BitmapFactory.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/Image.h"
#include "base/String.h"
#include "content/MediaFileManager.h"

#define LOG_TAG "Model_ObjectImage"
#include "ContentLog.h"

namespace Zent {

namespace {

// The messages of one picture slot's step.
struct SlotMessages {
  // Used as the format string itself and given one path argument, so it needs exactly one %s; the
  // other messages are printed as plain text.
  const char* bindFailed;
  const char* pathFailed;
  const char* setFailed;
  const char* outOfMemory;
  const char* constructFailed;
};

const SlotMessages kImageMessages = {
    "SetImage - mediaFileManager->Bind(%s) failed", "SetImage - GetTempFilepathById() failed",
    "SetImage - uri->Set() failed", "SetImage -- uri -- out of memory",
    "SetImage -- uri->Construct() failed"};

const SlotMessages kBorderMessages = {"SetImageBorder - mediaFileManager->Bind(%s) failed",
                                      "SetImageBorder - GetTempFilepathById() failed",
                                      "SetImageBorder - imageBorderPath->Set() failed",
                                      "SetImageBorder -- imageBorderPath -- out of memory",
                                      "SetImageBorder -- imageBorderPath->Construct() failed"};

// Makes *slot name path: the note's copy when a manager binds it, else a copy of
// path; null removes the path. The new file is bound before anything is given up:
// only once it stands are the old media id released and an old temporary file
// deleted, so a failed call keeps the previous picture whole.
bool SetSlot(MediaFileManager* manager, const String* path, String** slot, int* mediaId,
             bool* isTemporary, const SlotMessages& messages) {
  String* made = nullptr;
  int id = -1;
  if (path != nullptr) {
    made = new (std::nothrow) String();
    if (made == nullptr) {
      LOGE("%s", messages.outOfMemory);
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    if (!made->Construct()) {
      LOGE("%s", messages.constructFailed);
      delete made;
      return false;
    }
    // With a manager, made starts empty and GetFilePathById fills it with the path of the bound
    // file; without one, Set copies the caller's path and id stays -1.
    if (manager != nullptr) {
      id = manager->Bind(path);
      if (id < 0) {
        char safe[kLogSafePathBufferSize];
        LOGE(messages.bindFailed, MakeLogSafePath(path, safe, sizeof(safe)));
        delete made;
        return false;
      }
      if (!manager->GetFilePathById(id, made)) {
        LOGE("%s", messages.pathFailed);
        // The reference just taken would otherwise never be given back.
        manager->Release(id);
        delete made;
        return false;
      }
    } else if (!made->Set(path)) {
      LOGE("%s", messages.setFailed);
      delete made;
      return false;
    }
  }
  // An id of -1 means that nothing is bound, so there is nothing to give back.
  if (*mediaId != -1 && manager != nullptr) manager->Release(*mediaId);
  // A temporary file handed back as the new path stays the object's own.
  bool sameFile = made != nullptr && *slot != nullptr && made->CompareTo(*slot) == 0;
  // The unlink reads the old path, so it has to come before the string is deleted below.
  if (*isTemporary && *slot != nullptr && !sameFile) File::Unlink(*slot);
  *isTemporary = *isTemporary && sameFile;
  // path may be the slot's own string: its text is last read while made is filled, before this
  // delete.
  delete *slot;
  *slot = made;
  *mediaId = id;
  return true;
}

// Only the file goes; the path string stays with its owner. Clearing the flag makes a second call
// do nothing.
void DeleteTemporary(String* path, bool* isTemporary) {
  if (*isTemporary && path != nullptr) File::Unlink(path);
  *isTemporary = false;
}

}  // namespace

ObjectImageImpl::ObjectImageImpl(ObjectImage* owner) : owner(owner) {}

ObjectImageImpl::~ObjectImageImpl() {
  // The temporary files are deleted first because their names are read from imagePath and
  // borderPath, which are freed below.
  DeleteTemporaryImage();
  DeleteTemporaryBorder();
  DropBorderBitmap();
  delete imagePath;
  delete borderPath;
  delete hintText;
}

bool ObjectImageImpl::SetImage(MediaFileManager* manager, const String* path, Rect rect,
                               int referenceWidth) {
  // Set before the attempt, so a call that fails also leaves the object marked as changed.
  changed = true;
  // The size comes from the caller's file: it may be read before the bind copies it.
  Image::Info info = {0, 0, 0};
  // An unreadable size does not fail the call: the picture is still set, with width and height 0.
  if (path != nullptr && !Image::GetInfo(path, &info)) info = {0, 0, 0};
  if (!SetSlot(manager, path, &imagePath, &imageMediaId, &imageIsTemporary, kImageMessages)) {
    return false;
  }
  imageWidth = path != nullptr ? info.width : 0;
  imageHeight = path != nullptr ? info.height : 0;
  imageRect = rect;
  imageReferenceWidth = referenceWidth;
  // A new picture starts unmirrored; flips made on the previous one do not carry over.
  flippedHorizontally = false;
  flippedVertically = false;
  return true;
}

bool ObjectImageImpl::SetImageBorder(MediaFileManager* manager, const String* path, Rect rect,
                                     int referenceWidth) {
  changed = true;
  if (!SetSlot(manager, path, &borderPath, &borderMediaId, &borderIsTemporary, kBorderMessages)) {
    return false;
  }
  // The bitmap belongs to the previous border file, so it is dropped only once the new path
  // stands; after a failure it still matches the kept path.
  DropBorderBitmap();
  borderRect = rect;
  borderReferenceWidth = referenceWidth;
  return true;
}

// An inverted rectangle is the signal to mirror: left 50 and right 10 flips horizontally, top
// above bottom in value flips vertically, and both may happen in one call.
void ObjectImageImpl::FlipImage(RectF rect, float verticalScale, float fontScale) {
  bool horizontal = rect.left > rect.right;
  bool vertical = rect.top > rect.bottom;
  // Mirrored in 64 bits: a crop read from a damaged record may lie anywhere.
  if (horizontal) {
    flippedHorizontally = !flippedHorizontally;
    // Both edges at 0 mean no crop in this direction, and they must stay 0. Otherwise the edges
    // swap roles: with imageWidth 100, a crop from 10 to 30 becomes 70 to 90.
    if (cropRect.left != 0 || cropRect.right != 0) {
      int64_t width = imageWidth;
      int left = static_cast<int>(width - cropRect.right);
      int right = static_cast<int>(width - cropRect.left);
      cropRect.left = left;
      cropRect.right = right;
    }
  }
  if (vertical) {
    flippedVertically = !flippedVertically;
    if (cropRect.top != 0 || cropRect.bottom != 0) {
      int64_t height = imageHeight;
      int top = static_cast<int>(height - cropRect.bottom);
      int bottom = static_cast<int>(height - cropRect.top);
      cropRect.top = top;
      cropRect.bottom = bottom;
    }
  }
  if ((horizontal || vertical) && borderBitmap != nullptr) {
    Bitmap* flipped = BitmapFactory::CreateFlippedBitmap(borderBitmap, horizontal, vertical);
    if (flipped != nullptr) {
      BitmapFactory::DestroyBitmap(borderBitmap);
      borderBitmap = flipped;
    }
  }
  // The offset is scaled from its current value, so repeated calls add up: offset 3 with scale 2
  // gives 6, then 12. The font size starts from baseHintFontSize each time: base 10 with scale 1.5
  // gives 15 however often it is called.
  SetHintTextVerticalOffset(verticalScale * hintTextVerticalOffset);
  SetHintTextFontSize(fontScale * baseHintFontSize);
}

bool ObjectImageImpl::SetHintText(const String* text) {
  changed = true;
  if (text == nullptr) {
    delete hintText;
    hintText = nullptr;
    return true;
  }
  // A record carries at most 65535 units.
  if (text->GetLength() > 65535) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // The copy is complete before the old text is deleted, so a failure keeps the old text and text
  // may even be hintText itself.
  String* made = new (std::nothrow) String();
  if (made == nullptr || !made->Construct(text)) {
    delete made;
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  delete hintText;
  hintText = made;
  return true;
}

void ObjectImageImpl::SetHintTextVerticalOffset(float offset) {
  LOGD("SetHintTextVerticalOffset = %f", offset);
  hintTextVerticalOffset = offset;
}

void ObjectImageImpl::SetHintTextFontSize(float size) {
  LOGD("SetHintTextFontSize %f -> %f", hintTextFontSize, size);
  hintTextFontSize = size;
}

void ObjectImageImpl::DeleteTemporaryImage() { DeleteTemporary(imagePath, &imageIsTemporary); }

void ObjectImageImpl::DeleteTemporaryBorder() { DeleteTemporary(borderPath, &borderIsTemporary); }

// Resets pointer and use count together, so a repeated call, as from the destructor, finds nothing
// left to destroy.
void ObjectImageImpl::DropBorderBitmap() {
  if (borderBitmap != nullptr) BitmapFactory::DestroyBitmap(borderBitmap);
  borderBitmap = nullptr;
  borderUses = 0;
}

}  // namespace Zent
