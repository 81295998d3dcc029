/*
 * Turns two texts into one password: both are brought to 16 units, hashed twice each, written as
 * 16 hexadecimal digits apiece and mapped pair by pair to the alphabet. Each seed's second hash
 * starts from the other seed's first one, so h1 and h2 must exist before h3 and h4. Changing a
 * position, the pair order or the multiplier changes the passwords derived from the same seeds.
 */
#include <kav/LockPassword.h>

#include <cstddef>

#include "DefaultSeeds.h"

namespace {

using Seed = char16_t[LockPassword::kSeedUnits];
constexpr size_t kUnits = LockPassword::kSeedUnits;

// Which seed unit sets the round count of each hash.
constexpr size_t kFirstCountPos = 5;
constexpr size_t kSecondCountPos = 11;
// The S1 character whose hexadecimal value picks the compared seed unit.
constexpr size_t kSelectorPos = 9;
// The characters of the other text that key each mapping to the alphabet.
constexpr size_t kS2MulPos = 3, kS2AddPos = 12;  // for S1 characters
constexpr size_t kS1MulPos = 7, kS1AddPos = 14;  // for S2 characters
// Middle run first, then the leading run, then the trailing run.
constexpr size_t kPairOrder[kUnits] = {5, 6, 7, 8, 9, 10, 0, 1, 2, 3, 4, 11, 12, 13, 14, 15};

void Normalise(std::u16string_view in, const unsigned char (&fallback)[kUnits], Seed& out) {
  if (in.empty()) {
    for (size_t i = 0; i < kUnits; ++i) out[i] = static_cast<char16_t>(fallback[i]);
    return;
  }
  if (in.size() > kUnits) in = in.substr(0, kUnits);
  // The cut above keeps this from wrapping. The 11 units of "serial-0042" give pad 5 and fill
  // out[5] to out[15].
  size_t pad = kUnits - in.size();
  for (size_t i = 0; i < pad; ++i) out[i] = LockPassword::kPaddingLetter;
  for (size_t i = 0; i < in.size(); ++i) out[pad + i] = in[i];
}

void WriteHex(uint32_t value, char* out) {
  static const char kDigits[] = "0123456789abcdef";
  // Filled from the lowest digit backwards, so leading zeros stay and exactly 8 characters are
  // written, without a terminator: 0x1a gives 0000001a.
  for (int i = 7; i >= 0; --i) {
    out[i] = kDigits[value & 0xFu];
    value >>= 4;
  }
}

int HexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

char MapToAlphabet(char c, char mul, char add) {
  // With c 'a' (97), mul '3' (51) and add '0' (48) the sum is 4995, and 4995 % 72 = 27 picks 'Y'.
  unsigned index = (static_cast<unsigned char>(c) * static_cast<unsigned char>(mul) +
                    static_cast<unsigned char>(add)) %
                   LockPassword::kAlphabetSize;
  return LockPassword::kAlphabet[index];
}

}  // namespace

uint32_t LockPassword::Hash(const char16_t (&seed)[kSeedUnits], uint32_t count, uint32_t start) {
  uint32_t h = start;
  // Derive passes a 16-bit unit as count, so there are at most 65538 rounds; '5' (53) gives 56.
  const uint32_t rounds = kRoundBase + count;
  for (uint32_t r = 0; r < rounds; ++r) {
    for (size_t i = 0; i < kUnits; ++i) h = h * kMultiplier + seed[i];
  }
  return h;
}

std::string LockPassword::Derive(std::u16string_view userPassword,
                                 std::u16string_view deviceSerial) {
  Seed a, b;
  Normalise(userPassword, kav_seeds::kDefaultSeedA, a);
  Normalise(deviceSerial, kav_seeds::kDefaultSeedB, b);

  const uint32_t h1 = Hash(a, a[kFirstCountPos], 0);
  const uint32_t h2 = Hash(b, b[kFirstCountPos], 0);
  const uint32_t h3 = Hash(a, b[kSecondCountPos], h2);
  const uint32_t h4 = Hash(b, a[kSecondCountPos], h1);

  char s1[kUnits], s2[kUnits];
  WriteHex(h1, s1);
  WriteHex(h3, s1 + 8);
  WriteHex(h2, s2);
  WriteHex(h4, s2 + 8);

  const int d = HexValue(s1[kSelectorPos]);
  // d is 0 to 15, a valid unit index. Equal units put s1 first, and the one choice holds for all
  // 16 pairs.
  const bool s1First = a[d] <= b[d];

  std::string out;
  out.reserve(kLength);
  for (size_t k : kPairOrder) {
    char c1 = MapToAlphabet(s1[k], s2[kS2MulPos], s2[kS2AddPos]);
    char c2 = MapToAlphabet(s2[k], s1[kS1MulPos], s1[kS1AddPos]);
    out += s1First ? c1 : c2;
    out += s1First ? c2 : c1;
  }
  return out;
}
