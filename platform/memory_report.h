#pragma once
// Figures for the sysop's memory check.

#include <cstddef>
#include <cstdint>

namespace kelvarn {

// An address on the stack as it is now (the frame of this call).
std::uintptr_t stack_position();

// Bytes the allocator holds free for new blocks.
std::size_t heap_free_bytes();

}  // namespace kelvarn
