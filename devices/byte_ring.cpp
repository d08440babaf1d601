/*
 * Queues bytes between two wrapping positions, with count_ telling full from empty when they meet.
 */
#include "devices/byte_ring.h"

namespace kelvarn {

bool ByteRing::push(std::uint8_t b) {
  if (full()) return false;
  bytes_[write_] = b;
  write_ = (write_ + 1) % kComRingSize;
  ++count_;
  return true;
}

std::uint8_t ByteRing::pop() {
  std::uint8_t b = bytes_[read_];
  drop(1);
  return b;
}

const std::uint8_t* ByteRing::front(std::size_t* length) const {
  // Bytes that wrap past the end of the storage need a second front() after drop().
  std::size_t to_end = kComRingSize - read_;
  *length = count_ < to_end ? count_ : to_end;
  return &bytes_[read_];
}

void ByteRing::drop(std::size_t n) {
  if (n > count_) n = count_;
  read_ = (read_ + n) % kComRingSize;
  count_ -= n;
}

}  // namespace kelvarn
