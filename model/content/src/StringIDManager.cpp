#include "content/StringIDManager.h"

#include <stddef.h>
#include <stdint.h>

#include <climits>

#include <map>
#include <memory>
#include <new>

#include "base/Error.h"
#include "base/String.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"

namespace Zent {

namespace {

// The record stores a text's length in 16 bits; longer texts keep their first
// 65535 units in the record (no pen name comes near that).
constexpr int kMaxStoredUnits = 0xFFFF;

int StoredUnits(const String* text) {
  int length = text->GetLength();
  if (length < 0) return 0;
  return length > kMaxStoredUnits ? kMaxStoredUnits : length;
}

}  // namespace

class StringIDManagerImpl {
 public:
  ~StringIDManagerImpl() { DeleteTexts(); }

  void DeleteTexts() {
    for (auto& entry : texts) delete entry.second;
    texts.clear();
  }

  // The id whose text equals text, or -1.
  int Find(const String* text) const {
    for (const auto& entry : texts) {
      if (entry.second->CompareTo(text) == 0) return entry.first;
    }
    return -1;
  }

  void Remove(int id) {
    auto found = texts.find(id);
    if (found != texts.end()) {
      delete found->second;
      texts.erase(found);
    }
    counts.erase(id);
  }

  std::map<int, String*> texts;  // owned
  std::map<int, int> counts;
  // 64 bits: a record may name the id INT_MAX, and no id lies past it.
  int64_t nextId = 0;
};

StringIDManager::StringIDManager() : impl_(nullptr) {}

StringIDManager::~StringIDManager() { delete impl_; }

bool StringIDManager::Construct() {
  if (impl_) {
    Error::SetError(E_ALREADY_CONSTRUCTED);
    return false;
  }
  impl_ = new (std::nothrow) StringIDManagerImpl();
  if (!impl_) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

int StringIDManager::Bind(const String* text) {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return -1;
  }
  if (!text || !text->GetPointer()) {
    Error::SetError(E_INVALID_ARG);
    return -1;
  }
  int id = impl_->Find(text);
  if (id >= 0) {
    ++impl_->counts[id];
    return id;
  }
  std::unique_ptr<String> copy(new (std::nothrow) String());
  if (!copy || !copy->Construct(text)) {
    Error::SetError(E_OUT_OF_MEMORY);
    return -1;
  }
  // Never hand out an id that is stored or still held: its count belongs to the
  // strokes that took it.
  while (impl_->nextId <= INT_MAX && (impl_->texts.count(static_cast<int>(impl_->nextId)) ||
                                      impl_->counts.count(static_cast<int>(impl_->nextId)))) {
    ++impl_->nextId;
  }
  if (impl_->nextId > INT_MAX) {
    Error::SetError(E_OUT_OF_RANGE);
    return -1;
  }
  id = static_cast<int>(impl_->nextId);
  try {
    impl_->texts[id] = copy.get();
  } catch (const std::bad_alloc&) {
    Error::SetError(E_OUT_OF_MEMORY);
    return -1;
  }
  copy.release();
  try {
    impl_->counts[id] = 1;
  } catch (const std::bad_alloc&) {
    impl_->Remove(id);
    Error::SetError(E_OUT_OF_MEMORY);
    return -1;
  }
  ++impl_->nextId;
  return id;
}

bool StringIDManager::Bind(int id) {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return false;
  }
  if (id < 0) return false;
  auto found = impl_->counts.find(id);
  if (found == impl_->counts.end()) return false;
  ++found->second;
  return true;
}

String* StringIDManager::GetString(unsigned int id) const {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return nullptr;
  }
  if (id <= static_cast<unsigned int>(INT32_MAX)) {
    auto found = impl_->texts.find(static_cast<int>(id));
    if (found != impl_->texts.end()) return found->second;
  }
  Error::SetError(E_NOT_FOUND);
  return nullptr;
}

int StringIDManager::GetID(const String* text) const {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return -1;
  }
  if (!text) {
    Error::SetError(E_INVALID_ARG);
    return -1;
  }
  int id = impl_->Find(text);
  if (id < 0) Error::SetError(E_NOT_FOUND);
  return id;
}

