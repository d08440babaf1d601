/*
 * Walks a block file from header to header, noting messages and stray blocks, and decodes index
 * entries into block numbers.
 */
#include "toolkit/message_scan.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "msgbase/base_header.h"
#include "msgbase/message_header.h"
#include "support/mbf.h"

namespace kelvarn {

MessageScan scan_messages(std::string_view file, std::size_t first_block) {
  MessageScan scan;
  scan.total_blocks = file.size() / kBlockSize;
  scan.trailing_bytes = file.size() % kBlockSize;
  std::size_t block = first_block;
  while (block <= scan.total_blocks) {
    const MessageHeaderView header(reinterpret_cast<const std::uint8_t*>(file.data()) +
                                   (block - 1) * kBlockSize);
    if (!header.plausible()) {
      scan.stray_blocks.push_back(block);
      ++block;
      continue;
    }
    FoundMessage found{block, header.block_count(), false};
    // A header at block 5 counting 4 blocks ends at block 8, so it is cut short in a file of 7.
    // The message is still recorded, and the step past the end stops the loop.
    found.truncated = block + found.blocks - 1 > scan.total_blocks;
    scan.messages.push_back(found);
    block += found.blocks;
  }
  return scan;
}

std::size_t index_entry_block(const std::uint8_t* entry) {
  const double block = std::fabs(std::trunc(mbf_to_number(mbf_at(entry))));
  // Converting a double too large for size_t is undefined, so huge values are caught before the
  // cast.
  if (block >= 1e15) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(block);
}

}  // namespace kelvarn
