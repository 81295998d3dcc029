/*
 * Implements an image object: a picture and an optional border picture, both held as files, plus
 * crop, border and hint text values. Setters check their input, return early when nothing would
 * change, and otherwise write to imageImpl_, usually through ChangeImagePart, which records an
 * undo command when the object has a history. Bitmaps are first saved to a temporary file and then
 * follow the path route. OnAttach trades file paths for media ids of the note's MediaFileManager
 * and OnDetach gives the ids back; until then a temporary file belongs to the object. Construct
 * must succeed before other calls have an effect.
 */
#include "content/ObjectImage.h"

#include <android/log.h>
#include <math.h>
#include <stdint.h>
#include <unistd.h>

#include <initializer_list>
#include <new>

#include "ObjectBaseCommands.h"
#include "ObjectBaseImpl.h"
#include "ObjectImageImpl.h"
#include "base/Bitmap.h"
#include "base/BitmapFactory.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/Image.h"
#include "base/String.h"
#include "base/System.h"
#include "base/Uuid.h"
#include "content/MediaFileManager.h"
#include "content/ModelFile.h"
#include "content/ReservedData.h"

#define LOG_TAG "Model_ObjectImage"
#define CONSTRUCTED_IMPL imageImpl_
#include "ContentLog.h"

namespace Zent {

namespace {

// The values of the image part that its undo commands carry.
struct ImageCommandValue {
  // The part to write to travels with the values, because the command itself carries only the base
  // part.
  ObjectImageImpl* target;
  Rect cropRect;
  uint32_t lineBorderColor;
  float lineBorderWidth;
  int borderType;
  uint32_t hintTextColor;
  float hintTextFontSize;
  float hintTextVerticalOffset;
  bool hintTextEnabled;
  // Left, top, right, bottom, the order in which Snapshot fills it and ApplyImageCommand reads it.
  float borderWidths[4];
};

// Copies the plain values of the part. The initialiser is positional, so it must list the fields
// in the order the struct declares them. File paths, media ids and flip flags are not captured, so
// a command built from two snapshots cannot bring back a picture by itself.
ImageCommandValue Snapshot(ObjectImageImpl* impl) {
  return ImageCommandValue{impl,
                           impl->cropRect,
                           impl->lineBorderColor,
                           impl->lineBorderWidth,
                           impl->borderType,
                           impl->hintTextColor,
                           impl->hintTextFontSize,
                           impl->hintTextVerticalOffset,
                           impl->hintTextEnabled,
                           {impl->borderLeftWidth, impl->borderTopWidth, impl->borderRightWidth,
                            impl->borderBottomWidth}};
}

// Puts back the value the command's code names; pictures, rectangles and copies
// are only reported to the page's listener.
void ApplyImageCommand(CommandData* command, void* value, int flag) {
  const ImageCommandValue* saved = static_cast<const ImageCommandValue*>(value);
  ObjectImageImpl* impl = saved->target;
  // With flag 0 no field is written and the call serves only to tell the listener. Otherwise just
  // the field named by the code is restored, although the snapshot holds them all: writing the
  // rest would also overwrite values that belong to other commands.
  if (flag) {
    switch (command->code) {
      case CMD_IMAGE_SET_LINE_BORDER_COLOR:
        impl->lineBorderColor = saved->lineBorderColor;
        break;
      case CMD_IMAGE_SET_LINE_BORDER_WIDTH:
        impl->lineBorderWidth = saved->lineBorderWidth;
        break;
      case CMD_IMAGE_SET_BORDER_TYPE:
        impl->borderType = saved->borderType;
        break;
      case CMD_IMAGE_SET_CROP_RECT:
        impl->cropRect = saved->cropRect;
        break;
      case CMD_IMAGE_SET_HINT_TEXT_COLOR:
        impl->hintTextColor = saved->hintTextColor;
        break;
      case CMD_IMAGE_SET_HINT_TEXT_FONT_SIZE:
        impl->hintTextFontSize = saved->hintTextFontSize;
        break;
      case CMD_IMAGE_SET_HINT_TEXT_VERTICAL_OFFSET:
        impl->hintTextVerticalOffset = saved->hintTextVerticalOffset;
        break;
      case CMD_IMAGE_SET_HINT_TEXT_ENABLED:
        impl->hintTextEnabled = saved->hintTextEnabled;
        break;
      case CMD_IMAGE_SET_IMAGE_BORDER_WIDTH:
        impl->borderLeftWidth = saved->borderWidths[0];
        impl->borderTopWidth = saved->borderWidths[1];
        impl->borderRightWidth = saved->borderWidths[2];
        impl->borderBottomWidth = saved->borderWidths[3];
        break;
      default:
        break;
    }
    impl->changed = true;
  }
  const ObjectBaseImpl* base = static_cast<const ObjectBaseImpl*>(command->objectImpl);
  // The listener is reached through the attach context, so an object that is not attached has its
  // value restored without any report.
  const ReservedData* context = base ? base->attachContext : nullptr;
  if (!context || !context->objectListener || !context->objectListener->changed) return;
  context->objectListener->changed(context->objectListener->owner, command->object, flag);
}

// Runs change on the image part and marks it changed, with a command of code around
// it when the object's context names a history manager.
template <typename Change>
bool ChangeImagePart(ObjectImage* object, ObjectBaseImpl* base, ObjectImageImpl* impl, int code,
                     Change change) {
  // Without a history the snapshots and drawn rectangles would have no use, so the change runs
  // alone and nothing is submitted.
  if (!HasHistory(*base)) {
    bool done = change();
    impl->changed = true;
    return done;
  }
  ImageCommandValue before = Snapshot(impl);
  // The drawn rectangle is taken on both sides of the change because border widths and type alter
  // it. A line border going from 2 to 6 on a rectangle starting at left 10 moves the drawn left
  // edge from 8 to 4, and the command carries both rectangles.
  RectF drawnBefore = object->GetDrawnRect();
  bool done = change();
  impl->changed = true;
  ImageCommandValue after = Snapshot(impl);
  RectF drawnAfter = object->GetDrawnRect();
  bool added =
      SubmitCommand(base, code, ApplyImageCommand, &before, &after, drawnBefore, drawnAfter);
  // True needs both the change and the submission to succeed.
  return done && added;
}

// The context's object size limit, or its note width when there is none.
int ReferenceWidth(const ReservedData* context) {
  // A limit of 0 means none is set: limit 0 with note width 1080 gives 1080, limit 800 gives 800.
  // The context must not be null; callers pass 0 themselves when the object is not attached.
  return context->maxObjectWidth != 0 ? context->maxObjectWidth : context->noteWidth;
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// SDK cache directory + "/" + a new UUID + extension, in out (constructed here).
// Before the engine has recorded its cache directory there is no place for the
// file: refuse (8) rather than write it at the file system's root.
bool MakeTemporaryPath(String* out, const char* extension) {
  // Callers hand in a String that is not yet constructed and must not use it after a false result,
  // since the chain below stops at the first step that fails and may leave it partly built.
  const char* cacheDir = System::GetSDKCacheDirectoryPath();
  if (cacheDir == nullptr || cacheDir[0] == '\0') {
    Error::SetError(8);
    return false;
  }
  // The new UUID keeps the files of different objects apart, as they all land in the same cache
  // directory.
  String uuid;
  if (!uuid.Construct() || !Uuid::Generate(&uuid)) return false;
  return out->Construct(System::GetSDKCacheDirectoryPath()) && out->Append("/") &&
         out->Append(&uuid) && out->Append(extension);
}

}  // namespace

ObjectImage::ObjectImage() : imageImpl_(nullptr) {}

ObjectImage::~ObjectImage() {
  delete imageImpl_;
  imageImpl_ = nullptr;
}

bool ObjectImage::Construct(bool isTemplate) {
  // A second call is refused before anything is allocated, so the existing part and its pictures
  // stay as they are.
  if (imageImpl_ != nullptr) {
    NATIVE_ERROR(E_ALREADY_ATTACHED);
    return false;
  }
  ObjectImageImpl* impl = new (std::nothrow) ObjectImageImpl(this);
  if (impl == nullptr) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  if (!ObjectBase::Construct(TYPE_IMAGE, isTemplate)) {
    LOGD("Contruct fail");
    delete impl;
    return false;
  }
  // The part is published only after the base has been constructed. Until then it is a local that
  // each failure path deletes, so a failed Construct leaves imageImpl_ null.
  imageImpl_ = impl;
  return true;
}

bool ObjectImage::Construct() { return Construct(false); }

bool ObjectImage::SetImage(const String* path) { return SetImage(path, Rect{0, 0, 0, 0}); }

// Sets the picture from a file, or removes it when path is null. All checks on the path come
// before the first change, so a rejected file leaves the present picture alone. Removing a picture
// that is not there succeeds without an undo command.
bool ObjectImage::SetImage(const String* path, Rect rect) {
  REQUIRE_CONSTRUCTED(false);
  LOGD(">>> SetImage Start : %p", static_cast<void*>(this));
  ObjectImageImpl* impl = imageImpl_;
  if (path == nullptr && impl->imagePath == nullptr) return true;
  if (path != nullptr) {
    if (path->GetLength() == 0) {
      LOGD("[SetImage2] sourceUri's lenght is 0");
      NATIVE_ERROR(E_INVALID_ARG);
      return false;
    }
    if (File::IsAccessible(path, R_OK) != 0) {
      char safe[kLogSafePathBufferSize];
      LOGD("[SetImage2] the path is invalid [%s]", MakeLogSafePath(path, safe, sizeof(safe)));
      Error::SetError(E_INVALID_ARG);
      return false;
    }
    if (!Image::IsSupportedImage(path)) return false;
  }
  // Whether the picture is bound follows the note's media files, not the undo
  // interface: attached, the media id the record stores must name it (and a held
  // id is given back). The old temporary file goes once the new picture stands.
  const ReservedData* context = baseImpl_->attachContext;
  MediaFileManager* manager = context ? context->mediaFileManager : nullptr;
  int referenceWidth = context ? ReferenceWidth(context) : 0;
  if (HasHistory(*baseImpl_)) {
    return ChangeImagePart(this, baseImpl_, impl, CMD_IMAGE_SET_IMAGE,
                           [&] { return impl->SetImage(manager, path, rect, referenceWidth); });
  }
  bool done = impl->SetImage(manager, path, rect, referenceWidth);
  LOGD("<<< SetImage End : %p", static_cast<void*>(this));
  return done;
}

bool ObjectImage::SetImage(const Bitmap* bitmap) { return SetImage(bitmap, Rect{0, 0, 0, 0}); }

// Saves the bitmap to a temporary file and hands that file to the same impl call as the path
// version. The path checks are not repeated, because the file has just been written here. A null
// bitmap removes the picture.
bool ObjectImage::SetImage(const Bitmap* bitmap, Rect rect) {
  REQUIRE_CONSTRUCTED(false);
  LOGD(">>> SetImage2 Start : %p", static_cast<void*>(this));
  ObjectImageImpl* impl = imageImpl_;
  if (bitmap == nullptr && impl->imagePath == nullptr) return true;
  const ReservedData* context = baseImpl_->attachContext;
  MediaFileManager* manager = context ? context->mediaFileManager : nullptr;
  int referenceWidth = context ? ReferenceWidth(context) : 0;
  // Shared by removal and replacement, so both follow the same choice between an undo command and
  // a direct change.
  auto step = [&](const String* path) {
    if (HasHistory(*baseImpl_)) {
      return ChangeImagePart(this, baseImpl_, impl, CMD_IMAGE_SET_IMAGE,
                             [&] { return impl->SetImage(manager, path, rect, referenceWidth); });
    }
    bool done = impl->SetImage(manager, path, rect, referenceWidth);
    LOGD("<<< SetImage2 End : %p", static_cast<void*>(this));
    return done;
  };
  if (bitmap == nullptr) return step(nullptr);
  String temporary;
  if (!MakeTemporaryPath(&temporary, ".kzv")) return false;
  if (!BitmapFactory::SaveBitmap(bitmap, &temporary, 100)) {
    LOGE("[SetImage4] SaveBitmap - failed");
    // A failed save may have left part of a file behind, so the name is unlinked even though no
    // picture was stored.
    File::Unlink(&temporary);
    return false;
  }
  // The temporary flag describes the file of the current picture. It is therefore raised only
  // after this step, once the current picture is the new one.
  bool done = step(&temporary);
  if (manager != nullptr || !done) {
    // Bound, the note has its own copy; failed, the old picture stays.
    File::Unlink(&temporary);
  } else {
    // Without media files the object keeps the file until it is bound, replaced
    // or destroyed.
    impl->imageIsTemporary = true;
  }
  return done;
}

// Works like the bitmap form of SetImage, but on the border fields. The picture and the border
// type are changed one after the other, so with a history a single call can add two commands: one
// for the picture and one for the type, the second only if the type was not BORDER_TYPE_IMAGE
// already.
bool ObjectImage::SetImageBorder(const Bitmap* bitmap, Rect rect) {
  REQUIRE_CONSTRUCTED(false);
  ObjectImageImpl* impl = imageImpl_;
  if (bitmap == nullptr && impl->borderPath == nullptr) return true;
  const ReservedData* context = baseImpl_->attachContext;
  MediaFileManager* manager = context ? context->mediaFileManager : nullptr;
  int referenceWidth = context ? ReferenceWidth(context) : 0;
  auto step = [&](const String* path) {
    return ChangeImagePart(this, baseImpl_, impl, CMD_IMAGE_SET_IMAGE, [&] {
      return impl->SetImageBorder(manager, path, rect, referenceWidth);
    });
  };
  bool done = false;
  if (bitmap == nullptr) {
    done = step(nullptr);
  } else {
    String temporary;
    if (!MakeTemporaryPath(&temporary, ".png")) return false;
    if (!BitmapFactory::SaveBitmap(bitmap, &temporary, 100)) {
      LOGE("SetImageBorder - SaveBitmap - failed");
      File::Unlink(&temporary);
      return false;
    }
    done = step(&temporary);
    if (manager != nullptr || !done) {
      File::Unlink(&temporary);
    } else {
      impl->borderIsTemporary = true;
    }
  }
  if (!done) return false;
  return SetBorderType(BORDER_TYPE_IMAGE);
}

// Decodes the border file on first use and keeps the result, so later callers share one bitmap.
// The object owns it: a caller hands it back through ReleaseImageBorder and must not destroy it,
// or the kept pointer would dangle. Two successful calls bring the count to 2; the first release
// lowers it to 1, and the second to 0, which drops the bitmap.
Bitmap* ObjectImage::GetImageBorder() {
  REQUIRE_CONSTRUCTED(nullptr);
  ObjectImageImpl* impl = imageImpl_;
  impl->borderUses++;
  if (impl->borderPath == nullptr) return nullptr;
  if (impl->borderBitmap != nullptr) return impl->borderBitmap;
  Bitmap* bitmap = BitmapFactory::CreateBitmap(impl->borderPath);
  if (bitmap == nullptr) {
    char safe[kLogSafePathBufferSize];
    LOGE("[GetImageBorder] Failed to CreateBitmap(%s)",
         MakeLogSafePath(impl->borderPath, safe, sizeof(safe)));
    return nullptr;
  }
  // The file holds the border unmirrored and the flip flags are applied in memory only. The plain
  // decode is destroyed whether or not the mirrored one could be made, since nothing else refers
  // to it.
  if (impl->flippedHorizontally || impl->flippedVertically) {
    Bitmap* flipped = BitmapFactory::CreateFlippedBitmap(bitmap, impl->flippedHorizontally,
                                                         impl->flippedVertically);
    BitmapFactory::DestroyBitmap(bitmap);
    if (flipped == nullptr) return nullptr;
    bitmap = flipped;
  }
  // Stored only when fully prepared, so a failed decode or flip is tried again by the next call.
  impl->borderBitmap = bitmap;
  return bitmap;
}

void ObjectImage::ReleaseImageBorder() {
  if (imageImpl_ == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return;
  }
  ObjectImageImpl* impl = imageImpl_;
  if (impl->borderBitmap == nullptr) return;
  // The test keeps the count from dropping below zero when there are more releases than uses.
  if (impl->borderUses > 0) impl->borderUses--;
  if (impl->borderUses == 0) impl->DropBorderBitmap();
}

bool ObjectImage::SetLineBorderColor(uint32_t color) {
  REQUIRE_CONSTRUCTED(false);
  // An equal value returns before ChangeImagePart, so the history gets no step that would undo to
  // the same state and the object is not marked changed. The other value setters below follow the
  // same pattern.
  if (imageImpl_->lineBorderColor == color) return true;
  return ChangeImagePart(this, baseImpl_, imageImpl_, CMD_IMAGE_SET_LINE_BORDER_COLOR, [&] {
    imageImpl_->lineBorderColor = color;
    return true;
  });
}

bool ObjectImage::SetLineBorderWidth(float width) {
  REQUIRE_CONSTRUCTED(false);
  // A negative width would make GetDrawnRect shrink the rectangle instead of widening it.
  if (width < 0.0f) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (imageImpl_->lineBorderWidth == width) return true;
  return ChangeImagePart(this, baseImpl_, imageImpl_, CMD_IMAGE_SET_LINE_BORDER_WIDTH, [&] {
    imageImpl_->lineBorderWidth = width;
    return true;
  });
}

float ObjectImage::GetLineBorderWidth() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return imageImpl_->lineBorderWidth;
}

bool ObjectImage::SetBorderType(BorderType type) {
  REQUIRE_CONSTRUCTED(false);
  // The cast lets one comparison reject both ends of the range: -1 becomes 4294967295, which is
  // above BORDER_TYPE_IMAGE.
  if (static_cast<unsigned int>(type) > BORDER_TYPE_IMAGE) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (imageImpl_->borderType == type) return true;
  return ChangeImagePart(this, baseImpl_, imageImpl_, CMD_IMAGE_SET_BORDER_TYPE, [&] {
    imageImpl_->borderType = type;
    return true;
  });
}

ObjectImage::BorderType ObjectImage::GetBorderType() const {
  REQUIRE_CONSTRUCTED(BORDER_TYPE_NONE);
  int type = imageImpl_->borderType;
  // The field is a plain int, and Copy takes it over without a range check. An unknown value reads
  // as no border here while the stored number stays untouched.
  if (type < 0 || type > BORDER_TYPE_IMAGE) return BORDER_TYPE_NONE;
  return static_cast<BorderType>(type);
}

// The rectangle is stored as given, with no ordering of its sides and no check against the
// picture's size.
bool ObjectImage::SetCropRect(Rect rect) {
  REQUIRE_CONSTRUCTED(false);
  if (SameRect(imageImpl_->cropRect, rect)) return true;
  return ChangeImagePart(this, baseImpl_, imageImpl_, CMD_IMAGE_SET_CROP_RECT, [&] {
    imageImpl_->cropRect = rect;
    return true;
  });
}

// The four widths are checked, compared and recorded together, so they make one undo step, and one
// negative side rejects the whole call. They widen the drawn rectangle only while the border type
// is BORDER_TYPE_IMAGE; line borders use lineBorderWidth.
bool ObjectImage::SetImageBorderWidth(float left, float top, float right, float bottom) {
  REQUIRE_CONSTRUCTED(false);
  if (left < 0.0f || top < 0.0f || right < 0.0f || bottom < 0.0f) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  ObjectImageImpl* impl = imageImpl_;
  if (impl->borderLeftWidth == left && impl->borderTopWidth == top &&
      impl->borderRightWidth == right && impl->borderBottomWidth == bottom) {
    return true;
  }
  return ChangeImagePart(this, baseImpl_, impl, CMD_IMAGE_SET_IMAGE_BORDER_WIDTH, [&] {
    impl->borderLeftWidth = left;
    impl->borderTopWidth = top;
    impl->borderRightWidth = right;
    impl->borderBottomWidth = bottom;
    return true;
  });
}

float ObjectImage::GetImageBorderLeftWidth() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return imageImpl_->borderLeftWidth;
}

