// The door's ZMODEM beside lrzsz on the same pseudo-terminal with the same
// bytes: lrzsz on the master is the other side every time; on the slave (the
// door's line) either the door's own transfer, through its serial link, or
// lrzsz's sz or rz. Both directions, in pairs of runs; min, median and max.
//   zmodem_line [MiB [pairs [sends|receives]]]   (default 16 MiB, 7 pairs, both)
// Under each run: the receiver's busy share (its CPU time over the timed part)
// and the sender's CPU time per MiB, so that the side that limits the transfer
// shows: a receiver busy nearly all the time is the limit, whoever sends.
// A transfer that has not ended within a generous time is reported and the
// program ends with 1: a stuck side shows as a failure, never as a hang.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_support.h"
#include "devices/serial_link.h"
#include "platform/child_process.h"
#include "platform/local_sink.h"
#include "platform/pty.h"
#include "platform/terminal.h"
#include "zmodem/caller_line.h"
#include "zmodem/zmodem.h"

namespace fs = std::filesystem;
using namespace kelvarn;

namespace {

// The lrzsz programs running now, so that a transfer out of time can end them.
std::mutex running_mutex;
std::vector<pid_t> running;

// The CPU time a single-threaded process has used, in seconds: its time on a
// core from /proc/<pid>/schedstat, in nanoseconds (stat's utime and stime
// count 10 ms ticks, too coarse for a run of a fifth of a second).
double process_cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = -1;
  in >> ns;
  return ns < 0 ? -1 : ns / 1e9;
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// lrzsz on `fd` (its standard input and output) in `dir`; true when it ended
// with 0. `cpu_seconds` gets the CPU time of its whole run, read once it has
// ended and before it is reaped.
bool lrzsz(const std::vector<std::string>& argv, int fd, const std::string& dir,
           double* cpu_seconds) {
  ChildLaunch launch;
  launch.argv = argv;
  launch.directory = dir;
  launch.stdin_fd = fd;
  launch.stdout_fd = fd;
  const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  launch.stderr_fd = null_fd;
  ChildProcess child;
  const int dos_error = child.start(launch);
  if (null_fd >= 0) ::close(null_fd);
  if (dos_error != 0) return false;
  {
    std::lock_guard<std::mutex> lock(running_mutex);
    running.push_back(child.pid());
  }
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT) != 0 &&
         errno == EINTR) {
  }
  *cpu_seconds = process_cpu_seconds(child.pid());
  const int code = child.wait();
  std::lock_guard<std::mutex> lock(running_mutex);
  running.erase(std::find(running.begin(), running.end(), child.pid()));
  return code == 0;
}

// Ends the program (and the lrzsz programs) when not dismissed within `seconds`.
class Deadline {
 public:
  Deadline(const char* what, int seconds)
      : thread_([this, what, seconds] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (done_.wait_for(lock, std::chrono::seconds(seconds),
                             [this] { return dismissed_; }))
            return;
          std::printf("%-20s did not finish within %d s\n", what, seconds);
          std::fflush(stdout);
          std::lock_guard<std::mutex> running_lock(running_mutex);
          for (const pid_t pid : running) ::kill(pid, SIGKILL);
          std::_Exit(1);
        }) {}
  ~Deadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      dismissed_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool dismissed_ = false;
  std::thread thread_;
};

// True when both files hold the same bytes.
bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::string bx(1 << 20, '\0'), by(1 << 20, '\0');
  while (x && y) {
    x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
    y.read(by.data(), static_cast<std::streamsize>(by.size()));
    if (x.gcount() != y.gcount() ||
        bx.compare(0, static_cast<std::size_t>(x.gcount()), by, 0,
                   static_cast<std::size_t>(y.gcount())) != 0)
      return false;
  }
  return x.eof() && y.eof();
}

enum class Side { door, lrzsz };

struct Kind {
  const char* what;
  Side side;
  bool slave_sends;
};

struct Run {
  double seconds = -1;       // to the end point; -1 when the transfer failed
  double receiver_busy = 0;  // the receiver's CPU time over `seconds`
  double receiver_ms_per_mib = 0;
  double sender_ms_per_mib = 0;  // the sender's CPU time per MiB sent
};

