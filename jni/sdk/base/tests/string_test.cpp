/*
 * Exercises the UTF-16 string: capacity growth, UTF-8 conversion in both directions, editing,
 * comparison, searching, tokens and number text. Many tests are tables that pair an operation with
 * its expected return value, error code and remaining text. Helpers move text between the string's
 * 16-bit units and standard strings. The error code is shared between calls, so it is reset just
 * before an operation that is expected to leave it at 0.
 */
#include "base/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "StringImpl.h"
#include "base/Error.h"

using Zent::Error;
using Zent::String;

namespace {

// The marker stands for an unconstructed string, whose pointer is null and whose length is -1.
// Using GetLength instead of looking for a terminator keeps embedded 0 units in the result.
std::u16string Units(const String& s) {
  const uint16_t* p = s.GetPointer();
  if (!p) return u"<null>";
  return std::u16string(reinterpret_cast<const char16_t*>(p), s.GetLength());
}

// Only the pointer type changes. Both types are 16 bits wide here, so no unit is converted.
const uint16_t* U(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }

// GetUTF8Size includes the terminator, so the buffer fits exactly. The string must be constructed:
// otherwise the size is 0 and there is no buffer to read back. Text after an embedded 0 unit is
// not seen.
std::string Utf8(const String& s) {
  std::vector<char> buf(s.GetUTF8Size());
  EXPECT_TRUE(s.GetUTF8(buf.data(), static_cast<int>(buf.size())));
  return std::string(buf.data());
}

// Separate byte values avoid a trap of string literals, where a hex escape also swallows any hex
// digits that follow it.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

}  // namespace

TEST(StringCapacity, GrowsByHalfRoundedToFour) {
  String s;
  ASSERT_TRUE(s.Construct());
  std::vector<int> seen{s.GetCapacity()};
  for (int i = 0; i < 128; ++i) {
    ASSERT_TRUE(s.Append(static_cast<uint16_t>('x')));
    if (s.GetCapacity() != seen.back()) seen.push_back(s.GetCapacity());
  }
  // Half again, rounded up to a multiple of 4: 16 + 8 = 24, 24 + 12 = 36, 36 + 18 = 54 and so 56,
  // 56 + 28 = 84, 84 + 42 = 126 and so 128. The 128 appended units fill the last step exactly.
  EXPECT_EQ(seen, (std::vector<int>{16, 24, 36, 56, 84, 128}));
}

TEST(StringCapacity, GrowsToTheLargerOfNeedAndHalfAgain) {
  struct Case {
    int capacity;  // of the empty string before
    int append;    // units appended at once
    int grown;
  };
  // Only the half-again figure is rounded to a multiple of 4. A larger need is taken as it is,
  // which is why 30 stays 30.
  const Case cases[] = {
      {16, 30, 30},  // the need beats half again (24)
      {16, 20, 24},  // half again beats the need
      {0, 1, 1},     // a capacity of 0 grows to the need only
      {1, 2, 4},     // 1.5 truncates to 1, rounded up to 4
      {5, 6, 8},     // 7.5 truncates to 7, rounded up to 8
      {36, 37, 56},  // 54 rounded up to 56
  };
  for (const auto& c : cases) {
    String s;
    ASSERT_TRUE(s.Construct());
    // Sets the exact starting capacity. Construct could not give 0, because it turns a requested 0
    // into 16.
    ASSERT_TRUE(s.SetCapacity(c.capacity));
    const std::u16string text(static_cast<size_t>(c.append), u'x');
    ASSERT_TRUE(s.Append(U(text.c_str())));
    EXPECT_EQ(s.GetCapacity(), c.grown) << c.capacity << " + " << c.append;
    EXPECT_EQ(Units(s), text);
  }
}

