#include "platform/freed_memory.h"

#include <malloc.h>

namespace kelvarn {

namespace {

// Large enough for the door's largest buffers (a compressing thread's pieces
// in hand, an unpacked member's); a block above it is still mapped for itself.
constexpr int kKeptBytes = 32 << 20;

}  // namespace

void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, kKeptBytes);
  mallopt(M_TRIM_THRESHOLD, kKeptBytes);
}

}  // namespace kelvarn
