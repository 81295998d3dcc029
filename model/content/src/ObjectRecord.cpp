/*
 * Turns the state common to all objects into bytes and back. To write, SizeKindRecord gives the
 * sizes for the buffer, then WriteKindHead stores the length and lets WriteCommon fill the block.
 * To read, ReadKindRecord splits and parses a record into a Common without touching the object,
 * and CommitCommon applies it afterwards. The bundle fields of a Common point into the record, so
 * its bytes must stay in place until the apply is done. CommonSize, WriteCommon and ParseOptional
 * must agree on which optional fields exist and in what order.
 */
#include "content/ObjectRecord.h"

#include <android/log.h>

#include <memory>
#include <new>

#include "ObjectBaseImpl.h"
#include "base/Error.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"

#define LOG_TAG "Model_ObjectBase"
#include "ContentLog.h"

namespace Zent {

namespace {

// Writes a length byte, then the value with its lowest byte first: 0x0123 in 2 bytes becomes 02 23
// 01. Bits that do not fit in the given number of bytes are lost.
bool WriteGroup(ByteWriter* writer, uint32_t value, int bytes) {
  if (bytes < 1 || bytes > ObjectRecord::kMaxGroupBytes) return false;
  bool ok = writer->PutU8(static_cast<uint8_t>(bytes));
  for (int i = 0; i < bytes; ++i) ok = writer->PutU8(static_cast<uint8_t>(value >> (8 * i))) && ok;
  return ok;
}

// A null text, or a negative length, counts as 0 units.
int UnitCount(const String* text) {
  int length = text ? text->GetLength() : 0;
  return length > 0 ? length : 0;
}

// A size of 0 or less is a failure, so callers leave out empty bundles before coming here.
bool PutBundle(ByteWriter* writer, const Bundle& bundle) {
  int size = bundle.GetBinarySize();
  if (size <= 0) return false;
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]);
  if (!bytes || !bundle.GetBinary(bytes.get())) return false;
  return writer->PutBytes(bytes.get(), static_cast<size_t>(size));
}

// Each bit set here is read back by name in ApplyCommon; a new flag has to be added in both
// places.
uint32_t FlagsOf(const ObjectBaseImpl& impl) {
  uint32_t flags = 0;
  if (impl.rotatable) flags |= ObjectRecord::FLAG_ROTATABLE;
  if (impl.selectable) flags |= ObjectRecord::FLAG_SELECTABLE;
  if (impl.movable) flags |= ObjectRecord::FLAG_MOVABLE;
  if (impl.visible) flags |= ObjectRecord::FLAG_VISIBLE;
  if (impl.recorded) flags |= ObjectRecord::FLAG_RECORDED;
  if (impl.outOfCanvas) flags |= ObjectRecord::FLAG_OUT_OF_CANVAS;
  if (impl.isTemplate) flags |= ObjectRecord::FLAG_TEMPLATE;
  if (impl.spareFlag) flags |= ObjectRecord::FLAG_SPARE;
  return flags;
}

// A minimum size exists as soon as one side is not 0. CommonSize and WriteCommon both ask here,
// which keeps the counted and written bytes equal.
bool HasMinSize(const ObjectBaseImpl& impl) {
  return impl.minWidth != 0.0f || impl.minHeight != 0.0f;
}

bool HasMaxSize(const ObjectBaseImpl& impl) {
  return impl.maxWidth != 0.0f || impl.maxHeight != 0.0f;
}

bool TakeString(ByteReader* reader, ObjectRecord::Text* field) {
  if (!reader->GetStringUnits(&field->count, &field->units)) return false;
  field->present = true;
  return true;
}

