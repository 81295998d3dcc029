/*
 * Creates, reshapes and releases picture records, each tied to one image buffer. Both allocation
 * routes end in Fill, which greys the padded planes and copies the buffer's layout into the
 * record. Alloc2 first tries to reshape the buffer it is given and falls back to a new picture, so
 * the old pointer is dead once a call fails.
 */
#include "common/wexl_picbuf.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "wexl.h"

namespace {

// PairsOf narrows the padding to 16 bits; without this check 65536 would silently become 0.
bool PadFits(int32_t pad) { return pad >= 0 && pad <= 0xFFFF; }

constexpr uint16_t kAlign = 16;
constexpr int kMidGrey = 128;

// The image-buffer pairs of a picture: alignment 16 x 16 and the param's
// padding on every plane. pad must have passed PadFits.
void PairsOf(int32_t pad, vqzx_imgb_pair align[4], vqzx_imgb_pair padding[4]) {
  uint16_t p = static_cast<uint16_t>(pad);
  for (int i = 0; i < 4; ++i) {
    align[i] = {kAlign, kAlign};
    padding[i] = {p, p};
  }
}

int32_t Rebirth(vqzx_imgb* imgb, const wexl_picbuf_param* param) {
  if (!PadFits(param->pad)) return WEXL_ERR_BAD_ARG;
  vqzx_imgb_pair align[4], padding[4];
  PairsOf(param->pad, align, padding);
  return vqzx_imgb_rebirth(imgb, param->w, param->h, param->cs, VQZX_IMGB_OPT_CLEAR_MARGIN, align,
                           padding);
}

// The size is passed apart from param so that Alloc2 can reserve aw x ah while the other fields
// stay the same. A padding out of range yields null, which callers report as an image-buffer
// error.
vqzx_imgb* Create(int32_t w, int32_t h, const wexl_picbuf_param* param) {
  if (!PadFits(param->pad)) return nullptr;
  vqzx_imgb_pair align[4], padding[4];
  PairsOf(param->pad, align, padding);
  return vqzx_imgb_create(w, h, param->cs, VQZX_IMGB_OPT_CLEAR_MARGIN, align, padding, nullptr,
                          nullptr, nullptr);
}

// Sets to 128 every byte of the plane's memory outside its aligned area
// (aw x ah samples from plane): the rows above, the gap after each row's
// aligned samples up to the next row's first, and the rows below.
void GreyBorder(const vqzx_imgb* imgb, int i) {
  uint8_t* const base = imgb->base[i];
  uint8_t* const plane = imgb->plane[i];
  uint8_t* const end = base + static_cast<size_t>(imgb->stride[i]) * imgb->rows[i];
  const ptrdiff_t stride = imgb->stride[i];
  // Covers the rows above and also the left padding of row 0, since plane points at its first
  // sample.
  std::memset(base, kMidGrey, static_cast<size_t>(plane - base));
  for (int32_t y = 0; y < imgb->ah; ++y) {
    uint8_t* gap = plane + y * stride + imgb->aw;
    // One fill spans the right padding of row y and the left padding of row y + 1; for the last
    // row it runs to the end of the memory and so takes in the rows below.
    uint8_t* next = y + 1 < imgb->ah ? plane + (y + 1) * stride : end;
    std::memset(gap, kMidGrey, static_cast<size_t>(next - gap));
  }
}

enum class Grey { kWhole, kBorder };

// Has to run after every successful Create or Rebirth, because the record holds copies of the
// buffer's pointers, strides and sizes that a new layout can make stale.
void Fill(wexl_picbuf* pic, vqzx_imgb* imgb, const wexl_picbuf_param* param,
          Grey grey = Grey::kWhole) {
  if (param->pad != 0) {
    int planes = param->cs == VQZX_CS_YUVA4444 ? 4 : 3;
    for (int i = 0; i < planes; ++i) {
      if (imgb->base[i] == nullptr) continue;
      if (grey == Grey::kBorder) {
        GreyBorder(imgb, i);
        continue;
      }
      // Widened before multiplying, so a large plane does not overflow 32-bit arithmetic.
      size_t bytes = static_cast<size_t>(imgb->stride[i]) * static_cast<size_t>(imgb->rows[i]);
      std::memset(imgb->base[i], kMidGrey, bytes);
    }
  }
  for (int i = 0; i < 4; ++i) {
    pic->base[i] = imgb->base[i];
    pic->plane[i] = imgb->plane[i];
  }
  pic->stride = imgb->stride[0];
  pic->stride_c = imgb->stride[1];
  pic->w = pic->w2 = imgb->w;
  pic->h = pic->h2 = imgb->h;
  pic->padding[0] = pic->padding[1] = param->pad;
  pic->imgb = imgb;
}

void SetStatus(int32_t* status, int32_t value) {
  if (status != nullptr) *status = value;
}

}  // namespace

