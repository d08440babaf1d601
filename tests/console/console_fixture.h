// The runtime fixture with a trace of what the caller is shown, a clock that
// moves only while the door waits, and, on request, a remote caller whose keys
// arrive over a pseudo-terminal.
#pragma once

#include <string_view>

#include "devices/serial_link.h"
#include "platform/terminal.h"
#include "runtime/door_state.h"
#include "tests/common/runtime_fixture.h"

namespace kelvarn::testing {

class ConsoleTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    virtual_clock(2, 1, 0);
    logged_on();
    door_state().board.caller_log_path = "C:\\PCB\\CALLER";
    hub.remove("PCB/CALLER");
    trace_output();
  }
  // A caller on the line, byte at a time (the BIOS serial service).
  void remote_caller() {
    caller_line();
    door_state().local_login = false;
    ComSettings& com = com_settings();
    com.local_login = false;
    com.com_port = 0;
    com.bios_mode = true;
    com_open();
  }
  void caller_types(std::string_view bytes) {
    ASSERT_TRUE(fd_write_all(line.master, bytes));
  }
};

}  // namespace kelvarn::testing