bool TakeBundle(ByteReader* reader, const unsigned char* record, ObjectRecord::BundleBytes* field) {
  size_t remaining = reader->Remaining();
  // ApplyBinary takes an int, so a longer remainder is capped at the largest int.
  int size = remaining > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(remaining);
  const unsigned char* at = record + reader->Position();
  // Checked on a scratch bundle so that a damaged record changes nothing.
  Bundle scratch;
  if (!scratch.Construct()) return false;
  int used = 0;
  // The bundle's length is known only from what ApplyBinary consumed; without a positive count the
  // start of the next field could not be found.
  if (!scratch.ApplyBinary(at, size, &used) || used <= 0) return false;
  field->present = true;
  field->bytes = at;
  field->size = used;
  return reader->Skip(static_cast<size_t>(used));
}

// The fields carry no tags: only the mask and this fixed order tell them apart, so the order must
// match WriteCommon. A bit for a field newer than the record's version is ignored and takes no
// bytes.
bool ParseOptional(ByteReader* reader, const unsigned char* record, uint32_t mask,
                   unsigned int version, ObjectRecord::Common* out) {
  if (mask & ObjectRecord::MASK_ROTATION) {
    if (!reader->GetF32(&out->rotation)) return false;
  }
  if (mask & ObjectRecord::MASK_PARTIAL_RECTS) {
    uint16_t count = 0;
    // Each rectangle takes 16 bytes and is stepped over, so a count of 3 skips 48 bytes; only the
    // count is kept.
    if (!reader->GetU16(&count) || !reader->Skip(static_cast<size_t>(count) * 16)) return false;
    out->partialRectCount = count;
  }
  if ((mask & ObjectRecord::MASK_KEL_INFO) && !TakeString(reader, &out->kelInfo)) {
    return false;
  }
  if ((mask & ObjectRecord::MASK_KEL_DATA) && !TakeBundle(reader, record, &out->kelData)) {
    return false;
  }
  if ((mask & ObjectRecord::MASK_KEL_PACKAGE_LINK) &&
      !TakeString(reader, &out->kelPackageLink)) {
    return false;
  }
  if ((mask & ObjectRecord::MASK_EXTRA_DATA) && !TakeBundle(reader, record, &out->extraData)) {
    return false;
  }
  if ((mask & ObjectRecord::MASK_MEDIA_ID) && version >= ObjectRecord::kVersionMediaId) {
    uint32_t id = 0;
    if (!reader->GetU32(&id)) return false;
    out->mediaId = static_cast<int>(id);
  }
  if ((mask & ObjectRecord::MASK_MIN_SIZE) && version >= ObjectRecord::kVersionMinSize) {
    if (!reader->GetF32(&out->minWidth) || !reader->GetF32(&out->minHeight)) return false;
  }
  if ((mask & ObjectRecord::MASK_MAX_SIZE) && version >= ObjectRecord::kVersionMaxSize) {
    if (!reader->GetF32(&out->maxWidth) || !reader->GetF32(&out->maxHeight)) return false;
  }
  return true;
}

// A new String holding the field's units; null with *failed set when memory runs
// out; null for an absent field.
String* MakeString(const ObjectRecord::Text& field, bool* failed) {
  if (!field.present) return nullptr;
  // The units are copied into an array of their own because the record's bytes need not be aligned
  // for 16-bit access. The extra element keeps the array from being empty for a count of 0.
  std::unique_ptr<uint16_t[]> units(new (std::nothrow) uint16_t[field.count + 1u]);
  String* text = new (std::nothrow) String();
  if (!units || !text) {
    delete text;
    *failed = true;
    return nullptr;
  }
  ByteReader reader(field.units, static_cast<size_t>(field.count) * 2);
  reader.GetUnits(units.get(), field.count);
  if (!text->Construct(units.get(), field.count)) {
    delete text;
    *failed = true;
    return nullptr;
  }
  return text;
}

// Emptying the bundle first makes the record replace the old content instead of merging with it;
// an absent field leaves it empty.
bool ApplyBundle(Bundle* bundle, const ObjectRecord::BundleBytes& field) {
  if (!bundle->RemoveAll()) return false;
  return !field.present || bundle->ApplyBinary(field.bytes, field.size);
}

