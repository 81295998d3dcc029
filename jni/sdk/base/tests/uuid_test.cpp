/*
 * Generates UUIDs into a Zent::String and checks their text digit by digit, then checks that a
 * null target is refused with an error code. Text turns each result into a std::string for the
 * comparisons.
 */
#include "base/Uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/String.h"

namespace {

std::string Text(const Zent::String& s) {
  std::vector<char> buf(s.GetUTF8Size());
  s.GetUTF8(buf.data(), static_cast<int>(buf.size()));
  // Read as a C string, so GetUTF8Size has to count the terminator.
  return buf.data();
}

}  // namespace

TEST(UuidGenerate, VersionOneWithMulticastNode) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    Zent::String s;
    ASSERT_TRUE(s.Construct("old"));
    ASSERT_TRUE(Zent::Uuid::Generate(&s));
    std::string text = Text(s);
    ASSERT_EQ(text.size(), 36u);
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    EXPECT_EQ(text[14], '1') << text;  // version nibble
    int variant = std::stoi(text.substr(19, 1), nullptr, 16);
    // The mask keeps the digit's top two bits, so 8, 9, a and b pass: 9 is 1001, and 1001 & 1100
    // is 1000.
    EXPECT_EQ(variant & 0xC, 0x8) << text;  // RFC 4122 variant
    int firstNodeOctet = std::stoi(text.substr(24, 2), nullptr, 16);
    EXPECT_EQ(firstNodeOctet & 0x01, 0x01) << text;  // multicast: no hardware address
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(UuidGenerate, NullStringIsRefused) {
  Zent::Error::SetError(0);
  EXPECT_FALSE(Zent::Uuid::Generate(nullptr));
  EXPECT_EQ(Zent::Error::GetError(), Zent::E_INVALID_ARG);
}
