#include "msgbase/crc16.h"

#include <gtest/gtest.h>

#include <string_view>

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

}  // namespace
}  // namespace kelvarn