// Turns the object with its page, keeping its width and height.
void TurnWithPage(ObjectBaseImpl* impl, int rotation, int width, int height) {
  // Only the centre moves; the half sizes are put back around it. width and height are those of
  // the turned page. For rotation 90 and width 100, a rectangle 10, 20, 30, 60 has its centre at
  // 20, 40, which moves to 60, 20, giving 50, 0, 70, 40.
  float cx = (impl->rect.left + impl->rect.right) / 2.0f;
  float cy = (impl->rect.top + impl->rect.bottom) / 2.0f;
  float halfWidth = (impl->rect.right - impl->rect.left) / 2.0f;
  float halfHeight = (impl->rect.bottom - impl->rect.top) / 2.0f;
  float nx, ny, added;
  if (rotation == 90 || rotation == -270) {
    nx = static_cast<float>(width) - cy;
    ny = cx;
    added = 90.0f;
  } else if (rotation == 180 || rotation == -180) {
    nx = static_cast<float>(width) - cx;
    ny = static_cast<float>(height) - cy;
    added = 180.0f;
  } else if (rotation == 270 || rotation == -90) {
    nx = cy;
    ny = static_cast<float>(height) - cx;
    added = 270.0f;
  } else {
    // Any other angle, 0 included, leaves rectangle and rotation alone.
    return;
  }
  impl->rect = RectF{nx - halfWidth, ny - halfHeight, nx + halfWidth, ny + halfHeight};
  impl->rotation += added;
}

}  // namespace

// The reverse of WriteGroup: the bytes 23 01 give 0x0123. Bytes past kMaxGroupBytes are ignored,
// and no bytes give 0.
uint32_t ObjectRecord::GroupValue(const uint8_t* bytes, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count && i < static_cast<size_t>(kMaxGroupBytes); ++i) {
    value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  }
  return value;
}

bool ObjectRecord::ReadGroup(ByteReader* reader, uint32_t* value) {
  uint8_t count = 0;
  // The count is a single byte, so 255 places hold any group a record can announce. Surplus bytes
  // are still consumed, which keeps the reader at the next field.
  uint8_t bytes[255];
  if (!reader->GetU8(&count) || !reader->GetBytes(bytes, count)) return false;
  *value = GroupValue(bytes, count);
  return true;
}

bool ObjectRecord::ReadFrame(ByteReader* reader, Frame* frame) {
  // Read into a local first, so a record that ends too early leaves the caller's frame unchanged.
  Frame read;
  if (!reader->GetU32(&read.optionalOffset) || !ReadGroup(reader, &read.flags) ||
      !ReadGroup(reader, &read.mask)) {
    return false;
  }
  *frame = read;
  return true;
}

// Takes 4 bytes for the offset plus a length byte and the value for each group: with 1 flag byte
// and 2 mask bytes that is 4 + 2 + 3 = 9.
bool ObjectRecord::WriteFrame(ByteWriter* writer, const Frame& frame, int flagBytes,
                              int maskBytes) {
  bool ok = writer->PutU32(frame.optionalOffset);
  ok = WriteGroup(writer, frame.flags, flagBytes) && ok;
  return WriteGroup(writer, frame.mask, maskBytes) && ok;
}

// Handles two layouts. Up to kLastKindFirstVersion the kind's frame comes before the sized common
// block; in later versions the block comes first and the frame follows it. The result is stored
// only when the whole split succeeds.
bool ObjectRecord::SplitKindRecord(const unsigned char* record, size_t size, unsigned int version,
                                   KindParts* out, FrameReader readFrame) {
  if (record == nullptr) return false;
  KindParts parts;
  parts.kindFirst = version <= kLastKindFirstVersion;
  ByteReader reader(record, size);
  if (parts.kindFirst && !readFrame(&reader, &parts.frame)) return false;
  // The size is checked against the bytes left before it is used, so the Skip below stays inside
  // the record.
  if (!reader.GetU32(&parts.commonSize) || parts.commonSize > reader.Remaining() ||
      parts.commonSize > INT32_MAX) {
    return false;
  }
  parts.commonAt = reader.Position();
  reader.Skip(parts.commonSize);
  if (!parts.kindFirst && !readFrame(&reader, &parts.frame)) return false;
  // This is the end of whichever part came last, the common block or the frame, so the kind's own
  // fields start here in both layouts.
  parts.fieldsAt = reader.Position();
  *out = parts;
  return true;
}

