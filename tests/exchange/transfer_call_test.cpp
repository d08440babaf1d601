// Whole-program calls about what travels besides mail: distributed files both
// ways, the incoming packet limit, ZIP interoperability with Info-ZIP, and names
// from a node that try to leave the hub's directories.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "exchange/send_descriptor.h"
#include "tests/common/door_process.h"
#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"
#include "tests/common/node_peer.h"
#include "tests/exchange/file_checks.h"
#include "tests/exchange/node_records.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

using testing::descriptor;
using testing::listing;
using testing::Members;
using testing::shell;
using testing::slots_of;

class TransferCall : public ::testing::Test {
 protected:
  void SetUp() override {
    hub.conferences = {{"GEN", "C:\\NET\\GEN"}};
    hub.write("NET/GEN", testing::base_header(800, 1, 0));
    hub.write("NET/GEN.NDX", "");
    hub.net.incoming_files = 'Y';
    hub.install();
    NodeRecord registered[] = {testing::node("HUB", {}),
                               testing::node("ABC", {{"GEN", 800}}),
                               testing::node("N1", {}), testing::node("N2", {})};
    std::string bbs;
    for (const auto& r : registered) bbs += testing::bytes_of(r);
    hub.write("NET/BBS.NET", bbs);
    std::string dir = (fs::temp_directory_path() / "kelvarn-node-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    node_dir = dir;
    fs::create_directories(node_dir + "/in");
    own = testing::node("ABC", {{"GEN", 0}});
    own.set_accepts_files_flag('Y');
  }
  void TearDown() override { fs::remove_all(node_dir); }

  // An archive made by Info-ZIP's zip from the members, in the node directory.
  std::string info_zip(const std::string& name, const Members& members) {
    return testing::info_zip(node_dir, name, members);
  }

  std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // One call: the packet goes up, the answer packet (if any) comes down into
  // node_dir/in. Returns the door's exit code. The node hangs up instead of
  // sending when `give_up` is 1, instead of receiving when it is 2 (after
  // `at_send`, while the door waits to send); when `refused`, the door is
  // expected to refuse the packet while it comes up.
  int call(const std::string& packet, int give_up = 0, bool refused = false,
           const std::function<void()>& at_send = {}) {
    testing::DoorOptions options;
    options.clock = "2026-12-22 02:01:00";
    options.env = door_env;
    testing::DoorProcess door(hub, options);
    NodePeer peer(door.line_fd());
    if (give_up == 1) {
      EXPECT_TRUE(peer.wait_for_text("Ready to Receive..."));
      door.hang_up();
      int code = door.wait();
      local_console = door.local_console();
      return code;
    }
    EXPECT_EQ(peer.send_files({packet}), !refused) << peer.transfer_log();
    for (int waited = 0; waited < 30000; waited += 100) {
      if (peer.wait_for_text("Ready to Send...", 100)) {
        if (give_up == 2) {
          if (at_send) at_send();
          break;
        }
        EXPECT_TRUE(peer.receive_files(node_dir + "/in")) << peer.transfer_log();
        break;
      }
      if (peer.text().find("[y/N]") != std::string::npos) {
        peer.take_text();
        peer.write_text("N");
      }
      if (peer.text().find("Terminating Door") != std::string::npos) break;
    }
    if (give_up == 0) peer.drain(300, 20000);
    door.hang_up();
    int code = door.wait();
    local_console = door.local_console();
    return code;
  }

  std::string caller_log() { return hub.read("PCB/CALLER"); }

  testing::TempHub hub;
  std::string node_dir;
  NodeRecord own;
  std::string local_console;                                  // of the last call
  std::vector<std::pair<std::string, std::string>> door_env;  // for every call
};

// A small file system of its own (tmpfs) at `path` while the object lives;
// mounted() is false where this process may not mount one.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, const std::string& size) : path_(path) {
    fs::create_directories(path);
    mounted_ = shell("mount -t tmpfs -o size=" + size + " tmpfs '" + path +
                     "' 2>&1 && echo mounted")
                   .find("mounted") != std::string::npos;
  }
  ~SmallDisk() {
    if (mounted_) shell("umount -l '" + path_ + "'");
  }
  bool mounted() const { return mounted_; }
  // Fills the disk with one file but for about `left` bytes.
  void fill(const std::string& name, std::size_t left) const {
    shell("head -c $(( $(df -B1 --output=avail '" + path_ + "' | tail -1) - " +
          std::to_string(left) + " )) /dev/zero > '" + path_ + "/" + name + "'");
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(TransferCall, FilesTravelBothWaysWithAllFilledFromTheRegistry) {
  hub.write("NET/SEND/OUT.TXT", "for ABC and N1");
  hub.write("NET/SEND/OUT.SND", descriptor("OUT.TXT", {"ABC", "N1"}));
  hub.write("NET/SEND/LAST.TXT", "for ABC only");
  hub.write("NET/SEND/LAST.SND", descriptor("LAST.TXT", {"ABC"}));
  std::string fil = info_zip("ABC.FIL", {{"NEW.TXT", "from ABC to all"},
                                         {"NEW.SND", descriptor("NEW.TXT", {"ALL"})}});
  std::string packet = info_zip(
      "ABC.OUT", {{"ABC.INF", testing::bytes_of(own)}, {"ABC.FIL", file_bytes(fil)}});

  EXPECT_EQ(call(packet), 0);

  const std::string answer = node_dir + "/in/ABC.IN";
  ASSERT_TRUE(fs::exists(answer));
  EXPECT_NE(shell("unzip -t '" + answer + "'").find("No errors detected"),
            std::string::npos);
  ASSERT_NE(testing::zip_listing(answer).find("ABC.FIL"), std::string::npos);
  shell("cd '" + node_dir + "/in' && unzip -q -o ABC.IN ABC.FIL");
  EXPECT_EQ(shell("unzip -Z1 '" + node_dir + "/in/ABC.FIL' | sort"),
            "LAST.TXT\nOUT.TXT\n");

  EXPECT_EQ(listing(hub.path("NET/SEND")),
            (std::vector<std::string>{"NEW.SND", "NEW.TXT", "OUT.SND", "OUT.TXT"}));
  EXPECT_EQ(slots_of(hub.read("NET/SEND/OUT.SND")), (std::vector<std::string>{"", "N1"}));
  EXPECT_EQ(slots_of(hub.read("NET/SEND/NEW.SND")),
            (std::vector<std::string>{"N1", "N2"}));
  EXPECT_EQ(hub.read("NET/SEND/NEW.TXT"), "from ABC to all");
  EXPECT_NE(caller_log().find("Mail Sent to Node."), std::string::npos);
}

// Pads the archive with a ZIP comment to exactly `size` bytes.
void pad_archive(const std::string& path, std::size_t size) {
  std::size_t now = fs::file_size(path);
  ASSERT_LE(now, size);
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), 0, &error);
  ASSERT_NE(zip, nullptr);
  std::string comment(size - now, 'c');
  ASSERT_EQ(zip_set_archive_comment(zip, comment.data(), comment.size()), 0);
  ASSERT_EQ(zip_close(zip), 0);
  ASSERT_EQ(fs::file_size(path), size);
}