// One transfer of `file` (`mib` MiB).
//
// The end point, the same for the door and for lrzsz: the sending side has
// had the receiver's ZFIN and sent its "OO". The receiver answers ZFIN only
// with the whole file closed, so the file is across and the session's ZFIN
// exchange is done. What the receiver does after that is not the transfer:
// lrzsz's sz clears the terminal as it exits, which often takes its "OO" off
// the line, and rz then sits ~30 s in its end-of-session wait. Once the timed
// part is over the harness puts an "OO" on the line itself, so that the
// receiver ends at once; the file is then compared byte for byte.
Run transfer(const Kind& kind, const std::string& file, long mib,
             const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  PtyPair pty;
  if (!pty_open(&pty)) return {};
  const bool slave_sends = kind.slave_sends;
  bool peer_ok = false, ok = false;
  double peer_cpu = 0, our_cpu = 0;  // the master's and the slave's side
  Clock::time_point end;
  auto over_and_out = [](int fd) { fd_write_all(fd, "OO"); };
  const auto start = Clock::now();
  std::thread peer([&] {
    peer_ok = slave_sends ? lrzsz({"rz", "-q", "-y"}, pty.master, dir, &peer_cpu)
                          : lrzsz({"sz", "-q", file}, pty.master, dir, &peer_cpu);
    if (!slave_sends) {
      end = Clock::now();
      over_and_out(pty.master);
    }
  });
  if (kind.side == Side::lrzsz) {
    ok = slave_sends ? lrzsz({"sz", "-q", file}, pty.slave, dir, &our_cpu)
                     : lrzsz({"rz", "-q", "-y"}, pty.slave, dir, &our_cpu);
    if (slave_sends) end = Clock::now();
  } else {
    setenv("KELVARN_COM1", pty.slave_path.c_str(), 1);
    com_settings().com_port = 0;
    com_settings().local_login = false;
    com_settings().bios_mode = false;
    com_open();
    CallerLine line;
    zmodem::Options options;
    const double cpu_before = thread_cpu_seconds();
    const zmodem::Result result =
        slave_sends
            ? zmodem::send_files(line, {{file, fs::path(file).filename()}}, options)
            : zmodem::receive_files(line, dir, options);
    if (slave_sends) end = Clock::now();
    our_cpu = thread_cpu_seconds() - cpu_before;
    ok = result.ok;
    if (!ok) std::printf("  the door's transfer failed: %s\n", result.error.c_str());
    com_reset();
  }
  if (slave_sends) over_and_out(pty.slave);
  peer.join();
  pty_close(&pty);
  if (!ok || !peer_ok || !same_bytes(fs::path(dir) / fs::path(file).filename(), file))
    return {};
  Run run;
  run.seconds = std::chrono::duration<double>(end - start).count();
  const double receiver_cpu = slave_sends ? peer_cpu : our_cpu;
  run.receiver_busy = receiver_cpu / run.seconds;
  run.receiver_ms_per_mib = 1000 * receiver_cpu / static_cast<double>(mib);
  run.sender_ms_per_mib =
      1000 * (slave_sends ? our_cpu : peer_cpu) / static_cast<double>(mib);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 16;
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 7;
  const std::string only = argc > 3 ? argv[3] : "";  // "sends" or "receives"
  std::setvbuf(stdout, nullptr, _IOLBF, 0);          // each figure as soon as it is known
  set_local_sink([](std::string_view) {});
  const std::string dir = make_bench_directory("kelvarn-zmodem");
  if (dir.empty() || mib <= 0 || pairs <= 0) return 2;
  const std::string file = dir + "/PACKET.ZIP";
  {
    std::mt19937 gen(1);
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (long m = 0; m < mib; ++m) {
      for (auto& c : block) c = static_cast<char>(gen());
      out << block;
    }
  }
  // Each direction's door and lrzsz runs come in pairs, one after the other
  // (the one that goes first alternates), so that a machine busy with other
  // work slows both alike.
  const Kind directions[][2] = {
      {{"door sends", Side::door, true}, {"lrzsz sz sends", Side::lrzsz, true}},
      {{"door receives", Side::door, false}, {"lrzsz rz receives", Side::lrzsz, false}}};
  std::printf(
      "%ld MiB of random bytes over a pseudo-terminal, lrzsz on the other side; %d "
      "pairs of runs\n",
      mib, pairs);
  const int limit_seconds = static_cast<int>(60 + 2 * mib);
  int status = 0;
  for (const auto& direction : directions) {
    if (std::string(direction[0].what).find(only) == std::string::npos) continue;
    std::vector<double> times[2], busy[2], receiver_cpu[2], sender_cpu[2], ratios;
    // Not timed: one run of each side first. The first transfer of a program
    // runs markedly slower (its receiver busy only two thirds of the time),
    // and the door's would always be it.
    for (const Kind& kind : direction) {
      const Deadline deadline(kind.what, limit_seconds);
      if (transfer(kind, file, mib, dir + "/in").seconds < 0) {
        std::printf("  %-18s failed (the run before the pairs)\n", kind.what);
        status = 1;
      }
    }
    for (int pair = 0; pair < pairs; ++pair) {
      double pair_times[2] = {-1, -1};
      for (int i = 0; i < 2; ++i) {
        const int k = (i + pair) % 2;
        const Kind& kind = direction[k];
        const Deadline deadline(kind.what, limit_seconds);
        const Run run = transfer(kind, file, mib, dir + "/in");
        if (run.seconds < 0) {
          std::printf("  %-18s failed\n", kind.what);
          status = 1;
          continue;
        }
        std::printf(
            "  %-18s %7.3f s   receiver busy %.2f, %5.2f ms/MiB   sender %5.2f ms/MiB\n",
            kind.what, run.seconds, run.receiver_busy, run.receiver_ms_per_mib,
            run.sender_ms_per_mib);
        times[k].push_back(run.seconds);
        busy[k].push_back(run.receiver_busy);
        receiver_cpu[k].push_back(run.receiver_ms_per_mib);
        sender_cpu[k].push_back(run.sender_ms_per_mib);
        pair_times[k] = run.seconds;
      }
      if (pair_times[0] > 0 && pair_times[1] > 0)
        ratios.push_back(pair_times[1] / pair_times[0]);
    }
    for (int k = 0; k < 2; ++k) {
      if (times[k].empty()) continue;
      const double lo = *std::min_element(times[k].begin(), times[k].end());
      const double hi = *std::max_element(times[k].begin(), times[k].end());
      const double mid = median(times[k]);
      std::printf("%-18s min %.3f  median %.3f  max %.3f s   median %7.2f MB/s\n",
                  direction[k].what, lo, mid, hi, mib * 1.048576 / mid);
      std::printf("%-18s receiver busy %s, %s ms/MiB   sender %s ms/MiB\n", "",
                  spread(busy[k]).c_str(), spread(receiver_cpu[k]).c_str(),
                  spread(sender_cpu[k]).c_str());
    }
    if (!ratios.empty())
      std::printf(
          "%-18s %.2f by the medians, %.2f the median pair (door's rate / lrzsz's)\n",
          "ratio", median(times[1]) / median(times[0]), median(ratios));
  }
  fs::remove_all(dir);
  return status;
}
