/*
 * Stores ints, Strings, String arrays and byte arrays under text keys, and turns the whole set
 * into a byte record and back. Bundle's methods check the state and the arguments, convert the key
 * with KeyOf and then work on BundleImpl, which owns deep copies of the values in one map per
 * kind, so one key can exist in several kinds at once. BinarySize, Write and RecordWalk describe
 * the same layout and must change together. Reading a record walks it twice, first to check it and
 * then to put its entries.
 */
#include "base/Bundle.h"

#include <limits.h>
#include <string.h>

#include <map>
#include <new>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/String.h"

namespace Zent {

namespace {

// Key text: the UTF-8 bytes of the key. std::string orders by unsigned bytes with a
// prefix first, which is the order of the record and of Copy.
using KeyText = std::string;

// A plain holder without a destructor: copying it copies the pointer, so exactly one holder may be
// passed to BundleImpl::Free.
struct StringArray {
  String* elements = nullptr;  // new String[count], or null for an entry without array
  int count = 0;
};

// Follows the same ownership rule as StringArray. A null pointer goes with count 0.
struct ByteArray {
  unsigned char* bytes = nullptr;
  int count = 0;
};

// The first byte of a record holds one bit for each kind that has entries, and a kind without
// entries has no section at all. Flags 0x05 mean a section of Strings followed by one of String
// arrays.
enum : uint8_t {
  kFlagStrings = 0x01,
  kFlagInts = 0x02,
  kFlagStringArrays = 0x04,
  kFlagByteArrays = 0x08,
};

// Written in place of a String's length to stand for a null value. The reader takes any length
// with the top bit set as null, so real lengths must stay below 0x8000.
constexpr uint16_t kNullString = 0xFFFF;

// Reads the key's UTF-8 form. 7 for a null key, 6 for an unconstructed one.
bool KeyOf(const String* key, KeyText* out) {
  if (!key) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  int size = key->GetUTF8Size();
  if (size <= 0) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  std::vector<char> buf(static_cast<size_t>(size));
  if (!key->GetUTF8(buf.data(), size)) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  // The assignment stops at the first 0 byte, so the terminator does not become part of the key
  // text.
  out->assign(buf.data());
  return true;
}

// Copies a constructed String, units and all; null (with the code) on failure.
String* CopyOf(const String* s) {
  String* copy = new (std::nothrow) String();
  if (!copy) {
    Error::SetError(E_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!copy->Construct(s)) {
    delete copy;
    return nullptr;
  }
  return copy;
}

// A null String pointer counts as unconstructed too, so callers that allow null must test for it
// first.
bool Constructed(const String* s) { return s && s->GetPointer() != nullptr; }

// Exactly these units (0 units included): the record's form of a String.
bool SetUnits(String* s, const uint16_t* units, int n) {
  // Units that contain a 0 take the second path, where Construct only gets a size and each unit is
  // inserted at its own index: 65, 0, 66 go in at 0, 1 and 2. With n = 0 nothing is scanned and
  // the first path is used, so units may then be null.
  bool hasZero = false;
  for (int i = 0; i < n && !hasZero; ++i) hasZero = units[i] == 0;
  if (!hasZero) return s->Construct(units, n);
  if (!s->Construct(n)) return false;
  for (int i = 0; i < n; ++i) {
    if (!s->Insert(units[i], i)) return false;
  }
  return true;
}

// ---- little-endian writer and bounded reader

class Writer {
 public:
  // Writes without any bounds check, so p must have room for everything that
  // BundleImpl::BinarySize counts.
  explicit Writer(unsigned char* p) : p_(p) {}
  void U8(uint8_t v) { *p_++ = v; }
  void U16(uint16_t v) {
    *p_++ = static_cast<unsigned char>(v);
    *p_++ = static_cast<unsigned char>(v >> 8);
  }
  void I32(int32_t v) {
    // Shifting the unsigned form gives the same bytes for negative values: -2 is written as FE FF
    // FF FF.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) *p_++ = static_cast<unsigned char>(u >> (8 * i));
  }
  void Bytes(const void* data, size_t n) {
    // An array without bytes has a null pointer, which memcpy must not be given even for a length
    // of 0.
    if (n) memcpy(p_, data, n);
    p_ += n;
  }
  // The length counts the closing 0 byte: the key "ab" becomes 03 00 61 62 00.
  void Key(const KeyText& key) {
    U16(static_cast<uint16_t>(key.size() + 1));
    Bytes(key.data(), key.size());
    U8(0);
  }
  // The length is in 16-bit units, not bytes, and no terminator follows: "Hi" becomes 02 00 48 00
  // 69 00.
  void Units(const String* s) {
    int n = s->GetLength();
    U16(static_cast<uint16_t>(n));
    const uint16_t* u = s->GetPointer();
    for (int i = 0; i < n; ++i) U16(u[i]);
  }

 private:
  unsigned char* p_;
};

class Reader {
 public:
  // Each read first checks that enough bytes are left. A failed read moves nothing and leaves the
  // output as it was.
  Reader(const unsigned char* p, size_t size) : p_(p), left_(size) {}
  bool U8(uint8_t* v) {
    if (left_ < 1) return false;
    *v = *p_++;
    --left_;
    return true;
  }
  bool U16(uint16_t* v) {
    if (left_ < 2) return false;
    *v = static_cast<uint16_t>(p_[0] | p_[1] << 8);
    p_ += 2;
    left_ -= 2;
    return true;
  }
  bool I32(int32_t* v) {
    if (left_ < 4) return false;
    uint32_t u = 0;
    // The cast comes before the shift so that a high byte moved up by 24 bits cannot overflow a
    // signed int.
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p_[i]) << (8 * i);
    *v = static_cast<int32_t>(u);
    p_ += 4;
    left_ -= 4;
    return true;
  }
  // Hands out a pointer into the record itself, not a copy, so it is valid only as long as the
  // record's buffer.
  bool Skip(size_t n, const unsigned char** at) {
    if (left_ < n) return false;
    *at = p_;
    p_ += n;
    left_ -= n;
    return true;
  }
  size_t left() const { return left_; }

 private:
  const unsigned char* p_;
  size_t left_;
};

}  // namespace

// Owns what its maps point to. A null String is a valid value in strings, and an array entry may
// have no elements; the key is present in both cases.
class BundleImpl {
 public:
  std::map<KeyText, int> ints;
  std::map<KeyText, String*> strings;
  std::map<KeyText, StringArray> stringArrays;
  std::map<KeyText, ByteArray> byteArrays;

