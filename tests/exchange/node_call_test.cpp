// Whole-program calls of a node: the test plays the node's mail program with a
// real ZMODEM peer on the door's line, sends its packet (made with Info-ZIP's
// zip), answers the re-receive prompt and takes the answer packet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "netfiles/node_record.h"
#include "support/mbf.h"
#include "tests/common/door_process.h"
#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"
#include "tests/common/node_peer.h"
#include "tests/exchange/file_checks.h"
#include "tests/exchange/node_records.h"
#include "tests/exchange/roster_records.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

using testing::bytes_of;
using testing::node;
using testing::record_of;

const std::string kName = "Kel\x04varn v4.6";
const std::string kPrompt =
    "Do You Wish to Re-Receive Your Previous Mail Packet? [y/N] : ";

std::vector<double> pointers(const NodeRecord& r) {
  std::vector<double> out;
  for (const auto& [name, pointer] : testing::carried(r)) out.push_back(pointer);
  return out;
}

using testing::purged;
using testing::roster_entry;

std::string roster_of(const std::vector<RosterEntry>& entries) {
  return testing::roster_file(entries);
}

// What the node saw and what the door left.
struct Call {
  int exit_code = -1;
  std::string node_saw;      // the door's text outside the transfers
  std::string answer_in;     // directory the answer packet was received into
  double prompt_wait_s = 0;  // from the prompt to the door's next text
};

