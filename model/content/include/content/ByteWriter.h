// ByteWriter: writes the engine's stored records little-endian, byte by byte, into a
// caller's buffer of known size. Every value has an explicit width; floats go
// through their IEEE single bits. Nothing is written past the buffer: a put that
// does not fit writes nothing, returns false and marks the writer failed, so a
// record writer may do all its puts and test Ok() once at the end.
//
// The writer owns nothing; the buffer must outlive it.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace Zent {

class String;

class ByteWriter {
 public:
  ByteWriter(unsigned char* buffer, size_t capacity);

  bool PutU8(uint8_t value);
  bool PutU16(uint16_t value);
  bool PutU32(uint32_t value);
  bool PutU64(uint64_t value);
  bool PutI32(int32_t value) { return PutU32(static_cast<uint32_t>(value)); }
  bool PutI64(int64_t value) { return PutU64(static_cast<uint64_t>(value)); }
  bool PutF32(float value);
  // count raw bytes.
  bool PutBytes(const void* bytes, size_t count);
  // count UTF-16 units, each as a little-endian 16-bit value.
  bool PutUnits(const uint16_t* units, size_t count);
  // A stored string: a u16 count of the text's UTF-16 units, then the units; a null
  // or unconstructed text has none. A text of more than 0xFFFF units does not fit
  // the count and is refused like a put that does not fit.
  bool PutString(const String* text);

  // Overwrites 16 or 32 bits at an absolute offset already written (size fields
  // that are known only after the body). False when [offset, offset + width) is not
  // inside what was written so far.
  bool PatchU16(size_t offset, uint16_t value);
  bool PatchU32(size_t offset, uint32_t value);

  // Bytes written so far.
  size_t Position() const { return position_; }
  // False once a put did not fit.
  bool Ok() const { return ok_; }

  // Little-endian stores into raw memory, for callers that fill fixed-layout
  // headers in place. The caller guarantees the room.
  static void StoreU16(unsigned char* at, uint16_t value);
  static void StoreU32(unsigned char* at, uint32_t value);

 private:
  bool Reserve(size_t count);

  unsigned char* buffer_;
  size_t capacity_;
  size_t position_;
  bool ok_;
};

}  // namespace Zent
