// The UTF-8 form of a String in a buffer of its own, for system calls and logs.
#pragma once

namespace Zent {

class String;

// A new[] buffer holding the terminated UTF-8 text of a constructed String, or null
// when the String is null or unconstructed (7) or memory runs out (2). The caller
// frees it with delete[]. Records the code only; the caller logs.
char* NewUtf8Text(const String* text, unsigned long* errorCode);

}  // namespace Zent
