/*
 * Checks how files travel between nodes through the hub's SEND directory, where a descriptor names
 * a file and the nodes still to receive it. Going out, distribute_outbound_files packs the
 * caller's files into ABC.FIL, and strike_served_files afterwards removes the caller from the
 * slots and deletes what nobody is waiting for. Coming in, receive_distributed_files takes files
 * and descriptors from the node's packet and moves them to SEND. The tests compare directories,
 * descriptor bytes and archive listings before and after these calls.
 */
#include "exchange/file_distribution.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "exchange/send_descriptor.h"
#include "exchange/zip_writer.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "platform/os.h"
#include "tests/exchange/file_checks.h"
#include "tests/exchange/hub_line.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

using testing::descriptor;
using testing::listing;
using testing::slots_of;

// Builds a registry image of back-to-back records in the order given, with just the code set in
// each. Code order matters to the tests that expand "all".
std::string registry_file(const std::vector<std::string>& codes) {
  std::string all;
  for (const auto& code : codes) {
    NodeRecord r;
    r.set_bbs_code(code);
    all.append(r.bytes().begin(), r.bytes().end());
  }
  return all;
}

// The caller is ABC and accepts files. The registry also lists HUB, N1 and N2, so a test can tell
// which codes an "all" is expanded to.
class FileDistributionTest : public HubLineTest {
 protected:
  void SetUp() override {
    HubLineTest::SetUp();
    caller_state().code = "ABC";
    registry_state().own_record.set_accepts_files_flag('Y');
    hub.write("NET/BBS.NET", registry_file({"HUB", "N1", "ABC", "N2"}));
  }
  void TearDown() override { HubLineTest::TearDown(); }
};

