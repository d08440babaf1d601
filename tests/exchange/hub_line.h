// A hub tree mapped as drive C with the caller's line open on a pseudo-terminal,
// for tests of exchange phases inside the test process. The test holds the
// line's master end, where a NodePeer can play the node.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "devices/serial_link.h"
#include "exchange/zip_writer.h"
#include "netfiles/exchange_run.h"
#include "platform/dos_path.h"
#include "platform/local_sink.h"
#include "platform/process_state.h"
#include "platform/pty.h"
#include "runtime/door_state.h"
#include "tests/common/hub_files.h"

namespace kelvarn {

class HubLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KELVARN_DRIVES", hub.drives().c_str(), 1);
    reset_drives();
    set_local_sink([this](std::string_view text) { console += text; });
    ASSERT_TRUE(pty_open(&pty));
    setenv("KELVARN_COM1", pty.slave_path.c_str(), 1);
    com_settings().local_login = false;
    com_settings().com_port = 0;
    com_open();
    door_state().local_login = false;
    load_settings();
  }

  void TearDown() override {
    reset_process_state();  // the line closed before its terminal
    pty_close(&pty);
    unsetenv("KELVARN_COM1");
    unsetenv("KELVARN_DRIVES");
  }

  // The run's settings from the hub's GLOBAL.NET fixture.
  void load_settings() {
    std::string bytes = testing::global_net(hub.net);
    ExchangeRun& run = exchange_run();
    std::copy(bytes.begin(), bytes.end(), run.settings.bytes().begin());
    run.settings_loaded = true;
    run.network_directory = "C:\\NET\\";
  }

  // The node's packet ABC.OUT holding ABC.FIL made of `files` (name, bytes)
  // and, when `mail` is not empty, a conference message file GENERAL of it.
  void node_file_packet(const std::vector<std::pair<std::string, std::string>>& files,
                        const std::string& mail = "") {
    std::filesystem::create_directories(hub.path("NODE"));
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) {
      hub.write("NODE/" + name, bytes);
      names.push_back("C:\\NODE\\" + name);
    }
    ASSERT_EQ(zip_add("C:\\NODE\\ABC.FIL", names), 0);
    std::vector<std::string> members{"C:\\NODE\\ABC.FIL"};
    if (!mail.empty()) {
      hub.write("NODE/GENERAL", mail);
      members.push_back("C:\\NODE\\GENERAL");
    }
    ASSERT_EQ(zip_add("C:\\NET\\WORK\\ABC.OUT", members), 0);
  }

  testing::TempHub hub;
  PtyPair pty;
  std::string console;
};

}  // namespace kelvarn
