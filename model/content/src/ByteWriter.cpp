/*
 * Writes little-endian numbers, raw bytes and strings into a caller's buffer of fixed capacity.
 * The Put methods check the room, store, then advance position_; a write that does not fit clears
 * ok_, and nothing here sets it again. A caller can therefore put a whole record and check once at
 * the end. The Patch methods overwrite bytes already written and leave position_ and ok_ alone.
 */
#include "content/ByteWriter.h"

#include <string.h>

#include "base/String.h"

namespace Zent {

ByteWriter::ByteWriter(unsigned char* buffer, size_t capacity)
    : buffer_(buffer), capacity_(buffer ? capacity : 0), position_(0), ok_(true) {}

bool ByteWriter::Reserve(size_t count) {
  if (!ok_ || count > capacity_ - position_) {
    ok_ = false;
    return false;
  }
  return true;
}

void ByteWriter::StoreU16(unsigned char* at, uint16_t value) {
  at[0] = static_cast<unsigned char>(value & 0xFF);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void ByteWriter::StoreU32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

bool ByteWriter::PutU8(uint8_t value) {
  if (!Reserve(1)) return false;
  buffer_[position_++] = value;
  return true;
}

bool ByteWriter::PutU16(uint16_t value) {
  if (!Reserve(2)) return false;
  StoreU16(buffer_ + position_, value);
  position_ += 2;
  return true;
}

bool ByteWriter::PutU32(uint32_t value) {
  if (!Reserve(4)) return false;
  StoreU32(buffer_ + position_, value);
  position_ += 4;
  return true;
}

bool ByteWriter::PutU64(uint64_t value) {
  if (!Reserve(8)) return false;
  for (int i = 0; i < 8; ++i) {
    buffer_[position_ + i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
  }
  position_ += 8;
  return true;
}

bool ByteWriter::PutF32(float value) {
  uint32_t bits;
  // Copies the bit pattern, not the number: 1.0f is stored as 0x3F800000.
  memcpy(&bits, &value, sizeof(bits));
  return PutU32(bits);
}

bool ByteWriter::PutBytes(const void* bytes, size_t count) {
  if (count == 0) return ok_;
  if (bytes == nullptr) {
    ok_ = false;
    return false;
  }
  if (!Reserve(count)) return false;
  memcpy(buffer_ + position_, bytes, count);
  position_ += count;
  return true;
}

bool ByteWriter::PutUnits(const uint16_t* units, size_t count) {
  if (count == 0) return ok_;
  // Dividing the room by 2 avoids a wrap in count * 2.
  if (units == nullptr || count > (capacity_ - position_) / 2) {
    ok_ = false;
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    StoreU16(buffer_ + position_, units[i]);
    position_ += 2;
  }
  return ok_;
}

bool ByteWriter::PutString(const String* text) {
  int length = text != nullptr ? text->GetLength() : 0;
  if (length <= 0) return PutU16(0);
  // Room for the count and the units is checked together, so a string that does not fit leaves no
  // lone count behind. "Hi" takes 2 + 2 * 2 = 6 bytes; a null or empty text takes 2.
  if (length > 0xFFFF || !Reserve(2 + 2 * static_cast<size_t>(length))) {
    ok_ = false;
    return false;
  }
  return PutU16(static_cast<uint16_t>(length)) &&
         PutUnits(text->GetPointer(), static_cast<size_t>(length));
}

bool ByteWriter::PatchU16(size_t offset, uint16_t value) {
  // Only bytes already written can be patched: with position_ at 10, the last offset allowed is 8.
  if (offset > position_ || position_ - offset < 2) return false;
  StoreU16(buffer_ + offset, value);
  return true;
}

bool ByteWriter::PatchU32(size_t offset, uint32_t value) {
  if (offset > position_ || position_ - offset < 4) return false;
  StoreU32(buffer_ + offset, value);
  return true;
}

}  // namespace Zent
