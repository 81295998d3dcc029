/*
 * Creates reference-counted image records whose planes sit one after another in a single pixel
 * block, and lays them out, clears their alignment margins and fills their borders. Creation and
 * rebirth share one path: Plan works out aligned and padded sizes per plane, Place turns them into
 * strides and pointers, and the option step may then clear margins. A record carries its own
 * allocation hooks and count functions, so the last release returns the block through the hook it
 * was created with. Rebirth reuses the block for a new layout and succeeds only if that layout
 * fits the size fixed at creation.
 */
#include "vqzx_imgb.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "vqzx/vqzx_atomic.h"
#include "vqzx/vqzx_mem.h"
#include "wexl.h"

namespace {

// A planned layout: per-plane picture, aligned and padded sizes.
struct Layout {
  int32_t np = 0;
  int32_t w[VQZX_IMGB_MAX_PLANES] = {};
  int32_t h[VQZX_IMGB_MAX_PLANES] = {};
  int32_t aw[VQZX_IMGB_MAX_PLANES] = {};
  int32_t ah[VQZX_IMGB_MAX_PLANES] = {};
  int32_t bps[VQZX_IMGB_MAX_PLANES] = {};  // bytes per sample (or pixel)
  int32_t ph[VQZX_IMGB_MAX_PLANES] = {};   // horizontal padding in bytes
  int32_t pv[VQZX_IMGB_MAX_PLANES] = {};   // vertical padding in rows
  int32_t stride[VQZX_IMGB_MAX_PLANES] = {};
  int32_t rows[VQZX_IMGB_MAX_PLANES] = {};
  int32_t size = 0;
};

// Rounds up, so an odd luma size keeps a chroma sample for its last column or row: 5 gives 3. The
// sum is taken in 64 bits because INT32_MAX + 1 would overflow.
int32_t Half(int32_t v) { return static_cast<int32_t>((static_cast<int64_t>(v) + 1) / 2); }

// Zero must be refused separately: 0 & (0 - 1) is also 0 and would pass the bit test.
bool IsPowerOfTwo(uint32_t a) { return a != 0 && (a & (a - 1)) == 0; }

// Needs a to be a power of two; 1080 with a = 16 gives 1095 & ~15 = 1088. The mask is widened
// before it is inverted, since a 32-bit inverse would clear the upper half of v.
int64_t AlignUp(int64_t v, uint32_t a) { return (v + a - 1) & ~static_cast<int64_t>(a - 1); }

// Plane count and per-plane picture sizes of a code; false when unsupported.
bool PlanesOf(int32_t cs, int32_t w, int32_t h, Layout* l) {
  int32_t hw = Half(w), hh = Half(h);
  int32_t bps = 1;
  switch (cs) {
    case VQZX_CS_YUV400:
      l->np = 1;
      break;
    case VQZX_CS_YUV420:
      l->np = 3;
      l->w[1] = l->w[2] = hw;
      l->h[1] = l->h[2] = hh;
      break;
    case VQZX_CS_YUV422:
      l->np = 3;
      l->w[1] = l->w[2] = hw;
      l->h[1] = l->h[2] = h;
      break;
    case VQZX_CS_YUV444:
      l->np = 3;
      l->w[1] = l->w[2] = w;
      l->h[1] = l->h[2] = h;
      break;
    case VQZX_CS_YUV440:
      l->np = 3;
      l->w[1] = l->w[2] = w;
      l->h[1] = l->h[2] = hh;
      break;
    case VQZX_CS_YUVA4444:
      l->np = 4;
      for (int i = 1; i < 4; ++i) {
        l->w[i] = w;
        l->h[i] = h;
      }
      break;
    default:
      // The range tests below rely on the packed codes being numbered in ascending groups: 16-bit,
      // 32-bit, 24-bit, then a second 32-bit group. Planar codes not listed above fall below the
      // first group and are refused.
      if (cs < VQZX_CS_PACKED16_FIRST || cs > VQZX_CS_LAST) return false;
      l->np = 1;
      if (cs < VQZX_CS_PACKED32_FIRST) {
        bps = 2;
      } else if (cs < VQZX_CS_PACKED24_FIRST) {
        bps = 4;
      } else if (cs < VQZX_CS_PACKED32A_FIRST) {
        bps = 3;
      } else {
        bps = 4;
      }
      break;
  }
  l->w[0] = w;
  l->h[0] = h;
  for (int i = 0; i < l->np; ++i) l->bps[i] = bps;
  return true;
}

// Plans the layout of w x h in cs; every size is computed in 64 bits and must
// fit the record's 32-bit fields.
int32_t Plan(int32_t w, int32_t h, int32_t cs, const vqzx_imgb_pair* align,
             const vqzx_imgb_pair* pad, Layout* l) {
  *l = Layout();
  // The colour space is judged before the size, so a call with both wrong reports the colour
  // space.
  if (!PlanesOf(cs, w, h, l)) return WEXL_ERR_COLOUR_SPACE;
  if (w < 1 || h < 1) return WEXL_ERR_BAD_ARG;
  int64_t total = 0;
  for (int i = 0; i < l->np; ++i) {
    int64_t aw = l->w[i], ah = l->h[i];
    if (align != nullptr) {
      // align and pad are arrays with one entry per plane; np entries are read from each that is
      // given.
      if (!IsPowerOfTwo(align[i].h) || !IsPowerOfTwo(align[i].v)) return WEXL_ERR_BAD_ARG;
      aw = AlignUp(aw, align[i].h);
      ah = AlignUp(ah, align[i].v);
    }
    int64_t ph = 0, pv = 0;
    if (pad != nullptr) {
      // Horizontal padding is given in samples and turned into bytes here, while vertical padding
      // stays a count of rows. Both are added on two sides, hence the doubling below.
      ph = static_cast<int64_t>(pad[i].h) * l->bps[i];
      pv = pad[i].v;
    }
    int64_t stride = aw * l->bps[i] + 2 * ph;
    int64_t rows = ah + 2 * pv;
    // Bounding stride and rows before they are multiplied keeps the product below 2^62, so adding
    // it to a total that is itself at most INT32_MAX can't overflow 64 bits.
    if (aw > INT32_MAX || ah > INT32_MAX || stride > INT32_MAX || rows > INT32_MAX)
      return WEXL_ERR_OUT_OF_MEMORY;
    total += stride * rows;
    if (total > INT32_MAX) return WEXL_ERR_OUT_OF_MEMORY;
    l->aw[i] = static_cast<int32_t>(aw);
    l->ah[i] = static_cast<int32_t>(ah);
    l->ph[i] = static_cast<int32_t>(ph);
    l->pv[i] = static_cast<int32_t>(pv);
    l->stride[i] = static_cast<int32_t>(stride);
    l->rows[i] = static_cast<int32_t>(rows);
  }
  // A 5 x 3 YUV420 picture without alignment or padding has planes of 5 x 3, 3 x 2 and 3 x 2, so
  // the total is 15 + 6 + 6 = 27 bytes.
  l->size = static_cast<int32_t>(total);
  return WEXL_OK;
}

// Sets the layout's geometry and plane pointers into rec, from the block at
// base (and the secondary block base2, when there is one).
void Place(const Layout& l, int32_t w, int32_t h, int32_t cs, uint8_t* base, void* base2,
           vqzx_imgb* rec) {
  rec->w = w;
  rec->h = h;
  rec->x = 0;
  rec->y = 0;
  rec->cs = cs;
  rec->aw = l.aw[0];
  rec->ah = l.ah[0];
  int64_t offset = 0;
  for (int i = 0; i < VQZX_IMGB_MAX_PLANES; ++i) {
    // Slots beyond the plane count are reset, because a reborn record may have had more planes
    // before.
    if (i >= l.np) {
      rec->stride[i] = rec->rows[i] = 0;
      rec->base[i] = rec->plane[i] = nullptr;
      rec->base2[i] = rec->plane2[i] = nullptr;
      continue;
    }
    // Distance from the start of the plane's memory to its first picture sample: the top padding
    // rows plus the left padding. With stride 24, ph = 4 and pv = 2 it is 4 + 48 = 52.
    int64_t inside = l.ph[i] + static_cast<int64_t>(l.stride[i]) * l.pv[i];
    rec->stride[i] = l.stride[i];
    rec->rows[i] = l.rows[i];
    rec->base[i] = base + offset;
    rec->plane[i] = rec->base[i] + inside;
    if (base2 != nullptr) {
      rec->base2[i] = static_cast<uint8_t*>(base2) + offset;
      rec->plane2[i] = static_cast<uint8_t*>(rec->base2[i]) + inside;
    } else {
      rec->base2[i] = rec->plane2[i] = nullptr;
    }
    offset += static_cast<int64_t>(l.stride[i]) * l.rows[i];
  }
}

// Hands the planned sizes to the option step, as the record itself keeps aligned sizes for plane 0
// only.
int32_t ApplyOptions(vqzx_imgb* rec, int32_t opt, const Layout& l) {
  return vqzx_imgb_option(rec, opt, l.np, l.w, l.h, l.aw, l.ah, l.bps);
}

void* DefaultAlloc(int32_t size, void** secondary) {
  if (secondary != nullptr) *secondary = nullptr;
  if (size < 0) return nullptr;
  return vqzx_malloc_align32(static_cast<size_t>(size));
}

void DefaultFree(void* base, void* /*secondary*/) { vqzx_mfree_align32(base); }

int32_t AddRef(vqzx_imgb* imgb) {
  if (imgb == nullptr) return WEXL_ERR_BAD_ARG;
  vqzx_atomic_inc(&imgb->refs);
  return WEXL_OK;
}

int32_t GetRef(vqzx_imgb* imgb) {
  if (imgb == nullptr) return WEXL_ERR_BAD_ARG;
  return vqzx_atomic_get(&imgb->refs);
}

// The pixel block goes first because its pointers and the free hook live in the record. base[0] is
// the address the alloc hook returned, as plane 0 has offset 0.
int32_t Release(vqzx_imgb* imgb) {
  if (imgb == nullptr) return WEXL_ERR_BAD_ARG;
  if (vqzx_atomic_dec(&imgb->refs) == 0) {
    if (imgb->base[0] != nullptr && imgb->free != nullptr)
      imgb->free(imgb->base[0], imgb->base2[0]);
    std::free(imgb);
  }
  return WEXL_OK;
}

}  // namespace

