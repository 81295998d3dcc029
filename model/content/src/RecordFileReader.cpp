/*
 * Decodes fixed-width fields by sending each read through Bytes, which checks the remaining byte
 * count and advances position_ only after a full read. Signed and floating-point readers take the
 * unsigned value of the same width and reinterpret its bits. Until Open succeeds, position_ and
 * end_ are both 0, so any read of one byte or more fails.
 */
#include "RecordFileReader.h"

#include <stdio.h>
#include <string.h>

#include "base/File.h"
#include "content/ByteReader.h"
#include "content/ObjectRecord.h"

namespace Zent {

bool RecordFileReader::Open() {
  position_ = 0;
  end_ = 0;
  if (file_ == nullptr) return false;
  long position = file_->Tell();
  // The end is measured by seeking there, so the stream must return to its starting position
  // before the fields are set.
  if (position < 0 || file_->Seek(0, SEEK_END) != 0) return false;
  long end = file_->Tell();
  if (end < position || file_->Seek(position, SEEK_SET) != 0) return false;
  position_ = static_cast<int64_t>(position);
  end_ = static_cast<int64_t>(end);
  return true;
}

bool RecordFileReader::Bytes(void* out, size_t count) {
  if (count == 0) return true;
  if (static_cast<uint64_t>(count) > static_cast<uint64_t>(Remaining())) return false;
  if (file_->Read(out, 1, count) != count) return false;
  position_ += static_cast<int64_t>(count);
  return true;
}

bool RecordFileReader::U16(uint16_t* out) {
  unsigned char bytes[2];
  if (!Bytes(bytes, 2)) return false;
  *out = ByteReader::LoadU16(bytes);
  return true;
}

bool RecordFileReader::I16(int16_t* out) {
  uint16_t value;
  if (!U16(&value)) return false;
  *out = static_cast<int16_t>(value);
  return true;
}

bool RecordFileReader::U32(uint32_t* out) {
  unsigned char bytes[4];
  if (!Bytes(bytes, 4)) return false;
  *out = ByteReader::LoadU32(bytes);
  return true;
}

bool RecordFileReader::I32(int32_t* out) {
  uint32_t value;
  if (!U32(&value)) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

bool RecordFileReader::U64(uint64_t* out) {
  unsigned char bytes[8];
  if (!Bytes(bytes, 8)) return false;
  ByteReader reader(bytes, sizeof(bytes));
  return reader.GetU64(out);
}

bool RecordFileReader::I64(int64_t* out) {
  uint64_t value;
  if (!U64(&value)) return false;
  *out = static_cast<int64_t>(value);
  return true;
}

bool RecordFileReader::F32(float* out) {
  uint32_t bits;
  if (!U32(&bits)) return false;
  // Copies the bit pattern, where a cast would convert the number: 0x3F800000 becomes 1.0, not
  // 1065353216.0.
  memcpy(out, &bits, sizeof(bits));
  return true;
}

bool RecordFileReader::F64(double* out) {
  uint64_t bits;
  if (!U64(&bits)) return false;
  memcpy(out, &bits, sizeof(bits));
  return true;
}

bool RecordFileReader::Units(uint16_t count, std::vector<uint16_t>* units) {
  // The 16-bit count limits this buffer to 131070 bytes, even though it is allocated before Bytes
  // checks what remains.
  std::vector<unsigned char> raw(static_cast<size_t>(count) * 2);
  if (!Bytes(raw.data(), raw.size())) return false;
  units->resize(count);
  for (size_t i = 0; i < count; ++i) (*units)[i] = ByteReader::LoadU16(&raw[i * 2]);
  return true;
}

bool RecordFileReader::GroupBytes(uint8_t count, uint32_t* value) {
  // 255 is the largest uint8_t count, so every group fits.
  uint8_t bytes[255];
  if (!Bytes(bytes, count)) return false;
  *value = ObjectRecord::GroupValue(bytes, count);
  return true;
}

bool RecordFileReader::Group(uint32_t* value) {
  uint8_t count;
  return U8(&count) && GroupBytes(count, value);
}

bool RecordFileReader::Skip(uint64_t count) {
  // Comparing as unsigned before the cast rejects counts too large for int64_t and keeps the sum
  // below from passing end_.
  if (count > static_cast<uint64_t>(Remaining())) return false;
  return SeekTo(position_ + static_cast<int64_t>(count));
}

bool RecordFileReader::SeekTo(int64_t position) {
  // A position equal to end_ is accepted and leaves Remaining() at 0.
  if (position < 0 || position > end_) return false;
  if (position == position_) return true;
  if (file_->Seek(static_cast<long>(position), SEEK_SET) != 0) return false;
  position_ = position;
  return true;
}

}  // namespace Zent