TEST(StringCapacity, ConstructionCapacities) {
  struct Case {
    const char* name;
    std::function<bool(String&)> construct;
    int capacity;
    int length;
  };
  // Text gets 16 units of room beyond its length: "abc" gives 3 + 16 = 19. UTF-8 counts decoded
  // units and not bytes, so the six bytes of the accented word give 5 + 16 = 21. A requested
  // capacity is used as given, except 0, which becomes 16. A count past the terminator stops at
  // the end of the text, so two units with a count of 10 have length 2.
  const Case cases[] = {
      {"default", [](String& s) { return s.Construct(); }, 16, 0},
      {"capacity 0", [](String& s) { return s.Construct(0); }, 16, 0},
      {"capacity 5", [](String& s) { return s.Construct(5); }, 5, 0},
      {"units", [](String& s) { return s.Construct(U(u"abc")); }, 19, 3},
      {"units n", [](String& s) { return s.Construct(U(u"abcdef"), 2); }, 18, 2},
      {"units n past end", [](String& s) { return s.Construct(U(u"ab"), 10); }, 18, 2},
      {"units n 0", [](String& s) { return s.Construct(U(u"ab"), 0); }, 16, 0},
      {"empty units", [](String& s) { return s.Construct(U(u"")); }, 16, 0},
      {"null units", [](String& s) { return s.Construct(static_cast<const uint16_t*>(nullptr)); },
       16, 0},
      {"utf8", [](String& s) { return s.Construct("h\xC3\xA9llo"); }, 21, 5},
      {"empty utf8", [](String& s) { return s.Construct(""); }, 16, 0},
      {"one unit", [](String& s) { return s.Construct(static_cast<uint16_t>('q')); }, 16, 1},
  };
  for (const auto& c : cases) {
    String s;
    EXPECT_TRUE(c.construct(s)) << c.name;
    EXPECT_EQ(s.GetCapacity(), c.capacity) << c.name;
    EXPECT_EQ(s.GetLength(), c.length) << c.name;
  }
}

TEST(StringCapacity, SixteenToSeventeenGivesTwentyFour) {
  String s;
  ASSERT_TRUE(s.Construct());
  // Sixteen units fit without growth, so the capacity counts text units only and leaves out any
  // terminator.
  ASSERT_TRUE(s.Append("0123456789abcdef"));
  EXPECT_EQ(s.GetCapacity(), 16);
  ASSERT_TRUE(s.Append('g'));
  EXPECT_EQ(s.GetCapacity(), 24);
}

TEST(StringCapacity, CopyKeepsCapacityAndSetCapacityCuts) {
  String a;
  ASSERT_TRUE(a.Construct(40));
  ASSERT_TRUE(a.Append("hello"));
  String b;
  ASSERT_TRUE(b.Construct(&a));
  // A copy takes over the source's capacity of 40, not the 5 + 16 = 21 that the same text would
  // get by itself.
  EXPECT_EQ(b.GetCapacity(), 40);
  EXPECT_EQ(Units(b), u"hello");
  // A capacity below the length cuts the text to fit.
  ASSERT_TRUE(b.SetCapacity(3));
  EXPECT_EQ(Units(b), u"hel");
  EXPECT_EQ(b.GetCapacity(), 3);
  EXPECT_FALSE(b.SetCapacity(-1));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}

TEST(StringConstruct, TwoPhaseErrors) {
  String s;
  EXPECT_EQ(s.GetLength(), -1);
  EXPECT_EQ(s.GetPointer(), nullptr);
  // Unlike the -1 of length and capacity, the unconstructed answer here is 0. It is still
  // distinct, since even an empty constructed string needs 1 byte for the terminator.
  EXPECT_EQ(s.GetUTF8Size(), 0);
  EXPECT_EQ(s.GetCapacity(), -1);
  Error::SetError(0);
  EXPECT_FALSE(s.Append("x"));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
  ASSERT_TRUE(s.Construct());
  EXPECT_FALSE(s.Construct());
  EXPECT_EQ(Error::GetError(), Zent::E_ALREADY_CONSTRUCTED);
  String t;
  EXPECT_FALSE(t.Construct(-1));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  String u;
  EXPECT_FALSE(u.Construct(static_cast<const String*>(nullptr)));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  String unconstructed;
  // An unconstructed source is reported with a different code from the null source above.
  EXPECT_FALSE(u.Construct(&unconstructed));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
  // A failed Construct leaves it unconstructed, so it can be constructed later.
  EXPECT_TRUE(u.Construct());
}

