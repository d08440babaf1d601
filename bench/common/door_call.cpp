#include "bench/common/door_call.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/common/bench_support.h"
#include "bench/common/generated_mail.h"
#include "devices/serial_link.h"
#include "msgbase/base_header.h"
#include "msgbase/message_blocks.h"
#include "msgbase/message_catalog.h"
#include "netfiles/conference_table.h"
#include "netfiles/net_settings.h"
#include "node/hub_call.h"
#include "node/line_peer.h"
#include "platform/child_process.h"
#include "platform/dos_path.h"
#include "platform/pty.h"
#include "support/record_file.h"
#include "zmodem/caller_line.h"

namespace fs = std::filesystem;

namespace kelvarn::bench {

namespace {

constexpr char kWrapperWord[] = "--door-wrapper";
constexpr char kHubSideWord[] = "--hub-side";

bool run_quietly(const std::vector<std::string>& argv) {
  ChildLaunch child;
  child.argv = argv;
  child.stdout_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  child.on_stderr = [](std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
  };
  const ChildResult result = run_child(child);
  ::close(child.stdout_fd);
  return result.dos_error == 0 && result.exit_code == 0;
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

void make_raw(int fd) {
  termios settings;
  if (tcgetattr(fd, &settings) != 0) return;
  cfmakeraw(&settings);
  tcsetattr(fd, TCSANOW, &settings);
}

// Copies between the node's line and the door's at `bits_per_second` each way
// (ten bits a byte), until the door has ended and what it wrote has gone on.
void relay(int node_fd, int door_fd, long bits_per_second, pid_t door, int& status,
           rusage& usage) {
  const double bytes_per_second = bits_per_second / 10.0;
  struct Direction {
    int from, to;
    std::string queue;
    double sent = 0;
    bool open = true;
  };
  Direction up{node_fd, door_fd, {}, 0, true}, down{door_fd, node_fd, {}, 0, true};
  const auto start = Clock::now();
  bool ended = false;
  for (;;) {
    if (!ended && wait4(door, &status, WNOHANG, &usage) == door) ended = true;
    if (ended && down.queue.empty() && !down.open) break;
    if (ended && down.queue.empty()) {
      // The door is gone: what is left on its line comes now or never.
      char buf[4096];
      const ssize_t n = ::read(door_fd, buf, sizeof buf);
      if (n > 0)
        down.queue.append(buf, static_cast<std::size_t>(n));
      else
        break;
    }
    pollfd p[2] = {{up.from, POLLIN, 0}, {down.from, POLLIN, 0}};
    if (!up.open) p[0].fd = -1;
    if (!down.open) p[1].fd = -1;
    poll(p, 2, 2);
    const double allowed = seconds_since(start) * bytes_per_second;
    for (Direction* d : {&up, &down}) {
      pollfd& q = d == &up ? p[0] : p[1];
      if (q.revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[4096];
        const ssize_t n = ::read(d->from, buf, sizeof buf);
        if (n > 0) {
          d->queue.append(buf, static_cast<std::size_t>(n));
        } else if (d == &up || ended) {
          d->open = false;
        }
        // Until the door has opened its line, and after it closed it, the
        // master reads nothing: a pause, not an end.
      }
      // A line idle for a while has no credit saved up.
      if (d->queue.empty()) d->sent = std::max(d->sent, allowed - 64);
      const auto room = static_cast<std::size_t>(std::max(0.0, allowed - d->sent));
      const std::size_t n = std::min(room, d->queue.size());
      if (n > 0) {
        const ssize_t w = ::write(d->to, d->queue.data(), n);
        if (w > 0) {
          d->queue.erase(0, static_cast<std::size_t>(w));
          d->sent += static_cast<double>(w);
        }
      }
    }
  }
  if (!ended) wait4(door, &status, 0, &usage);
}

// The hub's side of the transfers alone, run as the door runs them: in a
// process of its own, on the line KELVARN_COM1 names, opened through the serial
// link as the BBS sets it up for the door; its end hangs up. argv: self
// --hub-side UP-DIRECTORY ANSWER.
int hub_side_main(const std::string& up, const std::string& answer) {
  com_reset();
  com_settings().com_port = 0;
  com_settings().local_login = false;
  com_settings().bios_mode = true;
  com_open();
  // The line is the serial link's alone, as the door's is.
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::close(null);
  }
  CallerLine line;
  const zmodem::Result received = zmodem::receive_files(line, up, {});
  if (!received.ok) std::fprintf(stderr, "hub's receive: %s\n", received.error.c_str());
  const zmodem::Result sent =
      zmodem::send_files(line, {{answer, fs::path(answer).filename().string()}}, {});
  if (!sent.ok) std::fprintf(stderr, "hub's send: %s\n", sent.error.c_str());
  return received.ok && sent.ok ? 0 : 1;
}

}  // namespace

// argv: self --door-wrapper REPORT BITS door-program door-arguments...
void door_wrapper_main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kHubSideWord) == 0)
    std::exit(hub_side_main(argv[2], argv[3]));
  if (argc < 5 || std::strcmp(argv[1], kWrapperWord) != 0) return;
  const std::string report = argv[2];
  const long bits = std::strtol(argv[3], nullptr, 10);
  int node_fd = -1, door_fd = -1;
  if (bits > 0) {
    // The node's line is ours; the door gets a line of its own behind the relay.
    node_fd = ::open(std::getenv("KELVARN_COM1"), O_RDWR | O_NOCTTY);
    PtyPair pty;
    if (node_fd < 0 || !pty_open(&pty)) _exit(70);
    make_raw(node_fd);
    door_fd = pty.master;
    setenv("KELVARN_COM1", pty.slave_path.c_str(), 1);
    pty_close_slave(&pty);
  }
  const pid_t door = fork();
  if (door == 0) {
    if (node_fd >= 0) ::close(node_fd);
    if (door_fd >= 0) ::close(door_fd);
    execv(argv[4], argv + 4);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (bits > 0) {
    relay(node_fd, door_fd, bits, door, status, usage);
  } else {
    wait4(door, &status, 0, &usage);
  }
  const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                     usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  std::ofstream(report) << cpu << " " << usage.ru_maxrss << "\n";
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

namespace {

// The catalogs of the hub's exchanged bases, as the first exchange after a base
// was made writes them: a daily call finds them there.
bool make_catalogs(const Hub& hub) {
  setenv("KELVARN_DRIVES", ("C=" + hub.dir + "/hub").c_str(), 1);
  reset_drives();  // this hub's, not the one of the last run
  NetSettings settings;
  std::ifstream(hub.dir + "/hub/NET/GLOBAL.NET", std::ios::binary)
      .read(reinterpret_cast<char*>(settings.bytes().data()), NetSettings::kSize);
  std::string sysop(NetSettings::kSysopNameMax, ' ');
  sysop.replace(0, settings.sysop_name().size(), settings.sysop_name());
  ConferenceTable table;
  if (!read_conference_table("C:\\NET\\", table)) return false;
  for (std::size_t j = 1; j <= table.count(); ++j) {
    if (!table.entry(j).exchanged()) continue;
    const std::string base = table.entry(j).base_path();
    RecordFile file;
    open_message_file(file, base);
    if (rec_status()) continue;
    MessageCatalog catalog;
    catalog.open(base, file, sysop);
    catalog.save(file);
    rec_close(file);
  }
  return true;
}

}  // namespace

bool make_hub(Hub& hub, std::size_t messages, unsigned most_body_blocks) {
  hub.dir = make_bench_directory("kelvarn-call");
  hub.build = fs::canonical("/proc/self/exe").parent_path().string();
  if (hub.dir.empty() ||
      !run_quietly({hub.build + "/kelvarn-net", "sample-hub", hub.dir}))
    return false;
  write_generated_base(hub.base(), messages, 1, most_body_blocks);
  return make_catalogs(hub);
}

bool set_hub_pointer(const Hub& hub, double pointer) {
  char number[32];
  std::snprintf(number, sizeof number, "%.0f", pointer);
  return run_quietly({hub.build + "/kelvarn-net", "node", hub.dir + "/hub/NET/BBS.NET",
                      "pointer", "DEMO", "GENERAL", number});
}

std::string pack_node(const Hub& hub, std::size_t messages, unsigned seed,
                      unsigned most_body_blocks) {
  const std::string node = hub.dir + "/node";
  const std::string own = hub.dir + "/DEMO-GENERAL";
  fs::remove_all(node);
  fs::create_directories(node);
  write_generated_base(own, messages, seed, most_body_blocks);
  // The node asks for nothing to be sent again: the hub's pointer counts.
  if (!run_quietly({hub.build + "/kelvarn-node", "pack", node, "--code", "DEMO",
                    "--sysop", "DEMO SYSOP", "--tag-line", "Demo BBS", "--conf",
                    "GENERAL=0", "--conf", "TECH=0", "--base", "GENERAL=" + own + ",0"}))
    return "";
  fs::remove(own);
  fs::remove(own + ".NDX");
  return node + "/DEMO.OUT";
}

double high_message_number(const std::string& base) {
  BaseHeader header;
  std::ifstream(base, std::ios::binary)
      .read(reinterpret_cast<char*>(header.bytes().data()), BaseHeader::kSize);
  return mbf_to_number(header.high_message_number());
}

bool call_door(const Hub& hub, const std::string& packet, CallFigures& figures,
               long bits_per_second, bool wrapped) {
  const std::string self = fs::canonical("/proc/self/exe").string();
  const std::string report = hub.dir + "/door-usage";
  const std::string inbox = hub.dir + "/node/in";
  fs::remove_all(inbox);
  fs::remove(report);
  setenv("KELVARN_DRIVES", ("C=" + hub.dir + "/hub").c_str(), 1);
  CallRequest call;
  call.packet = packet;
  call.inbox = inbox;
  wrapped = wrapped || bits_per_second > 0;
  if (wrapped) call.door = {self, kWrapperWord, report, std::to_string(bits_per_second)};
  call.door.insert(call.door.end(), {hub.build + "/kelvarn", "NONE", "C:\\PCB",
                                     "C:\\NET\\", "C:\\PKZIP\\", "C:\\ROSTER\\"});
  call.door_directory = hub.dir + "/hub/PCB";
  call.door_console = hub.dir + "/door-console.log";
  call.timeout_s = 900;
  const std::string caller_log = hub.dir + "/hub/PCB/CALLER";
  const std::size_t exported_before = log_count(caller_log, "Messages Exported from ");
  const std::size_t imported_before = log_count(caller_log, "Messages Imported from ");
  const auto start = Clock::now();
  const CallResult result = call_hub(call);
  figures.seconds = seconds_since(start);
  figures.answer = inbox + "/DEMO.IN";
  if (!result.error.empty() || !result.received || result.door_exit != 0) {
    std::fprintf(stderr, "the exchange failed: %s (door exit %d)\n%s\n",
                 result.error.c_str(), result.door_exit, result.transfer_log.c_str());
    return false;
  }
  if (wrapped) std::ifstream(report) >> figures.door_cpu >> figures.door_peak_kb;
  figures.exported = log_count(caller_log, "Messages Exported from ") - exported_before;
  figures.imported = log_count(caller_log, "Messages Imported from ") - imported_before;
  return true;
}

namespace {

// lrzsz's rz and then sz on the hub's side of the line, each to its end.
bool lrzsz_hub_side(PtyPair& pty, const std::string& up, const std::string& answer) {
  make_raw(pty.slave);
  bool ok = true;
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"rz", "-y", "-R", "-u"},
        std::vector<std::string>{"sz", answer}}) {
    ChildLaunch child;
    child.argv = argv;
    child.directory = up;
    child.stdin_fd = pty.slave;
    child.stdout_fd = pty.slave;
    std::string said;  // the end of what it wrote, for the report of a failure
    child.on_stderr = [&said](std::string_view text) {
      said += text;
      if (said.size() > 2000) said.erase(0, said.size() - 2000);
    };
    const ChildResult result = run_child(child);
    if (result.dos_error != 0 || result.exit_code != 0) {
      std::fprintf(stderr, "hub's %s: exit %d (DOS error %d): %s\n", argv[0].c_str(),
                   result.exit_code, result.dos_error, said.c_str());
      ok = false;
    }
  }
  pty_close_slave(&pty);
  return ok;
}

}  // namespace

