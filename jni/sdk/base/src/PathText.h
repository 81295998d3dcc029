// UTF-8 copies of String paths for the file and directory wrappers.
#pragma once

#include <string>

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

// Puts the UTF-8 text of a non-null String in out. False when the String yields
// no UTF-8 (noTextCode) or memory runs out (2); the code is logged under tag and
// recorded.
bool CopyUtf8Text(const String* text, std::string* out, const char* tag, unsigned long noTextCode);

}  // namespace Zent