// Decoding is lenient: malformed input does not make Construct or Append fail. A byte that cannot
// start a sequence, or a sequence cut off by the end, stops decoding and keeps the units before
// it. Five- and six-byte forms each become a single U+25A1.
TEST(StringUtf8, Decoding) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string units;
  };
  // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00. Continuation bytes are masked and not checked: C3 29 gives (3 << 6) | 0x29 = 0xE9.
  // Encoded surrogates pass through one by one, which lets the encoder's output be read back.
  const Case cases[] = {
      {"ascii", "abc", u"abc"},
      {"two bytes", Bytes({0xC3, 0xA9}), u"\u00E9"},
      {"three bytes", Bytes({0xE4, 0xB8, 0xAD}), u"\u4E2D"},
      {"four bytes U+1F600", Bytes({0xF0, 0x9F, 0x98, 0x80}), std::u16string{0xD83D, 0xDE00}},
      {"four bytes U+20000", Bytes({0xF0, 0xA0, 0x80, 0x80}), std::u16string{0xD840, 0xDC00}},
      {"five bytes", Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), u"\u25A1"},
      {"six bytes", Bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}), u"\u25A1"},
      {"lone lead at end", Bytes({0x41, 0xE4}), u"A"},
      {"cut four-byte", Bytes({0x41, 0xF0, 0x9F, 0x98}), u"A"},
      {"continuation as lead stops", Bytes({0x41, 0x80, 0x42}), u"A"},
      {"FE stops", Bytes({0x41, 0xFE, 0x42}), u"A"},
      {"FF stops", Bytes({0x41, 0x42, 0xFF}), u"AB"},
      {"overlong NUL", Bytes({0x41, 0xC0, 0x80, 0x42}), std::u16string{'A', 0, 'B'}},
      {"unchecked continuation", Bytes({0xC3, 0x29}), std::u16string{0xE9}},
      {"encoded surrogates", Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}),
       std::u16string{0xD83D, 0xDE00}},
  };
  for (const auto& c : cases) {
    String s;
    ASSERT_TRUE(s.Construct(c.bytes.c_str())) << c.name;
    EXPECT_EQ(Units(s), c.units) << c.name;
    // Append has to decode the same bytes exactly as Construct does.
    String t;
    ASSERT_TRUE(t.Construct());
    ASSERT_TRUE(t.Append(c.bytes.c_str())) << c.name;
    EXPECT_EQ(Units(t), c.units) << c.name;
  }
}

TEST(StringUtf8, Encoding) {
  struct Case {
    const char* name;
    std::u16string units;
    std::string bytes;
  };
  // Each unit is encoded by itself, so a surrogate pair becomes two three-byte forms and not one
  // four-byte form. D83D splits into the bits 1101, 100000 and 111101, giving ED A0 BD. 07FF and
  // 0800 sit on either side of the step from two bytes to three.
  const Case cases[] = {
      {"ascii", u"abc", "abc"},
      {"two bytes", u"\u00E9\u07FF", Bytes({0xC3, 0xA9, 0xDF, 0xBF})},
      {"three bytes", u"\u0800\uFFFF", Bytes({0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF})},
      {"surrogate pair as two three-byte forms", std::u16string{0xD83D, 0xDE00},
       Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80})},
      {"U+20000", std::u16string{0xD840, 0xDC00}, Bytes({0xED, 0xA1, 0x80, 0xED, 0xB0, 0x80})},
      {"stops at a 0 unit", std::u16string{'a', 0, 'b'}, "a"},
      {"empty", u"", ""},
  };
  for (const auto& c : cases) {
    String s;
    ASSERT_TRUE(s.Construct());
    for (size_t i = 0; i < c.units.size(); ++i) {
      // Units go in one at a time because the calls that take text stop at a 0 unit, and one row
      // holds such a unit in the middle. The index always equals the current length, so each
      // insertion appends.
      ASSERT_TRUE(s.Insert(static_cast<uint16_t>(c.units[i]), static_cast<int>(i)));
    }
    // The extra 1 is the terminator. Counting stops at a 0 unit just as the output does, so the
    // row with an embedded 0 needs 2 bytes.
    EXPECT_EQ(s.GetUTF8Size(), static_cast<int>(c.bytes.size()) + 1) << c.name;
    EXPECT_EQ(Utf8(s), c.bytes) << c.name;
    // What GetUTF8 writes reads back unchanged (up to an embedded 0 unit).
    String back;
    ASSERT_TRUE(back.Construct(c.bytes.c_str()));
    // Without a 0 unit, find returns npos and substr keeps the whole text.
    EXPECT_EQ(Units(back), c.units.substr(0, c.units.find(char16_t(0)))) << c.name;
  }
}