vqzx_imgb* vqzx_imgb_create(int32_t w, int32_t h, int32_t cs, int32_t opt,
                            const vqzx_imgb_pair* align, const vqzx_imgb_pair* pad,
                            vqzx_imgb_alloc_fn alloc, vqzx_imgb_free_fn free, int32_t* status) {
  // All locals are declared before the first goto, since C++ forbids jumping forward past an
  // initialisation into its scope.
  int32_t st = WEXL_OK;
  vqzx_imgb* rec = nullptr;
  Layout l;
  void* block = nullptr;
  void* block2 = nullptr;
  // The hooks work as a pair: without an alloc hook both defaults are used, even if a free hook
  // was passed, and an alloc hook without a free hook is refused.
  if (alloc == nullptr) {
    alloc = DefaultAlloc;
    free = DefaultFree;
  } else if (free == nullptr) {
    st = WEXL_ERR_BAD_ARG;
    goto fail;
  }
  rec = static_cast<vqzx_imgb*>(std::calloc(1, sizeof(vqzx_imgb)));
  if (rec == nullptr) {
    st = WEXL_ERR_OUT_OF_MEMORY;
    goto fail;
  }
  st = Plan(w, h, cs, align, pad, &l);
  if (st != WEXL_OK) goto fail;
  block = alloc(l.size, &block2);
  if (block == nullptr) {
    st = WEXL_ERR_IMAGE_BUFFER;
    goto fail;
  }
  Place(l, w, h, cs, static_cast<uint8_t*>(block), block2, rec);
  rec->size = l.size;
  if (opt != 0) {
    st = ApplyOptions(rec, opt, l);
    if (st != WEXL_OK) goto fail;
  }
  rec->alloc = alloc;
  rec->free = free;
  rec->addref = AddRef;
  rec->getref = GetRef;
  rec->release = Release;
  rec->refs = 1;
  if (status != nullptr) *status = WEXL_OK;
  return rec;

// Serves every failure. The block is given back through the chosen hook, which the parameter named
// free holds; the record came from calloc and needs std::free by its qualified name.
fail:
  if (block != nullptr) free(block, block2);
  std::free(rec);
  if (status != nullptr) *status = st;
  return nullptr;
}

