// ObjectContainer: the page object of type 4, a group of other page objects
// (strokes, text boxes, images and further containers). Log tag
// "Model_ObjectContainer".
//
// Children are held by their runtime handles, never by pointer: every walk over
// them looks each handle up in ObjectInstanceManager, and a handle whose object no
// longer exists is dropped from the container on the spot. Each child holds one
// reference in the registry (bound on append, released on removal and when the
// container is destroyed), so destroying a container deletes the children nothing
// else holds. Appended children are attached with the container's own context
// copy; attaching or detaching the container does the same to every child.
//
// Two rectangles: the stored one (the common part's, written to the record) is
// computed from the children after every append or removal and taken from the
// caller by SetRect; GetRect always recomputes from the visible children. The two
// can differ, for example for a rotated container.
//
// Two-phase: every operation on a container that was never constructed writes
// "@ Native Error %ld : %d", records E_INVALID_STATE (8) and returns false, 0,
// null, an all-zero rectangle, -1 (GetBinarySize) or 10.0 (GetMinWidth,
// GetMinHeight); ClearChangedFlag, OnAttach, OnDetach and ChangeInternalDirectory
// then do nothing.
//
// Undo: while attached with a context that names a history manager, AppendObject
// and Copy hand it commands 67 and 69 (CommandData.h).
//
// Record: u32 size B of the common record, the common record (B bytes), then the
// kind part: u32 0 (no optional area), u8 1, u8 flags (0x1 ungroupable, 0x2
// invisible-child resizing switched off), u8 1, u8 mask 0. Readers of format
// version 6 and below take the kind part first (version 1 and below without its
// flag group), then B and the common record; flag 0x2 counts only above version
// 13. The children's records are not part of it: the layer writes them behind it.
//
// Used on the calling thread only; takes no lock of its own.
#pragma once

#include "content/ObjectBase.h"

namespace Zent {

class ObjectContainerImpl;
class ObjectList;
class String;

class ObjectContainer : public ObjectBase {
 public:
  ObjectContainer();
  // Releases every child's reference (without detaching it), then frees the
  // container.
  ~ObjectContainer() override;

  // The common part with type 4 and the template flag, then the container part
  // with its defaults (changed, ungroupable, invisible-child resizing on), then
  // the objects of the list (null: none) appended in order. Every object of the
  // list must be registered (7, "An object has been already deleted !") and
  // unattached (5); nothing is constructed otherwise. Constructed already: 4;
  // memory: 2.
  bool Construct(const ObjectList* objects, bool isTemplate);
  bool Construct();
  bool Construct(bool isTemplate);

  // Appends a registered, unattached object other than the container itself
  // (null, unknown or the container: 7; attached: 5; already a child: 5). The
  // child is bound, attached with the container's context and the stored
  // rectangle recomputed.
  bool AppendObject(ObjectBase* object);
  // all: the number of handles held (invisible children and handles not yet found
  // stale included); otherwise the number of visible live children.
  int GetObjectCount(bool all) const;
  // Every live child in order, visible or not. The list belongs to the container
  // and is refilled by the next call.
  ObjectList* GetObjectList() const;
  // False without handles; otherwise whether every live child is a text box, or a
  // container without handles or itself text-only.
  bool IsTextOnly() const;

  // Stored without a changed mark; true.
  bool EnableUngrouping(bool enabled);
  bool IsUngroupable() const;
  // Off: resizing the group keeps the size of invisible children and their
  // distance from the group's left-top corner. Marks the container changed when
  // the value differs; true.
  bool SetInvisibleChildResizingEnabled(bool enabled);
  bool IsInvisibleChildResizingEnabled() const;

  // The largest minimum of the visible live children; 0 without any.
  float GetMinWidth() const override;
  float GetMinHeight() const override;
  // The box of the visible children in the container's own (rotated) frame; the
  // zero rectangle without visible children.
  RectF GetRect() const override;
  // GetRect() widened by the largest margin the visible children draw outside
  // their rectangles, then bounded after the rotation.
  RectF GetDrawnRect() const override;
  // flag false: resizes (and, for a reversed rectangle, mirrors) every child from
  // GetRect() into rect, then stores rect. A rectangle of zero width or height: 7,
  // nothing changed. flag true only stores the rectangle the container computes
  // for itself; from a caller it does nothing and answers true.
  bool SetRect(RectF rect, bool flag) override;
  // Turns every child about the centre of the stored rectangle by the change of
  // angle and adds that change to each child's rotation, then stores the angle.
  bool SetRotation(float degrees) override;
  // Copies the common part, the two flags and copies of the children of another
  // container (null, unknown or another kind: 7). The copies are made first; only
  // when all are made are the old children removed and the copies appended, so a
  // failure leaves the children as they were. A container copied from itself
  // answers true and changes nothing; one of its own children is a valid source.
  bool Copy(const ObjectBase* source) override;
  void ClearChangedFlag() override;
  // The container's own changes or any live child's.
  bool IsChanged() const override;
  // The common part first, then every live child with the same context; 0 does
  // nothing.
  void OnAttach(long context) override;
  // Every live child, then the common part.
  void OnDetach() override;
  void ChangeInternalDirectory(const String* directory, const String* cacheName) override;
  // True.
  bool HasDrawableProperty() const override;
  int GetMinFormatVersion() const override;
  // The common record's size + 12.
  int GetBinarySize() const override;
  // The format version needed to read the record: the common record's, at least
  // 14 when invisible-child resizing is off.
  int GetBinary(unsigned char* buffer) const override;
  // A record cut short or malformed: 6, container unchanged.
  bool ApplyBinary(unsigned char* record, unsigned int version, int size, float scale, int rotation,
                   int width, int height) override;

 private:
  friend class ObjectContainerImpl;

  bool __CheckConstructed() const;

  ObjectContainerImpl* containerImpl_;
};

}  // namespace Zent
