/*
 * Checks how a calling node's conference pointers are settled and how its record reaches the hub's
 * registry. The first tests call reconcile_pointer directly. The fixture tests fill the conference
 * table, write base headers on the hub and then run build_pending_record or the whole of
 * enrol_node. For enrol_node the input is the node's ABC.INF, the registry BBS.NET, in some tests
 * ABC.HST, and a reply given beforehand through answer(). The outcome is read back from those
 * files, registry_state(), the console and the caller's line.
 */
#include "exchange/enrolment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/message_files.h"
#include "tests/exchange/caller_on_line.h"
#include "tests/exchange/node_records.h"

namespace kelvarn {
namespace {

using testing::bytes_of;
using testing::carried;
using testing::node;
using testing::record_of;

// The tests write pointers as plain doubles and convert them here. Their whole numbers fit the
// 24-bit mantissa of a single, so converting back is exact and EXPECT_EQ can compare the results.
MbfSingle mbf(double n) {
  return number_to_mbf(n);
}

// Equal records; on a difference, the first offset that differs.
::testing::AssertionResult same(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  // When one string is a prefix of the other, the loop stops at the shorter length, and the two
  // sizes in the message explain the failure.
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return ::testing::AssertionFailure()
         << "sizes " << a.size() << " and " << b.size() << ", first difference at " << at;
}

// With a stored pointer, the request counts back from it: 500 with a request of 20 gives 480.
// Without one, the request is itself the new pointer. Results outside 1 to the high number are
// corrected: 500 - 500 = 0 gives 1, while 500 - 600 = -100 and 900 - 50 = 850 both give 800.
TEST(ReconcilePointer, FollowsTheRequestTheStoredPointerAndTheBase) {
  struct Case {
    const char* what;
    double stored;  // < 0: the node does not carry the conference yet
    double own;
    double high;
    double expected;
  } cases[] = {
      {"stored minus request", 500, 20, 800, 480},
      {"a difference of 0 becomes 1", 500, 500, 800, 1},
      {"a negative difference gives the high number", 500, 600, 800, 800},
      {"stored above a renumbered base", 900, 0, 800, 800},
      {"stored pointer kept", 300, 0, 800, 300},
      {"stored 0 gives the high number", 0, 0, 800, 800},
      {"difference above the high number", 900, 50, 800, 800},
      {"new conference without request", -1, 0, 800, 800},
      {"new conference asking from 300", -1, 300, 800, 300},
      {"new conference asking past the base", -1, 900, 800, 800},
      {"new conference, negative request", -1, -5, 800, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MbfSingle stored = mbf(c.stored);
    const MbfSingle high = mbf(c.high);
    // The sign of c.stored picks the argument: -1 becomes a null pointer, while 0 is passed as a
    // pointer that really is stored. The table needs both, since they are different inputs that
    // happen to give 800 when nothing is requested.
    const MbfSingle got =
        reconcile_pointer(mbf(c.own), c.stored < 0 ? nullptr : &stored, &high);
    EXPECT_EQ(mbf_to_number(got), c.expected);
  }
}

// A null high number removes the upper limit and also the fallback value. So 500 - 20 still gives
// 480 and a stored 500 is kept, but with neither a stored pointer nor a request the result is 0.
TEST(ReconcilePointer, WithoutABaseHeaderThePointerIsNotBounded) {
  const MbfSingle stored = mbf(500);
  EXPECT_EQ(mbf_to_number(reconcile_pointer(mbf(20), &stored, nullptr)), 480);
  EXPECT_EQ(mbf_to_number(reconcile_pointer(mbf(0), &stored, nullptr)), 500);
  EXPECT_EQ(mbf_to_number(reconcile_pointer(mbf(0), nullptr, nullptr)), 0);
}

// Enrolment inside the test process, on a hub with three bases.
class Enrolment : public CallerOnLineTest {
 protected:
  // The table covers the ways a requested name can turn out: two ordinary exchanged conferences,
  // one with the exchange flag off, one name shared by two bases, and one entry whose base header
  // is not written.
  void SetUp() override {
    CallerOnLineTest::SetUp();
    add_conference("GEN", "C:\\NET\\GEN", 'Y', 800);
    add_conference("TECH", "C:\\NET\\TECH", 'Y', 50);
    add_conference("LOCAL", "C:\\NET\\LOCAL", 'N', 70);
    add_conference("DUP", "C:\\NET\\DUP1", 'Y', 10);
    add_conference("DUP", "C:\\NET\\DUP2", 'Y', 20);
    add_conference("GONE", "C:\\NET\\GONE", 'Y', -1);
  }

  // A conference with its base; a negative high number leaves the base out.
  void add_conference(const std::string& name, const std::string& path, char exchange,
                      double high) {
    ConferenceEntry e;
    e.set_name(name);
    e.set_base_path(path);
    e.set_exchange_flag(exchange);
    conference_table().append(e);
    if (high >= 0) {
      // substr(7) cuts off the seven characters of "C:\NET\", so a path passed here has to start
      // with them; "C:\NET\DUP1" becomes the hub file NET/DUP1.
      hub.write("NET/" + path.substr(7), testing::base_header(high, 1, high));
    }
  }

  std::string registry() { return hub.read("NET/BBS.NET"); }
};

TEST_F(Enrolment, KeepsExchangedConferencesInTheNodesOrderWithReconciledPointers) {
  // The order here differs from the table's, so the result shows which of the two is followed.
  // LOCAL has its flag off, and NOSUCH and "general" match no table entry, so these three drop out
  // without leaving a gap.
  const NodeRecord own = node("ABC", {{"TECH", 0},
                                      {"LOCAL", 0},
                                      {"GEN", 20},
                                      {"NOSUCH", 0},
                                      {"general", 0},
                                      {"DUP", 0},
                                      {"GONE", 7}});
  // The two GEN entries tell first from last: 1 - 20 is negative and would give the high number
  // 800, whereas 500 - 20 gives the expected 480. TECH is requested with 0, so its stored 40
  // stands, being below 50.
  const NodeRecord stored = node("ABC", {{"GEN", 1}, {"GEN", 500}, {"TECH", 40}});
  NodeRecord pending;
  // The filler exposes bytes that build_pending_record fails to write, both in the unused
  // conference entries and in bytes 97 to 105.
  pending.bytes().fill(0xEE);

  build_pending_record("ABC", own, stored, conference_table(), pending);

  using C = testing::Conferences;
  // GEN: the last of two stored entries decides (500 - 20); DUP: one entry per
  // base with that base's high number; GONE has no base: the request stands.
  EXPECT_EQ(carried(pending),
            (C{{"TECH", 40}, {"GEN", 480}, {"DUP", 10}, {"DUP", 20}, {"GONE", 7}}));
  // Five entries are carried, so the unused ones start at 6. ASSERT ends the test at the first bad
  // entry instead of reporting hundreds of them.
  for (std::size_t i = 6; i <= NodeRecord::kConferences; ++i) {
    ASSERT_EQ(pending.conference_name(i), "        ") << i;
    ASSERT_EQ(pending.conference_pointer(i), (MbfSingle{0, 0, 0, 0})) << i;
  }
  EXPECT_EQ(pending.bbs_code(), "ABC");
  EXPECT_EQ(pending.sysop(), "NODE SYSOP");
  EXPECT_EQ(pending.tag_line(), "The ABC board");
  EXPECT_EQ(pending.regional_hub(), 'E');
  for (std::size_t at = 97; at <= 105; ++at) EXPECT_EQ(pending.bytes()[at], 0) << at;
}

TEST_F(Enrolment, AFreeFirstEntryLeavesNoConferenceCarried) {
  NodeRecord own = node("ABC", {{"GEN", 0}, {"TECH", 0}});
  // TECH still stands in entry 2. The empty result shows that a free entry ends the list and is
  // not skipped.
  own.free_conference(1);
  NodeRecord pending;
  build_pending_record("ABC", own, node("ABC", {}), conference_table(), pending);
  EXPECT_TRUE(carried(pending).empty());
}

TEST_F(Enrolment, CarriedEntriesStopWhenTheRecordIsFull) {
  // 255 requests for a name that two bases share would make 510 entries.
  const testing::Conferences requests(NodeRecord::kConferences, {"DUP", 0});
  NodeRecord pending;
  build_pending_record("ABC", node("ABC", requests), node("ABC", {}), conference_table(),
                       pending);
  const testing::Conferences got = carried(pending);
  // Entries alternate between 10 and 20. The first 127 requests fill 254 entries, and request 128
  // places its first base in entry 255, so the last pointer is 10 and the second base finds no
  // room. The size is asserted first because front() and back() need a filled vector.
  ASSERT_EQ(got.size(), NodeRecord::kConferences);
  EXPECT_EQ(got.front(), (std::pair<std::string, double>{"DUP", 10}));
  EXPECT_EQ(got.back(), (std::pair<std::string, double>{"DUP", 10}));
}

TEST_F(Enrolment, NewNodeIsAppendedWithTheHighNumbersAndKeptAsHistory) {
  const NodeRecord other = node("OTHER", {{"GEN", 3}});
  hub.write("NET/BBS.NET", bytes_of(other));
  NodeRecord own = node("ABC", {{"GEN", 0}, {"TECH", 0}});
  own.set_node_list_flag('Y');
  own.set_accepts_files_flag('Y');
  hub.write("NET/WORK/ABC.INF", bytes_of(own));
  // The reply has to be waiting before enrol_node starts, because that call asks the question and
  // waits for the answer before it returns.
  answer("N");

  enrol_node();

  const std::string bbs = registry();
  // Asserted because the substr calls below rely on two whole records; an offset past the end
  // would throw.
  ASSERT_EQ(bbs.size(), 2 * NodeRecord::kSize);
  EXPECT_TRUE(same(bbs.substr(0, NodeRecord::kSize), bytes_of(other)));
  const NodeRecord written = record_of(bbs.substr(NodeRecord::kSize));
  using C = testing::Conferences;
  EXPECT_EQ(carried(written), (C{{"GEN", 800}, {"TECH", 50}}));
  EXPECT_EQ(written.last_sent(), "");
  EXPECT_TRUE(same(hub.read("NET/ABC.HST"), bytes_of(written)));
  EXPECT_TRUE(same(bytes_of(registry_state().pending), bytes_of(written)));
  EXPECT_FALSE(hub.exists("NET/WORK/ABC.INF"));
  EXPECT_EQ(registry_state().own_record.accepts_files_flag(), 'Y');
  EXPECT_EQ(hub.read("PCB/CALLER"),
            testing::log_entry("      12-22-26 02:01 NOTE: ABC is a NEW NODE"));
  EXPECT_EQ(caller_received(),
            "Do You Wish to Re-Receive Your Previous Mail Packet? [y/N] : \r\n");
}

// The node's record lies between two others, so a write at a wrong offset would damage a neighbour
// or change the file's size. TECH vanishes because the node no longer requests it, and GEN becomes
// 500 - 20 = 480. No log line appears, unlike for a new node.
TEST_F(Enrolment, KnownNodeIsRewrittenInPlace) {
  const NodeRecord first = node("FIRST", {});
  NodeRecord stored = node("ABC", {{"GEN", 500}, {"TECH", 10}});
  stored.set_last_sent("12-20-26");
  const NodeRecord last = node("LAST", {});
  hub.write("NET/BBS.NET", bytes_of(first) + bytes_of(stored) + bytes_of(last));
  hub.write("NET/WORK/ABC.INF", bytes_of(node("ABC", {{"GEN", 20}})));
  answer("n");

  enrol_node();

  const std::string bbs = registry();
  ASSERT_EQ(bbs.size(), 3 * NodeRecord::kSize);
  EXPECT_TRUE(same(bbs.substr(0, NodeRecord::kSize), bytes_of(first)));
  EXPECT_TRUE(same(bbs.substr(2 * NodeRecord::kSize), bytes_of(last)));
  const NodeRecord written = record_of(bbs.substr(NodeRecord::kSize, NodeRecord::kSize));
  using C = testing::Conferences;
  EXPECT_EQ(carried(written), (C{{"GEN", 480}}));
  EXPECT_EQ(written.last_sent(), "");
  EXPECT_FALSE(hub.exists("PCB/CALLER"));
}

TEST_F(Enrolment, AnsweringYRestoresTheHistoryRecord) {
  hub.write("NET/BBS.NET", bytes_of(node("ABC", {{"GEN", 790}})));
  // History differs from both the registry and the request in pointers, sysop and date, so the
  // comparisons below pass only if the record is restored whole, not just its pointers.
  NodeRecord history = node("ABC", {{"GEN", 700}, {"TECH", 5}});
  history.set_sysop("OLD SYSOP");
  history.set_last_sent("12-21-26");
  hub.write("NET/ABC.HST", bytes_of(history));
  hub.write("NET/WORK/ABC.INF", bytes_of(node("ABC", {{"GEN", 0}})));
  answer("y");

  enrol_node();

  EXPECT_TRUE(same(registry(), bytes_of(history)));
  EXPECT_TRUE(same(hub.read("NET/ABC.HST"), bytes_of(history)));
  EXPECT_TRUE(same(bytes_of(registry_state().pending), bytes_of(history)));
}

// With no ABC.HST to go back to, a "Y" ends like an "N": GEN starts at its high number 800, and
// the new record becomes the history.
TEST_F(Enrolment, YWithoutHistoryRestoresNothing) {
  hub.write("NET/BBS.NET", "");
  hub.write("NET/WORK/ABC.INF", bytes_of(node("ABC", {{"GEN", 0}})));
  answer("Y");

  enrol_node();

  const NodeRecord written = record_of(registry());
  EXPECT_EQ(mbf_to_number(written.conference_pointer(1)), 800);
  EXPECT_TRUE(same(hub.read("NET/ABC.HST"), registry()));
}

// The file is named for ABC while the record inside claims XYZ. The existing XYZ record must stay
// as it was, a record with the code ABC is appended, and the console reports the mismatch.
TEST_F(Enrolment, TheRecordIsFiledUnderThePacketsCodeNotTheClaimedOne) {
  hub.write("NET/BBS.NET", bytes_of(node("XYZ", {{"GEN", 5}})));
  hub.write("NET/WORK/ABC.INF", bytes_of(node("XYZ", {{"GEN", 0}})));
  answer("N");

  enrol_node();

  const std::string bbs = registry();
  ASSERT_EQ(bbs.size(), 2 * NodeRecord::kSize);
  EXPECT_EQ(bbs.substr(0, NodeRecord::kSize), bytes_of(node("XYZ", {{"GEN", 5}})));
  EXPECT_EQ(record_of(bbs.substr(NodeRecord::kSize)).bbs_code(), "ABC");
  EXPECT_NE(console.find("names BBS code \"XYZ\""), std::string::npos) << console;
}

// No answer() is given, so the prompt has to run out. Pointer 790 shows that the stored record was
// kept; restoring the history would have given 700.
TEST_F(Enrolment, NoAnswerWithinTenSecondsIsNo) {
  hub.write("NET/BBS.NET", bytes_of(node("ABC", {{"GEN", 790}})));
  hub.write("NET/ABC.HST", bytes_of(node("ABC", {{"GEN", 700}})));
  hub.write("NET/WORK/ABC.INF", bytes_of(node("ABC", {{"GEN", 0}})));

  const ClockReading before = clock_now();
  enrol_node();
  const ClockReading after = clock_now();

  const int waited =
      (after.minute * 60 + after.second) - (before.minute * 60 + before.second);
  EXPECT_GE(waited, 10);
  EXPECT_LE(waited, 12);
  EXPECT_EQ(mbf_to_number(record_of(registry()).conference_pointer(1)), 790);
}

}  // namespace
}  // namespace kelvarn