  ~BundleImpl() { RemoveAll(); }

  static void Free(String* s) { delete s; }
  // Clearing the fields makes a second Free of the same holder harmless.
  static void Free(StringArray& a) {
    delete[] a.elements;
    a.elements = nullptr;
    a.count = 0;
  }
  static void Free(ByteArray& b) {
    delete[] b.bytes;
    b.bytes = nullptr;
    b.count = 0;
  }

  // Copies of count (above 0) constructed Strings, or of count bytes; false with the
  // code when memory runs out or a String does not copy.
  static bool CopyArray(const String* from, int count, StringArray* out) {
    out->elements = new (std::nothrow) String[count];
    if (!out->elements) {
      Error::SetError(E_OUT_OF_MEMORY);
      return false;
    }
    out->count = count;
    for (int i = 0; i < count; ++i) {
      if (!out->elements[i].Construct(&from[i])) {
        // Also releases the elements that were already copied, so a failed call leaves out empty.
        Free(*out);
        return false;
      }
    }
    return true;
  }
  static bool CopyArray(const unsigned char* from, int count, ByteArray* out) {
    out->bytes = new (std::nothrow) unsigned char[count];
    if (!out->bytes) {
      Error::SetError(E_OUT_OF_MEMORY);
      return false;
    }
    memcpy(out->bytes, from, static_cast<size_t>(count));
    out->count = count;
    return true;
  }

  // Frees and drops the key's value, when the map has the key.
  template <typename Map>
  static void Erase(Map& map, const KeyText& key) {
    auto it = map.find(key);
    if (it != map.end()) {
      // The map holds bare pointers, so erasing the entry alone would leak the value.
      Free(it->second);
      map.erase(it);
    }
  }

  // Leaves the maps empty but usable, so this serves both the destructor and Bundle::RemoveAll.
  void RemoveAll() {
    for (auto& [k, v] : strings) Free(v);
    for (auto& [k, v] : stringArrays) Free(v);
    for (auto& [k, v] : byteArrays) Free(v);
    ints.clear();
    strings.clear();
    stringArrays.clear();
    byteArrays.clear();
  }

