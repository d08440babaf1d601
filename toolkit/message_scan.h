// Finding the messages of a file of 128-byte blocks held in memory: a message
// base (its messages start at block 2) or a conference message file (at block
// 1). A block is taken as a header when it is plausible (':' at offset 20 and
// a block count of at least 2); the scan then steps over the message, and over
// a single block otherwise, as the exchange does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvarn {

struct FoundMessage {
  std::size_t block = 0;   // its header block, counted from 1
  std::size_t blocks = 0;  // the header's block count
  bool truncated = false;  // the file ends before its last block
};

struct MessageScan {
  std::vector<FoundMessage> messages;
  std::vector<std::size_t> stray_blocks;  // blocks stepped over one at a time
  std::size_t total_blocks = 0;           // whole blocks in the file
  std::size_t trailing_bytes = 0;         // bytes after the last whole block
};

MessageScan scan_messages(std::string_view file, std::size_t first_block);

// The block (counted from 1) that the message index entry at `entry` (4 bytes)
// locates: the absolute value of its whole-number part; 0 for an empty entry.
// Values beyond any file give SIZE_MAX rather than a wrapped number.
std::size_t index_entry_block(const std::uint8_t* entry);

}  // namespace kelvarn
