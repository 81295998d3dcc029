/*
 * Reads little-endian numbers, raw bytes and 16-bit units from a caller's buffer, front to back.
 * The getters obtain their bytes from Take, which checks the bounds and moves position_. The first
 * failed read clears ok_ and later reads then fail too, so a caller may run a series of reads and
 * test once at the end. The buffer is not copied and must outlive the reader.
 */
#include "content/ByteReader.h"

#include <string.h>

namespace Zent {

ByteReader::ByteReader(const unsigned char* buffer, size_t size)
    : buffer_(buffer), size_(buffer ? size : 0), position_(0), ok_(true) {}

bool ByteReader::Take(size_t count, const unsigned char** at) {
  // position_ never passes size_, so this subtraction cannot wrap, while position_ + count could
  // for a huge count.
  if (!ok_ || count > size_ - position_) {
    ok_ = false;
    return false;
  }
  *at = buffer_ + position_;
  position_ += count;
  return true;
}

uint16_t ByteReader::LoadU16(const unsigned char* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

uint32_t ByteReader::LoadU32(const unsigned char* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
         (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

bool ByteReader::GetU8(uint8_t* out) {
  const unsigned char* at;
  if (!Take(1, &at)) return false;
  *out = at[0];
  return true;
}

bool ByteReader::GetU16(uint16_t* out) {
  const unsigned char* at;
  if (!Take(2, &at)) return false;
  *out = LoadU16(at);
  return true;
}

bool ByteReader::GetU32(uint32_t* out) {
  const unsigned char* at;
  if (!Take(4, &at)) return false;
  *out = LoadU32(at);
  return true;
}

bool ByteReader::GetU64(uint64_t* out) {
  const unsigned char* at;
  if (!Take(8, &at)) return false;
  uint64_t value = 0;
  // Starts at the top byte, at[7], so that at[0] ends up lowest.
  for (int i = 7; i >= 0; --i) value = (value << 8) | at[i];
  *out = value;
  return true;
}

bool ByteReader::GetI32(int32_t* out) {
  uint32_t value;
  if (!GetU32(&value)) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool ByteReader::GetI64(int64_t* out) {
  uint64_t value;
  if (!GetU64(&value)) return false;
  *out = static_cast<int64_t>(value);
  return true;
}

bool ByteReader::GetF32(float* out) {
  uint32_t bits;
  if (!GetU32(&bits)) return false;
  memcpy(out, &bits, sizeof(bits));
  return true;
}

bool ByteReader::GetBytes(void* out, size_t count) {
  const unsigned char* at;
  if (!Take(count, &at)) return false;
  if (count > 0) memcpy(out, at, count);
  return true;
}

bool ByteReader::GetUnits(uint16_t* out, size_t count) {
  // Halving what is left, instead of doubling count, keeps count * 2 below from wrapping.
  if (count > (size_ - position_) / 2) {
    ok_ = false;
    return false;
  }
  const unsigned char* at;
  if (!Take(count * 2, &at)) return false;
  for (size_t i = 0; i < count; ++i) out[i] = LoadU16(at + 2 * i);
  return true;
}

// On success units points into the buffer itself, at little-endian pairs that may be unaligned, so
// load them bytewise.
bool ByteReader::GetStringUnits(uint16_t* count, const unsigned char** units) {
  uint16_t n = 0;
  const unsigned char* at = nullptr;
  if (!GetU16(&n) || !Take(static_cast<size_t>(n) * 2, &at)) return false;
  *count = n;
  *units = at;
  return true;
}

bool ByteReader::Skip(size_t count) {
  const unsigned char* at;
  return Take(count, &at);
}

}  // namespace Zent