// The bound holds while the packet comes up: one byte more ends the transfer
// and the run, as a failed receive does.
TEST_F(TransferCall, IncomingPacketLimitImportsAtTheLimitAndRefusesOneByteMore) {
  testing::Message message;
  message.subject = "AT THE LIMIT";
  std::string packet = info_zip("ABC.OUT", {{"ABC.INF", testing::bytes_of(own)},
                                            {"GEN", testing::message_bytes(message)}});
  const std::size_t limit = fs::file_size(packet) / 1000 + 1;
  hub.net.packet_limit = static_cast<std::int32_t>(limit);
  hub.install();
  const std::string saved = file_bytes(packet);
  for (std::size_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    std::ofstream(packet, std::ios::binary) << saved;
    pad_archive(packet, limit * 1000 + extra);
    hub.write("PCB/CALLER", "");
    EXPECT_EQ(call(packet, 0, extra == 1), 0);
    bool imported = caller_log().find("Messages Imported from GEN") != std::string::npos;
    EXPECT_EQ(imported, extra == 0) << caller_log();
    bool refused = local_console.find("Error Receiving File...") != std::string::npos;
    EXPECT_EQ(refused, extra == 1) << local_console;
    if (extra == 1) {
      EXPECT_NE(caller_log().find("over the limit"), std::string::npos) << caller_log();
      EXPECT_EQ(caller_log().find("Mail Received From Node."), std::string::npos);
    }
  }
}

