// Text scanning, line cutting, URI splitting and space escapes of the vqzx
// support library.
#include "vqzx/vqzx_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Real results point at or after the start of the text, so no valid offset is negative and -1 can
// stand for null.
constexpr ptrdiff_t kNull = -1;

// A text in a heap block of exactly its length plus the NUL, so that the
// sanitizer build catches any read past the terminator.
class ExactText {
 public:
  // A string_view need not be terminated, so the bytes are copied by length and the NUL is added
  // here. A null text cannot be passed in, which is why the tests handle that case separately.
  explicit ExactText(std::string_view t) : buf_(new char[t.size() + 1]) {
    std::memcpy(buf_.get(), t.data(), t.size());
    buf_[t.size()] = '\0';
  }
  const char* get() const { return buf_.get(); }

 private:
  std::unique_ptr<char[]> buf_;
};

// Subtraction is defined only within one block, so p must point into the text that starts at base,
// or be null.
ptrdiff_t Offset(const char* base, const char* p) { return p == nullptr ? kNull : p - base; }

// An output buffer of `size` bytes followed by guard bytes, to show that a
// routine writes nothing past the size it was given even without the
// sanitizer.
class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 16;
  // The usable part starts as 0x5A too, not as zeros. A routine that forgets its NUL therefore
  // cannot look as if it had produced an empty text.
  explicit GuardedBuffer(size_t size) : size_(size), bytes_(size + kGuard, '\x5A') {}
  char* data() { return bytes_.data(); }
  size_t size() const { return size_; }
  // Reads up to the first NUL, so it may be called only once the routine has terminated the
  // buffer. It also cuts a result that contains a NUL byte; such results are compared by length
  // instead.
  std::string str() const { return std::string(bytes_.data()); }
  bool GuardIntact() const {
    // Guard bytes start at the size told to the routine, so a terminator written one byte too far
    // is already caught.
    for (size_t i = size_; i < bytes_.size(); ++i) {
      if (bytes_[i] != '\x5A') return false;
    }
    return true;
  }

 private:
  size_t size_;
  std::vector<char> bytes_;
};

// ---- Scanning -------------------------------------------------------------

struct ScanCase {
  const char* text;  // null: a null text
  ptrdiff_t expect;  // offset of the result, kNull for null
};

void CheckScan(const char* name, const char* (*scan)(const char*), const ScanCase* cases,
               size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const ScanCase& c = cases[k];
    // A null text has no block to measure an offset from, so the scan is called directly and must
    // return null.
    if (c.text == nullptr) {
      EXPECT_EQ(scan(nullptr), nullptr) << name << " of null";
      continue;
    }
    ExactText t(c.text);
    EXPECT_EQ(Offset(t.get(), scan(t.get())), c.expect) << name << " of \"" << c.text << "\"";
  }
}

// Space, tab, carriage return and line feed are skipped. Vertical tab, form feed and bytes from
// 0x80 up count as text, the last even where char is signed. A text with nothing but white space
// gives null, not a pointer to its NUL.
TEST(VqzxTextScan, MoveToValidwSkipsExactlyTheFourWhiteBytes) {
  const ScanCase cases[] = {
      {"  \tab", 3}, {"   ", kNull},       {"", kNull},        {nullptr, kNull},
      {"a", 0},      {"\r\n x", 3},        {"\x80", 0},        {"\v a", 0},
      {"\f", 0},     {"\t\t\t\t\t\tz", 6}, {" \n\r\t", kNull},
  };
  CheckScan("validw", vqzx_str_move_to_validw, cases, std::size(cases));
}

// A word is reported only if its first character is not the last of the text. In "ab" the word
// starts at 0 and is found, in " a" it starts on the last character and the answer is null.
TEST(VqzxTextScan, MoveToNextwNeverLooksAtTheLastCharacter) {
  const ScanCase cases[] = {
      {"a", kNull},   {"ab", 0},        {" a", kNull},     {"  ab", 2},
      {"   ", kNull}, {"", kNull},      {" ab", 1},        {"\t\n\rx y", 3},
      {"a ", 0},      {nullptr, kNull}, {"  \xff", kNull},
  };
  CheckScan("nextw", vqzx_str_move_to_nextw, cases, std::size(cases));
}

