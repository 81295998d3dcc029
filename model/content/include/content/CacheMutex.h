// The process-wide locks of the note cache folders.
//
// g_AccessCacheMutex serialises every note's and page's work on its cache folder
// (a note's construct, page append, file attach and detach, save and close, and a
// page's save). g_pageMutex guards the detach and release of pages. Both are
// recursive Mutex objects, null until CreateCacheMutexes has run; the first note
// document constructed in the process runs it. Code that may run before any note
// exists (a page saved by a test, say) takes a lock only when its pointer is set.
#pragma once

namespace Zent {

class Mutex;

extern Mutex* g_AccessCacheMutex;
extern Mutex* g_pageMutex;

// Creates and constructs both mutexes exactly once per process, whichever thread
// calls first and however many call at once (later and concurrent callers wait for
// the first to finish). True when both exist afterwards; false (with the Mutex's
// code, 2 for memory) when they could not be made, in which case both stay null and
// a later call does not try again.
bool CreateCacheMutexes();

}  // namespace Zent
