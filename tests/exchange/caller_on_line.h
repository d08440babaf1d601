// A caller on the line with time to spare and the hub's caller log, at a set
// time of the day, for phases that prompt the node and log what they do.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

#include "exchange/identify.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "platform/clock.h"
#include "tests/exchange/hub_line.h"

namespace kelvarn {

class CallerOnLineTest : public HubLineTest {
 protected:
  void SetUp() override {
    HubLineTest::SetUp();
    clock_set({.year = 2026, .month = 12, .day = 22, .hour = 2, .minute = 1}, true);
    DoorState& door = door_state();
    door.pcboard.set_logon_minute(2 * 60);
    door.pcboard.set_time_allowed(60);
    door.board.caller_log_path = "C:\\PCB\\CALLER";
    caller_state().code = "ABC";
  }
  // What the door has sent down the line so far.
  std::string caller_received() {
    std::string text;
    char chunk[4096];
    for (;;) {
      pollfd p{pty.master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) return text;
      const ssize_t n = read(pty.master, chunk, sizeof chunk);
      if (n <= 0) return text;
      text.append(chunk, std::size_t(n));
    }
  }

  // The node's answer to a prompt.
  void answer(const std::string& keys) {
    ASSERT_EQ(write(pty.master, keys.data(), keys.size()), ssize_t(keys.size()));
  }

  void TearDown() override { HubLineTest::TearDown(); }
};

}  // namespace kelvarn