TEST_F(FileDistributionTest, CallerIsStruckFromEverySlotAndTheFilePacked) {
  hub.write("NET/SEND/DATA.TXT", "data");
  // ABC sits in slots 3 and 7, so stopping after the first match would be noticed. The 0xEE filler
  // makes stray writes between the texts visible.
  std::string before =
      descriptor("DATA.TXT", {"N1", "N2", "ABC", "N3", "", "", "ABC"}, 0xEE);
  hub.write("NET/SEND/DATA.SND", before);
  distribute_outbound_files();
  // Packed, but struck only once the answer packet has gone.
  EXPECT_EQ(hub.read("NET/SEND/DATA.SND"), before);
  strike_served_files();

  std::string after = hub.read("NET/SEND/DATA.SND");
  // slots_of drops unused slots at the end, so the struck slot 7 does not appear here, while slot
  // 3 shows as a gap before N3: the remaining slots do not move up.
  EXPECT_EQ(slots_of(after), (std::vector<std::string>{"N1", "N2", "", "N3"}));
  for (std::size_t i = 0; i < SendDescriptor::kSize; ++i) {
    // Slots are 9 bytes apart from offset 256, so slots 3 and 7 begin at 256 + 18 = 274 and 256 +
    // 54 = 310. Those two bytes alone may change; the rest of a struck slot keeps its old
    // contents.
    if (i != 256 + 9 * 2 && i != 256 + 9 * 6) {
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_EQ(testing::zip_listing(hub.path("NET/WORK/ABC.FIL")), "DATA.TXT\n");
  // N1, N2 and N3 have yet to collect the file, so it must outlive this call.
  EXPECT_TRUE(hub.exists("NET/SEND/DATA.TXT"));
}

// LAST has ABC as its sole receiver and goes once ABC is struck. EMPTY has no receiver, so it is
// deleted without having been packed. AMP still waits for N1 and stays with its file, whose name
// also shows that an ampersand is taken literally.
TEST_F(FileDistributionTest, ServedDescriptorsGoWithTheirFiles) {
  hub.write("NET/SEND/LAST.TXT", "last");
  hub.write("NET/SEND/LAST.SND", descriptor("LAST.TXT", {"", "ABC"}));
  hub.write("NET/SEND/EMPTY.TXT", "nobody");
  hub.write("NET/SEND/EMPTY.SND", descriptor("EMPTY.TXT", {}));
  hub.write("NET/SEND/A&B", "metacharacters are only characters");
  hub.write("NET/SEND/AMP.SND", descriptor("A&B", {"ABC", "N1"}));
  distribute_outbound_files();
  // Three files and three descriptors: nothing may be deleted before the strike, not even the pair
  // without receivers.
  EXPECT_EQ(listing(hub.path("NET/SEND")).size(), 6u);
  strike_served_files();

  EXPECT_EQ(listing(hub.path("NET/SEND")), (std::vector<std::string>{"A&B", "AMP.SND"}));
  EXPECT_EQ(testing::zip_listing(hub.path("NET/WORK/ABC.FIL")), "A&B\nLAST.TXT\n");
}

// A caller who refuses files still counts as served. Otherwise its slot would keep the file in
// SEND for good.
TEST_F(FileDistributionTest, CallerNotTakingFilesIsStruckWithoutPacking) {
  registry_state().own_record.set_accepts_files_flag('N');
  hub.write("NET/SEND/DATA.TXT", "data");
  hub.write("NET/SEND/DATA.SND", descriptor("DATA.TXT", {"ABC"}));
  distribute_outbound_files();
  strike_served_files();
  EXPECT_EQ(listing(hub.path("NET/SEND")), std::vector<std::string>{});
  EXPECT_FALSE(hub.exists("NET/WORK/ABC.FIL"));
}

// The descriptors name paths outside SEND, shell text or a wildcard, or are cut to 100 bytes.
// VICTIM and BBS.BAK really exist, so following such a name would have a visible effect. The
// descriptors must stay byte for byte the same, with ABC still in its slot.
TEST_F(FileDistributionTest, UnusableDescriptorsAreLeftAlone) {
  hub.write("VICTIM", "must survive");
  hub.write("NET/BBS.BAK", "must survive");
  const std::vector<std::string> hostile = {
      "..\\..\\VICTIM", hub.path("VICTIM"), "$(touch X)", "C:\\NET\\BBS.BAK", "*.*", ""};
  for (std::size_t i = 0; i < hostile.size(); ++i)
    hub.write("NET/SEND/BAD" + std::to_string(i) + ".SND",
              descriptor(hostile[i], {"ABC"}));
  hub.write("NET/SEND/SHORT.SND", descriptor("VICTIM", {"ABC"}).substr(0, 100));
  auto root_before = listing(hub.root());
  distribute_outbound_files();
  strike_served_files();

  for (std::size_t i = 0; i < hostile.size(); ++i) {
    EXPECT_EQ(hub.read("NET/SEND/BAD" + std::to_string(i) + ".SND"),
              descriptor(hostile[i], {"ABC"}))
        << hostile[i];
  }
  EXPECT_EQ(hub.read("NET/SEND/SHORT.SND").size(), 100u);
  EXPECT_EQ(listing(hub.root()), root_before);
  EXPECT_EQ(hub.read("VICTIM"), "must survive");
  EXPECT_EQ(hub.read("NET/BBS.BAK"), "must survive");
  EXPECT_FALSE(hub.exists("NET/WORK/ABC.FIL"));
  EXPECT_NE(console.find("left out"), std::string::npos);
}

class IncomingFilesTest : public FileDistributionTest {
 protected:
  void SetUp() override {
    FileDistributionTest::SetUp();
    hub.net.incoming_files = 'Y';
    // Changing hub.net has no effect on the door until the settings are loaded again, which is why
    // the refusal test below repeats this step.
    load_settings();
    exchange_run().transmission_flag = true;  // the files are taken in after the send
  }
};

// "all" in slot 1 becomes N1 and N2; HUB and the sender ABC are not among the receivers. The names
// fill slots 1 and 2, and KEEP stays in slot 4. N9 is kept although the registry does not list it.
// EXTRA.DAT, which no descriptor names, stays in the work directory.
TEST_F(IncomingFilesTest, FilesAndDescriptorsMoveToTheSendDirectoryWithAllFilled) {
  node_file_packet({{"DATA.TXT", "data"},
                    {"DATA.SND", descriptor("DATA.TXT", {"all", "", "", "KEEP"})},
                    {"LIST.TXT", "list"},
                    {"LIST.SND", descriptor("LIST.TXT", {"N9"})},
                    {"EXTRA.DAT", "no descriptor"}},
                   "mail");
  receive_distributed_files();

  EXPECT_EQ(listing(hub.path("NET/SEND")),
            (std::vector<std::string>{"DATA.SND", "DATA.TXT", "LIST.SND", "LIST.TXT"}));
  EXPECT_EQ(hub.read("NET/SEND/DATA.TXT"), "data");
  EXPECT_EQ(slots_of(hub.read("NET/SEND/DATA.SND")),
            (std::vector<std::string>{"N1", "N2", "", "KEEP"}));
  EXPECT_EQ(slots_of(hub.read("NET/SEND/LIST.SND")), std::vector<std::string>{"N9"});
  EXPECT_TRUE(hub.exists("NET/WORK/EXTRA.DAT"));
  EXPECT_FALSE(hub.exists("NET/WORK/GENERAL"));
}

// This registry replaces the one from SetUp and holds nobody besides HUB and the sender. With no
// name to fill in, the slot keeps its "all" and does not end up without a receiver.
TEST_F(IncomingFilesTest, AllWithoutOtherNodesStaysAll) {
  hub.write("NET/BBS.NET", registry_file({"HUB", "ABC"}));
  node_file_packet({{"DATA.TXT", "data"}, {"DATA.SND", descriptor("DATA.TXT", {"all"})}},
                   "mail");
  receive_distributed_files();
  EXPECT_EQ(slots_of(hub.read("NET/SEND/DATA.SND")), std::vector<std::string>{"all"});
}

TEST_F(IncomingFilesTest, RefusedWhenTheHubTakesNoFiles) {
  hub.net.incoming_files = 'N';
  load_settings();
  node_file_packet({{"DATA.TXT", "data"}, {"DATA.SND", descriptor("DATA.TXT", {"N1"})}},
                   "mail");
  receive_distributed_files();
  EXPECT_EQ(listing(hub.path("NET/SEND")), std::vector<std::string>{});
  EXPECT_FALSE(hub.exists("NET/WORK/ABC.FIL"));
}

TEST_F(IncomingFilesTest, PacketWithoutFilesChangesNothing) {
  fs::create_directories(hub.path("NODE"));
  hub.write("NODE/GENERAL", "mail");
  // Asserted because without a packet the test would pass without trying anything.
  ASSERT_EQ(zip_add("C:\\NET\\WORK\\ABC.OUT", {"C:\\NODE\\GENERAL"}), 0);
  receive_distributed_files();  // a failing unpack would end the run here
  EXPECT_EQ(listing(hub.path("NET/WORK")), std::vector<std::string>{"ABC.OUT"});
}

// Another door taking a name in the file-send directory at the last moment,
// just before this door's rename of the same name.
std::string raced_name;  // host path that appears before its rename
// Stands in for rename. When the target is raced_name it first creates that file, then passes the
// call on with its flags unchanged, so the real call meets a name that has just been taken.
int rename_after_another_door(const char* from, const char* to, unsigned flags) {
  if (!raced_name.empty() && raced_name == to) {
    std::ofstream(raced_name) << "another node's";
    // Clearing the name makes the race happen once, and lets the test see that it happened at all.
    raced_name.clear();
  }
  using Rename = int (*)(const char*, const char*, unsigned);
  return reinterpret_cast<Rename>(os_system_call("rename"))(from, to, flags);
}

TEST_F(IncomingFilesTest, ANameTakenMeanwhileByAnotherDoorIsNeitherWrittenOverNorServed) {
  for (const char* taken : {"DATA.TXT", "DATA.SND"}) {
    SCOPED_TRACE(taken);
    // The previous pass leaves the other node's file in SEND, so the directory is made anew to
    // have just one name taken per pass.
    fs::remove_all(hub.path("NET/SEND"));
    fs::create_directories(hub.path("NET/SEND"));
    node_file_packet(
        {{"DATA.TXT", "data"}, {"DATA.SND", descriptor("DATA.TXT", {"N1"})}});
    raced_name = hub.path(std::string("NET/SEND/") + taken);
    ASSERT_TRUE(os_replace("rename", &rename_after_another_door));
    receive_distributed_files();
    os_restore_calls();
    EXPECT_TRUE(raced_name.empty());
    // Whichever of the two names is lost, neither half of the pair may remain in SEND: data
    // without its descriptor would never be served, and a descriptor would offer the other node's
    // data. The node's own file is still in the work directory.
    EXPECT_EQ(listing(hub.path("NET/SEND")), std::vector<std::string>{taken});
    EXPECT_EQ(hub.read(std::string("NET/SEND/") + taken), "another node's");
    EXPECT_EQ(hub.read("NET/WORK/DATA.TXT"), "data");
    EXPECT_NE(console.find(std::string("Unable to Move ") + taken), std::string::npos)
        << console;
  }
}

// Three descriptors point outside the packet or hold shell text, and none of them may reach SEND.
// The GOOD pair in the same packet still moves, so one bad descriptor does not stop the others.
TEST_F(IncomingFilesTest, HostileDescriptorsMoveNothing) {
  hub.write("VICTIM", "must survive");
  node_file_packet({{"EVIL1.SND", descriptor("..\\..\\VICTIM", {"N1"})},
                    {"EVIL2.SND", descriptor(hub.path("VICTIM"), {"N1"})},
                    {"EVIL3.SND", descriptor("$(touch X)", {"N1"})},
                    {"GOOD.TXT", "good"},
                    {"GOOD.SND", descriptor("GOOD.TXT", {"N1"})}},
                   "mail");
  auto root_before = listing(hub.root());
  receive_distributed_files();
  EXPECT_EQ(listing(hub.path("NET/SEND")),
            (std::vector<std::string>{"GOOD.SND", "GOOD.TXT"}));
  EXPECT_EQ(listing(hub.root()), root_before);
  EXPECT_EQ(hub.read("VICTIM"), "must survive");
}

}  // namespace
}  // namespace kelvarn
