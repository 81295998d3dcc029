// PageDoc: one page of a note: its size, its layer and objects, background (colour,
// image file or bitmap, image mode), tags, template URI, thumbnail, extra data and
// the record clock that orders its objects in time. A note creates pages, attaches
// them with its attach context (ReservedData.h), saves each into its page file and
// may read a page back from one. Log tag "Model_PageDoc" (the implementation logs
// under "Model_PageDocImpl").
//
// Layers: a page always has exactly one layer, with id 0, which is also its current
// layer; the object operations act on it. Each layer is bound once in
// LayerInstanceManager while the page holds it.
//
// Two-phase: Construct makes the implementation (a new UUID id, one empty layer) and
// registers the page in PageInstanceManager for its runtime handle. The first page
// constructed in the process installs the registry's release callback, which
// deletes a released page. Pages are owned by their note through that registry.
//
// Errors: every operation on a page that was never constructed writes
// "@ Native Error %ld : %d", records E_INVALID_STATE (8) and returns false, 0, -1 or
// null, except CreateObject, which needs no page. The operations that read or change
// the page's objects, layers, tags, background, thumbnail, extra data or times check
// the calling thread against the attach context's owner thread first: a mismatch
// logs "@ Thread Violation (Original %ld, Now %ld). [%d]", records 8 and goes on.
//
// Loading: a page read with LoadHeader has its header but not its objects; every
// operation marked "loads" reads them first with LoadObject, and fails (with
// LoadObject's code) when that fails.
//
// The page file ("<internal directory>/<page id>.page"), little-endian and packed:
//   u32 layer-area offset, u32 flexible offset, u8 flag count (1), u8 flags
//   (0x01 text only, 0x04 has a recorded object), u8 mask count (3), 3 mask bytes
//   (lowest first), i32 width, id (u16 count + UTF-16 units), i64 last edited time
//   (microseconds), i32 format version (25); the flexible fields present by mask bit
//   in increasing bit order (0x1 drawn rect, 0x4 record time, 0x8 tags, 0x10
//   template URI, 0x20 pen-name table, 0x40 thumbnail media id, 0x80 background
//   media id, 0x200 background mode, 0x400 background colour, 0x1000 position,
//   0x2000 extra data, 0x4000 background width, 0x20000 rotation, 0x40000 background
//   rotation, 0x80000 minimum format version, 0x100000 height, 0x200000 geo tag
//   state); then the layer area: i16 layer count, i16 current layer index and the
//   layer records (LayerDoc.h). Strings are a u16 count (0xFFFF absent) of at most
//   1024 units. The reader takes flag and mask groups of any length and keeps their
//   first four bytes, as every reader of the record frame does (ObjectRecord.h).
//
// Used on the note's owner thread. A page's save runs under g_AccessCacheMutex
// (CacheMutex.h) when it exists; the page's own mutexes guard its background and its
// layer list.
#pragma once

#include <stdint.h>

#include "content/ModelGeometry.h"
#include "content/ObjectBase.h"

namespace Zent {

class String;
class Bitmap;
class LayerDoc;
class ObjectList;
class PageDocImpl;
struct ReservedData;

class PageDoc {
 public:
  enum BackgroundImageMode : int {
    BACKGROUND_IMAGE_MODE_CENTER = 0,
    BACKGROUND_IMAGE_MODE_STRETCH = 1,
    BACKGROUND_IMAGE_MODE_FIT = 2,
    BACKGROUND_IMAGE_MODE_TILE = 3,
  };

  // Told when the page's undo history commits; stored and handed to the history
  // manager the page makes at attach.
  class HistoryEventListener {
   public:
    virtual ~HistoryEventListener() {}
  };

  // Slots for listeners of object and index events; nothing fills them.
  class ObjectEventListener {
   public:
    virtual ~ObjectEventListener() {}
  };
  class ObjectIndexMovedEventListener {
   public:
    virtual ~ObjectIndexMovedEventListener() {}
  };

  // Makes no implementation.
  PageDoc();
  // Logs "~PageDoc - %p"; deletes a temporary thumbnail file, unregisters the
  // handle and destroys the implementation: the layers are detached and released
  // (or, after OnClose, dropped from the registries without detaching).
  virtual ~PageDoc();
  PageDoc(const PageDoc&) = delete;
  PageDoc& operator=(const PageDoc&) = delete;

