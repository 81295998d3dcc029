#include "common/wexl_picman.h"

#include <cstdlib>
#include <cstring>

#include "common/wexl_cs.h"
#include "wexl.h"

namespace {

// Allocates *map with n bytes when it is missing and fills it with value.
bool Reset(uint8_t** map, size_t n, uint8_t value) {
  if (*map == nullptr) *map = static_cast<uint8_t*>(std::malloc(n));
  if (*map == nullptr) return false;
  std::memset(*map, value, n);
  return true;
}

}  // namespace

int32_t wexl_picman_init(wexl_picman* pm, int32_t cbw, int32_t cbh, const wexl_sqh* sqh) {
  if (pm == nullptr || sqh == nullptr) return WEXL_ERR_BAD_ARG;
  if (sqh->intra_only) return WEXL_OK;
  if (cbw < 1 || cbh < 1) return WEXL_ERR_BAD_ARG;
  if (sqh->cs_idx >= WEXL_TBL_CS_COUNT) return WEXL_ERR_MALFORMED;
  const int64_t cbs = static_cast<int64_t>(cbw) * cbh;
  if (cbs > INT32_MAX) {
    wexl_picman_deinit(pm);
    return WEXL_ERR_OUT_OF_MEMORY;
  }
  const size_t n = static_cast<size_t>(cbs);
  const bool alpha = wexl_cs_has_alpha(wexl_tbl_cs[sqh->cs_idx]);
  const int lists = sqh->num_ref < WEXL_PICMAN_LISTS ? sqh->num_ref : WEXL_PICMAN_LISTS;
  bool ok = true;
  for (int j = 0; j < lists && ok; ++j) {
    ok = Reset(&pm->list[j], n, static_cast<uint8_t>(j));
    if (ok && alpha) ok = Reset(&pm->list_a[j], n, static_cast<uint8_t>(j));
  }
  if (ok) ok = Reset(&pm->count, n, 0);
  if (!ok) {
    wexl_picman_deinit(pm);
    return WEXL_ERR_OUT_OF_MEMORY;
  }
  return WEXL_OK;
}

void wexl_picman_deinit(wexl_picman* pm) {
  if (pm == nullptr) return;
  for (int j = 0; j < WEXL_PICMAN_LISTS; ++j) {
    std::free(pm->list[j]);
    pm->list[j] = nullptr;
    std::free(pm->list_a[j]);
    pm->list_a[j] = nullptr;
  }
  std::free(pm->count);
  pm->count = nullptr;
}
