#include "msgbase/first_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kelvarn {
namespace {

TEST(FirstIndex, TheFirstEntryOfAKeyStays) {
  FirstIndex index;
  EXPECT_EQ(index.find(7), 0u);
  EXPECT_TRUE(index.insert(7, 3));
  EXPECT_FALSE(index.insert(7, 9));
  EXPECT_EQ(index.find(7), 3u);
  EXPECT_EQ(index.find(8), 0u);
  EXPECT_EQ(index.size(), 1u);
}

// Room made for more keys, in an empty table and in one already holding
// keys: what it held stays, and the first entry of a key still wins.
TEST(FirstIndex, ReservingKeepsWhatTheTableHolds) {
  FirstIndex index;
  index.reserve(3000);
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find(7), 0u);
  for (std::uint32_t i = 1; i <= 2000; ++i) ASSERT_TRUE(index.insert(i * 977, i));
  index.reserve(100000);
  index.reserve(10);  // never shrinks
  EXPECT_EQ(index.size(), 2000u);
  for (std::uint32_t i = 1; i <= 2000; ++i) {
    ASSERT_EQ(index.find(i * 977), i);
    ASSERT_FALSE(index.insert(i * 977, 5000 + i));
  }
  EXPECT_TRUE(index.insert(1, 9));
  EXPECT_EQ(index.find(1), 9u);
}

// Keys put in as a run: a key met twice in the run, or already in the table,
// keeps its first entry, and a run far longer than the table grows it.
TEST(FirstIndex, ARunOfKeysGoesInAsOneByOne) {
  FirstIndex index;
  index.insert(5, 7);
  std::vector<std::uint64_t> keys{5, 9, 9};
  for (std::uint64_t k = 100; k < 20000; ++k) keys.push_back(k * 131);
  index.insert_each(keys, 2);
  EXPECT_EQ(index.size(), 2u + (20000 - 100));
  EXPECT_EQ(index.find(5), 7u);
  EXPECT_EQ(index.find(9), 2u);
  EXPECT_EQ(index.find(19999 * 131), 2u);
  EXPECT_EQ(index.find(10), 0u);
  index.insert_each({}, 3);
  EXPECT_EQ(index.size(), 2u + (20000 - 100));
}

// Keys that differ only in their low bits, only in their high bits, the key 0
// and the largest key, well past several doublings of the table: every one
// keeps its entry and no other key is found.
TEST(FirstIndex, ManyKeysOfEveryShape) {
  FirstIndex index;
  constexpr std::uint32_t kKeys = 50000;
  const auto low = [](std::uint32_t i) { return std::uint64_t{i}; };
  const auto high = [](std::uint32_t i) { return std::uint64_t{i} << 40; };
  for (std::uint32_t i = 1; i <= kKeys; ++i) {
    ASSERT_TRUE(index.insert(low(i), i));
    ASSERT_TRUE(index.insert(high(i) | 1, kKeys + i));
  }
  EXPECT_TRUE(index.insert(0, 1));
  EXPECT_TRUE(index.insert(UINT64_MAX, 2));
  EXPECT_EQ(index.size(), 2u * kKeys + 2);
  for (std::uint32_t i = 1; i <= kKeys; ++i) {
    ASSERT_EQ(index.find(low(i)), i);
    ASSERT_EQ(index.find(high(i) | 1), kKeys + i);
    ASSERT_EQ(index.find(high(i) | 2), 0u);
  }
  EXPECT_EQ(index.find(0), 1u);
  EXPECT_EQ(index.find(UINT64_MAX), 2u);
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find(low(1)), 0u);
  EXPECT_TRUE(index.insert(low(1), 5));
  EXPECT_EQ(index.find(low(1)), 5u);
}

}  // namespace
}  // namespace kelvarn