float ObjectImage::GetImageBorderTopWidth() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return imageImpl_->borderTopWidth;
}

float ObjectImage::GetImageBorderRightWidth() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return imageImpl_->borderRightWidth;
}

float ObjectImage::GetImageBorderBottomWidth() const {
  REQUIRE_CONSTRUCTED(0.0f);
  return imageImpl_->borderBottomWidth;
}

bool ObjectImage::SetHintTextColor(uint32_t color) {
  REQUIRE_CONSTRUCTED(false);
  if (imageImpl_->hintTextColor == color) return true;
  return ChangeImagePart(this, baseImpl_, imageImpl_, CMD_IMAGE_SET_HINT_TEXT_COLOR, [&] {
    imageImpl_->hintTextColor = color;
    return true;
  });
}

bool ObjectImage::SetHintTextFontSize(float size) {
  REQUIRE_CONSTRUCTED(false);
  if (size < 0.0f) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  ObjectImageImpl* impl = imageImpl_;
  if (impl->hintTextFontSize == size) return true;
  return ChangeImagePart(this, baseImpl_, impl, CMD_IMAGE_SET_HINT_TEXT_FONT_SIZE, [&] {
    // The present size of the object becomes the base for the new font size, and SetRect scales
    // from this pair. With size 20 set on a 200 by 100 object, a later resize to 100 by 80 is
    // measured against 200 by 100, not against some earlier size.
    RectF rect = GetRect();
    impl->hintTextFontSize = size;
    impl->baseWidth = fabsf(rect.right - rect.left);
    impl->baseHeight = fabsf(rect.bottom - rect.top);
    impl->baseHintFontSize = size;
    return true;
  });
}

