/*
 * Stores log lines by installing a static sink with the object itself as user pointer. Lines
 * arrive under the log's lock and then take the object's own mutex, which the readers take too.
 */
#include <zent/log_sink.h>
#include <zent_test/log_capture.h>

namespace zent_test {

LogCapture::LogCapture(bool quiet) {
  zent_log_set_quiet(quiet ? 1 : 0);
  zent_log_set_sink(&LogCapture::Sink, this);
}

LogCapture::~LogCapture() {
  // Waits for the log's lock, so no line can reach this object once it returns.
  zent_log_set_sink(nullptr, nullptr);
  zent_log_set_quiet(0);
}

void LogCapture::Sink(int prio, const char* tag, const char* text, void* user) {
  auto* self = static_cast<LogCapture*>(user);
  std::lock_guard<std::mutex> lock(self->mutex_);
  // Copies the text, since it may sit in a stack buffer of the logging call.
  self->lines_.push_back({prio, tag, text});
}

std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

bool LogCapture::Has(const std::string& text, const char* tag) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& line : lines_) {
    if (line.text == text && (!tag || line.tag == tag)) return true;
  }
  return false;
}

bool LogCapture::Contains(const std::string& fragment) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& line : lines_) {
    if (line.text.find(fragment) != std::string::npos) return true;
  }
  return false;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

}  // namespace zent_test