wexl_picbuf* wexl_picbuf_alloc(const wexl_picbuf_param* param, int32_t* status) {
  if (param == nullptr) {
    SetStatus(status, WEXL_ERR_BAD_ARG);
    return nullptr;
  }
  auto* pic = static_cast<wexl_picbuf*>(std::calloc(1, sizeof(wexl_picbuf)));
  if (pic == nullptr) {
    SetStatus(status, WEXL_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  // Sized for w x h exactly; aw and ah play no part on this route.
  vqzx_imgb* imgb = Create(param->w, param->h, param);
  if (imgb == nullptr) {
    std::free(pic);
    SetStatus(status, WEXL_ERR_IMAGE_BUFFER);
    return nullptr;
  }
  Fill(pic, imgb, param);
  SetStatus(status, WEXL_OK);
  return pic;
}

namespace {

wexl_picbuf* Alloc2(wexl_picbuf* pic, const wexl_picbuf_param* param, int32_t* status, Grey grey) {
  if (param == nullptr) {
    // Even a bad argument releases pic, so a null result means the same to the caller on every
    // path.
    wexl_picbuf_free(param, pic);
    SetStatus(status, WEXL_ERR_BAD_ARG);
    return nullptr;
  }
  if (pic != nullptr) {
    // A failed reshape is not reported: the old picture is dropped and a fresh one tried, whose
    // outcome sets the status.
    if (Rebirth(pic->imgb, param) == WEXL_OK) {
      Fill(pic, pic->imgb, param, grey);
      SetStatus(status, WEXL_OK);
      return pic;
    }
    wexl_picbuf_free(param, pic);
  }
  pic = static_cast<wexl_picbuf*>(std::calloc(1, sizeof(wexl_picbuf)));
  if (pic == nullptr) {
    SetStatus(status, WEXL_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  // The buffer is made at the largest size and then laid out for the current one. With aw x ah of
  // 1920 x 1080 and a picture of 640 x 480, the memory is reserved for the former, leaving room
  // for later reshapes to grow.
  vqzx_imgb* imgb = Create(param->aw, param->ah, param);
  if (imgb == nullptr) {
    std::free(pic);
    SetStatus(status, WEXL_ERR_IMAGE_BUFFER);
    return nullptr;
  }
  int32_t st = Rebirth(imgb, param);
  if (st != WEXL_OK) {
    // Fill has not yet stored imgb in the record, so wexl_picbuf_free would miss it and the two
    // are released separately.
    imgb->release(imgb);
    std::free(pic);
    SetStatus(status, st);
    return nullptr;
  }
  Fill(pic, imgb, param, grey);
  SetStatus(status, WEXL_OK);
  return pic;
}

}  // namespace

wexl_picbuf* wexl_picbuf_alloc2(wexl_picbuf* pic, const wexl_picbuf_param* param, int32_t* status) {
  return Alloc2(pic, param, status, Grey::kWhole);
}

wexl_picbuf* wexl_picbuf_alloc2_border(wexl_picbuf* pic, const wexl_picbuf_param* param,
                                       int32_t* status) {
  return Alloc2(pic, param, status, Grey::kBorder);
}

void wexl_picbuf_free(const wexl_picbuf_param* /*param*/, wexl_picbuf* pic) {
  if (pic == nullptr) return;
  // The buffer goes first, as its pointer is read from the record.
  if (pic->imgb != nullptr) pic->imgb->release(pic->imgb);
  std::free(pic);
}

wexl_picbuf* wexl_picman_get_empty_pic(const wexl_picbuf_param* param, int32_t* status) {
  return wexl_picbuf_alloc(param, status);
}

wexl_picbuf* wexl_picman_get_empty_pic2(wexl_picbuf* pic, const wexl_picbuf_param* param,
                                        int32_t* status) {
  // Takes the whole-plane fill, so with non-zero padding no pixels of the earlier picture survive.
  return wexl_picbuf_alloc2(pic, param, status);
}
