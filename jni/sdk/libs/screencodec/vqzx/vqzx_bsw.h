// vqzx_bsw: the codec's bit writer over a caller's byte buffer.
//
// Bits are written most significant bit first and collected in one 32-bit
// cache word, filled from bit 31 downward; a full cache is stored at once as 4
// bytes. A plain copy of the record is a complete snapshot of the writer's
// position: an encoder trial saves a copy, writes, measures and copies it back
// (bytes stored after the snapshot are overwritten by later writes).
//
// Room rule: storing c bytes needs c + 1 bytes from cur to the end of the
// buffer, so the buffer's last byte is never written and a full 4-byte cache
// needs 5 bytes of room. A write that finds no room returns -1 and sets the
// sticky err flag; the call then changes nothing else, and every later write,
// sink or deinit returns -1 without touching the buffer, so a full buffer can
// never turn into a silently truncated stream. Restoring a snapshot taken
// before the failure (or initialising again) clears the flag.
//
// The record is owned by its caller and needs no release beyond
// vqzx_bsw_deinit, which stores the pending bits; the buffer stays the
// caller's and must outlive the writer.
#ifndef VQZX_BSW_H_
#define VQZX_BSW_H_

#include <stdint.h>

typedef struct vqzx_bsw vqzx_bsw;

// Flush hook: stores the cached bytes that hold written bits at cur and
// advances cur. The writer checks the room before calling it.
typedef int (*vqzx_bsw_flush_fn)(vqzx_bsw* bs);

struct vqzx_bsw {
  uint32_t cache;           // written bits not yet stored, from bit 31 down; 0 below
  int32_t free;             // free bits in cache, 32 when empty; 1..32 between calls
  uint8_t* cur;             // where the next byte is stored
  uint8_t* lim;             // one past the last byte of the buffer
  uint8_t* start;           // first byte of the buffer
  int32_t size;             // buffer size in bytes
  vqzx_bsw_flush_fn flush;  // vqzx_bsw_flush unless the caller gave another
  int32_t err;              // sticky: non-zero once a write found no room
};

// Sets the writer over size bytes at buf (size below 0 is taken as 0); the
// cache is empty and err clear. flush null selects vqzx_bsw_flush.
void vqzx_bsw_init(vqzx_bsw* bs, uint8_t* buf, int32_t size, vqzx_bsw_flush_fn flush);

// Default flush hook: stores the top (39 - free) / 8 bytes of the cache at cur
// (every byte holding at least one written bit), most significant first, and
// shifts them out of the cache; free is left alone. Checks no room. Returns 0.
int vqzx_bsw_flush(vqzx_bsw* bs);

// Appends the low n bits of value (0..32; higher bits ignored, 0 writes
// nothing). Returns 0, or -1 when the cache fills and the room rule is not
// met, when n is outside 0..32, or when err is already set.
// The bits that fit the cache without filling it are added in line; the rest
// (a full cache, refusals) goes through vqzx_bsw_write_full.
int vqzx_bsw_write_full(vqzx_bsw* bs, uint32_t value, int n);
inline int vqzx_bsw_write(vqzx_bsw* bs, uint32_t value, int n) {
  if (bs->err == 0 && n > 0 && n < bs->free) {
    bs->cache |= (value << (32 - n)) >> (32 - bs->free);
    bs->free -= n;
    return 0;
  }
  return vqzx_bsw_write_full(bs, value, n);
}

// Appends bit & 1; as vqzx_bsw_write.
int vqzx_bsw_write1(vqzx_bsw* bs, uint32_t bit);

// Unsigned Exp-Golomb code of v, 0 <= v <= 65534 (codes of at most 31 bits).
// A larger v is refused: -1 with err set and nothing written.
int vqzx_bsw_write_ue(vqzx_bsw* bs, uint32_t v);

// Signed Exp-Golomb: v > 0 as ue(2v - 1), v <= 0 as ue(-2v), for
// -32767 <= v <= 32767; outside that range -1 with err set.
int vqzx_bsw_write_se(vqzx_bsw* bs, int32_t v);

// Truncated Exp-Golomb: range 1 writes the single bit 1 - v (v is 0 or 1);
// range 2 or more writes ue(v); range 0 or less writes nothing and returns 0.
int vqzx_bsw_write_te(vqzx_bsw* bs, uint32_t v, int range);

// Stores the pending bits as whole bytes, the last padded with 0 bits, and
// empties the cache. Returns 0 (also when nothing is pending), or -1 when err
// is already set or there is no room (err is then set; nothing else changes).
int vqzx_bsw_sink(vqzx_bsw* bs);

// Hands the pending bits to the flush hook as vqzx_bsw_sink does (same room
// rule and result); after a sink it stores nothing.
int vqzx_bsw_deinit(vqzx_bsw* bs);

// Bytes stored so far (complete once the cache is empty, i.e. after a sink).
int32_t vqzx_bsw_bytes(const vqzx_bsw* bs);

// Bits written since init, the cached ones included: what a trial measures.
int64_t vqzx_bsw_bit_pos(const vqzx_bsw* bs);

// Length in bits of ue(v) and se(v) without writing. Defined for every v (the
// writer itself takes only 0..65534 and -32767..32767).
int vqzx_bsw_size_ue(uint32_t v);
int vqzx_bsw_size_se(int32_t v);

#endif  // VQZX_BSW_H_