  // Construct(0, 0).
  bool Construct();
  // New id, one empty layer with id 0 as current layer, the size (0 means that
  // attaching takes the note's), registration in PageInstanceManager.
  // Constructed already: 4; memory: 2.
  bool Construct(int width, int height);
  // Size 0 x 0 with the background colour (ARGB), the mode and the image (a path
  // kept as it is until the page is attached; null for none). Mode outside 0..3: 7;
  // an empty path, a missing file: 7; an image that is not supported: the image
  // check's code; constructed already: 4; memory: 2.
  bool Construct(int backgroundColor, const String* backgroundImagePath,
                 BackgroundImageMode mode);

  // Page size; -1 (8) when not constructed.
  int GetWidth() const;
  int GetHeight() const;
  // The id, owned by the page.
  const String* GetId() const;

  // A new, constructed, unattached object of the type (stroke, text box, image or
  // container) with the template flag; the caller owns it until it is appended.
  // Another type: null with 7; a failing Construct: null with its code.
  static ObjectBase* CreateObject(ObjectBase::Type type, bool isTemplate = false);

  // (loads) Stamps the object's create time from the record clock (a stroke's
  // record time less its duration) and appends it to the current layer, which
  // attaches it and takes ownership. Null: 7; attached already (or a container
  // holding an attached object): 5.
  virtual bool AppendObject(ObjectBase* object);
  // (loads) The same at index of the current layer (0..count; beyond: 3).
  bool InsertObject(ObjectBase* object, int index);
  // Removes and releases the object from the current layer; an object not in the
  // layer gives true. Does not load: a page whose objects are not loaded fails with
  // E_PAGE_UNLOADED (18).
  bool RemoveObject(ObjectBase* object);
  // (loads) Removes and releases every object of the current layer.
  bool RemoveAllObject();
  // (loads) Object of the current layer at index; outside: null with 3.
  ObjectBase* GetObject(int index);
  // (loads) The current layer's object list, owned by the layer.
  virtual ObjectList* GetObjectList();
  // (loads) Number of objects of the current layer, or only the visible ones.
  int GetObjectCount(bool includeInvisible);
  // (loads) Makes the layer with that id current (no such layer: 7).
  bool SetCurrentLayer(int layerId);
  // (loads) Index of the layer with that id; none: -1 with 7.
  int GetLayerIndex(int layerId);

  // Appends a copy of the tag and marks the page changed. Null: 7; longer than
  // 1024 units, or a page with 65535 tags already (no page file could hold it): 7;
  // memory: 2.
  bool AddTag(const String* tag);
  int GetTagCount() const;
  // Keeps a copy (null removes it); does not mark the page changed. Longer than
  // 1024 units: 7; memory: 2.
  bool SetTemplateUri(const String* uri);

  // Set the colour (ARGB) or mode when different, marking the page changed; with a
  // history manager an undo command (4, 5) holding the previous value is recorded.
  // Mode outside 0..3: 7.
  bool SetBackgroundColor(unsigned long color);
  bool SetBackgroundImageMode(BackgroundImageMode mode);
  // Sets (path) or clears (null) the background image. Attached: the file is bound
  // in the note's media files and the page keeps the media file's path, the page
  // width and the note rotation. Detached: the path is kept as it is, rotation -1.
  // An empty path or a missing file: 7; an unsupported image: the check's code.
  bool SetBackgroundImage(const String* path);
  // Sets (bitmap) or clears (null) the thumbnail. The bitmap is written as a PNG in
  // the SDK cache directory; an attached page binds it in the media files and drops
  // the temporary file. The same bitmap as now, or null without a thumbnail: true.
  bool SetThumbnail(const Bitmap* bitmap);
  // The thumbnail path or null.
  const String* GetThumbnailPath() const;

  // The last edited page image of the note (not stored in the page file). Null:
  // drops the path, time = now. Empty: drops the path, time = 0. Otherwise a copy,
  // time = now. Memory: 2.
  bool SetLastEditedPageImage(const String* path);
  bool SetLastEditedPageImageTime(long long time);
  // Microseconds; 0 (8) when not constructed.
  long long GetLastEditedPageImageTime() const;

