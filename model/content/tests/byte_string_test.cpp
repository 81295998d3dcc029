// Stored strings through the shared record reader and writer: a u16 count of
// UTF-16 units, then the units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/String.h"
#include "content/ByteReader.h"
#include "content/ByteWriter.h"

using Zent::ByteReader;
using Zent::ByteWriter;
using Zent::String;

namespace {

// Builds the expected bytes by hand, low byte first, so that the writer is not checked against
// itself. The count keeps 16 bits, so text must not exceed 0xFFFF units.
std::vector<unsigned char> Stored(const std::u16string& text) {
  std::vector<unsigned char> b = {static_cast<unsigned char>(text.size()),
                                  static_cast<unsigned char>(text.size() >> 8)};
  for (char16_t c : text) {
    b.push_back(static_cast<unsigned char>(c));
    b.push_back(static_cast<unsigned char>(c >> 8));
  }
  return b;
}

}  // namespace

TEST(ByteString, PutStringWritesTheCountAndTheUnits) {
  String empty;
  ASSERT_TRUE(empty.Construct(""));
  String ab;
  ASSERT_TRUE(ab.Construct("AB"));
  // Never constructed on purpose: it must be written like null, as a zero count with no units.
  String unconstructed;
  std::u16string longest(0xFFFF, u'x');
  String full;
  ASSERT_TRUE(full.Construct(reinterpret_cast<const uint16_t*>(longest.data()), 0xFFFF));
  struct Case {
    const char* name;
    const String* text;
    std::vector<unsigned char> expected;
  };
  const Case cases[] = {
      {"null", nullptr, {0, 0}},
      {"unconstructed", &unconstructed, {0, 0}},
      {"empty", &empty, {0, 0}},
      {"two units", &ab, {2, 0, 'A', 0, 'B', 0}},
      {"0xFFFF units", &full, Stored(longest)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three bytes more than needed, so that Position shows the length of the string and not the
    // end of the buffer.
    std::vector<unsigned char> buffer(c.expected.size() + 3, 0xEE);
    ByteWriter writer(buffer.data(), buffer.size());
    ASSERT_TRUE(writer.PutString(c.text));
    EXPECT_TRUE(writer.Ok());
    ASSERT_EQ(writer.Position(), c.expected.size());
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + c.expected.size()),
              c.expected);
  }
}

TEST(ByteString, PutStringRefusesWhatTheCountOrTheBufferCannotHold) {
  std::u16string tooLong(0x10000, u'y');
  String over;
  ASSERT_TRUE(over.Construct(reinterpret_cast<const uint16_t*>(tooLong.data()), 0x10000));
  String ab;
  ASSERT_TRUE(ab.Construct("AB"));
  struct Case {
    const char* name;
    const String* text;
    size_t capacity;
  };
  // The first buffer has room for all 0x20002 bytes, so only the u16 count can cause the refusal.
  // "AB" takes 2 + 4 = 6 bytes: 5 is one short, and 1 cannot hold even the count.
  const Case cases[] = {
      {"0x10000 units", &over, 2 * 0x10000 + 8},
      {"units past the buffer", &ab, 5},
      {"count past the buffer", &ab, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> buffer(c.capacity, 0xEE);
    ByteWriter writer(buffer.data(), buffer.size());
    EXPECT_FALSE(writer.PutString(c.text));
    EXPECT_FALSE(writer.Ok());
    // A refused string leaves no trace: the count must not be written before the units are known
    // to fit.
    EXPECT_EQ(writer.Position(), 0u);
    EXPECT_EQ(buffer, std::vector<unsigned char>(c.capacity, 0xEE));
  }
}

TEST(ByteString, GetStringUnitsFindsTheUnitsInPlace) {
  std::vector<unsigned char> record = Stored(u"hey");
  // A byte after the string shows that the reader steps over exactly 2 + 6 bytes.
  record.push_back(0x7A);
  ByteReader reader(record.data(), record.size());
  uint16_t count = 0;
  const unsigned char* units = nullptr;
  ASSERT_TRUE(reader.GetStringUnits(&count, &units));
  EXPECT_EQ(count, 3);
  // The units are not copied: the pointer leads into the record and is good only as long as the
  // record is.
  EXPECT_EQ(units, record.data() + 2);
  uint8_t next = 0;
  ASSERT_TRUE(reader.GetU8(&next));
  EXPECT_EQ(next, 0x7A);

  // Cut anywhere inside the string: refused.
  std::vector<unsigned char> whole = Stored(u"hey");
  // Lengths 0 and 1 cut the count, 2 to 7 cut the units. Each length gets a new reader, so an
  // earlier failure cannot carry over.
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    ByteReader cut(whole.data(), length);
    EXPECT_FALSE(cut.GetStringUnits(&count, &units));
    EXPECT_FALSE(cut.Ok());
  }
}