  // A new key may not push a kind beyond what a section can count.
  template <typename Map>
  static bool Room(const Map& map, const KeyText& key) {
    // A key that is already present passes even when the map is full, because a put then replaces
    // its value without adding an entry.
    if (key.size() > static_cast<size_t>(Bundle::kMaxKeyBytes) ||
        (map.size() >= static_cast<size_t>(Bundle::kMaxEntriesPerKind) && !map.count(key))) {
      Error::SetError(E_INVALID_ARG);
      return false;
    }
    return true;
  }

  bool PutInt(const KeyText& key, int value) {
    if (!Room(ints, key)) return false;
    ints[key] = value;
    return true;
  }

  // Takes ownership of value (may be null): it replaces, and frees, what the key
  // held, or is freed itself when the map has no room for the key.
  template <typename Map>
  static bool PutOwned(Map& map, const KeyText& key, typename Map::mapped_type value) {
    // Callers may have tested the room already to avoid a useless copy. The test here is the one
    // that covers every owned put, including those from a record.
    if (!Room(map, key)) {
      Free(value);
      return false;
    }
    auto it = map.find(key);
    if (it != map.end()) {
      // value must not be the pointer the key already holds, as that would be freed here and then
      // stored again.
      Free(it->second);
      it->second = value;
    } else {
      map.emplace(key, value);
    }
    return true;
  }

  bool PutString(const KeyText& key, String* value) { return PutOwned(strings, key, value); }
  bool PutStringArray(const KeyText& key, StringArray value) {
    return PutOwned(stringArrays, key, value);
  }
  bool PutByteArray(const KeyText& key, ByteArray value) {
    return PutOwned(byteArrays, key, value);
  }

  // Counts exactly the bytes that Write produces. One int under the key "ab" takes 1 for the
  // flags, 2 for the entry count, 5 for the key and 4 for the value, 12 in all. An empty bundle
  // takes 0 bytes, not even a flags byte.
  long long BinarySize() const {
    if (ints.empty() && strings.empty() && stringArrays.empty() && byteArrays.empty()) return 0;
    // Summed in 64 bits so that the callers can compare the total with INT_MAX before narrowing
    // it.
    long long size = 1;
    auto keySize = [](const KeyText& k) { return 2 + static_cast<long long>(k.size()) + 1; };
    if (!strings.empty()) {
      size += 2;
      // A null String costs only its two-byte marker.
      for (auto& [k, v] : strings) size += keySize(k) + 2 + (v ? 2LL * v->GetLength() : 0);
    }
    if (!ints.empty()) {
      size += 2;
      for (auto& [k, v] : ints) size += keySize(k) + 4;
    }
    if (!stringArrays.empty()) {
      size += 2;
      for (auto& [k, v] : stringArrays) {
        size += keySize(k) + 2;
        for (int i = 0; i < v.count; ++i) size += 2 + 2LL * v.elements[i].GetLength();
      }
    }
    if (!byteArrays.empty()) {
      size += 2;
      for (auto& [k, v] : byteArrays) size += keySize(k) + 2 + v.count;
    }
    return size;
  }

  // buffer must have at least BinarySize() bytes. The maps are sorted by key, so equal contents
  // give equal records whatever the order of the puts.
  void Write(unsigned char* buffer) const {
    Writer w(buffer);
    uint8_t flags = (strings.empty() ? 0 : kFlagStrings) | (ints.empty() ? 0 : kFlagInts) |
                    (stringArrays.empty() ? 0 : kFlagStringArrays) |
                    (byteArrays.empty() ? 0 : kFlagByteArrays);
    w.U8(flags);
    if (!strings.empty()) {
      w.U16(static_cast<uint16_t>(strings.size()));
      for (auto& [k, v] : strings) {
        w.Key(k);
        if (v) {
          w.Units(v);
        } else {
          w.U16(kNullString);
        }
      }
    }
    if (!ints.empty()) {
      w.U16(static_cast<uint16_t>(ints.size()));
      for (auto& [k, v] : ints) {
        w.Key(k);
        w.I32(v);
      }
    }
    if (!stringArrays.empty()) {
      w.U16(static_cast<uint16_t>(stringArrays.size()));
      for (auto& [k, v] : stringArrays) {
        w.Key(k);
        w.U16(static_cast<uint16_t>(v.count));
        // Elements have no null form, unlike the values in strings; each is written with its own
        // length.
        for (int i = 0; i < v.count; ++i) w.Units(&v.elements[i]);
      }
    }
    if (!byteArrays.empty()) {
      w.U16(static_cast<uint16_t>(byteArrays.size()));
      for (auto& [k, v] : byteArrays) {
        w.Key(k);
        w.U16(static_cast<uint16_t>(v.count));
        w.Bytes(v.bytes, static_cast<size_t>(v.count));
      }
    }
  }
};

namespace {

// Walks a record inside its bytes. Without a bundle it only checks that every count
// stays inside them; with one it puts the entries.
class RecordWalk {
 public:
  // Reading moves the reader forward, so one object serves one Run and a second pass needs a new
  // object.
  RecordWalk(const unsigned char* buffer, size_t size) : r_(buffer, size), size_(size) {}