TEST(StringUtf8, BufferTooSmall) {
  String s;
  ASSERT_TRUE(s.Construct("ab"));
  struct Case {
    int size;
    bool ok;
    std::string text;
  };
  // The two letters need 3 bytes with the terminator. A smaller buffer gets an empty string, not a
  // cut one, so a caller that ignores the result never sees partial text.
  for (const Case& c : {Case{1, false, ""}, Case{2, false, ""}, Case{3, true, "ab"}}) {
    char buf[8];
    // The filler keeps an untouched buffer from passing for the empty string expected on failure.
    memset(buf, 'Z', sizeof buf);
    Error::SetError(0);
    EXPECT_EQ(s.GetUTF8(buf, c.size), c.ok) << c.size;
    EXPECT_EQ(std::string(buf), c.text) << c.size;
    if (!c.ok) {
      EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
    }
  }
  char buf[4];
  EXPECT_FALSE(s.GetUTF8(nullptr, 4));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_FALSE(s.GetUTF8(buf, 0));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}

TEST(StringSet, Utf8FormsAndCapacity) {
  String s;
  ASSERT_TRUE(s.Construct("old"));
  Error::SetError(0);
  // Empty UTF-8 text is refused and the old text kept, while a null pointer, tried further down,
  // succeeds and empties the string.
  EXPECT_FALSE(s.Set(""));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  EXPECT_EQ(Units(s), u"old");
  ASSERT_TRUE(s.Set("hello"));
  // The capacity follows the new text, 5 + 16 = 21, as it does in Construct.
  EXPECT_EQ(s.GetCapacity(), 21);
  EXPECT_EQ(Units(s), u"hello");
  ASSERT_TRUE(s.Set(static_cast<const char*>(nullptr)));
  EXPECT_EQ(Units(s), u"");
  ASSERT_TRUE(s.Set(U(u"xyz"), 2));
  EXPECT_EQ(Units(s), u"xy");
  // Setting the single unit 0 empties the string instead of storing a 0 unit.
  ASSERT_TRUE(s.Set(static_cast<uint16_t>(0)));
  EXPECT_EQ(Units(s), u"");
  // Setting a string to itself, or to a part of its own buffer, keeps the text.
  ASSERT_TRUE(s.Set("abcdef"));
  ASSERT_TRUE(s.Set(&s));
  EXPECT_EQ(Units(s), u"abcdef");
  // The source lies inside the string's own buffer, so its text must be saved before that buffer
  // is overwritten or released.
  ASSERT_TRUE(s.Set(s.GetPointer() + 2));
  EXPECT_EQ(Units(s), u"cdef");
  // The source is also the destination here, so the append has to use the length from before it
  // started and survive a buffer that moves while growing.
  ASSERT_TRUE(s.Append(&s));
  EXPECT_EQ(Units(s), u"cdefcdef");
  ASSERT_TRUE(s.Append(s.GetPointer()));
  EXPECT_EQ(Units(s), u"cdefcdefcdefcdef");
}