float ObjectImage::GetHintTextFontSize() const {
  // An image that is not constructed answers 10 here, not 0 as the border width getters do.
  REQUIRE_CONSTRUCTED(10.0f);
  return imageImpl_->hintTextFontSize;
}

bool ObjectImage::SetHintTextVerticalOffset(float offset) {
  REQUIRE_CONSTRUCTED(false);
  if (offset < 0.0f) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (imageImpl_->hintTextVerticalOffset == offset) return true;
  return ChangeImagePart(this, baseImpl_, imageImpl_, CMD_IMAGE_SET_HINT_TEXT_VERTICAL_OFFSET, [&] {
    imageImpl_->SetHintTextVerticalOffset(offset);
    return true;
  });
}

bool ObjectImage::SetHintTextEnabled(bool enabled) {
  REQUIRE_CONSTRUCTED(false);
  if (imageImpl_->hintTextEnabled == enabled) return true;
  return ChangeImagePart(this, baseImpl_, imageImpl_, CMD_IMAGE_SET_HINT_TEXT_ENABLED, [&] {
    imageImpl_->hintTextEnabled = enabled;
    return true;
  });
}

// Writes the flag directly: no undo command is recorded and the changed mark is not raised.
bool ObjectImage::SetTransparency(bool transparent) {
  REQUIRE_CONSTRUCTED(false);
  imageImpl_->transparency = transparent;
  return true;
}