bool StringIDManager::IsExist(const String* text) const {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return false;
  }
  return text && impl_->Find(text) >= 0;
}

int StringIDManager::Count() const {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return 0;
  }
  return static_cast<int>(impl_->texts.size());
}

bool StringIDManager::Release(int id) {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return false;
  }
  auto found = impl_->counts.find(id);
  if (found == impl_->counts.end()) {
    Error::SetError(E_NOT_FOUND);
    return false;
  }
  // Entries read from a page file sit at 0 while no stroke holds them: only going
  // below 0 means the id was given up more often than taken.
  if (--found->second < 0) impl_->Remove(id);
  return true;
}

bool StringIDManager::Release(const String* text) {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return false;
  }
  if (!text) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  int id = impl_->Find(text);
  if (id < 0) {
    Error::SetError(E_NOT_FOUND);
    return false;
  }
  int& count = impl_->counts[id];
  if (--count <= 0) impl_->Remove(id);
  return true;
}

bool StringIDManager::Clear() {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return false;
  }
  impl_->DeleteTexts();
  return true;
}

int StringIDManager::GetBinarySize() const {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return -1;
  }
  if (impl_->texts.empty()) return 0;
  int size = 2;
  for (const auto& entry : impl_->texts) size += 6 + 2 * StoredUnits(entry.second);
  return size;
}

bool StringIDManager::GetBinary(char* buffer) const {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return false;
  }
  if (!buffer) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  int size = GetBinarySize();
  ByteWriter writer(reinterpret_cast<unsigned char*>(buffer),
                    static_cast<size_t>(size < 2 ? 2 : size));
  writer.PutU16(static_cast<uint16_t>(impl_->texts.size()));
  for (const auto& entry : impl_->texts) {
    int units = StoredUnits(entry.second);
    writer.PutI32(entry.first);
    writer.PutU16(static_cast<uint16_t>(units));
    writer.PutUnits(entry.second->GetPointer(), static_cast<size_t>(units));
  }
  return writer.Ok();
}

bool StringIDManager::ApplyBinary(char* buffer) {
  // The page reader hands over exactly the bytes of the field: no bound of ours.
  return ApplyBinary(buffer, SIZE_MAX);
}

bool StringIDManager::ApplyBinary(const char* buffer, size_t size) {
  if (!impl_) {
    Error::SetError(E_INVALID_STATE);
    return false;
  }
  if (!buffer) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // The entries are read whole before the table changes, so a damaged record
  // leaves it as it was.
  ByteReader reader(reinterpret_cast<const unsigned char*>(buffer), size);
  uint16_t count = 0;
  if (!reader.GetU16(&count)) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  std::map<int, std::unique_ptr<String>> read;
  int largestId = -1;
  try {
    for (uint16_t i = 0; i < count; ++i) {
      int32_t id = 0;
      uint16_t length = 0;
      if (!reader.GetI32(&id) || !reader.GetU16(&length) || id < 0 ||
          reader.Remaining() < 2 * static_cast<size_t>(length)) {
        Error::SetError(E_INVALID_DATA);
        return false;
      }
      if (id > largestId) largestId = id;
      if (length == 0) continue;
      std::unique_ptr<uint16_t[]> units(new (std::nothrow) uint16_t[length + 1]);
      std::unique_ptr<String> text(new (std::nothrow) String());
      if (!units || !text) {
        Error::SetError(E_OUT_OF_MEMORY);
        return false;
      }
      reader.GetUnits(units.get(), length);
      units[length] = 0;
      if (!text->Construct(units.get(), length)) {
        Error::SetError(E_OUT_OF_MEMORY);
        return false;
      }
      read[id] = std::move(text);  // a record naming one id twice keeps the later text
    }
    for (const auto& entry : read) impl_->counts.emplace(entry.first, 0);
  } catch (const std::bad_alloc&) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  impl_->DeleteTexts();
  for (auto& entry : read)
    impl_->texts.emplace_hint(impl_->texts.end(), entry.first, entry.second.release());
  // The largest id, not the last: a record whose ids do not ascend must never
  // lead a new text to an id that is stored already.
  if (count != 0) impl_->nextId = static_cast<int64_t>(largestId) + 1;
  return true;
}

}  // namespace Zent
