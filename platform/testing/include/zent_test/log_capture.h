// Collects the log lines written while it lives (one capture at a time).
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zent_test {

struct LogLine {
  int prio;
  std::string tag;
  std::string text;
};

class LogCapture {
 public:
  explicit LogCapture(bool quiet = true);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  // True when some line has exactly this text (and this tag, when one is given).
  bool Has(const std::string& text, const char* tag = nullptr) const;
  // True when some line's text contains the fragment.
  bool Contains(const std::string& fragment) const;
  void Clear();

 private:
  static void Sink(int prio, const char* tag, const char* text, void* user);
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

}  // namespace zent_test