// Moves or resizes the object and passes the scale factors for its hint text to FlipImage. With
// flag true the base class does all the work and no scaling takes place. Sides may be given in
// reverse order, which is why width and height are taken as absolute values.
bool ObjectImage::SetRect(RectF rect, bool flag) {
  REQUIRE_CONSTRUCTED(false);
  LOGD("SetRect - L : %f T : %f R : %f B : %f", rect.left, rect.top, rect.right, rect.bottom);
  if (flag) return ObjectBase::SetRect(rect, true);
  RectF current = GetRect();
  if (current.left == rect.left && current.top == rect.top && current.right == rect.right &&
      current.bottom == rect.bottom) {
    return true;
  }
  ObjectImageImpl* impl = imageImpl_;
  float width = fabsf(rect.right - rect.left);
  float height = fabsf(rect.bottom - rect.top);
  // With no usable base the new size becomes the base, so this first resize gives a font scale of
  // 1.
  if (impl->baseWidth == 0.0f || impl->baseHeight == 0.0f) {
    impl->baseWidth = width;
    impl->baseHeight = height;
  }
  // A base side of 0 (an empty rectangle) gives no scale rather than an infinite
  // or undefined font size.
  float widthScale = impl->baseWidth != 0.0f ? width / impl->baseWidth : 1.0f;
  float heightScale = impl->baseHeight != 0.0f ? height / impl->baseHeight : 1.0f;
  // The smaller factor wins, so the text fits both ways. From a base of 200 by 100 to 100 by 80
  // the factors are 0.5 and 0.8, and the font scale is 0.5. The vertical scale below is measured
  // from the current height, not from the base.
  float fontScale = widthScale < heightScale ? widthScale : heightScale;
  float currentHeight = current.bottom - current.top;
  float verticalScale = currentHeight != 0.0f ? height / currentHeight : 1.0f;
  auto resize = [&] {
    // The rectangle is set first, so a refused one leaves flip state and hint text as they were.
    // The scales were computed beforehand because the old height can no longer be read after this
    // call.
    if (!t_SetRect(rect)) return false;
    impl->FlipImage(rect, verticalScale, fontScale);
    return true;
  };
  if (HasHistory(*baseImpl_)) {
    return ChangeImagePart(this, baseImpl_, impl, CMD_IMAGE_SET_RECT, resize);
  }
  return resize();
}

