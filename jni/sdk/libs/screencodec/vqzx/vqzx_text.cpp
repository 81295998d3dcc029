// Text scanning, line cutting, URI splitting and space escapes of the vqzx
// support library. Every scan stops at the terminating NUL: a position is
// only read once every position before it is known to be non-NUL.
#include "vqzx/vqzx_text.h"

#include <cstdint>
#include <cstring>

namespace {

bool IsWhite(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

size_t Length(const char* s) { return s == nullptr ? 0 : std::strlen(s); }

int DigitValue(char c) { return c >= '0' && c <= '9' ? c - '0' : 0; }

// Stores n bytes of src and a NUL; refuses (false) when they do not fit.
bool CopyField(char* dst, size_t size, const char* src, size_t n) {
  if (dst == nullptr || n >= size) return false;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  return true;
}

// Stores a path with exactly the leading "/" the caller sees: one is put in
// front when the path text does not start with one.
bool CopyPath(char* dst, size_t size, const char* src, size_t n) {
  const bool add_slash = n == 0 || src[0] != '/';
  const size_t total = n + (add_slash ? 1 : 0);
  if (dst == nullptr || total >= size) return false;
  char* p = dst;
  if (add_slash) *p++ = '/';
  std::memcpy(p, src, n);
  dst[total] = '\0';
  return true;
}

void ClearField(char* dst, size_t size) {
  if (dst != nullptr && size > 0) dst[0] = '\0';
}

// Length of the line that starts at s (up to its first carriage return or line
// feed); *next is the start of the following line, past a carriage return and
// line feed pair as one terminator, or null when nothing follows.
size_t LineSpan(const char* s, const char** next) {
  size_t n = 0;
  while (s[n] != '\0' && !IsLineEnd(s[n])) ++n;
  *next = nullptr;
  if (s[n] == '\0') return n;
  size_t after = n + 1;
  if (s[n] == '\r' && s[after] == '\n') ++after;
  if (s[after] != '\0') *next = s + after;
  return n;
}

// Writes the path that follows the "/" at `slash` (the rest of that line) and
// the start of the next line.
bool TakePathAfterSlash(const char* slash, char* path, size_t path_size, const char** rest) {
  const char* line = slash + 1;
  const size_t n = LineSpan(line, rest);
  return CopyPath(path, path_size, line, n);
}

bool SplitUri(const char* s, char* scheme, size_t scheme_size, char* host, size_t host_size,
              char* port, size_t port_size, char* path, size_t path_size, const char** rest) {
  const char* t = vqzx_str_move_to_validw(s);
  if (t == nullptr) return false;

  size_t len = 0;
  const char* remainder = nullptr;
  if (vqzx_str_parse_by_stok(t, "://", &len, &remainder) != 0) return false;
  if (!CopyField(scheme, scheme_size, t, len)) return false;
  if (remainder == nullptr || remainder[0] == '\0') return false;

  const char* after = nullptr;
  vqzx_str_parse_by_ctok(remainder, ':', &len, &after);
  if (remainder[len] == ':') {
    if (!CopyField(host, host_size, remainder, len)) return false;
    if (after == nullptr) return false;  // nothing after the ":": empty port
    const char* port_start = after;
    vqzx_str_parse_by_ctok(port_start, '/', &len, &after);
    if (len == 0) return false;
    if (!CopyField(port, port_size, port_start, len)) return false;
    if (port_start[len] == '/') return TakePathAfterSlash(port_start + len, path, path_size, rest);
    return true;
  }

  if (remainder[0] == '/') {
    // No host: everything after the scheme is the path.
    return CopyPath(path, path_size, remainder, std::strlen(remainder));
  }
  vqzx_str_parse_by_ctok(remainder, '/', &len, &after);
  if (!CopyField(host, host_size, remainder, len)) return false;
  if (remainder[len] == '/') return TakePathAfterSlash(remainder + len, path, path_size, rest);
  return true;
}

}  // namespace

const char* vqzx_str_move_to_validw(const char* s) {
  if (s == nullptr) return nullptr;
  while (IsWhite(*s)) ++s;
  return *s == '\0' ? nullptr : s;
}

const char* vqzx_str_move_to_nextw(const char* s) {
  const size_t n = Length(s);
  if (n < 2) return nullptr;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!IsWhite(s[i])) return s + i;
  }
  return nullptr;
}

const char* vqzx_str_move_to_eow(const char* s) {
  const char* t = vqzx_str_move_to_validw(s);
  if (t == nullptr) return nullptr;
  const size_t m = std::strlen(t);
  if (m == 1) return t;
  for (size_t i = 1; i + 1 < m; ++i) {
    if (IsWhite(t[i])) return t + i - 1;
  }
  return nullptr;
}

