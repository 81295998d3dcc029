// The image object's record: the common record behind its u32 size, then the
// image part's frame and optional fields (ObjectImage.h gives the layout).

#include <android/log.h>
#include <stdint.h>

#include <memory>
#include <new>
#include <vector>

#include "ObjectBaseImpl.h"
#include "ObjectImageImpl.h"
#include "base/Error.h"
#include "base/Image.h"
#include "base/String.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/MediaFileManager.h"
#include "content/ObjectImage.h"
#include "content/ObjectRecord.h"
#include "content/ReservedData.h"

#define LOG_TAG "Model_ObjectImage"
#define CONSTRUCTED_IMPL imageImpl_
#include "ContentLog.h"

namespace Zent {

namespace {

// These values are part of the record format, so a bit must keep its meaning. The head has one
// byte for flags, so a new flag has to fit in 0xFF.
enum : uint32_t {
  FLAG_HINT_TEXT_ENABLED = 0x1,
  FLAG_TRANSPARENCY = 0x2,
  FLAG_FLIPPED_HORIZONTALLY = 0x4,
  FLAG_FLIPPED_VERTICALLY = 0x8,
};

// The bits are also the field order: GetBinary writes and ReadOptional reads the fields from the
// lowest bit to the highest. The head stores the mask in 16 bits, and 0x8000 takes the last of
// them.
enum : uint32_t {
  MASK_IMAGE_MEDIA_ID = 0x1,
  MASK_CROP_RECT = 0x2,
  // MaskOf does not set this bit, but a record may carry it; its 4 bytes must then be skipped or
  // the fields after it would be read from the wrong place.
  MASK_UNUSED = 0x4,
  MASK_LINE_BORDER_COLOR = 0x8,
  MASK_LINE_BORDER_WIDTH = 0x10,
  MASK_BORDER_TYPE = 0x20,
  MASK_HINT_TEXT = 0x40,
  MASK_IMAGE_RECT = 0x80,
  MASK_IMAGE_REFERENCE_WIDTH = 0x100,
  MASK_BORDER_MEDIA_ID = 0x200,
  MASK_BORDER_RECT = 0x400,
  MASK_BORDER_WIDTHS = 0x800,
  MASK_BORDER_REFERENCE_WIDTH = 0x1000,
  MASK_HINT_TEXT_COLOR = 0x2000,
  MASK_HINT_TEXT_FONT_SIZE = 0x4000,
  MASK_HINT_TEXT_VERTICAL_OFFSET = 0x8000,
};

// The kind head: u32 offset, u8 1, flags, u8 2, u16 mask.
constexpr uint32_t kHeadSize = 9;

// A rect of four zeros counts as unset, and MaskOf leaves it out of the record.
bool NonZero(const Rect& r) { return r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0; }

uint32_t FlagsOf(const ObjectImageImpl& impl) {
  uint32_t flags = 0;
  if (impl.hintTextEnabled) flags |= FLAG_HINT_TEXT_ENABLED;
  if (impl.transparency) flags |= FLAG_TRANSPARENCY;
  if (impl.flippedHorizontally) flags |= FLAG_FLIPPED_HORIZONTALLY;
  if (impl.flippedVertically) flags |= FLAG_FLIPPED_VERTICALLY;
  return flags;
}

// The mask of the optional fields written, and their total size.
uint32_t MaskOf(const ObjectImageImpl& impl, int64_t* size) {
  // Both size methods and the writer rest on this one pass, so a new field needs the same
  // condition and size here as in GetBinary. With image media id 7 and the other fields at the
  // values left out, the mask is 0x1 | 0x8 = 0x9 and the size 4 + 4 = 8 bytes.
  uint32_t mask = 0;
  int64_t bytes = 0;
  auto add = [&](bool present, uint32_t bit, int64_t fieldSize) {
    // An absent field adds neither its bit nor its bytes, which keeps mask and size in step.
    if (!present) return;
    mask |= bit;
    bytes += fieldSize;
  };
  // A media id read while unattached has no path yet; it is kept all the same.
  add(impl.imagePath != nullptr || impl.imageMediaId != -1, MASK_IMAGE_MEDIA_ID, 4);
  add(NonZero(impl.cropRect), MASK_CROP_RECT, 16);
  // Always: a reader keeps its own colour (opaque black) when the field is left
  // out, so a colour of 0 would not come back.
  add(true, MASK_LINE_BORDER_COLOR, 4);
  add(impl.lineBorderWidth != 0.0f, MASK_LINE_BORDER_WIDTH, 4);
  add(impl.borderType != 0, MASK_BORDER_TYPE, 2);
  // The size matches PutString: a u16 count, then the units. "Hi" takes 6 bytes, and an empty but
  // non-null text still takes 2, so it comes back as empty and not as missing.
  add(impl.hintText != nullptr, MASK_HINT_TEXT,
      impl.hintText ? 2 + 2 * static_cast<int64_t>(impl.hintText->GetLength()) : 0);
  add(NonZero(impl.imageRect), MASK_IMAGE_RECT, 16);
  add(impl.imageReferenceWidth != 0, MASK_IMAGE_REFERENCE_WIDTH, 4);
  add(impl.borderPath != nullptr || impl.borderMediaId != -1, MASK_BORDER_MEDIA_ID, 4);
  add(NonZero(impl.borderRect), MASK_BORDER_RECT, 16);
  add(impl.borderLeftWidth != 0.0f || impl.borderTopWidth != 0.0f ||
          impl.borderRightWidth != 0.0f || impl.borderBottomWidth != 0.0f,
      MASK_BORDER_WIDTHS, 16);
  add(impl.borderReferenceWidth != 0, MASK_BORDER_REFERENCE_WIDTH, 4);
  // A field left out leaves the reading object's value alone. For a new object to read back the
  // same state, these constants must equal the values it starts with.
  add(impl.hintTextColor != 0xFF000000u, MASK_HINT_TEXT_COLOR, 4);
  add(impl.hintTextFontSize != 10.0f, MASK_HINT_TEXT_FONT_SIZE, 4);
  add(impl.hintTextVerticalOffset != 0.0f, MASK_HINT_TEXT_VERTICAL_OFFSET, 4);
  *size = bytes;
  return mask;
}

// No result is returned, because the writer remembers a failure and GetBinary checks it once at
// the end.
void PutRect(ByteWriter* writer, const Rect& r) {
  writer->PutI32(r.left);
  writer->PutI32(r.top);
  writer->PutI32(r.right);
  writer->PutI32(r.bottom);
}

bool GetRect(ByteReader* reader, Rect* r) {
  // Read into a local array first, so r stays untouched when the record ends in the middle of the
  // rect.
  int32_t v[4];
  for (int32_t& value : v) {
    if (!reader->GetI32(&value)) return false;
  }
  *r = Rect{v[0], v[1], v[2], v[3]};
  return true;
}

// The optional fields of a record, read before anything is changed.
struct ImagePart {
  uint32_t flags = 0;
  uint32_t mask = 0;
  // False when the frame's offset is 0. The mask is then ignored, even if it has bits set.
  bool hasOptional = false;
  int32_t imageMediaId = -1;
  Rect cropRect = {0, 0, 0, 0};
  // The initial values of the optional fields never reach the object: CommitImagePart copies a
  // field only when its mask bit is set.
  uint32_t lineBorderColor = 0;
  float lineBorderWidth = 0.0f;
  uint16_t borderType = 0;
  // The units in host byte order, without a terminator.
  std::vector<uint16_t> hintText;
  Rect imageRect = {0, 0, 0, 0};
  uint32_t imageReferenceWidth = 0;
  int32_t borderMediaId = -1;
  Rect borderRect = {0, 0, 0, 0};
  // Left, top, right, bottom, the order in which GetBinary writes them.
  float borderWidths[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t borderReferenceWidth = 0;
  uint32_t hintTextColor = 0;
  float hintTextFontSize = 0.0f;
  float hintTextVerticalOffset = 0.0f;
};

bool ReadOptional(ByteReader* reader, ImagePart* part) {
  // The fields carry no tags or lengths, so their place follows from the mask alone. With mask 0x9
  // the media id is at byte 0 and the line border colour at byte 4; testing the bits in another
  // order would misread both.
  uint32_t mask = part->mask;
  if ((mask & MASK_IMAGE_MEDIA_ID) && !reader->GetI32(&part->imageMediaId)) return false;
  if ((mask & MASK_CROP_RECT) && !GetRect(reader, &part->cropRect)) return false;
  if ((mask & MASK_UNUSED) && !reader->Skip(4)) return false;
  if ((mask & MASK_LINE_BORDER_COLOR) && !reader->GetU32(&part->lineBorderColor)) return false;
  if ((mask & MASK_LINE_BORDER_WIDTH) && !reader->GetF32(&part->lineBorderWidth)) return false;
  if ((mask & MASK_BORDER_TYPE) && !reader->GetU16(&part->borderType)) return false;
  if (mask & MASK_HINT_TEXT) {
    // A count of 0 is valid and leaves the vector empty, which later becomes an empty hint text,
    // not a null one.
    uint16_t count = 0;
    if (!reader->GetU16(&count)) return false;
    // Checked against what is left before anything is allocated.
    if (static_cast<uint64_t>(count) * 2 > reader->Remaining()) return false;
    part->hintText.resize(count);
    if (count > 0 && !reader->GetUnits(part->hintText.data(), count)) return false;
  }
  if ((mask & MASK_IMAGE_RECT) && !GetRect(reader, &part->imageRect)) return false;
  if ((mask & MASK_IMAGE_REFERENCE_WIDTH) && !reader->GetU32(&part->imageReferenceWidth)) {
    return false;
  }
  if ((mask & MASK_BORDER_MEDIA_ID) && !reader->GetI32(&part->borderMediaId)) return false;
  if ((mask & MASK_BORDER_RECT) && !GetRect(reader, &part->borderRect)) return false;
  if (mask & MASK_BORDER_WIDTHS) {
    for (float& width : part->borderWidths) {
      if (!reader->GetF32(&width)) return false;
    }
  }
  if ((mask & MASK_BORDER_REFERENCE_WIDTH) && !reader->GetU32(&part->borderReferenceWidth)) {
    return false;
  }
  if ((mask & MASK_HINT_TEXT_COLOR) && !reader->GetU32(&part->hintTextColor)) return false;
  if ((mask & MASK_HINT_TEXT_FONT_SIZE) && !reader->GetF32(&part->hintTextFontSize)) return false;
  if ((mask & MASK_HINT_TEXT_VERTICAL_OFFSET) && !reader->GetF32(&part->hintTextVerticalOffset)) {
    return false;
  }
  // Bits above 0x8000 name fields of a later writer; they are not read.
  return true;
}

// Reads the kind part's optional fields, by its frame, within [0, size) of record.
bool ReadImagePart(const unsigned char* record, size_t size, const ObjectRecord::Frame& frame,
                   ImagePart* part) {
  // The flags come from the head, so they are taken even when no optional fields follow.
  part->flags = frame.flags;
  part->mask = frame.mask;
  // The offset counts from the start of the record, its leading size field included; 0 means that
  // there are no optional fields.
  if (frame.optionalOffset == 0) return true;
  // An offset equal to size passes, with an empty reader: that succeeds only if the mask has none
  // of the bits ReadOptional reads.
  if (frame.optionalOffset > size) return false;
  part->hasOptional = true;
  ByteReader optional(record + frame.optionalOffset, size - frame.optionalOffset);
  return ReadOptional(&optional, part);
}

// Path of a media id in the object's note, made before the object is changed.
bool ResolveMediaPath(MediaFileManager* manager, int id, std::unique_ptr<String>* out) {
  std::unique_ptr<String> path(new (std::nothrow) String());
  if (!path || !path->Construct()) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return false;
  }
  // out is set only on success; on failure path frees the unfinished String.
  if (!manager->GetFilePathById(id, path.get())) return false;
  *out = std::move(path);
  return true;
}

}  // namespace

// Runs the same MaskOf as GetBinary, which works the size out again. The object must therefore not
// change between sizing the buffer and filling it.
int ObjectImage::GetBinarySize() const {
  REQUIRE_CONSTRUCTED(-1);
  int64_t optional = 0;
  MaskOf(*imageImpl_, &optional);
  int common = 0, total = 0;
  if (!ObjectRecord::SizeKindRecord(*baseImpl_, kHeadSize + optional, &common, &total)) return -1;
  return total;
}

// Returns the version from WriteKindHead, or 0 when the object is not constructed, the buffer is
// null, or sizing or writing fails. The buffer must hold GetBinarySize() bytes, since its length
// is not passed in.
int ObjectImage::GetBinary(unsigned char* buffer) const {
  REQUIRE_CONSTRUCTED(0);
  LOGD("GetBinary()");
  if (buffer == nullptr) {
    NATIVE_ERROR(E_INVALID_ARG);
    return 0;
  }
  const ObjectImageImpl& impl = *imageImpl_;
  int64_t optional = 0;
  uint32_t mask = MaskOf(impl, &optional);
  int common = 0, total = 0;
  if (!ObjectRecord::SizeKindRecord(*baseImpl_, kHeadSize + optional, &common, &total)) return 0;
  int version = ObjectRecord::WriteKindHead(*baseImpl_, common, buffer, LOG_TAG);
  // Nothing of the image part has been written yet; a result below 1 goes to the caller unchanged.
  if (version < 1) return version;
  // The kind part starts after the 4-byte size and the common record. With a common record of 40
  // bytes, head is 44 and the optional fields start at 44 + 9 = 53.
  size_t head = 4 + static_cast<size_t>(common);
  // The capacity is what is left of the computed total, so writing more than MaskOf counted fails
  // instead of running past the end.
  ByteWriter writer(buffer + head, static_cast<size_t>(total) - head);
  ObjectRecord::Frame frame;
  frame.mask = mask;
  frame.flags = FlagsOf(impl);
  // MaskOf always sets the line border colour bit, so in practice the offset is head + kHeadSize.
  frame.optionalOffset = frame.mask != 0 ? static_cast<uint32_t>(head + kHeadSize) : 0;
  ObjectRecord::WriteFrame(&writer, frame, 1, 2);
  // From here on, the order must match ReadOptional field by field.
  if (mask & MASK_IMAGE_MEDIA_ID) writer.PutI32(impl.imageMediaId);
  if (mask & MASK_CROP_RECT) PutRect(&writer, impl.cropRect);
  if (mask & MASK_LINE_BORDER_COLOR) writer.PutU32(impl.lineBorderColor);
  if (mask & MASK_LINE_BORDER_WIDTH) writer.PutF32(impl.lineBorderWidth);
  if (mask & MASK_BORDER_TYPE) writer.PutU16(static_cast<uint16_t>(impl.borderType));
  if (mask & MASK_HINT_TEXT) writer.PutString(impl.hintText);
  if (mask & MASK_IMAGE_RECT) PutRect(&writer, impl.imageRect);
  if (mask & MASK_IMAGE_REFERENCE_WIDTH) {
    writer.PutU32(static_cast<uint32_t>(impl.imageReferenceWidth));
  }
  if (mask & MASK_BORDER_MEDIA_ID) writer.PutI32(impl.borderMediaId);
  if (mask & MASK_BORDER_RECT) PutRect(&writer, impl.borderRect);
  if (mask & MASK_BORDER_WIDTHS) {
    writer.PutF32(impl.borderLeftWidth);
    writer.PutF32(impl.borderTopWidth);
    writer.PutF32(impl.borderRightWidth);
    writer.PutF32(impl.borderBottomWidth);
  }
  if (mask & MASK_BORDER_REFERENCE_WIDTH) {
    writer.PutU32(static_cast<uint32_t>(impl.borderReferenceWidth));
  }
  if (mask & MASK_HINT_TEXT_COLOR) writer.PutU32(impl.hintTextColor);
  if (mask & MASK_HINT_TEXT_FONT_SIZE) writer.PutF32(impl.hintTextFontSize);
  if (mask & MASK_HINT_TEXT_VERTICAL_OFFSET) writer.PutF32(impl.hintTextVerticalOffset);
  // One check is enough for all the puts above, as a failed one leaves the writer failed. A hint
  // text over 65535 units, which PutString refuses, also ends here.
  if (!writer.Ok()) {
    NATIVE_ERROR(E_OUT_OF_MEMORY);
    return 0;
  }
  return version;
}

namespace {

// The texts and paths a record hands over, made before the object changes.
struct ImageOwned {
  // Each pointer stays null when the record has nothing for it. What CommitImagePart does not
  // release is freed with this struct, which covers the early returns in ApplyBinary.
  std::unique_ptr<String> hint;
  std::unique_ptr<String> imagePath;
  std::unique_ptr<String> borderPath;
};

// Makes the hint text and, attached, resolves the media ids to paths. False with
// 2 recorded when memory runs out, or when a media id cannot be resolved (logged).
bool MakeImageOwned(const ImagePart& part, const ReservedData* context, ImageOwned* owned) {
  // Without optional fields there is nothing to make, and CommitImagePart will not look at owned.
  if (!part.hasOptional) return true;
  if (part.mask & MASK_HINT_TEXT) {
    owned->hint.reset(new (std::nothrow) String());
    // An empty text takes the plain Construct, because data() of an empty vector may be null.
    bool made =
        owned->hint &&
        (part.hintText.empty() ? owned->hint->Construct()
                               : owned->hint->Construct(part.hintText.data(),
                                                        static_cast<int>(part.hintText.size())));
    if (!made) {
      NATIVE_ERROR(E_OUT_OF_MEMORY);
      return false;
    }
  }
  // An id of -1 means no media file, so there is no path to look up, and the commit then clears
  // the path held.
  bool resolveImage = (part.mask & MASK_IMAGE_MEDIA_ID) && part.imageMediaId != -1;
  bool resolveBorder = (part.mask & MASK_BORDER_MEDIA_ID) && part.borderMediaId != -1;
  // Without an attach context the ids cannot be resolved; this still succeeds, with null paths.
  if (context != nullptr && (resolveImage || resolveBorder)) {
    if (context->mediaFileManager == nullptr) {
      LOGE("mediaFileManager == NULL");
      return false;
    }
    if (resolveImage &&
        !ResolveMediaPath(context->mediaFileManager, part.imageMediaId, &owned->imagePath)) {
      return false;
    }
    // If this lookup fails, the image path already made is freed with owned, and the object has
    // not been touched.
    if (resolveBorder &&
        !ResolveMediaPath(context->mediaFileManager, part.borderMediaId, &owned->borderPath)) {
      return false;
    }
  }
  return true;
}

// Puts a whole, parsed kind part into impl; cannot fail.
void CommitImagePart(ObjectImageImpl* impl, const ImagePart& part, MediaFileManager* manager,
                     ImageOwned* owned, float scale) {
  // The flags are set from the record in both directions: a clear bit turns the setting off. For
  // the optional fields a clear mask bit means the object keeps its value.
  impl->hintTextEnabled = (part.flags & FLAG_HINT_TEXT_ENABLED) != 0;
  impl->transparency = (part.flags & FLAG_TRANSPARENCY) != 0;
  impl->flippedHorizontally = (part.flags & FLAG_FLIPPED_HORIZONTALLY) != 0;
  impl->flippedVertically = (part.flags & FLAG_FLIPPED_VERTICALLY) != 0;
  if (part.hasOptional) {
    uint32_t mask = part.mask;
    if (mask & MASK_IMAGE_MEDIA_ID) {
      // The record's picture replaces the one held; a reference held in the note
      // is given back.
      if (manager != nullptr && impl->imageMediaId != -1 &&
          impl->imageMediaId != part.imageMediaId) {
        // Only a different id is released; when the record names the id already held, the object
        // keeps the reference it has.
        manager->Release(impl->imageMediaId);
      }
      // Unattached (or with id -1) there is no path until OnAttach resolves the id.
      impl->imageMediaId = part.imageMediaId;
      impl->DeleteTemporaryImage();
      delete impl->imagePath;
      // Ownership passes to impl; the pointer is null when the id was not resolved.
      impl->imagePath = owned->imagePath.release();
      // Reset first, so that a picture whose info cannot be read has size 0 x 0 and not that of
      // the picture before it.
      impl->imageWidth = 0;
      impl->imageHeight = 0;
      if (impl->imagePath != nullptr) {
        Image::Info info = {0, 0, 0};
        if (Image::GetInfo(impl->imagePath, &info)) {
          impl->imageWidth = info.width;
          impl->imageHeight = info.height;
        }
      }
    }
    if (mask & MASK_CROP_RECT) impl->cropRect = part.cropRect;
    if (mask & MASK_LINE_BORDER_COLOR) impl->lineBorderColor = part.lineBorderColor;
    if (mask & MASK_LINE_BORDER_WIDTH) impl->lineBorderWidth = part.lineBorderWidth;
    if (mask & MASK_BORDER_TYPE) impl->borderType = part.borderType;
    if (mask & MASK_HINT_TEXT) {
      delete impl->hintText;
      // Not null here: MakeImageOwned made a text for this same mask bit or returned false.
      impl->hintText = owned->hint.release();
    }
    if (mask & MASK_IMAGE_RECT) impl->imageRect = part.imageRect;
    if (mask & MASK_IMAGE_REFERENCE_WIDTH) {
      impl->imageReferenceWidth = static_cast<int>(part.imageReferenceWidth);
    }
    if (mask & MASK_BORDER_MEDIA_ID) {
      // Same rule as for the image id: a different id held before is given back, and an equal one
      // is kept.
      if (manager != nullptr && impl->borderMediaId != -1 &&
          impl->borderMediaId != part.borderMediaId) {
        manager->Release(impl->borderMediaId);
      }
      impl->borderMediaId = part.borderMediaId;
      impl->DeleteTemporaryBorder();
      impl->DropBorderBitmap();
      delete impl->borderPath;
      impl->borderPath = owned->borderPath.release();
    }
    if (mask & MASK_BORDER_RECT) impl->borderRect = part.borderRect;
    if (mask & MASK_BORDER_WIDTHS) {
      impl->borderLeftWidth = part.borderWidths[0];
      impl->borderTopWidth = part.borderWidths[1];
      impl->borderRightWidth = part.borderWidths[2];
      impl->borderBottomWidth = part.borderWidths[3];
    }
    if (mask & MASK_BORDER_REFERENCE_WIDTH) {
      impl->borderReferenceWidth = static_cast<int>(part.borderReferenceWidth);
    }
    if (mask & MASK_HINT_TEXT_COLOR) impl->hintTextColor = part.hintTextColor;
    if (mask & MASK_HINT_TEXT_FONT_SIZE) impl->hintTextFontSize = part.hintTextFontSize;
    if (mask & MASK_HINT_TEXT_VERTICAL_OFFSET) {
      impl->hintTextVerticalOffset = part.hintTextVerticalOffset;
    }
    // The scaling acts on impl after the copy, so a value the record left out is scaled as well: a
    // hint font size held at 10 becomes 20 at scale 2. The crop, image and border rects are not
    // scaled.
    if (scale != 1.0f) {
      impl->lineBorderWidth *= scale;
      impl->borderLeftWidth *= scale;
      impl->borderTopWidth *= scale;
      impl->borderRightWidth *= scale;
      impl->borderBottomWidth *= scale;
      impl->hintTextFontSize *= scale;
    }
    // Taken after the scaling, so the base is the size now in use.
    impl->baseHintFontSize = impl->hintTextFontSize;
  }
}

}  // namespace

// Works in three steps: parse the record into locals, make the strings and paths, then commit. A
// failure in the first two leaves the object as it was.
bool ObjectImage::ApplyBinary(unsigned char* record, unsigned int version, int size, float scale,
                              int rotation, int width, int height) {
  REQUIRE_CONSTRUCTED(false);
  LOGD("ApplyBinary()");
  if (record == nullptr || size < 0) {
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  const size_t recordSize = static_cast<size_t>(size);
  ObjectRecord::KindParts parts;
  ObjectRecord::Common common;
  ImagePart part;
  // The image part is read through the frame that ReadKindRecord fills, so the order of the two
  // calls matters.
  if (!ObjectRecord::ReadKindRecord(record, recordSize, version, LOG_TAG, &parts, &common) ||
      !ReadImagePart(record, recordSize, parts.frame, &part)) {
    NATIVE_ERROR(E_INVALID_DATA);
    return false;
  }
  // Everything that can fail is done before the object changes.
  const ReservedData* context = baseImpl_->attachContext;
  ImageOwned owned;
  if (!MakeImageOwned(part, context, &owned)) return false;
  // The last step that can fail, so it has to come before CommitImagePart, which releases media
  // ids and deletes the old texts and cannot be undone.
  if (!ObjectRecord::CommitCommon(baseImpl_, parts, common, LOG_TAG, scale, rotation, width,
                                  height)) {
    return false;
  }
  // Without a context the manager is null, and the commit then replaces ids without releasing the
  // old ones.
  CommitImagePart(imageImpl_, part, context ? context->mediaFileManager : nullptr, &owned, scale);
  // Cleared only after both commits: loading a record does not count as a change to the object.
  imageImpl_->changed = false;
  return true;
}

}  // namespace Zent
