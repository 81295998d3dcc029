// Process-wide start state of the codec and its platform hooks.
#ifndef WEXL_PLATFORM_H_
#define WEXL_PLATFORM_H_

#include <stdint.h>

// 0 at load, 1 after a successful wexl_init, 0 again after wexl_deinit.
extern int32_t wexl_inited;

// Platform start hook of the codec as a whole. On failure it returns non-zero
// and stores the status code for wexl_init to return through err. On this host
// it has nothing to set up and returns 0.
int32_t wexl_platform_init(int32_t* err);

// Platform stop hook; nothing to tear down on this host.
void wexl_platform_deinit(void);

#endif  // WEXL_PLATFORM_H_