TEST_F(TransferCall, HostileNamesReachNothingOutsideTheHub) {
  std::string victim = hub.path("VICTIM");
  hub.write("VICTIM", "must survive");
  std::string fil =
      info_zip("ABC.FIL", {{"E1.SND", descriptor("..\\..\\VICTIM", {"ALL"})},
                           {"E2.SND", descriptor(victim, {"ALL"})},
                           {"E3.SND", descriptor("$(touch X)", {"ALL"})},
                           {"A&B", "a plain name with a metacharacter"},
                           {"E4.SND", descriptor("A&B", {"N1"})}});
  std::string packet = node_dir + "/ABC.OUT";
  int error = 0;
  zip_t* zip = zip_open(packet.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(zip, nullptr);
  const std::string inf = testing::bytes_of(own), fil_bytes = file_bytes(fil);
  Members members = {{"ABC.INF", inf},        {"ABC.FIL", fil_bytes},
                     {"..\\..\\X", "bad"},    {"../../../KVXFER-Y", "bad"},
                     {victim, "overwritten"}, {"$(touch Z)", "bad"}};
  for (const auto& [name, bytes] : members) {
    zip_source_t* source = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
    ASSERT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << name;
  }
  ASSERT_EQ(zip_close(zip), 0);
  const auto root_before = listing(hub.root());
  const auto node_before = listing(node_dir);

  EXPECT_EQ(call(packet), 0);

  EXPECT_EQ(hub.read("VICTIM"), "must survive");
  EXPECT_EQ(listing(hub.root()), root_before);
  EXPECT_EQ(listing(node_dir), node_before);
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "KVXFER-Y"));
  EXPECT_EQ(listing(hub.path("NET/SEND")), (std::vector<std::string>{"A&B", "E4.SND"}));
  for (const char* dir : {"PCB", "NET", "NET/WORK", "PKZIP", "ROSTER"}) {
    for (const auto& name : listing(hub.path(dir)))
      EXPECT_TRUE(name != "X" && name != "Y" && name != "Z") << dir << "/" << name;
  }
}

TEST_F(TransferCall, FailedTransfersEndTheRunBeforeTheirEntries) {
  std::string packet = info_zip("ABC.OUT", {{"ABC.INF", testing::bytes_of(own)}});
  const std::string registry = hub.read("NET/BBS.NET");

  EXPECT_EQ(call(packet, 1), 0);
  EXPECT_NE(local_console.find("Error Receiving File..."), std::string::npos);
  EXPECT_EQ(caller_log().find("Mail Received From Node."), std::string::npos);
  EXPECT_NE(caller_log().find("Closed."), std::string::npos);

  hub.install();  // the first call wrote the dropped caller back for the BBS
  EXPECT_EQ(call(packet, 2), 0);
  EXPECT_NE(local_console.find("Error in Transmission!"), std::string::npos);
  EXPECT_EQ(caller_log().find("Mail Sent to Node."), std::string::npos);
  // The registry keeps what enrolment wrote: no date of a send.
  const std::string bbs = hub.read("NET/BBS.NET");
  ASSERT_EQ(bbs.size(), registry.size());
  EXPECT_EQ(testing::record_of(bbs.substr(NodeRecord::kSize)).last_sent(), "");
  EXPECT_EQ(listing(hub.path("NET/WORK")), std::vector<std::string>{});
}

// kelvarn-net with the hub's drives mapped: what it printed, then "exit N".
std::string net_tool(const testing::TempHub& hub, const std::string& words) {
  return shell("KELVARN_DRIVES='" + hub.drives() +
               "' '" KELVARN_BUILD_DIR "/kelvarn-net' " + words + " 2>&1; echo exit $?");
}

// Sets the compression method of the member `name` in both of its headers.
void set_method(std::string& zip, const std::string& name, int method) {
  for (const auto& [signature, name_at, method_at] :
       {std::tuple<std::string, std::size_t, std::size_t>{"PK\x03\x04", 30, 8},
        {"PK\x01\x02", 46, 10}}) {
    for (std::size_t at = zip.find(signature); at != std::string::npos;
         at = zip.find(signature, at + 1)) {
      if (zip.compare(at + name_at, name.size(), name) == 0) {
        zip[at + method_at] = static_cast<char>(method);
      }
    }
  }
}

