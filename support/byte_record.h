// A record kept as its exact bytes: N bytes read and written whole, named
// accessors in the record's own class, every byte they do not name kept as it
// was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kelvarn {

template <std::size_t N>
class ByteRecord {
 public:
  static constexpr std::size_t kSize = N;

  std::array<std::uint8_t, N>& bytes() { return bytes_; }
  const std::array<std::uint8_t, N>& bytes() const { return bytes_; }

 protected:
  std::array<std::uint8_t, N> bytes_{};
};

}  // namespace kelvarn
