/*
 * Runs DOS command lines through the command layer against a temporary hub tree and checks exit
 * codes, console text and the files left behind. Every test works from the hub's PCB directory, so
 * a file created by a stray relative name lands inside the tree. The ZMODEM tests put a node on
 * the master end of the caller's line, and where files move, that node runs in a second thread
 * because the command itself occupies the test's thread until the transfer ends.
 */
#include "exchange/command_layer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "tests/common/node_peer.h"
#include "tests/exchange/file_checks.h"
#include "tests/exchange/hub_line.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

using testing::listing;

// Byte i is the low byte of i * 131 + i / 7: position 1 holds 131, position 7 holds 918 & 0xff =
// 150. The i / 7 term stretches the period from 256 bytes to 1792, so a lost or doubled block of
// 1024 bytes changes the data.
std::string pattern_bytes(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
  return bytes;
}

class CommandLayerTest : public HubLineTest {
 protected:
  // The base class goes first because the hub's paths are needed here. The current directory
  // belongs to the whole process, so the old one is kept for TearDown.
  void SetUp() override {
    HubLineTest::SetUp();
    start_dir = fs::current_path();
    fs::current_path(hub.path("PCB"));
  }
  // Leaves the hub's tree before the base class tears down, and keeps later tests from inheriting
  // the directory.
  void TearDown() override {
    fs::current_path(start_dir);
    HubLineTest::TearDown();
  }
  fs::path start_dir;
};

TEST_F(CommandLayerTest, EraseDeletesOnlyTheMatchingFiles) {
  for (const char* name : {"ABC.OUT", "ABC.INF", "ABCD.OUT", "GENERAL", "--------"})
    hub.write(std::string("NET/WORK/") + name, "x");
  // The name part must match in full: ABC.* takes ABC.OUT and ABC.INF but not ABCD.OUT.
  EXPECT_EQ(interpret_command("erase C:\\NET\\WORK\\ABC.*").exit_code, 0);
  EXPECT_EQ(listing(hub.path("NET/WORK")),
            (std::vector<std::string>{"--------", "ABCD.OUT", "GENERAL"}));
  // A pattern ending in a dot matches names without an extension, here GENERAL and the dashes.
  EXPECT_EQ(interpret_command("erase C:\\NET\\WORK\\*.").exit_code, 0);
  EXPECT_EQ(listing(hub.path("NET/WORK")), (std::vector<std::string>{"ABCD.OUT"}));
}

TEST_F(CommandLayerTest, ZipLinesOfTheRunAreCarriedOut) {
  hub.write("NET/WORK/GENERAL", "mail");
  hub.write("NET/WORK/--------", "");
  hub.write("ROSTER/NETWORK.LST", "roster");
  // start_program takes the program and its arguments apart, and reports a failed start in
  // dos_error, separately from the program's own exit code.
  CommandStatus packed =
      start_program("C:\\PKZIP\\PKZIP.EXE",
                    "-a C:\\NET\\WORK\\ABC.IN C:\\NET\\WORK\\*. C:\\ROSTER\\NETWORK.LST");
  EXPECT_EQ(packed.dos_error, 0);
  EXPECT_EQ(packed.exit_code, 0);
  // The archive already holds this member from the *. above; adding it again must still succeed.
  EXPECT_EQ(interpret_command("pkzip -a C:\\NET\\WORK\\ABC.IN C:\\NET\\WORK\\--------")
                .exit_code,
            0);
  fs::create_directories(hub.path("OUT"));
  EXPECT_EQ(
      interpret_command("pkunzip -o C:\\NET\\WORK\\ABC.IN C:\\OUT\\ GENERAL NETWORK.LST")
          .exit_code,
      0);
  EXPECT_EQ(listing(hub.path("OUT")),
            (std::vector<std::string>{"GENERAL", "NETWORK.LST"}));
  // With no member names everything is unpacked, over the two files already there, and the target
  // needs no trailing backslash.
  EXPECT_EQ(interpret_command("pkunzip -o C:\\NET\\WORK\\ABC.IN C:\\OUT").exit_code, 0);
  EXPECT_EQ(listing(hub.path("OUT")),
            (std::vector<std::string>{"--------", "GENERAL", "NETWORK.LST"}));
}

// An unknown command line is a command that ran and failed: dos_error stays 0 and the exit code is
// not. A program started directly gives DOS error 2, file not found. An empty line succeeds.
TEST_F(CommandLayerTest, UnknownProgramsFailAsDosWouldReportThem) {
  CommandStatus line = interpret_command("format C:");
  EXPECT_EQ(line.dos_error, 0);
  EXPECT_NE(line.exit_code, 0);
  EXPECT_NE(console.find("Bad command or file name"), std::string::npos);
  EXPECT_EQ(start_program("C:\\BIN\\OTHER.EXE", "-a X").dos_error, 2);
  EXPECT_EQ(interpret_command("").exit_code, 0);
}

