// StringUtf8: holds a UTF-8 copy of a String for the calls that take 8-bit text
// (system paths, map keys, log lines). The one place a String becomes UTF-8 text:
// the file and folder wrappers, the page model and the note document all use it.
// A holder belongs to one thread at a time.
#pragma once

namespace Zent {

class String;

class StringUtf8 {
 public:
  // Empty holder: Get() is null until a copy is made.
  StringUtf8();
  // A holder with the copy of text made (Make), or, for a null text, none; Code()
  // then says why Get() is null.
  explicit StringUtf8(const String* text);
  // Frees the copy.
  ~StringUtf8();

  StringUtf8(const StringUtf8&) = delete;
  StringUtf8& operator=(const StringUtf8&) = delete;

  // Makes a new UTF-8 copy of text (text->GetUTF8Size() bytes, terminator included)
  // and returns 0, or the code of the failure without recording it: a null text, or
  // one whose UTF-8 size is below 1 (unconstructed), E_INVALID_ARG (7) unless
  // allowEmpty, which then gives an empty text; out of memory E_OUT_OF_MEMORY (2); a
  // holder that already has a copy E_ALREADY_CONSTRUCTED (4).
  unsigned long Make(const String* text, bool allowEmpty = false);

  // Make, recording the failure's code (Error::SetError) and returning false.
  bool Construct(const String* text, bool allowEmpty = false);

  // The held text, owned by the holder; null before a successful copy.
  const char* Get() const;

  // The code of the last Make (E_INVALID_ARG for a null text given to the
  // constructor); 0 after a successful copy.
  unsigned long Code() const;

  // Hands the held text to the caller, who frees it with delete[]; the holder is
  // then empty. Null when there is no copy.
  char* Release();

 private:
  unsigned long MakeCopy(const String* text, bool allowEmpty);

  char* utf8_;
  unsigned long code_;
};

}  // namespace Zent