// The result is the last character of the first word, not the position after it. "ab  " gives 1
// because the space at 2 is followed by another character, while in "ab " the only space is the
// last one and does not count. A word that begins on the last character is its own end, so "  a"
// gives 2.
TEST(VqzxTextScan, MoveToEowNeedsWhiteSpaceBeforeTheLastCharacter) {
  const ScanCase cases[] = {
      {"ab  ", 1},       {"ab ", kNull},   {"ab", kNull},   {"a", 0},
      {"  a", 2},        {"", kNull},      {"   ", kNull},  {"hello world", 4},
      {"  hi there", 3}, {"a b", 0},       {"abc\tdef", 2}, {"ab\n", kNull},
      {"ab\r\n", 1},     {nullptr, kNull}, {"  ab", kNull}, {"  ab  ", 3},
  };
  CheckScan("eow", vqzx_str_move_to_eow, cases, std::size(cases));
}

// Something must follow the terminator: "a\nb" gives 1 but "ab\n" gives null. A carriage return
// and line feed pair counts as one terminator and is reported at its line feed, so "a\r\nb" gives
// 2.
TEST(VqzxTextScan, MoveToNextlFindsTheTerminatorOfTheFirstLine) {
  const ScanCase cases[] = {
      {"", kNull},   {"\n", kNull},    {"a\nb", 1},     {"ab\n", kNull},  {"a\rb", 1},
      {"a\r\nb", 2}, {"a\r\n", kNull}, {"\r\n", kNull}, {"abc", kNull},   {"a\r", kNull},
      {"\n\n", 0},   {"ab\rc\nd", 2},  {"\r\r", 0},     {nullptr, kNull}, {"\r\n\n", 1},
  };
  CheckScan("nextl", vqzx_str_move_to_nextl, cases, std::size(cases));
}

TEST(VqzxTextScan, GetOneAz09AlwaysAnswersZero) {
  EXPECT_EQ(vqzx_str_get_one_az09(nullptr), 0);
  for (const char* s : {"", "a", "z9", "!!", "\xff"}) {
    ExactText t(s);
    EXPECT_EQ(vqzx_str_get_one_az09(t.get()), 0) << s;
  }
}

// ---- Cutting --------------------------------------------------------------

struct CutCase {
  const char* text;  // null: a null text
  int status;
  // Characters before the cut. The terminator itself is not counted.
  size_t len;
  // Position after the terminator, or null when the routine reports no text to go on with.
  ptrdiff_t next;  // offset, kNull for null
};

// A text without the character or a line end is accepted whole, so "key=value" cut at '#' gives
// length 9. When the match is the last character the next position is null, not a pointer to the
// NUL. Only a null or empty text fails.
TEST(VqzxTextCut, ParseByCtokStopsAtTheCharacterOrALineEnd) {
  struct Case {
    CutCase cut;
    char c;
  };
  const Case cases[] = {
      {{"key=value", 0, 3, 4}, '='}, {{"key=value", 0, 9, kNull}, '#'},
      {{"", -1, 0, kNull}, '='},     {{nullptr, -1, 0, kNull}, '='},
      {{"=", 0, 0, kNull}, '='},     {{"ab\ncd", 0, 2, 3}, '='},
      {{"ab\rcd", 0, 2, 3}, '='},    {{"a=b", 0, 3, kNull}, '\n'},
      {{"ab=", 0, 2, kNull}, '='},   {{"abc", 0, 3, kNull}, '\0'},
      {{"a=b=c", 0, 1, 2}, '='},     {{"\xfe\xff", 0, 1, kNull}, '\xff'},
  };
  for (const Case& c : cases) {
    ExactText t(c.cut.text == nullptr ? "" : c.cut.text);
    const char* s = c.cut.text == nullptr ? nullptr : t.get();
    // Both outputs start with stale values, so a routine that leaves them alone on failure is
    // caught: status -1 must still give length 0 and a null next position.
    size_t len = 99;
    const char* next = t.get();
    EXPECT_EQ(vqzx_str_parse_by_ctok(s, c.c, &len, &next), c.cut.status) << c.cut.text;
    EXPECT_EQ(len, c.cut.len) << c.cut.text;
    EXPECT_EQ(Offset(t.get(), next), c.cut.next) << c.cut.text;

    // The next-position output may be left out.
    len = 99;
    EXPECT_EQ(vqzx_str_parse_by_ctok(s, c.c, &len, nullptr), c.cut.status) << c.cut.text;
    EXPECT_EQ(len, c.cut.len) << c.cut.text;
  }
}

