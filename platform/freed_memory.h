#pragma once
// How the allocator treats memory a program gives back.

namespace kelvarn {

// Freed memory stays with the process for its next blocks, large ones too,
// instead of going back to the system: a door run is short, and every page
// that comes back from the system is a page fault again (on a virtual machine
// a few microseconds each, which in a small exchange add up to milliseconds).
void keep_freed_memory();

}  // namespace kelvarn
