// The door's ZMODEM beside lrzsz on the same pseudo-terminal with the same
// bytes: lrzsz on the master is the other side every time; on the slave (the
// door's line) either the door's own transfer, through its serial link, or
// lrzsz's sz or rz. Both directions.
//   zmodem_line [MiB]   (default 16; three runs, the best of each counts)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "bench/common/bench_support.h"
#include "devices/serial_link.h"
#include "platform/child_process.h"
#include "platform/local_sink.h"
#include "platform/pty.h"
#include "zmodem/zmodem.h"

namespace fs = std::filesystem;
using namespace kelvarn;

namespace {

class DoorLine : public zmodem::Line {
 public:
  long read(std::uint8_t* buf, std::size_t size, int timeout_ms) override {
    return com_transfer_read(buf, size, timeout_ms);
  }
  bool write(const std::uint8_t* bytes, std::size_t size) override {
    return com_transfer_write(bytes, size);
  }
};

// lrzsz on `fd` (its standard input and output) in `dir`; true when it ended with 0.
bool lrzsz(const std::vector<std::string>& argv, int fd, const std::string& dir) {
  ChildSpec child;
  child.argv = argv;
  child.directory = dir;
  child.stdin_fd = fd;
  child.stdout_fd = fd;
  child.on_stderr = [](std::string_view) {};
  const ChildResult r = run_child(child);
  return r.dos_error == 0 && r.exit_code == 0;
}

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
    DoorLine line;
    zmodem::Options options;
    ok = slave_sends
             ? zmodem::send_files(line, {{file, fs::path(file).filename()}}, options).ok
             : zmodem::receive_files(line, dir, options).ok;
    com_reset();
  }
  peer.join();
  const double seconds = seconds_since(start);
  pty_close(&pty);
  const fs::path got = fs::path(dir) / fs::path(file).filename();
  std::error_code error;
  const bool same = fs::file_size(got, error) == fs::file_size(file, error);
  return ok && peer_ok && same ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const long mib = argc > 1 ? std::atol(argv[1]) : 16;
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
  int status = 0;
  for (const auto& k : kinds) {
    double best = -1;
    for (int run = 0; run < 3; ++run) {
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