const char* vqzx_str_move_to_nextl(const char* s) {
  const size_t n = Length(s);
  if (n < 2) return nullptr;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (s[i] == '\n') return s + i;
    if (s[i] == '\r') {
      if (s[i + 1] != '\n') return s + i;
      return i + 2 < n ? s + i + 1 : nullptr;
    }
  }
  return nullptr;
}

int vqzx_str_get_one_az09(const char* /*s*/) { return 0; }

int vqzx_str_parse_by_ctok(const char* s, char c, size_t* len, const char** next) {
  *len = 0;
  if (next != nullptr) *next = nullptr;
  if (s == nullptr || s[0] == '\0') return -1;
  size_t i = 0;
  while (s[i] != '\0' && s[i] != c && !IsLineEnd(s[i])) ++i;
  *len = i;
  if (s[i] != '\0' && s[i + 1] != '\0' && next != nullptr) *next = s + i + 1;
  return 0;
}

int vqzx_str_parse_by_stok(const char* s, const char* tok, size_t* len, const char** next) {
  *len = 0;
  if (next != nullptr) *next = nullptr;
  if (s == nullptr || s[0] == '\0' || tok == nullptr) return -1;
  const size_t tok_len = std::strlen(tok);
  for (size_t i = 0; s[i] != '\0'; ++i) {
    // strncmp stops at the text's NUL, so a token longer than what is left
    // never reads past the text.
    if (std::strncmp(s + i, tok, tok_len) == 0) {
      *len = i;
      if (next != nullptr && s[i + tok_len] != '\0') *next = s + i + tok_len;
      return 0;
    }
    if (IsLineEnd(s[i])) {
      *len = i;
      if (next != nullptr) *next = s + i + 1;
      return 0;
    }
  }
  return -1;
}

int vqzx_str_parse_one_line(const char* s, size_t* len, const char** next) {
  *len = 0;
  *next = nullptr;
  if (s == nullptr) return -1;
  size_t i = 0;
  for (; s[i] != '\0'; ++i) {
    if (s[i] == '\n') {
      *len = i;
      if (s[i + 1] != '\0') *next = s + i + 1;
      return 0;
    }
    if (s[i] == '\r') {
      if (s[i + 1] != '\n') return -1;
      *len = i;
      if (s[i + 2] != '\0') *next = s + i + 2;
      return 0;
    }
  }
  *len = i;
  return -1;
}

int vqzx_str_parse_uri(const char* s, char* scheme, size_t scheme_size, char* host,
                       size_t host_size, char* port, size_t port_size, char* path, size_t path_size,
                       const char** rest) {
  const char* dummy_rest = nullptr;
  const char** rest_out = rest != nullptr ? rest : &dummy_rest;
  ClearField(scheme, scheme_size);
  ClearField(host, host_size);
  ClearField(port, port_size);
  ClearField(path, path_size);
  *rest_out = nullptr;
  // Every field is written, if only as the empty string, so each buffer needs
  // room for at least its NUL.
  const bool buffers_usable = scheme != nullptr && scheme_size > 0 && host != nullptr &&
                              host_size > 0 && port != nullptr && port_size > 0 &&
                              path != nullptr && path_size > 0;
  if (buffers_usable && SplitUri(s, scheme, scheme_size, host, host_size, port, port_size, path,
                                 path_size, rest_out)) {
    return 0;
  }
  // A half-split URI is of no use to the caller; leave nothing behind.
  ClearField(scheme, scheme_size);
  ClearField(host, host_size);
  ClearField(port, port_size);
  ClearField(path, path_size);
  *rest_out = nullptr;
  return -1;
}

ptrdiff_t vqzx_str_conv_a2uri(const char* s, char* out, size_t out_size) {
  if (out == nullptr || out_size == 0) return -1;
  const size_t n = Length(s);
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t width = s[i] == ' ' ? 3 : 1;
    if (width >= out_size - o) {  // no room for these bytes and the NUL
      out[0] = '\0';
      return -1;
    }
    if (s[i] == ' ') {
      std::memcpy(out + o, "%20", 3);
    } else {
      out[o] = s[i];
    }
    o += width;
  }
  out[o] = '\0';
  return static_cast<ptrdiff_t>(o);
}

ptrdiff_t vqzx_str_conv_uri2a(const char* s, char* out, size_t out_size) {
  if (out == nullptr || out_size == 0) return -1;
  const size_t n = Length(s);
  size_t o = 0;
  size_t i = 0;
  while (i < n) {
    char b = s[i];
    if (s[i] == '%' && n - i >= 3) {
      const uint8_t high = static_cast<uint8_t>(16 * DigitValue(s[i + 1]));
      b = static_cast<char>(static_cast<uint8_t>(high + DigitValue(s[i + 2])));
      i += 3;
    } else {
      ++i;
    }
    if (o + 1 >= out_size) {
      out[0] = '\0';
      return -1;
    }
    out[o++] = b;
  }
  out[o] = '\0';
  return static_cast<ptrdiff_t>(o);
}
