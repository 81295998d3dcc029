/*
 * Screens archive member names for ".." parts and finds their file part, taking '/' and '\' alike
 * as separators.
 */
#include "base/ArchiveName.h"

#include <string.h>

namespace Zent {

bool IsArchiveSeparator(char c) { return c == '/' || c == '\\'; }

bool ArchiveNameLeavesFolder(const char* name) {
  if (strstr(name, "../") != nullptr) return true;
  const char* start = name;
  // Catches what the search above misses: "..\x" and a closing "..", as in "a/..".
  for (const char* p = name;; ++p) {
    if (*p == '\0' || IsArchiveSeparator(*p)) {
      if (p - start == 2 && start[0] == '.' && start[1] == '.') return true;
      if (*p == '\0') return false;
      start = p + 1;
    }
  }
}

const char* ArchiveNameFilePart(const char* name) {
  const char* part = name;
  for (const char* p = name; *p != '\0'; ++p) {
    if (IsArchiveSeparator(*p)) part = p + 1;
  }
  // Empty for "a/b/".
  return part;
}

}  // namespace Zent