int32_t vqzx_imgb_rebirth(vqzx_imgb* imgb, int32_t w, int32_t h, int32_t cs, int32_t opt,
                          const vqzx_imgb_pair* align, const vqzx_imgb_pair* pad) {
  if (imgb == nullptr) return WEXL_ERR_BAD_ARG;
  // The extra reference keeps the record alive during the change; every path from here must reach
  // the release at the end.
  imgb->addref(imgb);
  Layout l;
  int32_t st = Plan(w, h, cs, align, pad, &l);
  // size is the capacity set at creation and is not lowered here, so a record reborn small can
  // later grow back up to it.
  if (st == WEXL_OK && l.size > imgb->size) st = WEXL_ERR_OUT_OF_MEMORY;
  if (st == WEXL_OK) {
    // The new layout is built in a copy that points at the same pixels, so a failing option leaves
    // the record's geometry as it was.
    vqzx_imgb scratch = *imgb;
    Place(l, w, h, cs, imgb->base[0], imgb->base2[0], &scratch);
    if (opt != 0) st = ApplyOptions(&scratch, opt, l);
    if (st == WEXL_OK) {
      // Everything but size, hooks, slots and count comes from the new layout.
      imgb->w = scratch.w;
      imgb->h = scratch.h;
      imgb->x = scratch.x;
      imgb->y = scratch.y;
      imgb->cs = scratch.cs;
      imgb->aw = scratch.aw;
      imgb->ah = scratch.ah;
      for (int i = 0; i < VQZX_IMGB_MAX_PLANES; ++i) {
        imgb->stride[i] = scratch.stride[i];
        imgb->rows[i] = scratch.rows[i];
        imgb->plane[i] = scratch.plane[i];
        imgb->plane2[i] = scratch.plane2[i];
        imgb->base[i] = scratch.base[i];
        imgb->base2[i] = scratch.base2[i];
      }
    }
  }
  imgb->release(imgb);
  return st;
}