class NodeCall : public ::testing::Test {
 protected:
  void SetUp() override {
    hub.conferences = {{"GEN", "C:\\NET\\GEN"}, {"TECH", "C:\\NET\\TECH"}};
    add_base("GEN", 800);
    add_base("TECH", 50);
    hub.install();
    std::string dir = (fs::temp_directory_path() / "kelvarn-node-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    node_dir = dir;
    fs::create_directories(node_dir + "/in");
  }
  void TearDown() override { fs::remove_all(node_dir); }

  void add_base(const std::string& name, double high) {
    hub.write("NET/" + name, testing::base_header(high, 1, 0));
    hub.write("NET/" + name + ".NDX", "");
  }

  // The node's packet `name` (code.OUT) holding the given members.
  std::string packet(const std::string& name, const testing::Members& members) {
    return testing::info_zip(node_dir, name, members);
  }

  std::string packet_for(const NodeRecord& own, const std::string& roster = "") {
    testing::Members members = {{"ABC.INF", bytes_of(own)}};
    if (!roster.empty()) members.emplace_back("NETWORK.LST", roster);
    return packet("ABC.OUT", members);
  }

  // One call: the packet goes up, the prompt gets `answer` (none: the door
  // waits it out), the answer packet comes down when the door sends one.
  // `sent_before`: files the node sends ahead of the packet, in the same session.
  Call call(const std::string& packet_path, const std::string& answer = "N",
            const std::string& clock = "2026-12-22 02:01:00",
            std::vector<std::string> sent_before = {}) {
    testing::DoorOptions options;
    options.clock = clock;
    options.env = door_env;
    testing::DoorProcess door(hub, options);
    NodePeer peer(door.line_fd());
    Call result;
    result.answer_in = node_dir + "/in";
    sent_before.push_back(packet_path);
    EXPECT_TRUE(peer.send_files(sent_before)) << peer.transfer_log();
    Transcript seen{peer, {}};
    const std::size_t asked_at = seen.wait_for(kPrompt);
    if (asked_at != std::string::npos) {
      if (at_prompt) at_prompt(door);
      const auto asked = std::chrono::steady_clock::now();
      if (!answer.empty()) peer.write_text(answer);
      seen.wait_for("\r\n", asked_at);
      result.prompt_wait_s =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    }
    if (seen.wait_for("Ready to Send...") != std::string::npos) {
      EXPECT_TRUE(peer.receive_files(result.answer_in)) << peer.transfer_log();
    }
    peer.drain(300, 20000);
    result.node_saw = seen.text + peer.take_text();
    door.hang_up();
    result.exit_code = door.wait();
    return result;
  }

  // The door's text as the node sees it, outside the transfers.
  struct Transcript {
    NodePeer& peer;
    std::string text;

    // Reads until `wanted` stands in the text at or after `from`, the door
    // ends, or 30 seconds pass. The offset just past it, or npos.
    std::size_t wait_for(const std::string& wanted, std::size_t from = 0) {
      for (int waited = 0; waited < 30000; waited += 200) {
        peer.wait_for_text(wanted, 200);
        text += peer.take_text();
        const std::size_t at = text.find(wanted, from);
        if (at != std::string::npos) return at + wanted.size();
        if (text.find("Terminating Door...") != std::string::npos) break;
      }
      return std::string::npos;
    }
  };

  // The caller log's entries, each without its CR LF; the transfers' reports
  // (bytes and a rate that varies) are left out.
  std::vector<std::string> log() {
    const std::string bytes = hub.read("PCB/CALLER");
    std::vector<std::string> entries;
    for (std::size_t at = 0; at + 64 <= bytes.size(); at += 64) {
      EXPECT_EQ(bytes.substr(at + 62, 2), "\r\n");
      const std::string e = bytes.substr(at, 62);
      if (e.find(" cps ") == std::string::npos) entries.push_back(e);
    }
    EXPECT_EQ(bytes.size() % 64, 0u);
    return entries;
  }

  static std::string entry(const std::string& text) {
    std::string e = "      12-22-26 02:01 " + text;
    return e + std::string(62 - std::min<std::size_t>(62, e.size()), ' ');
  }

  testing::TempHub hub;
  std::string node_dir;
  std::vector<std::pair<std::string, std::string>> door_env;
  // While the door waits for the answer to the prompt.
  std::function<void(testing::DoorProcess&)> at_prompt;
};

TEST_F(NodeCall, FirstCallOfANewNode) {
  const NodeRecord other = node("OTHER", {{"GEN", 3}});
  hub.write("NET/BBS.NET", bytes_of(other));

  Call c = call(packet_for(node("ABC", {{"GEN", 0}, {"TECH", 0}})));

  EXPECT_EQ(c.exit_code, 0);
  const std::vector<std::string> entries = log();
  ASSERT_GE(entries.size(), 5u);
  EXPECT_EQ(entries[0], entry(kName + " Opened."));
  EXPECT_EQ(entries[1], entry("Mail Received From Node."));
  EXPECT_EQ(entries[2], entry("Caller Identified as ABC"));
  EXPECT_EQ(entries[3], entry("NOTE: ABC is a NEW NODE"));
  EXPECT_EQ(entries.back(), entry(kName + " Closed."));
  const std::string caller_log = hub.read("PCB/CALLER");
  EXPECT_NE(caller_log.find("Received ABC.OUT "), std::string::npos) << caller_log;
  EXPECT_NE(caller_log.find("Sent ABC.IN "), std::string::npos) << caller_log;

  const std::string bbs = hub.read("NET/BBS.NET");
  ASSERT_EQ(bbs.size(), 2 * NodeRecord::kSize);
  EXPECT_EQ(bbs.substr(0, NodeRecord::kSize), bytes_of(other));
  EXPECT_EQ(record_of(bbs.substr(NodeRecord::kSize)).bbs_code(), "ABC");
  // The history record is the record as enrolled: the base's high numbers, so
  // a new node gets no old messages, and no date.
  const NodeRecord history = record_of(hub.read("NET/ABC.HST"));
  EXPECT_EQ(pointers(history), (std::vector<double>{800, 50}));
  EXPECT_EQ(history.last_sent(), "");
  EXPECT_EQ(history.sysop(), "NODE SYSOP");
}

TEST_F(NodeCall, PointersOfAKnownNode) {
  hub.net.verification = 'Y';  // registered: verification passes without an entry
  hub.conferences = {
      {"A", "C:\\NET\\A"}, {"B", "C:\\NET\\B"}, {"C", "C:\\NET\\C"}, {"D", "C:\\NET\\D"}};
  for (const char* name : {"A", "B", "C", "D"}) add_base(name, 800);
  hub.install();
  hub.write("NET/BBS.NET",
            bytes_of(node("ABC", {{"A", 500}, {"B", 500}, {"C", 500}, {"D", 900}})));

  Call c = call(packet_for(node("ABC", {{"A", 20}, {"B", 500}, {"C", 600}, {"D", 0}})));

  EXPECT_EQ(c.exit_code, 0);
  EXPECT_EQ(pointers(record_of(hub.read("NET/ABC.HST"))),
            (std::vector<double>{480, 1, 800, 800}));
  EXPECT_EQ(hub.read("NET/BBS.NET").size(), NodeRecord::kSize);
  const std::vector<std::string> entries = log();
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(entries[2], entry("Caller Identified as ABC"));
  EXPECT_EQ(entries[3].find("ABC"), std::string::npos) << entries[3];
}

TEST_F(NodeCall, ReReceiveRestoresTheHistoryRecord) {
  hub.write("NET/BBS.NET", bytes_of(node("ABC", {{"GEN", 790}})));
  NodeRecord history = node("ABC", {{"GEN", 700}, {"TECH", 40}});
  history.set_last_sent("12-21-26");
  hub.write("NET/ABC.HST", bytes_of(history));

  Call c = call(packet_for(node("ABC", {{"GEN", 0}})), "Y");

  EXPECT_EQ(c.exit_code, 0);
  EXPECT_NE(c.node_saw.find(kPrompt + "\r\n"), std::string::npos) << c.node_saw;
  EXPECT_EQ(hub.read("NET/ABC.HST"), bytes_of(history));
}

TEST_F(NodeCall, NoAnswerWithinTenSecondsIsNo) {
  hub.write("NET/BBS.NET", bytes_of(node("ABC", {{"GEN", 790}})));
  hub.write("NET/ABC.HST", bytes_of(node("ABC", {{"GEN", 700}})));

  Call c = call(packet_for(node("ABC", {{"GEN", 0}})), "");

  EXPECT_EQ(c.exit_code, 0);
  EXPECT_GE(c.prompt_wait_s, 9.9);
  EXPECT_LT(c.prompt_wait_s, 13);
  EXPECT_EQ(pointers(record_of(hub.read("NET/ABC.HST"))), (std::vector<double>{790}));
}

// A name that is not a plain DOS file name never reaches the work directory:
// the receive refuses it and the run ends as after a failed receive.
TEST_F(NodeCall, NamesThatAreNotDosNamesAreRefusedAtTheReceive) {
  for (const char* name : {"A+B.OUT", "ABCDEFGHI.OUT"}) {
    SCOPED_TRACE(name);
    hub.install();
    hub.remove("PCB/CALLER");
    const std::string packet_path =
        packet(name, {{"ABC.INF", bytes_of(node("ABC", {}))}});
    testing::DoorOptions options;
    options.clock = "2026-12-22 02:01:00";
    testing::DoorProcess door(hub, options);
    NodePeer peer(door.line_fd());
    EXPECT_FALSE(peer.send_files({packet_path}));
    EXPECT_NE(peer.transfer_log().find("skipped"), std::string::npos)
        << peer.transfer_log();
    EXPECT_TRUE(peer.wait_for_text("Error Receiving File...\r\nTerminating Door..."))
        << peer.text();
    EXPECT_EQ(door.wait(), 0);
    const std::vector<std::string> entries = log();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[1], entry(std::string("ZMODEM: refused the name ") + name));
    EXPECT_EQ(entries[2], entry(kName + " Closed."));
    EXPECT_TRUE(fs::is_empty(hub.path("NET/WORK")));
  }
}