// Unlike the cut at a character, a text with neither the token nor a line end fails. The whole
// token has to match: in "x=y==z" the single '=' at 1 is passed over, the cut falls at 3 and the
// next position is 5. An empty token matches at once with length 0.
TEST(VqzxTextCut, ParseByStokFindsTheTokenOrAnEarlierLineEnd) {
  struct Case {
    CutCase cut;
    const char* tok;  // null: a null token
  };
  const Case cases[] = {
      {{"rtsp://cam", 0, 4, 7}, "://"}, {{"abc", -1, 0, kNull}, "://"},
      {{"", -1, 0, kNull}, "x"},        {{nullptr, -1, 0, kNull}, "x"},
      {{"ab\ncd://x", 0, 2, 3}, "://"}, {{"ab://", 0, 2, kNull}, "://"},
      {{"ab\n", 0, 2, 3}, "://"},  // the character after the line end is the NUL
      {{"ab:/", -1, 0, kNull}, "://"},  {{"a\r\nb", 0, 1, 3}, "\r\n"},
      {{"abc", 0, 0, 0}, ""},           {{"abc", -1, 0, kNull}, nullptr},
      {{"xx==yy", 0, 2, 4}, "=="},      {{"x=y==z", 0, 3, 5}, "=="},
  };
  for (const Case& c : cases) {
    ExactText t(c.cut.text == nullptr ? "" : c.cut.text);
    const char* s = c.cut.text == nullptr ? nullptr : t.get();
    // The block is made only for a real token and lives until the end of the loop body, so the
    // pointer taken from it stays valid for both calls.
    std::unique_ptr<ExactText> tok;
    if (c.tok != nullptr) tok = std::make_unique<ExactText>(c.tok);
    const char* tok_s = tok ? tok->get() : nullptr;
    size_t len = 99;
    const char* next = t.get();
    EXPECT_EQ(vqzx_str_parse_by_stok(s, tok_s, &len, &next), c.cut.status) << c.cut.text;
    EXPECT_EQ(len, c.cut.len) << c.cut.text;
    EXPECT_EQ(Offset(t.get(), next), c.cut.next) << c.cut.text;

    len = 99;
    EXPECT_EQ(vqzx_str_parse_by_stok(s, tok_s, &len, nullptr), c.cut.status) << c.cut.text;
    EXPECT_EQ(len, c.cut.len) << c.cut.text;
  }
}

// Text without any terminator fails but still reports its length, 3 for "abc", which tells it
// apart from a lone carriage return, where the length is 0. The next position is null when the
// terminator ends the text. In "a\n\r\n" only the first line end is consumed, so the following
// empty line starts at 2.
TEST(VqzxTextCut, ParseOneLineAcceptsLineFeedAndCarriageReturnLineFeed) {
  const CutCase cases[] = {
      {"abc\r\ndef", 0, 3, 5}, {"abc\rdef", -1, 0, kNull}, {"abc\ndef", 0, 3, 4},
      {"abc\n", 0, 3, kNull},  {"abc\r\n", 0, 3, kNull},   {"abc", -1, 3, kNull},
      {"", -1, 0, kNull},      {nullptr, -1, 0, kNull},    {"\n", 0, 0, kNull},
      {"abc\r", -1, 0, kNull}, {"a\n\r\n", 0, 1, 2},       {"\r\n\r\n", 0, 0, 2},
  };
  for (const CutCase& c : cases) {
    ExactText t(c.text == nullptr ? "" : c.text);
    const char* s = c.text == nullptr ? nullptr : t.get();
    size_t len = 99;
    const char* next = t.get();
    EXPECT_EQ(vqzx_str_parse_one_line(s, &len, &next), c.status) << c.text;
    EXPECT_EQ(len, c.len) << c.text;
    EXPECT_EQ(Offset(t.get(), next), c.next) << c.text;
  }
}

// ---- URIs -----------------------------------------------------------------

struct UriCase {
  const char* name;
  const char* text;  // null: a null text
  int status;
  const char* scheme;
  const char* host;
  const char* port;
  const char* path;
  ptrdiff_t rest;  // offset, kNull for null
};

