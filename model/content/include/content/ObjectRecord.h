// ObjectRecord: the frame that opens object, layer and page records, and the
// record of an object's common part.
//
// All values little-endian and packed; floats IEEE single; a string is a u16 count
// of UTF-16 units and the units, without terminator.
//
// The frame:
//   u32 optional-area offset (from the start point the record defines; 0 when no
//       optional field follows)
//   u8 n, n flag bytes (bit k is bit k % 8 of byte k / 8)
//   u8 m, m mask bytes (one bit per optional field)
//   the fixed fields, then the optional fields whose mask bits are set, in
//   ascending bit order, from the optional-area offset on.
// Every reader of these records (objects, layers, pages) reads a group of any
// length and keeps its first four bytes, so that another writer's longer group
// does not make a note unreadable; writers write at most four.
//
// The common record (offsets from its start, the optional area's too):
//   0 u32 offset (30, or 0)   4 u8 1   5 u8 flags   6 u8 2   7 u16 mask
//   9 4 x f32 rectangle (left, top, right, bottom)   25 u32 creation time stamp
//   29 u8 resize option   30 optional fields:
//   0x1 f32 rotation | 0x2 u16 count + count x 16 bytes of partial rectangles (read
//   and skipped, never written) | 0x4 string KEL info | 0x8 Bundle record KEL data |
//   0x10 string KEL package link | 0x20 Bundle record extra data | 0x40 u32 media
//   id (read from format version 6) | 0x80 f32 x 2 minimum size (from 9) | 0x100
//   f32 x 2 maximum size (from 13).
// With an optional area, a field whose bit is clear reads as its default (rotation
// 0, no texts, empty bundles, media id -1, sizes 0) and a bundle record replaces the
// bundle's contents; with offset 0 the optional values are left as they were.
// A kind's record is a u32 size of the common record, the common record, and the
// kind's own framed part. Records of format versions up to kLastKindFirstVersion
// put the kind's frame first: the frame, the u32 size, the common record, then the
// rest of the kind's part.
//
// Every kind reads its record the same way: SplitKindRecord finds the frame, the
// common record and the kind's fields by version; ParseCommon and the kind's own
// parser read their parts into values, checked whole, without changing the object;
// then ApplyCommon and the kind's commit put them in. A damaged record leaves the
// object as it was.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "content/ModelGeometry.h"

namespace Zent {

class ByteReader;
class ByteWriter;
class ObjectBaseImpl;

class ObjectRecord {
 public:
  // Flag bits of the common record.
  enum : uint32_t {
    FLAG_ROTATABLE = 0x01,
    FLAG_SELECTABLE = 0x02,
    FLAG_MOVABLE = 0x04,
    FLAG_VISIBLE = 0x08,
    FLAG_RECORDED = 0x10,
    FLAG_OUT_OF_CANVAS = 0x20,
    FLAG_TEMPLATE = 0x40,
    FLAG_SPARE = 0x80,
  };
  // Mask bits of the common record's optional fields.
  enum : uint32_t {
    MASK_ROTATION = 0x1,
    MASK_PARTIAL_RECTS = 0x2,
    MASK_KEL_INFO = 0x4,
    MASK_KEL_DATA = 0x8,
    MASK_KEL_PACKAGE_LINK = 0x10,
    MASK_EXTRA_DATA = 0x20,
    MASK_MEDIA_ID = 0x40,
    MASK_MIN_SIZE = 0x80,
    MASK_MAX_SIZE = 0x100,
  };
  static constexpr uint32_t kCommonFixedSize = 30;
  // Format versions from which the gated fields are read. Versions are compared
  // unsigned, as the kinds compare theirs: one past INT32_MAX is the newest.
  static constexpr unsigned int kVersionMediaId = 6;
  static constexpr unsigned int kVersionMinSize = 9;
  static constexpr unsigned int kVersionMaxSize = 13;
  // Lowest format version that reads a common record.
  static constexpr int kCommonFormatVersion = 18;
  static constexpr int kMaxGroupBytes = 4;
  // Format versions up to this one put a kind's frame before its common record.
  static constexpr unsigned int kLastKindFirstVersion = 6;

  struct Frame {
    uint32_t optionalOffset = 0;
    uint32_t flags = 0;
    uint32_t mask = 0;
  };

  // Where a kind's record keeps its parts, as SplitKindRecord finds them.
  struct KindParts {
    bool kindFirst = false;
    // The common record: commonSize bytes from commonAt.
    size_t commonAt = 0;
    uint32_t commonSize = 0;
    // The kind's frame, and where the kind's fields after it begin (behind the
    // common record when the frame comes first, else behind the frame).
    Frame frame;
    size_t fieldsAt = 0;
  };
  using FrameReader = bool (*)(ByteReader* reader, Frame* frame);

