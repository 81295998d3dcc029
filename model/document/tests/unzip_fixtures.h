// Test helpers for the archive readers: an in-memory input stream (archives come
// from zent_test/zip_fixture.h, through zip_inspect.h).
#pragma once

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "document/IInputStream.h"
#include "zent_test/temp_dir.h"
#include "zip_inspect.h"

namespace unzip_test {

// An input stream over bytes in memory; reads hand out at most chunk bytes each.
class MemoryStream : public Zent::IInputStream {
 public:
  // The default chunk of 1 << 30 sets no practical limit. A small one forces short reads: with a
  // chunk of 3, a request for 10 bytes returns 3, and the caller has to ask again.
  explicit MemoryStream(std::string bytes, int chunk = 1 << 30)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  int Close() override { return 0; }
  int Read(unsigned char* buffer, int offset, int length) override {
    return Read(buffer + offset, length);
  }
  int Read(unsigned char* buffer, int length) override {
    // The form with an offset forwards here, so each request is counted once, including those that
    // fail or return 0.
    ++reads_;
    if (length < 0 || position_ < 0) return -1;
    // A position at or past the end leaves 0 bytes, so the read returns 0 and not -1.
    size_t left = position_ < static_cast<long>(bytes_.size()) ? bytes_.size() - position_ : 0;
    size_t n = static_cast<size_t>(length) < left ? static_cast<size_t>(length) : left;
    if (n > static_cast<size_t>(chunk_)) n = static_cast<size_t>(chunk_);
    memcpy(buffer, bytes_.data() + position_, n);
    position_ += static_cast<long>(n);
    return static_cast<int>(n);
  }
  int Tell() override { return static_cast<int>(position_); }
  bool Seek(int offset, int origin) override {
    // An origin other than SET or CUR counts from the end. A target before the start is refused
    // without moving; one past the end is accepted.
    long base = origin == INPUT_STREAM_SEEK_SET   ? 0
                : origin == INPUT_STREAM_SEEK_CUR ? position_
                                                  : static_cast<long>(bytes_.size());
    if (base + offset < 0) return false;
    position_ = base + offset;
    return true;
  }
  int Skip(int count) override {
    // The count is not checked: from position 2, Skip(-5) leaves -3, and the next Read returns -1.
    position_ += count;
    return count;
  }
  long reads() const { return reads_; }

 private:
  std::string bytes_;
  int chunk_;
  long position_ = 0;
  long reads_ = 0;
};

}  // namespace unzip_test
