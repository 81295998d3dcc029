// A String's UTF-8 text as a std::string, for the bitmap keys and file names.
#pragma once

#include <string>

#include "base/String.h"

namespace Zent {

// Puts the UTF-8 text of a non-null String in out. False when the String yields
// no UTF-8 (noTextCode) or memory runs out (2); the code is logged under tag and
// recorded.
bool CopyUtf8Text(const String* text, std::string* out, const char* tag, unsigned long noTextCode);

}  // namespace Zent