TEST(StringInsert, Table) {
  struct Case {
    const char* name;
    std::function<bool(String&)> op;
    bool ok;
    unsigned long error;  // 0: no code expected
    std::u16string after;
  };
  // Position 3, the length, appends, and anything beyond is refused and not clamped. A null
  // pointer means nothing to insert and succeeds, but empty text fails; "\x80" decodes to no units
  // and so fails like "". The argument type picks the overload: uint16_t and char insert one
  // character, while int and long long insert their decimal digits.
  const Case cases[] = {
      {"unit at length appends", [](String& s) { return s.Insert(uint16_t('X'), 3); }, true, 0,
       u"abcX"},
      {"unit past length", [](String& s) { return s.Insert(uint16_t('X'), 4); }, false, 7, u"abc"},
      {"unit negative", [](String& s) { return s.Insert(uint16_t('X'), -1); }, false, 7, u"abc"},
      {"unit at 0", [](String& s) { return s.Insert(uint16_t('X'), 0); }, true, 0, u"Xabc"},
      {"char", [](String& s) { return s.Insert('Y', 1); }, true, 0, u"aYbc"},
      {"text", [](String& s) { return s.Insert(U(u"12"), 1); }, true, 0, u"a12bc"},
      {"empty text", [](String& s) { return s.Insert(U(u""), 1); }, false, 6, u"abc"},
      {"null text", [](String& s) { return s.Insert(static_cast<const uint16_t*>(nullptr), 1); },
       true, 0, u"abc"},
      {"utf8", [](String& s) { return s.Insert("\xC3\xA9", 3); }, true, 0, u"abc\u00E9"},
      {"empty utf8", [](String& s) { return s.Insert("", 0); }, false, 6, u"abc"},
      {"undecodable utf8", [](String& s) { return s.Insert("\x80", 0); }, false, 6, u"abc"},
      {"int", [](String& s) { return s.Insert(-42, 1); }, true, 0, u"a-42bc"},
      {"long long", [](String& s) { return s.Insert(1234567890123LL, 0); }, true, 0,
       u"1234567890123abc"},
      {"unconstructed String",
       [](String& s) {
         String u;
         return s.Insert(&u, 0);
       },
       false, 6, u"abc"},
  };
  for (const auto& c : cases) {
    String s;
    ASSERT_TRUE(s.Construct("abc"));
    // Reset after Construct, so the code compared below belongs to the row's own operation.
    Error::SetError(0);
    EXPECT_EQ(c.op(s), c.ok) << c.name;
    EXPECT_EQ(Error::GetError(), c.error) << c.name;
    EXPECT_EQ(Units(s), c.after) << c.name;
  }
}

TEST(StringEdit, RemoveCopySubstringTrim) {
  struct Case {
    const char* name;
    std::function<bool(String&)> op;
    bool ok;
    unsigned long error;
    std::u16string after;
  };
  // Remove needs a start below the length, so Remove(3, 0) is refused although it would delete
  // nothing, and a count reaching past the end is an error, not clamped. In SetSubstring the
  // second number is an inclusive end index and not a count: (1, 1) gives "b", and (2, 1) is
  // refused as reversed.
  const Case cases[] = {
      {"remove middle", [](String& s) { return s.Remove(1, 1); }, true, 0, u"ac"},
      {"remove past end", [](String& s) { return s.Remove(1, 5); }, false, 6, u"abc"},
      {"remove at length", [](String& s) { return s.Remove(3, 0); }, false, 7, u"abc"},
      {"remove count 0", [](String& s) { return s.Remove(0, 0); }, true, 0, u"abc"},
      {"substring b", [](String& s) { return s.SetSubstring(U(u"abc"), 1, 1); }, true, 0, u"b"},
      {"substring reversed", [](String& s) { return s.SetSubstring(U(u"abc"), 2, 1); }, false, 7,
       u"abc"},
      {"substring to end", [](String& s) { return s.SetSubstring("xyz", 1); }, true, 0, u"yz"},
      {"substring start out", [](String& s) { return s.SetSubstring("xyz", 3); }, false, 7, u"abc"},
      {"substring empty source", [](String& s) { return s.SetSubstring("", 0); }, true, 0, u""},
      {"substring null",
       [](String& s) { return s.SetSubstring(static_cast<const char*>(nullptr), 0); }, false, 7,
       u"abc"},
      {"copy n 0", [](String& s) { return s.CopyFrom(U(u"xyz"), 0); }, true, 0, u"abc"},
      {"copy n -1", [](String& s) { return s.CopyFrom(U(u"xyz"), -1); }, false, 6, u""},
      {"copy n 10", [](String& s) { return s.CopyFrom(U(u"xyz"), 10); }, true, 0, u"xyz"},
      {"copy n 2", [](String& s) { return s.CopyFrom(U(u"xyz"), 2); }, true, 0, u"xy"},
      {"copy utf8 n 0 empties", [](String& s) { return s.CopyFrom("xyz", 0); }, true, 0, u""},
      {"copy null", [](String& s) { return s.CopyFrom(static_cast<const uint16_t*>(nullptr), 1); },
       false, 7, u"abc"},
      {"copy own prefix", [](String& s) { return s.CopyFrom(&s, 2); }, true, 0, u"ab"},
  };
  for (const auto& c : cases) {
    String s;
    ASSERT_TRUE(s.Construct("abc"));
    Error::SetError(0);
    EXPECT_EQ(c.op(s), c.ok) << c.name;
    EXPECT_EQ(Error::GetError(), c.error) << c.name;
    // A failure does not always preserve the text: CopyFrom with a count of -1 fails and empties
    // the string. A count of 0 also depends on the overload, since the 16-bit form leaves "abc" in
    // place while the UTF-8 form empties it.
    EXPECT_EQ(Units(s), c.after) << c.name;
  }
  // Spaces, tabs, carriage returns and line feeds are stripped at both ends; those inside the text
  // stay. Text made only of them becomes empty, which still counts as success.
  for (auto [in, out] : std::vector<std::pair<const char*, std::u16string>>{
           {" \t\r\n ", u""}, {"  a b  ", u"a b"}, {"x", u"x"}, {"", u""}}) {
    String s;
    ASSERT_TRUE(s.Construct(in));
    EXPECT_TRUE(s.Trim());
    EXPECT_EQ(Units(s), out) << in;
  }
}

