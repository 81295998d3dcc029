// Aligned allocation, block copies and fills of the vqzx support library.
//
// Every codec buffer and context comes from the 32-byte aligned allocator so
// that block kernels may use aligned vector loads. The fills are the codec's
// block-clearing primitives; each writes exactly the bytes it is asked for.
#ifndef SCREENCODEC_VQZX_VQZX_MEM_H_
#define SCREENCODEC_VQZX_VQZX_MEM_H_

#include <cstddef>
#include <cstdint>

// Returns n bytes starting at a multiple of 32, or null when the system
// allocator fails or n is too large to be padded. The system block begins at
// least one pointer-sized word before the returned address; that word holds
// the system pointer. Blocks of 4 MiB or more (picture planes) start on a
// 2 MiB boundary and ask for huge pages where the system offers them on
// request. Release with vqzx_mfree_align32.
void* vqzx_malloc_align32(size_t n);

// Frees memory from vqzx_malloc_align32; null is ignored.
void vqzx_mfree_align32(void* p);

// The same pair under a second name; the decoder takes its handle and
// per-thread contexts from it.
void* vqzx_malloc_fast_align32(size_t n);
void vqzx_mfree_fast_align32(void* p);

// Copies `rows` rows of `width` bytes, rows advancing by the given strides.
// Nothing happens for rows <= 0 or width <= 0.
void vqzx_blk_mcpy(void* dst, const void* src, int dst_stride, int src_stride, int width, int rows);

// Stores the 32-bit pattern (in memory byte order of the host) over n bytes.
// Callers pass 256 or 512 with pattern 0 or a repeated byte. Writes exactly
// n bytes; n <= 0 writes nothing.
void vqzx_mset_x128(void* dst, uint32_t pattern, int n);

// Stores the byte value over n bytes (callers fill 16 x 16 blocks: 256).
// Writes exactly n bytes; n <= 0 writes nothing.
void vqzx_mset_x64(void* dst, int value, int n);

// Stores the byte value over n bytes; n <= 0 writes nothing.
void vqzx_mset_x64a(void* dst, int value, int n);

// Build date and time of the library, "%s %s\n" of __DATE__ and __TIME__.
// The same static buffer is returned on every call.
const char* vqzx_version();

#endif  // SCREENCODEC_VQZX_VQZX_MEM_H_
