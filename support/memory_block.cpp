/*
 * Hands out zero-filled heap buffers and ends the run through fatal when memory is short.
 */
#include "support/memory_block.h"

#include <new>
#include <string>

#include "platform/fatal.h"

namespace kelvarn {

void dos_getmem(MemoryBlock& block, size_t size) {
  dos_freemem(block);
  // Whole 16-byte paragraphs, as DOS hands them out.
  size_t rounded = (size + 15) / 16 * 16;
  try {
    block.bytes.reset(new uint8_t[rounded]());
  } catch (const std::bad_alloc&) {
    fatal("dos_getmem: can't allocate " + std::to_string(size) + " bytes.");
  }
  // Keeps the size asked for, not the rounded one: 20 bytes occupy 32, but size reads 20.
  block.size = size;
}

void dos_freemem(MemoryBlock& block) {
  block.bytes.reset();
  block.size = 0;
}

}  // namespace kelvarn