TEST(StringCompare, Table) {
  struct Case {
    const char* a;
    const char* b;
    int cmp;
    int cmpIgnoreCase;
  };
  // Results are exactly -1, 0 or 1, and a prefix sorts before the longer text. Ignoring case
  // applies between two letters only: against "_" (0x5F) the raw values decide, so "a" (0x61)
  // comes after it and "A" (0x41) before it. In "abc" against "ABD" the last letters compare as c
  // and d, giving -1, where the exact comparison already gives 1 at the first letter.
  const Case cases[] = {
      {"abc", "abc", 0, 0}, {"abc", "abd", -1, -1}, {"abd", "abc", 1, 1},  {"ab", "abc", -1, -1},
      {"abc", "ab", 1, 1},  {"abc", "ABC", 1, 0},   {"abc", "ABD", 1, -1}, {"a", "_", 1, 1},
      {"A", "_", -1, -1},   {"", "", 0, 0},         {"", "a", -1, -1},     {"Zeta", "alpha", -1, 1},
  };
  for (const auto& c : cases) {
    String a;
    String b;
    ASSERT_TRUE(a.Construct(c.a));
    ASSERT_TRUE(b.Construct(c.b));
    // The String, UTF-8 and 16-bit overloads must agree on every row.
    EXPECT_EQ(a.CompareTo(&b), c.cmp) << c.a << " " << c.b;
    EXPECT_EQ(a.CompareTo(c.b), c.cmp) << c.a << " " << c.b;
    EXPECT_EQ(a.CompareTo(b.GetPointer()), c.cmp) << c.a << " " << c.b;
    EXPECT_EQ(a.CompareToIgnoreCase(&b), c.cmpIgnoreCase) << c.a << " " << c.b;
    EXPECT_EQ(a.CompareToIgnoreCase(c.b), c.cmpIgnoreCase) << c.a << " " << c.b;
  }
  String a;
  ASSERT_TRUE(a.Construct("abcX"));
  // The count limits both sides, so the differing fourth unit is not reached, and a count of 0
  // makes any two texts equal.
  EXPECT_EQ(a.CompareTo("abcY", 3), 0);
  EXPECT_EQ(a.CompareTo("zzz", 0), 0);
  // With four units the comparison reaches X against y, which compare as letters without case, so
  // the result is -1.
  EXPECT_EQ(a.CompareToIgnoreCase("ABCy", 4), -1);
}

TEST(StringSearch, FindAndReverseFind) {
  String s;
  ASSERT_TRUE(s.Construct("abcabc"));
  struct Case {
    const char* pattern;
    int find;
    int rfind;
    unsigned long error;
  };
  // An empty pattern is found at 0 going forward and at the length, 6, going backward. A plain
  // miss such as "x" leaves the error code alone, but a pattern longer than the string also
  // records one.
  const Case cases[] = {
      {"bc", 1, 4, 0}, {"abc", 0, 3, 0}, {"x", -1, -1, 0}, {"", 0, 6, 0}, {"abcabcabc", -1, -1, 6},
  };
  for (const auto& c : cases) {
    Error::SetError(0);
    EXPECT_EQ(s.Find(c.pattern), c.find) << c.pattern;
    EXPECT_EQ(s.ReverseFind(c.pattern), c.rfind) << c.pattern;
    EXPECT_EQ(Error::GetError(), c.error) << c.pattern;
    String p;
    // Searching again with a String and with 16-bit units must give the same positions as UTF-8.
    ASSERT_TRUE(p.Construct(c.pattern));
    EXPECT_EQ(s.Find(&p), c.find) << c.pattern;
    EXPECT_EQ(s.ReverseFind(p.GetPointer()), c.rfind) << c.pattern;
  }
  Error::SetError(0);
  EXPECT_EQ(s.Find(static_cast<const char*>(nullptr)), -1);
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
}

