// StringUtf8: holds a UTF-8 copy of a String for calls that take 8-bit paths.
#pragma once

namespace Zent {

class String;

class StringUtf8 {
 public:
  // Empty holder: Get() is null until Construct.
  StringUtf8();
  // Frees the copy.
  ~StringUtf8();

  StringUtf8(const StringUtf8&) = delete;
  StringUtf8& operator=(const StringUtf8&) = delete;

  // Keeps a new UTF-8 copy of text (text->GetUTF8Size() bytes, terminator included).
  // A null text, or one whose UTF-8 size is below 1 (unconstructed), fails with
  // E_INVALID_ARG (7) unless allowEmpty, which then gives an empty text. Out of
  // memory: E_OUT_OF_MEMORY (2). A holder that already has a copy: 4.
  bool Construct(const String* text, bool allowEmpty = false);

  // The held text, owned by the holder; null before a successful Construct.
  const char* Get() const;

 private:
  char* utf8_;
};

}  // namespace Zent
