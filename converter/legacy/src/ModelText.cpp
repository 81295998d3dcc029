/*
 * Converts attribute text into numbers, fixed-size fields, padded colours and decoded text. The
 * integer readers stop at the first character that does not belong and clamp large magnitudes.
 * Null input gives zero, an empty string or an untouched field, so callers can pass on what they
 * have.
 */
#include "ModelText.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Zent {
namespace ModelText {

bool Store(char* field, size_t size, const char* value) {
  if (!value) return false;
  size_t length = std::strlen(value);
  // An equal length is refused as well, because the terminator needs a byte: an 8-byte field takes
  // at most 7.
  if (length >= size) return false;
  std::memcpy(field, value, length + 1);
  return true;
}

void StoreCut(char* field, size_t size, const char* value) {
  if (!value || size == 0) return;
  size_t length = std::strlen(value);
  // Size 0 was turned away above; otherwise size - 1 would wrap to a huge number.
  if (length > size - 1) length = size - 1;
  std::memcpy(field, value, length);
  field[length] = '\0';
}

namespace {

// Reads an optional sign and digits; the magnitude saturates well above 2^32.
void ReadDigits(const char* value, bool* negative, uint64_t* magnitude) {
  *negative = false;
  *magnitude = 0;
  if (!value) return;
  const char* p = value;
  if (*p == '+' || *p == '-') {
    *negative = *p == '-';
    ++p;
  }
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Digits are skipped once the magnitude reaches 2^40. The product therefore stays below 2^44
    // and cannot overflow, yet is still far enough beyond 32 bits for the callers to clamp it.
    if (*magnitude < (uint64_t{1} << 40)) *magnitude = *magnitude * 10 + (*p - '0');
  }
}

}  // namespace

int Decimal(const char* value) {
  bool negative;
  uint64_t magnitude;
  ReadDigits(value, &negative, &magnitude);
  if (negative) {
    // The negative side reaches one further, so "-2147483648" is exact. Negating in 64 bits avoids
    // an overflow of int.
    return magnitude > uint64_t{INT_MAX} + 1 ? INT_MIN
                                             : static_cast<int>(-static_cast<int64_t>(magnitude));
  }
  return magnitude > uint64_t{INT_MAX} ? INT_MAX : static_cast<int>(magnitude);
}

int DecimalFrom(const char* value, size_t offset) {
  if (!value || std::strlen(value) < offset) return 0;
  return Decimal(value + offset);
}

uint32_t UnsignedDecimal(const char* value) {
  bool negative;
  uint64_t magnitude;
  ReadDigits(value, &negative, &magnitude);
  if (magnitude > UINT32_MAX) return UINT32_MAX;
  uint32_t result = static_cast<uint32_t>(magnitude);
  // The subtraction wraps, so "-1" gives 4294967295. The clamp above looks at the magnitude before
  // the sign is applied.
  return negative ? 0u - result : result;
}

uint32_t Hexadecimal(const char* value) {
  if (!value) return 0;
  const char* p = value;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  uint64_t result = 0;
  for (;; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (*p >= 'a' && *p <= 'f') {
      digit = *p - 'a' + 10;
    } else if (*p >= 'A' && *p <= 'F') {
      digit = *p - 'A' + 10;
    } else {
      break;
    }
    result = result * 16 + digit;
    // Testing after each digit keeps the value within 32 bits before the next multiplication by
    // 16, so 64 bits are enough.
    if (result > UINT32_MAX) return UINT32_MAX;
  }
  return static_cast<uint32_t>(result);
}

float Float(const char* value) {
  if (!value) return 0.0f;
  return std::strtof(value, nullptr);
}

std::string PadColour(const char* value) {
  if (!value) return std::string();
  size_t length = std::strlen(value);
  if (value[0] != '#' || length > 6) return std::string(value);
  std::string padded = "#";
  // "#1a2" has length 4, so three zeros are added and the result is "#0001a2". The limit of 6
  // above keeps the count positive.
  padded.append(7 - length, '0');
  padded.append(value + 1);
  return padded;
}

std::string DecodeEntities(const char* value) {
  static const struct {
    const char* reference;
    char decoded;
  } kReferences[] = {{"lt;", '<'}, {"gt;", '>'}, {"amp;", '&'}, {"quot;", '"'}};
  std::string out;
  if (!value) return out;
  for (const char* p = value; *p;) {
    if (*p == '&') {
      bool decoded = false;
      for (const auto& r : kReferences) {
        size_t n = std::strlen(r.reference);
        if (std::strncmp(p + 1, r.reference, n) == 0) {
          out.push_back(r.decoded);
          // Steps over the whole reference, so a decoded '&' is not read again: "&amp;lt;" becomes
          // "&lt;" and not '<'.
          p += 1 + n;
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
    }
    out.push_back(*p++);
  }
  return out;
}

}  // namespace ModelText
}  // namespace Zent
