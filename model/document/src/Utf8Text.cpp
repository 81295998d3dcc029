/*
 * Copies a String's UTF-8 form into a new[] buffer, freeing it again if the conversion fails; the
 * error code is written only on failure.
 */
#include "Utf8Text.h"

#include <new>

#include "base/Error.h"
#include "base/String.h"

namespace Zent {

char* NewUtf8Text(const String* text, unsigned long* errorCode) {
  int size = text ? text->GetUTF8Size() : 0;
  if (size < 1) {
    *errorCode = E_INVALID_ARG;
    return nullptr;
  }
  char* buffer = new (std::nothrow) char[size];
  if (buffer == nullptr) {
    *errorCode = E_OUT_OF_MEMORY;
    return nullptr;
  }
  if (!text->GetUTF8(buffer, size)) {
    delete[] buffer;
    *errorCode = E_INVALID_ARG;
    return nullptr;
  }
  return buffer;
}

}  // namespace Zent
