// Value readers shared by the legacy part models. Every value is 8-bit text as
// it stands in the part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zent {
namespace ModelText {

// Stores `value` into a fixed field of `size` bytes when it is shorter than the
// field; a longer value leaves the field as it was. True when stored.
bool Store(char* field, size_t size, const char* value);
template <size_t N>
bool Store(char (&field)[N], const char* value) {
  return Store(field, N, value);
}

// Copies at most size - 1 bytes of `value` into the field (the value is cut).
void StoreCut(char* field, size_t size, const char* value);
template <size_t N>
void StoreCut(char (&field)[N], const char* value) {
  StoreCut(field, N, value);
}

// An optional sign and the leading decimal digits; 0 when there are none.
// Values beyond the range of int are clamped to it.
int Decimal(const char* value);
// The number that starts at byte `offset` of the value (0 when it is shorter).
int DecimalFrom(const char* value, size_t offset);
// Unsigned decimal, modulo 2^32 for a leading '-'; clamped to 32 bits.
uint32_t UnsignedDecimal(const char* value);
// Hexadecimal digits (an optional "0x" is allowed), clamped to 32 bits.
uint32_t Hexadecimal(const char* value);
// A decimal floating-point number; 0 when there is none.
float Float(const char* value);

// A '#' colour of at most 6 characters becomes '#', zeros and its digits, 7
// characters in all; anything else is returned as it stands.
std::string PadColour(const char* value);

// Decodes the references for '<', '>', '&' and '"'; every other '&' stays.
std::string DecodeEntities(const char* value);

}  // namespace ModelText
}  // namespace Zent
