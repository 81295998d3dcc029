/*
 * Formats log lines and hands each to the installed sink and, unless muted, to stderr. The print,
 * vprint and write entry points meet in Emit, which holds one mutex while it reads the sink
 * settings and delivers the line; a sink must therefore not log or change the settings itself.
 */
#include <android/log.h>
#include <zent/log_sink.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::mutex g_log_mutex;
zent_log_sink_fn g_sink = nullptr;
void* g_sink_user = nullptr;
bool g_quiet = false;

char PriorityLetter(int prio) {
  // Indexed by priority: ANDROID_LOG_ERROR, 6, gives E.
  static const char kLetters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? kLetters[prio] : '?';
}

int Emit(int prio, const char* tag, const char* text) {
  const char* safe_tag = tag ? tag : "";
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_sink) g_sink(prio, safe_tag, text, g_sink_user);
  if (!g_quiet) std::fprintf(stderr, "%c/%s: %s\n", PriorityLetter(prio), safe_tag, text);
  return static_cast<int>(std::char_traits<char>::length(text));
}

}  // namespace

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  if (!fmt) return Emit(prio, tag, "");
  va_list copy;
  // The first pass uses up its list, and a long line needs a second.
  va_copy(copy, ap);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return Emit(prio, tag, "");
  // n leaves out the terminator, so 511 characters still fit and 512 do not.
  if (static_cast<size_t>(n) < sizeof small) return Emit(prio, tag, small);
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  big.resize(static_cast<size_t>(n));
  return Emit(prio, tag, big.c_str());
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return n;
}

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  return Emit(prio, tag, text ? text : "");
}

extern "C" void zent_log_set_sink(zent_log_sink_fn sink, void* user) {
  // Sink and user change together, so no line reaches a sink with another's user.
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_sink = sink;
  g_sink_user = user;
}

extern "C" void zent_log_set_quiet(int quiet) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_quiet = quiet != 0;
}
