// Capture hook of the host log stand-in. Many behaviours of the engine are exact
// log messages, so tests install a sink and read back (priority, tag, text).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Called for every line, under the log's own lock; tag is "" when none was given.
typedef void (*zent_log_sink_fn)(int prio, const char* tag, const char* text, void* user);

// Installs a sink (null removes it). Lines still go to stderr unless muted.
void zent_log_set_sink(zent_log_sink_fn sink, void* user);
// Non-zero mutes the stderr copy (tests that expect many lines keep output short).
void zent_log_set_quiet(int quiet);

#ifdef __cplusplus
}
#endif