TEST_F(NodeCall, RefusedCallsWithTheirEntries) {
  struct Case {
    const char* what;
    char verification;
    bool registry;
    std::string packet_name;
    std::vector<std::string> entries;  // between "Mail Received" and "Closed."
    std::string shown;
  } cases[] = {
      {"hub code",
       'N',
       true,
       "HUB.OUT",
       {"Caller Identified as HUB", "WARNING: NODE ID DUPLICATES HUB ID!"},
       "\r\nWarning: HUB System Operating With Identical BBS CODE!.\r\n"},
      {"not registered",
       'Y',
       true,
       "ABC.OUT",
       {"Caller Identified as ABC", "\bABC Failed Verification Check."},
       "\r\nNode Entry Not Found on BBS.NET...\r\n"},
      {"no registry",
       'N',
       false,
       "ABC.OUT",
       {"Caller Identified as ABC", "Unable to Find C:\\NET\\BBS.NET"},
       "\r\nBBS.NET Not Found...\r\n"},
      {"no .OUT",
       'N',
       true,
       "ABC.ZIP",
       {"Unable to Determine Caller BBS CODE."},
       "\r\nCannot Find \".OUT\" File in C:\\NET\\WORK\\\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    hub.net.verification = k.verification;
    hub.install();
    hub.remove("PCB/CALLER");
    const std::string registry = bytes_of(node("HUB", {})) + bytes_of(node("XYZ", {}));
    if (k.registry) {
      hub.write("NET/BBS.NET", registry);
    } else {
      hub.remove("NET/BBS.NET");
    }

    Call c = call(packet(k.packet_name, {{"ABC.INF", bytes_of(node("ABC", {}))}}));

    EXPECT_EQ(c.exit_code, 0);
    std::vector<std::string> expected = {entry(kName + " Opened."),
                                         entry("Mail Received From Node.")};
    for (const std::string& e : k.entries) {
      // "\b" marks an event written right after the time, without a blank.
      expected.push_back(e[0] == '\b' ? entry("").substr(0, 20) + e.substr(1) +
                                            std::string(62 - 20 - e.size() + 1, ' ')
                                      : entry(e));
    }
    expected.push_back(entry(kName + " Closed."));
    EXPECT_EQ(log(), expected);
    EXPECT_NE(c.node_saw.find(k.shown + "Terminating Door...Returning to PCBoard..."),
              std::string::npos)
        << c.node_saw;
    EXPECT_EQ(c.node_saw.find(kPrompt), std::string::npos);
    EXPECT_TRUE(fs::is_empty(hub.path("NET/WORK")));
    if (k.registry) {
      EXPECT_EQ(hub.read("NET/BBS.NET"), registry);
    }
    EXPECT_FALSE(hub.exists("NET/ABC.HST"));
  }
}

TEST_F(NodeCall, APacketWithoutAWholeInfEndsTheRunBeforeTheRegistry) {
  struct Case {
    const char* what;
    testing::Members members;
    const char* entry;
  } cases[] = {
      {"no .INF",
       {{"ABC.USR", std::string(10, '\0')}},
       "Missing ABC.INF in Mail Packet."},
      {"short .INF",
       {{"ABC.INF", std::string(100, 'x')}},
       "Unreadable ABC.INF in Mail Packet."},
  };
  const std::string registry = bytes_of(node("XYZ", {}));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    hub.remove("PCB/CALLER");
    hub.write("NET/BBS.NET", registry);

    Call c = call(packet("ABC.OUT", k.members));

    EXPECT_EQ(c.exit_code, 0);
    const std::vector<std::string> entries = log();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[2], entry("Caller Identified as ABC"));
    EXPECT_EQ(entries[3], entry(k.entry));
    EXPECT_NE(c.node_saw.find("Cannot Read \"ABC.INF\" From Mail Packet.\r\n"),
              std::string::npos)
        << c.node_saw;
    EXPECT_EQ(hub.read("NET/BBS.NET"), registry);
    EXPECT_FALSE(hub.exists("NET/ABC.HST"));
  }
}

