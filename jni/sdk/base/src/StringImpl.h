// Implementation record of String: the buffer and its UTF-8 rules.
#pragma once

#include <stdint.h>

namespace Zent {

class StringImplBase {
 public:
  int capacity = 0;  // units that fit, not counting the terminator
  int length = 0;    // units in use; buffer[length] == 0
  uint16_t* buffer = nullptr;

  // UTF-8 rules, reached only through these slots.
  virtual int Mbstowcs(uint16_t* dst, const char* utf8, int bytes) = 0;
  virtual int LengthToUCS2(const char* utf8, int bytes) = 0;
  virtual int SMakeUTF(uint8_t* dst, uint16_t unit, int room) = 0;
  virtual int SCountUTF(uint16_t unit) = 0;

  // Tokeniser: every unit of delimiters is a delimiter. With text: skips leading
  // delimiters, ends the token at the next delimiter by overwriting it with 0, and
  // leaves *position after it (or at the terminator); no token gives null with
  // *position at the terminator. With null text it returns *position. The
  // position is the caller's, so strings never share it.
  static uint16_t* Wcstok(uint16_t* text, const uint16_t* delimiters, uint16_t** position);

  // Digits of value in radix 2..36 (0-9 then a-z), '-' for negative values, and a
  // terminator; any other radix gives "". out must hold kItoaBufferSize bytes.
  static constexpr int kItoaBufferSize = 72;  // 64 binary digits, sign, terminator
  static void Itoa(long long value, char* out, int radix);

 protected:
  ~StringImplBase() = default;
};

class StringImpl final : public StringImplBase {
 public:
  virtual ~StringImpl() { delete[] buffer; }

  int Mbstowcs(uint16_t* dst, const char* utf8, int bytes) override;
  int LengthToUCS2(const char* utf8, int bytes) override;
  int SMakeUTF(uint8_t* dst, uint16_t unit, int room) override;
  int SCountUTF(uint16_t unit) override;
};

}  // namespace Zent
