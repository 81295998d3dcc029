#include "LayerRecord.h"

#include <android/log.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <new>
#include <vector>

#include "LayerDocImpl.h"
#include "LayerObjects.h"
#include "RecordFileReader.h"
#include "base/Error.h"
#include "base/File.h"
#include "base/String.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"
#include "content/ObjectBase.h"
#include "content/ObjectList.h"

#define LOG_TAG "Model_LayerDoc"
#include "ContentLog.h"

namespace Zent {

namespace {

enum : uint32_t {
  kFlagLayer = 0x02,
  kMaskTransparency = 0x01,
  kMaskBackgroundColor = 0x02,
  kMaskName = 0x04,
};

constexpr size_t kHeadSize = 16;
constexpr size_t kFrameSize = 7;
// Readers of older page files find no u16 count in the frames, and a u32 child
// count after each container's record.
constexpr unsigned int kVersionFrameCounts = 7;
constexpr int kTypeUnknownContainers = 5;

// A buffer reused for every object record, grown by doubling.
class RecordBuffer {
 public:
  explicit RecordBuffer(size_t initial) : initial_(initial) {}

  // Room for size bytes; false when it cannot be had.
  bool Hold(size_t size) {
    if (data_ && size <= capacity_) return true;
    size_t capacity = capacity_ != 0 ? capacity_ : initial_;
    while (capacity < size) capacity *= 2;
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[capacity]);
    if (!data) return false;
    data_ = std::move(data);
    capacity_ = capacity;
    return true;
  }
  unsigned char* Data() { return data_.get(); }

 private:
  size_t initial_;
  size_t capacity_ = 0;
  std::unique_ptr<unsigned char[]> data_;
};

// ---------------------------------------------------------------------------
// Writing.

class Writer {
 public:
  explicit Writer(File* file) : file_(file), buffer_(LayerRecord::kWriteBufferSize) {}

  unsigned long WriteHead(long start, const LayerDocImpl& impl) {
    uint32_t mask = 0;
    if (impl.transparency != LayerDoc::kDefaultTransparency) mask |= kMaskTransparency;
    if (impl.backgroundColor != LayerDoc::kDefaultBackgroundColor) mask |= kMaskBackgroundColor;
    const String* name = impl.name;
    if (name != nullptr && name->GetPointer() != nullptr) mask |= kMaskName;
    size_t nameLength = (mask & kMaskName) ? static_cast<size_t>(name->GetLength()) : 0;
    if (nameLength > 0xFFFF) return E_INVALID_DATA;
    size_t size = kHeadSize + ((mask & kMaskTransparency) ? 1 : 0) +
                  ((mask & kMaskBackgroundColor) ? 4 : 0) +
                  ((mask & kMaskName) ? 2 + 2 * nameLength : 0);
    std::vector<unsigned char> head;
    if (!Reserve(&head, size + 4)) return E_OUT_OF_MEMORY;
    ByteWriter out(head.data(), head.size());
    out.PutU32(static_cast<uint32_t>(size));
    out.PutU32(static_cast<uint32_t>(start + static_cast<long>(kHeadSize)));
    out.PutU8(1);
    out.PutU8(static_cast<uint8_t>(impl.layerFlag ? kFlagLayer : 0u));
    out.PutU8(1);
    out.PutU8(static_cast<uint8_t>(mask));
    out.PutI32(impl.id);
    if (mask & kMaskTransparency) out.PutU8(impl.transparency);
    if (mask & kMaskBackgroundColor) out.PutU32(impl.backgroundColor);
    if (mask & kMaskName) out.PutString(name);
    int count = impl.objects.GetCount();
    out.PutI32(count);
    LOGD("Number of Object = %d", count);
    if (!out.Ok()) return E_INVALID_DATA;
    return Put(head.data(), head.size());
  }

  // The object's frame and record, then (for a container) its children's. level
  // is the frame's nesting level, 1 for the layer's own objects.
  unsigned long WriteObject(ObjectBase* object, int level) {
    if (object == nullptr) return E_INVALID_DATA;
    int type = object->GetType();
    const ObjectList* children = nullptr;
    int count = 1;
    if (type == ObjectBase::TYPE_CONTAINER) {
      // Readers refuse deeper groups, and with them the whole page.
      if (level > LayerDoc::kMaxContainerDepth) {
        LOGE("__WriteObjectContainer - containers nested deeper than %d",
             LayerDoc::kMaxContainerDepth);
        return E_INVALID_DATA;
      }
      children = LayerObjects::Children(object);
      // A group whose list cannot be had would be written without its members.
      if (children == nullptr) return E_OUT_OF_MEMORY;
      count = children->GetCount();
      if (count > LayerDoc::kMaxContainerChildren) {
        LOGE("__WriteObjectContainer - error object count [%d]", count);
        return E_INVALID_DATA;
      }
    }
    int size = object->GetBinarySize();
    if (size < 0) return E_INVALID_DATA;
    size_t total = kFrameSize + static_cast<size_t>(size);
    if (!buffer_.Hold(total)) return E_OUT_OF_MEMORY;
    unsigned char* at = buffer_.Data();
    at[0] = static_cast<unsigned char>(type);
    ByteWriter::StoreU16(at + 1, static_cast<uint16_t>(count));
    ByteWriter::StoreU32(at + 3, static_cast<uint32_t>(size));
    if (object->GetBinary(at + kFrameSize) < 1) return E_INVALID_DATA;
    unsigned long code = Put(at, total);
    if (code != 0 || children == nullptr) return code;
    // Copied first: a child's own writing may rebuild the container's list.
    for (ObjectBase* child : ListEntries(children)) {
      code = WriteObject(child, level + 1);
      if (code != 0) return code;
    }
    return 0;
  }