TEST(StringToken, SplitsOffFirstToken) {
  struct Case {
    const char* text;
    const char* token;
    const char* rest;
  };
  // Delimiters before the token are skipped and exactly one after it is consumed. So "a//b" gives
  // "a" and leaves "/b", from which the next split would take "b". Text with nothing but
  // delimiters gives an empty token and an empty rest.
  const Case cases[] = {
      {"a/b/c", "a", "b/c"}, {"/a", "a", ""}, {"abc", "abc", ""},
      {"a//b", "a", "/b"},   {"", "", ""},    {"///", "", ""},
  };
  for (const auto& c : cases) {
    String s;
    String out;
    ASSERT_TRUE(s.Construct(c.text));
    // The old content shows that out is overwritten even when the token is empty.
    ASSERT_TRUE(out.Construct("stale"));
    // The result is true even when no token was left, so a loop over tokens has to test the
    // remaining text and not the return value.
    EXPECT_TRUE(s.Token("/", &out)) << c.text;
    EXPECT_EQ(Utf8(out), c.token) << c.text;
    EXPECT_EQ(Utf8(s), c.rest) << c.text;
    // Utf8 stops at a 0 unit, so only the length would reveal units left behind one.
    EXPECT_EQ(s.GetLength(), static_cast<int>(strlen(c.rest))) << c.text;
  }
}

TEST(StringToken, PositionBelongsToEachString) {
  // Interleaved splits of two strings do not disturb each other.
  String a;
  String b;
  String out;
  ASSERT_TRUE(a.Construct("1/2/3"));
  ASSERT_TRUE(b.Construct("x|y"));
  ASSERT_TRUE(out.Construct());
  // Takes "1" and leaves "2/3". The split of b in between must not change where the next split of
  // a begins, which then takes "2" and leaves "3".
  ASSERT_TRUE(a.Token("/", &out));
  // With a null out the token is dropped, but the string still advances to "y".
  ASSERT_TRUE(b.Token(U(u"|"), nullptr));
  ASSERT_TRUE(a.Token("/", &out));
  EXPECT_EQ(Utf8(out), "2");
  EXPECT_EQ(Utf8(a), "3");
  EXPECT_EQ(Utf8(b), "y");
  String delim;
  Error::SetError(0);
  EXPECT_FALSE(a.Token(static_cast<const char*>(nullptr), &out));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}

TEST(StringToken, FailureToFillOutLeavesTheStringUnchanged) {
  String s;
  String unconstructed;
  ASSERT_TRUE(s.Construct("a|b/c"));
  Error::SetError(0);
  // The unconstructed out cannot receive the token. If the string were shortened before that is
  // known, the token would be lost.
  EXPECT_FALSE(s.Token("/|", &unconstructed));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
  EXPECT_EQ(Units(s), u"a|b/c");
}

