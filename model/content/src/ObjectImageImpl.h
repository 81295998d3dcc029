// ObjectImageImpl: the state of an image object's own part, and the steps that
// set its pictures and mirror it.
#pragma once

#include <stdint.h>

#include "content/ModelGeometry.h"
#include "content/ObjectImage.h"

namespace Zent {

class Bitmap;
class MediaFileManager;
class String;

class ObjectImageImpl {
 public:
  explicit ObjectImageImpl(ObjectImage* owner);
  // Deletes a temporary image or border file still held, the paths, the hint text
  // and the decoded border bitmap.
  ~ObjectImageImpl();
  ObjectImageImpl(const ObjectImageImpl&) = delete;
  ObjectImageImpl& operator=(const ObjectImageImpl&) = delete;

  // Binds path in manager (or keeps a copy of it without one); once that stands,
  // releases the old media id through manager, deletes an old temporary file and
  // clears its flag, reads the picture's size, stores rect and referenceWidth and
  // clears both flip flags. A null path removes the picture. On failure the old
  // picture is kept as it was.
  bool SetImage(MediaFileManager* manager, const String* path, Rect rect, int referenceWidth);
  // The same for the border picture (dropping the decoded border bitmap); reads no
  // size and keeps the flip flags.
  bool SetImageBorder(MediaFileManager* manager, const String* path, Rect rect, int referenceWidth);
  // Toggles a flip flag for each inverted direction of rect, mirroring the crop
  // rectangle in the picture's size, and re-mirrors a decoded border bitmap.
  void FlipImage(RectF rect, float verticalScale, float fontScale);
  // Null deletes the text. False with 2 when the copy cannot be made.
  bool SetHintText(const String* text);
  void SetHintTextVerticalOffset(float offset);
  void SetHintTextFontSize(float size);
  // Deletes the temporary image (border) file and clears its flag.
  void DeleteTemporaryImage();
  void DeleteTemporaryBorder();
  // Drops the decoded border bitmap and its use count.
  void DropBorderBitmap();

  ObjectImage* owner;
  Rect cropRect = {0, 0, 0, 0};
  uint32_t lineBorderColor = 0xFF000000u;
  float lineBorderWidth = 0.0f;
  int borderType = 0;
  String* hintText = nullptr;
  uint32_t hintTextColor = 0xFF000000u;
  float hintTextFontSize = 10.0f;
  float baseWidth = 0.0f;
  float baseHeight = 0.0f;
  float baseHintFontSize = 10.0f;
  float hintTextVerticalOffset = 0.0f;
  bool hintTextEnabled = false;
  bool changed = true;
  String* imagePath = nullptr;
  int imageMediaId = -1;
  bool imageIsTemporary = false;
  int imageWidth = 0;
  int imageHeight = 0;
  Rect imageRect = {0, 0, 0, 0};
  int imageReferenceWidth = 0;
  bool transparency = false;
  bool flippedHorizontally = false;
  bool flippedVertically = false;
  String* borderPath = nullptr;
  int borderMediaId = -1;
  bool borderIsTemporary = false;
  Rect borderRect = {0, 0, 0, 0};
  Bitmap* borderBitmap = nullptr;
  int borderUses = 0;
  int borderReferenceWidth = 0;
  float borderLeftWidth = 0.0f;
  float borderTopWidth = 0.0f;
  float borderRightWidth = 0.0f;
  float borderBottomWidth = 0.0f;
};

}  // namespace Zent