struct UriOut {
  // One size serves all four buffers. A test that needs a tight field replaces that buffer
  // afterwards.
  explicit UriOut(size_t size) : scheme(size), host(size), port(size), path(size) {}
  GuardedBuffer scheme, host, port, path;
  const char* rest = nullptr;
  int Parse(const char* s) {
    rest = s;  // must be cleared
    return vqzx_str_parse_uri(s, scheme.data(), scheme.size(), host.data(), host.size(),
                              port.data(), port.size(), path.data(), path.size(), &rest);
  }
};

TEST(VqzxTextUri, SplitsSchemeHostPortPathAndRest) {
  const UriCase cases[] = {
      {"all four fields", "rtsp://cam:554/live/1", 0, "rtsp", "cam", "554", "/live/1", kNull},
      {"empty host", "file:///x", 0, "file", "", "", "/x", kNull},
      {"leading white space", "  \thttp://host/a/b", 0, "http", "host", "", "/a/b", kNull},
      {"host only", "http://host", 0, "http", "host", "", "", kNull},
      {"no path after port", "http://host:80", 0, "http", "host", "80", "", kNull},
      {"no rest without a path", "http://host:80\nnext", 0, "http", "host", "80", "", kNull},
      {"rest after line feed", "http://host:80/p\nnext", 0, "http", "host", "80", "/p", 17},
      {"rest after pair", "http://host:80/p\r\nnext", 0, "http", "host", "80", "/p", 18},
      {"rest after lone carriage return", "http://host/p\rnext", 0, "http", "host", "", "/p", 14},
      {"no rest at text end", "rtsp://cam:554/live/1\n", 0, "rtsp", "cam", "554", "/live/1", kNull},
      {"bare slash", "http://host:80/", 0, "http", "host", "80", "/", kNull},
      {"one leading slash", "http://host:80//p", 0, "http", "host", "80", "/p", kNull},
      {"host path rest", "http://h/a\nb", 0, "http", "h", "", "/a", 11},
      {"line end ends scheme", "http\nhost/p", 0, "http", "host", "", "/p", kNull},
      {"colon on the line marks port", "http://h/a:b", 0, "http", "h/a", "b", "", kNull},
      {"empty host keeps all lines", "file:///x\ny", 0, "file", "", "", "/x\ny", kNull},
      {"empty scheme", "://x", 0, "", "x", "", "", kNull},
      {"empty host before port", "rtsp://:1/a", 0, "rtsp", "", "1", "/a", kNull},
      {"empty port before slash", "http://host:/p", -1, "", "", "", "", kNull},
      {"empty port at end", "http://host:", -1, "", "", "", "", kNull},
      {"empty port at line end", "http://host:\n", -1, "", "", "", "", kNull},
      {"empty remainder", "http://", -1, "", "", "", "", kNull},
      {"empty remainder after line end", "http\n", -1, "", "", "", "", kNull},
      {"no token", "http:/host", -1, "", "", "", "", kNull},
      {"empty", "", -1, "", "", "", "", kNull},
      {"white space only", " \r\n\t", -1, "", "", "", "", kNull},
      {"null text", nullptr, -1, "", "", "", "", kNull},
  };
  for (const UriCase& c : cases) {
    ExactText t(c.text == nullptr ? "" : c.text);
    const char* s = c.text == nullptr ? nullptr : t.get();
    UriOut out(64);
    EXPECT_EQ(out.Parse(s), c.status) << c.name;
    // The fields are compared for failing texts as well: status -1 must leave four empty strings,
    // not the parts found before the error.
    EXPECT_EQ(out.scheme.str(), c.scheme) << c.name;
    EXPECT_EQ(out.host.str(), c.host) << c.name;
    EXPECT_EQ(out.port.str(), c.port) << c.name;
    EXPECT_EQ(out.path.str(), c.path) << c.name;
    EXPECT_EQ(Offset(t.get(), out.rest), c.rest) << c.name;
  }
}

TEST(VqzxTextUri, RestOutputMayBeLeftOut) {
  // The text has a second line, so there is a real rest position that the routine must drop when
  // given no place to store it.
  ExactText t("http://h:1/p\nq");
  char scheme[8], host[8], port[8], path[8];
  EXPECT_EQ(vqzx_str_parse_uri(t.get(), scheme, sizeof scheme, host, sizeof host, port, sizeof port,
                               path, sizeof path, nullptr),
            0);
  EXPECT_STREQ(path, "/p");
}

