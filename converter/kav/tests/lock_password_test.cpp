/*
 * Checks the derivation from the outside: the form of the output, how empty, short and long seeds
 * are normalised, and that different seeds give different results. Pinned strings then hold the
 * exact output fixed, and the round arithmetic of Hash is recomputed by hand. Most tests compare
 * two calls of Derive, so they would still pass if the algorithm changed consistently; the pinned
 * results would not.
 */
#include <gtest/gtest.h>
#include <kav/LockPassword.h>

#include <cstring>
#include <set>
#include <string>

namespace {

void ExpectWellFormed(const std::string& p) {
  // ASSERT_EQ returns from the function it stands in, which therefore must return void. A wrong
  // length ends this call only, and the caller's loop goes on.
  ASSERT_EQ(p.size(), static_cast<size_t>(LockPassword::kLength));
  for (char c : p) EXPECT_NE(std::strchr(LockPassword::kAlphabet, c), nullptr) << c;
}

TEST(LockPasswordTest, AlphabetHas72DistinctPrintableCharacters) {
  // The end pointer leaves out the terminating NUL, which would otherwise count as a 73rd
  // character. A repeated letter would make the set smaller than 72.
  std::set<char> seen(LockPassword::kAlphabet,
                      LockPassword::kAlphabet + LockPassword::kAlphabetSize);
  EXPECT_EQ(seen.size(), 72u);
  for (char c : seen) EXPECT_TRUE(c > ' ' && c < 127) << c;
}

TEST(LockPasswordTest, AlwaysThirtyTwoCharactersOfTheAlphabet) {
  // Covers empty, padded, exactly 16-unit and cut seeds, and units beyond ASCII up to 0xffff. Each
  // is used on both sides, giving 100 pairs.
  const std::u16string inputs[] = {u"",
                                   u"a",
                                   u"password",
                                   u"0123456789abcdef",
                                   u"\u5bc6\u7801",
                                   u"\xffff\x0001",
                                   u"a much longer password than sixteen",
                                   u"kkkkkkkkkkkkkkkk",
                                   u"R58M12ABCDE",
                                   u"\u00e9\u00e8"};
  for (const auto& a : inputs) {
    for (const auto& b : inputs) ExpectWellFormed(LockPassword::Derive(a, b));
  }
}

TEST(LockPasswordTest, NullAndEmptyUseTheDefaultSeeds) {
  // A null Java string arrives as a view without data, an empty one with data.
  std::u16string empty;
  // An empty pair of braces makes a view with a null data pointer; the two calls below pass a real
  // pointer with length 0. Only the length may decide.
  std::string both = LockPassword::Derive({}, {});
  EXPECT_EQ(LockPassword::Derive(std::u16string_view(empty.c_str(), 0), {}), both);
  EXPECT_EQ(LockPassword::Derive({}, std::u16string_view(empty.c_str(), 0)), both);
  ExpectWellFormed(both);
  // Each default stands for its own argument only.
  EXPECT_EQ(LockPassword::Derive({}, u"SERIAL-0042"), LockPassword::Derive(u"", u"SERIAL-0042"));
  EXPECT_EQ(LockPassword::Derive(u"user", {}), LockPassword::Derive(u"user", u""));
  EXPECT_NE(LockPassword::Derive({}, u"SERIAL-0042"), both);
}

TEST(LockPasswordTest, ShortSeedsArePaddedOnTheLeft) {
  const std::u16string pad(1, LockPassword::kPaddingLetter);
  const struct {
    std::u16string shortSeed;
  } cases[] = {{u"abcdefghijklmno"}, {u"x"}, {u"1234"}, {u"\u5bc6\u7801"}};
  for (const auto& c : cases) {
    // The padding is spelled out by hand: "1234" gets 12 letters in front, the 15-unit seed just
    // one.
    std::u16string padded =
        std::u16string(16 - c.shortSeed.size(), LockPassword::kPaddingLetter) + c.shortSeed;
    EXPECT_EQ(LockPassword::Derive(c.shortSeed, u"serial"),
              LockPassword::Derive(padded, u"serial"));
    EXPECT_EQ(LockPassword::Derive(u"user", c.shortSeed), LockPassword::Derive(u"user", padded));
  }
  // Padding goes on the left, not the right.
  EXPECT_NE(LockPassword::Derive(u"abcdefghijklmno", u"s"),
            LockPassword::Derive(u"abcdefghijklmno" + pad, u"s"));
}

TEST(LockPasswordTest, LongSeedsUseTheirFirstSixteenUnits) {
  const std::u16string a16 = u"0123456789abcdef";
  // 20 units against 16: the last four must have no effect.
  EXPECT_EQ(LockPassword::Derive(a16 + u"tail", u"s"), LockPassword::Derive(a16, u"s"));
  EXPECT_EQ(LockPassword::Derive(u"u", a16 + u"more and more"), LockPassword::Derive(u"u", a16));
}

TEST(LockPasswordTest, DeterministicAndSensitiveToEachSeed) {
  EXPECT_EQ(LockPassword::Derive(u"user", u"serial"), LockPassword::Derive(u"user", u"serial"));
  std::set<std::string> distinct;
  const std::u16string seeds[] = {u"user",   u"User",    u"usex",
                                  u"serial", u"serial2", u"0000000000000000"};
  for (const auto& a : seeds)
    for (const auto& b : seeds) distinct.insert(LockPassword::Derive(a, b));
  // 6 x 6 pairs without a collision. Swapped pairs such as user/serial and serial/user are both
  // among them, so the order of the arguments must matter too.
  EXPECT_EQ(distinct.size(), 36u);
}

// Pinned results for full-length seeds (the built-in defaults play no part):
// notes already locked with derived passwords depend on these never changing.
TEST(LockPasswordTest, PinnedResults) {
  EXPECT_EQ(LockPassword::Derive(u"0123456789abcdef", u"R51Y32XLVYU40314"),
            "wOrd=OwOSO$OyIyd1OSd2dSIWdGI7IrO");
  // These are the 16-unit forms of "user" (12 letters of padding) and "serial-0042" (5). The short
  // forms below must give the same string, which ties the padding to a pinned value.
  EXPECT_EQ(LockPassword::Derive(u"kkkkkkkkkkkkuser", u"kkkkkserial-0042"),
            "bnb3un+zL8br%o+bbjbIDUDjsUil+y%l");
  EXPECT_EQ(LockPassword::Derive(u"user", u"serial-0042"), "bnb3un+zL8br%o+bbjbIDUDjsUil+y%l");
}

TEST(LockPasswordTest, HashRounds) {
  char16_t zero[16] = {};
  // Zero units: h = h * M per step, so the start value alone is multiplied.
  EXPECT_EQ(LockPassword::Hash(zero, 0, 0), 0u);
  // Starts at 1 because a start of 0 would stay 0 however many rounds ran. Four rounds of 16 units
  // make 64 multiplications, wrapping modulo 2^32 as in Hash.
  uint32_t expected = 1;
  for (int i = 0; i < 16 * 4; ++i) expected *= LockPassword::kMultiplier;
  EXPECT_EQ(LockPassword::Hash(zero, 1, 1), expected);  // kRoundBase + 1 rounds
  char16_t ones[16];
  for (auto& u : ones) u = 1;
  // Units of 1 show that the unit is added after the multiplication, over 5 rounds or 80 steps.
  uint32_t h = 7;
  for (uint32_t r = 0; r < LockPassword::kRoundBase + 2; ++r)
    for (int i = 0; i < 16; ++i) h = h * LockPassword::kMultiplier + 1;
  EXPECT_EQ(LockPassword::Hash(ones, 2, 7), h);
}

}  // namespace