namespace {

// A null tag turns the message off; the layout only decides between debug and error level.
void LogCommonFailure(const char* tag, bool kindFirst) {
  if (tag == nullptr) return;
  __android_log_print(kindFirst ? ANDROID_LOG_DEBUG : ANDROID_LOG_ERROR, tag,
                      "ObjectBase::ApplyBinary() fail");
}

}  // namespace

// Leaves the object untouched, so a caller can check its own fields before CommitCommon changes
// anything. On failure parts may already be filled.
bool ObjectRecord::ReadKindRecord(const unsigned char* record, size_t size, unsigned int version,
                                  const char* tag, KindParts* parts, Common* common,
                                  FrameReader readFrame) {
  if (!SplitKindRecord(record, size, version, parts, readFrame)) return false;
  if (!ParseCommon(record + parts->commonAt, parts->commonSize, version, common)) {
    LogCommonFailure(tag, parts->kindFirst);
    return false;
  }
  return true;
}

// ApplyCommon returns an error code, with 0 for success; here it becomes the native error and a
// bool.
bool ObjectRecord::CommitCommon(ObjectBaseImpl* impl, const KindParts& parts, const Common& common,
                                const char* tag, float scale, int rotation, int width,
                                int height) {
  unsigned long code = ApplyCommon(impl, common, scale, rotation, width, height);
  if (code == 0) return true;
  NATIVE_ERROR(code);
  LogCommonFailure(tag, parts.kindFirst);
  return false;
}

// Counts exactly what WriteCommon will write, so each condition here must have its twin there. A
// rotation, a kelInfo of 5 units and a media id add 4 + 12 + 4 = 20 bytes to the fixed part. The
// result is -1 when a bundle has no valid size or the sum exceeds an int.
int64_t ObjectRecord::CommonSize(const ObjectBaseImpl& impl) {
  int64_t size = kCommonFixedSize;
  if (impl.rotation != 0.0f) size += 4;
  if (impl.kelInfo) size += 2 + 2 * static_cast<int64_t>(UnitCount(impl.kelInfo));
  if (impl.kelPackageLink) size += 2 + 2 * static_cast<int64_t>(UnitCount(impl.kelPackageLink));
  for (const Bundle* bundle : {&impl.kelData, &impl.extraData}) {
    if (bundle->IsEmpty()) continue;
    int bundleSize = bundle->GetBinarySize();
    if (bundleSize < 0) return -1;
    size += bundleSize;
  }
  if (impl.mediaId != -1) size += 4;
  if (HasMinSize(impl)) size += 8;
  if (HasMaxSize(impl)) size += 8;
  return size > 0x7FFFFFFF ? -1 : size;
}