// Each field needs its length plus the NUL; one byte less is refused, every
// buffer is left empty, and nothing is written past any buffer.
TEST(VqzxTextUri, RefusesFieldsThatDoNotFitTheirBuffers) {
  struct Case {
    const char* name;
    const char* text;
    int field;  // 0 scheme, 1 host, 2 port, 3 path
    size_t needed;
  };
  // The needed size is that of the finished field, not of its source text: "/live/1" has seven
  // characters and needs 8. The slash in front of the path counts, so "/x" needs 3. An empty or
  // absent field still needs one byte for its NUL.
  const Case cases[] = {
      {"scheme", "rtsp://cam:554/live/1", 0, 5}, {"host", "rtsp://cam:554/live/1", 1, 4},
      {"port", "rtsp://cam:554/live/1", 2, 4},   {"path", "rtsp://cam:554/live/1", 3, 8},
      {"added slash", "http://h:1/x", 3, 3},     {"whole-remainder path", "file:///ab", 3, 4},
      {"empty host", "file:///ab", 1, 1},        {"host without port", "http://host/x", 1, 5},
      {"bare path slash", "http://h/", 3, 2},    {"absent port", "http://host/x", 2, 1},
  };
  for (const Case& c : cases) {
    ExactText t(c.text);
    // Each case runs at the exact size and one byte below. For the empty host and the absent port
    // the lower size is 0, where not even a terminator fits.
    for (size_t size : {c.needed, c.needed - 1}) {
      UriOut out(32);
      // The order of this array has to follow the numbering of Case::field. The other three
      // buffers keep 32 bytes, which leaves the replaced one as the sole reason for a refusal.
      GuardedBuffer* field[] = {&out.scheme, &out.host, &out.port, &out.path};
      *field[c.field] = GuardedBuffer(size);
      const int expect = size == c.needed ? 0 : -1;
      EXPECT_EQ(out.Parse(t.get()), expect) << c.name << " in " << size;
      for (GuardedBuffer* f : field) {
        EXPECT_TRUE(f->GuardIntact()) << c.name << " in " << size;
        // A buffer of size 0 holds no NUL, so reading it as a string would run through the guard
        // bytes and beyond.
        if (expect != 0 && f->size() > 0) {
          EXPECT_EQ(f->str(), "") << c.name;
        }
      }
      if (expect == 0) {
        EXPECT_EQ(field[c.field]->str().size(), c.needed - 1) << c.name;
      } else {
        EXPECT_EQ(out.rest, nullptr) << c.name;
      }
    }
  }
}

// ---- Space escapes ----------------------------------------------------------

struct ConvCase {
  const char* text;  // null: a null text
  // A std::string, because a decoded result may contain a NUL byte that a plain literal pointer
  // would end at.
  std::string out;
  ptrdiff_t len;
};

// A space grows from one byte to three, so "a b" becomes five characters. Tabs, line feeds and
// percent signs pass unchanged. The returned length leaves out the NUL, and a null text yields an
// empty output with length 0.
TEST(VqzxTextEscape, A2uriWritesEverySpaceAsPercent20) {
  const ConvCase cases[] = {
      {"a b", "a%20b", 5}, {"", "", 0},         {nullptr, "", 0},    {"  ", "%20%20", 6},
      {"abc", "abc", 3},   {"100%", "100%", 4}, {"\t\n", "\t\n", 2}, {" x ", "%20x%20", 7},
  };
  for (const ConvCase& c : cases) {
    ExactText t(c.text == nullptr ? "" : c.text);
    const char* s = c.text == nullptr ? nullptr : t.get();
    GuardedBuffer out(64);
    EXPECT_EQ(vqzx_str_conv_a2uri(s, out.data(), out.size()), c.len) << c.text;
    EXPECT_EQ(out.str(), c.out) << c.text;
  }
}

