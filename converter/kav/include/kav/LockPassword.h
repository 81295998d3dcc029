// Lock-password derivation: a deterministic 32-character password from a user
// password and a device serial. The library does not apply it itself; the Java
// layer asks for it and passes the result back as a conversion's password.
//
// Each seed is normalised to exactly kSeedUnits UTF-16 units: an empty seed is
// replaced by its built-in default (a build setting, never shown here), a
// shorter one is padded on the left with kPaddingLetter, a longer one keeps its
// first kSeedUnits units. The derivation keeps no state and logs nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class LockPassword {
 public:
  static constexpr int kSeedUnits = 16;
  static constexpr int kLength = 32;
  static constexpr char16_t kPaddingLetter = u'k';
  // The output alphabet: 72 printable characters in our own fixed order.
  static constexpr char kAlphabet[] =
      "T=fnl2du-S4RjBa1scx7&6ZKMLWY83OUr9bHwEg$FekD*vA#!qhX%yINozt5P+QmG0JC@Vip";
  static constexpr int kAlphabetSize = 72;

  // The derived password, kLength characters of kAlphabet. A null Java string
  // and an empty one are both passed as an empty view and give the same result.
  static std::string Derive(std::u16string_view userPassword, std::u16string_view deviceSerial);

  // The chained hash: start, then (kRoundBase + count) rounds over the 16 units.
  static uint32_t Hash(const char16_t (&seed)[kSeedUnits], uint32_t count, uint32_t start);

  static constexpr uint32_t kRoundBase = 3;
  static constexpr uint32_t kMultiplier = 0x01000193u;

  static_assert(sizeof(kAlphabet) == kAlphabetSize + 1);
};