// A member that cannot be read (a damaged CRC, a method the reader lacks)
// costs only itself, also after the send: the rest is imported, the packet is
// set aside as it came for the sysop, each bad member is named in the caller
// log, and the packet is done with.
TEST_F(TransferCall, ADamagedMemberIsSetAsideAndTheRestImported) {
  std::mt19937 random(5);
  std::string users(20000, '\0');
  for (char& c : users) c = static_cast<char>(random());  // stored, as it will not shrink
  testing::Message message;
  message.subject = "STILL ARRIVES";
  std::string packet = info_zip("ABC.OUT", {{"ABC.INF", testing::bytes_of(own)},
                                            {"ABC.USR", users},
                                            {"GEN", testing::message_bytes(message)},
                                            {"ODD", std::string(5000, 'x')}});
  std::string bytes = file_bytes(packet);
  const std::size_t at = bytes.find(users.substr(9000, 16));
  ASSERT_NE(at, std::string::npos);
  bytes[at] ^= 0x55;
  set_method(bytes, "ODD", 6);  // imploded
  std::ofstream(packet, std::ios::binary) << bytes;

  EXPECT_EQ(call(packet), 0);
  const std::string log = caller_log();
  EXPECT_NE(log.find("Mail Sent to Node."), std::string::npos) << log;
  EXPECT_EQ(local_console.find("Error in Transmission!"), std::string::npos);
  EXPECT_NE(log.find("Messages Imported from GEN       = 1"), std::string::npos) << log;
  EXPECT_NE(log.find("Set Aside ABC.USR: CRC error"), std::string::npos) << log;
  EXPECT_NE(log.find("Set Aside ODD: method not supported"), std::string::npos) << log;
  EXPECT_NE(hub.read("NET/GEN").find("STILL ARRIVES"), std::string::npos);
  // Set aside once, as it came; the packet is not held for import any longer.
  EXPECT_EQ(listing(hub.path("NET/HOLD")), (std::vector<std::string>{"BAD"}));
  EXPECT_EQ(listing(hub.path("NET/HOLD/BAD")),
            (std::vector<std::string>{"00000001.ZIP"}));
  EXPECT_EQ(hub.read("NET/HOLD/BAD/00000001.ZIP"), bytes);
}

// A run that ends after the node's packet arrived leaves it held; the next
// run imports it after its own, and the packet's mail arrives once.
TEST_F(TransferCall, AHeldPacketIsImportedByTheNextRunOnce) {
  testing::Message message;
  message.subject = "HELD OVER";
  const std::string packet = info_zip(
      "ABC.OUT",
      {{"ABC.INF", testing::bytes_of(own)}, {"GEN", testing::message_bytes(message)}});
  const std::string saved = file_bytes(packet);

  // While the answer waits to go, the packet is unpacked beside the send under
  // names the door's searches pass by: GEN appears only after the send.
  std::vector<std::string> at_send;
  const auto look = [&] {
    for (int waited = 0; waited < 5000; waited += 20) {
      at_send = listing(hub.path("NET/WORK"));
      if (std::count_if(at_send.begin(), at_send.end(), [](const std::string& name) {
            return name.starts_with(".kv");
          }) == 2)
        break;
      usleep(20000);
    }
  };
  // The answer is never taken: the run ends there.
  EXPECT_EQ(call(packet, 2, false, look), 0);
  EXPECT_NE(local_console.find("Error in Transmission!"), std::string::npos);
  EXPECT_TRUE(std::find(at_send.begin(), at_send.end(), "ABC.IN") != at_send.end());
  EXPECT_TRUE(std::find(at_send.begin(), at_send.end(), "GEN") == at_send.end());
  EXPECT_TRUE(at_send[0].starts_with(".kv") && at_send[1].starts_with(".kv"))
      << ::testing::PrintToString(at_send);
  // Nothing of it is left, under its name or another.
  EXPECT_EQ(listing(hub.path("NET/WORK")), std::vector<std::string>{});
  EXPECT_EQ(hub.read("NET/GEN").find("HELD OVER"), std::string::npos);
  EXPECT_EQ(listing(hub.path("NET/HOLD")), (std::vector<std::string>{"00000001"}));
  EXPECT_EQ(hub.read("NET/HOLD/00000001/ABC.OUT"), saved);
  const std::string listed = net_tool(hub, "held " + hub.path("NET"));
  EXPECT_NE(listed.find("00000001  ABC.OUT"), std::string::npos) << listed;

  // The node calls again with the same mail, as a node whose call failed does.
  hub.install();
  hub.write("PCB/CALLER", "");
  EXPECT_EQ(call(packet), 0);
  const std::string log = caller_log();
  EXPECT_NE(log.find("Held Mail Imported from ABC"), std::string::npos) << log;
  EXPECT_EQ(listing(hub.path("NET/HOLD")), std::vector<std::string>{});
  const std::string base = hub.read("NET/GEN");
  const std::size_t first = base.find("HELD OVER");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(base.find("HELD OVER", first + 1), std::string::npos);
}

