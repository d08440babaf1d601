// The hold shared by several doors: one door's sweep of entries left by runs
// that died never takes the entry another door is filling at that moment; a
// held packet, a second name of the work directory's file or a copy of it,
// stays whole whatever becomes of the work directory's name.
#include "netfiles/packet_hold.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_handle.h"
#include "platform/os.h"
#include "platform/run_claim.h"
#include "tests/platform/mapped_hub.h"

namespace kelvarn {
namespace {

constexpr const char* kNet = "C:\\NET\\";

// The other door's sweep, run once inside the filling door's call below.
bool sweep_armed = false;
void sweep_once() {
  if (!sweep_armed) return;
  sweep_armed = false;
  remove_unfinished_entries(kNet);
}

bool hold_entry(std::string_view path) {
  return path.find("/NET/HOLD/") != std::string_view::npos;
}

int mkdir_then_sweep(const char* path, mode_t mode) {
  using Mkdir = int (*)(const char*, mode_t);
  const int made = reinterpret_cast<Mkdir>(os_system_call("mkdir"))(path, mode);
  if (made == 0 && hold_entry(path)) sweep_once();
  return made;
}

int sweep_then_rename(const char* from, const char* to, unsigned flags) {
  if (hold_entry(to)) sweep_once();
  using Rename = int (*)(const char*, const char*, unsigned);
  return reinterpret_cast<Rename>(os_system_call("rename"))(from, to, flags);
}

int link_across_file_systems(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

ino_t inode(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class PacketHold : public testing::MappedHub {
 protected:
  void TearDown() override {
    os_restore_calls();
    sweep_armed = false;
    MappedHub::TearDown();
  }
};

TEST_F(PacketHold, ASweepWhileAnEntryIsFilledLeavesItToItsRun) {
  struct Case {
    const char* moment;
    const char* call;
    SystemCall hook;
  };
  const Case cases[] = {
      {"entry just made", "mkdir", reinterpret_cast<SystemCall>(&mkdir_then_sweep)},
      {"packet copied, not yet named", "rename",
       reinterpret_cast<SystemCall>(&sweep_then_rename)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moment);
    std::filesystem::remove_all(hub.path("NET/HOLD"));
    hub.write("NET/WORK/ABC.OUT", "the packet");
    ASSERT_TRUE(os_replace_call(c.call, c.hook));
    sweep_armed = true;
    HeldPacket held;
    EXPECT_TRUE(hold_packet(kNet, "C:\\NET\\WORK\\ABC.OUT", "ABC", held)) << console;
    os_restore_calls();
    EXPECT_FALSE(sweep_armed);
    if (held.number.empty()) continue;
    EXPECT_EQ(hub.read("NET/HOLD/" + held.number + "/ABC.OUT"), "the packet");
    const std::vector<HeldPacket> listed = held_packets(kNet);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].number, held.number);
  }
}

TEST_F(PacketHold, AHeldPacketStaysWholeWhateverBecomesOfTheWorkCopy) {
  struct Case {
    const char* how;
    bool link_refused;  // the hold on another file system
    bool second_name;   // the work copy has another name already
    bool shares_file;
  };
  const Case cases[] = {
      {"linked", false, false, true},
      {"copied across file systems", true, false, false},
      {"copied when the file has another name", false, true, false},
  };
  const std::string work = hub.path("NET/WORK/ABC.OUT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::filesystem::remove_all(hub.path("NET/HOLD"));
    std::filesystem::remove(work);
    hub.write("NET/WORK/ABC.OUT", "the packet");
    if (c.second_name) std::filesystem::create_hard_link(work, hub.path("NET/OTHER"));
    if (c.link_refused) {
      ASSERT_TRUE(os_replace("link", &link_across_file_systems));
    }
    HeldPacket held;
    ASSERT_TRUE(hold_packet(kNet, "C:\\NET\\WORK\\ABC.OUT", "ABC", held)) << console;
    os_restore_calls();
    const std::string packet = hub.path("NET/HOLD/" + held.number + "/ABC.OUT");
    EXPECT_EQ(inode(packet) == inode(work), c.shares_file);
    EXPECT_EQ(hub.read("NET/HOLD/" + held.number + "/ABC.OUT"), "the packet");
    EXPECT_EQ(held.size, 10u);
    EXPECT_TRUE(packet_in_use(held));
    EXPECT_FALSE(hub.exists("NET/HOLD/" + held.number + "/ABC.TMP"));
    // A member of that name unpacked into place, then the directory cleared
    // and the name made anew by the next run's receive.
    hub.write("NET/WORK/ABC.NEW", "a member");
    std::filesystem::rename(hub.path("NET/WORK/ABC.NEW"), work);
    EXPECT_EQ(hub.read("NET/HOLD/" + held.number + "/ABC.OUT"), "the packet");
    dos_delete("C:\\NET\\WORK\\ABC.OUT");
    hub.write("NET/WORK/ABC.OUT", "the next packet");
    EXPECT_EQ(hub.read("NET/HOLD/" + held.number + "/ABC.OUT"), "the packet");
    EXPECT_TRUE(packet_in_use(held));
    file_close(held.keeper);
    EXPECT_FALSE(packet_in_use(held));
    release_packet(held);
    EXPECT_FALSE(hub.exists("NET/HOLD/" + held.number));
    EXPECT_EQ(hub.read("NET/WORK/ABC.OUT"), "the next packet");
    std::filesystem::remove(hub.path("NET/OTHER"));
  }
}

TEST_F(PacketHold, TheSweepRemovesEntriesOfRunsThatDiedAndKeepsClaimedOnes) {
  for (const char* entry : {"00000001", "00000002", "00000003", "00000004"}) {
    std::filesystem::create_directories(hub.path(std::string("NET/HOLD/") + entry));
  }
  hub.write("NET/HOLD/00000001/ABC.TMP", "cut short");  // died while copying
  hub.write("NET/HOLD/00000002/DEF.TMP", "being copied");
  hub.write("NET/HOLD/00000003/GHI.OUT", "held");  // 00000004 died at once
  RunClaim filling;
  ASSERT_EQ(filling.take_directory("C:\\NET\\HOLD\\00000002"), 0);
  remove_unfinished_entries(kNet);
  EXPECT_FALSE(hub.exists("NET/HOLD/00000001"));
  EXPECT_TRUE(hub.exists("NET/HOLD/00000002/DEF.TMP"));
  EXPECT_TRUE(hub.exists("NET/HOLD/00000003/GHI.OUT"));
  EXPECT_FALSE(hub.exists("NET/HOLD/00000004"));
  filling.release();
  remove_unfinished_entries(kNet);
  EXPECT_FALSE(hub.exists("NET/HOLD/00000002"));
}

}  // namespace
}  // namespace kelvarn
