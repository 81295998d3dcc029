// The container's record: the common record framed by its size, and the container's
// own 8-byte part (ObjectContainer.h gives the layout).
#include <android/log.h>
#include <stdint.h>

#include "ObjectBaseImpl.h"
#include "ObjectContainerImpl.h"
#include "base/Error.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/ObjectContainer.h"
#include "content/ObjectRecord.h"

#define LOG_TAG "Model_ObjectContainer"
#include "ContentLog.h"

namespace Zent {

namespace {

enum : uint32_t {
  FLAG_UNGROUPABLE = 0x1,
  FLAG_INVISIBLE_CHILD_RESIZING_OFF = 0x2,
};

constexpr int kKindPartSize = 8;
// Version 1 has no flag group.
constexpr unsigned int kFirstFlagGroupVersion = 2;
// Readers take the resizing flag from this version on.
constexpr unsigned int kFirstResizingFlagVersion = 14;

// The kind part of a version-1 record: offset and mask group only.
bool ReadVersion1Frame(ByteReader* reader, ObjectRecord::Frame* frame) {
  ObjectRecord::Frame read;
  if (!reader->GetU32(&read.optionalOffset) || !ObjectRecord::ReadGroup(reader, &read.mask)) {
    return false;
  }
  *frame = read;
  return true;
}

}  // namespace

int ObjectContainer::GetBinarySize() const {
  REQUIRE_CONSTRUCTED(-1);
  int common = 0, total = 0;
  if (!ObjectRecord::SizeKindRecord(*baseImpl_, kKindPartSize, &common, &total)) return -1;
  return total;
}

int ObjectContainer::GetBinary(unsigned char* buffer) const {
  REQUIRE_CONSTRUCTED(0);
  LOGD("GetBinary()");
  if (buffer == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return 0;
  }
  int common = 0, total = 0;
  if (!ObjectRecord::SizeKindRecord(*baseImpl_, kKindPartSize, &common, &total)) return 0;
  int version = ObjectRecord::WriteKindHead(*baseImpl_, common, buffer, LOG_TAG);
  if (version < 1) return version;
  ObjectRecord::Frame frame;
  frame.optionalOffset = 0;
  frame.flags = (containerImpl_->ungroupable ? FLAG_UNGROUPABLE : 0u) |
                (containerImpl_->invisibleChildResizing ? 0u : FLAG_INVISIBLE_CHILD_RESIZING_OFF);
  frame.mask = 0;
  ByteWriter writer(buffer + 4 + common, kKindPartSize);
  if (!ObjectRecord::WriteFrame(&writer, frame, 1, 1) || !writer.Ok()) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return 0;
  }
  if ((frame.flags & FLAG_INVISIBLE_CHILD_RESIZING_OFF) &&
      version < static_cast<int>(kFirstResizingFlagVersion)) {
    version = static_cast<int>(kFirstResizingFlagVersion);
  }
  return version;
}

bool ObjectContainer::ApplyBinary(unsigned char* record, unsigned int version, int size,
                                  float scale, int rotation, int width, int height) {
  REQUIRE_CONSTRUCTED(false);
  LOGD("ApplyBinary()");
  if (record == nullptr || size < 0) {
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  // The whole record is read before anything changes, so a damaged record leaves
  // the container as it was.
  ObjectRecord::KindParts parts;
  ObjectRecord::Common common;
  if (!ObjectRecord::ReadKindRecord(
          record, static_cast<size_t>(size), version, LOG_TAG, &parts, &common,
          version >= kFirstFlagGroupVersion ? ObjectRecord::ReadFrame : ReadVersion1Frame)) {
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  if (!ObjectRecord::CommitCommon(baseImpl_, parts, common, LOG_TAG, scale, rotation, width,
                                  height)) {
    return false;
  }
  const ObjectRecord::Frame& frame = parts.frame;
  containerImpl_->ungroupable = (frame.flags & FLAG_UNGROUPABLE) != 0;
  containerImpl_->invisibleChildResizing =
      !(version >= kFirstResizingFlagVersion && (frame.flags & FLAG_INVISIBLE_CHILD_RESIZING_OFF));
  containerImpl_->changed = false;
  return true;
}

}  // namespace Zent
