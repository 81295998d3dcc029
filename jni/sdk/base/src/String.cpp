/*
 * Keeps text as 16-bit units in a growable, zero-terminated buffer held by a separate record, and
 * converts it from and to UTF-8. One of the Construct overloads has to succeed before the other
 * operations can work; most of them check this first and record an error code when it fails. UTF-8
 * arguments are decoded into a temporary buffer and then take the same path as unit text. Appends
 * and inserts meet in InsertUnits, while most replacements go through ReplaceUnits; both cope with
 * a source inside the string's own buffer. Length counts stored units, yet many readers stop at
 * the first 0 before it.
 */
#include "base/String.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "StringImpl.h"
#include "base/Error.h"

namespace Zent {

// ---------------------------------------------------------------------------
// UTF-8 rules

namespace {

// Capacities count units without the terminator, so a default buffer really has 17 slots.
constexpr int kDefaultCapacity = 16;
// Stands in for a five or six byte sequence, which has no form in 16-bit units.
constexpr uint16_t kWhiteSquare = 0x25A1;

// Decodes at most `bytes` bytes; writes the units when dst is given and returns
// their number. Both slots run this one loop so they can never disagree: a byte
// that cannot begin a sequence ends the text before it, and so does a sequence cut
// short by the end of the input.
int DecodeUtf8(uint16_t* dst, const uint8_t* s, int bytes) {
  int units = 0;
  int i = 0;
  while (i < bytes) {
    uint8_t lead = s[i];
    int need;
    if (lead < 0x80) {
      need = 1;
    } else if ((lead & 0xE0) == 0xC0) {
      need = 2;
    } else if ((lead & 0xF0) == 0xE0) {
      need = 3;
    } else if ((lead & 0xF8) == 0xF0) {
      need = 4;
    } else if ((lead & 0xFC) == 0xF8) {
      need = 5;
    } else if ((lead & 0xFE) == 0xFC) {
      need = 6;
    } else {
      break;  // continuation byte where a lead was expected, 0xFE, 0xFF
    }
    // Keeps the reads of b[1] and onwards inside the input. With two bytes left and a lead that
    // needs three, the text ends here.
    if (need > bytes - i) break;
    const uint8_t* b = s + i;
    switch (need) {
      case 1:
        if (dst) dst[units] = lead;
        units += 1;
        break;
      case 2:
        // The lead gives the high bits and each following byte six more: C3 A9 becomes 3 << 6 |
        // 0x29 = 0xE9.
        if (dst) dst[units] = static_cast<uint16_t>((lead & 0x1F) << 6 | (b[1] & 0x3F));
        units += 1;
        break;
      case 3:
        if (dst) {
          dst[units] =
              static_cast<uint16_t>((lead & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F));
        }
        units += 1;
        break;
      case 4: {
        if (dst) {
          // A code point above 0xFFFF needs two units. F0 9F 98 80 gives 0x1F600; less 0x10000
          // that is 0xF600, whose top bits 0x3D make the first unit 0xD83D and whose low ten bits
          // 0x200 make the second 0xDE00.
          uint32_t cp = static_cast<uint32_t>(lead & 0x07) << 18 |
                        static_cast<uint32_t>(b[1] & 0x3F) << 12 |
                        static_cast<uint32_t>(b[2] & 0x3F) << 6 | (b[3] & 0x3F);
          dst[units] = static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10));
          dst[units + 1] = static_cast<uint16_t>(0xDC00 + (cp & 0x3FF));
        }
        // Counted in the measuring pass too, so the buffer has room for both halves.
        units += 2;
        break;
      }
      default:  // five and six bytes
        if (dst) dst[units] = kWhiteSquare;
        units += 1;
        break;
    }
    // Steps over the whole sequence; the check above guarantees that i does not pass bytes.
    i += need;
  }
  return units;
}

int UnitLen(const uint16_t* text) {
  int n = 0;
  while (text[n]) ++n;
  return n;
}

// Units of text before its terminator, reading no further than limit units.
int UnitLenBounded(const uint16_t* text, int limit) {
  int n = 0;
  while (n < limit && text[n]) ++n;
  return n;
}

