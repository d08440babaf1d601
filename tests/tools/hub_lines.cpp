/*
 * Builds the files that a host line and a calling node need, then runs the node's call against the
 * door program. Line files go under hub/PCB<line> and node files under node<n>, all in the one
 * directory held by reference, which must outlive the object. The line and the node's packet have
 * to be written before the call, which finds them by the same path rules. Codes and subjects come
 * from shared helpers, so a test can work out afterwards what to search for.
 */
#include "tests/tools/hub_lines.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/common/hub_files.h"

namespace kelvarn::testing {

namespace fs = std::filesystem;

std::string node_code(int node) {
  return "N" + std::to_string(node);
}

std::string node_subject(int node, const std::string& conference, int k,
                         const std::string& label) {
  // The label brings its own leading space: node 1, GENERAL, k 2 and label " R3" give "N1 GENERAL
  // 2 R3".
  return node_code(node) + " " + conference + " " + std::to_string(k) + label;
}

void HubLines::write_line(int line, int node, bool multi_node) const {
  const std::string pcb = "PCB" + std::to_string(line);
  fs::create_directories(hub(pcb));
  if (multi_node) fs::create_directories(hub("NET/WORK" + std::to_string(line)));
  Caller caller;
  caller.full_name = "SYSOP OF " + node_code(node);
  caller.first_name = "SYSOP";
  caller.node_number = line;
  Board board;
  board.network_node = multi_node;
  board.node_text = std::to_string(line);
  // These DOS paths fit the host files because call maps drive C to hub: C:\PCB1\USERS is
  // hub/PCB1/USERS.
  board.users_path = "C:\\" + pcb + "\\USERS";
  board.caller_log_path = "C:\\" + pcb + "\\CALLER";
  dir_.write("hub/" + pcb + "/PCBOARD.SYS", pcboard_sys(caller));
  dir_.write("hub/" + pcb + "/PCBOARD.DAT", pcboard_dat(board));
  dir_.write("hub/" + pcb + "/USERS", user_record(caller.full_name, "261221", 0));
  dir_.write("hub/" + pcb + "/CALLER", "");
}

void HubLines::write_node(int n, const std::vector<std::string>& conferences,
                          int per_conference, const std::string& label) const {
  const std::string node = "node" + std::to_string(n);
  const std::string code = node_code(n);
  std::vector<std::string> args = {"pack",       dir_.path(node), "--code",
                                   code,         "--sysop",       "SYSOP OF " + code,
                                   "--tag-line", "Node " + code};
  for (const std::string& c : conferences) {
    // Clears an earlier call's messages, which a smaller per_conference would otherwise leave in
    // the folder.
    fs::remove_all(dir_.path(node + "/" + c));
    for (int k = 1; k <= per_conference; ++k) {
      dir_.write(node + "/" + c + "/0" + std::to_string(k) + ".TXT",
                 "From: SYSOP OF " + code + "\nSubject: " + node_subject(n, c, k, label) +
                     "\n\nWritten on " + code + " for " + c + ".\n");
    }
    args.insert(args.end(), {"--conf", c});
  }
  const ToolRun packed = run_tool("kelvarn-node", args);
  // A failed ASSERT leaves only this function, so the test that called it runs on.
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
}

std::string HubLines::answer_dir(int line, int node) const {
  return dir_.path("node" + std::to_string(node) + "/in" + std::to_string(line));
}

std::string HubLines::console(int line, int node) const {
  return dir_.path("node" + std::to_string(node) + "/console" + std::to_string(line) +
                   ".log");
}

ToolRun HubLines::call(int line, int n) const {
  const std::string node = "node" + std::to_string(n);
  // Emptied first, so that answers of an earlier call are gone; calls made at once must differ in
  // line or node.
  fs::remove_all(answer_dir(line, n));
  fs::create_directories(answer_dir(line, n));
  return run_tool(
      "kelvarn-node",
      {"call", dir_.path(node + "/" + node_code(n) + ".OUT"), "--in", answer_dir(line, n),
       "--door-dir", hub("PCB" + std::to_string(line)), "--console", console(line, n),
       "--timeout", "120", "--", std::string(KELVARN_BUILD_DIR) + "/kelvarn", "NONE",
       "C:\\PCB" + std::to_string(line), "C:\\NET\\", "C:\\PKZIP\\", "C:\\ROSTER\\"},
      "", {{"KELVARN_DRIVES", "C=" + hub("")}});
}

}  // namespace kelvarn::testing