// The argument type selects the overload under test. The lowest int is written as a subtraction
// because 2147483648 does not fit in an int, so negating that literal would give a wider type and
// select another overload.
TEST(StringNumbers, DecimalText) {
  struct Case {
    std::function<bool(String&)> op;
    std::string text;
  };
  // long is 8 bytes on 64-bit targets and 4 on 32-bit ones: its own extreme.
  const Case cases[] = {
      {[](String& s) { return s.Append(0); }, "0"},
      {[](String& s) { return s.Append(-2147483647 - 1); }, "-2147483648"},
      {[](String& s) { return s.Append(static_cast<short>(-32768)); }, "-32768"},
      {[](String& s) { return s.Append(std::numeric_limits<long>::min()); },
       std::to_string(std::numeric_limits<long>::min())},
      {[](String& s) { return s.Append(9223372036854775807LL); }, "9223372036854775807"},
      {[](String& s) { return s.Append(100.0); }, "100"},
      {[](String& s) { return s.Append(0.1); }, "0.1"},
      {[](String& s) { return s.Append(-3.0); }, "-3"},
      {[](String& s) { return s.Append(2.5); }, "2.5"},
      {[](String& s) { return s.Append(-0.25); }, "-0.25"},
      {[](String& s) { return s.Append(1234.5678); }, "1234.5678"},
  };
  for (const auto& c : cases) {
    String s;
    ASSERT_TRUE(s.Construct());
    EXPECT_TRUE(c.op(s));
    // Doubles are expected without trailing zeros in the fraction and without a bare point:
    // 2.500000 becomes 2.5 and 100.000000 becomes 100. Zeros before the point must stay.
    EXPECT_EQ(Utf8(s), c.text);
  }
  // "%f" of a huge double is hundreds of digits long: all of them arrive.
  String big;
  ASSERT_TRUE(big.Construct());
  ASSERT_TRUE(big.Append(1e300));
  std::string expected = std::to_string(1e300);
  // The reference text is cut at the point because Append drops a fraction that is all zeros. What
  // remains is 301 digits, so a short fixed buffer would not do.
  expected = expected.substr(0, expected.find('.'));
  EXPECT_EQ(expected.size(), 301u);
  EXPECT_EQ(Utf8(big), expected);
}

TEST(StringCase, AsciiOnly) {
  String s;
  ASSERT_TRUE(s.Construct("aZ\xC3\xA9\xC3\x89-q"));
  s.MakeUpper();
  // E9 and C9 are the small and capital form of one accented letter, yet both stay as they are in
  // either direction.
  EXPECT_EQ(Units(s), u"AZ\u00E9\u00C9-Q");
  s.MakeLower();
  EXPECT_EQ(Units(s), u"az\u00E9\u00C9-q");
  String e;
  ASSERT_TRUE(e.Construct());
  Error::SetError(0);
  // A constructed but empty string still records an error here, so callers that watch the code
  // should check for empty text first.
  e.MakeUpper();
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
}

TEST(StringAccess, CharsAndLength) {
  String s;
  ASSERT_TRUE(s.Construct("abc"));
  uint16_t u = 0;
  EXPECT_TRUE(s.GetChar(2, &u));
  EXPECT_EQ(u, 'c');
  EXPECT_FALSE(s.GetChar(3, &u));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  // SetChar takes the unit first and the index second, the reverse of GetChar. This stores a 0
  // unit at index 1, and the length does not shrink to it.
  EXPECT_TRUE(s.SetChar(0, 1));
  EXPECT_EQ(s.GetLength(), 3);
  EXPECT_EQ(Utf8(s), "a");  // UTF-8 output stops at the 0 unit
  EXPECT_FALSE(s.SetChar('x', -1));
  EXPECT_TRUE(s.Clear());
  EXPECT_TRUE(s.IsEmpty());
  // Clear brings the capacity back to the default 16, down from the 3 + 16 = 19 that Construct
  // gave.
  EXPECT_EQ(s.GetCapacity(), 16);
}

TEST(StringNumbers, ItoaRadixes) {
  struct Case {
    long long value;
    int radix;
    const char* text;
  };
  // Radixes 2 to 36 are accepted, with z as the digit 35; 1 and 37 give empty text. Zero must
  // still produce one digit. The lowest 64-bit value has no positive counterpart in long long, so
  // it cannot simply be negated.
  const Case cases[] = {
      {-255, 16, "-ff"},
      {255, 2, "11111111"},
      {35, 36, "z"},
      {0, 10, "0"},
      {5, 1, ""},
      {5, 37, ""},
      {-9223372036854775807LL - 1, 2,
       "-1000000000000000000000000000000000000000000000000000000000000000"},
  };
  for (const auto& c : cases) {
    // The longest result is that lowest value in radix 2: a sign, 64 digits and the terminator, so
    // the buffer needs at least 66 characters.
    char out[Zent::StringImplBase::kItoaBufferSize];
    Zent::StringImplBase::Itoa(c.value, out, c.radix);
    EXPECT_STREQ(out, c.text) << c.value << " radix " << c.radix;
  }
}
