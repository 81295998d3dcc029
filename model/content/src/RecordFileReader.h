// RecordFileReader: reads a stored record little-endian from a File, for the page
// file's header and layer area and the layer records in it.
//
// The file's end is taken once, by Open; every read checks the bytes left first, so
// a size read from a damaged file cannot make the caller allocate, read or skip
// beyond it. The position is tracked here rather than asked of the stream at every
// field: while a reader is in use, the file is moved only through it (SeekTo,
// Skip). A reader that could not open reads nothing.
//
// Flag and mask groups (a u8 count and that many bytes) follow the object records'
// rule (ObjectRecord::ReadGroup): any length is read and the first four bytes carry
// the value.
//
// The reader owns nothing; the file must outlive it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace Zent {

class File;

class RecordFileReader {
 public:
  explicit RecordFileReader(File* file) : file_(file) {}

  RecordFileReader(const RecordFileReader&) = delete;
  RecordFileReader& operator=(const RecordFileReader&) = delete;

  // Takes the file's position and end. False when the file cannot tell them.
  bool Open();

  // Each read takes its bytes or nothing: false when the file ends first or the
  // read fails; the output is then unchanged.
  bool Bytes(void* out, size_t count);
  bool U8(uint8_t* out) { return Bytes(out, 1); }
  bool U16(uint16_t* out);
  bool I16(int16_t* out);
  bool U32(uint32_t* out);
  bool I32(int32_t* out);
  bool U64(uint64_t* out);
  bool I64(int64_t* out);
  bool F32(float* out);
  bool F64(double* out);
  // count UTF-16 units into units (resized to count).
  bool Units(uint16_t count, std::vector<uint16_t>* units);
  // The count bytes of a flag or mask group whose count was read already.
  bool GroupBytes(uint8_t count, uint32_t* value);
  // A whole group: its count and its bytes.
  bool Group(uint32_t* value);

  // Moves forward by count bytes, or to an absolute position; false (position
  // unchanged) past the end or when the file cannot be moved.
  bool Skip(uint64_t count);
  bool SeekTo(int64_t position);

  int64_t Position() const { return position_; }
  int64_t Remaining() const { return end_ - position_; }

 private:
  File* file_;
  int64_t position_ = 0;
  int64_t end_ = 0;
};

}  // namespace Zent