int32_t vqzx_imgb_option(vqzx_imgb* imgb, int32_t opt, int32_t np, const int32_t* w,
                         const int32_t* h, const int32_t* aw, const int32_t* ah,
                         const int32_t* bps) {
  if (imgb == nullptr) return WEXL_ERR_BAD_ARG;
  if (imgb->cs < 0 || imgb->cs > VQZX_CS_LAST) return WEXL_ERR_COLOUR_SPACE;
  // The colour space is checked even when no clearing is asked for; other option bits are ignored.
  if ((opt & VQZX_IMGB_OPT_CLEAR_MARGIN) == 0) return WEXL_OK;
  if (np < 0 || np > VQZX_IMGB_MAX_PLANES || w == nullptr || h == nullptr || aw == nullptr ||
      ah == nullptr || bps == nullptr)
    return WEXL_ERR_BAD_ARG;
  // Check every plane first so that a bad plane leaves the buffer untouched.
  for (int i = 0; i < np; ++i) {
    int64_t row_bytes = static_cast<int64_t>(aw[i]) * bps[i];
    if (w[i] < 0 || h[i] < 0 || bps[i] < 1 || aw[i] < w[i] || ah[i] < h[i] ||
        row_bytes > imgb->stride[i] || ah[i] > imgb->rows[i] || imgb->plane[i] == nullptr)
      return WEXL_ERR_BAD_ARG;
  }
  for (int i = 0; i < np; ++i) {
    int64_t stride = imgb->stride[i];
    // Bytes between the picture and the aligned width: w = 5, aw = 8 and one byte per sample clear
    // 3 bytes from offset 5. Rows from h up to ah are cleared over the full aligned width, and the
    // outer padding is left alone.
    size_t tail = static_cast<size_t>(aw[i] - w[i]) * static_cast<size_t>(bps[i]);
    size_t pic = static_cast<size_t>(w[i]) * static_cast<size_t>(bps[i]);
    size_t full = static_cast<size_t>(aw[i]) * static_cast<size_t>(bps[i]);
    uint8_t* row = imgb->plane[i];
    for (int32_t y = 0; y < ah[i]; ++y, row += stride) {
      if (y < h[i]) {
        if (tail != 0) std::memset(row + pic, 0, tail);
      } else {
        std::memset(row, 0, full);
      }
    }
  }
  return WEXL_OK;
}

