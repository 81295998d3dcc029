// String: the engine's text type, a growable NUL-terminated buffer of UTF-16 code
// units owned by the string, with conversion from and to UTF-8.
//
// Two-phase: the constructor cannot fail; Construct(...) creates the implementation
// and returns success. A second Construct fails with E_ALREADY_CONSTRUCTED (4).
// Every operation on a string that was never constructed fails with
// E_INVALID_DATA (6). String never logs: failures are the result plus the per-thread
// error code (Error.h): 7 for a bad argument, 2 when memory runs out.
//
// Capacity: units that fit, not counting the terminator. Default 16. When the
// string must grow, the new capacity is the larger of the length needed and
// one and a half times the old capacity (single-precision, truncated) rounded up to
// a multiple of 4: appending one unit at a time gives 16, 24, 36, 56, 84, 128, ...
//
// UTF-8 in: 1- to 4-byte sequences (a 4-byte sequence becomes a surrogate pair),
// 5- and 6-byte sequences become U+25A1; continuation bytes are not checked; a
// sequence cut short by the end of the text is dropped; decoding stops (keeping what
// came before) at a byte that cannot begin a sequence (0x80-0xBF, 0xFE, 0xFF).
// UTF-8 out: every unit on its own, surrogates as three bytes each (as the JVM's
// modified UTF-8 does), so text written by GetUTF8 reads back unchanged.
//
// A 0 unit may stand inside the length; operations that read a text up to its
// terminator (appending, inserting or copying another string, UTF-8 output and its
// size, comparison, search, tokenising) stop at it.
//
// Not thread-safe: one string must not be used from two threads at once.
#pragma once

#include <stdint.h>

namespace Zent {

class StringImpl;

class String {
 public:
  String();
  virtual ~String();

  String(const String&) = delete;
  String& operator=(const String&) = delete;

  // Empty, capacity 16.
  bool Construct();
  // Empty with the given capacity (0 gives 16). Negative: 7.
  bool Construct(int capacity);
  // A copy of a constructed String: same length and capacity. Null: 7;
  // unconstructed source: 6.
  bool Construct(const String* other);
  // The NUL-terminated text, capacity length + 16. Null or empty: empty, capacity 16.
  bool Construct(const uint16_t* text);
  // The first min(n, length) units, capacity count + 16. n = 0: empty, capacity 16.
  // Negative n: 7.
  bool Construct(const uint16_t* text, int n);
  // One unit (length 1, even for the unit 0).
  bool Construct(uint16_t unit);
  // The decoded UTF-8 text, capacity units + 16. Null, empty or nothing decoded:
  // empty, capacity 16.
  bool Construct(const char* utf8);

  // Append at the end. Null text, null or empty String, unit 0, character 0, n = 0
  // or UTF-8 that decodes to nothing succeed and add nothing. Negative n: 7;
  // a length beyond the int range: 6; memory: 2.
  bool Append(const uint16_t* text);
  bool Append(const uint16_t* text, int n);
  bool Append(uint16_t unit);
  bool Append(char c);  // the unit of the same (unsigned 8-bit) value
  bool Append(const char* utf8);
  bool Append(const String* other);
  // Decimal text of the number. A double is formatted as "%f" with zeros at the end
  // (and then a bare decimal point) removed: 2.5 -> "2.5", 3.0 -> "3".
  bool Append(int value);
  bool Append(short value);
  bool Append(long value);
  bool Append(long long value);
  bool Append(double value);

  // Insert before position index; index == length appends. Index outside
  // [0, length]: 7. A null text succeeds and inserts nothing; an empty text (or
  // UTF-8 that decodes to nothing) fails with 6 and changes nothing. The String
  // argument must be constructed (6).
  bool Insert(uint16_t unit, int index);
  bool Insert(char c, int index);
  bool Insert(const uint16_t* text, int index);
  bool Insert(const char* utf8, int index);
  bool Insert(const String* other, int index);
  bool Insert(int value, int index);
  bool Insert(short value, int index);
  bool Insert(long value, int index);
  bool Insert(long long value, int index);

  // Clear, then append as the matching Append. A null argument or unit 0 leaves the
  // string empty and succeeds; a String argument must be constructed (6).
  bool Set(const uint16_t* text);
  bool Set(const uint16_t* text, int n);
  bool Set(uint16_t unit);
  bool Set(const String* other);
  // Null empties the string. Text that decodes to no unit (an empty text) fails
  // with 7 and leaves the string unchanged. Otherwise the capacity becomes exactly
  // units + 16.
  bool Set(const char* utf8);

