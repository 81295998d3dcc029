// Sizes of the kzv container that its writer and reader share.
#pragma once

#include <stdint.h>

namespace Zent {

// Threads that work on one kzv picture: the calling thread and three workers.
constexpr int kKzvThreads = 4;

// Bytes of the encoder's output buffer for one picture, the header chunk
// included: the worst case of 1026 bytes per 16x16 block, plus 60.
int64_t KzvOutputBufferSize(int64_t width, int64_t height);

}  // namespace Zent
