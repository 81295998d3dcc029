// Texts of paths and strings for log lines.
//
// _UTF8_FILE, _CHAR_FILE and _UTF8 share one static buffer: each call may overwrite
// the text an earlier call returned, so pass the result straight to one log call.
// They are meant for the engine's owner thread only (no two calls may overlap).
#pragma once

namespace Zent {

class String;

// Log-safe text of a String path: "[null]" for a null (or unconstructed) path;
// outside engineering mode "[#### user mode]"; "[string is longer than 256.]" when
// the path's UTF-8 size (terminator included) exceeds 256; otherwise the path.
const char* _UTF8_FILE(const String* path);

// Log-safe text of a char path: "[null]" for a null path; outside engineering mode
// "[#### user mode]"; otherwise the path itself, whatever its length.
const char* _CHAR_FILE(const char* path);

// Text of any String for a log line in any mode: "[null]" for a null (or
// unconstructed) String, "[string is longer than 256.]" when its UTF-8 size exceeds
// 256, otherwise its UTF-8 text.
const char* _UTF8(const String* text);

}  // namespace Zent
