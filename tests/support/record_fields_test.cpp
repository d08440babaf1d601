/*
 * Checks the accessors that read and write numbers and text at a byte offset inside a raw record.
 * Each record is first filled with a known byte, so a write that strays outside its field shows up
 * in the comparison.
 */
#include "support/record_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace kelvarn {
namespace {

TEST(RecordFields, LittleEndianNumbersInPlace) {
  std::array<std::uint8_t, 8> r;
  r.fill(0xEE);
  // -2 is 0xFFFE, stored as FE FF. Both numbers start at odd offsets, so the fields need no
  // alignment.
  set_field_int16(r.data(), 1, -2);
  set_field_int32(r.data(), 3, 0x12345678);
  EXPECT_EQ(
      r, (std::array<std::uint8_t, 8>{0xEE, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xEE}));
  EXPECT_EQ(field_int16(r.data(), 1), -2);
  EXPECT_EQ(field_int32(r.data(), 3), 0x12345678);
  set_field_int32(r.data(), 3, -1);
  EXPECT_EQ(field_int32(r.data(), 3), -1);
}

TEST(RecordFields, CountedTextKeepsTheBytesBehindIt) {
  std::array<std::uint8_t, 6> r;
  r.fill('x');
  set_counted_text(r.data(), 0, 4, "ABCDEF");
  EXPECT_EQ(std::string(r.begin(), r.end()),
            "\x04"
            "ABCDx");
  EXPECT_EQ(counted_text(r.data(), 0, 4), "ABCD");
  // Only the length byte and the one letter are written; BCD stays from the earlier text.
  set_counted_text(r.data(), 0, 4, "Z");
  EXPECT_EQ(std::string(r.begin(), r.end()),
            "\x01"
            "ZBCDx");
  EXPECT_EQ(counted_text(r.data(), 0, 4), "Z");
  r[0] = 200;  // a length byte above the field's room
  // The length 200 is held to the field's 4 bytes, so the read never runs into what follows.
  EXPECT_EQ(counted_text(r.data(), 0, 4), "ZBCD");
}

TEST(RecordFields, FixedTextCutOrBlankPadded) {
  std::array<std::uint8_t, 7> r;
  r.fill('x');
  set_field_text(r.data(), 1, 5, "AB");
  EXPECT_EQ(std::string(r.begin(), r.end()), "xAB   x");
  // No length is stored, so the padding blanks come back as part of the text.
  EXPECT_EQ(field_text(r.data(), 1, 5), "AB   ");
  set_field_text(r.data(), 1, 5, "ABCDEFG");
  EXPECT_EQ(std::string(r.begin(), r.end()), "xABCDEx");
}

}  // namespace
}  // namespace kelvarn
