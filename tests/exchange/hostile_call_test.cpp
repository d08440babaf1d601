// A hostile node calling the hub, end to end: build/kelvarn on a pseudo-
// terminal, the node's side played with lrzsz. Each call tries one way of
// locking other nodes out, taking their files or growing what every node gets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/roster.h"
#include "netfiles/node_record.h"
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
using testing::descriptor;
using testing::node;
using testing::roster_entry;
using testing::roster_file;

const std::string kPrompt =
    "Do You Wish to Re-Receive Your Previous Mail Packet? [y/N] : ";

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

NodeRecord taking_files(NodeRecord r) {
  r.set_accepts_files_flag('Y');
  return r;
}

class HostileCall : public ::testing::Test {
 protected:
  void SetUp() override {
    hub.conferences = {{"GEN", "C:\\NET\\GEN"}};
    hub.write("NET/GEN", testing::base_header(10, 1, 0));
    hub.write("NET/GEN.NDX", "");
    hub.net.incoming_files = 'Y';
    hub.install();
    hub.write("NET/BBS.NET", bytes_of(taking_files(node("ABC", {{"GEN", 10}}))) +
                                 bytes_of(taking_files(node("ZED", {{"GEN", 10}}))) +
                                 bytes_of(taking_files(node("N2", {{"GEN", 10}}))));
    std::string dir = (fs::temp_directory_path() / "kelvarn-hostile-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    node_dir = dir;
  }
  void TearDown() override { fs::remove_all(node_dir); }

  // The node's packet code.OUT: its own record, then `members`.
  std::string packet(const std::string& code, testing::Members members = {}) {
    members.emplace_back(code + ".INF", bytes_of(taking_files(node(code, {{"GEN", 0}}))));
    return testing::info_zip(node_dir, code + ".OUT", members);
  }

  // A call that uploads `uploads`, answers the re-receive prompt with N (or
  // lets `at_prompt` act there) and takes the answer packet into `answer_in`.
  // Returns the door's exit code; the door's local console lands in `console`.
  int call(const std::vector<std::string>& uploads, const std::string& answer_in = "",
           const std::function<void(testing::DoorProcess&, NodePeer&)>& at_prompt = {},
           bool keyboard = false) {
    testing::DoorOptions options;
    options.clock = "2026-12-22 02:01:00";
    options.keyboard = keyboard;
    testing::DoorProcess door(hub, options);
    NodePeer peer(door.line_fd());
    EXPECT_TRUE(peer.send_files(uploads)) << peer.transfer_log();
    seen.clear();
    if (wait_for(peer, kPrompt)) {
      if (at_prompt) {
        at_prompt(door, peer);
      } else {
        peer.write_text("N");
      }
    }
    if (wait_for(peer, "Ready to Send...")) {
      const std::string into = answer_in.empty() ? node_dir + "/in" : answer_in;
      fs::create_directories(into);
      EXPECT_TRUE(peer.receive_files(into)) << peer.transfer_log();
    }
    peer.drain(300, 20000);
    seen += peer.take_text();
    door.hang_up();
    const int code = door.wait();
    console = door.local_console();
    return code;
  }

  bool wait_for(NodePeer& peer, const std::string& text) {
    for (int waited = 0; waited < 30000; waited += 200) {
      peer.wait_for_text(text, 200);
      seen += peer.take_text();
      if (seen.find(text) != std::string::npos) return true;
      if (seen.find("Terminating Door...") != std::string::npos) return false;
    }
    return false;
  }

  std::string caller_log() { return hub.read("PCB/CALLER"); }

  testing::TempHub hub;
  std::string node_dir;
  std::string seen;     // what the node saw of the last call
  std::string console;  // the door's local console of the last call
};

TEST_F(HostileCall, AFileNamedAfterADeviceLocksNoNodeOut) {
  const std::string device = node_dir + "/NUL.OUT";
  std::ofstream(device) << "not a packet";
  EXPECT_EQ(call({packet("ABC"), device}), 0);
  EXPECT_TRUE(fs::is_empty(hub.path("NET/WORK")));

  // ZED sorts after NUL: it is still identified as itself.
  EXPECT_EQ(call({packet("ZED")}), 0);
  const std::string log = caller_log();
  EXPECT_NE(log.find("Caller Identified as ZED"), std::string::npos) << log;
  EXPECT_EQ(log.find("Caller Identified as NUL"), std::string::npos) << log;
  EXPECT_EQ(log.find("Failed Verification Check"), std::string::npos) << log;
}

TEST_F(HostileCall, ADescriptorSmuggledAsAFileTakesNoOtherNodesFile) {
  // Waiting for N2, from another node.
  hub.write("NET/SEND/DATA.TXT", "another node's file");
  hub.write("NET/SEND/DATA.SND", descriptor("DATA.TXT", {"N2"}));
  const std::string files =
      testing::info_zip(node_dir, "ABC.FIL",
                        {{"Z.SND", descriptor("B.SND", {"N2"})},
                         {"B.SND", descriptor("DATA.TXT", {"ABC"})}});
  testing::Members members = {{"ABC.FIL", file_bytes(files)}};
  EXPECT_EQ(call({packet("ABC", members)}), 0);
  EXPECT_EQ(call({packet("ABC")}, node_dir + "/second"), 0);

  EXPECT_EQ(hub.read("NET/SEND/DATA.TXT"), "another node's file");
  EXPECT_EQ(hub.read("NET/SEND/DATA.SND"), descriptor("DATA.TXT", {"N2"}));
  EXPECT_FALSE(hub.exists("NET/SEND/B.SND"));
  EXPECT_FALSE(hub.exists("NET/SEND/Z.SND"));
  EXPECT_FALSE(fs::exists(node_dir + "/second/ABC.FIL"));
  EXPECT_NE(caller_log().find(" B.SND"), std::string::npos)  // refused, with a line
      << caller_log();
}

TEST_F(HostileCall, ARosterFloodIsCutAndFutureDatesAreDropped) {
  std::vector<RosterEntry> flood;
  for (int i = 0; i < 1500; ++i)
    flood.push_back(roster_entry("FAR", "F" + std::to_string(i), "261222"));
  flood.push_back(roster_entry("FAR", "AHEAD", "261230"));
  flood.push_back(roster_entry("FAR", "NEXT", "991231"));
  // Already on the hub from an older door: a date in the future.
  hub.write("ROSTER/NETWORK.LST", roster_file({roster_entry("OLD", "LATER", "270101")}));

  EXPECT_EQ(call({packet("ABC", {{"NETWORK.LST", roster_file(flood)}})}), 0);

  const std::string roster = hub.read("ROSTER/NETWORK.LST");
  std::size_t kept = 0;
  for (std::size_t at = 0; at < roster.size(); at += RosterEntry::kSize) {
    RosterEntry e;
    std::copy_n(roster.begin() + at, RosterEntry::kSize, e.bytes().begin());
    if (e.free()) continue;
    ++kept;
    EXPECT_LE(e.last_call(), "261222") << e.node_code();
  }
  EXPECT_EQ(kept, 1000u + 1);  // the bound, and the caller's own entry
  EXPECT_NE(caller_log().find(" Roster: 500 New Entries Refused"), std::string::npos)
      << caller_log();
}

TEST_F(HostileCall, TheInputFileIsNamedAtTheLocalKeyboardOnly) {
  // What a file the caller names would answer for him.
  hub.write("PCB/ANSWER.TXT", "Y\r");
  const auto alt_i = [](testing::DoorProcess& door, NodePeer& peer) {
    door.type_locally("\x1bi");  // the sysop's Alt-I
    usleep(500000);
    peer.write_text("C:\\PCB\\ANSWER.TXT\r");
    usleep(500000);
    door.type_locally("\r");  // the sysop names no file
  };
  EXPECT_EQ(call({packet("ABC")}, "", alt_i, true), 0);

  EXPECT_EQ(seen.find("Input from what file"), std::string::npos) << seen;
  EXPECT_NE(console.find("Input from what file: (Enter)=none? "), std::string::npos)
      << console;
  // The caller's keys answered the prompt, not the file: the previous packet
  // (pointer 10, the registry's) was not asked for again.
  EXPECT_EQ(console.find("ANSWER.TXT"), std::string::npos) << console;
}

}  // namespace
}  // namespace kelvarn
