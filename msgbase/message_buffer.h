// The message buffer: the message the exchange is working on, block k of the
// message (counted from 1, the header being block 1) at byte 128 * (k - 1).
// A header's block count is one byte, so no message has more than 255 blocks;
// with the one block that export may append, 256 blocks hold every message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "msgbase/base_header.h"
#include "msgbase/message_header.h"

namespace kelvarn {

class MessageBuffer {
 public:
  static constexpr std::size_t kBlocks = 256;

  MessageBuffer() : bytes_(kBlocks * kBlockSize) {}

  // Block k, 1 <= k <= kBlocks.
  std::uint8_t* block(std::size_t k) { return bytes_.data() + (k - 1) * kBlockSize; }
  const std::uint8_t* block(std::size_t k) const {
    return bytes_.data() + (k - 1) * kBlockSize;
  }

  MessageHeader header() { return MessageHeader(block(1)); }
  MessageHeaderView header() const { return MessageHeaderView(block(1)); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace kelvarn
