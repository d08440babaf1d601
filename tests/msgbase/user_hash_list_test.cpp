/*
 * Writes user files of two-byte values, loads them through one reused UserHashList, and checks the
 * count, the byte order and membership. Each load replaces what the list held before, and a load
 * that yields no entry returns false.
 */
#include "msgbase/user_hash_list.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/hub_files.h"

namespace kelvarn {
namespace {

TEST(UserHashList, LoadedFromTheNodesUserFile) {
  testing::TempHub hub;
  const std::string work = hub.path("NET/WORK") + "/";
  UserHashList list;
  struct Case {
    std::string bytes;
    std::size_t count;
  };
  std::string many;
  // Entry i holds the value i, low byte first: 11999 is 0x2EDF and is written as DF 2E.
  for (int i = 0; i < 12000; ++i)
    many += std::string{static_cast<char>(i & 0xFF), static_cast<char>(i >> 8)};
  const Case cases[] = {
      {"", 0},
      {"\x34\x12\x99", 1},  // a trailing odd byte is no entry
      {many, 12000},
  };
  for (const Case& c : cases) {
    hub.write("NET/WORK/NODE1.USR", c.bytes);
    EXPECT_EQ(load_user_hash_list(work, "NODE1", list), c.count > 0);
    EXPECT_EQ(list.count(), c.count);
  }
  // The list still holds the last case, the values 0 to 11999.
  EXPECT_TRUE(list.contains(11999));
  EXPECT_FALSE(list.contains(12000));
  EXPECT_TRUE(list.contains(1));

  hub.write("NET/WORK/NODE1.USR", "\x34\x12");
  ASSERT_TRUE(load_user_hash_list(work, "NODE1", list));
  EXPECT_TRUE(list.contains(0x1234));  // low byte first
  EXPECT_FALSE(list.contains(0x3412));

  EXPECT_FALSE(load_user_hash_list(work, "NODE2", list));  // no file: no list
  EXPECT_FALSE(list.present());
  EXPECT_EQ(list.count(), 0u);
}

}  // namespace
}  // namespace kelvarn