TEST_F(NodeCall, RosterMergeAndPurge) {
  // Today 900315: the purge date is 900301.
  const RosterEntry kept = roster_entry("HUB", "N1", "900310");
  const RosterEntry stale = roster_entry("HUB", "N2", "900220");
  const RosterEntry refreshed_before = roster_entry("FAR", "N3", "900305");
  hub.write("ROSTER/NETWORK.LST", roster_of({kept, stale, refreshed_before}));
  hub.write("NET/BBS.NET", bytes_of(node("ABC", {})));
  const RosterEntry ignored = roster_entry("FAR", "N4", "900228");
  const RosterEntry refreshed = roster_entry("FAR", "N3", "900301");
  const RosterEntry not_added = roster_entry("FAR", "N5", "900301");
  const RosterEntry added = roster_entry("FAR", "N6", "900302");

  NodeRecord own = node("ABC", {});
  own.set_roster_mark('*');
  Call c = call(packet_for(own, roster_of({ignored, refreshed, not_added, added})), "N",
                "1990-03-15 02:01:00");

  EXPECT_EQ(c.exit_code, 0);
  RosterEntry caller = roster_entry("HUB", "ABC", "900315", "The ABC board");
  caller.set_regional_hub('E');
  caller.set_roster_mark('*');
  // The caller's entry takes the record the purge of an earlier call left free
  // only at the next call: the purge comes after the merge.
  EXPECT_EQ(hub.read("ROSTER/NETWORK.LST"),
            roster_of({kept, purged(stale), refreshed, added, caller}));
}

