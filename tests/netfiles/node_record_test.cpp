/*
 * Pins the byte layout of NodeRecord. Each test fills a record with random bytes, keeps a copy,
 * calls setters, and then checks both the values read back and that no byte outside the expected
 * offsets differs from the copy. The layout has two forms that overlap from offset 97: the node's
 * own fields in the first test and the last sent date in the second. The conference entries follow
 * from offset 106.
 */
#include "netfiles/node_record.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace kelvarn {
namespace {

// A fixed seed gives the same bytes on every run, so a failure can be repeated. Random contents
// make a stray write of zeros or spaces likely to show.
NodeRecord random_record(unsigned seed) {
  NodeRecord r;
  std::mt19937 random(seed);
  for (auto& b : r.bytes()) b = static_cast<std::uint8_t>(random() & 0xFF);
  return r;
}

// Offsets in changed are skipped, not required to differ, since a setter may happen to write the
// value that was already there.
void expect_only_changed(const NodeRecord& before, const NodeRecord& after,
                         const std::set<std::size_t>& changed) {
  for (std::size_t i = 0; i < NodeRecord::kSize; ++i)
    if (!changed.contains(i)) {
      EXPECT_EQ(after.bytes()[i], before.bytes()[i]) << "byte " << i;
    }
}

// Both ends are included: range(0, 5) holds six offsets.
std::set<std::size_t> range(std::size_t from, std::size_t to) {
  std::set<std::size_t> s;
  for (std::size_t i = from; i <= to; ++i) s.insert(i);
  return s;
}

TEST(NodeRecord, NodesOwnRecordFieldsAtTheirOffsets) {
  const NodeRecord before = random_record(1);
  NodeRecord r = before;
  r.set_bbs_code("NODE1");
  r.set_sysop("Jo Node");
  r.set_tag_line("The node");
  r.set_regional_hub('R');
  r.set_node_list_flag('Y');
  r.set_roster_mark('*');
  r.set_export_age_limit(-30);
  r.set_accepts_files_flag('Y');
  r.set_outgoing_packet_limit(70000);
  EXPECT_EQ(r.bbs_code(), "NODE1");
  EXPECT_EQ(r.sysop(), "Jo Node");
  EXPECT_EQ(r.tag_line(), "The node");
  EXPECT_EQ(r.regional_hub(), 'R');
  EXPECT_EQ(r.node_list_flag(), 'Y');
  EXPECT_EQ(r.roster_mark(), '*');
  EXPECT_EQ(r.export_age_limit(), -30);
  EXPECT_EQ(r.accepts_files_flag(), 'Y');
  EXPECT_EQ(r.outgoing_packet_limit(), 70000);
  EXPECT_EQ(r.bytes()[0], 5);
  EXPECT_EQ(r.bytes()[9], 7);
  EXPECT_EQ(r.bytes()[35], 8);
  EXPECT_EQ(r.bytes()[99], 0xE2);  // -30, low byte first
  EXPECT_EQ(r.bytes()[100], 0xFF);
  EXPECT_EQ(r.bytes()[102], 0x70);  // 70000 = 0x00011170
  EXPECT_EQ(r.bytes()[103], 0x11);
  EXPECT_EQ(r.bytes()[104], 0x01);
  EXPECT_EQ(r.bytes()[105], 0x00);
  // Each text takes a length byte and its characters, so "NODE1" covers 0 to 5, "Jo Node" 9 to 16
  // and "The node" 35 to 43. In 96 to 105, the age limit takes 99 and 100 and the packet limit 102
  // to 105, which leaves four bytes for the four flags.
  std::set<std::size_t> changed = range(0, 5);
  changed.merge(range(9, 16));
  changed.merge(range(35, 43));
  changed.merge(range(96, 105));
  expect_only_changed(before, r, changed);
}

// The date takes a length byte and eight characters, 97 to 105, so setting it overwrites the age
// limit and packet limit of the node's own form.
TEST(NodeRecord, LastSentDateInTheRegistryForm) {
  const NodeRecord before = random_record(2);
  NodeRecord r = before;
  r.set_last_sent("12-31-89");
  EXPECT_EQ(r.last_sent(), "12-31-89");
  EXPECT_EQ(r.bytes()[97], 8);
  expect_only_changed(before, r, range(97, 105));
}

TEST(NodeRecord, ConferenceEntriesEvery13BytesFromOffset106) {
  const NodeRecord before = random_record(3);
  NodeRecord r = before;
  r.set_conference_name(1, "GENERAL");
  r.set_conference_pointer(1, number_to_mbf(480));
  r.set_conference_name(255, "LAST");
  r.set_conference_pointer(255, number_to_mbf(1));
  r.free_conference(2);
  EXPECT_EQ(r.conference_name(1), "GENERAL");
  EXPECT_EQ(r.conference_pointer(1), number_to_mbf(480));
  EXPECT_EQ(r.bytes()[106], 7);
  EXPECT_EQ(r.bytes()[106 + 9 + 3], number_to_mbf(480)[3]);
  // Entry k starts at 106 + 13 * (k - 1). For 255 that is 3408, and its 13 bytes end exactly at
  // the record size, 3421.
  const std::size_t last = 106 + 13 * 254;
  EXPECT_EQ(last + 13, NodeRecord::kSize);
  EXPECT_EQ(r.bytes()[last], 4);
  // The last byte of a pointer is its exponent, biased by 128: 1 is 0.5 * 2^1, which gives 0x81.
  EXPECT_EQ(r.bytes()[last + 12], 0x81);
  EXPECT_TRUE(r.conference_free(2));
  EXPECT_EQ(r.conference_pointer(2), MbfSingle{});
  EXPECT_FALSE(r.conference_free(1));
  std::set<std::size_t> changed = range(106, 106 + 8);
  changed.merge(range(106 + 9, 106 + 12));
  // Entry 2 starts at 119. Freeing it may rewrite all 13 bytes, name and pointer alike.
  changed.merge(range(119, 119 + 12));
  changed.merge(range(last, last + 4));
  changed.merge(range(last + 9, last + 12));
  expect_only_changed(before, r, changed);

  r.set_conference_name(3, "       ");  // seven spaces: not free
  EXPECT_FALSE(r.conference_free(3));
}

}  // namespace
}  // namespace kelvarn
