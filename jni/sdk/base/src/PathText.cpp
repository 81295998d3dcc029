#include "PathText.h"

#include <stddef.h>

#include <new>

#include "base/Error.h"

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

bool CopyUtf8Text(const String* text, std::string* out, const char* tag, unsigned long noTextCode) {
  PathText utf8(text);
  if (utf8.size() <= 0) {
    ZENT_NATIVE_ERROR(tag, noTextCode);
    return false;
  }
  // A copy that could not be made or filled counts as memory running out.
  bool ok = utf8.text() != nullptr;
  if (ok) {
    try {
      out->assign(utf8.text());
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) ZENT_NATIVE_ERROR(tag, E_OUT_OF_MEMORY);
  return ok;
}

}  // namespace Zent
