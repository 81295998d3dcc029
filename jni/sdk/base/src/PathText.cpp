#include "PathText.h"

#include <stddef.h>

#include <new>

namespace Zent {

PathText::PathText(const String* path) {
  size_ = path ? path->GetUTF8Size() : 0;
  if (size_ <= 0) return;
  text_ = new (std::nothrow) char[static_cast<size_t>(size_)];
  if (text_ && !path->GetUTF8(text_, size_)) {
    delete[] text_;
    text_ = nullptr;
  }
}

}  // namespace Zent
