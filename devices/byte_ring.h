// A fixed ring of bytes, oldest first, as the serial link keeps for each direction.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "devices/serial_link.h"

namespace kelvarn {

class ByteRing {
 public:
  std::size_t count() const { return count_; }
  bool full() const { return count_ == kComRingSize; }
  void clear() { read_ = write_ = count_ = 0; }
  // False (and nothing stored) when the ring is full.
  bool push(std::uint8_t b);
  // The oldest byte; the ring must not be empty.
  std::uint8_t pop();
  // The oldest bytes in one piece (up to the end of the storage), without
  // removing them; drop() removes what was used.
  const std::uint8_t* front(std::size_t* length) const;
  void drop(std::size_t n);

 private:
  std::array<std::uint8_t, kComRingSize> bytes_{};
  std::size_t read_ = 0, write_ = 0, count_ = 0;
};

}  // namespace kelvarn