// The value is 16 times the first digit plus the second, and a character that is not a decimal
// digit counts 0: "%4A" gives 0x40, which is '@'. In "%%20" the first percent sign takes "%2" as
// its digits and yields 2, leaving the '0' as text. The expected string is split there because a
// hex escape in a literal would swallow the following '0'.
TEST(VqzxTextEscape, Uri2aTurnsEachEscapeIntoOneByte) {
  const ConvCase cases[] = {
      {"a%20b", "a b", 3},
      {"%41", "A", 1},
      {"%4A", "@", 1},  // a letter counts 0
      {"%zz", std::string(1, '\0'), 1},
      {"%99", "\x99", 1},
      {"%20%20", "  ", 2},
      {"%%20",
       "\x02"
       "0",
       2},
      {"100%", "100%", 4},  // a truncated escape stands as it is
      {"%2", "%2", 2},
      {"%", "%", 1},
      {"a%2\n", "a\x20", 2},  // the escape reads whatever two characters follow
      {"", "", 0},
      {nullptr, "", 0},
  };
  for (const ConvCase& c : cases) {
    ExactText t(c.text == nullptr ? "" : c.text);
    const char* s = c.text == nullptr ? nullptr : t.get();
    GuardedBuffer out(64);
    const ptrdiff_t len = vqzx_str_conv_uri2a(s, out.data(), out.size());
    EXPECT_EQ(len, c.len) << c.text;
    // The length is used below as a string size and an index, so a negative value has to stop the
    // test here.
    ASSERT_GE(len, 0);
    // Compared by length, because "%zz" decodes to a NUL byte and a string read would see an empty
    // output.
    EXPECT_EQ(std::string(out.data(), len), c.out) << c.text;
    EXPECT_EQ(out.data()[len], '\0') << c.text;
  }
}

// The inputs hold no percent sign on purpose. Encoding leaves one as it is, so a text such as
// "%41" would come back as "A".
TEST(VqzxTextEscape, DecodingUndoesEncodingOfSpaces) {
  for (const char* s : {"a b", " lead", "trail ", "  ", "x\ty z", "no spaces", ""}) {
    ExactText t(s);
    GuardedBuffer enc(64), dec(64);
    ASSERT_GE(vqzx_str_conv_a2uri(t.get(), enc.data(), enc.size()), 0) << s;
    // The encoded text moves to a block of its exact size, so the decoder is held to its
    // terminator and cannot read on into the spare bytes of the output buffer.
    ExactText encoded(enc.str());
    EXPECT_EQ(vqzx_str_conv_uri2a(encoded.get(), dec.data(), dec.size()),
              static_cast<ptrdiff_t>(std::strlen(s)))
        << s;
    EXPECT_EQ(dec.str(), s);
  }
}

// The output and its NUL must fit; one byte less is refused with an empty
// output, and nothing is written past the given size.
TEST(VqzxTextEscape, RefusesOutputThatDoesNotFit) {
  struct Case {
    const char* name;
    ptrdiff_t (*conv)(const char*, char*, size_t);
    const char* text;
    size_t needed;
  };
  // Room is counted for the output: "a b" needs five characters and the NUL, while "a%20b" shrinks
  // to three and needs 4. The trailing space checks that an escape at the very end is not written
  // in part.
  const Case cases[] = {
      {"a2uri escape", vqzx_str_conv_a2uri, "a b", 6},
      {"a2uri trailing escape", vqzx_str_conv_a2uri, "ab ", 6},
      {"a2uri plain", vqzx_str_conv_a2uri, "ab", 3},
      {"a2uri empty", vqzx_str_conv_a2uri, "", 1},
      {"uri2a escape", vqzx_str_conv_uri2a, "a%20b", 4},
      {"uri2a plain", vqzx_str_conv_uri2a, "abc", 4},
      {"uri2a empty", vqzx_str_conv_uri2a, "", 1},
  };
  for (const Case& c : cases) {
    ExactText t(c.text);
    for (size_t size : {c.needed, c.needed - 1}) {
      GuardedBuffer out(size);
      const ptrdiff_t len = c.conv(t.get(), out.data(), out.size());
      EXPECT_TRUE(out.GuardIntact()) << c.name << " in " << size;
      if (size == c.needed) {
        EXPECT_EQ(len, static_cast<ptrdiff_t>(c.needed - 1)) << c.name;
      } else {
        EXPECT_EQ(len, -1) << c.name;
        if (size > 0) {
          EXPECT_EQ(out.str(), "") << c.name;
        }
      }
    }
  }
  // With size 0 there is no room even for the NUL, so the call must be refused without touching
  // the null buffer.
  EXPECT_EQ(vqzx_str_conv_a2uri("a", nullptr, 0), -1);
  EXPECT_EQ(vqzx_str_conv_uri2a("a", nullptr, 0), -1);
}

