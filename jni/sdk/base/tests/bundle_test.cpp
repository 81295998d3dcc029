/*
 * Checks how a Bundle stores ints, Strings, String arrays and byte arrays under String keys, and
 * how it turns them into a binary record and back. Most record tests fill a bundle, take its bytes
 * through Record, which also checks for overruns, and feed them to ApplyBinary on a second bundle.
 * Hand-written records pin the exact layout and the refusal of damaged input. The remaining tests
 * cover lookups, copies, error codes and the size limits that come from the record's 16-bit
 * counts. A bundle must be constructed before use, and the error code is cleared before a call
 * whose error is checked for staying 0.
 */
#include "base/Bundle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/String.h"

using Zent::Bundle;
using Zent::Error;
using Zent::String;

namespace {

using Bytes = std::vector<unsigned char>;

// A constructed String that lives as long as the test.
struct Str {
  String s;
  explicit Str(const char* utf8) { EXPECT_TRUE(s.Construct(utf8)); }
  // Overloading & lets a temporary be passed as &Str("a"), which the built-in operator does not
  // allow. The pointer is valid until the end of the full expression, so it must not be kept
  // beyond the call it is passed to.
  const String* operator&() const { return &s; }
};

// Asks for the size first and then lets the bundle write into a buffer of that size plus guards.
// An empty bundle works too: size 0 yields an empty vector with the four guards untouched.
Bytes Record(const Bundle& b) {
  int size = b.GetBinarySize();
  EXPECT_GE(size, 0);
  Bytes out(static_cast<size_t>(size) + 4, 0xEE);  // guard bytes after the record
  EXPECT_TRUE(b.GetBinary(out.data()));
  for (size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "wrote past the size";
  out.resize(size);
  return out;
}

// A null String becomes a visible text, so a failed lookup shows up as a mismatch instead of a
// crash. The result ends at the first 0 character, so Strings with embedded zeros have to be
// compared by their units.
std::string Text(const String* s) {
  if (!s) return "<null>";
  std::vector<char> buf(s->GetUTF8Size());
  s->GetUTF8(buf.data(), static_cast<int>(buf.size()));
  return buf.data();
}

}  // namespace

TEST(BundleRecord, MatchesTheBytes) {
  struct Case {
    const char* name;
    std::function<void(Bundle&)> fill;
    Bytes record;
  };
  // The first byte has one bit per kind: 1 Strings, 2 ints, 4 String arrays, 8 byte arrays.
  // Sections follow in that order, each with a 16-bit entry count; all numbers are little-endian.
  // An entry is a key length that includes the closing 0, the key bytes and the value. Strings are
  // a unit count plus UTF-16 units, with FFFF for null. The first case splits into 02, count 01
  // 00, key 02 00 61 00, value 05 00 00 00.
  const Case cases[] = {
      {"int 5 under a",
       [](Bundle& b) { b.PutInt(&Str("a"), 5); },
       {0x02, 0x01, 0x00, 0x02, 0x00, 0x61, 0x00, 0x05, 0x00, 0x00, 0x00}},
      {"null String under k",
       [](Bundle& b) { b.PutString(&Str("k"), nullptr); },
       {0x01, 0x01, 0x00, 0x02, 0x00, 0x6B, 0x00, 0xFF, 0xFF}},
      {"String value",
       [](Bundle& b) { b.PutString(&Str("s"), &Str("h\xC3\xA9")); },
       {0x01, 0x01, 0x00, 0x02, 0x00, 0x73, 0x00, 0x02, 0x00, 0x68, 0x00, 0xE9, 0x00}},
      {"empty key",
       [](Bundle& b) { b.PutInt(&Str(""), -1); },
       {0x02, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"keys in byte order",
       [](Bundle& b) {
         // Put in an order that matches neither the alphabet nor the record, so the expected bytes
         // prove sorting: B (42) comes before a (61), and a prefix such as ab comes before abc.
         b.PutInt(&Str("a"), 1);
         b.PutInt(&Str("B"), 2);
         b.PutInt(&Str("abc"), 3);
         b.PutInt(&Str("ab"), 4);
       },
       {0x02, 0x04, 0x00,                                              // int section, 4 entries
        0x02, 0x00, 0x42, 0x00, 0x02, 0x00, 0x00, 0x00,                // B
        0x02, 0x00, 0x61, 0x00, 0x01, 0x00, 0x00, 0x00,                // a
        0x03, 0x00, 0x61, 0x62, 0x00, 0x04, 0x00, 0x00, 0x00,          // ab
        0x04, 0x00, 0x61, 0x62, 0x63, 0x00, 0x03, 0x00, 0x00, 0x00}},  // abc
      {"bytes compare unsigned: z (7A) before \xC3\xA9 (C3 A9)",
       [](Bundle& b) {
         // If bytes were compared as signed chars, C3 would be negative and this key would wrongly
         // come first.
         b.PutInt(&Str("\xC3\xA9"), 1);
         b.PutInt(&Str("z"), 2);
       },
       {0x02, 0x02, 0x00,                                        // int section, 2 entries
        0x02, 0x00, 0x7A, 0x00, 0x02, 0x00, 0x00, 0x00,          // z
        0x03, 0x00, 0xC3, 0xA9, 0x00, 0x01, 0x00, 0x00, 0x00}},  // é
      {"all four kinds",
       [](Bundle& b) {
         // These arrays are gone when the lambda returns, before the record is taken, so the case
         // also relies on the bundle having copied them. The puts run from d back to a, while the
         // record orders the sections by kind.
         String arr[2];
         arr[0].Construct("x");
         arr[1].Construct("");
         const unsigned char raw[] = {9, 8, 7};
         b.PutByteArray(&Str("d"), raw, 3);
         b.PutStringArray(&Str("c"), arr, 2);
         b.PutInt(&Str("b"), 0x01020304);
         b.PutString(&Str("a"), &Str("z"));
       },
       {0x0F, 0x01, 0x00, 0x02, 0x00, 0x61, 0x00, 0x01, 0x00, 0x7A, 0x00,                // Strings
        0x01, 0x00, 0x02, 0x00, 0x62, 0x00, 0x04, 0x03, 0x02, 0x01,                      // ints
        0x01, 0x00, 0x02, 0x00, 0x63, 0x00, 0x02, 0x00, 0x01, 0x00, 0x78, 0x00,          // arrays
        0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x64, 0x00, 0x03, 0x00, 0x09, 0x08, 0x07}},  // bytes
      {"array without elements",
       [](Bundle& b) { b.PutStringArray(&Str("e"), nullptr, 3); },
       {0x04, 0x01, 0x00, 0x02, 0x00, 0x65, 0x00, 0x00, 0x00}},
      {"surrogates in a key as three bytes each",
       [](Bundle& b) { b.PutInt(&Str("\xF0\x9F\x98\x80"), 1); },
       {0x02, 0x01, 0x00, 0x07, 0x00, 0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80, 0x00, 0x01, 0x00, 0x00,
        0x00}},
  };
  for (const auto& c : cases) {
    Bundle b;
    ASSERT_TRUE(b.Construct());
    c.fill(b);
    EXPECT_EQ(Record(b), c.record) << c.name;
    EXPECT_EQ(b.GetBinarySize(), static_cast<int>(c.record.size())) << c.name;
    // And it reads back into the same record.
    Bundle back;
    ASSERT_TRUE(back.Construct());
    // Starts at a value ApplyBinary cannot report as a byte count, so the check below shows that
    // it was written.
    int used = -1;
    EXPECT_TRUE(back.ApplyBinary(c.record.data(), static_cast<int>(c.record.size()), &used))
        << c.name;
    EXPECT_EQ(used, static_cast<int>(c.record.size())) << c.name;
    EXPECT_EQ(Record(back), c.record) << c.name;
    EXPECT_EQ(back.GetSize(), b.GetSize()) << c.name;
  }
}

TEST(BundleRecord, NullStringReadsBackAsAnEntry) {
  // The reader accepts 0x8001 as null as well, not just the FFFF that the writer emits: a unit
  // count with the top bit set stands for a null String, and no units follow it.
  const Bytes record = {0x01, 0x01, 0x00, 0x02, 0x00, 0x6B, 0x00, 0x01, 0x80};  // n = 0x8001
  Bundle b;
  ASSERT_TRUE(b.Construct());
  ASSERT_TRUE(b.ApplyBinary(record.data(), static_cast<int>(record.size())));
  EXPECT_TRUE(b.HasExtraDataString(&Str("k")));
  // A stored null and an absent key both return nullptr; the error tells them apart, staying 0
  // here where an absent key would set 9.
  Error::SetError(0);
  EXPECT_EQ(b.GetString(&Str("k")), nullptr);
  EXPECT_EQ(Error::GetError(), 0u);
}

TEST(BundleRecord, EmptyBundleHasNoRecord) {
  Bundle b;
  ASSERT_TRUE(b.Construct());
  EXPECT_EQ(b.GetBinarySize(), 0);
  // With a size of 0 there is nothing to write, so a null destination is accepted.
  EXPECT_TRUE(b.GetBinary(nullptr));
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.GetSize(), 0);
  // A flags byte without bits is a complete record with no sections and uses one byte. That
  // differs from the empty bundle's own output, which has no bytes at all; both forms are
  // readable.
  const unsigned char zeroFlags[] = {0x00};
  int used = -1;
  EXPECT_TRUE(b.ApplyBinary(zeroFlags, 1, &used));
  EXPECT_EQ(used, 1);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_TRUE(b.ApplyBinary(nullptr, 0));
}

TEST(BundleRecord, ValuesRoundTripExactly) {
  Bundle b;
  ASSERT_TRUE(b.Construct());
  String withZero;
  ASSERT_TRUE(withZero.Construct("a"));
  // Builds the three units a, 0, b. A reader or writer that stopped at the 0 would return length 1
  // instead of 3.
  ASSERT_TRUE(withZero.Insert(static_cast<uint16_t>(0), 1));
  ASSERT_TRUE(withZero.Insert(static_cast<uint16_t>('b'), 2));
  ASSERT_TRUE(b.PutString(&Str("zero"), &withZero));
  ASSERT_TRUE(b.PutString(&Str("empty"), &Str("")));
  // 65535 is the largest size a 16-bit count can hold; one byte more is refused by PutByteArray.
  std::vector<unsigned char> big(65535);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i * 7);
  ASSERT_TRUE(b.PutByteArray(&Str("big"), big.data(), static_cast<int>(big.size())));
  // 32767 units is the longest String allowed, because 32768 is 0x8000 and its top bit would read
  // as null.
  std::string longText(32767, 'q');
  ASSERT_TRUE(b.PutString(&Str("long"), &Str(longText.c_str())));
  // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot be
  // spelled as one negated int literal.
  ASSERT_TRUE(b.PutInt(&Str("min"), -2147483647 - 1));
  Bytes rec = Record(b);
  Bundle back;
  ASSERT_TRUE(back.Construct());
  ASSERT_TRUE(back.ApplyBinary(rec.data(), static_cast<int>(rec.size())));
  const String* z = back.GetString(&Str("zero"));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->GetLength(), 3);
  EXPECT_EQ(z->GetPointer()[2], 'b');
  EXPECT_EQ(back.GetString(&Str("empty"))->GetLength(), 0);
  EXPECT_EQ(back.GetByteArrayCount(&Str("big")), 65535);
  EXPECT_EQ(Bytes(back.GetByteArray(&Str("big")), back.GetByteArray(&Str("big")) + 65535), big);
  EXPECT_EQ(back.GetString(&Str("long"))->GetLength(), 32767);
  EXPECT_EQ(back.GetInt(&Str("min")), -2147483647 - 1);
  EXPECT_EQ(Record(back), rec);
}

