/*
 * Stamps entries with clock() readings; End takes the one-based position that Start returns, not
 * the id passed to Start.
 */
#include "convert/TimeCheck.h"

#include <cstring>

namespace Zent {

int TimeCheck::Start(const char* name, int id) {
  Entry entry;
  if (name) entry.name.assign(name, strnlen(name, kMaxName));
  entry.id = id;
  entry.start = clock();
  entries_.push_back(entry);
  return static_cast<int>(entries_.size());
}

void TimeCheck::End(int id) {
  // Zero, negative and not yet issued positions are ignored.
  if (id < 1 || static_cast<size_t>(id) > entries_.size()) return;
  entries_[static_cast<size_t>(id) - 1].end = clock();
}

void TimeCheck::Print() const {}

}  // namespace Zent
