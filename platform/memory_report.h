#pragma once
// Figures for the sysop's memory check.

#include <cstddef>
#include <cstdint>

namespace kelvarn {

// The address of the caller's stack frame.
std::uintptr_t stack_position();

// Bytes the allocator holds free for new blocks.
std::size_t heap_free_bytes();

}  // namespace kelvarn