TEST_F(NodeCall, NodeListInTheAnswerPacket) {
  std::vector<std::pair<std::string, double>> seven, nine;
  for (int i = 1; i <= 9; ++i) {
    const std::string name = "C" + std::to_string(i);
    if (i <= 7) seven.emplace_back(name, 0);
    nine.emplace_back(name, 0);
  }
  hub.write("NET/BBS.NET", bytes_of(node("ZERO", {})) + bytes_of(node("SEVEN", seven)) +
                               bytes_of(node("NINE", nine)));
  NodeRecord own = node("ABC", {});
  own.set_node_list_flag('Y');

  Call c = call(packet_for(own));

  EXPECT_EQ(c.exit_code, 0);
  ASSERT_TRUE(fs::exists(c.answer_in + "/ABC.IN")) << c.node_saw;
  EXPECT_EQ(std::system(("unzip -tq '" + c.answer_in + "/ABC.IN' >/dev/null").c_str()),
            0);
  ASSERT_EQ(
      std::system(("cd '" + c.answer_in + "' && unzip -oq ABC.IN NODELIST").c_str()), 0);
  std::ifstream in(c.answer_in + "/NODELIST", std::ios::binary);
  const std::string list{std::istreambuf_iterator<char>(in),
                         std::istreambuf_iterator<char>()};
  const std::string rule = std::string(74, '-') + "\r\n \r\n \r\n";
  std::string names7, names9;
  for (int i = 1; i <= 7; ++i) names7 += "        C" + std::to_string(i);
  const std::string expected_blocks[] = {
      "Conferences Carried:\r\n \r\n \r\n \r\n" + rule,
      "Conferences Carried:\r\n \r\n" + names7 + "\r\n \r\n \r\n" + rule,
      "Conferences Carried:\r\n \r\n" + names7 + "\r\n        C8        C9 \r\n \r\n" +
          rule,
  };
  EXPECT_EQ(list.rfind(std::string(24, ' ') + "Vormast Participating Node List\r\n", 0),
            0u);
  std::size_t at = 0;
  for (const std::string& block : expected_blocks) {
    at = list.find(block, at);
    EXPECT_NE(at, std::string::npos) << list;
  }
}

