// Bundle: typed key/value store with String keys and four value kinds - int,
// String, String array and byte array - each kind in its own key space, so one key
// may hold a value of every kind at once. Values are copied in and owned by the
// bundle; Get... returns pointers into its own copies, valid until the entry is
// replaced or removed, the bundle is emptied, or destroyed.
//
// Keys compare by the bytes of their UTF-8 form (String::GetUTF8), case-sensitive,
// ordered by unsigned byte comparison (a prefix first): the order of Copy and of the
// record. An empty key is valid.
//
// Errors: every operation but IsEmpty on an unconstructed bundle records 6 and
// fails; a null key records 7 (the Remove... family then succeeds); an
// unconstructed key String records 6; an absent key makes Get... record 9
// (E_NOT_FOUND). Bundle never logs.
//
// The Bundle record (little-endian, unaligned, no length of its own; an empty
// bundle has no record):
//   u8 flags: bit 0 String section, bit 1 int, bit 2 String array, bit 3 byte array
//   then the present sections in bit order, each a u16 entry count and the entries
//   in key order; an entry is the key - u16 keyLen (UTF-8 bytes + 1), the bytes and
//   a 0 byte - then the value:
//     String:       u16 n, n UTF-16 units (a null String: n = 0xFFFF; on reading
//                   any n with bit 15 set is a null String)
//     int:          i32
//     String array: u16 element count, then per element u16 n and n units
//     byte array:   u16 byte count, then the bytes
// The widths bound what a bundle may hold, and the bundle refuses (7, nothing
// changed) what a record could not carry: keys over 65534 UTF-8 bytes, String values
// or array elements over 32767 units, arrays over 65535 elements or bytes, and a new
// key in a kind that already holds 65535 entries. So every record written reads back
// as written.
//
// Not thread-safe: guarded by whatever serialises its owner.
#pragma once

namespace Zent {

class String;
class BundleImpl;

class Bundle {
 public:
  static constexpr int kMaxKeyBytes = 65534;
  static constexpr int kMaxStringUnits = 32767;
  static constexpr int kMaxArrayCount = 65535;
  static constexpr int kMaxEntriesPerKind = 65535;

  Bundle();
  // Removes every entry and frees the maps.
  virtual ~Bundle();

  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  // Creates the empty maps. Constructed already: 4; memory: 2.
  bool Construct();

  // Store a copy, replacing (and freeing) a value of the same kind under the key.
  bool PutInt(const String* key, int value);
  // value null stores a null entry; otherwise value must be constructed (6).
  bool PutString(const String* key, const String* value);
  // strings: count consecutive constructed String objects. Null strings or
  // count <= 0 store an entry without an array and count 0.
  bool PutStringArray(const String* key, const String* strings, int count);
  // Null bytes or count <= 0 store an entry without data and count 0.
  bool PutByteArray(const String* key, const unsigned char* bytes, int count);

  // The int; 0 with 9 when absent.
  int GetInt(const String* key) const;
  // The stored String (null for a stored null entry); null with 9 when absent.
  const String* GetString(const String* key) const;
  // The first stored String (null for an entry without array); null with 9 when
  // absent.
  const String* GetStringArray(const String* key) const;
  // The element count; 0 with 9 when absent.
  int GetStringArrayCount(const String* key) const;
  // The stored bytes (null for an entry without data); null with 9 when absent.
  const unsigned char* GetByteArray(const String* key) const;
  // The byte count; 0 with 9 when absent.
  int GetByteArrayCount(const String* key) const;

  // Whether an entry of the kind exists (false without a code when absent).
  bool HasExtraDataInt(const String* key) const;
  bool HasExtraDataString(const String* key) const;
  bool HasExtraDataStringArray(const String* key) const;
  bool HasExtraDataByteArray(const String* key) const;

  // Remove the entry of the kind (an array with its count); true also when the key
  // is absent or null.
  bool RemoveInt(const String* key);
  bool RemoveString(const String* key);
  bool RemoveStringArray(const String* key);
  bool RemoveByteArray(const String* key);
  bool RemoveAll();

  // Entries of all kinds; -1 with 6 when unconstructed.
  int GetSize() const;
  // True when there is no entry, and also when never constructed (no code).
  bool IsEmpty() const;

  // Empties destination (constructed; null: 7), then copies every String entry,
  // every int, and the String arrays and byte arrays whose count is above 0.
  bool Copy(Bundle* destination) const;

  // Size in bytes of the record; 0 for an empty bundle (and with 6 when
  // unconstructed); -1 with 6 when the record would not fit in an int.
  int GetBinarySize() const;
  // Writes exactly GetBinarySize() bytes (nothing for an empty bundle) into buffer.
  // Null buffer with a non-empty bundle: 7; a record too large for an int: 6.
  bool GetBinary(unsigned char* buffer) const;
  // Puts every entry of the record in buffer[0, size) into this bundle, replacing
  // values of the same kind and key and keeping other entries. A record that runs
  // past size, or holds a key longer than a bundle may hold, fails with 6 and
  // changes nothing (the record is checked whole first); memory: 2, and the
  // entries put before it stay. When usedBytes
  // is given it receives the record's length on success. A size of 0 (an empty
  // bundle has no record) applies nothing and succeeds.
  bool ApplyBinary(const unsigned char* buffer, int size, int* usedBytes = nullptr);

 private:
  BundleImpl* impl_;
};

}  // namespace Zent
