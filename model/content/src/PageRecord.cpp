// The page file, the page's record: PageDoc::Save, LoadHeader and LoadObject (PageDoc.h
// gives the layout).
#include <android/log.h>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <vector>

#include "PageDocImpl.h"
#include "RecordFileReader.h"
#include "base/Bundle.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/Mutex.h"
#include "base/String.h"
#include "base/System.h"
#include "base/Uuid.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/CacheMutex.h"
#include "content/LayerDoc.h"
#include "content/LayerInstanceManager.h"
#include "content/MediaFileManager.h"
#include "content/ModelFile.h"
#include "content/ModelText.h"
#include "content/PageDoc.h"
#include "content/ReservedData.h"
#include "content/ScreenFit.h"
#include "content/StringIDManager.h"

#define LOG_TAG "Model_PageDoc"
#include "ContentLog.h"

namespace Zent {

namespace {

// Flexible-field bits of the page header.
enum : uint32_t {
  // The fields lie in the file in ascending bit order and carry no marker of their own. The
  // readers below and ComposeHeader must therefore test the bits in the same order; a field
  // handled out of turn would shift what follows it.
  kFieldDrawnRect = 0x1,
  kFieldLimitHeight = 0x2,
  kFieldRecordTime = 0x4,
  kFieldTags = 0x8,
  kFieldTemplateUri = 0x10,
  kFieldStringTable = 0x20,
  kFieldThumbnail = 0x40,
  kFieldBackgroundImage = 0x80,
  // The three reserved bits (0x100, 0x800 and 0x8000) each stand for four bytes that
  // ReadLaterFields skips and ComposeHeader does not write.
  kFieldReserved100 = 0x100,
  kFieldBackgroundMode = 0x200,
  kFieldBackgroundColor = 0x400,
  kFieldReserved800 = 0x800,
  kFieldPosition = 0x1000,
  kFieldExtraData = 0x2000,
  kFieldBackgroundWidth = 0x4000,
  kFieldReserved8000 = 0x8000,
  // No reader knows how long a field with this bit would be, so ReadHeaderHead refuses it even
  // though it falls inside kKnownFields.
  kFieldNone10000 = 0x10000,
  kFieldRotation = 0x20000,
  kFieldBackgroundRotation = 0x40000,
  kFieldMinFormatVersion = 0x80000,
  kFieldHeight = 0x100000,
  kFieldGeoTagState = 0x200000,
};

// Every bit a reader knows at some format version.
constexpr uint32_t kKnownFields = 0x3FFFFF;

enum : uint8_t {
  kFlagTextOnly = 0x01,
  kFlagHasRecordedObject = 0x04,
};

// The sum of the frame ahead of the page width: two u32 offsets (8), the flag count and one flag
// byte (2), the mask count and three mask bytes (4).
constexpr int kHeaderSize = 14;
// Stands in place of a length and has no units after it. It lies above kMaxStringUnits, so a plain
// length check rejects it unless it is tested for first, as the template URI does.
constexpr uint16_t kAbsentString = 0xFFFF;

// A page id names the page's file in its cache folder: one that is empty, holds a
// path separator or NUL, or is "." or "..", could name a file outside it.
bool IsSafePageId(const std::vector<uint16_t>& units) {
  if (units.empty() || units.size() > static_cast<size_t>(PageDocImpl::kMaxStringUnits)) return false;
  for (uint16_t unit : units) {
    if (unit == '/' || unit == '\\' || unit == 0) return false;
  }
  // The dots matter only as the whole id. An id such as "..a" passes, because without a separator
  // it is an ordinary file name.
  if (units.size() == 1 && units[0] == '.') return false;
  if (units.size() == 2 && units[0] == '.' && units[1] == '.') return false;
  return true;
}

// Whether a pen-name table record of size bytes is whole: its count of entries,
// each with its id, length and units, within the size. The table's own reader
// trusts the record.
bool IsWholeStringTable(const unsigned char* record, uint32_t size) {
  // An empty table is just its two count bytes. An entry with a 3-unit name takes 4 + 2 + 6 = 12
  // bytes, so a table holding that one entry needs at least 14. Bytes left over after the last
  // entry are not refused.
  ByteReader reader(record, size);
  uint16_t count;
  if (!reader.GetU16(&count)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    int32_t id;
    uint16_t length;
    if (!reader.GetI32(&id) || !reader.GetU16(&length) || !reader.Skip(static_cast<size_t>(length) * 2)) {
      return false;
    }
  }
  return true;
}

// A u16 length and two bytes per unit, so a 36-unit id takes 74 bytes. This has to agree with what
// ByteWriter::PutString writes, or the closing size check in ComposeHeader fails the save.
size_t StringSize(const String* text) { return 2 + 2 * static_cast<size_t>(text->GetLength()); }

void PutF64(ByteWriter* writer, double value) {
  // The bits are copied with memcpy because reading a double through an integer pointer is
  // undefined behaviour in C++.
  uint64_t bits;
  memcpy(&bits, &value, sizeof(bits));
  writer->PutU64(bits);
}

// On success the caller owns the new string. On failure *out is left as it was, so a member passed
// in after being set to null stays null.
bool NewString(String** out, const uint16_t* units, int count) {
  String* text = new (std::nothrow) String();
  if (text == nullptr) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  if (!text->Construct(units, count)) {
    delete text;
    return false;
  }
  *out = text;
  return true;
}

// Constructs out itself, so callers hand in a String they have not constructed yet. A path "p"
// with the suffix ".bak" gives "p.bak".
bool AppendSuffix(String* out, const String* path, const char* suffix) {
  return out->Construct(path) && out->Append(suffix);
}

// Every failed read of the header logs its own text and records 6.
#define READ_OR_FAIL(call, ...)       \
  do {                                \
    if (!(call)) {                    \
      LOGE(__VA_ARGS__);              \
      NATIVE_ERROR(E_INVALID_DATA);   \
      return false;                   \
    }                                 \
  } while (0)

// The frame and the fixed fields, up to the flexible area, where the reader is left.
bool ReadHeaderHead(RecordFileReader* in, unsigned int noteFormatVersion, PageDocImpl* m,
                    uint32_t* fieldMask, int32_t* width) {
  // Read here just to step past it. LoadObject reads this offset again from the start of the file
  // when it wants the layers.
  uint32_t layerOffset;
  uint32_t flexibleOffset;
  uint32_t flags = 0;
  uint8_t maskCount;
  uint32_t mask = 0;
  READ_OR_FAIL(in->U32(&layerOffset), "__LoadHeader - Failed to read the page size.");
  READ_OR_FAIL(in->U32(&flexibleOffset), "__LoadHeader - Failed to read the offset of flexible.");
  // Groups of any length: their first four bytes carry the value (ObjectRecord.h).
  READ_OR_FAIL(in->Group(&flags), "__LoadHeader - Failed to read the offset of flexible.");
  READ_OR_FAIL(in->U8(&maskCount), "__LoadHeader - Failed to read the fieldCheckFlagSize.");
  READ_OR_FAIL(in->GroupBytes(maskCount, &mask), "__LoadHeader - Failed to read the fieldCheckFlag.");
  // A bit that no field owns at this version would make every later field read
  // from the wrong place: refuse the file instead.
  if ((mask & ~kKnownFields) != 0 || (mask & kFieldNone10000) != 0 ||
      ((mask & kFieldLimitHeight) != 0 && noteFormatVersion >= 6)) {
    // A mask of 0x400001 ends here because of the bit above kKnownFields, and so does 0x2 when the
    // note's format version is 6 or later.
    LOGE("__LoadHeader - invalid field mask(0x%x)", mask);
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  m->textOnly = (flags & kFlagTextOnly) != 0;
  m->hasRecordedObject = (flags & kFlagHasRecordedObject) != 0;

  int32_t loadWidth;
  READ_OR_FAIL(in->I32(&loadWidth), "__LoadHeader - Failed to read the loadWidth.");
  if (loadWidth <= 0) {
    // Every object would be scaled by an infinite or meaningless factor.
    LOGE("__LoadHeader - invalid width(%d)", loadWidth);
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  // This is the width as stored. FitPageSize replaces it with the fitted one, which is why the
  // stored value is also handed back separately: the scale is measured against it.
  m->width = loadWidth;

  std::vector<uint16_t> units;
  {
    uint16_t length;
    READ_OR_FAIL(in->U16(&length), "__LoadHeader - Failed to read the id length.");
    if (length > PageDocImpl::kMaxStringUnits) {
      LOGE("__LoadHeader - Failed to read the id length.");
      NATIVE_ERROR(E_INVALID_DATA);
      return false;
    }
    READ_OR_FAIL(in->Units(length, &units), "__LoadHeader - Failed to read the buf_uuid.");
    // The id becomes the page file's name.
    if (!IsSafePageId(units)) {
      LOGE("__LoadHeader - invalid page id");
      NATIVE_ERROR(E_INVALID_DATA);
      return false;
    }
    if (!m->id->Set(units.data(), static_cast<int>(units.size()))) {
      LOGE("__LoadHeader - Failed m->uuid->Set(buf_uuid,length)");
      return false;
    }
    // The context shared with the page's layers holds its own copy of the id, which has to follow
    // the page's whenever that changes.
    if (m->context->pageId != nullptr) m->context->pageId->Set(m->id);
  }
  int64_t lastEdited;
  READ_OR_FAIL(in->I64(&lastEdited), "__LoadHeader - Failed to read the lastEditedTime.");
  m->lastEditedTime = lastEdited;
  // Version 1 pages carry no version field and take the note's. From version 2 on the page's own
  // number wins and a mismatch is only logged, because LoadObject passes m->formatVersion to the
  // layers to tell them how their records are laid out.
  if (noteFormatVersion >= 2) {
    int32_t version;
    READ_OR_FAIL(in->I32(&version), "__LoadHeader - Failed to read the formatVersion.");
    if (static_cast<unsigned int>(version) != noteFormatVersion) {
      LOGW("__LoadHeader - VEM format version missmatched. note %d, page %d",
           static_cast<int>(noteFormatVersion), version);
    }
    m->formatVersion = version;
  } else {
    m->formatVersion = static_cast<int>(noteFormatVersion);
  }
  // The stored offset decides where the flexible area begins, so a file with more fixed data than
  // the fields read above can still be read: the extra bytes are jumped over.
  if (in->Position() != static_cast<int64_t>(flexibleOffset)) {
    if (!in->SeekTo(static_cast<int64_t>(flexibleOffset))) {
      LOGE("__LoadHeader - Failed fseek(file, %d, SEEK_SET)", static_cast<int>(flexibleOffset));
      NATIVE_ERROR(E_INVALID_DATA);
      return false;
    }
  }
  *fieldMask = mask;
  *width = loadWidth;
  return true;
}

// The drawn rect, the record time, the tags and the template URI (0x1 to 0x10).
bool ReadTextFields(RecordFileReader* in, uint32_t mask, PageDocImpl* m) {
  std::vector<uint16_t> units;
  // Values are reset before their bits are tested. LoadHeader may run this a second time on the
  // backup after a damaged file has filled some of them, and a field the backup lacks must come
  // out as its default rather than as the damaged file's value.
  m->drawnRect = RectF{0.0f, 0.0f, 0.0f, 0.0f};
  if (mask & kFieldDrawnRect) {
    RectF r;
    READ_OR_FAIL(in->F32(&r.left) && in->F32(&r.top) && in->F32(&r.right) && in->F32(&r.bottom),
                 "__LoadHeader - Failed to read the drawn rect of all object.");
    m->drawnRect = r;
  }
  if (mask & kFieldLimitHeight) {
    // Four bytes found in pages from before format version 6. The value is not kept, but it must
    // be stepped over to reach the next field.
    READ_OR_FAIL(in->Skip(4), "__LoadHeader - Failed to read the limitHeight.");
  }
  m->recordTime = 0;
  if (mask & kFieldRecordTime) {
    READ_OR_FAIL(in->U32(&m->recordTime), "__LoadHeader - Failed to read the recordLastTime.");
  }
  // The page owns its tags, so the strings are deleted before the list forgets the pointers to
  // them.
  for (String* tag : m->TagEntries()) delete tag;
  if (!m->tagList.RemoveAll()) {
    LOGE("__LoadHeader - Failed M->tagList.RemoveAll()");
    return false;
  }
  if (mask & kFieldTags) {
    uint16_t count;
    READ_OR_FAIL(in->U16(&count), "__LoadHeader - Failed to read the tagCount.");
    for (int i = 0; i < count; ++i) {
      uint16_t length;
      READ_OR_FAIL(in->U16(&length), "__LoadHeader - Failed to read the length of tag.");
      // 0xFFFF (an absent text) is no tag either.
      if (length > PageDocImpl::kMaxStringUnits) {
        LOGE("__LoadHeader invalid length(%d)", static_cast<int>(length));
        NATIVE_ERROR(E_INVALID_DATA);
        return false;
      }
      READ_OR_FAIL(in->Units(length, &units), "__LoadHeader - Failed to read the buf of tag(%d)", i);
      String* tag = nullptr;
      if (!NewString(&tag, units.data(), static_cast<int>(units.size()))) {
        LOGE("__LoadHeader - Failed tag->Construct(buf, %d)", static_cast<int>(units.size()));
        return false;
      }
      if (!m->tagList.Add(tag)) {
        LOGE("__LoadHeader - Failed m->tagList.Add(tag)");
        // The list did not take this tag, so it has to be freed here. Tags added before it stay in
        // the list, and the next header read deletes them before it reads its own.
        delete tag;
        return false;
      }
    }
  }
  delete m->templateUri;
  m->templateUri = nullptr;
  if (mask & kFieldTemplateUri) {
    uint16_t length;
    READ_OR_FAIL(in->U16(&length), "__LoadHeader - Failed to read the length of template");
    // For an absent text the test below stops before reading units, since none follow the length,
    // and templateUri stays null.
    const bool absent = length == kAbsentString;
    READ_OR_FAIL(absent || (length <= PageDocImpl::kMaxStringUnits && in->Units(length, &units)),
                 "__LoadHeader - Failed to read the buf of template");
    if (!absent && !NewString(&m->templateUri, units.data(), static_cast<int>(units.size()))) {
      LOGE("__LoadHeader - Failed M->templateUri->Construct(buf, %d)", static_cast<int>(units.size()));
      return false;
    }
  }
  return true;
}

// The pen-name table (0x20), applied to the page's table.
bool ReadPenNameTable(RecordFileReader* in, uint32_t mask, PageDocImpl* m) {
  if (mask & kFieldStringTable) {
    uint32_t size;
    READ_OR_FAIL(in->U32(&size), "__LoadHeader - Failed to read the size of stringmanager");
    // The smallest table is its two-byte count. Checking against the bytes left keeps a damaged
    // size from causing a huge allocation for data the file cannot hold.
    if (size < 2 || static_cast<int64_t>(size) > in->Remaining()) {
      LOGE("__LoadHeader - Failed stringM - invalid size(%d)", static_cast<int>(size));
      NATIVE_ERROR(E_INVALID_DATA);
      return false;
    }
    std::unique_ptr<unsigned char[]> record(new (std::nothrow) unsigned char[size]);
    if (!record) {
      LOGE("__LoadHeader - Failed stringM - new char[%d]", static_cast<int>(size));
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    READ_OR_FAIL(in->Bytes(record.get(), size) && IsWholeStringTable(record.get(), size),
                 "__LoadHeader - Failed to read the size of stringmanager");
    StringIDManager* table = m->context->stringIdManager;
    // Without a table the record has still been read in full, which leaves the reader at the next
    // field.
    if (table != nullptr) {
      // Cleared first so that names from an earlier load do not mix with those of this page.
      table->Clear();
      if (!table->ApplyBinary(reinterpret_cast<const char*>(record.get()), size)) {
        LOGE("__LoadHeader - Failed stringM - stringIDManager->ApplyBinary(buffer)");
        // Running out of memory keeps its own code; other failures to apply the record are
        // reported as bad data.
        if (Error::GetError() != E_OUT_OF_MEMORY) NATIVE_ERROR(E_INVALID_DATA);
        return false;
      }
    }
  }
  return true;
}

// The thumbnail (0x40), after the one of the page before this header is let go.
bool ReadThumbnail(RecordFileReader* in, uint32_t mask, MediaFileManager* media, PageDocImpl* m) {
  // The thumbnail of the page before this header goes first.
  m->DropThumbnailFile();
  // DropThumbnailFile leaves the media id alone, so it is released here. If the release fails, the
  // id stays on the page and the header read stops before touching the new field.
  if (m->thumbnailMediaId != -1) {
    if (!media->Release(m->thumbnailMediaId)) {
      LOGE("__LoadHeader() - Failed thumbnail - mediaFileManager->Release(%d)", m->thumbnailMediaId);
      return false;
    }
    m->thumbnailMediaId = -1;
  }
  if (mask & kFieldThumbnail) {
    int32_t mediaId;
    READ_OR_FAIL(in->I32(&mediaId), "__LoadHeader - Failed to read the thumbnailMediaId");
    String* uri = new (std::nothrow) String();
    if (uri == nullptr || !uri->Construct()) {
      delete uri;
      LOGE("__LoadHeader - M->thumbnailUri Construct() failed");
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    // A thumbnail id the media manager cannot resolve fails the whole header, unlike a background
    // image, which is merely left out.
    if (!media->GetFilePathById(mediaId, uri)) {
      LOGE("__LoadHeader - mediaFileManager->GetFilePathById(%d, %s) - failed", mediaId, "[path]");
      delete uri;
      NATIVE_ERROR(E_INVALID_DATA);
      return false;
    }
    // Path and id are stored together, and only after the lookup has worked, so the page does not
    // hold an id without its path. No reference is taken on the media file here.
    m->thumbnailUri = uri;
    m->thumbnailMediaId = mediaId;
  }
  return true;
}

// The background image (0x80), under the page's background mutex.
bool ReadBackgroundImage(RecordFileReader* in, uint32_t mask, MediaFileManager* media,
                         PageDocImpl* m) {
  {
    // The locker lets go at the end of the block and also on the early returns inside it,
    // including those hidden in READ_OR_FAIL.
    MutexLocker lock(m->backgroundMutex);
    // The release comes before the drop: when it fails, the old path, bitmap and id are all still
    // in place together.
    if (m->bgImageMediaId != -1) {
      if (!media->Release(m->bgImageMediaId)) {
        LOGE("__LoadBackgroundImage - mediaFileManager->Release(%d) - failed", m->bgImageMediaId);
        NATIVE_ERROR(E_INVALID_DATA);
        return false;
      }
      m->bgImageMediaId = -1;
    }
    m->DropBackgroundImage();
    if (mask & kFieldBackgroundImage) {
      int32_t mediaId;
      READ_OR_FAIL(in->I32(&mediaId), "__LoadBackgroundImage - Failed to read the bgImageUriMediaId");
      if (mediaId == -1) {
        // A missing image is no reason to refuse the page. Here, and when the path lookup below
        // fails, the page goes on with a null path and an id of -1, which ComposeHeader takes as
        // having no background image field to write.
        LOGW("__LoadBackgroundImage - bgImageUriMediaId is invalid. Skip...");
      } else {
        String* uri = new (std::nothrow) String();
        if (uri == nullptr || !uri->Construct()) {
          delete uri;
          NATIVE_ERROR(E_OUT_OF_MEMORY);
          return false;
        }
        if (!media->GetFilePathById(mediaId, uri)) {
          LOGW("__LoadBackgroundImage - Fail to get filpath by background image id(%d). Skip...", mediaId);
          delete uri;
        } else {
          m->bgImageUri = uri;
          m->bgImageMediaId = mediaId;
        }
      }
    }
  }
  return true;
}

// The fields from 0x100 on: background settings, position, extra data, rotations,
// minimum format version, height and geo tag state.
bool ReadLaterFields(RecordFileReader* in, uint32_t mask, PageDocImpl* m) {
  if (mask & kFieldReserved100) {
    READ_OR_FAIL(in->Skip(4), "__LoadHeader - Failed to read the bgImageMode");
  }
  m->bgImageMode = 0;
  if (mask & kFieldBackgroundMode) {
    int32_t mode;
    READ_OR_FAIL(in->I32(&mode), "__LoadHeader - Failed to read the bgImageMode");
    m->bgImageMode = mode;
  }
  m->bgColor = PageDocImpl::kDefaultBackgroundColor;
  if (mask & kFieldBackgroundColor) {
    READ_OR_FAIL(in->U32(&m->bgColor), "__LoadHeader - Failed to read the bgColor");
  }
  if (mask & kFieldReserved800) {
    READ_OR_FAIL(in->Skip(4), "__LoadHeader - Failed to read the bg internal");
  }
  m->latitude = 0.0;
  m->longitude = 0.0;
  if (mask & kFieldPosition) {
    READ_OR_FAIL(in->F64(&m->latitude), "__LoadHeader - Failed to read the latitude");
    READ_OR_FAIL(in->F64(&m->longitude), "__LoadHeader - Failed to read the longitude");
    // A stored position implies state 1, but the state field comes later in the file and overrides
    // it when present. With neither field the state keeps its earlier value, which is why
    // LoadHeader puts it back before trying the backup.
    m->geoTagState = 1;
  }
  {
    // A fresh bundle is made even when the page stores no extra data, so old keys vanish and
    // extraData is not null afterwards. The old bundle is deleted only once its replacement has
    // been constructed.
    Bundle* bundle = new (std::nothrow) Bundle();
    if (bundle == nullptr || !bundle->Construct()) {
      delete bundle;
      LOGE("__LoadHeader - Failed M->bundle->Construct()");
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    delete m->extraData;
    m->extraData = bundle;
  }
  if (mask & kFieldExtraData) {
    uint32_t size;
    READ_OR_FAIL(in->U32(&size), "__LoadHeader - Failed to read the size of extra");
    // ApplyBinary takes the size as an int, so anything above 0x7FFFFFFF would turn negative on
    // the way in. The check against the bytes left bounds the allocation.
    if (size == 0 || size > 0x7FFFFFFFu || static_cast<int64_t>(size) > in->Remaining()) {
      LOGE("__LoadHeader - Failed bundle -  invalid size(%d)", static_cast<int>(size));
      NATIVE_ERROR(E_INVALID_DATA);
      return false;
    }
    std::unique_ptr<unsigned char[]> record(new (std::nothrow) unsigned char[size]);
    if (!record) {
      LOGE("__LoadHeader - Failed bundle - new unsigned char[%d]", static_cast<int>(size));
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    READ_OR_FAIL(in->Bytes(record.get(), size), "__LoadHeader - Failed to read the buffer of extra : size = %d",
                 static_cast<int>(size));
    if (!m->extraData->ApplyBinary(record.get(), static_cast<int>(size))) {
      LOGE("__LoadHeader - Failed bundle - M->bundle->ApplyBinary(buffer)");
      return false;
    }
  }
  m->bgImageWidth = 0;
  if (mask & kFieldBackgroundWidth) {
    READ_OR_FAIL(in->I32(&m->bgImageWidth), "__LoadHeader - Failed to read the bgWidth");
  }
  if (mask & kFieldReserved8000) {
    READ_OR_FAIL(in->Skip(4), "__LoadHeader - Failed to read the bgWidth");
  }
  m->storedRotation = 0;
  if (mask & kFieldRotation) {
    READ_OR_FAIL(in->I32(&m->storedRotation), "__LoadHeader - Failed to read the laodRotation");
  }
  // A missing field means 0, not the -1 a new page starts with. ComposeHeader leaves the field out
  // just for 0, so a value of -1 is written and comes back unchanged.
  m->bgImageRotation = 0;
  if (mask & kFieldBackgroundRotation) {
    READ_OR_FAIL(in->I32(&m->bgImageRotation), "__LoadHeader - Failed to read the bgRotation");
  }
  // ComposeHeader omits this field when it equals the base version, 18, so its absence has to read
  // back as exactly that.
  m->minFormatVersion = PageDocImpl::kBaseMinFormatVersion;
  if (mask & kFieldMinFormatVersion) {
    READ_OR_FAIL(in->I32(&m->minFormatVersion), "__LoadHeader - Failed to read the minFormatVersion");
  }
  // The height is not reset when the field is missing, because FitPageSize then works from the
  // height the page already had.
  if (mask & kFieldHeight) {
    int32_t height;
    READ_OR_FAIL(in->I32(&height), "__LoadHeader - Failed to read the newHeight");
    if (height <= 0) {
      LOGE("__LoadHeader - invalid height(%d)", height);
      NATIVE_ERROR(E_INVALID_DATA);
      return false;
    }
    m->height = height;
  }
  if (mask & kFieldGeoTagState) {
    READ_OR_FAIL(in->I32(&m->geoTagState), "__LoadHeader - Failed to read the Geo tag state");
  }
  return true;
}

// The page size and scale for the note: the stored width and height, turned with a
// quarter turn of the note and fitted to its width.
bool FitPageSize(int noteWidth, int noteRotation, int32_t loadWidth, PageDocImpl* m) {
  // A page without a stored height (older files) has the height it took from the
  // note at attach, or the note's own; it is refitted like a stored one below, so
  // the page keeps the stored width's aspect, and never has a height of 0.
  if (m->height <= 0) m->height = static_cast<int>(ceilf(m->context->noteHeight));
  if (m->height <= 0) {
    LOGE("__LoadHeader - no page height");
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }

  // Turns of 90 and 270 degrees swap the sides; 0 and 180 do not. A stored page of 1000 x 1500 in
  // a note turned by 90 becomes 1500 x 1000.
  const bool quarterTurn = (noteRotation % 180) != 0;
  if (quarterTurn) {
    int swap = m->width;
    m->width = m->height;
    m->height = swap;
  }
  // With a note width of 0 the fitting is skipped, the size stays as stored and the scale below
  // comes out as 1.
  if (m->width != 0 && noteWidth != 0) {
    // The cast comes first so that the product is formed as a double: two int sizes could overflow
    // when multiplied, and an int division would drop the fraction. For 1500 x 1000 and a note
    // width of 750 this gives 1000 * 750 / 1500 = 500.
    double heightArgument = static_cast<double>(m->height) * noteWidth / m->width;
    int fittedWidth = 0;
    int fittedHeight = 0;
    GetMaxWidthHeight(noteWidth, heightArgument, &fittedWidth, &fittedHeight);
    if (fittedWidth <= 0 || fittedHeight <= 0) {
      LOGE("__LoadHeader - invalid page size(%d x %d)", fittedWidth, fittedHeight);
      NATIVE_ERROR(E_INVALID_DATA);
      return false;
    }
    m->width = fittedWidth;
    m->height = fittedHeight;
  }
  // After a quarter turn the stored width runs along the height, so that side is compared with
  // loadWidth. If 1500 x 1000 was fitted to 750 x 500, the scale is 500 / 1000 = 0.5. LoadObject
  // later hands the same factor to the layers.
  m->scale = static_cast<float>(quarterTurn ? m->height : m->width) / static_cast<float>(loadWidth);
  // The rectangle was read in the stored page's units and has to follow the page to its new size.
  if (m->scale != 1.0f) {
    m->drawnRect.left *= m->scale;
    m->drawnRect.top *= m->scale;
    m->drawnRect.right *= m->scale;
    m->drawnRect.bottom *= m->scale;
  }
  return true;
}

#undef READ_OR_FAIL

// Reads the page header from file into the page. See PageDoc::LoadHeader.
bool __LoadHeader(File* file, int noteWidth, unsigned int noteFormatVersion, PageDocImpl* m) {
  LOGD(">>> __LoadHeader() Start");
  if (file == nullptr) {
    LOGE("__LoadHeader - file is NULL.");
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  // The context supplies the media manager, the note's rotation and height and the pen-name table,
  // so a detached page cannot read a header.
  if (m->context == nullptr) {
    LOGE("__LoadHeader - This page is not attached to the note");
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  MediaFileManager* media = m->context->mediaFileManager;
  if (media == nullptr) {
    LOGE("__LoadHeader - media manager is NULL");
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  const int noteRotation = m->context->rotation;
  // A file that cannot tell its size reads nothing: the first field fails.
  RecordFileReader in(file);
  in.Open();
  uint32_t mask = 0;
  int32_t loadWidth = 0;
  // The calls run in file order, each starting where the one before left the reader, and the first
  // failure stops the chain. FitPageSize comes last because it needs the width from the head and
  // the height from the later fields. What was read before a failure stays in the page, and
  // LoadHeader deals with it.
  if (!ReadHeaderHead(&in, noteFormatVersion, m, &mask, &loadWidth) ||
      !ReadTextFields(&in, mask, m) || !ReadPenNameTable(&in, mask, m) ||
      !ReadThumbnail(&in, mask, media, m) || !ReadBackgroundImage(&in, mask, media, m) ||
      !ReadLaterFields(&in, mask, m) || !FitPageSize(noteWidth, noteRotation, loadWidth, m)) {
    return false;
  }
  LOGD("<<< __LoadHeader() End");
  return true;
}

// The page header and the layer area's head, in memory: the fixed fields, the
// flexible fields by mask bit, the layer count and the current layer's index. False
// with the code recorded.
bool ComposeHeader(PageDocImpl* m, uint8_t flags, int64_t editedTime, const RectF& drawn,
                   std::unique_ptr<unsigned char[]>* header, size_t* headerSize) {
  // The two records of variable size are built first, because their sizes decide both the mask and
  // where the layers begin.
  std::unique_ptr<unsigned char[]> tableRecord;
  int tableSize = 0;
  StringIDManager* table = m->context->stringIdManager;
  if (table != nullptr && table->Count() > 0 && (tableSize = table->GetBinarySize()) > 0) {
    tableRecord.reset(new (std::nothrow) unsigned char[tableSize]);
    if (!tableRecord) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    table->GetBinary(reinterpret_cast<char*>(tableRecord.get()));
  } else {
    // Also reached when GetBinarySize returned a negative number, which must not get into the size
    // sums below.
    tableSize = 0;
  }
  std::unique_ptr<unsigned char[]> extraRecord;
  int extraSize = 0;
  if (m->extraData != nullptr && !m->extraData->IsEmpty() && (extraSize = m->extraData->GetBinarySize()) > 0) {
    extraRecord.reset(new (std::nothrow) unsigned char[extraSize]);
    if (!extraRecord) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    if (!m->extraData->GetBinary(extraRecord.get())) {
      LOGE("Save - Failed to M->bundle->GetBinary(%p)", static_cast<void*>(m->extraData));
      return false;
    }
  } else {
    extraSize = 0;
  }
  const int rotation = m->context->rotation;
  const bool hasBackground = m->bgImageUri != nullptr && m->bgImageMediaId != -1;

  uint32_t mask = 0;
  // The frame, the width (4), the id, the edited time (8) and the format version (4). With a
  // 36-unit id that is 14 + 4 + 74 + 8 + 4 = 104, which is then the offset of the flexible area.
  size_t size = kHeaderSize + 4 + StringSize(m->id) + 8 + 4;
  const size_t flexibleOffset = size;
  // First of two passes: this one only collects mask bits and byte counts, and the writing further
  // down follows the mask. A change to a field's size or condition has to be made in both.
  auto field = [&](bool present, uint32_t bit, size_t bytes) {
    if (!present) return;
    mask |= bit;
    size += bytes;
  };
  field(drawn.left != 0.0f || drawn.top != 0.0f || drawn.right != 0.0f || drawn.bottom != 0.0f,
        kFieldDrawnRect, 16);
  field(m->lastRecordStamp != 0, kFieldRecordTime, 4);
  const std::vector<String*> tags = m->TagEntries();
  if (!tags.empty()) {
    // Starts with the u16 tag count. Two tags of 3 and 5 units take 2 + 8 + 12 = 22 bytes. The
    // same vector is used for the writing, so both passes see the same tags.
    size_t bytes = 2;
    for (const String* tag : tags) bytes += StringSize(tag);
    field(true, kFieldTags, bytes);
  }
  if (m->templateUri != nullptr) field(true, kFieldTemplateUri, StringSize(m->templateUri));
  field(tableSize > 0, kFieldStringTable, 4 + static_cast<size_t>(tableSize));
  field(m->thumbnailMediaId != -1, kFieldThumbnail, 4);
  field(hasBackground, kFieldBackgroundImage, 4);
  field(m->bgImageMode != 0, kFieldBackgroundMode, 4);
  field(m->bgColor != PageDocImpl::kDefaultBackgroundColor, kFieldBackgroundColor, 4);
  field(m->latitude != 0.0 || m->longitude != 0.0, kFieldPosition, 16);
  field(extraSize > 0, kFieldExtraData, 4 + static_cast<size_t>(extraSize));
  field(m->bgImageWidth != 0, kFieldBackgroundWidth, 4);
  // The note's present rotation is stored, not the one the page was loaded with. LoadObject
  // subtracts it from the note's rotation at that time to learn how far the layers still have to
  // turn.
  field(rotation != 0, kFieldRotation, 4);
  field(m->bgImageRotation != 0, kFieldBackgroundRotation, 4);
  field(m->minFormatVersion != PageDocImpl::kBaseMinFormatVersion, kFieldMinFormatVersion, 4);
  field(m->height != 0, kFieldHeight, 4);
  field(m->geoTagState != 0, kFieldGeoTagState, 4);
  const size_t layerOffset = size;
  size += 4;  // layer count and current layer index

  header->reset(new (std::nothrow) unsigned char[size]);
  if (!*header) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  ByteWriter out(header->get(), size);
  // The layer offset is the first word of the file, which lets LoadObject jump to the layers
  // without parsing the fields in between.
  out.PutU32(static_cast<uint32_t>(layerOffset));
  out.PutU32(static_cast<uint32_t>(flexibleOffset));
  out.PutU8(1);
  out.PutU8(flags);
  // Three bytes hold every bit up to 0x200000. They go out lowest first, so a mask of 0x100008 is
  // written as 08 00 10.
  out.PutU8(3);
  out.PutU8(static_cast<uint8_t>(mask));
  out.PutU8(static_cast<uint8_t>(mask >> 8));
  out.PutU8(static_cast<uint8_t>(mask >> 16));
  LOGD("Save - [Save Page Header] RH = %d", m->runtimeHandle);
  out.PutI32(m->width);
  out.PutString(m->id);
  out.PutI64(editedTime);
  // The version being written is the current one, whatever version the page was loaded from; Save
  // updates m->formatVersion once the file is complete.
  out.PutI32(PageDocImpl::kFormatVersion);
  LOGD("Save - Flexible Data Area - RH = %d", m->runtimeHandle);
  if (mask & kFieldDrawnRect) {
    out.PutF32(drawn.left);
    out.PutF32(drawn.top);
    out.PutF32(drawn.right);
    out.PutF32(drawn.bottom);
  }
  if (mask & kFieldRecordTime) out.PutU32(m->recordTime);
  if (mask & kFieldTags) {
    out.PutU16(static_cast<uint16_t>(tags.size()));
    for (const String* tag : tags) out.PutString(tag);
  }
  if (mask & kFieldTemplateUri) out.PutString(m->templateUri);
  if (mask & kFieldStringTable) {
    out.PutU32(static_cast<uint32_t>(tableSize));
    out.PutBytes(tableRecord.get(), static_cast<size_t>(tableSize));
  }
  if (mask & kFieldThumbnail) out.PutI32(m->thumbnailMediaId);
  if (mask & kFieldBackgroundImage) out.PutI32(m->bgImageMediaId);
  if (mask & kFieldBackgroundMode) out.PutI32(m->bgImageMode);
  if (mask & kFieldBackgroundColor) out.PutU32(m->bgColor);
  if (mask & kFieldPosition) {
    PutF64(&out, m->latitude);
    PutF64(&out, m->longitude);
  }
  if (mask & kFieldExtraData) {
    out.PutU32(static_cast<uint32_t>(extraSize));
    out.PutBytes(extraRecord.get(), static_cast<size_t>(extraSize));
  }
  if (mask & kFieldBackgroundWidth) out.PutI32(m->bgImageWidth);
  if (mask & kFieldRotation) out.PutI32(rotation);
  if (mask & kFieldBackgroundRotation) out.PutI32(m->bgImageRotation);
  if (mask & kFieldMinFormatVersion) out.PutI32(m->minFormatVersion);
  if (mask & kFieldHeight) out.PutI32(m->height);
  if (mask & kFieldGeoTagState) out.PutI32(m->geoTagState);
  const int layerCount = m->LayerCount();
  out.PutU16(static_cast<uint16_t>(layerCount));
  // The current layer is recorded by its place in the list, which LoadObject checks against the
  // layer count.
  out.PutU16(static_cast<uint16_t>(m->FindLayerIndex(m->currentLayerId)));
  // Catches a disagreement between the sizing and writing passes. A header shorter or longer than
  // planned would make the layer offset point into the wrong bytes.
  if (!out.Ok() || out.Position() != size) {
    LOGE("Save - Failed to skip header(%d) ", kHeaderSize);
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  *headerSize = size;
  return true;
}

}  // namespace

// Writes the page file anew. The existing file is renamed to ".bak", the header is composed in
// memory and written, and the layers append themselves in list order. A failure after the rename
// puts the old file back, while success leaves the backup in place for LoadHeader to fall back on.
bool PageDoc::Save(bool notify) {
  LOGD(">>> Save Start : %p", static_cast<void*>(this));
  if (impl_ == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  PageDocImpl* m = impl_;
  m->CheckThread(__LINE__);
  // Taken before the flags are cleared further down, so the pageSaved callback can be told whether
  // there was anything to save.
  const bool changedAtStart = IsChanged();
  if (m->context == nullptr || m->context->mediaFileManager == nullptr) {
    LOGE("Save - This page is not attached to the note");
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  if (m->context->readOnly) {
    LOGE("Save - This page can not be saved. It is opend with ReadOnly mode");
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  // Held until the function returns, so the renaming, the writing and the callbacks at the end all
  // run under it.
  MutexLocker cacheLock(g_AccessCacheMutex);
  // This has to come before the file is moved, since LoadObject reads from the same path. Without
  // it, a page with just its header loaded would be saved with its one empty placeholder layer in
  // place of its content.
  if (!m->objectsLoaded && !LoadObject()) {
    LOGE("Save - Faile to this->LoadObject()");
    return false;
  }
  String path;
  String backup;
  if (!path.Construct() || !m->MakePageFilePath(&path) || !AppendSuffix(&backup, &path, ".bak")) {
    LOGE("Save - This page is not attached to the note");
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  LOGD("Save - path = %s", "[path]");
  bool backedUp = false;
  // IsAccessible returns 0 when the file exists. On a first save there is none, so nothing is
  // backed up and a failure simply removes the partial file.
  if (File::IsAccessible(&path, F_OK) == 0) {
    File::Unlink(&backup);
    if (File::Rename(&path, &backup) != 0) {
      LOGE("Save - Fail to make backup file. errno[%d]", errno);
      NATIVE_ERROR(E_IO);
      return false;
    }
    backedUp = true;
    SyncFileSystem();
  }
  // Past the backup a failure must not leave a partial page in place of the last
  // good one, whoever asked for the save.
  auto restore = [&]() {
    File::Unlink(&path);
    if (backedUp) File::Rename(&backup, &path);
    SyncFileSystem();
  };

  // The page header: fixed fields, then the flexible ones.
  uint8_t flags = 0;
  if (IsTextOnly()) flags |= kFlagTextOnly;
  if (HasRecordedObject()) flags |= kFlagHasRecordedObject;
  // The history manager's last update time takes precedence when it is not 0; otherwise the time
  // already on the page is written again.
  int64_t editedTime = m->lastEditedTime;
  if (m->historyManager != nullptr && m->historyManager->GetLastUpdateTime() != 0) {
    editedTime = m->historyManager->GetLastUpdateTime();
  }
  // The drawn rect is measured now: a cached one may predate the last change.
  m->drawnRect = RectF{0.0f, 0.0f, 0.0f, 0.0f};
  const RectF drawn = GetDrawnRectOfAllObject();
  // Stored on the page before ComposeHeader runs, which compares it with the base version to
  // decide whether the field is written.
  m->minFormatVersion = GetMinFormatVersion();

  std::unique_ptr<unsigned char[]> header;
  size_t size = 0;
  if (!ComposeHeader(m, flags, editedTime, drawn, &header, &size)) {
    restore();
    return false;
  }
  const int rotation = m->context->rotation;
  const int layerCount = m->LayerCount();

  File file;
  if (!file.Construct(&path, "wb") || file.GetFilePointer() == nullptr) {
    LOGE("Save - file.Construct");
    restore();
    return false;
  }
  // With an item size of 1 the result is a byte count, so a short write shows up as a smaller
  // number.
  if (file.Write(header.get(), 1, size) != size) {
    LOGE("Save - fseek(file, 0, SEEK_SET) [%d]", errno);
    NATIVE_ERROR(E_IO);
    file.Close();
    restore();
    return false;
  }
  // The layers follow the header directly and without offsets of their own, so their order here is
  // the order LoadObject gets them back in.
  for (int i = 0; i < layerCount; ++i) {
    LayerDoc* layer = m->LayerAt(i);
    if (layer == nullptr) {
      LOGE("Save - M->layerList.Get(%d)", i);
      file.Close();
      restore();
      return false;
    }
    if (!layer->Save(&file)) {
      LOGE("Save - layer->Save(file)");
      file.Close();
      restore();
      return false;
    }
  }
  // Close flushes and syncs; a file that did not reach the disk is a failed save.
  if (!file.Close()) {
    restore();
    return false;
  }

  // From here on memory and file agree: the file holds the page at its present size and rotation.
  // A scale other than 1 would describe the file this one replaced.
  m->scale = 1.0f;
  m->formatVersion = PageDocImpl::kFormatVersion;
  m->storedRotation = rotation;
  // The changed flags are cleared only after Close has succeeded, so a page whose save failed
  // still counts as changed.
  m->changed = false;
  for (int i = 0; i < layerCount; ++i) {
    if (LayerDoc* layer = m->LayerAt(i)) layer->ClearChangedFlag();
  }
  m->lastSavedTime = GetTimeStamp();
  LOGD("=== Complete to Save local PageDoc file ===");
  if (notify) {
    if (m->context->pageSaved != nullptr) m->context->pageSaved(m->context->callbackOwner, changedAtStart);
    // The header names media files by id, so the media manager's own data is saved along with the
    // page. The cast picks the overload that takes an Archive pointer, which a bare nullptr may
    // leave ambiguous. Without notify, neither this nor the callback runs.
    m->context->mediaFileManager->Save(static_cast<MediaFileManager::Archive*>(nullptr));
  }
  LOGD("<<< Save End : %p", static_cast<void*>(this));
  return true;
}

// Loads the header alone and gives the page one empty layer to stand in until LoadObject reads the
// real ones. If the file cannot be read and recoverFromBackup is set, the ".bak" file is read
// instead and takes the file's place. headerLoaded is set at the very end, so a failed call does
// not block another attempt.
bool PageDoc::LoadHeader(const String* path, int noteWidth, unsigned int noteFormatVersion, bool renewId,
                         bool recoverFromBackup) {
  LOGD(">>> LoadHeader Start : %p", static_cast<void*>(this));
  if (impl_ == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  PageDocImpl* m = impl_;
  m->CheckThread(__LINE__);
  if (m->headerLoaded) {
    LOGE("LoadHeader - This page header is loaded already");
    NATIVE_ERROR(E_ALREADY_CONSTRUCTED);
    return false;
  }
  if (m->context == nullptr || m->context->mediaFileManager == nullptr) {
    LOGE("LoadHeader - This page is not attached to the note");
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  if (path == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return false;
  }
  // What a failed read may have changed that the backup's header need not set.
  const int heightBefore = m->height;
  const int geoTagStateBefore = m->geoTagState;
  bool loaded = false;
  {
    // The scope ends the File before the recovery below may unlink the path or rename another file
    // onto it.
    File file;
    if (file.Construct(path, "rb") && file.GetFilePointer() != nullptr) {
      loaded = __LoadHeader(&file, noteWidth, noteFormatVersion, m);
    } else {
      LOGE("LoadHeader - OpenFile");
    }
  }
  if (!loaded) {
    if (IsBuildTypeEngMode()) LOGE("LoadHeader - Fail to load page.");
    if (!recoverFromBackup) {
      LOGE("LoadHeader - flagRecoverCache is false");
      return false;
    }
    if (IsBuildTypeEngMode()) LOGD("LoadHeader - Try to load backup file.");
    // A header read takes no media reference: the ids the damaged file named are
    // forgotten, not released, so the counts stay those of the note's index.
    m->thumbnailMediaId = -1;
    m->DropThumbnailFile();
    {
      MutexLocker lock(m->backgroundMutex);
      m->bgImageMediaId = -1;
      m->DropBackgroundImage();
    }
    m->height = heightBefore;
    m->geoTagState = geoTagStateBefore;
    // The damaged file may have filled the pen-name table; the backup's header
    // fills it again only when it holds one.
    if (m->context->stringIdManager != nullptr) m->context->stringIdManager->Clear();
    String backup;
    if (!AppendSuffix(&backup, path, ".bak")) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    {
      File file;
      if (!file.Construct(&backup, "rb") || file.GetFilePointer() == nullptr) {
        LOGE("LoadHeader - Fail to open [%s], errno = %d", "[path]", errno);
        NATIVE_ERROR(E_IO);
        return false;
      }
      if (!__LoadHeader(&file, noteWidth, noteFormatVersion, m)) {
        LOGE("LoadHeader - Fail to load page header.");
        return false;
      }
    }
    // The damaged file is removed only after the backup's header has been read, so a backup that
    // is unusable too leaves both files where they were.
    File::Unlink(path);
    if (File::Rename(&backup, path) != 0) {
      LOGE("LoadHeader - Fail to recover [%s]. errno = [%d]", "[path]", errno);
      NATIVE_ERROR(E_IO);
      return false;
    }
    SyncFileSystem();
    LOGD("=== [%s] is recovered ===", "[path]");
  }

  if (renewId) {
    String oldPath;
    String newPath;
    String newId;
    // The old path has to be built first: MakePageFilePath derives it from m->id, which changes
    // just below.
    if (!oldPath.Construct() || !m->MakePageFilePath(&oldPath) || !newId.Construct() || !Uuid::Generate(&newId)) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    if (!m->id->Set(&newId)) return false;
    if (m->context->pageId != nullptr) m->context->pageId->Set(m->id);
    if (!newPath.Construct() || !m->MakePageFilePath(&newPath)) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
    // Save and LoadObject find the file through the id, so the file must move to the new name or
    // the layers could no longer be read.
    if (File::Rename(&oldPath, &newPath) != 0) {
      LOGE("LoadHeader - rename - Fail");
      LOGE("LoadHeader - old - %s", "[path]");
      LOGE("LoadHeader - new - %s", "[path]");
      NATIVE_ERROR(E_IO);
      return false;
    }
  }

  {
    MutexLocker lock(m->layerMutex);
    if (!m->ResetToOneLayer("LoadHeader")) return false;
  }
  // Filling the page from its file and giving it a placeholder layer is not an edit, so the flags
  // are cleared on both.
  m->changed = false;
  if (m->currentLayer != nullptr) m->currentLayer->ClearChangedFlag();
  // Makes the next Save or LoadObject read the layers from the file.
  m->objectsLoaded = false;
  m->headerLoaded = true;
  LOGD("<<< LoadHeader End : %p", static_cast<void*>(this));
  return true;
}

// Reads the layers from the file named by the page's id and puts them in place of the placeholder
// layer. It relies on the version, scale, size and rotation LoadHeader left on the page. A page
// already loaded returns true and keeps its layers.
bool PageDoc::LoadObject() {
  LOGD(">>> LoadObject Start : %p", static_cast<void*>(this));
  if (impl_ == nullptr) {
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  PageDocImpl* m = impl_;
  m->CheckThread(__LINE__);
  // Taken before objectsLoaded is tested, so two threads cannot both find it false and load the
  // layers twice. Save comes here holding the cache mutex, so the order is the cache mutex first,
  // then this one.
  MutexLocker lock(m->layerMutex);
  // Remembered so that a change made before the objects were loaded, for example to the
  // background, still counts after the loading.
  const bool changedBefore = IsChanged();
  if (m->objectsLoaded) {
    LOGW("LoadObject - This page is loaded already");
    return true;
  }
  if (m->context == nullptr || m->context->mediaFileManager == nullptr) {
    LOGE("LoadObject - This page is not attached to the note - %p", static_cast<void*>(this));
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  String path;
  if (m->context->internalDirectory == nullptr || !path.Construct() || !m->MakePageFilePath(&path)) {
    LOGE("LoadObject - The internal directory path is NULL - %p", static_cast<void*>(this));
    NATIVE_ERROR(E_INVALID_STATE);
    return false;
  }
  File file;
  if (!file.Construct(&path, "rb") || file.GetFilePointer() == nullptr) {
    LOGE("LoadObject - file.Construct");
    return false;
  }
  RecordFileReader in(&file);
  in.Open();
  uint32_t layerOffset;
  if (!in.U32(&layerOffset)) {
    LOGE("LoadObject - Failed to read the pageSize");
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  if (!in.SeekTo(static_cast<int64_t>(layerOffset))) {
    LOGE("LoadObject - Faile to jump to layer area(%d)", static_cast<int>(layerOffset));
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  int16_t layerCount = 0;
  int16_t currentIndex;
  if (!in.I16(&layerCount) || layerCount < 0) {
    LOGE("LoadObject - Failed to read the layerCount[%d]", layerCount);
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  if (!in.I16(&currentIndex)) {
    LOGE("LoadObject - Failed to read the currentLayerIndex");
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  // Tested before any layer is built. A count of 0 also ends here, since no index is below it, so
  // a page file has to hold at least one layer.
  if (currentIndex < 0 || currentIndex >= layerCount) {
    LOGE("LoadObject - M->layerList.Get(currentLayerIndex)");
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }

  // The layers are read aside and take the place of the page's only when all have
  // read, so a damaged file leaves the page with its layer rather than without one.
  std::vector<LayerDoc*> loaded;
  auto dropLoaded = [&loaded]() {
    for (LayerDoc* layer : loaded) delete layer;
    loaded.clear();
  };
  // The turn still owed to the layers since they were saved. A page saved at 90 in a note now at
  // 270 gives 180; one saved at 90 in a note now at 0 gives -90.
  const int rotation = m->context->rotation - m->storedRotation;
  for (int i = 0; i < layerCount; ++i) {
    LayerDoc* layer = new (std::nothrow) LayerDoc();
    if (layer == nullptr) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      dropLoaded();
      return false;
    }
    // Entered in the list before anything else can fail, so dropLoaded frees this layer too.
    loaded.push_back(layer);
    if (!layer->Construct(0)) {
      LOGE("LoadObject - layer->Construct(0)");
      dropLoaded();
      return false;
    }
    layer->OnAttach(m->context);
    // No offset is passed, because the layers lie one after another and the file's position
    // carries over from one to the next. A layer that read too little or too much would spoil
    // those after it.
    if (!layer->Load(&file, static_cast<unsigned int>(m->formatVersion), m->scale, rotation, m->width,
                     m->height)) {
      LOGE("LoadObject - layer->Load()");
      dropLoaded();
      return false;
    }
  }
  if (!m->ReleaseAllLayers("LoadObject")) {
    dropLoaded();
    return false;
  }
  for (LayerDoc* layer : loaded) {
    if (!m->layerList.Add(layer)) {
      LOGE("LoadObject - layerList.Add(%p)", static_cast<void*>(layer));
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      delete layer;
      continue;
    }
    // Binding waits until the layer is in the page's list, so the layers dropLoaded may have to
    // delete have not been bound.
    LayerInstanceManager::Bind(layer);
  }
  // The layers that were added now belong to the page's list; only the pointers are forgotten
  // here.
  loaded.clear();
  // Attaching and loading may have set the flags, so a page that was unchanged before is put back
  // to unchanged. On a changed page they stay as they are.
  if (!changedBefore) {
    m->changed = false;
    for (int i = 0, n = m->LayerCount(); i < n; ++i) {
      if (LayerDoc* layer = m->LayerAt(i)) layer->ClearChangedFlag();
    }
  }
  LayerDoc* current = m->LayerAt(currentIndex);
  // Possible when a layer could not be added above. ReleaseAllLayers has already set the current
  // layer to null, so the page goes back to one empty layer, and objectsLoaded stays false.
  if (current == nullptr) {
    LOGE("LoadObject - M->layerList.Get(currentLayerIndex)");
    NATIVE_ERROR(E_INVALID_DATA);
    m->ResetToOneLayer("LoadObject");
    return false;
  }
  m->currentLayer = current;
  m->currentLayerId = current->GetId();
  m->objectsLoaded = true;
  LOGD("<<< LoadObject End : %p", static_cast<void*>(this));
  return true;
}

}  // namespace Zent
