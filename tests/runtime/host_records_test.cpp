/*
 * Checks the two fixed-layout records shared with the board, PcboardSys and UserRecord, byte for
 * byte. Test helpers build the bytes as the board would write them, the bytes are copied into a
 * record, and the accessors are then compared with known values. The write tests also prove that
 * neighbouring bytes stay as they were.
 */
#include "runtime/pcboard_sys.h"
#include "runtime/user_record.h"

#include <gtest/gtest.h>
#include <algorithm>

#include "tests/common/hub_files.h"

namespace kelvarn::testing {
namespace {

// Precondition: `bytes` is no longer than the record, as the copy does not check.
PcboardSys record_of(const std::string& bytes) {
  PcboardSys p;
  std::copy(bytes.begin(), bytes.end(), p.bytes().begin());
  return p;
}

TEST(PcboardSysRecord, FieldsAsTheBbsWritesThem) {
  Caller c;
  // 258 needs both bytes of the field (2 + 1 * 256), and the -3 below shows that minutes are read
  // as signed.
  c.user_record = 258;
  c.logon_minute = 1430;
  c.time_allowed = -3;
  c.graphics_mode = 'Y';
  PcboardSys p = record_of(pcboard_sys(c));
  EXPECT_EQ(p.display_flag(), "-1");
  EXPECT_EQ(p.user_record(), 258);
  EXPECT_EQ(p.logon_minute(), 1430);
  EXPECT_EQ(p.time_allowed(), -3);
  EXPECT_EQ(p.graphics_mode(), 'Y');
  EXPECT_EQ(p.connect_speed(), "38400");
  // Text fields keep their padding: 15 characters here, 25 for the full name.
  EXPECT_EQ(p.first_name(), "SAMPLE         ");
  EXPECT_EQ(p.full_name(), "SAMPLE CALLER            ");
  EXPECT_EQ(p.logon_time(), "02:00");
  EXPECT_EQ(p.node_number(), 1);
}

TEST(PcboardSysRecord, WritesTouchOnlyTheirField) {
  const std::string original = pcboard_sys(Caller{});
  PcboardSys p = record_of(original);
  p.set_minutes_left(-2);
  p.set_logon_time("7:5");
  p.set_sysop_flag('X');
  std::string now(p.bytes().begin(), p.bytes().end());
  for (std::size_t i = 0; i < PcboardSys::kSize; ++i) {
    // Offset 8 is the sysop flag, 56 to 60 the logon time, 109 and 110 the minutes left.
    bool named = i == 8 || (i >= 56 && i < 61) || i == 109 || i == 110;
    if (!named) {
      EXPECT_EQ(now[i], original[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(p.minutes_left(), -2);
  EXPECT_EQ(std::uint8_t(now[109]), 0xFE);  // little-endian, low byte first
  EXPECT_EQ(std::uint8_t(now[110]), 0xFF);
  EXPECT_EQ(p.logon_time(), "7:5  ");
}

TEST(PcboardSysRecord, BlankFromByteNineNamesNoCaller) {
  PcboardSys p = record_of(pcboard_sys(Caller{}));
  p.blank_from(9);
  EXPECT_EQ(p.user_record_text(), "  ");
  EXPECT_EQ(p.display_flag(), "-1");
  EXPECT_EQ(p.bytes()[127], ' ');
}

TEST(UserRecordFields, ReadAndWriteInPlace) {
  std::string bytes = user_record("SAMPLE CALLER", "261221", 10);
  UserRecord u;
  std::copy(bytes.begin(), bytes.end(), u.bytes().begin());
  EXPECT_EQ(u.last_date(), "261221");
  EXPECT_EQ(u.minutes_today(), 10);
  u.set_minutes_today(300);
  u.set_last_date("261222");
  u.set_last_time("02:00");
  std::string now(u.bytes().begin(), u.bytes().end());
  EXPECT_EQ(now.substr(0, 87), bytes.substr(0, 87));
  EXPECT_EQ(now.substr(98, 85), bytes.substr(98, 85));
  EXPECT_EQ(now.substr(185), bytes.substr(185));
  // Date (87 to 92) and time (93 to 97) adjoin. The minutes at 183 hold 300 as 0x2C, 0x01.
  EXPECT_EQ(now.substr(87, 11), "26122202:00");
  EXPECT_EQ(std::uint8_t(now[183]) | std::uint8_t(now[184]) << 8, 300);
}

}  // namespace
}  // namespace kelvarn::testing