  // The record's length, or -1 when it runs past its bytes or (when applying) an
  // entry cannot be put (the code is then recorded).
  long long Run(BundleImpl* into) {
    uint8_t flags;
    if (!r_.U8(&flags)) return Damaged();
    // The sections carry no tag of their own, so this order must match the order in which Write
    // emits them.
    static const uint8_t kOrder[] = {kFlagStrings, kFlagInts, kFlagStringArrays, kFlagByteArrays};
    for (uint8_t kind : kOrder) {
      // Flag bits outside the four kinds are never looked at.
      if (!(flags & kind)) continue;
      uint16_t count;
      if (!r_.U16(&count)) return Damaged();
      for (int i = 0; i < count; ++i) {
        KeyText key;
        if (!ReadKey(&key)) return -1;
        if (!Entry(kind, into, key)) return -1;
      }
    }
    // Counts only the bytes read, so data may follow the record in the same buffer.
    return static_cast<long long>(size_ - r_.left());
  }

 private:
  long long Damaged() {
    Error::SetError(E_INVALID_DATA);
    return -1;
  }
  bool Bad() {
    Error::SetError(E_INVALID_DATA);
    return false;
  }

  // Also while only checking: a key the bundle could not hold (no 0 byte within
  // its keyLen bytes, or grown past the key limit by its UTF-8 form) makes the
  // record unreadable before anything is put.
  bool ReadKey(KeyText* key) {
    uint16_t keyLen;
    const unsigned char* bytes;
    // keyLen is checked against the bytes left before any of them is looked at, so the strnlen
    // below stays inside the record.
    if (!r_.U16(&keyLen) || !r_.Skip(keyLen, &bytes)) return Bad();
    // The key as a String, then its UTF-8 form, so the map holds what a put with
    // that String would hold.
    std::string raw(reinterpret_cast<const char*>(bytes),
                    strnlen(reinterpret_cast<const char*>(bytes), keyLen));
    String s;
    if (!s.Construct(raw.c_str())) return false;  // out of memory: its code stands
    if (!KeyOf(&s, key) || key->size() > static_cast<size_t>(Bundle::kMaxKeyBytes)) return Bad();
    return true;
  }

  // Reads n units of a String value or element; *units stays null for n = 0.
  bool ReadUnits(uint16_t n, std::vector<uint16_t>* units) {
    const unsigned char* at;
    // The bounds are checked also when units is null, which is how the checking pass steps over
    // the text.
    if (!r_.Skip(2 * static_cast<size_t>(n), &at)) return false;
    if (units) {
      units->resize(n);
      for (int i = 0; i < n; ++i)
        (*units)[i] = static_cast<uint16_t>(at[2 * i] | at[2 * i + 1] << 8);
    }
    return true;
  }

