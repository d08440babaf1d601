/*
 * Checks the settings accessors against a raw byte image, and the node directory and closed hours
 * worked out from stored values. Where settings are needed, a testing::GlobalNet is turned into
 * bytes by a test helper and copied over a NetSettings, so reading is tested against bytes that
 * NetSettings did not write itself. The closed-hours tests take the same path with only the four
 * times set, while the node directory test works on plain strings.
 */
#include "netfiles/net_settings.h"

#include <gtest/gtest.h>

#include "exchange/exchange_driver.h"
#include "tests/common/hub_files.h"

namespace kelvarn {
namespace {

NetSettings settings_of(const testing::GlobalNet& fixture) {
  NetSettings s;
  std::string bytes = testing::global_net(fixture);
  // std::copy checks no bounds, so the image must not be longer than the settings' byte array.
  std::copy(bytes.begin(), bytes.end(), s.bytes().begin());
  return s;
}

TEST(NetSettings, FieldsAtTheirOffsets) {
  testing::GlobalNet g;
  g.sysop_name = "JO SYSOP";
  g.hub_code = "HUBX";
  g.work_directory = "C:\\NET\\WORK\\";
  g.file_send_directory = "C:\\NET\\SEND\\";
  g.verification = 'Y';
  g.import_age_limit = -30;
  g.incoming_files = 'Y';
  // 70000 does not fit in 16 bits, so a limit read as a 16-bit value fails here.
  g.packet_limit = 70000;
  // The four times differ, so swapping any two of their offsets fails.
  g.closed_from_hour = 2;
  g.closed_from_minute = 5;
  g.closed_until_hour = 4;
  g.closed_until_minute = 0;
  g.tag_line = "Tag";
  NetSettings s = settings_of(g);
  EXPECT_EQ(s.sysop_name(), "JO SYSOP");
  EXPECT_EQ(s.hub_code(), "HUBX");
  EXPECT_EQ(s.work_directory(), "C:\\NET\\WORK\\");
  EXPECT_EQ(s.file_send_directory(), "C:\\NET\\SEND\\");
  EXPECT_EQ(s.verification_flag(), 'Y');
  EXPECT_EQ(s.import_age_limit(), -30);
  EXPECT_EQ(s.incoming_files_flag(), 'Y');
  EXPECT_EQ(s.incoming_packet_limit(), 70000);
  EXPECT_EQ(s.closed_from_hour(), 2);
  EXPECT_EQ(s.closed_from_minute(), 5);
  EXPECT_EQ(s.closed_until_hour(), 4);
  EXPECT_EQ(s.closed_until_minute(), 0);
  EXPECT_EQ(s.tag_line(), "Tag");
}

TEST(NetSettings, AdjustingTheWorkDirectoryKeepsEveryOtherByte) {
  NetSettings s = settings_of({});
  auto before = s.bytes();
  s.set_work_directory("C:\\NET\\WORK3\\");
  EXPECT_EQ(s.work_directory(), "C:\\NET\\WORK3\\");
  for (std::size_t i = 0; i < NetSettings::kSize; ++i) {
    // Bytes 61 to 74 may change: 14 bytes, one more than the 13 characters of the new path.
    if (i < 61 || i > 61 + 13) {
      EXPECT_EQ(s.bytes()[i], before[i]) << "byte " << i;
    }
  }
}

TEST(NodeWorkDirectory, FormedFromTheStoredOne) {
  struct Case {
    const char* stored;
    int node;
    const char* expected;
  } cases[] = {
      {"C:\\NETWORK\\WORK\\", 3, "C:\\NETWORK\\WORK3\\"},
      {"C:\\NETWORK\\WORK\\", 12, "C:\\NETWORK\\WORK12\\"},
      {"C:\\WORK", 12, "C:\\WOR12\\"},  // no final backslash: the last letter goes
      {"C:\\ABCDEFGHIJ\\KLMNOPQRST\\", 123, "C:\\ABCDEFGHIJ\\KLMNOPQRST1"},  // cut to 25
      {"", 4, "4\\"},
  };
  // The last character goes, whatever it is, then the number and a backslash are added and the
  // result is cut to 25: 24 characters kept plus "123\" make 28, so only the "1" survives.
  for (const auto& c : cases) {
    EXPECT_EQ(node_work_directory(c.stored, c.node), c.expected) << c.stored;
  }
}

NetSettings window(int fh, int fm, int uh, int um) {
  testing::GlobalNet g;
  g.closed_from_hour = fh;
  g.closed_from_minute = fm;
  g.closed_until_hour = uh;
  g.closed_until_minute = um;
  return settings_of(g);
}

TEST(ClosedWindow, BothEndsOpen) {
  struct Case {
    int fh, fm, uh, um, h, m;
    bool closed;
  } cases[] = {
      {2, 0, 4, 30, 2, 0, false},   {2, 0, 4, 30, 2, 1, true},
      {2, 0, 4, 30, 4, 29, true},   {2, 0, 4, 30, 4, 30, false},
      {22, 0, 6, 0, 23, 59, true},  {22, 0, 6, 0, 5, 59, true},
      {22, 0, 6, 0, 22, 0, false},  {22, 0, 6, 0, 6, 0, false},
      {22, 0, 6, 0, 12, 0, false},  {0, 0, 6, 0, 3, 0, false},  // from 00:00: never
      {3, 50, 3, 10, 3, 30, false}, {3, 50, 3, 10, 3, 55, false},
      {3, 50, 3, 10, 3, 5, false},
  };
  // A window may run past midnight when its hours differ, as 22:00 to 6:00 does; 3:50 to 3:10 lies
  // within one hour and never closes, not even at 3:55.
  for (const auto& c : cases) {
    EXPECT_EQ(door_closed_at(window(c.fh, c.fm, c.uh, c.um), c.h, c.m), c.closed)
        << c.fh << ":" << c.fm << "-" << c.uh << ":" << c.um << " at " << c.h << ":"
        << c.m;
  }
}

TEST(ClosedWindow, RefusalLine) {
  // Minutes are padded to two digits, hours are not.
  EXPECT_EQ(closed_window_line(window(2, 5, 4, 0)),
            "Kelvarn Unavailable Between 2:05 and 4:00");
  EXPECT_EQ(closed_window_line(window(22, 30, 6, 15)),
            "Kelvarn Unavailable Between 22:30 and 6:15");
}

}  // namespace
}  // namespace kelvarn
