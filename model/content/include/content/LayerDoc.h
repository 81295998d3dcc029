// LayerDoc: one layer of a page: the page objects it owns in drawing order (the
// first object at the bottom), its template objects and its selection, the layer's
// id and history id, a transparency, a background colour, a name, one flag, and the
// layer's own copy of the attach context, which it hands to every object it holds.
// Log tags "Model_LayerDoc" and, for the implementation, "Model_LayerDocImpl".
//
// Ownership: objects appended to a layer are bound in ObjectInstanceManager and
// attached with the layer's context copy; removing one releases it (so the
// registry deletes it unless something else holds it). A layer itself is owned
// through LayerInstanceManager: the first LayerDoc constructed in the process
// installs the registry's release callback, which destroys and frees a layer whose
// last reference is released. The destructor lets go of the objects: each is
// detached and released or, after OnClose (the page is closing), removed from the
// registry at once without being detached.
//
// Two-phase: the constructor makes no implementation; Construct(id) makes an empty
// layer. Every operation on a layer that was never constructed writes
// "@ Native Error %ld : %d", records E_INVALID_STATE (8) and returns false, 0, -1
// or null, unless its comment says otherwise.
//
// Undo: while the layer's context names a history manager, AppendObject,
// InsertObject, RemoveObject and RemoveAllObject hand it one command each
// (codes 11, 10 or 11, 13 and 15 of CommandData.h) after doing their work, and
// return the result of recording it; otherwise they return the work's result.
//
// Record: Save writes the layer record at the file's current position and Load
// reads one from there. All integers little-endian, unaligned; a string is a u16
// count of UTF-16LE units and the units.
//   0 u32 size: bytes from offset 0 to the end of the optional fields
//   4 u32 absolute file position of the optional fields (the record's start + 16)
//   8 u8 1   9 u8 flags (0x02: the layer flag)   10 u8 1   11 u8 mask
//   12 i32 layer id
//   16 optional fields in mask-bit order: 0x01 u8 transparency (when not 255),
//      0x02 u32 background colour (when not 0xFFFFFFFF), 0x04 string name (when
//      the layer has one)
//   then i32 count of top-level objects and the objects in drawing order, each
//   framed as: u8 type (1 stroke, 2 text box, 3 image, 4 container), u16 count (1,
//   or a container's number of direct children, at most 65534), u32 record size,
//   the object's record (ObjectRecord.h and the kinds); a container's frame is
//   followed directly by its children's frames, recursively.
// The reader takes flag and mask groups of any length and keeps their first four
// bytes, as every reader of the record frame does (ObjectRecord.h).
// Readers of format version 6 and below find no u16 counts; below version 7 a u32
// child count follows a container's record. Frames of unknown types are skipped by
// their sizes; type 0 is read and dropped.
//
// Used on the owner thread of the note; takes no lock of its own (the registries
// it calls lock themselves).
#pragma once

namespace Zent {

class File;
class ObjectBase;
class ObjectList;
class String;
class LayerDocImpl;
struct ReservedData;

class LayerDoc {
 public:
  // Bounds of the record the reader accepts.
  static constexpr int kMaxNameLength = 1024;
  static constexpr int kMaxContainerChildren = 65534;
  // Containers nested deeper than this are refused as damaged records.
  static constexpr int kMaxContainerDepth = 64;
  // Values a new layer has, left out of the record while they hold.
  static constexpr unsigned char kDefaultTransparency = 255;
  static constexpr unsigned int kDefaultBackgroundColor = 0xFFFFFFFFu;

  LayerDoc();
  // Frees the context copy; then each object is detached and released from
  // ObjectInstanceManager, or, when the layer was closed (OnClose), removed from
  // the registry without being detached; then the lists. Nothing on an
  // unconstructed layer.
  ~LayerDoc();
  LayerDoc(const LayerDoc&) = delete;
  LayerDoc& operator=(const LayerDoc&) = delete;

  // A new empty layer with that id: transparency 255, background colour
  // 0xFFFFFFFF, no name, the layer flag set, history id 0, detached, unchanged.
  // Constructed already: "Construct -  This is already initialized", 4; memory: 2
  // (the layer stays unconstructed).
  bool Construct(int id);

