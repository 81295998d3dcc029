#include "PathText.h"

#include <stddef.h>

#include <new>

#include "base/Error.h"
#include "base/StringUtf8.h"

namespace Zent {

bool CopyUtf8Text(const String* text, std::string* out, const char* tag, unsigned long noTextCode) {
  StringUtf8 utf8;
  const unsigned long code = utf8.Make(text);
  if (code == E_INVALID_ARG) {
    ZENT_NATIVE_ERROR(tag, noTextCode);
    return false;
  }
  // A copy that could not be made or filled counts as memory running out.
  bool ok = code == 0;
  if (ok) {
    try {
      out->assign(utf8.Get());
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) ZENT_NATIVE_ERROR(tag, E_OUT_OF_MEMORY);
  return ok;
}

}  // namespace Zent