// A conference named like the node's packet: its export empties and writes
// the work directory's file of that name, which must not reach the held packet.
TEST_F(TransferCall, AConferenceNamedLikeThePacketLeavesTheHeldPacketWhole) {
  const std::string name = "ABC.OUT";
  hub.conferences = {{"GEN", "C:\\NET\\GEN"}, {name, "C:\\NET\\ABCOUT"}};
  std::vector<double> index;
  hub.write("NET/ABCOUT", testing::base_file(testing::base_header(2, 1, 2),
                                             testing::numbered_messages(1, 2), &index));
  hub.write("NET/ABCOUT.NDX", testing::index_bytes(index));
  hub.install();
  hub.write("NET/BBS.NET",
            testing::bytes_of(testing::node("HUB", {})) +
                testing::bytes_of(testing::node("ABC", {{"GEN", 800}, {name, 1}})));
  testing::Message message;
  message.subject = "HELD WHOLE";
  const std::string packet = info_zip(
      "ABC.OUT",
      {{"ABC.INF", testing::bytes_of(testing::node("ABC", {{"GEN", 0}, {name, 0}}))},
       {"GEN", testing::message_bytes(message)}});
  // The answer is never taken: the packet stays held.
  EXPECT_EQ(call(packet, 2), 0);
  EXPECT_NE(caller_log().find("Messages Exported from " + name), std::string::npos)
      << caller_log() << local_console;
  EXPECT_EQ(hub.read("NET/HOLD/00000001/ABC.OUT"), file_bytes(packet));
}

// Mail for a conference the hub does not carry is held under the conference's
// name and logged; once its base and CONF.NET entry exist, the sysop imports it.
TEST_F(TransferCall, MailForAConferenceTheHubLacksWaitsForItsBase) {
  testing::Message first, second;
  first.subject = "TECH ONE";
  second.subject = "TECH TWO";
  const std::string packet = info_zip(
      "ABC.OUT",
      {{"ABC.INF", testing::bytes_of(own)},
       {"TECH", testing::message_bytes(first) + testing::message_bytes(second)}});
  EXPECT_EQ(call(packet), 0);
  EXPECT_NE(caller_log().find("No Conference TECH: 2 Msgs Held"), std::string::npos)
      << caller_log();
  EXPECT_EQ(listing(hub.path("NET/HOLD/CONF")), (std::vector<std::string>{"TECH.001"}));

  std::string tool = net_tool(hub, "held " + hub.path("NET"));
  EXPECT_NE(tool.find("TECH      TECH.001  2 messages  (no CONF.NET entry yet)"),
            std::string::npos)
      << tool;

  // The sysop makes the base and its CONF.NET entry, and imports.
  hub.conferences.push_back({"TECH", "C:\\NET\\TECH"});
  hub.write("NET/TECH", testing::base_header(0, 0, 0));
  hub.write("NET/TECH.NDX", testing::index_bytes({0, 0, 0, 0}));
  hub.install();
  tool = net_tool(hub, "held " + hub.path("NET") + " import");
  EXPECT_NE(tool.find("exit 0"), std::string::npos) << tool;
  EXPECT_EQ(listing(hub.path("NET/HOLD/CONF")), std::vector<std::string>{});
  tool = net_tool(hub, "check " + hub.path("NET/TECH"));
  EXPECT_NE(tool.find("exit 0"), std::string::npos) << tool;
  EXPECT_NE(hub.read("NET/TECH").find("TECH TWO"), std::string::npos);
}