TEST(BundleRecord, DamagedRecordsAreRefusedAndChangeNothing) {
  Bundle src;
  ASSERT_TRUE(src.Construct());
  String arr[1];
  arr[0].Construct("elem");
  const unsigned char raw[] = {1, 2};
  src.PutString(&Str("s"), &Str("value"));
  src.PutInt(&Str("i"), 42);
  src.PutStringArray(&Str("a"), arr, 1);
  src.PutByteArray(&Str("b"), raw, 2);
  Bytes rec = Record(src);
  // Every cut of the record runs past its size.
  for (size_t cut = 1; cut < rec.size(); ++cut) {
    Bundle b;
    ASSERT_TRUE(b.Construct());
    ASSERT_TRUE(b.PutInt(&Str("keep"), 1));
    Bytes part(rec.begin(),
               rec.begin() + cut);  // exactly cut bytes: the sanitizer sees any overread
    Error::SetError(0);
    EXPECT_FALSE(b.ApplyBinary(part.data(), static_cast<int>(part.size()))) << cut;
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA) << cut;
    // One entry means that just "keep" is there: sections that were complete before the cut were
    // not put either, so the record is applied as a whole or not at all.
    EXPECT_EQ(b.GetSize(), 1) << cut;
  }
  struct Case {
    const char* name;
    Bytes record;
  };
  // Each record promises more than it carries. The first claims 5 entries and has 1, so reading
  // the second runs off the end; the third claims 16 units, which is 32 bytes, and has 1 byte; the
  // array claims 255 elements and has none.
  const Case cases[] = {
      {"count beyond entries", {0x02, 0x05, 0x00, 0x02, 0x00, 0x61, 0x00, 0x05, 0x00, 0x00, 0x00}},
      {"key length past end", {0x02, 0x01, 0x00, 0xFF, 0xFF, 0x61}},
      {"string units past end", {0x01, 0x01, 0x00, 0x02, 0x00, 0x61, 0x00, 0x10, 0x00, 0x41}},
      {"array elements past end", {0x04, 0x01, 0x00, 0x02, 0x00, 0x61, 0x00, 0xFF, 0x00}},
      {"bytes past end", {0x08, 0x01, 0x00, 0x02, 0x00, 0x61, 0x00, 0x04, 0x00, 0x01}},
      {"section count missing", {0x02}},
  };
  for (const auto& c : cases) {
    Bundle b;
    ASSERT_TRUE(b.Construct());
    Error::SetError(0);
    EXPECT_FALSE(b.ApplyBinary(c.record.data(), static_cast<int>(c.record.size()))) << c.name;
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA) << c.name;
    EXPECT_TRUE(b.IsEmpty()) << c.name;
  }
  // Keys a bundle cannot hold make the record unreadable as a whole: the good entry
  // ahead of them is not put either.
  std::string wide;
  // The source text takes 16383 * 4 = 65532 bytes, which fits the 16-bit key length. Held as two
  // surrogates of three bytes each, it grows to 98298 bytes, beyond the 65534 a key may have.
  for (int i = 0; i < 16383; ++i) wide += "\xF0\x9F\x98\x80";  // 6 bytes each once held
  // With the closing 0 the key is well formed at 65533 bytes, so its growth is what gets it
  // refused, not a missing end.
  wide.push_back('\0');
  const Case keyCases[] = {
      {"65535 key bytes without their 0 byte", Bytes(65535, 'k')},
      {"four-byte characters grown past the key limit", Bytes(wide.begin(), wide.end())},
  };
  for (const auto& c : keyCases) {
    const uint16_t keyLen = static_cast<uint16_t>(c.record.size());
    // String section with s = "v", then an int section of one entry under the key.
    Bytes record = {0x03, 0x01, 0x00, 0x02, 0x00, 0x73, 0x00, 0x01, 0x00, 0x76, 0x00, 0x01, 0x00};
    // Low byte first, like the other counts in the record.
    record.push_back(static_cast<unsigned char>(keyLen));
    record.push_back(static_cast<unsigned char>(keyLen >> 8));
    record.insert(record.end(), c.record.begin(), c.record.end());
    // The int value 1. It completes the entry, so the record does not run short and the key is the
    // one thing wrong with it.
    record.insert(record.end(), {0x01, 0x00, 0x00, 0x00});
    Bundle b;
    ASSERT_TRUE(b.Construct());
    Error::SetError(0);
    EXPECT_FALSE(b.ApplyBinary(record.data(), static_cast<int>(record.size()))) << c.name;
    EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA) << c.name;
    EXPECT_TRUE(b.IsEmpty()) << c.name;
  }
  Bundle b;
  ASSERT_TRUE(b.Construct());
  // A negative size is treated as bad data rather than as an empty input.
  EXPECT_FALSE(b.ApplyBinary(rec.data(), -1));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_DATA);
  // Bytes after a whole record are not part of it.
  Bytes longer = rec;
  longer.push_back(0x77);
  int used = 0;
  EXPECT_TRUE(b.ApplyBinary(longer.data(), static_cast<int>(longer.size()), &used));
  // The reported length stops before the extra 77, so a caller with more data behind the record
  // knows where that data begins.
  EXPECT_EQ(used, static_cast<int>(rec.size()));
}

