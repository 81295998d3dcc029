// Process start and stop, and the handle head shared by decoder and encoder.
#include <string.h>

#include "common/wexl_platform.h"
#include "wexl.h"

int32_t wexl_inited = 0;

int32_t wexl_platform_init(int32_t* err) {
  if (err != nullptr) *err = WEXL_OK;
  return 0;
}

void wexl_platform_deinit(void) {}

int32_t wexl_init(void) {
  if (wexl_inited) return WEXL_OK;
  int32_t err = WEXL_OK;
  if (wexl_platform_init(&err) != 0) return err;
  wexl_inited = 1;
  return WEXL_OK;
}

void wexl_deinit(void) {
  if (!wexl_inited) return;
  wexl_platform_deinit();
  wexl_inited = 0;
}

void wexl_handle_seal(wexl_handle_head* head, uint32_t magic) {
  head->self = head;
  head->magic = magic;
}

void wexl_handle_unseal(wexl_handle_head* head) {
  head->magic = 0;
  head->self = nullptr;
}

int32_t wexl_handle_check(const void* handle, uint32_t magic) {
  if (handle == nullptr) return WEXL_ERR_BAD_ARG;
  // Only the first word is looked at: the pointer may be anything a caller
  // holds, and a record shorter than a handle must not be read further.
  uint32_t first;
  memcpy(&first, handle, sizeof(first));
  return first == magic ? WEXL_OK : WEXL_ERR_BAD_ARG;
}
