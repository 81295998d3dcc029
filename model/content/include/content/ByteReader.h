// ByteReader: reads the engine's stored records little-endian, byte by byte, from a
// buffer of known size. A get that would run past the end reads nothing, leaves the
// output untouched, returns false and marks the reader failed, so damaged or cut
// records never cause a read past the buffer.
//
// The reader owns nothing; the buffer must outlive it.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace Zent {

class ByteReader {
 public:
  ByteReader(const unsigned char* buffer, size_t size);

  bool GetU8(uint8_t* out);
  bool GetU16(uint16_t* out);
  bool GetU32(uint32_t* out);
  bool GetU64(uint64_t* out);
  bool GetI32(int32_t* out);
  bool GetI64(int64_t* out);
  bool GetF32(float* out);
  // count raw bytes into out.
  bool GetBytes(void* out, size_t count);
  // count little-endian 16-bit units into out.
  bool GetUnits(uint16_t* out, size_t count);
  // A stored string where it lies: its u16 count of UTF-16 units, then the 2 x count
  // bytes of units, passed over and left in the buffer, *units pointing at them.
  bool GetStringUnits(uint16_t* count, const unsigned char** units);
  // Moves forward by count bytes.
  bool Skip(size_t count);

  size_t Position() const { return position_; }
  size_t Remaining() const { return size_ - position_; }
  bool Ok() const { return ok_; }

  // Little-endian loads from raw memory; the caller guarantees the bytes exist.
  static uint16_t LoadU16(const unsigned char* at);
  static uint32_t LoadU32(const unsigned char* at);

 private:
  bool Take(size_t count, const unsigned char** at);

  const unsigned char* buffer_;
  size_t size_;
  size_t position_;
  bool ok_;
};

}  // namespace Zent
