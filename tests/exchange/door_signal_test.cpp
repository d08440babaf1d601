// Signals as a BBS line brings them: the door leads its own session with the
// caller's line as its controlling terminal, so the node's hang-up sends it
// SIGHUP; the system's SIGTERM comes while the door waits on a base that a
// dead program left LOCKED.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/common/door_process.h"
#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"
#include "tests/common/node_peer.h"
#include "tests/exchange/file_checks.h"
#include "tests/exchange/node_records.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::node;

constexpr std::size_t kHeaderLockAt = 16;

class DoorSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    hub.conferences = {{"GEN", "C:\\NET\\GEN"}};
    std::vector<double> index;
    hub.write("NET/GEN", testing::base_file(testing::base_header(1, 1, 1),
                                            testing::numbered_messages(1, 1), &index));
    hub.write("NET/GEN.NDX", testing::index_bytes(index));
    hub.write("NET/BBS.NET", bytes_of(node("ABC", {{"GEN", 1}})));
    hub.install();
    node_dir = hub.path("NODE");
    fs::create_directories(node_dir + "/in");
    testing::Message m;
    m.subject = "FROM THE NODE";
    m.number = 7;
    packet = testing::info_zip(node_dir, "ABC.OUT",
                               {{"ABC.INF", bytes_of(node("ABC", {{"GEN", 0}}))},
                                {"GEN", testing::message_bytes(m)}});
  }

  // A node call up to the answer packet; `before_answer` runs once the door
  // is about to send it.
  void call_until_answer(NodePeer& peer,
                         const std::function<void()>& before_answer = {}) {
    ASSERT_TRUE(peer.send_files({packet})) << peer.transfer_log();
    ASSERT_TRUE(peer.wait_for_text("N] : ", 30000)) << peer.text();
    peer.write_text("N");
    ASSERT_TRUE(peer.wait_for_text("Ready to Send...", 30000)) << peer.text();
    if (before_answer) before_answer();
    ASSERT_TRUE(peer.receive_files(node_dir + "/in")) << peer.transfer_log();
  }

  bool base_holds(const std::string& subject) {
    return hub.read("NET/GEN").find(subject) != std::string::npos;
  }

  std::string log() { return hub.read("PCB/CALLER"); }

  // Whether the node's packet is in the hold, for a later run to import.
  bool packet_held() {
    if (!fs::exists(hub.path("NET/HOLD"))) return false;
    for (const auto& e : fs::recursive_directory_iterator(hub.path("NET/HOLD"))) {
      if (e.path().filename() == "ABC.OUT") return true;
    }
    return false;
  }

  void lock_general() {
    std::string base = hub.read("NET/GEN");
    base.replace(kHeaderLockAt, 6, "LOCKED");
    hub.write("NET/GEN", base);
  }

  static testing::DoorOptions own_session() {
    testing::DoorOptions options;
    options.clock = "2026-12-22 02:01:00";
    options.own_session = true;
    return options;
  }

  testing::TempHub hub;
  std::string node_dir, packet;
};

TEST_F(DoorSignal, TheNodesHangUpAfterItsAnswerEndsNothing) {
  // Another door has BBS.NET open while this one sends: the registry write
  // after the send waits, and the node hangs up meanwhile.
  const int other_door = ::open(hub.path("NET/BBS.NET").c_str(), O_RDONLY | O_CLOEXEC);
  testing::DoorProcess door(hub, own_session());
  NodePeer peer(door.line_fd());
  call_until_answer(peer, [&] { ASSERT_EQ(::flock(other_door, LOCK_SH), 0); });
  ASSERT_FALSE(HasFatalFailure());
  door.hang_up();
  ::sleep(2);
  ::close(other_door);

  EXPECT_EQ(door.wait(60000), 0) << door.local_console();
  EXPECT_TRUE(base_holds("FROM THE NODE")) << door.local_console();
  EXPECT_NE(log().find("Messages Imported from GEN"), std::string::npos) << log();
  EXPECT_NE(log().find("Closed."), std::string::npos) << log();
  EXPECT_TRUE(fs::is_empty(hub.path("NET/WORK")));
}

TEST_F(DoorSignal, SigtermInTheWaitOnALockedBaseEndsTheRunInOrder) {
  lock_general();
  const std::string users = hub.read("PCB/USERS");
  testing::DoorProcess door(hub, own_session());
  NodePeer peer(door.line_fd());
  call_until_answer(peer);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(peer.wait_for_text("Message Base \"LOCKED\"...Retrying...", 30000))
      << peer.text();

  door.signal(SIGTERM);

  EXPECT_EQ(door.wait(30000), 0) << door.local_console();
  const std::string entries = log();
  EXPECT_NE(entries.find("Run Stopped by SIGTERM"), std::string::npos) << entries;
  EXPECT_NE(entries.find("Closed."), std::string::npos) << entries;
  EXPECT_NE(entries.find("Off Abnormally"), std::string::npos) << entries;
  // The marker is the dead program's: it stays for the sysop.
  EXPECT_EQ(hub.read("NET/GEN").substr(kHeaderLockAt, 6), "LOCKED");
  EXPECT_FALSE(base_holds("FROM THE NODE"));
  EXPECT_TRUE(packet_held());
  // Written back as for a caller who dropped: nobody on line.
  EXPECT_EQ(hub.read("PCB/PCBOARD.SYS").substr(9, 2), "  ");
  EXPECT_NE(hub.read("PCB/USERS"), users);
}

TEST_F(DoorSignal, OnceTheCallerIsGoneALockedBaseIsWaitedForAtMostTheSetTime) {
  lock_general();
  testing::DoorOptions options = own_session();
  options.env = {{"KELVARN_LOCKED_WAIT", "6"}};
  testing::DoorProcess door(hub, options);
  NodePeer peer(door.line_fd());
  call_until_answer(peer);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(peer.wait_for_text("Message Base \"LOCKED\"...Retrying...", 30000))
      << peer.text();
  door.hang_up();
  const auto gone = std::chrono::steady_clock::now();

  EXPECT_EQ(door.wait(60000), 0) << door.local_console();
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
  EXPECT_GE(waited, 5.0);
  EXPECT_LT(waited, 30.0);
  const std::string entries = log();
  EXPECT_NE(entries.find("Gave Up on LOCKED C:\\NET\\GEN"), std::string::npos) << entries;
  EXPECT_NE(entries.find("Closed."), std::string::npos) << entries;
  EXPECT_NE(door.local_console().find("C:\\NET\\GEN is still marked LOCKED after 6 "
                                      "seconds without a caller"),
            std::string::npos)
      << door.local_console();
  EXPECT_EQ(hub.read("NET/GEN").substr(kHeaderLockAt, 6), "LOCKED");
  EXPECT_TRUE(packet_held());
}

}  // namespace
}  // namespace kelvarn