bool ObjectRecord::WriteCommon(const ObjectBaseImpl& impl, unsigned char* buffer, size_t capacity) {
  // The fixed part is the 9-byte frame, 16 for the rectangle, 4 for the time stamp and 1 for the
  // resize option, 30 in all. kCommonFixedSize must match it, because the optional fields are
  // found at that offset.
  if (buffer == nullptr || capacity < kCommonFixedSize) return false;
  ByteWriter writer(buffer, capacity);
  // The frame is written in full once the mask is known.
  writer.PutBytes("\0\0\0\0\0\0\0\0\0", 9);
  writer.PutF32(impl.rect.left);
  writer.PutF32(impl.rect.top);
  writer.PutF32(impl.rect.right);
  writer.PutF32(impl.rect.bottom);
  writer.PutU32(static_cast<uint32_t>(impl.createTimeStamp));
  writer.PutU8(static_cast<uint8_t>(impl.resizeOption));
  uint32_t mask = 0;
  bool ok = writer.Ok();
  // The write stands before ok in this and the following steps, so it runs even after an earlier
  // failure; the result is judged once at the end.
  if (impl.rotation != 0.0f) {
    ok = writer.PutF32(impl.rotation) && ok;
    mask |= MASK_ROTATION;
  }
  if (impl.kelInfo) {
    ok = writer.PutString(impl.kelInfo) && ok;
    mask |= MASK_KEL_INFO;
  }
  if (!impl.kelData.IsEmpty()) {
    ok = PutBundle(&writer, impl.kelData) && ok;
    mask |= MASK_KEL_DATA;
  }
  if (impl.kelPackageLink) {
    ok = writer.PutString(impl.kelPackageLink) && ok;
    mask |= MASK_KEL_PACKAGE_LINK;
  }
  if (!impl.extraData.IsEmpty()) {
    ok = PutBundle(&writer, impl.extraData) && ok;
    mask |= MASK_EXTRA_DATA;
  }
  if (impl.mediaId != -1) {
    ok = writer.PutU32(static_cast<uint32_t>(impl.mediaId)) && ok;
    mask |= MASK_MEDIA_ID;
  }
  if (HasMinSize(impl)) {
    ok = writer.PutF32(impl.minWidth) && writer.PutF32(impl.minHeight) && ok;
    mask |= MASK_MIN_SIZE;
  }
  if (HasMaxSize(impl)) {
    ok = writer.PutF32(impl.maxWidth) && writer.PutF32(impl.maxHeight) && ok;
    mask |= MASK_MAX_SIZE;
    LOGD("Get max bin(%d)", static_cast<int>(mask));
  }
  if (!ok || !writer.Ok()) return false;
  Frame frame;
  // An offset of 0 says that no optional field follows, and ParseCommon then stops after the fixed
  // part.
  frame.optionalOffset = writer.Position() > kCommonFixedSize ? kCommonFixedSize : 0;
  frame.flags = FlagsOf(impl);
  frame.mask = mask;
  // A second writer over the same start replaces the 9 placeholder bytes; the frame's width must
  // not differ from them.
  ByteWriter head(buffer, 9);
  return WriteFrame(&head, frame, 1, 2);
}

bool ObjectRecord::SizeKindRecord(const ObjectBaseImpl& impl, int64_t kindBytes, int* commonSize,
                                  int* total) {
  int64_t common = CommonSize(impl);
  // The 4 is the length stored ahead of the common block: 50 common and 20 kind bytes make 74. The
  // sum is taken in 64 bits so that it can be compared with the int limit before narrowing.
  int64_t whole = 4 + common + kindBytes;
  if (common < 0 || kindBytes < 0 || whole > INT32_MAX) {
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  *commonSize = static_cast<int>(common);
  *total = static_cast<int>(whole);
  return true;
}

// buffer must hold at least 4 + commonSize bytes, with commonSize taken from SizeKindRecord.
// Returns the format version on success and 0 on failure.
int ObjectRecord::WriteKindHead(const ObjectBaseImpl& impl, int commonSize, unsigned char* buffer,
                                const char* tag) {
  ByteWriter::StoreU32(buffer, static_cast<uint32_t>(commonSize));
  if (!WriteCommon(impl, buffer + 4, static_cast<size_t>(commonSize))) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    if (tag != nullptr) {
      __android_log_print(ANDROID_LOG_DEBUG, tag, "ObjectBase::GetBinary() fail");
    }
    return 0;
  }
  return kCommonFormatVersion;
}

// Parses and applies in one call, for a common block that stands alone; a malformed block is
// refused before the object is touched.
unsigned long ObjectRecord::ReadCommon(ObjectBaseImpl* impl, const unsigned char* record,
                                       size_t size, unsigned int version, float scale,
                                       int rotation, int width, int height) {
  Common common;
  if (!ParseCommon(record, size, version, &common)) return E_INVALID_DATA;
  return ApplyCommon(impl, common, scale, rotation, width, height);
}