// Adds only the construction check to the base class; without a part the answer is
// OBJECT_MINIMUM_SIZE.
float ObjectImage::GetMinWidth() const {
  REQUIRE_CONSTRUCTED(OBJECT_MINIMUM_SIZE);
  return ObjectBase::GetMinWidth();
}

float ObjectImage::GetMinHeight() const {
  REQUIRE_CONSTRUCTED(OBJECT_MINIMUM_SIZE);
  return ObjectBase::GetMinHeight();
}

// The area the image covers on the page: its rectangle, widened by the border in use and then
// turned. ChangeImagePart reads it before and after each recorded change, so it has to depend on
// the current fields alone.
RectF ObjectImage::GetDrawnRect() const {
  REQUIRE_CONSTRUCTED((RectF{0.0f, 0.0f, 0.0f, 0.0f}));
  const ObjectImageImpl* impl = imageImpl_;
  RectF rect = GetRect();
  float rotation = GetRotation();
  // Without rotation or any border width the steps below would return the same rectangle.
  if (rotation == 0.0f && impl->lineBorderWidth == 0.0f && impl->borderLeftWidth == 0.0f &&
      impl->borderTopWidth == 0.0f && impl->borderRightWidth == 0.0f &&
      impl->borderBottomWidth == 0.0f) {
    return rect;
  }
  // The full width is added on each side: a rectangle from (10, 10) to (110, 60) with a line
  // border of 4 becomes (6, 6) to (114, 64). With BORDER_TYPE_NONE the stored widths are ignored.
  if (impl->borderType >= BORDER_TYPE_LINE_1 && impl->borderType <= BORDER_TYPE_LINE_3) {
    rect.left -= impl->lineBorderWidth;
    rect.top -= impl->lineBorderWidth;
    rect.right += impl->lineBorderWidth;
    rect.bottom += impl->lineBorderWidth;
  } else if (impl->borderType == BORDER_TYPE_IMAGE) {
    rect.left -= impl->borderLeftWidth;
    rect.top -= impl->borderTopWidth;
    rect.right += impl->borderRightWidth;
    rect.bottom += impl->borderBottomWidth;
  }
  // Rotation comes last, so that the border is turned together with the picture.
  if (rotation != 0.0f) rect = GetRotatedRectBound(rect, rotation);
  return rect;
}

