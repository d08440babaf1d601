// The hold shared by several doors: one door's sweep of entries left by runs
// that died never takes the entry another door is filling at that moment.
#include "netfiles/packet_hold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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
