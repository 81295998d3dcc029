// ObjectBase: the common part of every page object (strokes, text boxes, images,
// containers): type and runtime handle, rectangle and rotation, behaviour flags,
// minimum and maximum size, creation time stamp, extra data and KEL data, the two
// KEL texts, an optional media file and the object's own copy of the attach
// context it was attached with. Log tag "Model_ObjectBase".
//
// Two-phase: Construct registers the object in ObjectInstanceManager for its
// runtime handle; the destructor unregisters it. The first object constructed in
// the process installs the registry's release callback, which deletes a released
// object through its virtual destructor. Objects are owned by the layer or
// container they are appended to.
//
// Errors: every operation on an object that was never constructed writes
// "@ Native Error %ld : %d", records E_INVALID_STATE (8) and returns false, 0, null
// or an all-zero rectangle, unless its comment says otherwise. ClearChangedFlag,
// OnAttach, OnDetach and ChangeInternalDirectory do nothing on such an object.
//
// Undo: while attached with a context that names a history manager, SetRect,
// SetRotation, SetVisibility, SetKelData... and Copy hand the history manager a
// command record (CommandData.h) with the values before and after the change; they
// apply the change themselves either way.
//
// Record: GetBinarySize, GetBinary and ApplyBinary write and read the common
// record (ObjectRecord.h describes its layout).
//
// Used on the calling thread only; takes no lock.
#pragma once

#include "content/ModelGeometry.h"

namespace Zent {

class String;
class ObjectBaseImpl;
struct ReservedData;

class ObjectBase {
 public:
  // Kinds, also the type code of each object record.
  enum Type : int {
    TYPE_STROKE = 1,
    TYPE_TEXT_BOX = 2,
    TYPE_IMAGE = 3,
    TYPE_CONTAINER = 4,
  };
  // Carried and stored; the model checks only the range 0..2.
  enum ResizeOption : int {
    RESIZE_OPTION_0 = 0,
    RESIZE_OPTION_1 = 1,
    RESIZE_OPTION_2 = 2,
  };

  static constexpr float OBJECT_MINIMUM_SIZE = 10.0f;
  static constexpr float ZENT_INFINITY_FLOAT = 3.4028235e38f;
  static constexpr int ZENT_INFINITY_INT = 2147483647;

  ObjectBase();
  // Unregisters the handle and frees everything the object holds (its context
  // copy included). The media id is not released.
  virtual ~ObjectBase();
  ObjectBase(const ObjectBase&) = delete;
  ObjectBase& operator=(const ObjectBase&) = delete;

  // Creates the common part with its defaults (every flag true but the template
  // flag, which is the argument; rotation 0; empty rectangle; media id -1) and
  // registers the object. Constructed already: 4; memory or no handle left: 2.
  // Any type value is accepted.
  bool Construct(Type type, bool isTemplate);
  bool Construct(Type type);

  // 0 when not constructed.
  Type GetType() const;
  // The registry handle.
  int GetRuntimeHandle() const;
  // The object's attach context copy; null when detached.
  ReservedData* GetAttachedHandle() const;
  // Always 0.
  int GetUserId() const;
  // Partial rectangles counted in the last record read.
  int GetPartialRectCount() const;
  bool GetTemplateProperty() const;
  int GetCreateTimeStamp() const;
  // True when not constructed (with 8).
  bool IsVisible() const;
  bool IsRecorded() const;