TEST_F(CommandLayerTest, ShellSyntaxInWordsIsNeverInterpreted) {
  hub.write("NET/SEND/A&B", "ab");
  // This listing covers the top level only, since P.FIL appears deeper down without changing it.
  // The current and work directories are therefore checked separately.
  auto before = listing(hub.root());
  for (const char* line :
       {"erase C:\\NET\\WORK\\$(touch X)", "erase C:\\NET\\WORK\\A;touch Y",
        "pkzip -a C:\\NET\\WORK\\P.FIL C:\\NET\\SEND\\A&B",
        "pkzip -a C:\\NET\\WORK\\Q.FIL C:\\NET\\SEND\\`touch Z`",
        "pkunzip -o C:\\NET\\WORK\\P.FIL C:\\NET\\WORK\\ |touch W", "touch V"}) {
    interpret_command(line);
  }
  EXPECT_EQ(listing(hub.root()), before);
  EXPECT_EQ(listing(hub.path("PCB")), std::vector<std::string>{});
  // P.FIL shows that A&B was taken as one literal file name. Q.FIL is absent because its source
  // names no existing file.
  EXPECT_EQ(listing(hub.path("NET/WORK")), (std::vector<std::string>{"P.FIL"}));
}

TEST_F(CommandLayerTest, ZmodemBothWaysOnTheCallersLine) {
  std::string node_dir = hub.path("NODE");
  fs::create_directories(node_dir);
  std::string packet = pattern_bytes(150000);
  hub.write("NODE/ABC.OUT", packet);
  NodePeer peer(pty.master);

  bool sent = false;
  std::thread node([&] { sent = peer.send_files({node_dir + "/ABC.OUT"}); });
  CommandStatus received =
      interpret_command("DSZ port 1 pB4096 ha on rz -y C:\\NET\\WORK");
  // The join comes before sent is read, as the other thread writes it.
  node.join();
  EXPECT_TRUE(sent) << peer.transfer_log();
  EXPECT_EQ(received.exit_code, 0) << console;
  EXPECT_EQ(hub.read("NET/WORK/ABC.OUT"), packet);
  // One progress line for the file, redrawn in place.
  EXPECT_NE(console.find("\rABC.OUT  150000/150000 bytes  "), std::string::npos)
      << console;

  // Dropping three bytes shifts the pattern, so the answer differs from the packet from its first
  // byte on.
  std::string answer = pattern_bytes(70000).substr(3);
  hub.write("NET/WORK/ABC.IN", answer);
  fs::remove(node_dir + "/ABC.OUT");
  bool got = false;
  std::thread receiver([&] { got = peer.receive_files(node_dir); });
  CommandStatus send =
      interpret_command("DSZ port 1 pB4096 ha slow sz C:\\NET\\WORK\\ABC.IN");
  receiver.join();
  EXPECT_TRUE(got) << peer.transfer_log();
  EXPECT_EQ(send.exit_code, 0) << console;
  EXPECT_EQ(hub.read("NODE/ABC.IN"), answer);

  // The line is the door's again: text goes out.
  com_send("after\r\n");
  EXPECT_TRUE(peer.wait_for_text("after"));
}

// Old and new contents are both three bytes long, so only the bytes themselves tell whether the
// file was replaced.
TEST_F(CommandLayerTest, ZmodemReceiveReplacesAFile) {
  fs::create_directories(hub.path("NODE"));
  hub.write("NODE/ABC.OUT", "new");
  hub.write("NET/WORK/ABC.OUT", "old");
  NodePeer peer(pty.master);
  std::thread node([&] { peer.send_files({hub.path("NODE/ABC.OUT")}, 10000); });
  EXPECT_EQ(interpret_command("DSZ port 1 pB4096 ha on rz -y C:\\NET\\WORK").exit_code, 0)
      << console;
  node.join();
  EXPECT_EQ(hub.read("NET/WORK/ABC.OUT"), "new");
}

// No node is attached during the two commands, so each has to fail without an answer from the
// line. The peer joins afterwards to see that text still gets through.
TEST_F(CommandLayerTest, ZmodemIntoAMissingDirectoryFailsAndTheLineStaysTheDoors) {
  EXPECT_NE(interpret_command("DSZ port 1 pB4096 ha on rz -y C:\\NO\\SUCH").exit_code, 0);
  EXPECT_NE(interpret_command("DSZ port 1 pB4096 ha slow sz C:\\NO\\SUCH.IN").exit_code,
            0);
  NodePeer peer(pty.master);
  com_send("still here\r\n");
  EXPECT_TRUE(peer.wait_for_text("still here"));
}

}  // namespace
}  // namespace kelvarn
