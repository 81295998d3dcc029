// ObjectImage: the page object of type 3, a picture placed in the object's
// rectangle, with an optional crop rectangle, a border (a line of a colour and
// width, or a second picture used as a frame), a hint text with its own colour,
// size and offset, a transparency flag and a mirror state. Log tag
// "Model_ObjectImage".
//
// The picture is never held in memory: the object names an image file. While the
// object is unattached that is the caller's file, or a temporary file that the
// object made from a Bitmap in the SDK cache directory (a UUID name ending ".kzv";
// ".png" for a border picture) and owns: it is deleted when the picture is bound,
// replaced, or the object destroyed. Attaching binds each file in the note's
// MediaFileManager (ReservedData::mediaFileManager) and points the path at the
// note's copy; detaching releases the media ids and keeps the paths. Records store
// media ids only.
//
// Two-phase: a second Construct fails with E_ALREADY_ATTACHED (5). Every operation
// on an object that was never constructed writes "@ Native Error %ld : %d",
// records E_INVALID_STATE (8) and returns false, 0, 10.0 (GetHintTextFontSize,
// GetMinWidth, GetMinHeight), -1 (GetBinarySize), null or a zero rectangle.
//
// Undo: while attached with a context that names a history manager, each setter
// that changes a value hands the history manager a command (codes 30 to 43 of
// CommandData.h) and returns AddCommand's result; otherwise true.
//
// Record (the kind part after the u32 base size and the common record; version 6
// and below put the kind part first):
//   u32 offset of the optional area from the record's first byte (0 when no
//   optional field follows), u8 1, u8 flags (0x1 hint text enabled, 0x2
//   transparency, 0x4 flipped horizontally, 0x8 flipped vertically), u8 2, u16
//   mask, then in mask order: 0x1 i32 image media id | 0x2 4 x i32 crop | 0x4
//   4 bytes skipped (never written) | 0x8 u32 line border colour (always written)
//   | 0x10 f32 line
//   border width | 0x20 u16 border type | 0x40 u16 count + UTF-16 units hint text |
//   0x80 4 x i32 image rectangle | 0x100 u32 image reference width | 0x200 i32
//   border media id | 0x400 4 x i32 border rectangle | 0x800 4 x f32 picture
//   border widths | 0x1000 u32 border reference width | 0x2000 u32 hint text colour
//   | 0x4000 f32 hint text font size | 0x8000 f32 hint text vertical offset.
//
// Used on the note's owner thread only; takes no lock.
#pragma once

#include <stdint.h>

#include "content/ObjectBase.h"

namespace Zent {

class Bitmap;
class String;
class ObjectImageImpl;

// A rectangle in whole pixels.
struct Rect {
  int left;
  int top;
  int right;
  int bottom;
};

class ObjectImage : public ObjectBase {
 public:
  enum BorderType : int {
    BORDER_TYPE_NONE = 0,
    BORDER_TYPE_LINE_1 = 1,
    BORDER_TYPE_LINE_2 = 2,
    BORDER_TYPE_LINE_3 = 3,
    BORDER_TYPE_IMAGE = 4,
  };

  ObjectImage();
  // Deletes the temporary files still held; media ids are not released.
  ~ObjectImage() override;

  // The common part with type 3 and the template flag, then the image part with
  // its defaults. Constructed already: 5; memory: 2.
  bool Construct(bool isTemplate);
  bool Construct();

  // Sets the picture from an image file. Null removes the picture (true at once
  // when there is none). An empty or inaccessible path: 7; a file that is not a
  // supported picture: false. Attached to a note with a media file manager, the
  // file is bound there and the path becomes the note's copy; the old media id is
  // released once the new one is bound. Clears both flip flags. A failed call
  // keeps the previous picture, its media id included.
  bool SetImage(const String* path, Rect rect);
  bool SetImage(const String* path);
  // Sets the picture from a bitmap, written first as a temporary kzv file. With
  // the note's media files (attached) the file is bound and deleted; without them
  // the object keeps it. Null removes the picture. A failed call keeps the old
  // picture.
  bool SetImage(const Bitmap* bitmap, Rect rect);
  bool SetImage(const Bitmap* bitmap);
  // The border picture, as SetImage(Bitmap) with a temporary PNG file; then the
  // border type becomes 4 (also when the call removed the border picture).
  bool SetImageBorder(const Bitmap* bitmap, Rect rect);
  // The border picture decoded (and mirrored as the picture is) on the first call,
  // shared by later calls; each call counts a use, also a failed one. Null when
  // there is no border picture or it cannot be read. Not owned by the caller.
  Bitmap* GetImageBorder();
  // One use less; the bitmap is freed when no use is left.
  void ReleaseImageBorder();

  bool SetLineBorderColor(uint32_t color);
  // Negative: 7.
  bool SetLineBorderWidth(float width);
  float GetLineBorderWidth() const;
  // Above 4: 7.
  bool SetBorderType(BorderType type);
  // The stored type, or 0 for a stored value above 4.
  BorderType GetBorderType() const;
  bool SetCropRect(Rect rect);
  // Any negative: 7.
  bool SetImageBorderWidth(float left, float top, float right, float bottom);
  float GetImageBorderLeftWidth() const;
  float GetImageBorderTopWidth() const;
  float GetImageBorderRightWidth() const;
  float GetImageBorderBottomWidth() const;

  bool SetHintTextColor(uint32_t color);
  // Negative: 7. Also takes the object's current size as the base size from which
  // later resizing scales the font size.
  bool SetHintTextFontSize(float size);
  float GetHintTextFontSize() const;
  // Negative: 7.
  bool SetHintTextVerticalOffset(float offset);
  bool SetHintTextEnabled(bool enabled);
  // Stored only: not marked changed, no undo command.
  bool SetTransparency(bool transparent);

  // With flag true as ObjectBase::SetRect. Otherwise stores the normalised
  // rectangle, mirrors the picture (and a crop rectangle) in each direction in
  // which the given rectangle is inverted, and scales the hint text offset by the
  // height change and the font size from its base size.
  bool SetRect(RectF rect, bool flag) override;
  float GetMinWidth() const override;
  float GetMinHeight() const override;
  // The rectangle widened by the border (line width for types 1 to 3, the picture
  // border widths for type 4), then rotated.
  RectF GetDrawnRect() const override;
  // Copies the common part and the image part of another image (7 otherwise); the
  // pictures are shared through the media file manager, the border picture taken
  // from the source's file and mirrored by the flip flags copied with it.
  bool Copy(const ObjectBase* source) override;
  void ClearChangedFlag() override;
  bool IsChanged() const override;
  // Binds the picture and the border picture in the context's media file
  // manager (or resolves media ids read from a record).
  void OnAttach(long context) override;
  // Releases both media ids; a refused release keeps the object attached.
  void OnDetach() override;
  int GetMinFormatVersion() const override;
  int GetBinarySize() const override;
  int GetBinary(unsigned char* buffer) const override;
  // A record cut short or malformed: 6, object unchanged.
  bool ApplyBinary(unsigned char* record, unsigned int version, int size, float scale, int rotation,
                   int width, int height) override;
  // True.
  bool HasDrawableProperty() const override;
  // Also rebuilds both paths from their media ids.
  void ChangeInternalDirectory(const String* directory, const String* cacheName) override;

 protected:
  // The image part (ObjectImageImpl.h, beside the sources); null until Construct.
  ObjectImageImpl* imageImpl_;
};

}  // namespace Zent