  // Put into the extra data (the bundle's result and code); mark the page changed on
  // success.
  bool SetExtraDataString(const String* key, const String* value);
  bool SetExtraDataByteArray(const String* key, const unsigned char* bytes, int count);

  // The page's own changed flag, or any layer's.
  bool IsChanged() const;
  // Loaded: the layers that have objects are all text-only (and there is one);
  // otherwise the header's flag.
  bool IsTextOnly() const;
  // Loaded: some object has a non-zero create time stamp and is recorded;
  // otherwise the header's flag.
  bool HasRecordedObject() const;
  // Union of the visible objects' drawn rects (all zeros when none counts).
  RectF GetDrawnRectOfAllObject();
  // Lowest reader version the stored page needs: unloaded, the stored value;
  // loaded, 18 for an attached page as high as the note (else 19), raised to every
  // object's. -1 (8) when not constructed.
  int GetMinFormatVersion() const;
  // Microseconds of the last successful save; before one, the last edited time.
  long long GetLastSavedTime() const;

  // context is the address of the note's ReservedData, 0 to drop the copy. Loads
  // the objects, takes a copy of the context (the page id as its page id), a new
  // history manager (undo limit 50) and pen-name table (those of an earlier attach
  // are freed), takes the note's size for a size of 0, attaches the layers and binds
  // the thumbnail and background image in the note's media files.
  void OnAttach(long context);
  // Loads the objects, detaches the layers, releases the media ids and frees the
  // pen-name table and the context copy.
  void OnDetach();
  // Marks the page as closing: destruction then drops layers and objects without
  // detaching them.
  void OnClose();
  // The page's context copy; null when detached.
  ReservedData* GetAttachedHandle() const;
  // The PageInstanceManager handle; -1 (8) when not constructed.
  int GetRuntimeHandle() const;
  // Moves the page to another cache folder: the copy's directory and cache name,
  // the thumbnail and background paths from their media ids, and every layer.
  void ChangeInternalDirectory(const String* directory, const String* cacheName);

  void SetHistoryEventListener(HistoryEventListener* listener);
  // Always null in this system.
  ObjectEventListener* GetObjectEventListener() const;
  ObjectIndexMovedEventListener* GetObjectIndexMovedEventListener() const;

  // Writes the page file of an attached page of a note that is not read-only
  // (else 8), after loading the objects: the old file is kept as "<file>.bak"
  // (backup failure: 11); field 0x1 is computed now. On success the scale becomes
  // 1, the stored rotation the note's, the page and its layers unchanged; with
  // notify the context's page-saved callback runs and the note's media index is
  // written. A failure after the backup removes the partial file and moves the
  // ".bak" file back. Save() is Save(true).
  bool Save(bool notify);
  bool Save();
  // Reads the header of the page file at path into an attached page that has not
  // read one (4 otherwise; not attached: 8). The objects stay unloaded. A damaged
  // file: 6; with recoverFromBackup the "<path>.bak" file is read instead (also when
  // the page file is missing, as a save cut short between its backup and its write
  // leaves it) and, when it reads, moved over the page file (11 when that fails). The size is refitted to
  // noteWidth (GetMaxWidthHeight), width and height swapped for a note rotation of 90
  // or 270; the scale and rotation difference are kept for LoadObject. noteFormatVersion
  // below 2 reads no format version. With renewId the page takes a new id and its
  // file is renamed to it (11). An id that could name a file outside the cache
  // folder (empty, "/", "\\", NUL, "." or "..") or over 1024 units: 6.
  bool LoadHeader(const String* path, int noteWidth, unsigned int noteFormatVersion, bool renewId,
                  bool recoverFromBackup);
  // Reads the layer area of the page's own file, replacing the layers; true when
  // the objects are (or already were) loaded. Not attached: 8; damaged: 6.
  bool LoadObject();

  // The implementation, for the model's own code (PageDocImpl.h beside the sources).
  PageDocImpl* GetImpl() const { return impl_; }

 private:
  PageDocImpl* impl_;
};

}  // namespace Zent