 private:
  static bool Reserve(std::vector<unsigned char>* bytes, size_t size) {
    try {
      bytes->resize(size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  unsigned long Put(const unsigned char* bytes, size_t size) {
    if (size == 0) return 0;
    if (file_->Write(bytes, 1, size) != size) return E_INVALID_DATA;
    return 0;
  }

  File* file_;
  RecordBuffer buffer_;
};

// ---------------------------------------------------------------------------
// Reading.

// Objects read but not yet handed to the layer; deleted unless taken.
class StagedObjects {
 public:
  ~StagedObjects() {
    for (ObjectBase* object : objects_) delete object;
  }
  bool Add(ObjectBase* object) {
    try {
      objects_.push_back(object);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  std::vector<ObjectBase*>& Objects() { return objects_; }

 private:
  std::vector<ObjectBase*> objects_;
};

class Reader {
 public:
  Reader(File* file, unsigned int version, float scale, int rotation, int width, int height)
      : in_(file),
        version_(version),
        scale_(scale),
        rotation_(rotation),
        width_(width),
        height_(height),
        buffer_(LayerRecord::kReadBufferSize) {}

  // Takes the file's end, so that no size read from it is trusted past that.
  bool Open() { return in_.Open(); }
  RecordFileReader* In() { return &in_; }

  // One object frame: its type byte and count, then what the type asks for.
  // *object receives the object read, or null when the frame was dropped or
  // skipped. level is the frame's nesting level (1 for the layer's own objects).
  // False (with Code()) when the record is damaged or memory runs out.
  bool ReadFrame(const char* where, int level, ObjectBase** object) {
    *object = nullptr;
    uint8_t type;
    if (!in_.U8(&type)) {
      LOGE("%s - Failed to read the type of object%s.", where, level > 1 ? "c" : "");
      return Fail(E_INVALID_DATA);
    }
    uint32_t count = 0;
    if (!ReadFrameCount(where, &count)) return false;
    if (type < ObjectBase::TYPE_CONTAINER) return ReadPlain(type, rotation_, object);
    if (type == ObjectBase::TYPE_CONTAINER) return ReadContainer(count, level, object);
    return Skip("__SkipDefaultObject", type, count, level);
  }

  unsigned long Code() const { return code_; }

 private:
  bool Fail(unsigned long code) {
    if (code_ == 0) code_ = code;
    return false;
  }

  // The u32 record size; one that reads as negative is damage.
  bool ReadSize(const char* where, uint32_t* size) {
    if (!in_.U32(size) || *size > static_cast<uint32_t>(INT32_MAX)) {
      LOGE("%s - Failed to read the objectSize[%d].", where, static_cast<int>(*size));
      return Fail(E_INVALID_DATA);
    }
    return true;
  }

  bool ReadCount(const char* where, const char* what, uint32_t* count) {
    int32_t value = 0;
    if (!in_.I32(&value) || value < 0) {
      LOGE("%s - Failed to read the %s[%d].", where, what, static_cast<int>(value));
      return Fail(E_INVALID_DATA);
    }
    *count = static_cast<uint32_t>(value);
    return true;
  }

  bool ReadPlain(int type, int rotation, ObjectBase** object) {
    uint32_t size = 0;
    if (!ReadSize("__ReadDefaultObject", &size)) return false;
    // A record past the end of the file is cut short: refused before any buffer
    // is grown for it.
    bool inFile = static_cast<int64_t>(size) <= in_.Remaining();
    if (inFile && !buffer_.Hold(size == 0 ? 1 : size)) return Fail(E_OUT_OF_MEMORY);
    if (!inFile || !in_.Bytes(buffer_.Data(), size)) {
      LOGE("__ReadDefaultObject - Failed to read the buffer of object.");
      return Fail(E_INVALID_DATA);
    }
    // Type 0 names no kind: its record is consumed and dropped.
    if (type == 0) return true;
    ObjectBase* made = LayerObjects::Make(type);
    if (made == nullptr) {
      LOGE("__ReadDefaultObject - ObjectFactory(%d) - Failed", type);
      return true;
    }
    if (!made->ApplyBinary(buffer_.Data(), version_, static_cast<int>(size), scale_, rotation,
                           width_, height_)) {
      LOGE("__ReadDefaultObject - Failed to ApplyBinary ");
      delete made;
      return true;
    }
    *object = made;
    return true;
  }

  // Only frames of containers (and of unknown kinds, which may hold frames) open
  // a further level.
  bool CheckLevel(const char* where, int level) {
    if (level <= LayerDoc::kMaxContainerDepth) return true;
    LOGE("%s - containers nested deeper than %d", where, LayerDoc::kMaxContainerDepth);
    return Fail(E_INVALID_DATA);
  }

  // The u16 count of a frame; 0 in page files that have none.
  bool ReadFrameCount(const char* where, uint32_t* count) {
    *count = 0;
    if (version_ < kVersionFrameCounts) return true;
    uint16_t value;
    if (!in_.U16(&value)) {
      LOGE("%s - Failed to read the objectCount[%d].", where, 0);
      return Fail(E_INVALID_DATA);
    }
    *count = value;
    return true;
  }

  // A container's own record (read without rotation: its rectangle follows its
  // children), then its children, which it takes. A container that cannot take a
  // child, or whose own record is refused, is dropped with the children read.
  bool ReadContainer(uint32_t count, int level, ObjectBase** object) {
    if (!CheckLevel("__ReadObjectContainer", level)) return false;
    ObjectBase* container = nullptr;
    if (!ReadPlain(ObjectBase::TYPE_CONTAINER, 0, &container)) return false;
    std::unique_ptr<ObjectBase> held(container);
    if (version_ < kVersionFrameCounts &&
        !ReadCount("__ReadObjectContainer", "objectCount", &count)) {
      return false;
    }
    bool whole = held != nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      ObjectBase* child = nullptr;
      if (!ReadFrame("__ReadObjectContainer", level + 1, &child)) return false;
      if (child == nullptr) continue;
      if (!whole || !LayerObjects::AppendChild(held.get(), child)) {
        delete child;
        whole = false;
      }
    }
    if (whole) *object = held.release();
    return true;
  }

  // A frame that is not kept, by its type: plain kinds by their size, containers
  // with their children, type 5 with the container records after its own, and
  // other kinds with as many nested frames as their count.
  bool Skip(const char* where, int type, uint32_t count, int level) {
    if (type < ObjectBase::TYPE_CONTAINER) return SkipRecord(where);
    if (type == ObjectBase::TYPE_CONTAINER) return SkipContainer(count, level);
    if (!CheckLevel(where, level) || !SkipRecord(where)) return false;
    if (type == kTypeUnknownContainers) {
      uint32_t containers;
      if (!ReadCount(where, "containerCount", &containers)) return false;
      for (uint32_t i = 0; i < containers; ++i) {
        if (!SkipContainer(count, level + 1)) return false;
      }
      return true;
    }
    return SkipFrames(where, count, level + 1);
  }

  // A container's record and its children; in older page files a u32 count of
  // them follows the record.
  bool SkipContainer(uint32_t count, int level) {
    const char* where = "__SkipObjectContainer";
    if (!CheckLevel(where, level) || !SkipRecord(where)) return false;
    if (version_ < kVersionFrameCounts && !ReadCount(where, "objectCount", &count)) return false;
    return SkipFrames(where, count, level + 1);
  }

  bool SkipFrames(const char* where, uint32_t count, int level) {
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t type;
      if (!in_.U8(&type)) {
        LOGE("%s - Failed to read the type of objectc.", where);
        return Fail(E_INVALID_DATA);
      }
      uint32_t nested = 0;
      if (!ReadFrameCount(where, &nested)) return false;
      if (!Skip(where, type, nested, level)) return false;
    }
    return true;
  }

  bool SkipRecord(const char* where) {
    uint32_t size = 0;
    if (!in_.U32(&size) || static_cast<int64_t>(size) > in_.Remaining()) {
      LOGE("%s - Failed to read the objectSize[%d].", where, static_cast<int>(size));
      return Fail(E_INVALID_DATA);
    }
    if (!in_.Skip(size)) {
      LOGE("%s - fseek(fp, %d, SEEK_CUR) - 1 ", where, static_cast<int>(size));
      return Fail(E_INVALID_DATA);
    }
    return true;
  }

  RecordFileReader in_;
  unsigned int version_;
  float scale_;
  int rotation_;
  int width_;
  int height_;
  unsigned long code_ = 0;
  RecordBuffer buffer_;
};

unsigned long LoadError(const char* message) {
  LOGE("%s", message);
  return E_INVALID_DATA;
}

}  // namespace

unsigned long LayerRecord::Write(File* file, const LayerDocImpl& impl) {
  if (file == nullptr) {
    LOGE("Save - file is NULL.");
    return E_INVALID_DATA;
  }
  long start = file->Tell();
  if (start < 0) {
    LOGE("Save - ftell(fp)");
    return E_INVALID_DATA;
  }
  Writer writer(file);
  unsigned long code = writer.WriteHead(start, impl);
  for (ObjectBase* object : ListEntries(&impl.objects)) {
    if (code != 0) break;
    code = writer.WriteObject(object, 1);
  }
  return code;
}

unsigned long LayerRecord::Read(File* file, unsigned int formatVersion, float scale, int rotation,
                                int width, int height, LayerDocImpl* impl) {
  if (file == nullptr) return LoadError("Load - file is NULL.");
  Reader frames(file, formatVersion, scale, rotation, width, height);
  if (!frames.Open()) return LoadError("Load - file is NULL.");
  RecordFileReader* in = frames.In();
  uint32_t size = 0, offset = 0, flags = 0, mask = 0;
  if (!in->U32(&size)) return LoadError("Load - Failed to read the sizeOfLayer.");
  if (!in->U32(&offset)) return LoadError("Load - Failed to read the offsetOfFlexibleArea.");
  // Groups of any length: their first four bytes carry the value (ObjectRecord.h).
  if (!in->Group(&flags)) return LoadError("Load - Failed to read the offset of flexible.");
  uint8_t maskBytes;
  if (!in->U8(&maskBytes)) return LoadError("Load - Failed to read the fieldCheckFlagSize.");
  if (!in->GroupBytes(maskBytes, &mask)) {
    return LoadError("Load - Failed to read the fieldCheckFlag.");
  }
  int32_t id;
  if (!in->I32(&id)) return LoadError("Load - Failed to read the layerId.");
  uint8_t transparency = LayerDoc::kDefaultTransparency;
  uint32_t backgroundColor = LayerDoc::kDefaultBackgroundColor;
  if ((mask & kMaskTransparency) && !in->U8(&transparency)) {
    return LoadError("Load - Failed to read the transparency.");
  }
  if ((mask & kMaskBackgroundColor) && !in->U32(&backgroundColor)) {
    return LoadError("Load - Failed to read the bgColor.");
  }
  std::unique_ptr<String> name;
  if (mask & kMaskName) {
    uint16_t length;
    if (!in->U16(&length) || length > LayerDoc::kMaxNameLength) {
      return LoadError("Load - Failed to read the length of name.");
    }
    unsigned char bytes[2 * LayerDoc::kMaxNameLength];
    if (!in->Bytes(bytes, 2u * length)) return LoadError("Load - Failed to read the buffer of name.");
    uint16_t units[LayerDoc::kMaxNameLength];
    for (int i = 0; i < length; ++i) units[i] = ByteReader::LoadU16(bytes + 2 * i);
    name.reset(new (std::nothrow) String());
    if (!name) return E_OUT_OF_MEMORY;
    if (!name->Construct(units, length)) {
      LOGE("Load - M->layerName->Construct(buf,%d) - Failed", static_cast<int>(length));
      return LayerRecord::kFailedAndRecorded;
    }
  }
  int32_t count = 0;
  if (!in->I32(&count) || count < 0) {
    LOGE("Load - Failed to read the objectCount[%d].", static_cast<int>(count));
    return E_INVALID_DATA;
  }
  LOGD("Load - numberOfObject = %d", static_cast<int>(count));

  StagedObjects staged;
  for (int32_t i = 0; i < count; ++i) {
    ObjectBase* object = nullptr;
    if (!frames.ReadFrame("Load", 1, &object)) return frames.Code();
    if (object != nullptr && !staged.Add(object)) {
      delete object;
      return E_OUT_OF_MEMORY;
    }
  }

  // The record is whole: the layer takes its values and objects.
  impl->layerFlag = (flags & kFlagLayer) != 0;
  impl->id = id;
  impl->transparency = transparency;
  impl->backgroundColor = backgroundColor;
  if (name) {
    delete impl->name;
    impl->name = name.release();
  }
  std::vector<ObjectBase*>& objects = staged.Objects();
  for (size_t i = 0; i < objects.size(); ++i) {
    ObjectBase* object = objects[i];
    objects[i] = nullptr;
    if (!impl->AppendObject(object)) {
      LOGE("Load - M->objectList.Add(%p) - Failed", static_cast<void*>(object));
      if (!impl->objects.IsContained(object)) delete object;
      return E_OUT_OF_MEMORY;
    }
  }
  return 0;
}

}  // namespace Zent
