// Byte-level positioning of the decoder's bit readers: where the next whole
// unread byte is, and how a reader is moved there with an empty cache.
#ifndef SCREENCODEC_DEC_WEXLD_READER_H_
#define SCREENCODEC_DEC_WEXLD_READER_H_

#include <cstdint>

#include "vqzx/vqzx_bsr.h"

// First byte none of whose bits were consumed: the next byte to load, less
// the whole bytes still cached.
inline const uint8_t* wexld_reader_byte(const vqzx_bsr* bs) { return bs->cur - bs->left / 8; }

// Moves the reader to pos with nothing cached. pos must lie in the buffer or
// at its end.
inline void wexld_reader_seek(vqzx_bsr* bs, const uint8_t* pos) {
  bs->cur = pos;
  bs->cache = 0;
  bs->left = 0;
}

// Drops the rest of the current byte and gives the whole cached bytes back,
// so the reader stands at the first byte after the last bit read.
inline void wexld_reader_realign(vqzx_bsr* bs) {
  vqzx_bsr_skip_align8(bs);
  wexld_reader_seek(bs, wexld_reader_byte(bs));
}

// Bytes from the reader's next whole byte to the end of the buffer.
inline int64_t wexld_reader_bytes_left(const vqzx_bsr* bs) {
  return static_cast<int64_t>(bs->lim - wexld_reader_byte(bs));
}

#endif  // SCREENCODEC_DEC_WEXLD_READER_H_
