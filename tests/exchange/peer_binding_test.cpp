// Nodes bound to callers: with KELVARN_BIND_NODES=ON only a caller bound to
// the node in BINDING.NET gets past the verification; otherwise the call is
// refused like an unregistered node's.
#include "exchange/peer_binding.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "netfiles/node_record.h"
#include "node/hub_call.h"
#include "node/node_packet.h"
#include "tests/common/hub_files.h"
#include "tests/common/message_files.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

TEST(PeerBinding, BindingLinesNameTheCallersOfANode) {
  // The lines mix tabs, spaces, leading blanks and both line ends. The code runs to the first
  // blank, and the rest, trimmed at both ends, is the name. Blanks inside a name count: MARY, two
  // spaces, JONES matches, while the same name with one space does not.
  const std::string file =
      "; code, then the caller's full name\r\n"
      "ABC   JOHN SMITH  \r\n"
      "\tXYZ\tMARY  JONES\n"
      "ABC SECOND CALLER\n"
      "NAMELESS\n"
      "abd jim\n";
  // Codes must match in case and in full, so abc and AB do not reach the ABC lines. Names ignore
  // case but must also be whole: JOHN alone is refused. Several lines may bind callers to one
  // code, a line without a name binds nobody, not even an empty caller, and a semicolon line is no
  // binding.
  struct Case {
    const char* code;
    const char* caller;
    bool allowed;
  } cases[] = {
      {"ABC", "JOHN SMITH", true},    {"ABC", "john smith  ", true},
      {"ABC", "SECOND CALLER", true}, {"ABC", "MARY  JONES", false},
      {"XYZ", "MARY  JONES", true},   {"XYZ", "MARY JONES", false},
      {"abc", "JOHN SMITH", false},   {"AB", "JOHN SMITH", false},
      {"NAMELESS", "", false},        {"ABD", "JIM", false},
      {"abd", "JIM", true},           {";", "code, then the caller's full name", false},
      {"ABC", "JOHN", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(binding_allows(file, c.code, c.caller), c.allowed)
        << c.code << " / " << c.caller;
  }
  EXPECT_FALSE(binding_allows("", "ABC", "JOHN SMITH"));
}

// Whole calls of node ABC by the BBS caller SAMPLE CALLER.
class BoundCall : public ::testing::Test {
 protected:
  void SetUp() override {
    hub.conferences = {{"GEN", "C:\\NET\\GEN"}};
    hub.install();
    // An empty message base, index and registry: ABC is unknown to the hub, so a call that is
    // served has to enrol it.
    hub.write("NET/GEN", testing::base_header(0, 0, 0));
    hub.write("NET/GEN.NDX", "");
    hub.write("NET/BBS.NET", "");
    fs::create_directories(hub.path("NODE/in"));
    NodePacketRequest request;
    request.directory = hub.path("NODE");
    request.own.set_bbs_code("ABC");
    request.own.set_sysop("NODE SYSOP");
    request.own.set_conference_name(1, "GEN");
    packet = pack_node_packet(request).packet;
    setenv("KELVARN_DRIVES", hub.drives().c_str(), 1);
  }
  // The environment belongs to the whole test process, so both variables are cleared here, even
  // after a failed assertion, before another test can see them.
  void TearDown() override {
    unsetenv("KELVARN_DRIVES");
    unsetenv("KELVARN_BIND_NODES");
  }

  CallResult call() {
    CallRequest request;
    request.packet = packet;
    request.inbox = hub.path("NODE/in");
    request.door = {std::string(KELVARN_BUILD_DIR) + "/kelvarn",
                    "NONE",
                    "C:\\PCB",
                    "C:\\NET\\",
                    "C:\\PKZIP\\",
                    "C:\\ROSTER\\"};
    request.door_directory = hub.path("PCB");
    // What the door writes to its local console lands in this file, where the test looks for the
    // binding messages.
    request.door_console = hub.path("CONSOLE");
    request.timeout_s = 60;
    return call_hub(request);
  }

  testing::TempHub hub;
  // Packed once in SetUp and handed unchanged to each call, so the cases differ only in the
  // setting and the binding file.
  std::string packet;
};

TEST_F(BoundCall, OnlyACallerBoundToTheNodeGetsPastTheVerification) {
  // An empty console text means that no particular line is expected. The setting is given in both
  // cases of letters, and ABCD must not pass for ABC.
  struct Case {
    const char* what;
    const char* setting;  // KELVARN_BIND_NODES, nullptr: unset
    const char* binding;  // BINDING.NET, nullptr: none
    bool served;
    const char* console;  // a line of the local console
  } cases[] = {
      {"off", nullptr, nullptr, true, "Nodes are not bound to callers"},
      {"off, file present", "OFF", "ABC OTHER CALLER\r\n", true,
       "Nodes are not bound to callers"},
      {"bound", "ON", "ABC OTHER CALLER\r\nABC Sample Caller\r\n", true, ""},
      {"another caller bound", "on", "ABC OTHER CALLER\r\n", false,
       "the caller SAMPLE CALLER is not bound to it"},
      {"another node bound", "ON", "ABCD SAMPLE CALLER\r\n", false,
       "the caller SAMPLE CALLER is not bound to it"},
      {"no binding file", "ON", nullptr, false, "BINDING.NET cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.setting) {
      setenv("KELVARN_BIND_NODES", c.setting, 1);
    } else {
      unsetenv("KELVARN_BIND_NODES");
    }
    // The cases share one hub, so a file left by the case before has to be replaced or removed.
    if (c.binding) {
      hub.write("NET/BINDING.NET", c.binding);
    } else {
      hub.remove("NET/BINDING.NET");
    }
    // A served call leaves a record in BBS.NET and lines in the log. Without this, ABC would no
    // longer be a new node in the next case, and old log lines would be found again.
    hub.write("PCB/CALLER", "");
    hub.write("NET/BBS.NET", "");

    const CallResult r = call();
    // A refused call is still an orderly end of the door, so the exit code is 0 in each case.
    EXPECT_EQ(r.door_exit, 0) << r.error;
    const std::string log = hub.read("PCB/CALLER");
    const std::string console = hub.read("CONSOLE");
    EXPECT_EQ(log.find("ABC Failed Verification Check.") == std::string::npos, c.served)
        << log;
    EXPECT_EQ(log.find("NOTE: ABC is a NEW NODE") != std::string::npos, c.served) << log;
    // Enrolment adds exactly one record; a refused call must leave the registry at zero bytes.
    EXPECT_EQ(hub.read("NET/BBS.NET").size(), c.served ? NodeRecord::kSize : 0u);
    EXPECT_EQ(
        r.caller_view.find("Node Entry Not Found on BBS.NET...") == std::string::npos,
        c.served)
        << r.caller_view;
    if (*c.console) {
      EXPECT_NE(console.find(c.console), std::string::npos) << console;
    }
    // The notice must appear exactly when binding is off, that is, unset or OFF. The null test
    // comes first because a std::string cannot be built from a null pointer.
    EXPECT_EQ(console.find("Nodes are not bound to callers") != std::string::npos,
              !c.setting || std::string(c.setting) == "OFF")
        << console;
  }
}

}  // namespace
}  // namespace kelvarn
