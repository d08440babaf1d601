#pragma once
// Memory blocks for the large buffers (record buffers, tables, the copy
// block). A block that cannot be had or given back ends the run.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kelvarn {

struct MemoryBlock {
  std::unique_ptr<uint8_t[]> bytes;  // null: no block
  size_t size = 0;

  uint8_t* data() const { return bytes.get(); }
  explicit operator bool() const { return bytes != nullptr; }
};

// Takes a zero-filled block of size bytes (an old block in `block` is given
// back first). Failure is fatal: "dos_getmem: can't allocate N bytes.".
void dos_getmem(MemoryBlock& block, size_t size);

// Gives the block back and makes it null; a null block is left alone.
void dos_freemem(MemoryBlock& block);

}  // namespace kelvarn