// While the packet comes in, a copy of the door exports what the registry
// holds for the node; the run takes that export only when it rests on what the
// run itself would export on. Either way the answer and the registry are the
// run's own: the messages above the pointers, the pointers moved past them.
TEST_F(NodeCall, TheExportMadeWhileThePacketComesInGivesTheRunsAnswer) {
  std::vector<double> index;
  hub.write("NET/GEN", testing::base_file(testing::base_header(30, 1, 30),
                                          testing::numbered_messages(1, 30), &index));
  hub.write("NET/GEN.NDX", testing::index_bytes(index));
  struct Case {
    const char* what;
    double request;     // the node's request for GEN (over 0: again)
    bool armed;         // a fault rule armed, one that never fires
    const char* from;   // KELVARN_EXPORT_AHEAD: the packet size it starts at
    double first_sent;  // the first GEN message in the answer
    bool made_ahead;
  };
  const Case cases[] = {
      {"asks nothing again: the export made ahead is taken", 0, false, "0", 11, true},
      {"asks for 5 again: the export made ahead is thrown away", 5, false, "0", 6, true},
      {"a fault rule armed: no export ahead", 0, true, "0", 11, false},
      {"a packet under the size it starts at: none", 0, false, "1000000", 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hub.write("NET/BBS.NET", bytes_of(node("ABC", {{"GEN", 10}})));
    // What a killed run left of its export ahead goes at the start.
    fs::create_directories(hub.path("NET/WORK/.kvahead"));
    hub.write("NET/WORK/.kvahead/GEN", "left by a killed run");
    fs::remove_all(node_dir + "/in");
    fs::create_directories(node_dir + "/in");
    door_env = {{"KELVARN_EXPORT_AHEAD", c.from}};
    if (c.armed) door_env.emplace_back("KELVARN_FAULT", "rmdir:999999:EIO");
    bool made_ahead = false;
    at_prompt = [&](testing::DoorProcess&) {
      made_ahead = hub.exists("NET/WORK/.kvahead");
    };

    Call call_made = call(packet_for(node("ABC", {{"GEN", c.request}})));

    EXPECT_EQ(call_made.exit_code, 0);
    EXPECT_EQ(made_ahead, c.made_ahead);
    EXPECT_FALSE(hub.exists("NET/WORK/.kvahead"));
    ASSERT_EQ(
        std::system(("cd '" + call_made.answer_in + "' && unzip -oq ABC.IN GEN").c_str()),
        0)
        << call_made.node_saw;
    std::ifstream in(call_made.answer_in + "/GEN", std::ios::binary);
    const std::string sent{std::istreambuf_iterator<char>(in),
                           std::istreambuf_iterator<char>()};
    std::vector<double> numbers;
    for (const std::string& m : testing::split_messages(sent))
      numbers.push_back(testing::header_number(m));
    std::vector<double> expected;
    for (double n = c.first_sent; n <= 30; ++n) expected.push_back(n);
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(pointers(record_of(hub.read("NET/BBS.NET"))), std::vector<double>{30});
  }
}

// A node that sends its packet twice in one session: the second replaces the
// first, and what was inflated of the first as it came in is not imported.
TEST_F(NodeCall, APacketSentAgainInTheSameSessionIsTheOneImported) {
  const auto packet_saying = [&](const std::string& dir, const std::string& text) {
    testing::Message m;
    m.text = text;
    fs::create_directories(node_dir + "/" + dir);
    return testing::info_zip(node_dir + "/" + dir, "ABC.OUT",
                             {{"ABC.INF", bytes_of(node("ABC", {{"GEN", 0}}))},
                              {"GEN", testing::message_bytes(m)}});
  };
  hub.write("NET/BBS.NET", bytes_of(node("ABC", {{"GEN", 0}})));
  const std::string first = packet_saying("first", "From the packet sent first.");
  door_env = {{"KELVARN_EXPORT_AHEAD", "0"}};
  Call c = call(packet_saying("second", "From the packet sent again."), "N",
                "2026-12-22 02:01:00", {first});

  EXPECT_EQ(c.exit_code, 0) << c.node_saw;
  const std::string base = hub.read("NET/GEN");
  EXPECT_NE(base.find("From the packet sent again."), std::string::npos) << c.node_saw;
  EXPECT_EQ(base.find("From the packet sent first."), std::string::npos);
}

// A run killed while its export ahead is at work (or done and not yet taken)
// loses nothing: the copy dies with it, and the next call clears what it left
// and gets every message the first one never got.
TEST_F(NodeCall, ARunKilledBesideItsExportAheadLosesNothing) {
  std::vector<double> index;
  hub.write("NET/GEN", testing::base_file(testing::base_header(30, 1, 30),
                                          testing::numbered_messages(1, 30), &index));
  hub.write("NET/GEN.NDX", testing::index_bytes(index));
  hub.write("NET/BBS.NET", bytes_of(node("ABC", {{"GEN", 10}})));
  {
    testing::DoorOptions options;
    options.clock = "2026-12-22 02:01:00";
    options.env = {{"KELVARN_EXPORT_AHEAD", "0"}};
    testing::DoorProcess door(hub, options);
    NodePeer peer(door.line_fd());
    ASSERT_TRUE(peer.send_files({packet_for(node("ABC", {{"GEN", 0}}))}));
    Transcript seen{peer, {}};
    ASSERT_NE(seen.wait_for(kPrompt), std::string::npos);
    door.signal(SIGKILL);
    door.wait();
  }
  EXPECT_EQ(pointers(record_of(hub.read("NET/BBS.NET"))), std::vector<double>{10});

  fs::remove_all(node_dir + "/in");
  fs::create_directories(node_dir + "/in");
  door_env = {{"KELVARN_EXPORT_AHEAD", "0"}};
  Call again = call(packet_for(node("ABC", {{"GEN", 0}})));

  EXPECT_EQ(again.exit_code, 0) << again.node_saw;
  EXPECT_FALSE(hub.exists("NET/WORK/.kvahead"));
  ASSERT_EQ(std::system(("cd '" + again.answer_in + "' && unzip -oq ABC.IN GEN").c_str()),
            0)
      << again.node_saw;
  std::ifstream in(again.answer_in + "/GEN", std::ios::binary);
  const std::string sent{std::istreambuf_iterator<char>(in),
                         std::istreambuf_iterator<char>()};
  EXPECT_EQ(testing::split_messages(sent).size(), 20u);
  EXPECT_EQ(pointers(record_of(hub.read("NET/BBS.NET"))), std::vector<double>{30});
}

}  // namespace
}  // namespace kelvarn
