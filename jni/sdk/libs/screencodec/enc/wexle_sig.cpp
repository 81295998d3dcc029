/*
 * Computes CRC signatures of CBs and manages the tables that the match searches compare. Tables
 * are indexed by CB column first, then by sample row, or by CB row in all-intra encoders. For each
 * picture make_ref_hash_table has to run before wexle_cb_signatures fills in the current table,
 * because it turns the old current table into the reference.
 */
#include <cstring>

#include "enc/wexle_analysis.h"

namespace {

// Assembles the bytes explicitly, so signatures do not depend on the host's byte order or on
// alignment.
uint32_t load_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void fill_all_ones(uint32_t** table, int32_t columns, int32_t rows) {
  if (table == nullptr || columns <= 0 || rows <= 0) return;
  // The columns share one block, column 0 first.
  std::memset(table[0], 0xFF, static_cast<size_t>(columns) * static_cast<size_t>(rows) * 4);
}

}  // namespace

// Consumes 8 bytes per step, with one 256-entry table for each byte position: the first byte uses
// table 7 and the last table 0. The count is in 8-byte units, so 2 covers a 16-sample row and 32 a
// whole 256-sample plane.
uint32_t crc32c_update(uint32_t reg, const uint32_t* t, const uint8_t* data, int32_t words) {
  for (int32_t i = 0; i < words; ++i, data += 8) {
    const uint32_t lo = reg ^ load_le32(data);
    const uint32_t hi = load_le32(data + 4);
    reg = t[7 * 256 + (lo & 0xFF)] ^ t[6 * 256 + ((lo >> 8) & 0xFF)] ^
          t[5 * 256 + ((lo >> 16) & 0xFF)] ^ t[4 * 256 + (lo >> 24)] ^ t[3 * 256 + (hi & 0xFF)] ^
          t[2 * 256 + ((hi >> 8) & 0xFF)] ^ t[1 * 256 + ((hi >> 16) & 0xFF)] ^ t[hi >> 24];
  }
  // The result is inverted on every call, and the callers chain planes by passing it on as it is.
  // A combined signature therefore differs from one CRC over the joined planes, and any
  // replacement routine must keep this.
  return ~reg;
}

uint32_t get_crc_row(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2,
                     const uint32_t* tables) {
  uint32_t s = crc32c_update(0xFFFFFFFFu, tables, r0, 2);
  s = crc32c_update(s, tables, r1, 2);
  return crc32c_update(s, tables, r2, 2);
}

uint32_t get_crc(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint32_t* tables) {
  uint32_t s = crc32c_update(0xFFFFFFFFu, tables, p0, 32);
  s = crc32c_update(s, tables, p1, 32);
  return crc32c_update(s, tables, p2, 32);
}

uint32_t get_crc_row_alpha(const uint8_t* row, const uint32_t* tables) {
  return crc32c_update(0xFFFFFFFFu, tables, row, 2);
}

uint32_t get_crc_alpha(const uint8_t* plane, const uint32_t* tables) {
  return crc32c_update(0x0000FFFFu, tables, plane, 32);
}

int32_t compare_one_CB(wexle_ctx*, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       uint32_t* const* table1, uint32_t* const* table2) {
  // x is reduced to a CB column while y stays a sample row, so the 16 entries may start at any
  // row; the caller keeps y + 15 inside the table.
  const uint32_t* a = table1[x1 / 16] + y1;
  const uint32_t* b = table2[x2 / 16] + y2;
  for (int k = 0; k < 16; ++k) {
    if (a[k] != b[k]) return 0;
  }
  return 1;
}

int32_t compare_one_CB_all_intra(wexle_ctx*, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 uint32_t* const* table1, uint32_t* const* table2) {
  // There is one signature per CB here, so y is divided as well: row 32 reads entry 2. Offsets
  // between CB rows cannot be told apart.
  return table1[x1 / 16][y1 / 16] == table2[x2 / 16][y2 / 16] ? 1 : 0;
}

void wexle_cb_signatures(wexle_ctx* h, wexle_core* core, int32_t x, int32_t y) {
  const uint32_t* t = h->tbl_hash;
  const bool alpha = core->pass == WEXL_PASS_ALPHA;
  // The table layout follows the allocation mode, so each comparison function fits just one of the
  // two layouts.
  if (h->all_intra_alloc) {
    if (alpha) {
      h->sig_cur_a[x][y] = h->ppi.get_crc_alpha(core->src[3], t);
    } else {
      h->sig_cur[x][y] = h->ppi.get_crc(core->src[0], core->src[1], core->src[2], t);
    }
    return;
  }
  if (alpha) {
    uint32_t* out = h->sig_cur_a[x] + 16 * y;
    for (int r = 0; r < 16; ++r) out[r] = h->ppi.get_crc_row_alpha(core->src[3] + 16 * r, t);
  } else {
    uint32_t* out = h->sig_cur[x] + 16 * y;
    for (int r = 0; r < 16; ++r) {
      out[r] = h->ppi.get_crc_row(core->src[0] + 16 * r, core->src[1] + 16 * r,
                                  core->src[2] + 16 * r, t);
    }
  }
}

void make_ref_hash_table(wexle_ctx* h) {
  if (h->all_intra_alloc) {
    fill_all_ones(h->sig_cur, h->alloc_w_cb, h->sig_rows);
    return;
  }
  // Swapping the pointers keeps the last picture's signatures as reference without copying. A
  // second call for the same picture would replace them with the all-ones fill.
  uint32_t** t = h->sig_cur;
  h->sig_cur = h->sig_ref;
  h->sig_ref = t;
  // Clears out the signatures of two pictures ago, which would otherwise remain for CBs not yet
  // computed.
  fill_all_ones(h->sig_cur, h->alloc_w_cb, h->sig_rows);
  t = h->sig_cur_a;
  h->sig_cur_a = h->sig_ref_a;
  h->sig_ref_a = t;
  fill_all_ones(h->sig_cur_a, h->alloc_w_cb, h->sig_rows);
}

int32_t ne_tbl_init() { return 0; }

void nc_tbl_deinit() {}