// Takes over the common part first, then the pictures, then the plain values. The values go
// through the public setters where these exist, so with a history each value that differs adds its
// own command after the copy command. Files, flip flags and the final border type need separate
// handling, and their order matters.
bool ObjectImage::Copy(const ObjectBase* source) {
  REQUIRE_CONSTRUCTED(false);
  if (source == nullptr) {
    LOGE("[Copy] : (base == NULL)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // Another kind may carry type 3 in its common part; only an image has this part.
  const ObjectImage* image = dynamic_cast<const ObjectImage*>(source);
  if (source->GetType() != TYPE_IMAGE || image == nullptr || image->imageImpl_ == nullptr) {
    LOGE("[Copy] : (base->GetType() != TYPE_IMAGE)");
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  if (!ObjectBase::Copy(source)) return false;
  ObjectImageImpl* impl = imageImpl_;
  if (HasHistory(*baseImpl_)) {
    ImageCommandValue before = Snapshot(impl);
    ImageCommandValue after = Snapshot(image->imageImpl_);
    // The snapshot of the source names the source's part as its target; without this line,
    // applying the command would write into the source.
    after.target = impl;
    RectF drawn = GetDrawnRect();
    if (!SubmitCommand(baseImpl_, CMD_IMAGE_COPY, ApplyImageCommand, &before, &after, drawn,
                       drawn)) {
      return false;
    }
  }
  const ObjectImageImpl* src = image->imageImpl_;
  const ReservedData* context = baseImpl_->attachContext;
  // A temporary file of the source is deleted with the source; the copy takes a
  // file of its own, so that its picture outlives the source. Attached, the copy
  // binds it at once and needs it no longer.
  auto ownCopy = [&](const String* file, const char* extension, String* out) {
    // The unlink covers a copy that broke off halfway and left an incomplete file.
    if (!MakeTemporaryPath(out, extension) || !ZentCopyFile(out, file)) {
      File::Unlink(out);
      return false;
    }
    return true;
  };
  // Decides who owns the temporary file after the set. If the set worked and there is no media
  // manager, the object keeps the file and is flagged for it. In the other cases the file is
  // either bound to the note already or was not accepted, so it is deleted.
  auto keepOrDrop = [&](String* temporary, bool set, bool* isTemporary) {
    if (set && (context == nullptr || context->mediaFileManager == nullptr)) {
      *isTemporary = true;
    } else {
      File::Unlink(temporary);
    }
  };
  if (src->imageIsTemporary && src->imagePath != nullptr) {
    String temporary;
    if (ownCopy(src->imagePath, ".kzv", &temporary)) {
      // SetImage runs while the arguments are evaluated, and the flag is passed by address, so
      // keepOrDrop sets it after the picture has been replaced.
      keepOrDrop(&temporary, SetImage(&temporary, src->imageRect), &impl->imageIsTemporary);
    }
  } else {
    // A file that is not temporary is handed over by its path without a private copy. If the
    // source has no picture, the null path removes this one's.
    SetImage(src->imagePath, src->imageRect);
  }
  // SetImage was given the width of this object's own context; the source's value replaces it
  // because the copied rectangle values belong with it.
  impl->imageReferenceWidth = src->imageReferenceWidth;
  SetCropRect(src->cropRect);
  // The border picture comes from the source's file, not from its decoded bitmap:
  // that one is mirrored by the source's flip flags, which the copy takes over
  // below and would apply a second time.
  MediaFileManager* manager = context ? context->mediaFileManager : nullptr;
  int referenceWidth = context ? ReferenceWidth(context) : 0;
  auto setBorder = [&](const String* path) {
    Rect rect = src->borderRect;
    bool set = ChangeImagePart(this, baseImpl_, impl, CMD_IMAGE_SET_IMAGE, [&] {
      return impl->SetImageBorder(manager, path, rect, referenceWidth);
    });
    if (set) SetBorderType(BORDER_TYPE_IMAGE);
    return set;
  };
  if (src->borderIsTemporary && src->borderPath != nullptr) {
    String temporary;
    if (ownCopy(src->borderPath, ".png", &temporary)) {
      keepOrDrop(&temporary, setBorder(&temporary), &impl->borderIsTemporary);
    }
  } else if (src->borderPath != nullptr || impl->borderPath != nullptr) {
    // A null path gets here when this image has a border and the source has none, and it clears
    // the border.
    setBorder(src->borderPath);
  }
  impl->borderReferenceWidth = src->borderReferenceWidth;
  // These setters skip equal values, so copying between similar images adds few commands.
  SetLineBorderColor(src->lineBorderColor);
  SetLineBorderWidth(src->lineBorderWidth);
  SetImageBorderWidth(src->borderLeftWidth, src->borderTopWidth, src->borderRightWidth,
                      src->borderBottomWidth);
  SetHintTextEnabled(src->hintTextEnabled);
  SetHintTextColor(src->hintTextColor);
  SetHintTextFontSize(src->hintTextFontSize);
  SetHintTextVerticalOffset(src->hintTextVerticalOffset);
  SetTransparency(src->transparency);
  impl->flippedHorizontally = src->flippedHorizontally;
  impl->flippedVertically = src->flippedVertically;
  // Written after the border picture because setBorder switches the type to BORDER_TYPE_IMAGE. A
  // source that holds a border file but shows a line border would otherwise come out with the
  // wrong type.
  impl->borderType = src->borderType;
  // When an image is copied onto itself, the text would be replaced from its own storage, so that
  // case is left out.
  if (impl != src) impl->SetHintText(src->hintText);
  impl->changed = true;
  return true;
}

void ObjectImage::ClearChangedFlag() {
  if (imageImpl_ == nullptr) return;
  // Both the image part and the base keep a mark. IsChanged reports true if either is set, so both
  // have to be cleared together.
  imageImpl_->changed = false;
  ObjectBase::ClearChangedFlag();
}

bool ObjectImage::IsChanged() const {
  REQUIRE_CONSTRUCTED(false);
  return imageImpl_->changed || ObjectBase::IsChanged();
}

namespace {

// Log texts that differ between the main picture and the border, so that AttachPicture can serve
// both.
struct AttachMessages {
  const char* allocFailed;
  const char* constructFailed;
};

// Binds *path (or resolves *mediaId read from a record) in manager. On failure the
// picture is dropped: path deleted (with its temporary file), id -1.
bool AttachPicture(MediaFileManager* manager, String** path, int* mediaId, bool* isTemporary,
                   const AttachMessages& messages) {
  // Three cases: a path is bound and gets an id, an id without a path is resolved to a file, and
  // with neither there is nothing to do, which counts as success.
  if (*path != nullptr) {
    int id = manager->Bind(*path);
    if (id < 0) {
      LOGE("[OnAttach] MediaFileManager Bind() -> Failed");
    } else {
      // Once bound, the temporary file is no longer needed. It must go before GetFilePathById,
      // which overwrites the path with the note's file, after which the temporary name would be
      // lost. Clearing the flag also keeps the failure code at the end from unlinking a second
      // time.
      if (*isTemporary) File::Unlink(*path);
      *isTemporary = false;
      if (manager->GetFilePathById(id, *path)) {
        *mediaId = id;
        return true;
      }
      LOGE("[OnAttach] MediaFileManager GetFilepathById() -> Failed");
      // The id has not been stored in the object yet, so OnDetach could never give it back; it is
      // released here.
      manager->Release(id);
    }
  } else if (*mediaId != -1) {
    String* made = new (std::nothrow) String();
    if (made == nullptr) {
      LOGE("%s", messages.allocFailed);
      NATIVE_ERROR(E_OUT_OF_MEMORY);
    } else if (!made->Construct()) {
      LOGE("%s", messages.constructFailed);
      delete made;
    } else if (!manager->GetFilePathById(*mediaId, made)) {
      LOGE("[OnAttach] MediaFileManager GetFilepathById() -> Failed");
      delete made;
    } else {
      *path = made;
      return true;
    }
  } else {
    return true;
  }
  // The object forgets the file, so a temporary one would never be deleted.
  if (*isTemporary && *path != nullptr) File::Unlink(*path);
  *isTemporary = false;
  // The path is still null when resolving an id failed, and deleting null does nothing.
  delete *path;
  *path = nullptr;
  *mediaId = -1;
  return false;
}

// Both sizes keep their old values when there is no path or the file's information cannot be read.
void ReadPictureSize(const String* path, int* width, int* height) {
  Image::Info info = {0, 0, 0};
  if (path != nullptr && Image::GetInfo(path, &info)) {
    *width = info.width;
    *height = info.height;
  }
}

}  // namespace

void ObjectImage::OnAttach(long context) {
  if (imageImpl_ == nullptr || context == 0) return;
  // The base comes first because it sets up attachContext, from which the manager is read below.
  ObjectBase::OnAttach(context);
  const ReservedData* attached = baseImpl_->attachContext;
  if (attached == nullptr) return;
  MediaFileManager* manager = attached->mediaFileManager;
  if (manager == nullptr) {
    LOGE("[OnAttach] mediaFileManager=NULL");
    return;
  }
  ObjectImageImpl* impl = imageImpl_;
  // Noted before AttachPicture, which may change both fields. An image without a picture keeps its
  // stored size untouched.
  bool hadPicture = impl->imagePath != nullptr || impl->imageMediaId != -1;
  if (!AttachPicture(manager, &impl->imagePath, &impl->imageMediaId, &impl->imageIsTemporary,
                     {"[OnAttach] M->uri = new(std::nothrow) String() -> Failed",
                      "[OnAttach] M->uri->Construct() -> Failed"})) {
    return;
  }
  if (hadPicture) ReadPictureSize(impl->imagePath, &impl->imageWidth, &impl->imageHeight);
  // 0 stands for a width that was never set. One set earlier, or copied from another image, is
  // kept, so the picture's scale does not change with the note it is attached to.
  if (impl->imageReferenceWidth == 0) impl->imageReferenceWidth = attached->noteWidth;
  if (!AttachPicture(manager, &impl->borderPath, &impl->borderMediaId, &impl->borderIsTemporary,
                     {"[OnAttach] M->imageBorderPath = new(std::nothrow) String() -> Failed",
                      "[OnAttach] M->imageBorderPath->Construct() -> Failed"})) {
    return;
  }
  if (impl->borderReferenceWidth == 0) impl->borderReferenceWidth = attached->noteWidth;
}

void ObjectImage::OnDetach() {
  // Without a context there are no held ids to return and the base has nothing to undo.
  if (imageImpl_ == nullptr || baseImpl_->attachContext == nullptr) return;
  MediaFileManager* manager = baseImpl_->attachContext->mediaFileManager;
  if (manager != nullptr) {
    ObjectImageImpl* impl = imageImpl_;
    // The context copy borrows the page's managers, so the detach goes on even
    // when a release is refused: a copy kept past it would dangle.
    for (int* id : {&impl->imageMediaId, &impl->borderMediaId}) {
      // -1 marks an id as not held. Writing it after the release means that a repeated detach
      // cannot release twice. The paths stay, so a later attach binds those files again.
      if (*id == -1) continue;
      if (!manager->Release(*id)) LOGE("[OnDetach] mediaFileManager->Release(%d) - failed", *id);
      *id = -1;
    }
  }
  // The base goes last, since the manager has to be fetched from the attach context while that is
  // still set.
  ObjectBase::OnDetach();
}

void ObjectImage::ChangeInternalDirectory(const String* directory, const String* cacheName) {
  if (imageImpl_ == nullptr) return;
  // The base call comes first; the paths are then asked for again by media id. The ids themselves
  // stay valid across the move, so nothing is bound or released. A picture without an id is not
  // managed by the note and keeps its path.
  ObjectBase::ChangeInternalDirectory(directory, cacheName);
  const ReservedData* context = baseImpl_->attachContext;
  if (context == nullptr || context->mediaFileManager == nullptr) return;
  ObjectImageImpl* impl = imageImpl_;
  MediaFileManager* manager = context->mediaFileManager;
  if (impl->imagePath != nullptr && impl->imageMediaId != -1 &&
      !manager->GetFilePathById(impl->imageMediaId, impl->imagePath)) {
    LOGE("ChangeInternalDirectory - GetFilePathById1 is false");
  }
  if (impl->borderPath != nullptr && impl->borderMediaId != -1 &&
      !manager->GetFilePathById(impl->borderMediaId, impl->borderPath)) {
    LOGE("ChangeInternalDitectory - GetFilePathById2 is false");
  }
}

// Image fields do not raise the version; the base class alone decides it.
int ObjectImage::GetMinFormatVersion() const {
  REQUIRE_CONSTRUCTED(0);
  return ObjectBase::GetMinFormatVersion();
}

// A constructed image counts as drawable even when no picture is set.
bool ObjectImage::HasDrawableProperty() const {
  REQUIRE_CONSTRUCTED(false);
  return true;
}

}  // namespace Zent
