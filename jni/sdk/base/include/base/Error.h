// Per-thread last error code, the engine's error log line, the engineering-mode
// switch and the log-safe text of file paths.
//
// The engine reports a failure by its result (a success flag, or the value asked
// for) plus the calling thread's last error code. A success never clears the code,
// so GetError() means something only right after a call that reported failure.
#pragma once

#include <stddef.h>

namespace Zent {

class String;

// Error codes (the values 10, 12, 14, 15 and 16 are not used).
enum : unsigned long {
  E_FAILED = 1,               // an outside library or service failed without a finer reason
  E_OUT_OF_MEMORY = 2,        // an allocation failed, or a fixed table is full
  E_OUT_OF_RANGE = 3,         // an index lies outside the valid range
  E_ALREADY_CONSTRUCTED = 4,  // Construct() on an object constructed already
  E_ALREADY_ATTACHED = 5,     // attaching an object that is attached elsewhere
  E_INVALID_DATA = 6,         // unreadable data; any use of an unconstructed String or Bundle
  E_INVALID_ARG = 7,          // an argument is null, empty or outside its domain
  E_INVALID_STATE = 8,        // use before Construct(); a note changed from a foreign thread
  E_NOT_FOUND = 9,            // a key or item asked for does not exist; a traversal wrapped
  E_IO = 11,                  // a file or directory operation failed (also close and flush)
  E_UNSUPPORTED_TYPE = 13,    // unsupported file type or damaged structure
  E_PASSWORD_REQUIRED = 17,   // encrypted entry without (or with a wrong) password
  E_PAGE_UNLOADED = 18,       // the page's contents were unloaded
};

class Error {
 public:
  // Records code as the calling thread's last error. Never cleared by a success.
  static void SetError(unsigned long code);
  // The calling thread's last recorded code; 0 when none was recorded on this thread.
  static unsigned long GetError();

  Error() = delete;
};

// Writes the engine's error log line "@ Native Error %ld : %d" (code, source line)
// at the error level with the given tag. Does not record the code.
void LogNativeError(const char* tag, unsigned long code, int line);

// Writes the error log line for the current source line, then records the code:
// the order every logging engine class uses. String, List and Bundle do not log and
// call Error::SetError directly.
#define ZENT_NATIVE_ERROR(tag, code)                 \
  do {                                               \
    ::Zent::LogNativeError((tag), (code), __LINE__); \
    ::Zent::Error::SetError(code);                   \
  } while (0)

// Engineering mode decides whether file paths may appear in log messages. It is on
// from the start of the process. SetBuildType changes it on its first call only;
// later calls change nothing. Nothing in the engine calls it.
void SetBuildType(bool engMode);
// True once SetBuildType has been called.
bool IsCheckedBuildType();
// True while engineering mode is on.
bool IsBuildTypeEngMode();

// Log-safe path texts.
extern const char* const kLogSafeNullPath;      // "[null]"
extern const char* const kLogSafeUserModePath;  // "[#### user mode]"
extern const char* const kLogSafeLongPath;      // "[string is longer than 256.]"

// A buffer of this many bytes holds every text the two functions below produce
// (a path of up to 256 bytes of UTF-8 with its terminator, and the fixed texts).
constexpr int kLogSafePathBufferSize = 257;

// Writes the log-safe text of a String path into buffer and returns buffer:
// "[null]" for a null path; "[#### user mode]" outside engineering mode;
// "[string is longer than 256.]" when the path's UTF-8 size (terminator included)
// exceeds 256 bytes or does not fit the buffer; otherwise the path's UTF-8 text.
// An unconstructed String gives "[null]". With a null buffer or size <= 0 the
// function returns the fixed text it would have written (never null); a fixed text
// longer than a small buffer is cut to fit (the buffer is always terminated).
// Reentrant: it uses only the caller's buffer.
const char* MakeLogSafePath(const String* path, char* buffer, int size);

// The same for an 8-bit path: "[null]" for a null path; outside engineering mode
// "[#### user mode]"; otherwise the path itself, or "[string is longer than 256.]"
// when it (with its terminator) does not fit the buffer - a path is never cut.
const char* MakeLogSafeCharPath(const char* path, char* buffer, int size);

}  // namespace Zent
