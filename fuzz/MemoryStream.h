// An input stream over a fuzz input, for the stream zip reader.
#pragma once

#include <stdint.h>
#include <string.h>

#include "document/IInputStream.h"

namespace zent_fuzz {

// Serves bytes held by the caller through the stream interface, with one cursor, pos_, that Read,
// Seek and Skip share. Nothing is copied, so the buffer must outlive the stream.
class MemoryStream final : public Zent::IInputStream {
 public:
  MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(static_cast<long>(size)) {}
  int Close() override { return 0; }
  int Read(unsigned char* buffer, int offset, int length) override {
    if (!buffer || offset < 0 || length < 0) return -1;
    long n = length;
    if (n > size_ - pos_) n = size_ - pos_;
    if (n > 0) memcpy(buffer + offset, data_ + pos_, static_cast<size_t>(n));
    pos_ += n;
    return static_cast<int>(n);
  }
  int Read(unsigned char* buffer, int length) override { return Read(buffer, 0, length); }
  int Tell() override { return static_cast<int>(pos_); }
  bool Seek(int offset, int origin) override {
    // An origin other than SET or CUR counts from the end, so offset -4 lands four bytes before
    // it.
    long base = origin == INPUT_STREAM_SEEK_SET ? 0 : origin == INPUT_STREAM_SEEK_CUR ? pos_ : size_;
    long to = base + offset;
    if (to < 0) return false;
    pos_ = to;
    return true;
  }
  int Skip(int count) override {
    long to = pos_ + count;
    // Stops at the start and reports the distance really moved: from 3, Skip(-5) returns -3.
    if (to < 0) to = 0;
    int moved = static_cast<int>(to - pos_);
    pos_ = to;
    return moved;
  }

 private:
  const uint8_t* data_;
  long size_;
  long pos_ = 0;
};

}  // namespace zent_fuzz