int32_t vqzx_imgb_expand(vqzx_imgb* imgb, const vqzx_imgb_pair* pad) {
  if (imgb == nullptr) return WEXL_ERR_BAD_ARG;
  int32_t np = 0;
  switch (imgb->cs) {
    case VQZX_CS_YUV400:
      np = 1;
      break;
    case VQZX_CS_YUV420:
    case VQZX_CS_YUV422:
    case VQZX_CS_YUV444:
    case VQZX_CS_YUV440:
      np = 3;
      break;
    default:
      return WEXL_ERR_UNSUPPORTED;
  }
  // The formats accepted above hold one byte per sample, so horizontal padding is used directly as
  // a byte count below.
  if (pad == nullptr) return WEXL_OK;
  // The padding must describe the buffer as laid out; check all planes first.
  for (int i = 0; i < np; ++i) {
    int64_t ph = pad[i].h, pv = pad[i].v;
    int64_t s = imgb->stride[i];
    // Recovers the aligned size by taking the padding off both sides: stride 24 with ph = 4 leaves
    // 16. The pointer test below then confirms that this padding is the one Place used.
    int64_t aw = s - 2 * ph, ah = imgb->rows[i] - 2 * pv;
    if (imgb->base[i] == nullptr || aw < 1 || ah < 1 ||
        imgb->plane[i] != imgb->base[i] + ph + s * pv)
      return WEXL_ERR_BAD_ARG;
  }
  for (int i = 0; i < np; ++i) {
    size_t ph = pad[i].h;
    int32_t pv = pad[i].v;
    int64_t s = imgb->stride[i];
    int64_t aw = s - 2 * static_cast<int64_t>(ph);
    int64_t ah = imgb->rows[i] - 2 * static_cast<int64_t>(pv);
    uint8_t* p = imgb->plane[i];
    // Sides come before top and bottom: the row copies further down take whole strides, so the
    // corners receive the side padding written here. The edge sample is the last of the aligned
    // width, not of the picture width.
    if (ph != 0) {
      for (int64_t y = 0; y < ah; ++y) {
        uint8_t* row = p + y * s;
        std::memset(row - ph, row[0], ph);
        std::memset(row + aw, row[aw - 1], ph);
      }
    }
    uint8_t* first = p - ph;
    // Last aligned row, from its left padding; the loop copies it downwards and the first row
    // upwards, pv times each.
    uint8_t* last = first + (ah - 1) * s;
    for (int32_t r = 1; r <= pv; ++r) {
      std::memcpy(first - r * s, first, static_cast<size_t>(s));
      std::memcpy(last + r * s, last, static_cast<size_t>(s));
    }
  }
  return WEXL_OK;
}