  bool Entry(uint8_t kind, BundleImpl* into, const KeyText& key) {
    std::vector<uint16_t> units;
    // While only checking, keep is null and the units are skipped without being stored.
    std::vector<uint16_t>* keep = into ? &units : nullptr;
    switch (kind) {
      case kFlagStrings: {
        uint16_t n;
        if (!r_.U16(&n)) return Bad();
        // Any length from 0x8000 up means null, not just the 0xFFFF that Write uses, and no units
        // follow it.
        if (n & 0x8000) return !into || into->PutString(key, nullptr);
        if (!ReadUnits(n, keep)) return Bad();
        if (!into) return true;
        String* s = new (std::nothrow) String();
        if (!s) {
          Error::SetError(E_OUT_OF_MEMORY);
          return false;
        }
        if (!SetUnits(s, units.data(), n)) {
          delete s;
          return false;
        }
        // PutString takes over s even when it fails, so s must not be deleted here.
        return into->PutString(key, s);
      }
      case kFlagInts: {
        int32_t v;
        if (!r_.I32(&v)) return Bad();
        return !into || into->PutInt(key, v);
      }
      case kFlagStringArrays: {
        uint16_t count;
        if (!r_.U16(&count)) return Bad();
        StringArray array;
        // Memory is taken only when applying. A count of 0 leaves elements null, which makes an
        // entry without an array.
        if (into && count > 0) {
          array.elements = new (std::nothrow) String[count];
          if (!array.elements) {
            Error::SetError(E_OUT_OF_MEMORY);
            return false;
          }
          array.count = count;
        }
        for (int i = 0; i < count; ++i) {
          uint16_t n;
          if (!r_.U16(&n) || !ReadUnits(n, keep)) {
            // While checking, the array is still empty and this does nothing. While applying, it
            // drops the elements read so far.
            BundleImpl::Free(array);
            return Bad();
          }
          if (into && !SetUnits(&array.elements[i], units.data(), n)) {
            BundleImpl::Free(array);
            return false;
          }
        }
        return !into || into->PutStringArray(key, array);
      }
      // Byte arrays are the one kind left, as Run passes only the four values of kOrder.
      default: {
        uint16_t count;
        const unsigned char* bytes;
        if (!r_.U16(&count) || !r_.Skip(count, &bytes)) return Bad();
        if (!into) return true;
        ByteArray array;
        // CopyArray expects a count above 0, so an empty array is put as null with count 0.
        if (count > 0 && !BundleImpl::CopyArray(bytes, count, &array)) return false;
        return into->PutByteArray(key, array);
      }
    }
  }

