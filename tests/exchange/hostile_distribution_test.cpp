// Distributed files from a node whose names repeat what the file-send
// directory already holds for other nodes: what was there must stay, and the
// node's own files must not reach other nodes under another's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "exchange/file_distribution.h"
#include "exchange/send_descriptor.h"
#include "exchange/zip_writer.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "tests/exchange/file_checks.h"
#include "tests/exchange/hub_line.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

std::string descriptor(std::string_view file, const std::vector<std::string>& slots) {
  SendDescriptor d;
  d.bytes()[0] = static_cast<uint8_t>(file.size());
  std::copy(file.begin(), file.end(), d.bytes().begin() + 1);
  for (std::size_t i = 1; i <= SendDescriptor::kSlots; ++i)
    d.set_slot(i, i <= slots.size() ? slots[i - 1] : "");
  return std::string(d.bytes().begin(), d.bytes().end());
}

class HostileDistribution : public HubLineTest {
 protected:
  void SetUp() override {
    HubLineTest::SetUp();
    hub.net.incoming_files = 'Y';
    load_settings();
    exchange_run().transmission_flag = true;  // the files are taken in after the send
    door_state().board.caller_log_path = "C:\\PCB\\CALLER";
    caller_state().code = "ABC";
    std::string registry;
    for (const char* code : {"HUB", "ABC", "N1", "N2"}) {
      NodeRecord r;
      r.set_bbs_code(code);
      registry.append(r.bytes().begin(), r.bytes().end());
    }
    hub.write("NET/BBS.NET", registry);
    // Waiting in the file-send directory for N2, from another node.
    hub.write("NET/SEND/DATA.TXT", "another node's file");
    hub.write("NET/SEND/DATA.SND", descriptor("DATA.TXT", {"N2"}));
  }
  void TearDown() override { HubLineTest::TearDown(); }

  void expect_waiting_file_kept() {
    EXPECT_EQ(hub.read("NET/SEND/DATA.TXT"), "another node's file");
    EXPECT_EQ(hub.read("NET/SEND/DATA.SND"), descriptor("DATA.TXT", {"N2"}));
  }
};

TEST_F(HostileDistribution, AFileNamedLikeOneWaitingDoesNotReplaceIt) {
  node_file_packet(
      {{"DATA.TXT", "the node's file"}, {"DATA.SND", descriptor("DATA.TXT", {"N1"})}});
  receive_distributed_files();
  expect_waiting_file_kept();
  EXPECT_NE(hub.read("PCB/CALLER").find("DATA.TXT"), std::string::npos);
}

TEST_F(HostileDistribution, ADescriptorWithoutItsFileIsNotTakenIn) {
  node_file_packet({{"OTHER.SND", descriptor("DATA.TXT", {"N1"})}});
  receive_distributed_files();
  EXPECT_FALSE(hub.exists("NET/SEND/OTHER.SND"));
  caller_state().code = "N1";
  registry_state().own_record.set_accepts_files_flag('Y');
  distribute_outbound_files();
  expect_waiting_file_kept();
  EXPECT_FALSE(hub.exists("NET/WORK/N1.FIL"));
}

TEST_F(HostileDistribution, AWaitingFileIsTakenAsTheNodesOnlyWhenNoDescriptorNamesIt) {
  // LOST.TXT is what a run that died between the two moves left: its
  // descriptor follows. DATA.TXT was sent to this node, which sends it back
  // under a descriptor of its own that lists nobody: served at the next call,
  // that would take the file from N2.
  hub.write("NET/SEND/LOST.TXT", "lost");
  node_file_packet({{"DATA.TXT", "another node's file"},
                    {"MINE.SND", descriptor("DATA.TXT", {})},
                    {"LOST.TXT", "lost"},
                    {"LOST.SND", descriptor("LOST.TXT", {"N1"})}});
  receive_distributed_files();
  EXPECT_FALSE(hub.exists("NET/SEND/MINE.SND"));
  EXPECT_NE(hub.read("PCB/CALLER").find("Already Waiting DATA.TXT"), std::string::npos);
  EXPECT_EQ(hub.read("NET/SEND/LOST.SND"), descriptor("LOST.TXT", {"N1"}));

  caller_state().code = "N1";
  registry_state().own_record.set_accepts_files_flag('Y');
  distribute_outbound_files();
  strike_served_files();
  expect_waiting_file_kept();
  EXPECT_FALSE(hub.exists("NET/SEND/LOST.TXT"));
  EXPECT_EQ(testing::zip_listing(hub.path("NET/WORK/N1.FIL")), "LOST.TXT\n");
}

TEST_F(HostileDistribution, ADataFileThatIsNoOrdinaryFileOfTheFilIsRefused) {
  // Each descriptor names as its file something in the work directory that is
  // not a plain file the node distributes.
  struct Case {
    const char* file;
    std::vector<std::pair<std::string, std::string>> extra;  // more .FIL members
  } cases[] = {
      {"B.SND", {{"B.SND", descriptor("DATA.TXT", {"ABC"})}}},  // a descriptor
      {"b.snd", {{"B.SND", descriptor("DATA.TXT", {"ABC"})}}},
      {"Z.SND", {}},  // itself
      {"ABC.INF", {{"ABC.INF", "inf"}}},
      {"network.lst", {{"NETWORK.LST", "roster"}}},
      {"X.OUT", {{"X.OUT", "packet"}}},
      {"NUL.TXT", {{"NUL.TXT", "device"}}},
      {"GENERAL", {}},  // in the work directory, but from the packet, not the .FIL
  };
  for (const Case& c : cases) {
    fs::remove_all(hub.path("NET/WORK"));
    fs::remove_all(hub.path("NODE"));
    fs::create_directories(hub.path("NET/WORK"));
    auto files = c.extra;
    files.emplace_back("Z.SND", descriptor(c.file, {"N1"}));
    node_file_packet(files, "mail");
    const std::string log_before = hub.exists("PCB/CALLER") ? hub.read("PCB/CALLER") : "";
    receive_distributed_files();
    std::vector<std::string> sent;
    for (const auto& e : fs::directory_iterator(hub.path("NET/SEND")))
      sent.push_back(e.path().filename());
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"DATA.SND", "DATA.TXT"})) << c.file;
    expect_waiting_file_kept();
    const std::string log = hub.read("PCB/CALLER").substr(log_before.size());
    EXPECT_TRUE(log.find(std::string(" Not a Distributed File ") + c.file) != log.npos ||
                log.find(std::string(" Bad File Name ") + c.file) != log.npos)
        << c.file << log;
  }
}

}  // namespace
}  // namespace kelvarn
