// A whole exchange: build/kelvarn started as the BBS starts it, with a node on
// a pseudo-terminal that sends a packet of about 10 MB and receives an answer
// packet of about as much, beside the same two lrzsz transfers alone over a
// pseudo-terminal in the same run (the time no door can beat).
//   exchange_call [messages]   (default 4000 each way; three runs, the best
//                               of each kind counts)
//
// The hub is the bundled sample hub (kelvarn-net sample-hub) whose GENERAL base
// is replaced by generated mail; the node DEMO packs generated mail of its own
// (kelvarn-node pack) and calls with the node library.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/generated_mail.h"
#include "node/hub_call.h"
#include "node/line_peer.h"
#include "platform/child_process.h"
#include "platform/pty.h"

namespace fs = std::filesystem;
using namespace kelvarn;

namespace {

// A program of the build, quietly; true when it ended with 0.
bool run_quietly(const std::vector<std::string>& argv) {
  ChildSpec child;
  child.argv = argv;
  child.stdout_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  child.on_stderr = [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
  };
  const ChildResult result = run_child(child);
  ::close(child.stdout_fd);
  return result.dos_error == 0 && result.exit_code == 0;
}

// The two transfers of an exchange without the door: the packet up into `up`
// with the door's receive command, then `answer` down into `down` with its send
// command, between a LinePeer on the master and lrzsz on the slave.
double transfers_alone(const std::string& packet, const std::string& answer,
                       const std::string& up, const std::string& down, bool& ok) {
  fs::create_directories(up);
  fs::create_directories(down);
  PtyPair pty;
  if (!pty_open(&pty)) {
    ok = false;
    return 0;
  }
  const auto start = Clock::now();
  bool hub_ok = true;
  std::thread hub([&] {
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"rz", "-y", "-R", "-u"},
          std::vector<std::string>{"sz", answer}}) {
      ChildSpec child;
      child.argv = argv;
      child.directory = up;
      child.stdin_fd = pty.slave;
      child.stdout_fd = pty.slave;
      child.on_stderr = [](std::string_view) {};
      const ChildResult result = run_child(child);
      hub_ok = hub_ok && result.dos_error == 0 && result.exit_code == 0;
    }
  });
  LinePeer node(pty.master);
  ok = node.send_files({packet});
  ok = node.receive_files(down) && ok;
  hub.join();
  const double seconds = seconds_since(start);
  pty_close(&pty);
  ok = ok && hub_ok;
  return seconds;
}

std::size_t log_count(const std::string& caller_log, const std::string& what) {
  std::ifstream log(caller_log, std::ios::binary);
  std::stringstream text;
  text << log.rdbuf();
  std::size_t total = 0;
  const std::string all = text.str();
  for (std::size_t at = all.find(what); at != std::string::npos;
       at = all.find(what, at + 1)) {
    const std::size_t eq = all.find("= ", at);
    if (eq != std::string::npos) total += std::strtoul(all.c_str() + eq + 2, nullptr, 10);
  }
  return total;
}

struct Figures {
  double door_seconds = 0;
  double alone_seconds = 0;
};

// One exchange on a fresh hub, then the transfers alone; false when either
// failed (reported on standard error).
bool run_once(const std::string& build, std::size_t messages, bool report,
              Figures& figures) {
  const std::string dir = make_bench_directory("kelvarn-call");
  if (dir.empty()) return false;
  const std::string hub = dir + "/hub", node = dir + "/node";

  // The sample hub with a large GENERAL base; DEMO has had its first message.
  if (!run_quietly({build + "/kelvarn-net", "sample-hub", dir})) return false;
  bench::write_generated_base(hub + "/NET/GENERAL", messages, 1);
  bench::write_generated_base(dir + "/DEMO-GENERAL", messages, 2);
  if (!run_quietly({build + "/kelvarn-node", "pack", node, "--code", "DEMO", "--sysop",
                    "DEMO SYSOP", "--tag-line", "Demo BBS", "--conf", "GENERAL=1",
                    "--conf", "TECH=1", "--base", "GENERAL=" + dir + "/DEMO-GENERAL,0"}))
    return false;
  const std::string packet = node + "/DEMO.OUT";

  setenv("KELVARN_DRIVES", ("C=" + hub).c_str(), 1);
  CallRequest call;
  call.packet = packet;
  call.inbox = node + "/in";
  call.door = {build + "/kelvarn", "NONE",        "C:\\PCB",
               "C:\\NET\\",        "C:\\PKZIP\\", "C:\\ROSTER\\"};
  call.door_directory = hub + "/PCB";
  call.door_console = dir + "/door-console.log";
  call.timeout_s = 600;
  auto start = Clock::now();
  const CallResult result = call_hub(call);
  figures.door_seconds = seconds_since(start);
  const std::string answer = call.inbox + "/DEMO.IN";
  if (!result.error.empty() || !result.received || result.door_exit != 0) {
    std::fprintf(stderr, "the exchange failed: %s (door exit %d)\n%s\n",
                 result.error.c_str(), result.door_exit, result.transfer_log.c_str());
    return false;
  }

  bool alone_ok = false;
  figures.alone_seconds =
      transfers_alone(packet, answer, dir + "/up", dir + "/down", alone_ok);
  if (!alone_ok) {
    std::fprintf(stderr, "the transfers alone failed\n");
    return false;
  }
  if (report) {
    const std::string caller_log = hub + "/PCB/CALLER";
    std::printf(
        "packet up %.1f MB, answer packet down %.1f MB; %zu messages exported, "
        "%zu imported\n",
        fs::file_size(packet) / 1e6, fs::file_size(answer) / 1e6,
        log_count(caller_log, "Messages Exported from "),
        log_count(caller_log, "Messages Imported from "));
  }
  fs::remove_all(dir);
  return true;
}

}  // namespace

// Three runs; the best of each kind counts, as the transfers over a
// pseudo-terminal vary from run to run.
int main(int argc, char** argv) {
  const std::size_t messages = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4000;
  const std::string build = fs::canonical("/proc/self/exe").parent_path().string();
  Figures best;
  for (int run = 1; run <= 3; ++run) {
    Figures figures;
    if (!run_once(build, messages, run == 1, figures)) return 1;
    std::printf("run %d: whole exchange %6.3f s, two transfers alone %6.3f s\n", run,
                figures.door_seconds, figures.alone_seconds);
    if (run == 1 || figures.door_seconds < best.door_seconds)
      best.door_seconds = figures.door_seconds;
    if (run == 1 || figures.alone_seconds < best.alone_seconds)
      best.alone_seconds = figures.alone_seconds;
  }
  std::printf("best: whole exchange %6.3f s, two transfers alone %6.3f s, ratio %.2f\n",
              best.door_seconds, best.alone_seconds,
              best.door_seconds / best.alone_seconds);
  return 0;
}
