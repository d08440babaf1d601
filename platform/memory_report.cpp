/*
 * Reads the current frame's address and the free-byte count glibc's allocator keeps.
 */
#include "platform/memory_report.h"

#include <malloc.h>

namespace kelvarn {

std::uintptr_t stack_position() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

std::size_t heap_free_bytes() {
  return mallinfo2().fordblks;
}

}  // namespace kelvarn