  // The ids; -1 (with 8) when unconstructed.
  int GetId() const;
  int GetHistoryId() const;

  // Adds the object at the end (on top): attaches it with the layer's context copy
  // (detaches it when the layer has none), binds it in ObjectInstanceManager, marks
  // the layer changed and lists it among the template objects when its template
  // property is set. The layer owns it from then on. Null: 7.
  bool AppendObject(ObjectBase* object);
  // The same, before index, 0 <= index <= count (count appends). Outside:
  // "InsertObject() - The Index(%d) is out of range!", 3. Null: 7 (logged by
  // the implementation, as for AppendObject).
  bool InsertObject(ObjectBase* object, int index);
  // Takes the object out of the objects, the selection and the template objects,
  // detaches it when the layer is attached and releases it (deleting it unless
  // something else holds it). An object that is not in the layer: true, nothing
  // changes. Null: "RemoveObject - object is NULL.", 7.
  bool RemoveObject(ObjectBase* object);
  // Detaches and releases every object and empties the lists; an empty layer
  // gives true.
  bool RemoveAllObject();

  // Empties the selection; null then gives true; otherwise the object must be in
  // the layer and becomes the only selected object. Not in the layer:
  // "SelectObject1 - ( M->currentLayer->GetObjectIndex(%p) == -1 )", 7.
  bool SelectObject(ObjectBase* object);

  // The object at index, 0 <= index < count; outside:
  // "GetObject() - The Index(%d) is out of range!", 3, null.
  ObjectBase* GetObject(int index) const;
  // The layer's own list (owned by the layer, in drawing order) and its count.
  ObjectList* GetObjectList() const;
  int GetObjectCount() const;

  // False for an empty layer; otherwise true when every object is a text box or a
  // container that is empty or itself text-only.
  bool IsTextOnly() const;
  // The changed flag, or true when any object reports a change.
  bool IsChanged() const;
  // Clears the flag and every object's. An unconstructed layer is ignored.
  void ClearChangedFlag();

  // Copies context into the layer's own copy (made on first use), sets its layer
  // id and layer history id to the layer's, and attaches every object with the
  // copy. A null context frees the copy (the objects keep theirs). A copy that
  // cannot be allocated: 2, the layer stays detached. Nothing on an unconstructed
  // layer.
  void OnAttach(const ReservedData* context);
  // Detaches every object, then frees the copy. Nothing when unconstructed.
  void OnDetach();
  // Marks the layer as closing: the destructor then removes its objects from the
  // object registry at once instead of detaching and releasing them.
  void OnClose();
  // The layer's context copy; null while detached.
  ReservedData* GetAttachedHandle() const;
  // Replaces the internal directory and cache name of the copy (a null argument
  // deletes the string), then passes both to every object. Nothing when
  // unconstructed or detached.
  void ChangeInternalDirectory(const String* directory, const String* cacheName);

  // Writes the layer record at the file's current position and leaves the
  // position at its end; clears the changed flag on success. Null file,
  // positioning or write failures, a record GetBinary refuses, a container with
  // more than 65534 children, containers nested deeper than 64 (which no reader
  // would take back): 6; memory: 2. A failed save leaves the changed flag
  // set; what was written of the record stays in the file.
  bool Save(File* file);
  // Reads a layer record from the file's current position into an empty layer
  // (flags, id, optional fields, then the objects, appended as AppendObject does).
  // formatVersion is the page file's; scale, rotation, width and height are handed
  // to each object's ApplyBinary (a container's own record is read with rotation
  // 0). Frames of unknown types and records an object refuses are skipped. A
  // loaded layer reports no change. Null file, a record cut short, a size past the
  // end of the file, a name longer than 1024 units, a negative count, containers
  // nested deeper than 64: 6; memory: 2. The record is read whole before the
  // layer changes: a failed load leaves the layer as it was.
  bool Load(File* file, unsigned int formatVersion, float scale, int rotation, int width,
            int height);

  // The implementation: the layer's state and the operations the undo appliers and
  // the model's tests drive (moving, grouping and ungrouping objects). Null when
  // unconstructed.
  LayerDocImpl* GetLayerDocImpl() const;

 private:
  LayerDocImpl* impl_;
};

}  // namespace Zent
