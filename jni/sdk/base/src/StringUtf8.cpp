/*
 * Turns a String into a terminated UTF-8 buffer on the heap. The constructor taking a String and
 * Construct both go through Make, which stores the result code for Code to return. Get lends the
 * buffer, while Release hands it over and the taker must free it with delete[].
 */
#include "base/StringUtf8.h"

#include <new>

#include "base/Error.h"
#include "base/String.h"

namespace Zent {

StringUtf8::StringUtf8() : utf8_(nullptr), code_(0) {}

StringUtf8::StringUtf8(const String* text) : utf8_(nullptr), code_(E_INVALID_ARG) {
  if (text != nullptr) Make(text);
}

StringUtf8::~StringUtf8() { delete[] utf8_; }

unsigned long StringUtf8::Make(const String* text, bool allowEmpty) {
  code_ = MakeCopy(text, allowEmpty);
  return code_;
}

unsigned long StringUtf8::MakeCopy(const String* text, bool allowEmpty) {
  if (utf8_) return E_ALREADY_CONSTRUCTED;
  // The size counts the terminator: 1 means empty text, which needs no GetUTF8 call, and null text
  // is treated as size 0.
  int size = text ? text->GetUTF8Size() : 0;
  if (size < 1) {
    if (!allowEmpty) return E_INVALID_ARG;
    size = 1;
  }
  char* buffer = new (std::nothrow) char[size];
  if (!buffer) return E_OUT_OF_MEMORY;
  buffer[0] = '\0';
  if (size > 1 && !text->GetUTF8(buffer, size)) {
    delete[] buffer;
    return E_INVALID_ARG;
  }
  utf8_ = buffer;
  return 0;
}

bool StringUtf8::Construct(const String* text, bool allowEmpty) {
  unsigned long code = Make(text, allowEmpty);
  if (code != 0) Error::SetError(code);
  return code == 0;
}

const char* StringUtf8::Get() const { return utf8_; }

unsigned long StringUtf8::Code() const { return code_; }

char* StringUtf8::Release() {
  char* text = utf8_;
  utf8_ = nullptr;
  return text;
}

}  // namespace Zent