  // The rectangle, normalised so that left <= right and top <= bottom. An equal
  // rectangle changes nothing. The flag is carried in the undo command; kinds
  // give it a meaning.
  virtual bool SetRect(RectF rect, bool flag);
  // The stored minimum size, at least OBJECT_MINIMUM_SIZE (also when not
  // constructed).
  virtual float GetMinWidth() const;
  virtual float GetMinHeight() const;
  // Detached: the stored maximum (0 when unset). Attached: the stored maximum when
  // it lies in (0, limit], else twice the limit; the limit is the context's
  // maximum object width (height), or the note width (height) when that is 0.
  virtual float GetMaxWidth() const;
  virtual float GetMaxHeight() const;
  // Degrees, not normalised.
  virtual bool SetRotation(float degrees);
  virtual float GetRotation() const;
  virtual bool IsMovable() const;
  // GetRect() when the rotation is 0, else the bounds of it rotated about its
  // centre.
  virtual RectF GetDrawnRect() const;
  virtual RectF GetRect() const;
  // Copies the common values of an object of the same type (not its type, handle,
  // context, media file, partial-rect count or user id) and marks this object
  // changed. Null source or another type: 7. False when a KEL text or a bundle
  // could not be copied.
  virtual bool Copy(const ObjectBase* source);
  virtual void ClearChangedFlag();
  virtual bool IsChanged() const;
  // context is the address of a ReservedData, 0 to detach. Takes (or refreshes)
  // the object's own copy, then binds the object's media file in the context's
  // media file manager. A copy that cannot be allocated: 2, object stays detached.
  virtual void OnAttach(long context);
  // Releases the media id in the context's media file manager (the id becomes -1,
  // also when the manager refuses: that is logged) and frees the copy.
  virtual void OnDetach();
  // 18.
  virtual int GetMinFormatVersion() const;
  // Size of the record GetBinary writes; -1 on failure (8; 6 when the record
  // would not fit an int).
  virtual int GetBinarySize() const;
  // Writes the record into buffer (GetBinarySize() bytes) and returns the lowest
  // format version that reads it (18); below 1 on failure.
  virtual int GetBinary(unsigned char* buffer) const;
  // Reads a record of size bytes from a page file of the given format version.
  // A negative size counts as a damaged record.
  // The rectangle is multiplied by scale; a rotation of +-90, +-180 or +-270
  // turns the object with a page of width by height. Clears the changed flag on
  // success. A record that is cut short or malformed: 6, object unchanged.
  virtual bool ApplyBinary(unsigned char* record, unsigned int version, int size, float scale,
                           int rotation, int width, int height);
  // False.
  virtual bool HasDrawableProperty() const;
  // Replaces the context copy's internal directory and cache name (null deletes).
  virtual void ChangeInternalDirectory(const String* directory, const String* cacheName);

  // SetRect without an undo command.
  bool t_SetRect(RectF rect);

  // Store the value, marking the object changed when it differs; true.
  bool SetRecorded(bool recorded);
  bool SetRotable(bool rotatable);
  bool SetOutOfCanvasEnabled(bool enabled);
  bool SetSelectable(bool selectable);
  bool SetCreateTimeStamp(int timeStamp);
  // Values above 2: 7.
  bool SetResizeOption(ResizeOption option);
  // An equal value changes nothing.
  bool SetVisibility(bool visible);

  // An equal text changes nothing; null deletes the text; otherwise a copy is kept.
  // Texts longer than 65535 units (more than a record can carry): 7. Memory: 2.
  bool SetKelInfo(const String* text);
  bool SetKelPackageLink(const String* text);
  // Put into the KEL data; the bundle's result and error code.
  bool SetKelDataString(const String* key, const String* value);
  bool SetKelDataInt(const String* key, int value);

  // Put into the extra data; the bundle's result and error code. The object is
  // marked changed when the put succeeds.
  bool SetExtraDataString(const String* key, const String* value);
  bool SetExtraDataInt(const String* key, int value);
  bool SetExtraDataStringArray(const String* key, const String* strings, int count);
  bool SetExtraDataByteArray(const String* key, const unsigned char* bytes, int count);
  // The bundle's gets on the extra data. The array forms also give the element
  // count when count is not null.
  const String* GetExtraDataString(const String* key) const;
  int GetExtraDataInt(const String* key) const;
  const String* GetExtraDataStringArray(const String* key, int* count = nullptr) const;
  const unsigned char* GetExtraDataByteArray(const String* key, int* count = nullptr) const;

 protected:
  // The common part (ObjectBaseImpl.h, beside the sources); kinds reach it for the
  // values they share.
  ObjectBaseImpl* baseImpl_;
};

}  // namespace Zent