double transfers_alone(const Hub& hub, const std::string& packet,
                       const std::string& answer, TransferPeer peer) {
  const std::string up = hub.dir + "/up", down = hub.dir + "/down";
  fs::remove_all(up);
  fs::remove_all(down);
  fs::create_directories(up);
  fs::create_directories(down);
  PtyPair pty;
  if (!pty_open(&pty)) {
    std::fprintf(stderr, "no pseudo-terminal for the transfers alone\n");
    return -1;
  }
  const auto start = Clock::now();
  bool hub_ok = true;
  // As the door's run ends: the hub side hangs up once its send is done.
  std::thread lrzsz;
  ChildProcess own;
  if (peer == TransferPeer::lrzsz) {
    lrzsz = std::thread([&] { hub_ok = lrzsz_hub_side(pty, up, answer); });
  } else {
    // Started as the door is, with the slave as its standard input until it
    // has the line open: the node's first bytes find a line open.
    ChildLaunch launch;
    launch.argv = {fs::canonical("/proc/self/exe").string(), kHubSideWord, up, answer};
    launch.stdin_fd = pty.slave;
    launch.environment = {{"KELVARN_COM1", pty.slave_path}};
    const int started = own.start(launch);
    pty_close_slave(&pty);
    if (started != 0) {
      std::fprintf(stderr, "the hub's side of the transfers alone did not start\n");
      pty_close(&pty);
      return -1;
    }
  }
  LinePeer node(pty.master);
  if (peer == TransferPeer::door) node.set_door_gone([&own] { return own.ended(); });
  bool ok = node.send_files({packet});
  if (!ok) std::fprintf(stderr, "node's send: %s\n", node.transfer_log().c_str());
  if (ok && !node.receive_files(down)) {
    std::fprintf(stderr, "node's receive: %s\n", node.transfer_log().c_str());
    ok = false;
  }
  // As a call ends: once the node has seen the hub hang up, and the hub's
  // side has ended.
  node.drain(500, 30000);
  if (lrzsz.joinable()) lrzsz.join();
  if (peer == TransferPeer::door) hub_ok = own.wait() == 0;
  const double seconds = seconds_since(start);
  pty_close(&pty);
  return ok && hub_ok ? seconds : -1;
}

}  // namespace kelvarn::bench
