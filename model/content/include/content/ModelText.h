// Small text helpers of the page model: string hash, hexadecimal and path texts,
// prefix test, thread id.
#pragma once

#include <memory>

namespace Zent {

class String;

// Hash of the first count UTF-16 units of text: h = 0, then h = h * 31 + unit for
// each unit, in unsigned 32-bit arithmetic, returned as an int. A null (or
// unconstructed) text gives -1; count below 1 gives 0; a count beyond the text's
// length hashes the whole text.
int StrToHash(const String* text, int count);

// value as lower-case hexadecimal ("%x") into buffer, cut to size (always
// terminated when size > 0).
void MakeTimeToString(char* buffer, int size, unsigned int value);

// "directory/name" into buffer, cut to size (always terminated when size > 0).
// Walks over directory trees use MakeJoinedPath instead, which never cuts.
void PathToString(char* buffer, int size, const char* directory, const char* name);

// "directory/name" in a new buffer of exactly the length needed; null when either
// argument is null or memory runs out (no code).
std::unique_ptr<char[]> MakeJoinedPath(const char* directory, const char* name);

// True when a is a prefix of b. An empty a is a prefix of everything; a non-empty a
// is no prefix of an empty b. A null argument gives false.
bool IsSubString(const char* a, const char* b);

// The calling thread's id (pthread_self).
unsigned long GetThreadSelfId();

}  // namespace Zent
