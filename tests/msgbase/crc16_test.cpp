#include "msgbase/crc16.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kelvarn {
namespace {

std::uint16_t crc_of(std::string_view text, std::uint16_t start = 0) {
  return chain_crc(start, reinterpret_cast<const std::uint8_t*>(text.data()),
                   text.size());
}

TEST(Crc16, CheckValues) {
  EXPECT_EQ(crc_of("123456789"), 0xBB3D);
  EXPECT_EQ(crc_of("abc"), 0x9738);
}

TEST(Crc16, TableEntries) {
  const auto& table = crc16_table();
  EXPECT_EQ(table[0], 0x0000);
  EXPECT_EQ(table[1], 0xC0C1);
  EXPECT_EQ(table[2], 0xC181);
  EXPECT_EQ(table[3], 0x0140);
  EXPECT_EQ(table[255], 0x4040);
}

TEST(Crc16, RunsChainIntoTheCrcOfTheirConcatenation) {
  EXPECT_EQ(crc_of("6789", crc_of("12345")), 0xBB3D);
}

// The CRC bit by bit, from the polynomial alone.
std::uint16_t bitwise_crc(std::uint16_t crc, const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// Every length around the sixteen-byte steps, from every alignment, with a
// running CRC carried in: the same value as bit by bit.
TEST(Crc16, AnyRunMatchesTheBitwiseCrc) {
  std::vector<std::uint8_t> bytes(64);
  unsigned seed = 12345;
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t n = 0; n + offset <= bytes.size(); ++n) {
      for (const std::uint16_t start : {0x0000, 0xBB3D, 0xFFFF}) {
        EXPECT_EQ(chain_crc(start, bytes.data() + offset, n),
                  bitwise_crc(start, bytes.data() + offset, n))
            << "offset " << offset << " length " << n << " start " << start;
      }
    }
  }
}

}  // namespace
}  // namespace kelvarn