// Fills out as it goes, so after a false result its content must not be used.
bool ObjectRecord::ParseCommon(const unsigned char* record, size_t size, unsigned int version,
                               Common* out) {
  if (record == nullptr) return false;
  ByteReader reader(record, size);
  Frame frame;
  if (!ReadFrame(&reader, &frame)) return false;
  out->flags = frame.flags;
  if (!reader.GetF32(&out->rect.left) || !reader.GetF32(&out->rect.top) ||
      !reader.GetF32(&out->rect.right) || !reader.GetF32(&out->rect.bottom) ||
      !reader.GetU32(&out->createTimeStamp) || !reader.GetU8(&out->resizeOption)) {
    return false;
  }
  if (frame.optionalOffset == 0) return true;
  // The offset counts from the start of the record, which is why a fresh reader skips to it
  // instead of continuing after the fixed fields.
  if (frame.optionalOffset > size) return false;
  out->hasOptional = true;
  ByteReader optional(record, size);
  optional.Skip(frame.optionalOffset);
  return ParseOptional(&optional, record, frame.mask, version, out);
}

unsigned long ObjectRecord::ApplyCommon(ObjectBaseImpl* impl, const Common& common, float scale,
                                        int rotation, int width, int height) {
  bool failed = false;
  // The strings are made before the first change to the object, so running out of memory here
  // leaves it as it was.
  std::unique_ptr<String> kelInfo(MakeString(common.kelInfo, &failed));
  std::unique_ptr<String> kelPackageLink(MakeString(common.kelPackageLink, &failed));
  if (failed) return E_OUT_OF_MEMORY;

  uint32_t flags = common.flags;
  impl->rotatable = flags & FLAG_ROTATABLE;
  impl->selectable = flags & FLAG_SELECTABLE;
  impl->movable = flags & FLAG_MOVABLE;
  impl->visible = flags & FLAG_VISIBLE;
  impl->recorded = flags & FLAG_RECORDED;
  impl->outOfCanvas = flags & FLAG_OUT_OF_CANVAS;
  impl->isTemplate = flags & FLAG_TEMPLATE;
  impl->spareFlag = flags & FLAG_SPARE;
  impl->rect = common.rect;
  // Scaling comes before TurnWithPage, which combines the rectangle with the page's width and
  // height and so needs it in the same units.
  if (scale != 1.0f) {
    impl->rect.left *= scale;
    impl->rect.top *= scale;
    impl->rect.right *= scale;
    impl->rect.bottom *= scale;
  }
  impl->createTimeStamp = static_cast<int>(common.createTimeStamp);
  impl->resizeOption = static_cast<ObjectBase::ResizeOption>(common.resizeOption);

  // Without an optional part the object's rotation, texts, media id, size limits and bundles stay
  // as they are. With one they are all replaced, and a text missing from the record becomes null.
  if (common.hasOptional) {
    impl->rotation = common.rotation;
    impl->partialRectCount = common.partialRectCount;
    delete impl->kelInfo;
    impl->kelInfo = kelInfo.release();
    delete impl->kelPackageLink;
    impl->kelPackageLink = kelPackageLink.release();
    impl->mediaId = common.mediaId;
    impl->minWidth = common.minWidth;
    impl->minHeight = common.minHeight;
    impl->maxWidth = common.maxWidth;
    impl->maxHeight = common.maxHeight;
    // The records were checked whole above, so only memory can fail here.
    if (!ApplyBundle(&impl->kelData, common.kelData) ||
        !ApplyBundle(&impl->extraData, common.extraData)) {
      return E_OUT_OF_MEMORY;
    }
  }
  TurnWithPage(impl, rotation, width, height);
  // Cleared last, since the object now matches the record it was read from.
  impl->changed = false;
  return 0;
}

}  // namespace Zent
