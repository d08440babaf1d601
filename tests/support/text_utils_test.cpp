/*
 * Checks the small helpers for numbers as text, file names, environment switches, bit sets and
 * file queries. Most are plain functions tested by value; the file queries need the MappedHub
 * fixture because they go through the DOS layer and leave their name there.
 */
#include <stdlib.h>

#include <array>
#include <climits>

#include "support/env_flag.h"
#include "support/file_query.h"
#include "support/flag_set.h"
#include "support/name_text.h"
#include "support/number_text.h"
#include "tests/platform/mapped_hub.h"

namespace kelvarn::testing {
namespace {

TEST(NumberText, Conversions) {
  // Digits are gathered and everything else is skipped, so a minus is no sign: -7 gives 7.
  EXPECT_EQ(digits_value("12-05-89"), 120589);
  EXPECT_EQ(digits_value("-7"), 7);
  EXPECT_EQ(digits_value("none"), 0);
  // 70000 - 65536 = 4464.
  EXPECT_EQ(digits_int("70000"), 4464);  // kept to 16 bits
  EXPECT_EQ(int_text(-32768), "-32768");
  EXPECT_EQ(int_text(0), "0");
  EXPECT_EQ(long_text(16777215), "16777215");
  // The text is cut to 8 characters, here the minus and seven digits; 16777215 just fits.
  EXPECT_EQ(long_text(-2147483647), "-2147483");
  EXPECT_EQ(hex_word(10), "000A");
  EXPECT_EQ(hex_word(0x1ABCD), "ABCD");
}

TEST(NumberText, MbfDoubleTrunc) {
  using Mbf = std::array<uint8_t, 8>;
  // Byte 7 is the exponent and byte 6 holds the sign and the top of the fraction. For 1000000, the
  // bytes 74 24 00 with the implied top bit give 0xF42400; exponent 148 leaves 20 bits before the
  // point, so 4 of the 24 drop off: 0xF4240.
  struct Case {
    Mbf bytes;
    int32_t value;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0x00, 0x00}, 0},
      {{0, 0, 0, 0, 0, 0, 0x80, 0x00}, 0},  // exponent 0 is zero whatever the sign
      {{0, 0, 0, 0, 0, 0, 0x00, 0x81}, 1},
      {{0, 0, 0, 0, 0, 0, 0x80, 0x81}, -1},
      {{0, 0, 0, 0, 0, 0, 0x40, 0x81}, 1},                   // 1.5
      {{0, 0, 0, 0, 0, 0, 0xE0, 0x82}, -3},                  // -3.5
      {{0, 0, 0, 0, 0, 0, 0x00, 0x80}, 0},                   // 0.5
      {{0xFF, 0xFF, 0, 0, 0x00, 0x24, 0x74, 148}, 1000000},  // low bytes dropped
      {{0, 0, 0, 0, 0, 0, 0x00, 160}, INT32_MAX},            // 2^31: beyond the range
      {{0, 0, 0, 0, 0, 0, 0x80, 160}, INT32_MIN},
      {{0, 0, 0, 0, 0, 0, 0x7F, 0xFF}, INT32_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mbf_double_trunc(c.bytes), c.value)
        << int(c.bytes[6]) << " " << int(c.bytes[7]);
}

TEST(NameText, Operations) {
  EXPECT_EQ(strip_extension("NODE1.OUT"), "NODE1");
  EXPECT_EQ(strip_extension("NODE1"), "NODE1");
  EXPECT_EQ(strip_extension("A.B.C"), "A.B");
  EXPECT_EQ(path_join("C:\\PCB", "X"), "C:\\PCB\\X");
  EXPECT_EQ(path_join("C:\\PCB\\", "X"), "C:\\PCB\\X");
  EXPECT_EQ(path_join("", "X"), "\\X");
  EXPECT_EQ(concat3("C:\\NET\\", "HUB", ".IN"), "C:\\NET\\HUB.IN");
  // The byte 0x84 lies outside ASCII and must pass through unchanged.
  std::string text = "Node1 \x84z";
  upcase_text(text);
  EXPECT_EQ(text, "NODE1 \x84Z");
}

TEST(NameText, ReplaceText) {
  std::string text = "@A@ and @A@";
  replace_text(text, "@A@", "x");
  EXPECT_EQ(text, "x and x");
  text = "a";
  replace_text(text, "a", "aa");  // the new text holds the old: stops after 10
  EXPECT_EQ(text, std::string(11, 'a'));
  text = std::string(250, '.') + "@";
  // 250 + 10 characters would pass the limit of 255, so only the first five digits stay.
  replace_text(text, "@", "0123456789");
  EXPECT_EQ(text, std::string(250, '.') + "01234");
  text = "same";
  // An empty search text would match everywhere, so it must change nothing.
  replace_text(text, "", "x");
  EXPECT_EQ(text, "same");
}

TEST(NameText, TrimRight) {
  EXPECT_EQ(trim_right("JOHN  \r\x1a "), "JOHN");
  EXPECT_EQ(trim_right(" A B "), " A B");
  EXPECT_EQ(trim_right("\x01 \t"), "");
  // 0x84 is negative where char is signed; compared that way it would pass for a control character
  // and be trimmed.
  EXPECT_EQ(trim_right("\x84"), "\x84");
}

TEST(EnvFlag, OnlyExactlyOn) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"on", true},   {"ON", true},   {"oN", true},
               {"ON ", false}, {"OFF", false}, {"", false}};
  for (const Case& c : cases) {
    // The final 1 replaces the value left by the previous pass.
    setenv("KELVARN_TEST_FLAG", c.value, 1);
    EXPECT_EQ(env_on("KELVARN_TEST_FLAG"), c.on) << c.value;
  }
  unsetenv("KELVARN_TEST_FLAG");
  EXPECT_FALSE(env_on("KELVARN_TEST_FLAG"));
}

