// A timing recorder for the converter's own measurements: named entries with
// the processor clock at their start and end. The conversion does not use it;
// it is kept for profiling by hand. Not thread-safe: one recorder per thread.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace Zent {

class TimeCheck {
 public:
  struct Entry {
    std::string name;  // at most kMaxName bytes
    int id = 0;
    clock_t start = 0;
    clock_t end = 0;  // 0 until End
  };

  static constexpr size_t kMaxName = 255;

  // Appends an entry {name cut to kMaxName bytes (null gives ""), id, clock(), 0}
  // and returns the number of entries.
  int Start(const char* name, int id);
  // Stores clock() as the end of entry id - 1 (ids count from 1); other ids are
  // ignored.
  void End(int id);
  // Does nothing: the entries are read through GetEntries.
  void Print() const;

  const std::vector<Entry>& GetEntries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace Zent
