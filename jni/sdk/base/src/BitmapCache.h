// The process-wide cache of decoded image files: the UTF-8 text of a path to
// the BitmapImpl decoded from it. It holds no reference of its own, so an entry
// never keeps a picture alive: a picture leaves the cache with its last Bitmap.
// Every call must be made while holding GetMutex() (recursive).
#pragma once

#include <string>

namespace Zent {

class BitmapImpl;
class Mutex;

class BitmapCache {
 public:
  // The cache's mutex, made on first use; null only when it cannot be made.
  static Mutex* GetMutex();
  // The record cached for key, or null.
  static BitmapImpl* Find(const std::string& key);
  // Enters key -> impl; false when memory runs out.
  static bool Insert(const std::string& key, BitmapImpl* impl);
  // Removes the entry whose value is impl (nothing when there is none).
  static void Remove(const BitmapImpl* impl);
  static bool Contains(const BitmapImpl* impl);
  // The release callback of cached pictures: removes the released record's
  // entry under the mutex.
  static void ReleaseCallback(void* impl);

  BitmapCache() = delete;
};

}  // namespace Zent