TEST(BundleRecord, ApplyKeepsOtherKeysAndTakesTheRecordsValues) {
  Bundle rec;
  ASSERT_TRUE(rec.Construct());
  rec.PutInt(&Str("shared"), 2);
  rec.PutInt(&Str("new"), 3);
  Bytes bytes = Record(rec);
  Bundle b;
  ASSERT_TRUE(b.Construct());
  b.PutInt(&Str("shared"), 1);
  b.PutInt(&Str("own"), 9);
  // Same key as the int but another kind. The record has no String section, so this entry must
  // survive while the int goes from 1 to 2.
  b.PutString(&Str("shared"), &Str("text"));
  ASSERT_TRUE(b.ApplyBinary(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_EQ(b.GetInt(&Str("shared")), 2);
  EXPECT_EQ(b.GetInt(&Str("own")), 9);
  EXPECT_EQ(b.GetInt(&Str("new")), 3);
  EXPECT_EQ(Text(b.GetString(&Str("shared"))), "text");
}

TEST(BundleEntries, KindsHaveTheirOwnKeySpaces) {
  Bundle b;
  ASSERT_TRUE(b.Construct());
  ASSERT_TRUE(b.PutInt(&Str("k"), 7));
  ASSERT_TRUE(b.PutString(&Str("k"), &Str("v")));
  EXPECT_EQ(b.GetSize(), 2);
  // Removing the int must leave the String under the same key alone; a single table for both kinds
  // would lose it.
  ASSERT_TRUE(b.RemoveInt(&Str("k")));
  EXPECT_FALSE(b.HasExtraDataInt(&Str("k")));
  EXPECT_EQ(Text(b.GetString(&Str("k"))), "v");
  // Replacing frees the old copy and keeps one entry.
  ASSERT_TRUE(b.PutString(&Str("k"), &Str("w")));
  EXPECT_EQ(Text(b.GetString(&Str("k"))), "w");
  EXPECT_EQ(b.GetSize(), 1);
  // Keys are case-sensitive.
  EXPECT_FALSE(b.HasExtraDataString(&Str("K")));
}

TEST(BundleEntries, ArraysWithoutDataAndCopy) {
  Bundle b;
  ASSERT_TRUE(b.Construct());
  String arr[2];
  arr[0].Construct("one");
  arr[1].Construct("two");
  // A count of 0 or a null pointer is not an error: the key is stored with no elements, and a
  // count passed with a null pointer is dropped, so "null" does not become 5.
  ASSERT_TRUE(b.PutStringArray(&Str("none"), arr, 0));
  ASSERT_TRUE(b.PutStringArray(&Str("null"), nullptr, 5));
  ASSERT_TRUE(b.PutByteArray(&Str("nobytes"), nullptr, 4));
  ASSERT_TRUE(b.PutStringArray(&Str("two"), arr, 2));
  const unsigned char raw[] = {5};
  ASSERT_TRUE(b.PutByteArray(&Str("one"), raw, 1));
  ASSERT_TRUE(b.PutString(&Str("s"), nullptr));
  ASSERT_TRUE(b.PutInt(&Str("i"), 1));
  Error::SetError(0);
  EXPECT_TRUE(b.HasExtraDataStringArray(&Str("none")));
  EXPECT_EQ(b.GetStringArray(&Str("none")), nullptr);
  EXPECT_EQ(b.GetStringArrayCount(&Str("none")), 0);
  EXPECT_EQ(b.GetByteArray(&Str("nobytes")), nullptr);
  // None of the lookups above set an error, since the keys exist; a null result with error 0 means
  // an entry without data.
  EXPECT_EQ(Error::GetError(), 0u);
  const String* got = b.GetStringArray(&Str("two"));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(Text(&got[1]), "two");
  // The bundle holds copies.
  arr[1].Set("changed");
  // The caller's element was changed after the put, yet the stored one still reads "two".
  EXPECT_EQ(Text(&b.GetStringArray(&Str("two"))[1]), "two");

  Bundle copy;
  ASSERT_TRUE(copy.Construct());
  copy.PutInt(&Str("stale"), 1);
  // Copy replaces the target's content instead of merging into it, unlike ApplyBinary, so "stale"
  // disappears. Arrays without elements are left out, while the null String is carried over.
  ASSERT_TRUE(b.Copy(&copy));
  EXPECT_FALSE(copy.HasExtraDataInt(&Str("stale")));
  EXPECT_FALSE(copy.HasExtraDataStringArray(&Str("none")));
  EXPECT_FALSE(copy.HasExtraDataStringArray(&Str("null")));
  EXPECT_FALSE(copy.HasExtraDataByteArray(&Str("nobytes")));
  EXPECT_EQ(copy.GetStringArrayCount(&Str("two")), 2);
  EXPECT_EQ(copy.GetByteArray(&Str("one"))[0], 5);
  EXPECT_TRUE(copy.HasExtraDataString(&Str("s")));
  // Of the seven entries in b the three empty arrays are dropped, which leaves "two", "one", "s"
  // and "i".
  EXPECT_EQ(copy.GetSize(), 4);
  EXPECT_FALSE(b.Copy(nullptr));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
}

TEST(BundleErrors, Table) {
  // Static so that the lambdas in the table can use these objects without capturing them. This one
  // and noKey stay unconstructed throughout; b is constructed once and holds the single key
  // "present".
  static Bundle unconstructed;
  static Bundle b;
  static String noKey;
  b.Construct();
  b.PutInt(&Str("present"), 1);
  struct Case {
    const char* name;
    std::function<bool()> call;  // true when the result is the failure value
    unsigned long error;
  };
  // 6 marks an object that was not constructed, whether bundle, key or value; 4 a second
  // Construct; 7 a null key; 9 an absent key in a getter. Has and Remove treat absence as a normal
  // answer and leave the error at 0. An unconstructed bundle reports size -1 but also says it is
  // empty, the latter without an error.
  const Case cases[] = {
      {"unconstructed put", [] { return !unconstructed.PutInt(&Str("a"), 1); }, 6},
      {"unconstructed size", [] { return unconstructed.GetSize() == -1; }, 6},
      {"unconstructed binary size", [] { return unconstructed.GetBinarySize() == 0; }, 6},
      {"unconstructed apply", [] { return !unconstructed.ApplyBinary(nullptr, 0); }, 6},
      {"unconstructed is empty", [] { return unconstructed.IsEmpty(); }, 0},
      {"second construct", [] { return !b.Construct(); }, 4},
      {"null key put", [] { return !b.PutInt(nullptr, 1); }, 7},
      {"null key get", [] { return b.GetString(nullptr) == nullptr; }, 7},
      {"null key has", [] { return !b.HasExtraDataInt(nullptr); }, 7},
      {"null key remove succeeds", [] { return b.RemoveInt(nullptr); }, 0},
      {"unconstructed key", [] { return !b.PutInt(&noKey, 1); }, 6},
      {"absent int", [] { return b.GetInt(&Str("absent")) == 0; }, 9},
      {"absent bytes", [] { return b.GetByteArray(&Str("absent")) == nullptr; }, 9},
      {"absent array count", [] { return b.GetStringArrayCount(&Str("absent")) == 0; }, 9},
      {"absent has", [] { return !b.HasExtraDataString(&Str("absent")); }, 0},
      {"absent remove", [] { return b.RemoveString(&Str("absent")); }, 0},
      {"unconstructed value", [] { return !b.PutString(&Str("v"), &noKey); }, 6},
      {"present int", [] { return b.GetInt(&Str("present")) == 1; }, 0},
  };
  for (const auto& c : cases) {
    Error::SetError(0);
    EXPECT_TRUE(c.call()) << c.name;
    EXPECT_EQ(Error::GetError(), c.error) << c.name;
  }
}

TEST(BundleLimits, ValuesARecordCannotCarryAreRefused) {
  Bundle b;
  ASSERT_TRUE(b.Construct());
  std::string tooLong(32768, 'x');
  std::string longKey(65535, 'k');
  std::string maxKey(65534, 'k');
  std::vector<unsigned char> bytes(65536, 1);
  String longElement[1];
  longElement[0].Construct(tooLong.c_str());
  struct Case {
    const char* name;
    std::function<bool()> put;
    bool ok;
    unsigned long error;
  };
  // Each refused value is one past what its 16-bit field can carry: 32768 units set the bit that
  // means null, 65536 bytes need a 17th bit, and a 65535-byte key takes 65536 with its closing 0.
  // The 65534-byte key takes exactly 65535 and passes.
  const Case cases[] = {
      {"String of 32768 units", [&] { return b.PutString(&Str("s"), &Str(tooLong.c_str())); },
       false, 7},
      {"element of 32768 units", [&] { return b.PutStringArray(&Str("a"), longElement, 1); }, false,
       7},
      {"65536 bytes", [&] { return b.PutByteArray(&Str("b"), bytes.data(), 65536); }, false, 7},
      {"key of 65535 bytes", [&] { return b.PutInt(&Str(longKey.c_str()), 1); }, false, 7},
      {"key of 65534 bytes", [&] { return b.PutInt(&Str(maxKey.c_str()), 1); }, true, 0},
  };
  for (const auto& c : cases) {
    Error::SetError(0);
    EXPECT_EQ(c.put(), c.ok) << c.name;
    EXPECT_EQ(Error::GetError(), c.error) << c.name;
  }
  // The accepted key is the one entry, so the refused puts left nothing behind.
  EXPECT_EQ(b.GetSize(), 1);
  Bytes rec = Record(b);
  Bundle back;
  ASSERT_TRUE(back.Construct());
  ASSERT_TRUE(back.ApplyBinary(rec.data(), static_cast<int>(rec.size())));
  // Reads the longest key back, whose stored length is FF FF; for a key that is a plain length and
  // not a null marker.
  EXPECT_EQ(back.GetInt(&Str(maxKey.c_str())), 1);
}

TEST(BundleLimits, AKindHoldsAtMost65535Keys) {
  Bundle b;
  ASSERT_TRUE(b.Construct());
  // Fills the int kind to the largest entry count a section can state, using the decimal text of
  // each number as its key.
  for (int i = 0; i < 65535; ++i) {
    String key;
    ASSERT_TRUE(key.Construct());
    ASSERT_TRUE(key.Append(i));
    ASSERT_TRUE(b.PutInt(&key, i));
  }
  Error::SetError(0);
  EXPECT_FALSE(b.PutInt(&Str("one more"), 1));
  EXPECT_EQ(Error::GetError(), Zent::E_INVALID_ARG);
  // The key "17" came from the loop, so the count stays at 65535 and still fits.
  EXPECT_TRUE(b.PutInt(&Str("17"), -17));  // replacing is fine
  // The limit applies to each kind separately, so a full int section does not block the first
  // String.
  EXPECT_TRUE(b.PutString(&Str("one more"), &Str("other kind")));
  Bytes rec = Record(b);
  Bundle back;
  ASSERT_TRUE(back.Construct());
  ASSERT_TRUE(back.ApplyBinary(rec.data(), static_cast<int>(rec.size())));
  // 65535 ints and one String; the total may exceed 16 bits because the record states a count per
  // section and no overall one.
  EXPECT_EQ(back.GetSize(), 65536);
  EXPECT_EQ(back.GetInt(&Str("17")), -17);
}
