// UTF-8 copies of String paths for the file and directory wrappers.
#pragma once

#include "base/String.h"

namespace Zent {

// Owns a UTF-8 copy of a String's text. size is GetUTF8Size() of the source: 0 or
// less when the String yields no UTF-8 (then text is null); text is null with
// size > 0 when the copy could not be allocated.
class PathText {
 public:
  explicit PathText(const String* path);
  ~PathText() { delete[] text_; }
  PathText(const PathText&) = delete;
  PathText& operator=(const PathText&) = delete;

  int size() const { return size_; }
  const char* text() const { return text_; }

 private:
  int size_ = 0;
  char* text_ = nullptr;
};

}  // namespace Zent