TEST(FlagSet, BitsOfBytes) {
  // Five bytes hold flags 0 to 39. Flag n is bit n % 8 of byte n / 8, so 9 sets 0x02 in byte 1 and
  // 39 sets 0x80 in byte 4.
  std::array<uint8_t, 5> set = {};
  flag_set(set, 0, true);
  flag_set(set, 9, true);
  flag_set(set, 39, true);
  flag_set(set, 40, true);  // beyond the set: ignored
  EXPECT_EQ(set, (std::array<uint8_t, 5>{0x01, 0x02, 0, 0, 0x80}));
  EXPECT_TRUE(flag_test(set, 9));
  EXPECT_FALSE(flag_test(set, 8));
  EXPECT_FALSE(flag_test(set, 40));
  flag_set(set, 9, false);
  EXPECT_FALSE(flag_test(set, 9));
}

using FileQuery = MappedHub;

TEST_F(FileQuery, ExistsAndSizeThroughTheDosLayer) {
  // Stored in lower case and asked for in upper case, so the lookup has to ignore case.
  hub.write("NET/WORK/node1.out", std::string(1234, 'z'));
  EXPECT_TRUE(file_exists("C:\\NET\\WORK\\NODE1.OUT"));
  EXPECT_EQ(dos_name(), "C:\\NET\\WORK\\NODE1.OUT");
  EXPECT_EQ(file_size("C:\\NET\\WORK\\NODE1.OUT"), 1234u);
  EXPECT_EQ(file_size("C:\\NET\\WORK\\*.OUT"), 1234u);
  EXPECT_FALSE(file_exists("C:\\NET\\WORK\\NODE2.OUT"));
  EXPECT_FALSE(file_exists("C:\\NET\\WORK"));  // a directory is no file
  // A file that is not found has size 0, so the size alone can't tell a missing file from an empty
  // one.
  EXPECT_EQ(file_size("Q:\\X.OUT"), 0u);
  EXPECT_EQ(console, "");
}

}  // namespace
}  // namespace kelvarn::testing