// A member that would eat into the disk reserve is refused with a caller-log
// line, the rest imported, and the packet held: a run with room imports it.
TEST_F(TransferCall, AMemberOverTheDiskReserveLeavesThePacketHeld) {
  const SmallDisk disk(hub.path("NET/WORK"), "2m");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  testing::Message message;
  message.subject = "WITHIN THE RESERVE";
  // A user list that packs small and fits the disk, but not beside the
  // default reserve of 1024 KB.
  const std::string packet =
      info_zip("ABC.OUT", {{"ABC.INF", testing::bytes_of(own)},
                           {"GEN", testing::message_bytes(message)},
                           {"ABC.USR", std::string(1500000, ' ')}});
  EXPECT_EQ(call(packet), 0);
  const std::string log = caller_log();
  EXPECT_NE(log.find("Not Unpacked ABC.USR: Disk Full or Reserve"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Mail Packet Kept for Import at a Later Run"), std::string::npos);
  EXPECT_NE(hub.read("NET/GEN").find("WITHIN THE RESERVE"), std::string::npos);
  EXPECT_EQ(listing(hub.path("NET/HOLD")), (std::vector<std::string>{"00000001"}));

  hub.install();
  hub.write("PCB/CALLER", "");
  EXPECT_EQ(call(info_zip("ABC.OUT", {{"ABC.INF", testing::bytes_of(own)}})), 0);
  EXPECT_NE(caller_log().find("Held Mail Imported from ABC"), std::string::npos);
  EXPECT_EQ(listing(hub.path("NET/HOLD")), std::vector<std::string>{});
  const std::string base = hub.read("NET/GEN");
  EXPECT_EQ(base.find("WITHIN THE RESERVE", base.find("WITHIN THE RESERVE") + 1),
            std::string::npos);
}

// A full disk, under the work directory while unpacking or under a base while
// importing, costs nothing: the packet stays held, and once there is room a
// run imports it, once, into sound bases.
TEST_F(TransferCall, AFullDiskWhileUnpackingOrImportingLosesNothing) {
  hub.conferences.push_back({"FULL", "C:\\DISK\\FULL"});
  hub.install();
  fs::create_directories(hub.path("DISK"));
  for (const bool during_import : {false, true}) {
    SCOPED_TRACE(during_import ? "importing" : "unpacking");
    fs::remove_all(hub.path("NET/HOLD"));
    const SmallDisk disk(hub.path(during_import ? "DISK" : "NET/WORK"), "2m");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    hub.write("DISK/FULL", testing::base_header(0, 0, 0));
    hub.write("DISK/FULL.NDX", testing::index_bytes({0, 0, 0, 0}));
    testing::Message message;
    message.subject = during_import ? "AFTER A FULL BASE DISK" : "AFTER A FULL WORK DISK";
    message.body_blocks = 40;
    const std::string text = testing::message_bytes(message);
    // Plenty to unpack that packs small.
    Members members = {{"ABC.INF", testing::bytes_of(own)}, {"FULL", text}};
    if (!during_import) members.push_back({"ABC.USR", std::string(3000000, ' ')});
    const std::string packet = info_zip("ABC.OUT", members);
    door_env = {{"KELVARN_DISK_RESERVE", "1"}};
    if (during_import) disk.fill("FILLER", 2048);
    hub.write("PCB/CALLER", "");
    EXPECT_EQ(call(packet), 0);
    const std::string log = caller_log();
    EXPECT_NE(log.find("Mail Packet Kept for Import at a Later Run"), std::string::npos)
        << log;
    // In the unpacking case the conference file came out: only the user list
    // did not.
    EXPECT_EQ(hub.read("DISK/FULL").find(message.subject) != std::string::npos,
              !during_import);

    // Room again; the node calls with nothing new.
    hub.remove("DISK/FILLER");
    hub.install();
    hub.write("PCB/CALLER", "");
    EXPECT_EQ(call(info_zip("ABC.OUT", {{"ABC.INF", testing::bytes_of(own)}})), 0);
    const std::string base = hub.read("DISK/FULL");
    const std::size_t first = base.find(message.subject);
    EXPECT_NE(first, std::string::npos) << caller_log();
    EXPECT_EQ(base.find(message.subject, first + 1), std::string::npos);
    EXPECT_NE(net_tool(hub, "check " + hub.path("DISK/FULL")).find("exit 0"),
              std::string::npos);
    EXPECT_EQ(listing(hub.path("NET/HOLD")), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kelvarn