// ---- Arbitrary bytes ----------------------------------------------------------

// Every text of up to five bytes over an alphabet of the bytes the routines
// react to: no routine may read past the NUL or write past a buffer (the
// sanitizer build checks the exact-size blocks), and every result must point
// into the text and every length stay within it.
TEST(VqzxTextBytes, ShortTextsStayWithinTheirBuffers) {
  // Ten symbols and lengths 0 to 5 make 111111 texts. A new symbol multiplies the longest round,
  // so the alphabet has to stay small.
  const char alphabet[] = {'a', ' ', '\t', '\r', '\n', '%', '2', ':', '/', '\xff'};
  const size_t kAlpha = sizeof alphabet;
  // Works as a counter with one digit per character, each an index into the alphabet, the first
  // changing fastest.
  std::vector<size_t> digits;
  for (size_t n = 0; n <= 5; ++n) {
    digits.assign(n, 0);
    for (;;) {
      std::string text;
      for (size_t d : digits) text += alphabet[d];
      ExactText t(text);
      const char* s = t.get();
      // The position of the NUL, s + text.size(), is accepted as part of the text; one byte
      // further is not.
      const auto within = [&](const char* p) {
        return p == nullptr || (p >= s && p <= s + text.size());
      };
      EXPECT_TRUE(within(vqzx_str_move_to_validw(s)));
      EXPECT_TRUE(within(vqzx_str_move_to_nextw(s)));
      EXPECT_TRUE(within(vqzx_str_move_to_eow(s)));
      EXPECT_TRUE(within(vqzx_str_move_to_nextl(s)));

      size_t len = 0;
      const char* next = nullptr;
      // The statuses are ignored here, because failure is a valid answer for many of these texts.
      // The bounds on the outputs must hold either way.
      vqzx_str_parse_by_ctok(s, ':', &len, &next);
      EXPECT_TRUE(len <= text.size() && within(next));
      vqzx_str_parse_by_stok(s, "://", &len, &next);
      EXPECT_TRUE(len <= text.size() && within(next));
      vqzx_str_parse_one_line(s, &len, &next);
      EXPECT_TRUE(len <= text.size() && within(next));

      std::unique_ptr<char[]> f[4];
      // Three bytes hold two characters and the NUL, so some five-byte texts fit and others are
      // refused. "a\naaa", for instance, has a host of three characters.
      for (auto& b : f) b.reset(new char[3]);
      const char* rest = nullptr;
      vqzx_str_parse_uri(s, f[0].get(), 3, f[1].get(), 3, f[2].get(), 3, f[3].get(), 3, &rest);
      EXPECT_TRUE(within(rest));
      // Checked after success and refusal alike: strlen stays inside the block only if the routine
      // terminated the field.
      for (auto& b : f) EXPECT_LT(std::strlen(b.get()), 3u);

      // The smallest size leaves room for the NUL alone and the largest for one complete escape,
      // so the limit falls before, inside and after an escape.
      for (size_t size = 1; size <= 4; ++size) {
        std::unique_ptr<char[]> out(new char[size]);
        const ptrdiff_t a = vqzx_str_conv_a2uri(s, out.get(), size);
        EXPECT_TRUE(a == -1 || (a >= 0 && static_cast<size_t>(a) < size));
        const ptrdiff_t u = vqzx_str_conv_uri2a(s, out.get(), size);
        EXPECT_TRUE(u == -1 || (u >= 0 && static_cast<size_t>(u) < size));
        // Decoding never lengthens a text, since an escape turns three bytes into one. Encoding
        // has no such bound because a space triples.
        EXPECT_LE(u, static_cast<ptrdiff_t>(text.size()));
      }

      size_t i = 0;
      while (i < n && ++digits[i] == kAlpha) digits[i++] = 0;
      // The carry ran past the last digit, so this length is finished. For length 0 that happens
      // at once, after the single empty text.
      if (i == n) break;
    }
    // Tested after a whole length, so a failure is shown for all texts of the shortest length that
    // has one, without starting the next and tenfold larger round.
    if (HasFailure()) break;
  }
}

}  // namespace