  Reader r_;
  size_t size_;
};

}  // namespace

// Returns result from the method that uses it, with E_INVALID_DATA recorded. It must stand before
// anything that reads impl_.
#define REQUIRE_CONSTRUCTED(result)    \
  do {                                 \
    if (!impl_) {                      \
      Error::SetError(E_INVALID_DATA); \
      return result;                   \
    }                                  \
  } while (0)

// Declares text in the surrounding scope, so the rest of the method can use it. For that reason it
// cannot be the unbraced body of an if.
#define REQUIRE_KEY(key, text, result)     \
  KeyText text;                            \
  do {                                     \
    if (!KeyOf(key, &text)) return result; \
  } while (0)

Bundle::Bundle() : impl_(nullptr) {}

Bundle::~Bundle() { delete impl_; }

// Must succeed before the bundle can hold anything. A second call fails and leaves the present
// contents alone.
bool Bundle::Construct() {
  if (impl_) {
    Error::SetError(E_ALREADY_CONSTRUCTED);
    return false;
  }
  impl_ = new (std::nothrow) BundleImpl();
  if (!impl_) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool Bundle::PutInt(const String* key, int value) {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_KEY(key, text, false);
  return impl_->PutInt(text, value);
}

bool Bundle::PutString(const String* key, const String* value) {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_KEY(key, text, false);
  // A null value is stored as an entry of its own: HasExtraDataString is then true while GetString
  // returns null.
  if (!value) return impl_->PutString(text, nullptr);
  if (!Constructed(value)) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  if (value->GetLength() > kMaxStringUnits) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // Tested before the copy is made, so that a full map or an overlong key costs no allocation.
  if (!BundleImpl::Room(impl_->strings, text)) return false;
  String* copy = CopyOf(value);
  if (!copy) return false;
  return impl_->PutString(text, copy);
}

bool Bundle::PutStringArray(const String* key, const String* strings, int count) {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_KEY(key, text, false);
  StringArray array;
  // Null strings or a count of 0 or less is not an error: it stores an entry without an array,
  // replacing what the key held.
  if (strings && count > 0) {
    if (count > kMaxArrayCount) {
      Error::SetError(E_INVALID_ARG);
      return false;
    }
    // All elements are checked before any is copied, so a bad one leaves the old value of the key
    // in place.
    for (int i = 0; i < count; ++i) {
      if (!Constructed(&strings[i])) {
        Error::SetError(E_INVALID_DATA);
        return false;
      }
      if (strings[i].GetLength() > kMaxStringUnits) {
        Error::SetError(E_INVALID_ARG);
        return false;
      }
    }
    if (!BundleImpl::Room(impl_->stringArrays, text)) return false;
    if (!BundleImpl::CopyArray(strings, count, &array)) return false;
  }
  return impl_->PutStringArray(text, array);
}

bool Bundle::PutByteArray(const String* key, const unsigned char* bytes, int count) {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_KEY(key, text, false);
  ByteArray array;
  // As with String arrays, null bytes or a count of 0 or less stores an empty entry under the key.
  if (bytes && count > 0) {
    if (count > kMaxArrayCount) {
      Error::SetError(E_INVALID_ARG);
      return false;
    }
    if (!BundleImpl::Room(impl_->byteArrays, text)) return false;
    if (!BundleImpl::CopyArray(bytes, count, &array)) return false;
  }
  return impl_->PutByteArray(text, array);
}

namespace {
// Returns a pointer to the value inside the map, or null with E_NOT_FOUND. This lets callers tell
// a missing key from a stored null, and the pointer holds until that entry is removed.
template <typename Map>
const typename Map::mapped_type* Lookup(const Map& map, const KeyText& key) {
  auto it = map.find(key);
  if (it == map.end()) {
    Error::SetError(E_NOT_FOUND);
    return nullptr;
  }
  return &it->second;
}
}  // namespace

int Bundle::GetInt(const String* key) const {
  REQUIRE_CONSTRUCTED(0);
  REQUIRE_KEY(key, text, 0);
  const int* v = Lookup(impl_->ints, text);
  // A stored 0 and a missing key both return 0; only the missing key records E_NOT_FOUND.
  return v ? *v : 0;
}

const String* Bundle::GetString(const String* key) const {
  REQUIRE_CONSTRUCTED(nullptr);
  REQUIRE_KEY(key, text, nullptr);
  String* const* v = Lookup(impl_->strings, text);
  // The String still belongs to the bundle and is valid until the key's value is replaced or
  // removed or the bundle is destroyed. Null without a new error code means that null itself was
  // stored.
  return v ? *v : nullptr;
}

const String* Bundle::GetStringArray(const String* key) const {
  REQUIRE_CONSTRUCTED(nullptr);
  REQUIRE_KEY(key, text, nullptr);
  const StringArray* v = Lookup(impl_->stringArrays, text);
  // Lends the bundle's own array, whose length comes from GetStringArrayCount with the same key.
  return v ? v->elements : nullptr;
}

int Bundle::GetStringArrayCount(const String* key) const {
  REQUIRE_CONSTRUCTED(0);
  REQUIRE_KEY(key, text, 0);
  const StringArray* v = Lookup(impl_->stringArrays, text);
  return v ? v->count : 0;
}

const unsigned char* Bundle::GetByteArray(const String* key) const {
  REQUIRE_CONSTRUCTED(nullptr);
  REQUIRE_KEY(key, text, nullptr);
  const ByteArray* v = Lookup(impl_->byteArrays, text);
  // Lent on the same terms as a String array, with GetByteArrayCount giving the length.
  return v ? v->bytes : nullptr;
}

int Bundle::GetByteArrayCount(const String* key) const {
  REQUIRE_CONSTRUCTED(0);
  REQUIRE_KEY(key, text, 0);
  const ByteArray* v = Lookup(impl_->byteArrays, text);
  return v ? v->count : 0;
}

// Unlike GetInt, this records no E_NOT_FOUND when the key is absent.
bool Bundle::HasExtraDataInt(const String* key) const {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_KEY(key, text, false);
  return impl_->ints.count(text) != 0;
}

bool Bundle::HasExtraDataString(const String* key) const {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_KEY(key, text, false);
  return impl_->strings.count(text) != 0;
}

bool Bundle::HasExtraDataStringArray(const String* key) const {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_KEY(key, text, false);
  return impl_->stringArrays.count(text) != 0;
}

bool Bundle::HasExtraDataByteArray(const String* key) const {
  REQUIRE_CONSTRUCTED(false);
  REQUIRE_KEY(key, text, false);
  return impl_->byteArrays.count(text) != 0;
}

// Remove... succeeds for a null key; an unconstructed key has no UTF-8 form (6).
#define REMOVE_KEY(key, text) \
  REQUIRE_CONSTRUCTED(false); \
  if (!key) return true;      \
  KeyText text;               \
  if (!KeyOf(key, &text)) return false;

// Removing a key that is not there succeeds as well.
bool Bundle::RemoveInt(const String* key) {
  REMOVE_KEY(key, text);
  impl_->ints.erase(text);
  return true;
}

bool Bundle::RemoveString(const String* key) {
  REMOVE_KEY(key, text);
  BundleImpl::Erase(impl_->strings, text);
  return true;
}

bool Bundle::RemoveStringArray(const String* key) {
  REMOVE_KEY(key, text);
  BundleImpl::Erase(impl_->stringArrays, text);
  return true;
}

bool Bundle::RemoveByteArray(const String* key) {
  REMOVE_KEY(key, text);
  BundleImpl::Erase(impl_->byteArrays, text);
  return true;
}

bool Bundle::RemoveAll() {
  REQUIRE_CONSTRUCTED(false);
  impl_->RemoveAll();
  return true;
}

// Counts entries over all four kinds, so a key used for both an int and a String counts twice.
int Bundle::GetSize() const {
  REQUIRE_CONSTRUCTED(-1);
  return static_cast<int>(impl_->ints.size() + impl_->strings.size() + impl_->stringArrays.size() +
                          impl_->byteArrays.size());
}

bool Bundle::IsEmpty() const {
  // An unconstructed bundle counts as empty here, and no error is recorded.
  if (!impl_) return true;
  return impl_->ints.empty() && impl_->strings.empty() && impl_->stringArrays.empty() &&
         impl_->byteArrays.empty();
}

bool Bundle::Copy(Bundle* destination) const {
  REQUIRE_CONSTRUCTED(false);
  if (!destination) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // Without this test, the RemoveAll below would empty the source before it is read.
  if (destination == this) return true;
  // Also fails when the destination has not been constructed, so destination->impl_ is not null
  // from here on.
  if (!destination->RemoveAll()) return false;
  BundleImpl* to = destination->impl_;
  for (auto& [k, v] : impl_->strings) {
    String* copy = nullptr;
    if (v && !(copy = CopyOf(v))) return false;
    if (!to->PutString(k, copy)) return false;
  }
  for (auto& [k, v] : impl_->ints) {
    if (!to->PutInt(k, v)) return false;
  }
  for (auto& [k, v] : impl_->stringArrays) {
    // Entries without elements are left out, so the destination can end up with fewer entries than
    // the source.
    if (v.count <= 0) continue;
    StringArray array;
    if (!BundleImpl::CopyArray(v.elements, v.count, &array)) return false;
    if (!to->PutStringArray(k, array)) return false;
  }
  for (auto& [k, v] : impl_->byteArrays) {
    if (v.count <= 0) continue;
    ByteArray array;
    if (!BundleImpl::CopyArray(v.bytes, v.count, &array)) return false;
    if (!to->PutByteArray(k, array)) return false;
  }
  return true;
}

// An empty bundle gives 0, and a record too long for an int gives -1 with E_INVALID_DATA.
int Bundle::GetBinarySize() const {
  REQUIRE_CONSTRUCTED(0);
  long long size = impl_->BinarySize();
  if (size > INT_MAX) {
    Error::SetError(E_INVALID_DATA);
    return -1;
  }
  return static_cast<int>(size);
}

bool Bundle::GetBinary(unsigned char* buffer) const {
  REQUIRE_CONSTRUCTED(false);
  long long size = impl_->BinarySize();
  // An empty bundle has nothing to write, so buffer is neither checked nor touched and may be
  // null.
  if (size == 0) return true;
  if (size > INT_MAX) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  if (!buffer) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  impl_->Write(buffer);
  return true;
}

// Merges the record into the bundle: an entry replaces the value of the same kind under its key,
// and the other contents stay.
bool Bundle::ApplyBinary(const unsigned char* buffer, int size, int* usedBytes) {
  REQUIRE_CONSTRUCTED(false);
  if (size < 0) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  if (size == 0) {
    if (usedBytes) *usedBytes = 0;
    return true;
  }
  if (!buffer) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // Check the whole record first, so a damaged one changes nothing.
  long long length = RecordWalk(buffer, static_cast<size_t>(size)).Run(nullptr);
  if (length < 0) return false;
  // This pass can still fail when memory runs out or a map is full. Entries put before that point
  // remain, and usedBytes is not written.
  if (RecordWalk(buffer, static_cast<size_t>(size)).Run(impl_) < 0) return false;
  // This can be less than size when other data follows the record, and tells the caller where that
  // data begins.
  if (usedBytes) *usedBytes = static_cast<int>(length);
  return true;
}

}  // namespace Zent
