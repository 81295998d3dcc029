// The traditional PKWARE zip cipher: the key state, byte encoding and decoding, and
// the 12-byte encryption header that precedes an encrypted member's data.
//
// The cipher is weak by design of the format; it keeps casual readers out of a
// locked note and nothing more. The header's ten leading bytes come from the
// operating system's random source, so two archives of the same data never share
// a key stream prefix through the header.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace Zent {

struct ZipCryptKeys {
  uint32_t key[3];
};

// Key state made from the password bytes (no terminator).
void ZipCryptInit(ZipCryptKeys* keys, const unsigned char* password, size_t length);
// One plain byte in, one cipher byte out; the state advances by the plain byte.
unsigned char ZipCryptEncode(ZipCryptKeys* keys, unsigned char plain);
// One cipher byte in, one plain byte out; the state advances by the plain byte.
unsigned char ZipCryptDecode(ZipCryptKeys* keys, unsigned char cipher);

// Writes the encryption header of a member whose data have the given CRC-32 and
// leaves keys ready to encrypt the member's data: ten random bytes, then the CRC's
// bits 16-23 and 24-31, all encrypted. False when the random source fails (keys
// and header are then unusable).
bool ZipCryptMakeHeader(ZipCryptKeys* keys, const unsigned char* password, size_t length,
                        uint32_t crc, unsigned char header[12]);

}  // namespace Zent
