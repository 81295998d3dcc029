// Text routines of the vqzx support library: scanning 8-bit NUL-terminated
// text for white space, word and line ends, cutting a line at a character or
// a token, splitting a URI into scheme, host, port and path, and converting
// spaces to and from the "%20" escape. The codec itself uses none of them;
// they serve the library's users.
//
// Text is a NUL-terminated byte string of any byte values; its length L is the
// standard string length, and no routine reads past the terminating NUL. A
// null text is treated as an empty one. White space is exactly the four bytes
// 9 (tab), 10 (line feed), 13 (carriage return) and 32 (space).
//
// Results are pointers into the caller's text (or null), lengths in bytes and
// status 0 or -1. Every routine that writes into a caller's buffer takes that
// buffer's size in bytes and never writes past it: a result that does not fit,
// with its terminating NUL, is refused (-1) instead of being cut short.
#ifndef SCREENCODEC_VQZX_VQZX_TEXT_H_
#define SCREENCODEC_VQZX_VQZX_TEXT_H_

#include <cstddef>

// ---- Scanning -------------------------------------------------------------

// The first character of s that is not white space; null when s is empty or
// all white space.
const char* vqzx_str_move_to_validw(const char* s);

// s itself when its first character is not white space; otherwise the first
// non-white character before the last character of s. Null when L < 2 or no
// such character exists (the last character is never looked at).
const char* vqzx_str_move_to_nextw(const char* s);

// Skips leading white space, giving text t of length M. Returns t when M is
// 1; otherwise the last character of the first word, that is the character
// before the first white space at positions 1..M-2 of t. Null when M < 1,
// when M is 2, or when no white space occurs at those positions (so a word
// that is followed by a single white space or by nothing has no end here).
const char* vqzx_str_move_to_eow(const char* s);

// The line terminator that ends the first line, looking at positions 0..L-2:
// a line feed, a carriage return not followed by a line feed, or the line
// feed of a carriage return and line feed pair (null when that line feed is
// the last character). Null when L < 2 or no terminator is found.
const char* vqzx_str_move_to_nextl(const char* s);

// Kept for the library's interface; always returns 0.
int vqzx_str_get_one_az09(const char* s);

// ---- Cutting --------------------------------------------------------------
// Each routine sets *len to 0 and *next (when given) to null before it looks
// at the text.

// Cuts s at the first c, carriage return or line feed: *len is its position
// and *next the character after it (null when it is the last character).
// When none occurs, *len = L and *next = null. Returns 0, or -1 for an empty
// text. next may be null.
int vqzx_str_parse_by_ctok(const char* s, char c, size_t* len, const char** next);

// Scans positions 0..L-1 of s. Where tok starts (compared over its whole
// length), *len is that position and *next the character after the token
// (null when nothing follows it). Where a line feed or carriage return comes
// first, *len is its position and *next the character after it (the
// terminating NUL when the line end is the last character). At one position the token is tried
// before the line end, so a token that begins with a line end character can be found. Returns 0
// when either was found; -1 for an empty text, a null token, or when neither occurs. An empty token
// is found at position 0. next may be null.
int vqzx_str_parse_by_stok(const char* s, const char* tok, size_t* len, const char** next);

// Cuts the first line of s. At a line feed: *len is its position, *next the
// character after it (left null when the line feed is the last character),
// returns 0. At a carriage return followed by a line feed: *len is its
// position, *next the character after the pair (null when the pair ends the
// text), returns 0. At a carriage return not followed by a line feed: returns
// -1 with *len 0. Without a terminator: *len = L, returns -1. len and next
// must not be null.
int vqzx_str_parse_one_line(const char* s, size_t* len, const char** next);

// ---- URIs -----------------------------------------------------------------

// Splits a URI of the form scheme "://" host [":" port] ["/" path] into the
// four caller buffers (each of the given size, each written NUL-terminated),
// and sets *rest (when rest is not null) to the start of the line after the
// URI, or null.
//
// Leading white space is skipped. The scheme ends at "://" or at a line end
// before it; the rest of the text must not be empty.
// - With a ":" before the first line end of the remainder, the host is the
//   text before that ":" and the port the text after it up to the first "/"
//   or line end; an empty port is refused. When a "/" ends the port, the path
//   is the rest of that line after the "/", and *rest the start of the next
//   line (null when there is none).
// - Without a ":", a remainder that begins with "/" is all path (host empty,
//   *rest null). Otherwise the host runs up to the first "/" or line end, and
//   when a "/" ends it, the path and *rest are formed as above.
// A path is always written with one leading "/"; one is added when the path
// text does not begin with one. A line ends at a carriage return, a line
// feed, or a carriage return and line feed pair.
//
// Returns 0, or -1 when the text is not such a URI, a field does not fit its
// buffer, or a buffer is null or of size 0 (each must hold at least the empty
// string); after -1 every buffer of non-zero size holds the empty string and
// *rest is null.
int vqzx_str_parse_uri(const char* s, char* scheme, size_t scheme_size, char* host,
                       size_t host_size, char* port, size_t port_size, char* path, size_t path_size,
                       const char** rest);

// ---- Space escapes ----------------------------------------------------------

// Copies s into out, writing every space as the three characters "%20", and
// NUL-terminates it. Returns the output length (without the NUL), or -1 when
// the output and its NUL do not fit out_size bytes; out then holds the empty
// string when out_size > 0.
ptrdiff_t vqzx_str_conv_a2uri(const char* s, char* out, size_t out_size);

// Copies s into out, turning every "%" and the two characters after it into
// one byte: 16 x the first digit, kept to 8 bits, plus the second, where a
// character that is not a decimal digit counts 0 (so "%20" gives a space and
// "%00" a NUL byte inside the output). A "%" with fewer than two characters
// after it is copied as it stands, with what follows it. The output is
// NUL-terminated. Returns the output length (without the NUL), or -1 when the
// output and its NUL do not fit out_size bytes; out then holds the empty
// string when out_size > 0. The output is never longer than s.
ptrdiff_t vqzx_str_conv_uri2a(const char* s, char* out, size_t out_size);

#endif  // SCREENCODEC_VQZX_VQZX_TEXT_H_