  // A common record read and checked whole but not yet applied. Its strings and
  // bundle records point into the record, which must outlive it.
  struct Text {
    bool present = false;
    const unsigned char* units = nullptr;
    uint16_t count = 0;
  };
  struct BundleBytes {
    bool present = false;
    const unsigned char* bytes = nullptr;
    int size = 0;
  };
  struct Common {
    uint32_t flags = 0;
    RectF rect = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t createTimeStamp = 0;
    uint8_t resizeOption = 0;
    // False when the offset is 0: the optional values are then left as they were.
    bool hasOptional = false;
    float rotation = 0.0f;
    int partialRectCount = 0;
    Text kelInfo;
    BundleBytes kelData;
    Text kelPackageLink;
    BundleBytes extraData;
    int mediaId = -1;
    float minWidth = 0.0f, minHeight = 0.0f;
    float maxWidth = 0.0f, maxHeight = 0.0f;
  };

  // Reads the offset and both groups (see ReadGroup). False when the reader runs
  // out; frame is then unchanged.
  static bool ReadFrame(ByteReader* reader, Frame* frame);
  // Reads a flag or mask group: a u8 count and that many bytes, of which the first
  // kMaxGroupBytes carry the value (first byte lowest) and the rest are skipped.
  // False when the reader runs out; value is then unchanged.
  static bool ReadGroup(ByteReader* reader, uint32_t* value);
  // The value of a group's count bytes, as ReadGroup takes it.
  static uint32_t GroupValue(const uint8_t* bytes, size_t count);
  // Writes the offset, flagBytes bytes of flags and maskBytes bytes of mask (each
  // 1..4).
  static bool WriteFrame(ByteWriter* writer, const Frame& frame, int flagBytes, int maskBytes);

  // Size of the common record of impl; -1 when a bundle record or the sum does not
  // fit an int.
  static int64_t CommonSize(const ObjectBaseImpl& impl);
  // Writes the common record into buffer[0, capacity); false when it does not fit.
  static bool WriteCommon(const ObjectBaseImpl& impl, unsigned char* buffer, size_t capacity);
  // The start every kind's writer shares. SizeKindRecord: the size of impl's common
  // record and of the whole record around a kind part of kindBytes (negative: a
  // part the record cannot carry); false with E_INVALID_DATA recorded when either
  // is not an int. WriteKindHead: the u32 size and the common record of commonSize
  // bytes (from SizeKindRecord) at buffer; the kind's part follows at 4 +
  // commonSize. It returns the common record's format version, or 0 with the code
  // recorded, then logged under tag (when given) as "ObjectBase::GetBinary() fail"
  // at debug level.
  static bool SizeKindRecord(const ObjectBaseImpl& impl, int64_t kindBytes, int* commonSize,
                             int* total);
  static int WriteKindHead(const ObjectBaseImpl& impl, int commonSize, unsigned char* buffer,
                           const char* tag);

  // Reads a common record of size bytes into impl (see ObjectBase::ApplyBinary):
  // ParseCommon, then ApplyCommon. Returns 0 on success, or the error code:
  // E_INVALID_DATA for a record cut short or malformed (impl unchanged),
  // E_OUT_OF_MEMORY (see ApplyCommon).
  static unsigned long ReadCommon(ObjectBaseImpl* impl, const unsigned char* record, size_t size,
                                  unsigned int version, float scale, int rotation, int width,
                                  int height);
  // Reads a common record of size bytes into *out, with the version gates of the
  // optional fields. False for a record cut short or malformed.
  static bool ParseCommon(const unsigned char* record, size_t size, unsigned int version,
                          Common* out);
  // Puts a parsed common record into impl: the flags, the rectangle times scale,
  // the optional values when it has them, then the turn with the page (rotation,
  // width, height); clears the changed flag. 0, or E_OUT_OF_MEMORY with impl
  // unchanged (the texts are made before anything changes) or, when a bundle cannot
  // take its record, with impl's optional values partly set.
  static unsigned long ApplyCommon(ObjectBaseImpl* impl, const Common& common, float scale,
                                   int rotation, int width, int height);

  // Splits a kind's record of size bytes by version: from version 7 on the u32
  // common size, the common record and the kind's frame; up to version 6 the
  // kind's frame, the u32 size and the common record. readFrame reads the frame
  // (ReadFrame unless the kind's oldest records frame it otherwise). False for a
  // record cut short.
  static bool SplitKindRecord(const unsigned char* record, size_t size, unsigned int version,
                              KindParts* out, FrameReader readFrame = ReadFrame);

  // The two steps every kind's reader shares around its own part. ReadKindRecord:
  // SplitKindRecord, then ParseCommon of the common record; false for a record cut
  // short or malformed, nothing recorded. CommitCommon: ApplyCommon; on failure the
  // code is recorded. With a tag, a common record that fails either step is logged
  // as "ObjectBase::ApplyBinary() fail" under it, at debug level for the oldest
  // layout and at error level otherwise.
  static bool ReadKindRecord(const unsigned char* record, size_t size, unsigned int version,
                             const char* tag, KindParts* parts, Common* common,
                             FrameReader readFrame = ReadFrame);
  static bool CommitCommon(ObjectBaseImpl* impl, const KindParts& parts, const Common& common,
                           const char* tag, float scale, int rotation, int width, int height);

  ObjectRecord() = delete;
};

}  // namespace Zent
