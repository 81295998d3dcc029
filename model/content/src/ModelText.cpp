/*
 * Small text helpers: a hash over UTF-16 units, bounded formatting into caller buffers, path
 * joining and a prefix test. They share no state.
 */
#include "content/ModelText.h"

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "base/String.h"

namespace Zent {

// At most count units are hashed: "ab" gives 97 * 31 + 98 = 3105. Unsigned arithmetic makes
// overflow wrap predictably. A real hash can also equal the -1 used for null.
int StrToHash(const String* text, int count) {
  if (!text) return -1;
  const uint16_t* units = text->GetPointer();
  if (!units) return -1;
  if (count < 1) return 0;
  int length = text->GetLength();
  if (count > length) count = length;
  uint32_t h = 0;
  for (int i = 0; i < count; ++i) h = h * 31u + units[i];
  return static_cast<int>(h);
}

void MakeTimeToString(char* buffer, int size, unsigned int value) {
  if (!buffer || size <= 0) return;
  // Output is cut to size - 1 characters plus the terminator.
  snprintf(buffer, static_cast<size_t>(size), "%x", value);
}

void PathToString(char* buffer, int size, const char* directory, const char* name) {
  if (!buffer || size <= 0) return;
  snprintf(buffer, static_cast<size_t>(size), "%s/%s", directory ? directory : "",
           name ? name : "");
}

std::unique_ptr<char[]> MakeJoinedPath(const char* directory, const char* name) {
  if (!directory || !name) return nullptr;
  size_t dirLength = strlen(directory);
  size_t nameLength = strlen(name);
  // Two extra bytes hold the slash and the terminator, which the second memcpy brings along with
  // name.
  std::unique_ptr<char[]> path(new (std::nothrow) char[dirLength + nameLength + 2]);
  if (!path) return nullptr;
  memcpy(path.get(), directory, dirLength);
  path[dirLength] = '/';
  memcpy(path.get() + dirLength + 1, name, nameLength + 1);
  return path;
}

// True when b starts with a, so an empty a matches any non-null b.
bool IsSubString(const char* a, const char* b) {
  if (!a || !b) return false;
  return strncmp(a, b, strlen(a)) == 0;
}

unsigned long GetThreadSelfId() { return static_cast<unsigned long>(pthread_self()); }

}  // namespace Zent
