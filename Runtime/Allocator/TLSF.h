#pragma once

#include <cstddef>

// Two-Level Segregated Fit: constant-time allocation from one memory region.
// 64-bit configuration: 8-byte granule, 32 second-level lists per class,
// 25 first-level classes (blocks below 4 GiB), minimum block 24 bytes.
typedef void* tlsf_t;

// Control structure at the start of the region, one pool over the rest.
// Null (with a message) when the region is smaller than kTlsfMinimumRegion.
tlsf_t tlsf_create(void* memory, size_t bytes);
void tlsf_destroy(tlsf_t tlsf);
void* tlsf_memalign(tlsf_t tlsf, size_t alignment, size_t bytes);
void tlsf_free(tlsf_t tlsf, void* ptr);
// Reallocation that keeps the alignment: in place when the block (and a free
// neighbour) can take the new size and the pointer is aligned, else moved.
void* tlsf_realloc_aligned(tlsf_t tlsf, void* ptr, size_t alignment, size_t size);
size_t tlsf_block_size(const void* ptr);
// False for a block that is already free (a second release).
bool tlsf_block_is_used(const void* ptr);

extern const size_t kTlsfMinimumRegion;