int Utf8Bytes(const char* utf8) {
  size_t n = strlen(utf8);
  // Clamped because the decoding functions take an int; text beyond INT_MAX bytes is not looked
  // at.
  return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

// A temporary buffer of decoded units.
struct Decoded {
  // Stays null when nothing was decoded, which is why callers pass kEmptyUnits in its place for an
  // empty argument.
  uint16_t* units = nullptr;
  int count = 0;
  ~Decoded() { delete[] units; }
};

// False with error 2 when the buffer cannot be allocated.
bool Decode(StringImplBase* rules, const char* utf8, Decoded* out) {
  int bytes = Utf8Bytes(utf8);
  // A first pass measures and a second one writes. Both must get the same byte count, or the
  // buffer could be too small for the units written.
  int count = rules->LengthToUCS2(utf8, bytes);
  out->units = new (std::nothrow) uint16_t[static_cast<size_t>(count) + 1];
  if (!out->units) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  // The count may be 0 for text that is not empty, when its first byte cannot begin a sequence.
  // Callers that refuse empty text therefore test count and not the first byte alone.
  out->count = rules->Mbstowcs(out->units, utf8, bytes);
  out->units[out->count] = 0;
  return true;
}

// The rules without a string: for decoding arguments of operations that have none.
StringImpl& Rules() {
  // Built on first use and shared afterwards. It serves for decoding and is not meant to hold
  // text.
  static StringImpl rules;
  return rules;
}

bool IsAsciiLetter(uint16_t u) { return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'); }
uint16_t AsciiLower(uint16_t u) { return (u >= 'A' && u <= 'Z') ? u + 0x20 : u; }

// Compares up to n units and stops earlier at a terminator, so LLONG_MAX serves as "no limit". An
// n of 0 or less compares nothing and gives 0. Where one text ends first, its 0 is smaller than
// the other's unit, so a prefix sorts before the longer text.
int CompareUnits(const uint16_t* a, const uint16_t* b, long long n, bool ignoreCase) {
  for (long long i = 0; i < n; ++i) {
    uint16_t x = a[i];
    uint16_t y = b[i];
    if (x != y) {
      // Case is folded only when both units are ASCII letters. 'a' against 'B' gives -1 here,
      // though the plain values 0x61 and 0x42 would give 1; '_' against 'a' is still compared by
      // plain value.
      if (ignoreCase && IsAsciiLetter(x) && IsAsciiLetter(y)) {
        uint16_t lx = AsciiLower(x);
        uint16_t ly = AsciiLower(y);
        if (lx == ly) continue;
        return lx < ly ? -1 : 1;
      }
      return x < y ? -1 : 1;
    }
    // Reached with x equal to y, so both texts end here.
    if (x == 0) return 0;
  }
  return 0;
}

// Gives null, empty and missing text a valid pointer, so the helpers need no null case of their
// own.
const uint16_t kEmptyUnits[1] = {0};

}  // namespace

// The caller must have sized dst with LengthToUCS2 for the same bytes, since no room is passed in.
// No terminator is written.
int StringImpl::Mbstowcs(uint16_t* dst, const char* utf8, int bytes) {
  if (!dst || !utf8 || bytes <= 0) return 0;
  return DecodeUtf8(dst, reinterpret_cast<const uint8_t*>(utf8), bytes);
}

int StringImpl::LengthToUCS2(const char* utf8, int bytes) {
  if (!utf8 || bytes <= 0) return 0;
  return DecodeUtf8(nullptr, reinterpret_cast<const uint8_t*>(utf8), bytes);
}

// Writes one unit as one to three bytes and returns how many, or -1 when they and a terminator do
// not fit in room. A unit of 3 bytes thus needs room of at least 4. For 0x20AC the bytes are E2 82
// AC.
int StringImpl::SMakeUTF(uint8_t* dst, uint16_t unit, int room) {
  int need = SCountUTF(unit);
  // Leave room for the terminator that always follows.
  if (room <= need) return -1;
  if (need == 1) {
    dst[0] = static_cast<uint8_t>(unit);
  } else if (need == 2) {
    dst[0] = static_cast<uint8_t>(0xC0 | (unit >> 6));
    dst[1] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
  } else {
    dst[0] = static_cast<uint8_t>(0xE0 | (unit >> 12));
    dst[1] = static_cast<uint8_t>(0x80 | ((unit >> 6) & 0x3F));
    dst[2] = static_cast<uint8_t>(0x80 | (unit & 0x3F));
  }
  return need;
}

// The thresholds must agree with the branches of SMakeUTF, because GetUTF8Size relies on them to
// predict what GetUTF8 writes. Each unit is measured alone, so either half of a surrogate pair
// takes three bytes.
int StringImpl::SCountUTF(uint16_t unit) {
  if (unit < 0x80) return 1;
  if (unit < 0x800) return 2;
  return 3;
}

namespace {
bool IsDelimiter(uint16_t u, const uint16_t* delimiters) {
  for (const uint16_t* d = delimiters; *d; ++d) {
    if (*d == u) return true;
  }
  return false;
}
}  // namespace

// Splits text in place: it skips leading delimiters, ends the token by writing 0 over the
// delimiter after it, and sets position to what follows. For ",,a,b" split at ',' the token starts
// at index 2, the 0 goes to index 3 and position is index 4. Text made of delimiters alone gives
// null, with position at the terminator.
uint16_t* StringImplBase::Wcstok(uint16_t* text, const uint16_t* delimiters, uint16_t** position) {
  if (!text) return *position;
  uint16_t* p = text;
  while (*p && IsDelimiter(*p, delimiters)) ++p;
  if (!*p) {
    *position = p;
    return nullptr;
  }
  uint16_t* token = p;
  while (*p && !IsDelimiter(*p, delimiters)) ++p;
  if (*p) {
    *p = 0;
    *position = p + 1;
  } else {
    *position = p;
  }
  return token;
}

// An unsupported radix gives an empty text. The out buffer must have room for the sign, the digits
// and the terminator; callers here use kItoaBufferSize.
void StringImplBase::Itoa(long long value, char* out, int radix) {
  if (radix < 2 || radix > 36) {
    out[0] = '\0';
    return;
  }
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // The magnitude in unsigned arithmetic, so the most negative value has one too.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
  char digits[kItoaBufferSize];
  int n = 0;
  // The digits come out lowest first and are reversed when copied to out. The loop runs at least
  // once, so 0 gives "0"; 255 in radix 16 yields 'f' twice, then stops.
  do {
    digits[n++] = kDigits[magnitude % static_cast<unsigned>(radix)];
    magnitude /= static_cast<unsigned>(radix);
  } while (magnitude);
  int pos = 0;
  if (value < 0) out[pos++] = '-';
  while (n) out[pos++] = digits[--n];
  out[pos] = '\0';
}

// ---------------------------------------------------------------------------
// The record's own operations, kept beside String so the public class stays thin.

namespace {

// Allocates a buffer of capacity + 1 units; null on failure or an impossible size.
uint16_t* NewBuffer(long long capacity) {
  // The limit keeps capacity + 1 within an int.
  if (capacity < 0 || capacity >= INT_MAX) return nullptr;
  uint16_t* b = new (std::nothrow) uint16_t[static_cast<size_t>(capacity) + 1];
  // Only the first unit is cleared, which makes an empty text. Code that fills the buffer has to
  // write its own terminator.
  if (b) b[0] = 0;
  return b;
}

// Grows to hold needed units: the larger of needed and 1.5 x capacity rounded up to
// a multiple of 4. Records 6 for a negative (overflowed) need and 2 for memory.
bool EnsureCapacity(StringImplBase* s, long long needed) {
  if (needed < 0 || needed >= INT_MAX) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  if (needed <= s->capacity) return true;
  long long grown = 0;
  if (s->capacity != 0) {
    // From capacity 16, a need of 17 gives 24, already a multiple of 4. From 17, the product 25.5
    // is cut to 25 and rounded up to 28. A need of 40 from 16 exceeds the 24 and is taken as it
    // is.
    grown = static_cast<long long>(static_cast<float>(s->capacity) * 1.5f);
    grown = (grown + 3) / 4 * 4;
  }
  long long newCapacity = needed > grown ? needed : grown;
  // Close to the limit the extra growth is dropped, so a need that is itself allowed is still
  // tried.
  if (newCapacity >= INT_MAX) newCapacity = needed;
  uint16_t* b = NewBuffer(newCapacity);
  if (!b) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  // The old buffer is freed after the copy, and a failed allocation returns earlier, so failure
  // leaves the string as it was. Pointers taken from the old buffer are no longer valid after
  // this.
  if (s->length > 0) memcpy(b, s->buffer, static_cast<size_t>(s->length) * sizeof(uint16_t));
  b[s->length] = 0;
  b[newCapacity] = 0;
  delete[] s->buffer;
  s->buffer = b;
  s->capacity = static_cast<int>(newCapacity);
  return true;
}

// Puts count units before index (0 <= index <= length). The source may lie inside
// the string's own buffer: it is copied aside first, since growing frees it.
bool InsertUnits(StringImplBase* s, int index, const uint16_t* src, int count) {
  if (count <= 0) return true;
  uint16_t* aside = nullptr;
  // The end is included because a pointer to the terminator slot also belongs to this buffer. The
  // copy is needed even without growth, since the memmove below may shift the source units.
  if (src >= s->buffer && src <= s->buffer + s->capacity) {
    aside = new (std::nothrow) uint16_t[static_cast<size_t>(count)];
    if (!aside) {
      Error::SetError(E_OUT_OF_MEMORY);
      return false;
    }
    memcpy(aside, src, static_cast<size_t>(count) * sizeof(uint16_t));
    src = aside;
  }
  // Added as long long, so two large int lengths cannot overflow before the limit is checked.
  bool ok = EnsureCapacity(s, static_cast<long long>(s->length) + count);
  if (ok) {
    // The extra unit carries the terminator along. Inserting 2 units at index 1 of "abc" moves 3
    // units: 'b', 'c' and the 0.
    memmove(s->buffer + index + count, s->buffer + index,
            static_cast<size_t>(s->length - index + 1) * sizeof(uint16_t));
    memcpy(s->buffer + index, src, static_cast<size_t>(count) * sizeof(uint16_t));
    s->length += count;
  }
  delete[] aside;
  return ok;
}

// Empties the string into a fresh default buffer. False when it cannot be allocated.
bool ResetBuffer(StringImplBase* s) {
  // The new buffer is obtained before the old one is freed, so a failure keeps the old text. No
  // error is recorded here.
  uint16_t* b = NewBuffer(kDefaultCapacity);
  if (!b) return false;
  b[kDefaultCapacity] = 0;
  delete[] s->buffer;
  s->buffer = b;
  s->capacity = kDefaultCapacity;
  s->length = 0;
  return true;
}

// The text of another string: its units up to the first 0 within its length.
int TextLength(const StringImplBase* s) {
  // A 0 can lie before length, for example after SetChar(0, i). Operations that measure with this
  // function see the text up to that 0, while GetLength still reports the full length.
  if (!s || !s->buffer) return 0;
  return UnitLenBounded(s->buffer, s->length);
}

}  // namespace

// A record in a usable state (created and holding a buffer).
#define READY() (impl_ != nullptr && impl_->buffer != nullptr)
// Leaves the calling method itself, with the given result, when there is no record or buffer. It
// has to come before any use of impl_ that relies on them.
#define REQUIRE_READY(result)          \
  do {                                 \
    if (!READY()) {                    \
      Error::SetError(E_INVALID_DATA); \
      return result;                   \
    }                                  \
  } while (0)

// Lets the free functions below reach the record of a String, which they could not name
// themselves.
class StringAccess {
 public:
  static const StringImpl* Of(const String* s) { return s->impl_; }
};

static const StringImpl* ImplOf(const String* s) { return StringAccess::Of(s); }

namespace {
// The record of a non-null String another function reads; null with 6 recorded
// when that String holds no buffer.
const StringImpl* ReadySource(const String* other) {
  const StringImpl* src = ImplOf(other);
  if (!src || !src->buffer) {
    Error::SetError(E_INVALID_DATA);
    return nullptr;
  }
  return src;
}
}  // namespace

// ---------------------------------------------------------------------------
// Construction

String::String() : impl_(nullptr) {}

String::~String() { delete impl_; }

// Creates the record with an empty buffer of the capacity; on failure records the
// code and leaves the string unconstructed, so it may be constructed again.
#define BEGIN_CONSTRUCT()                     \
  do {                                        \
    if (impl_) {                              \
      Error::SetError(E_ALREADY_CONSTRUCTED); \
      return false;                           \
    }                                         \
  } while (0)

namespace {
StringImpl* MakeRecord(long long capacity) {
  StringImpl* impl = new (std::nothrow) StringImpl();
  if (!impl) {
    Error::SetError(E_OUT_OF_MEMORY);
    return nullptr;
  }
  impl->buffer = NewBuffer(capacity);
  // A capacity that NewBuffer rejects ends here as well, so it is reported as memory running out.
  if (!impl->buffer) {
    delete impl;
    Error::SetError(E_OUT_OF_MEMORY);
    return nullptr;
  }
  impl->capacity = static_cast<int>(capacity);
  // The slot after the last unit is kept 0 besides the terminator at length.
  impl->buffer[capacity] = 0;
  return impl;
}

StringImpl* MakeRecordWith(const uint16_t* units, int count) {
  if (count <= 0) return MakeRecord(kDefaultCapacity);
  // Leaves 16 units spare, so short appends need no new buffer: 5 units get a capacity of 21. The
  // units must not include a 0 that should end the text earlier, as count is stored as the length.
  StringImpl* impl = MakeRecord(static_cast<long long>(count) + kDefaultCapacity);
  if (!impl) return nullptr;
  memcpy(impl->buffer, units, static_cast<size_t>(count) * sizeof(uint16_t));
  impl->buffer[count] = 0;
  impl->length = count;
  return impl;
}
}  // namespace

bool String::Construct() {
  BEGIN_CONSTRUCT();
  impl_ = MakeRecord(kDefaultCapacity);
  return impl_ != nullptr;
}

bool String::Construct(int capacity) {
  BEGIN_CONSTRUCT();
  if (capacity < 0) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // A capacity of 0 asks for the default of 16; other values are used exactly.
  impl_ = MakeRecord(capacity == 0 ? kDefaultCapacity : capacity);
  return impl_ != nullptr;
}

// Copies by length and not by terminator, so units after an embedded 0 are kept, unlike in Append
// or Set from a String. The capacity is taken over as well.
bool String::Construct(const String* other) {
  BEGIN_CONSTRUCT();
  if (!other) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  const StringImpl* src = ImplOf(other);
  // The copy below trusts length and capacity, so a record where they do not fit together is
  // refused first.
  if (!src || !src->buffer || src->length < 0 || src->length > src->capacity) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  StringImpl* impl = MakeRecord(src->capacity);
  if (!impl) return false;
  if (src->length > 0) {
    memcpy(impl->buffer, src->buffer, static_cast<size_t>(src->length) * sizeof(uint16_t));
  }
  impl->buffer[src->length] = 0;
  impl->length = src->length;
  // Assigned last, so a failure on the way leaves this string unconstructed.
  impl_ = impl;
  return true;
}

// Null is accepted and gives an empty string, where a null String in the overload above is an
// error.
bool String::Construct(const uint16_t* text) {
  BEGIN_CONSTRUCT();
  impl_ = text ? MakeRecordWith(text, UnitLen(text)) : MakeRecord(kDefaultCapacity);
  return impl_ != nullptr;
}

bool String::Construct(const uint16_t* text, int n) {
  BEGIN_CONSTRUCT();
  if (n < 0) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // n is an upper limit: reading stops at a terminator before it, and text without a terminator is
  // fine if it has n units.
  impl_ = text ? MakeRecordWith(text, UnitLenBounded(text, n)) : MakeRecord(kDefaultCapacity);
  return impl_ != nullptr;
}

bool String::Construct(uint16_t unit) {
  BEGIN_CONSTRUCT();
  StringImpl* impl = MakeRecord(kDefaultCapacity);
  if (!impl) return false;
  impl->buffer[0] = unit;
  impl->buffer[1] = 0;
  impl->length = 1;
  impl_ = impl;
  return true;
}

bool String::Construct(const char* utf8) {
  BEGIN_CONSTRUCT();
  if (!utf8 || !*utf8) {
    impl_ = MakeRecord(kDefaultCapacity);
    return impl_ != nullptr;
  }
  Decoded d;
  // Uses the shared rules because this string has no record yet.
  if (!Decode(&Rules(), utf8, &d)) return false;
  impl_ = MakeRecordWith(d.units, d.count);
  return impl_ != nullptr;
}

// ---------------------------------------------------------------------------
// Append

bool String::Append(const uint16_t* text) {
  // Readiness is checked before the argument, so even a null text fails on an unconstructed
  // string.
  REQUIRE_READY(false);
  if (!text) return true;
  return InsertUnits(impl_, impl_->length, text, UnitLen(text));
}

bool String::Append(const uint16_t* text, int n) {
  REQUIRE_READY(false);
  if (n < 0) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  if (!text) return true;
  return InsertUnits(impl_, impl_->length, text, UnitLenBounded(text, n));
}

bool String::Append(uint16_t unit) {
  REQUIRE_READY(false);
  // A 0 would add to the length without adding visible text, so it is accepted and ignored.
  if (unit == 0) return true;
  return InsertUnits(impl_, impl_->length, &unit, 1);
}

bool String::Append(char c) {
  REQUIRE_READY(false);
  if (c == 0) return true;
  // Going through unsigned char avoids sign extension: the byte 0xE9 becomes unit 0x00E9, not
  // 0xFFE9. The byte is taken as a unit by itself and is not decoded as UTF-8.
  uint16_t unit = static_cast<unsigned char>(c);
  return InsertUnits(impl_, impl_->length, &unit, 1);
}

bool String::Append(const char* utf8) {
  REQUIRE_READY(false);
  if (!utf8 || !*utf8) return true;
  Decoded d;
  if (!Decode(impl_, utf8, &d)) return false;
  return InsertUnits(impl_, impl_->length, d.units, d.count);
}

bool String::Append(const String* other) {
  REQUIRE_READY(false);
  // A null, unconstructed or empty other is a success that changes nothing. Appending a string to
  // itself works, as InsertUnits copies the source aside: "ab" becomes "abab".
  const StringImpl* src = other ? ImplOf(other) : nullptr;
  int n = TextLength(src);
  if (n == 0) return true;
  return InsertUnits(impl_, impl_->length, src->buffer, n);
}

namespace {
// Decimal text of a number as units, for Append and Insert.
struct NumberText {
  uint16_t units[StringImplBase::kItoaBufferSize];
  int count = 0;
  explicit NumberText(long long value) {
    // The text is plain ASCII, so each char is one unit and the same buffer size serves both
    // arrays.
    char text[StringImplBase::kItoaBufferSize];
    StringImplBase::Itoa(value, text, 10);
    for (const char* p = text; *p; ++p) units[count++] = static_cast<unsigned char>(*p);
    units[count] = 0;
  }
};
}  // namespace

bool String::Append(int value) {
  REQUIRE_READY(false);
  NumberText t(value);
  return InsertUnits(impl_, impl_->length, t.units, t.count);
}

bool String::Append(short value) {
  REQUIRE_READY(false);
  NumberText t(value);
  return InsertUnits(impl_, impl_->length, t.units, t.count);
}

bool String::Append(long value) {
  REQUIRE_READY(false);
  NumberText t(value);
  return InsertUnits(impl_, impl_->length, t.units, t.count);
}

bool String::Append(long long value) {
  REQUIRE_READY(false);
  NumberText t(value);
  return InsertUnits(impl_, impl_->length, t.units, t.count);
}

bool String::Append(double value) {
  REQUIRE_READY(false);
  // "%f" of a large double runs to hundreds of digits: size the text to it.
  int n = snprintf(nullptr, 0, "%f", value);
  if (n <= 0) return true;
  char* text = new (std::nothrow) char[static_cast<size_t>(n) + 1];
  if (!text) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  snprintf(text, static_cast<size_t>(n) + 1, "%f", value);
  // Drops trailing zeros of the fraction, then a bare point: 2.5 goes from "2.500000" to "2.5",
  // and 3.0 from "3.000000" through "3." to "3". Without a point nothing is cut, since zeros there
  // could belong to the whole number.
  if (strchr(text, '.')) {
    while (n > 0 && text[n - 1] == '0') text[--n] = '\0';
    if (n > 0 && text[n - 1] == '.') text[--n] = '\0';
  }
  bool ok = Append(static_cast<const char*>(text));
  delete[] text;
  return ok;
}

// ---------------------------------------------------------------------------
// Insert

#define CHECK_INSERT_INDEX(index)                 \
  do {                                            \
    if ((index) < 0 || (index) > impl_->length) { \
      Error::SetError(E_INVALID_ARG);             \
      return false;                               \
    }                                             \
  } while (0)

bool String::Insert(uint16_t unit, int index) {
  REQUIRE_READY(false);
  // An index equal to the length is allowed and appends.
  CHECK_INSERT_INDEX(index);
  return InsertUnits(impl_, index, &unit, 1);
}

bool String::Insert(char c, int index) {
  REQUIRE_READY(false);
  CHECK_INSERT_INDEX(index);
  uint16_t unit = static_cast<unsigned char>(c);
  return InsertUnits(impl_, index, &unit, 1);
}

bool String::Insert(const uint16_t* text, int index) {
  REQUIRE_READY(false);
  // Null succeeds before the index is looked at, so a bad index goes unreported in that case. The
  // UTF-8 and String overloads keep the same order.
  if (!text) return true;
  CHECK_INSERT_INDEX(index);
  int n = UnitLen(text);
  // Unlike Append, an insert of empty text is an error.
  if (n == 0) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  return InsertUnits(impl_, index, text, n);
}

bool String::Insert(const char* utf8, int index) {
  REQUIRE_READY(false);
  if (!utf8) return true;
  CHECK_INSERT_INDEX(index);
  Decoded d;
  // Empty text skips the decoding and fails at the count check, as does text whose first byte
  // cannot be decoded.
  if (*utf8 && !Decode(impl_, utf8, &d)) return false;
  if (d.count == 0) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  return InsertUnits(impl_, index, d.units, d.count);
}

bool String::Insert(const String* other, int index) {
  REQUIRE_READY(false);
  if (!other) return true;
  const StringImpl* src = ReadySource(other);
  if (!src) return false;
  CHECK_INSERT_INDEX(index);
  int n = TextLength(src);
  if (n == 0) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  return InsertUnits(impl_, index, src->buffer, n);
}

bool String::Insert(int value, int index) {
  // A number always has at least one digit, so the empty-text error cannot arise. The overload
  // called here checks the record and the index.
  NumberText t(value);
  return Insert(t.units, index);
}

bool String::Insert(short value, int index) {
  NumberText t(value);
  return Insert(t.units, index);
}

bool String::Insert(long value, int index) {
  NumberText t(value);
  return Insert(t.units, index);
}

bool String::Insert(long long value, int index) {
  NumberText t(value);
  return Insert(t.units, index);
}

// ---------------------------------------------------------------------------
// Set, CopyFrom, SetSubstring

namespace {
// Replaces the text with count units (which may lie in the string's own buffer).
bool ReplaceUnits(StringImplBase* s, const uint16_t* src, int count) {
  if (src >= s->buffer && src <= s->buffer + s->capacity) {
    // Our own text: keep the part asked for in place.
    if (count > 0 && src != s->buffer) {
      memmove(s->buffer, src, static_cast<size_t>(count) * sizeof(uint16_t));
    }
    // The buffer and its capacity stay; the text was moved to the front. Setting "abcd" from its
    // own pointer plus 2 leaves "cd".
    s->length = count;
    s->buffer[count] = 0;
    return true;
  }
  // An outside source gets a fresh buffer of 16 that InsertUnits enlarges if needed. If that
  // growth fails, the string remains empty, because the old text is already gone.
  if (!ResetBuffer(s)) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  return InsertUnits(s, 0, src, count);
}
}  // namespace

bool String::Set(const uint16_t* text) {
  REQUIRE_READY(false);
  if (!text) return Clear();
  return ReplaceUnits(impl_, text, UnitLen(text));
}

bool String::Set(const uint16_t* text, int n) {
  REQUIRE_READY(false);
  // A negative n fails and also empties the string, so the old text does not survive this error.
  if (n < 0) {
    Clear();
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  if (!text) return Clear();
  return ReplaceUnits(impl_, text, UnitLenBounded(text, n));
}

bool String::Set(uint16_t unit) {
  REQUIRE_READY(false);
  // Clearing comes first, so Set(0) is simply a way to empty the string.
  if (!Clear()) return false;
  if (unit == 0) return true;
  return InsertUnits(impl_, 0, &unit, 1);
}

bool String::Set(const String* other) {
  REQUIRE_READY(false);
  if (!other) return Clear();
  const StringImpl* src = ReadySource(other);
  if (!src) return false;
  // Setting a string to itself takes the in-place path of ReplaceUnits, which cuts it at its first
  // 0.
  return ReplaceUnits(impl_, src->buffer, TextLength(src));
}

bool String::Set(const char* utf8) {
  REQUIRE_READY(false);
  if (!utf8) return Clear();
  Decoded d;
  if (*utf8 && !Decode(impl_, utf8, &d)) return false;
  // Null empties the string, but an empty or undecodable text is refused and the old text kept.
  if (d.count == 0) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // Builds the complete new buffer before the old one is released, so running out of memory
  // changes nothing. The capacity is the count plus 16.
  uint16_t* b = NewBuffer(static_cast<long long>(d.count) + kDefaultCapacity);
  if (!b) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  memcpy(b, d.units, static_cast<size_t>(d.count) * sizeof(uint16_t));
  b[d.count] = 0;
  b[d.count + kDefaultCapacity] = 0;
  delete[] impl_->buffer;
  impl_->buffer = b;
  impl_->capacity = d.count + kDefaultCapacity;
  impl_->length = d.count;
  return true;
}

bool String::CopyFrom(const uint16_t* text, int n) {
  REQUIRE_READY(false);
  // CopyFrom treats null as an error, where Set takes it as a request to clear.
  if (!text) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  if (n < 0) {
    Clear();
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  // Zero units leave the existing text untouched, whereas Set with n of 0 empties it.
  if (n == 0) return true;
  return ReplaceUnits(impl_, text, UnitLenBounded(text, n));
}

bool String::CopyFrom(const String* other, int n) {
  REQUIRE_READY(false);
  if (!other) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  const StringImpl* src = ReadySource(other);
  if (!src) return false;
  if (n < 0) {
    Clear();
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  if (n == 0) return true;
  int len = TextLength(src);
  return ReplaceUnits(impl_, src->buffer, n < len ? n : len);
}

bool String::CopyFrom(const char* utf8, int n) {
  REQUIRE_READY(false);
  if (!utf8) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  if (n < 0) {
    Clear();
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  Decoded d;
  if (*utf8 && !Decode(impl_, utf8, &d)) return false;
  // n counts decoded units, not bytes: for C3 A9 62 an n of 1 keeps the single unit 0xE9. There is
  // no early return for 0 here, so n of 0 empties the string.
  return ReplaceUnits(impl_, d.units ? d.units : kEmptyUnits, n < d.count ? n : d.count);
}

namespace {
// Units [start, end] of a source of len units (end < 0: to its end).
bool SubstringOf(StringImplBase* s, const uint16_t* src, int len, int start, int end, bool hasEnd) {
  // An empty source gives an empty result whatever start and end are; the range check applies to
  // text with at least one unit.
  if (len == 0) return ReplaceUnits(s, kEmptyUnits, 0);
  if (!hasEnd) end = len - 1;
  // With hasEnd set, a negative end is refused; running to the source's end is chosen by hasEnd
  // alone.
  if (start < 0 || start >= len || end < 0 || end >= len || end < start) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // Both ends are included: from "hello", start 1 and end 3 take 3 units, "ell". The source may be
  // this string's own buffer, as ReplaceUnits moves it in place.
  return ReplaceUnits(s, src + start, end - start + 1);
}
}  // namespace

namespace {
// SetSubstring from each kind of source; without hasEnd the units run to the
// source's end. A null source records 7.
bool SetSubstringOf(StringImplBase* s, const uint16_t* text, int start, int end, bool hasEnd) {
  if (!text) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  return SubstringOf(s, text, UnitLen(text), start, end, hasEnd);
}

bool SetSubstringOf(StringImplBase* s, const String* other, int start, int end, bool hasEnd) {
  if (!other) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  const StringImpl* src = ReadySource(other);
  if (!src) return false;
  return SubstringOf(s, src->buffer, TextLength(src), start, end, hasEnd);
}

bool SetSubstringOf(StringImplBase* s, const char* utf8, int start, int end, bool hasEnd) {
  if (!utf8) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  Decoded d;
  // Decoding finishes before this string is touched, so start and end are checked against units
  // and a failure keeps the old text.
  if (*utf8 && !Decode(s, utf8, &d)) return false;
  return SubstringOf(s, d.units ? d.units : kEmptyUnits, d.count, start, end, hasEnd);
}
}  // namespace

bool String::SetSubstring(const uint16_t* text, int start) {
  REQUIRE_READY(false);
  return SetSubstringOf(impl_, text, start, 0, false);
}

bool String::SetSubstring(const uint16_t* text, int start, int end) {
  REQUIRE_READY(false);
  return SetSubstringOf(impl_, text, start, end, true);
}

bool String::SetSubstring(const String* other, int start) {
  REQUIRE_READY(false);
  return SetSubstringOf(impl_, other, start, 0, false);
}

bool String::SetSubstring(const String* other, int start, int end) {
  REQUIRE_READY(false);
  return SetSubstringOf(impl_, other, start, end, true);
}

bool String::SetSubstring(const char* utf8, int start) {
  REQUIRE_READY(false);
  return SetSubstringOf(impl_, utf8, start, 0, false);
}

bool String::SetSubstring(const char* utf8, int start, int end) {
  REQUIRE_READY(false);
  return SetSubstringOf(impl_, utf8, start, end, true);
}

// ---------------------------------------------------------------------------
// Editing and access

bool String::Remove(int start, int count) {
  REQUIRE_READY(false);
  // The start must name an existing unit, so an empty string fails here even with a count of 0.
  if (start < 0 || start >= impl_->length || count < 0) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // A range running past the end is refused, not shortened, and has its own code. The sum is made
  // in long long so a large count cannot wrap.
  if (static_cast<long long>(start) + count > impl_->length) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  if (count == 0) return true;
  // Moves the tail with its terminator. Removing 2 at index 1 of "hello" moves 5 - 1 - 2 + 1 = 3
  // units and leaves "hlo".
  memmove(impl_->buffer + start, impl_->buffer + start + count,
          static_cast<size_t>(impl_->length - start - count + 1) * sizeof(uint16_t));
  impl_->length -= count;
  return true;
}

bool String::Trim() {
  REQUIRE_READY(false);
  int begin = 0;
  int end = impl_->length;
  while (begin < end && impl_->buffer[begin] <= 0x20) ++begin;
  while (end > begin && impl_->buffer[end - 1] <= 0x20) --end;
  int n = end - begin;
  // "  ab " has begin 2 and end 4, so two units move to the front. If all units are blank, begin
  // meets end, n is 0 and there is nothing to move. Control characters up to 0x20 count as blank.
  if (begin > 0 && n > 0) {
    memmove(impl_->buffer, impl_->buffer + begin, static_cast<size_t>(n) * sizeof(uint16_t));
  }
  impl_->length = n;
  impl_->buffer[n] = 0;
  return true;
}

bool String::Clear() {
  // Needs just a record, not a buffer, since ResetBuffer supplies a new one. The capacity goes
  // back to 16, however large it had grown.
  if (!impl_) {
    Error::SetError(E_INVALID_DATA);
    return false;
  }
  return ResetBuffer(impl_);
}

bool String::SetCapacity(int capacity) {
  REQUIRE_READY(false);
  if (capacity < 0) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  uint16_t* b = NewBuffer(capacity);
  if (!b) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  // A capacity below the length cuts the text: "hello" set to 3 becomes "hel". The size is used
  // exactly, and 0 leaves a buffer with room for the terminator alone.
  int keep = impl_->length < capacity ? impl_->length : capacity;
  if (keep > 0) memcpy(b, impl_->buffer, static_cast<size_t>(keep) * sizeof(uint16_t));
  b[keep] = 0;
  b[capacity] = 0;
  delete[] impl_->buffer;
  impl_->buffer = b;
  impl_->capacity = capacity;
  impl_->length = keep;
  return true;
}

int String::GetCapacity() const {
  // Reports the state by the value -1 and records no error.
  if (!READY()) return -1;
  return impl_->capacity;
}

bool String::SetChar(uint16_t unit, int index) {
  REQUIRE_READY(false);
  if (index < 0 || index >= impl_->length) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // Length stays the same even when unit is 0, although the text then ends at index for readers
  // that stop at a 0.
  impl_->buffer[index] = unit;
  return true;
}

bool String::GetChar(int index, uint16_t* out) const {
  REQUIRE_READY(false);
  if (index < 0 || index >= impl_->length || !out) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  *out = impl_->buffer[index];
  return true;
}

int String::GetLength() const {
  // Gives -1 for an unconstructed string. Units are counted, so a character outside the 16-bit
  // range counts as 2.
  if (!impl_) return -1;
  if (!impl_->buffer) return 0;
  return impl_->length;
}

bool String::IsEmpty() const {
  // A string that is not ready counts as empty, but the error is recorded as well.
  REQUIRE_READY(true);
  return impl_->length == 0;
}

const uint16_t* String::GetPointer() const {
  if (!impl_) return nullptr;
  // The buffer still belongs to the string. Any later call that replaces it, such as an append
  // that grows, makes the pointer invalid.
  return impl_->buffer;
}

// ---------------------------------------------------------------------------
// UTF-8 out

int String::GetUTF8Size() const {
  if (!READY()) return 0;
  // Starts at 1 for the terminator. The units 0x61, 0xE9 and 0x20AC need 1 + 2 + 3, so the result
  // is 7.
  long long size = 1;
  for (int i = 0; i < impl_->length && impl_->buffer[i]; ++i) {
    size += impl_->SCountUTF(impl_->buffer[i]);
  }
  if (size > INT_MAX) {
    Error::SetError(E_INVALID_DATA);
    return -1;
  }
  return static_cast<int>(size);
}

bool String::GetUTF8(char* buffer, int size) const {
  REQUIRE_READY(false);
  if (!buffer || size <= 0) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  uint8_t* out = reinterpret_cast<uint8_t*>(buffer);
  int pos = 0;
  // Stops at the same place as GetUTF8Size, so a buffer of that size is large enough.
  for (int i = 0; i < impl_->length && impl_->buffer[i]; ++i) {
    int written = impl_->SMakeUTF(out + pos, impl_->buffer[i], size - pos);
    if (written < 0) {
      // No partial text is handed out: when the units do not fit, the buffer is made empty.
      buffer[0] = '\0';
      Error::SetError(E_INVALID_ARG);
      return false;
    }
    pos += written;
  }
  // In bounds because size is at least 1 and SMakeUTF keeps a byte free after each unit it writes.
  buffer[pos] = '\0';
  return true;
}

// ---------------------------------------------------------------------------
// Comparison and search

namespace {
const uint16_t* TextOf(const StringImpl* s) { return (s && s->buffer) ? s->buffer : kEmptyUnits; }
}  // namespace

// A string that is not ready compares as empty text, without an error being recorded.
#define THIS_TEXT (READY() ? impl_->buffer : kEmptyUnits)

int String::CompareTo(const String* x) const {
  return CompareUnits(THIS_TEXT, x ? TextOf(ImplOf(x)) : kEmptyUnits, LLONG_MAX, false);
}
int String::CompareTo(const String* x, int n) const {
  return CompareUnits(THIS_TEXT, x ? TextOf(ImplOf(x)) : kEmptyUnits, n, false);
}
int String::CompareTo(const uint16_t* x) const {
  return CompareUnits(THIS_TEXT, x ? x : kEmptyUnits, LLONG_MAX, false);
}
int String::CompareTo(const uint16_t* x, int n) const {
  return CompareUnits(THIS_TEXT, x ? x : kEmptyUnits, n, false);
}
int String::CompareTo(const char* x) const { return CompareTo(x, INT_MAX); }
int String::CompareTo(const char* x, int n) const {
  Decoded d;
  // A failed decode returns 1, which looks like "greater"; the recorded error is what tells the
  // two apart. Null and empty text skip the decoding and compare as empty.
  if (x && *x && !Decode(&Rules(), x, &d)) return 1;
  return CompareUnits(THIS_TEXT, d.units ? d.units : kEmptyUnits, n, false);
}
// Only ASCII case is ignored, so 0xC9 and 0xE9, the two forms of an accented E, still differ.
int String::CompareToIgnoreCase(const String* x) const {
  return CompareUnits(THIS_TEXT, x ? TextOf(ImplOf(x)) : kEmptyUnits, LLONG_MAX, true);
}
int String::CompareToIgnoreCase(const String* x, int n) const {
  return CompareUnits(THIS_TEXT, x ? TextOf(ImplOf(x)) : kEmptyUnits, n, true);
}
int String::CompareToIgnoreCase(const uint16_t* x) const {
  return CompareUnits(THIS_TEXT, x ? x : kEmptyUnits, LLONG_MAX, true);
}
int String::CompareToIgnoreCase(const uint16_t* x, int n) const {
  return CompareUnits(THIS_TEXT, x ? x : kEmptyUnits, n, true);
}
int String::CompareToIgnoreCase(const char* x) const { return CompareToIgnoreCase(x, INT_MAX); }
int String::CompareToIgnoreCase(const char* x, int n) const {
  Decoded d;
  if (x && *x && !Decode(&Rules(), x, &d)) return 1;
  return CompareUnits(THIS_TEXT, d.units ? d.units : kEmptyUnits, n, true);
}

namespace {
int Search(const uint16_t* text, int len, const uint16_t* pattern, int plen, bool reverse) {
  // A pattern longer than the text records an error, while an ordinary miss returns the same -1
  // without recording one.
  if (plen > len) {
    Error::SetError(E_INVALID_DATA);
    return -1;
  }
  // Empty text is found at the near end: index 0 going forward, the length going backward.
  if (plen == 0) return reverse ? len : 0;
  size_t bytes = static_cast<size_t>(plen) * sizeof(uint16_t);
  if (reverse) {
    // Starts at the last place where the whole pattern fits. In "abab", "ab" is tried at 4 - 2 = 2
    // and found there; the forward search finds 0.
    for (int i = len - plen; i >= 0; --i) {
      if (memcmp(text + i, pattern, bytes) == 0) return i;
    }
  } else {
    for (int i = 0; i <= len - plen; ++i) {
      if (memcmp(text + i, pattern, bytes) == 0) return i;
    }
  }
  return -1;
}
}  // namespace

// The shared checks of the Find family. It returns from the method that uses it, so FindIn can
// rely on a ready record and a non-null pattern.
#define FIND_BODY(reverse)           \
  REQUIRE_READY(-1);                 \
  if (!x) {                          \
    Error::SetError(E_INVALID_DATA); \
    return -1;                       \
  }

namespace {
// Find and ReverseFind for each kind of pattern, on a ready record and a non-null
// pattern; from the end when reverse is set.
int FindIn(StringImplBase* s, const String* x, bool reverse) {
  const StringImpl* p = ReadySource(x);
  if (!p) return -1;
  // Both lengths end at the first 0, so units stored after one are not searched.
  return Search(s->buffer, TextLength(s), p->buffer, TextLength(p), reverse);
}

int FindIn(StringImplBase* s, const uint16_t* x, bool reverse) {
  return Search(s->buffer, TextLength(s), x, UnitLen(x), reverse);
}

int FindIn(StringImplBase* s, const char* x, bool reverse) {
  Decoded d;
  if (*x && !Decode(s, x, &d)) return -1;
  return Search(s->buffer, TextLength(s), d.units ? d.units : kEmptyUnits, d.count, reverse);
}
}  // namespace

int String::Find(const String* x) const {
  FIND_BODY(false);
  return FindIn(impl_, x, false);
}
int String::Find(const uint16_t* x) const {
  FIND_BODY(false);
  return FindIn(impl_, x, false);
}
int String::Find(const char* x) const {
  FIND_BODY(false);
  return FindIn(impl_, x, false);
}
int String::ReverseFind(const String* x) const {
  FIND_BODY(true);
  return FindIn(impl_, x, true);
}
int String::ReverseFind(const uint16_t* x) const {
  FIND_BODY(true);
  return FindIn(impl_, x, true);
}
int String::ReverseFind(const char* x) const {
  FIND_BODY(true);
  return FindIn(impl_, x, true);
}

// ---------------------------------------------------------------------------
// Tokens and case

namespace {
bool TokenOf(StringImpl* s, const uint16_t* delimiters, String* out) {
  // The delimiter the split overwrites with 0, so that a failure to fill out (an
  // unconstructed out, memory) can put it back and leave this string unchanged.
  uint16_t* cut = s->buffer;
  while (*cut && IsDelimiter(*cut, delimiters)) ++cut;
  while (*cut && !IsDelimiter(*cut, delimiters)) ++cut;
  // The two loops above follow the same steps as Wcstok and must stay in line with it, or the
  // wrong unit would be restored. If the token runs to the end, cut is at the terminator and this
  // is 0.
  const uint16_t cutUnit = *cut;
  uint16_t* position = nullptr;
  uint16_t* token = StringImplBase::Wcstok(s->buffer, delimiters, &position);
  if (out) {
    // Filled before the rest is moved down, because that move overwrites the token. With no token,
    // out is cleared and the call still succeeds.
    bool ok = token ? out->Set(static_cast<const uint16_t*>(token))
                    : out->Set(static_cast<const uint16_t*>(nullptr));
    if (!ok) {
      *cut = cutUnit;
      return false;
    }
  }
  int rest = UnitLen(position);
  if (rest > 0 && position != s->buffer) {
    // Drops the token and its delimiter: "a,b,c" leaves "b,c" for the next call. After the last
    // token rest is 0 and the string becomes empty.
    memmove(s->buffer, position, static_cast<size_t>(rest) * sizeof(uint16_t));
  }
  s->buffer[rest] = 0;
  s->length = rest;
  return true;
}
}  // namespace

bool String::Token(const String* delimiters, String* out) {
  REQUIRE_READY(false);
  const StringImpl* d = delimiters ? ImplOf(delimiters) : nullptr;
  if (!d || !d->buffer) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  // One string cannot hold both the token and the rest, so the token is dropped and this string
  // keeps the rest.
  if (out == this) out = nullptr;
  // Copy the delimiters: they may be this string, whose buffer the split rewrites.
  Decoded copy;
  int n = TextLength(d);
  copy.units = new (std::nothrow) uint16_t[static_cast<size_t>(n) + 1];
  if (!copy.units) return false;
  memcpy(copy.units, d->buffer, static_cast<size_t>(n) * sizeof(uint16_t));
  copy.units[n] = 0;
  return TokenOf(impl_, copy.units, out);
}

bool String::Token(const uint16_t* delimiters, String* out) {
  REQUIRE_READY(false);
  if (!delimiters) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  if (out == this) out = nullptr;
  return TokenOf(impl_, delimiters, out);
}

bool String::Token(const char* delimiters, String* out) {
  REQUIRE_READY(false);
  if (!delimiters) {
    Error::SetError(E_INVALID_ARG);
    return false;
  }
  if (out == this) out = nullptr;
  Decoded d;
  if (*delimiters) {
    // The earlier error code is put back if decoding fails, so that failure shows in the return
    // value alone.
    unsigned long saved = Error::GetError();
    if (!Decode(impl_, delimiters, &d)) {
      Error::SetError(saved);
      return false;
    }
  }
  // With empty delimiters nothing splits the text, so all of it becomes the token.
  return TokenOf(impl_, d.units ? d.units : kEmptyUnits, out);
}

void String::MakeUpper() {
  // An empty string records an error too, and with no return value the recorded code is the only
  // sign of it.
  if (!READY() || impl_->length == 0) {
    Error::SetError(E_INVALID_DATA);
    return;
  }
  for (int i = 0; i < impl_->length; ++i) {
    uint16_t u = impl_->buffer[i];
    // ASCII letters of the two cases lie 0x20 apart; other units, accented letters included, stay
    // as they are.
    if (u >= 'a' && u <= 'z') impl_->buffer[i] = u - 0x20;
  }
}

void String::MakeLower() {
  if (!READY() || impl_->length == 0) {
    Error::SetError(E_INVALID_DATA);
    return;
  }
  for (int i = 0; i < impl_->length; ++i) {
    uint16_t u = impl_->buffer[i];
    if (u >= 'A' && u <= 'Z') impl_->buffer[i] = u + 0x20;
  }
}

}  // namespace Zent
