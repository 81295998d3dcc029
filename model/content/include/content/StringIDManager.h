// StringIDManager: a page's table of the strings its strokes share (pen names,
// default pen names, advanced pen settings). Each distinct text gets a small
// non-negative id and a reference count; strokes of an attached page keep ids
// instead of texts. Callers use -1 for "no id".
//
// The table is stored in the page file as its record (little-endian, packed):
//   u16 count, then per entry in ascending id order: i32 id, u16 length in UTF-16
//   units (0: the entry has no text), length x u16 units, no terminator.
//
// Counting: entries read from a record start at 0 and stay while no stroke holds
// them; each Bind adds 1, each Release(int) takes 1 away, and an entry goes only
// when its count falls below 0. Release(const String*) removes the entry as soon as
// its count reaches 0.
//
// Two-phase: every operation before Construct records E_INVALID_STATE (8) and
// returns false, null, 0 or -1 (-1 for GetID and GetBinarySize). The table never
// logs: failures are the result plus the per-thread error code. One table belongs
// to one page and is used on one thread.
#pragma once

#include <stddef.h>

namespace Zent {

class String;
class StringIDManagerImpl;

class StringIDManager {
 public:
  StringIDManager();
  // Deletes every text and the implementation.
  ~StringIDManager();

  StringIDManager(const StringIDManager&) = delete;
  StringIDManager& operator=(const StringIDManager&) = delete;

  // Creates the empty table (next id 0). Constructed already: 4; memory: 2.
  bool Construct();

  // The id of a stored text equal to text (case-sensitive), whose count rises by 1;
  // otherwise a copy of text is stored under the next id (skipping ids that are
  // stored or still counted) with count 1 and the next id rises past it. Null or
  // unconstructed text: -1 with E_INVALID_ARG (7); no memory for the copy: -1 with
  // E_OUT_OF_MEMORY (2); no id left below INT_MAX + 1 (a record named INT_MAX): -1
  // with E_OUT_OF_RANGE (3); the table unchanged.
  int Bind(const String* text);
  // One more reference to an id that has a count: true. A negative id or one
  // without a count: false, with no error code.
  bool Bind(int id);

  // The stored text of id, owned by the table (valid until the entry goes or the
  // table is cleared). Unknown id: null with E_NOT_FOUND (9).
  String* GetString(unsigned int id) const;
  // The id whose text equals text; none: -1 with 9. Null text: -1 with 7.
  int GetID(const String* text) const;
  // Whether such a text is stored. Records no code.
  bool IsExist(const String* text) const;
  // Number of stored texts.
  int Count() const;

  // Unknown id (no count): false with 9. Otherwise the count falls by 1, and the
  // entry is removed when it falls below 0. True.
  bool Release(int id);
  // Unknown text: false with 9 (null text: 7). Otherwise the count falls by 1 and
  // the entry is removed when it reaches 0 or less. True.
  bool Release(const String* text);

  // Deletes every text; the counts and the next id are kept. True.
  bool Clear();

  // 0 when no text is stored, else 2 + the sum over entries of (6 + 2 x length).
  int GetBinarySize() const;
  // Writes the record into buffer, which holds at least GetBinarySize() bytes, and
  // at least 2 (a table without texts writes just the u16 count 0). Null: 7.
  bool GetBinary(char* buffer) const;
  // Reads a record: the stored texts are replaced by the record's (the counts
  // stay); each entry with a text is stored under its id, with count 0 unless its
  // id has a count already; entries of length 0 are dropped; the next id becomes
  // the largest id read plus 1 (unchanged when the record has no entry). This form
  // trusts the record to be whole. Null: 7.
  bool ApplyBinary(char* buffer);
  // The same for a record of size bytes: a record cut short or malformed (a
  // negative id) fails with E_INVALID_DATA (6) and leaves the table unchanged;
  // memory: 2, table unchanged.
  bool ApplyBinary(const char* buffer, size_t size);

 private:
  StringIDManagerImpl* impl_;
};

}  // namespace Zent
