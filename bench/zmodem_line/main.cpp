// The door's ZMODEM beside lrzsz on the same pseudo-terminal with the same
// bytes: lrzsz on the master is the other side every time; on the slave (the
// door's line) either the door's own transfer, through its serial link, or
// lrzsz's sz or rz. Both directions.
//   zmodem_line [MiB]   (default 16; three runs, the best of each counts)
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

enum class Side { door, lrzsz };

// One transfer of `file`; the seconds it took, or -1 when it failed.
double transfer(Side side, bool slave_sends, const std::string& file,
                const std::string& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  PtyPair pty;
  if (!pty_open(&pty)) return -1;
  bool peer_ok = false, ok = false;
  const auto start = Clock::now();
  std::thread peer([&] {
    peer_ok = slave_sends ? lrzsz({"rz", "-q", "-y"}, pty.master, dir)
                          : lrzsz({"sz", "-q", file}, pty.master, dir);
  });
  if (side == Side::lrzsz) {
    ok = slave_sends ? lrzsz({"sz", "-q", file}, pty.slave, dir)
                     : lrzsz({"rz", "-q", "-y"}, pty.slave, dir);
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
    ok = result.ok;
    if (!ok) std::printf("  the door's transfer failed: %s\n", result.error.c_str());
    com_reset();
  }
  // The side on the door's line is timed: lrzsz's rz on the other end waits
  // ~30 s after the last file when sz is its sender, its own end-of-session
  // wait and not the transfer.
  const double seconds = seconds_since(start);
  peer.join();
  pty_close(&pty);
  const fs::path got = fs::path(dir) / fs::path(file).filename();
  std::error_code error;
  const bool same = fs::file_size(got, error) == fs::file_size(file, error);
  return ok && peer_ok && same ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 16;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
  set_local_sink([](std::string_view) {});
  const std::string dir = make_bench_directory("kelvarn-zmodem");
  if (dir.empty() || mib <= 0) return 2;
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
  const struct {
    const char* what;
    Side side;
    bool slave_sends;
  } kinds[] = {{"door sends", Side::door, true},
               {"lrzsz sz sends", Side::lrzsz, true},
               {"door receives", Side::door, false},
               {"lrzsz rz receives", Side::lrzsz, false}};
  std::printf("%ld MiB of random bytes over a pseudo-terminal, lrzsz on the other side\n",
              mib);
  // Far above what a loaded machine needs (lrzsz against itself stalls ~30 s now and
  // then).
  const int limit_seconds = static_cast<int>(120 + 4 * mib);
  int status = 0;
  for (const auto& k : kinds) {
    double best = -1;
    for (int run = 0; run < 3; ++run) {
      const Deadline deadline(k.what, limit_seconds);
      const double s = transfer(k.side, k.slave_sends, file, dir + "/in");
      if (s > 0 && (best < 0 || s < best)) best = s;
    }
    if (best < 0) {
      std::printf("%-20s failed\n", k.what);
      status = 1;
      continue;
    }
    std::printf("%-20s %7.3f s  %8.2f MB/s\n", k.what, best, mib * 1.048576 / best);
  }
  fs::remove_all(dir);
  return status;
}
