/*
 * Checks packet_over_limit with a table of sizes in bytes and limits in thousands: 50000 bytes
 * pass a limit of 50, one byte more does not.
 */
#include "exchange/transfers.h"

#include <gtest/gtest.h>

namespace kelvarn {
namespace {

TEST(PacketOverLimit, LimitIsInThousandsOfBytesAndZeroOrLessIsNone) {
  // A limit of 3000000 stands for 3000000000 bytes, past what a signed 32-bit product can hold, so
  // the comparison has to be made in a wider type.
  struct Case {
    std::uint64_t size;
    std::int32_t limit;
    bool over;
  } cases[] = {
      {50000, 50, false},
      {50001, 50, true},
      {0, 1, false},
      {1000001, 0, false},
      {1000001, -5, false},
      {4000000000u, 1, true},
      {4000000000u, 3000000, true},
      {2999999999u, 3000000, false},
      {(std::uint64_t{1} << 32) + 1, 1000, true},  // 4 GiB + 1 against 1 MB
  };
  for (const auto& c : cases)
    EXPECT_EQ(packet_over_limit(c.size, c.limit), c.over) << c.size << " " << c.limit;
}

}  // namespace
}  // namespace kelvarn
