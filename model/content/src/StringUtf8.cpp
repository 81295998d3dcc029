/*
 * Holds a heap copy of a String's UTF-8 bytes and frees it on destruction. Construct fills the
 * copy at most once, and until it succeeds Get returns null.
 */
#include "content/StringUtf8.h"

#include <new>

#include "base/Error.h"
#include "base/String.h"

namespace Zent {

StringUtf8::StringUtf8() : utf8_(nullptr) {}

StringUtf8::~StringUtf8() { delete[] utf8_; }

bool StringUtf8::Construct(const String* text, bool allowEmpty) {
  if (utf8_) {
    Error::SetError(E_ALREADY_CONSTRUCTED);
    return false;
  }
  int size = text ? text->GetUTF8Size() : 0;
  if (size < 1) {
    if (!allowEmpty) {
      Error::SetError(E_INVALID_ARG);
      return false;
    }
    // One byte is enough for the terminator, so an allowed empty text still gives a non-null
    // string.
    size = 1;
  }
  char* buffer = new (std::nothrow) char[size];
  if (!buffer) {
    Error::SetError(E_OUT_OF_MEMORY);
    return false;
  }
  buffer[0] = '\0';
  if (size > 1 && !text->GetUTF8(buffer, size)) {
    delete[] buffer;
    return false;
  }
  utf8_ = buffer;
  return true;
}

const char* StringUtf8::Get() const { return utf8_; }

}  // namespace Zent
