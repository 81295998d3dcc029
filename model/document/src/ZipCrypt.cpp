/*
 * Implements the zip format's traditional password cipher, a stream cipher whose state is three
 * 32-bit keys. ZipCryptInit mixes the password into the keys; after that each byte is XORed with
 * one drawn from the state, and the plain byte advances the state. Both directions therefore stay
 * in step only when every byte passes once and in order. ZipCryptMakeHeader leaves the keys ready
 * for the member's data, which must follow without another init.
 */
#include "document/ZipCrypt.h"

#include <errno.h>
#include <sys/random.h>
#include <zlib.h>

namespace Zent {
namespace {

// One table step of CRC-32 without the inversions that zlib's crc32() adds before and after, so
// that function cannot replace it.
inline uint32_t CrcStep(uint32_t crc, unsigned char byte) {
  static const z_crc_t* table = get_crc_table();
  return static_cast<uint32_t>(table[(crc ^ byte) & 0xFF]) ^ (crc >> 8);
}

inline void UpdateKeys(ZipCryptKeys* keys, unsigned char plain) {
  keys->key[0] = CrcStep(keys->key[0], plain);
  keys->key[1] += keys->key[0] & 0xFF;
  keys->key[1] = keys->key[1] * 134775813u + 1;
  keys->key[2] = CrcStep(keys->key[2], static_cast<unsigned char>(keys->key[1] >> 24));
}

// Only the low 16 bits of key[2] count. For 0x1234, temp is 0x1236, and 4662 * 4663 = 21738906,
// whose second-lowest byte is 0xB5.
inline unsigned char StreamByte(const ZipCryptKeys* keys) {
  uint32_t temp = (keys->key[2] | 2) & 0xFFFF;
  return static_cast<unsigned char>(((temp * (temp ^ 1)) >> 8) & 0xFF);
}

bool RandomBytes(unsigned char* out, size_t count) {
  size_t done = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so it is repeated
  // until the buffer is full.
  while (done < count) {
    ssize_t got = getrandom(out + done, count - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

void ZipCryptInit(ZipCryptKeys* keys, const unsigned char* password, size_t length) {
  keys->key[0] = 305419896u;
  keys->key[1] = 591751049u;
  keys->key[2] = 878082192u;
  for (size_t i = 0; i < length; ++i) UpdateKeys(keys, password[i]);
}

unsigned char ZipCryptEncode(ZipCryptKeys* keys, unsigned char plain) {
  unsigned char cipher = static_cast<unsigned char>(StreamByte(keys) ^ plain);
  UpdateKeys(keys, plain);
  return cipher;
}

unsigned char ZipCryptDecode(ZipCryptKeys* keys, unsigned char cipher) {
  unsigned char plain = static_cast<unsigned char>(StreamByte(keys) ^ cipher);
  // The state advances with the recovered plain byte, as in ZipCryptEncode; using the cipher byte
  // would garble everything after it.
  UpdateKeys(keys, plain);
  return plain;
}

bool ZipCryptMakeHeader(ZipCryptKeys* keys, const unsigned char* password, size_t length,
                        uint32_t crc, unsigned char header[12]) {
  unsigned char random[10];
  if (!RandomBytes(random, sizeof(random))) return false;
  // The random bytes are passed through a key state of their own first, as the
  // format's writers do, before the header is encrypted with a fresh one.
  ZipCryptInit(keys, password, length);
  for (int i = 0; i < 10; ++i) random[i] = ZipCryptEncode(keys, random[i]);

  ZipCryptInit(keys, password, length);
  for (int i = 0; i < 10; ++i) header[i] = ZipCryptEncode(keys, random[i]);
  // The CRC's top two bytes let a reader test the password: for 0x12345678 they are 0x34, then
  // 0x12.
  header[10] = ZipCryptEncode(keys, static_cast<unsigned char>((crc >> 16) & 0xFF));
  header[11] = ZipCryptEncode(keys, static_cast<unsigned char>((crc >> 24) & 0xFF));
  return true;
}

}  // namespace Zent
