// The door's ZMODEM beside lrzsz on the same pseudo-terminal with the same
// bytes: lrzsz on the master is the other side every time; on the slave (the
// door's line) either the door's own transfer, through its serial link, or
// lrzsz's sz or rz. Both directions, in pairs of runs; min, median and max.
//   zmodem_line [MiB [pairs [sends|receives]]]   (default 16 MiB, 7 pairs, both)
// A transfer that has not ended within a generous time is reported and the
// program ends with 1: a stuck side shows as a failure, never as a hang.
#include <fcntl.h>
#include <signal.h>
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

// lrzsz on `fd` (its standard input and output) in `dir`; true when it ended with 0.
bool lrzsz(const std::vector<std::string>& argv, int fd, const std::string& dir) {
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

// One transfer of `file`; the seconds to its end point, or -1 when it failed.
//
// The end point, the same for the door and for lrzsz: the sending side has
// had the receiver's ZFIN and sent its "OO". The receiver answers ZFIN only
// with the whole file closed, so the file is across and the session's ZFIN
// exchange is done. What the receiver does after that is not the transfer:
// lrzsz's sz clears the terminal as it exits, which often takes its "OO" off
// the line, and rz then sits ~30 s in its end-of-session wait. Once the timed
// part is over the harness puts an "OO" on the line itself, so that the
// receiver ends at once; the file is then compared byte for byte.
double transfer(const Kind& kind, const std::string& file, const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  PtyPair pty;
  if (!pty_open(&pty)) return -1;
  const bool slave_sends = kind.slave_sends;
  bool peer_ok = false, ok = false;
  Clock::time_point end;
  auto over_and_out = [](int fd) { fd_write_all(fd, "OO"); };
  const auto start = Clock::now();
  std::thread peer([&] {
    peer_ok = slave_sends ? lrzsz({"rz", "-q", "-y"}, pty.master, dir)
                          : lrzsz({"sz", "-q", file}, pty.master, dir);
    if (!slave_sends) {
      end = Clock::now();
      over_and_out(pty.master);
    }
  });
  if (kind.side == Side::lrzsz) {
    ok = slave_sends ? lrzsz({"sz", "-q", file}, pty.slave, dir)
                     : lrzsz({"rz", "-q", "-y"}, pty.slave, dir);
    if (slave_sends) end = Clock::now();
  } else {
    setenv("KELVARN_COM1", pty.slave_path.c_str(), 1);
    com_settings().com_port = 0;
    com_settings().local_login = false;
    com_settings().bios_mode = false;
    com_open();
    CallerLine line;
    zmodem::Options options;
    const zmodem::Result result =
        slave_sends
            ? zmodem::send_files(line, {{file, fs::path(file).filename()}}, options)
            : zmodem::receive_files(line, dir, options);
    if (slave_sends) end = Clock::now();
    ok = result.ok;
    if (!ok) std::printf("  the door's transfer failed: %s\n", result.error.c_str());
    com_reset();
  }
  if (slave_sends) over_and_out(pty.slave);
  peer.join();
  pty_close(&pty);
  const double seconds = std::chrono::duration<double>(end - start).count();
  return ok && peer_ok && same_bytes(fs::path(dir) / fs::path(file).filename(), file)
             ? seconds
             : -1;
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
    std::vector<double> times[2], ratios;
    for (int pair = 0; pair < pairs; ++pair) {
      double pair_times[2] = {-1, -1};
      for (int i = 0; i < 2; ++i) {
        const int k = (i + pair) % 2;
        const Kind& kind = direction[k];
        const Deadline deadline(kind.what, limit_seconds);
        const double s = transfer(kind, file, dir + "/in");
        std::printf("  %-18s %7.3f s\n", kind.what, s);
        if (s < 0) {
          std::printf("%-20s failed\n", kind.what);
          status = 1;
        } else {
          times[k].push_back(s);
          pair_times[k] = s;
        }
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
    }
    if (!ratios.empty())
      std::printf(
          "%-18s %.2f by the medians, %.2f the median pair (door's rate / lrzsz's)\n",
          "ratio", median(times[1]) / median(times[0]), median(ratios));
  }
  fs::remove_all(dir);
  return status;
}