  // Replace the text with the first min(n, length) units of the source (UTF-8: of
  // its decoded units). Null source: 7; unconstructed source: 6. UTF-16 and String
  // forms: n = 0 succeeds and changes nothing. UTF-8 form: n = 0 empties. Negative
  // n empties the string and fails with 6.
  bool CopyFrom(const uint16_t* text, int n);
  bool CopyFrom(const String* other, int n);
  bool CopyFrom(const char* utf8, int n);

  // Replace the text with the source's units from start to its end, or from start
  // to end inclusive (UTF-8: counted in decoded units). An empty source empties the
  // string and succeeds. Null source: 7; unconstructed source: 6; start or end
  // outside [0, source length) or end < start: 7, string unchanged.
  bool SetSubstring(const uint16_t* text, int start);
  bool SetSubstring(const uint16_t* text, int start, int end);
  bool SetSubstring(const String* other, int start);
  bool SetSubstring(const String* other, int start, int end);
  bool SetSubstring(const char* utf8, int start);
  bool SetSubstring(const char* utf8, int start, int end);

  // Remove count units from start; count 0 removes nothing. Start outside
  // [0, length): 7; start + count beyond the length: 6.
  bool Remove(int start, int count);
  // Remove every unit <= 0x20 from both ends. True.
  bool Trim();
  // New buffer of capacity 16, length 0. False only when it cannot be allocated.
  bool Clear();
  // Move the text into a buffer of exactly that capacity, cutting the text when the
  // capacity is below the length. Negative: 7.
  bool SetCapacity(int capacity);
  // The capacity; -1 without a buffer.
  int GetCapacity() const;

  // Write or read the unit at index. Index outside [0, length): 7.
  bool SetChar(uint16_t unit, int index);
  bool GetChar(int index, uint16_t* out) const;

  // Units in use; -1 when unconstructed, 0 without a buffer. Records no code.
  int GetLength() const;
  bool IsEmpty() const;
  // The NUL-terminated units, owned by the string and valid until its next change;
  // null when unconstructed.
  const uint16_t* GetPointer() const;

  // Bytes of the UTF-8 form plus 1 for the terminator (1 when empty); 0 when
  // unconstructed (no code).
  int GetUTF8Size() const;
  // Writes the UTF-8 form and a terminator. Null buffer or size <= 0: 7. A buffer
  // too small: 7, and the buffer then holds an empty text. GetUTF8Size() bytes are
  // always enough.
  bool GetUTF8(char* buffer, int size) const;

  // 1 when this string comes after x, -1 before, 0 equal; the n forms compare at
  // most n units. The ignore-case forms fold ASCII letters only. Both strings must
  // be constructed and x non-null (no checks).
  int CompareTo(const String* x) const;
  int CompareTo(const String* x, int n) const;
  int CompareTo(const uint16_t* x) const;
  int CompareTo(const uint16_t* x, int n) const;
  int CompareTo(const char* x) const;
  int CompareTo(const char* x, int n) const;
  int CompareToIgnoreCase(const String* x) const;
  int CompareToIgnoreCase(const String* x, int n) const;
  int CompareToIgnoreCase(const uint16_t* x) const;
  int CompareToIgnoreCase(const uint16_t* x, int n) const;
  int CompareToIgnoreCase(const char* x) const;
  int CompareToIgnoreCase(const char* x, int n) const;

  // Index of the first (last) occurrence of x, -1 when absent (no code). An empty
  // pattern is found at 0 by Find and at the length by ReverseFind. -1 with 6 when
  // unconstructed, x null or unconstructed, or x longer than the string; -1 with 2
  // when the UTF-8 pattern cannot be decoded for lack of memory.
  int Find(const String* x) const;
  int Find(const uint16_t* x) const;
  int Find(const char* x) const;
  int ReverseFind(const String* x) const;
  int ReverseFind(const uint16_t* x) const;
  int ReverseFind(const char* x) const;

  // Splits off the first token: every unit of delimiters is a delimiter; leading
  // delimiters are skipped, the token ends at the next delimiter; out (may be null)
  // is set to the token (emptied when there is none) and this string keeps what
  // follows that one delimiter. 'a/b/c' -> out 'a', left 'b/c'; '/a' -> 'a', '';
  // 'a//b' -> 'a', '/b'. The continuation position belongs to this call on this
  // string, so Token may run on different strings at once. Unconstructed: 6;
  // null delimiters: 7; UTF-8 delimiters that cannot be decoded for lack of memory:
  // false without a code.
  bool Token(const String* delimiters, String* out);
  bool Token(const uint16_t* delimiters, String* out);
  bool Token(const char* delimiters, String* out);

  // ASCII a-z to A-Z (A-Z to a-z); other units unchanged. Empty or unconstructed: 6.
  void MakeUpper();
  void MakeLower();

 private:
  friend class StringAccess;  // the base library's own code reaches the record
  StringImpl* impl_;
};

}  // namespace Zent
