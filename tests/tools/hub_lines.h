// The BBS lines of one hub made by kelvarn-net sample-hub, each with a system
// directory of its own (PCBOARD.SYS, PCBOARD.DAT, USERS, caller log), and
// nodes that call them through kelvarn-node: for whole-program tests of
// several doors at once.
#pragma once

#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace kelvarn::testing {

// "N1" for node 1.
std::string node_code(int node);
// The subject of node n's message k in `conference`; `label` tells calls apart.
std::string node_subject(int node, const std::string& conference, int k,
                         const std::string& label = "");

class HubLines {
 public:
  // The hub lies in dir/hub, node n's files in dir/node<n>.
  explicit HubLines(const TempDir& dir) : dir_(dir) {}

  std::string hub(const std::string& name) const { return dir_.path("hub/" + name); }

  // Line `line` (system directory PCB<line>) with node n's sysop as the
  // caller. `multi_node` turns the host's network setting on: the line then
  // has a work directory of its own, NET\WORK<line>.
  void write_line(int line, int node, bool multi_node) const;

  // Node n's packet node<n>/N<n>.OUT: `per_conference` messages in each of
  // `conferences`, their subjects carrying `label`.
  void write_node(int node, const std::vector<std::string>& conferences,
                  int per_conference, const std::string& label = "") const;

  // Node n calls line `line`; the answer lands in node<n>/in<line>, the door's
  // local console in node<n>/console<line>.log.
  ToolRun call(int line, int node) const;

  std::string answer_dir(int line, int node) const;
  std::string console(int line, int node) const;

 private:
  const TempDir& dir_;
};

}  // namespace kelvarn::testing
