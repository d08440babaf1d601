// The door's ZMODEM against peers nobody here wrote (lrzsz, the npm packages
// zmodem.js and zmodem2) and against the node's own side, both directions, on
// a pseudo-terminal, a socket and a telnet line, with the faults of real lines
// put in by a relay between the line and the peer. The door's side is the
// door's own line code (devices/serial_link) with the door's transfer options.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "devices/serial_link.h"
#include "devices/telnet_codec.h"
#include "node/line_peer.h"
#include "platform/local_sink.h"
#include "platform/pty.h"
#include "zmodem/caller_line.h"
#include "zmodem/zmodem.h"

namespace kelvarn {
namespace {

namespace fs = std::filesystem;

enum class Kind { pty, socket, telnet };
enum class Peer { lrzsz, zmodem_js, zmodem2, node };

const char* kind_name(Kind k) {
  return k == Kind::pty ? "pty" : k == Kind::socket ? "socket" : "telnet";
}
const char* peer_name(Peer p) {
  return p == Peer::lrzsz       ? "lrzsz"
         : p == Peer::zmodem_js ? "zmodemjs"
         : p == Peer::zmodem2   ? "zmodem2"
                                : "node";
}

struct Faults {
  long damage_at = -1;  // a byte of the door's stream flips (either way)
  long cut_at = -1;     // the line drops after this many bytes from the sender
  long cans_at = -1;  // the peer cancels: five CANs towards the door, the peer is stopped
  long bytes_per_second = 0;  // a slow line: the relay passes no more each way
};

struct Case {
  std::string name;
  Peer peer = Peer::lrzsz;
  bool door_sends = false;
  Kind kind = Kind::pty;
  std::size_t size = 20000;
  std::vector<std::string> peer_options;  // lrzsz options
  std::string offered;                    // the name the peer offers; empty: DEMO.OUT
  Faults faults;
  zmodem::Options node;  // the node peer's options
  std::size_t door_block = 8192;
  bool door_crc32 = true;  // false: the door neither sends nor asks for CRC-32
  long existing = -1;      // peer receives: a file of this size there already (resume)
  bool door_cancels = false;
  bool ok = true;
  std::string door_error;  // part of the door's error when not ok
  // The peer gives up on a damaged frame instead of asking again: the door must
  // still end in order and leave nothing half-done.
  bool peer_gives_up = false;
  bool door_waits = false;  // the door keeps its own waits (else short ones)
  // Door sends on a slow line: the most of its bytes the line may hold, not yet
  // delivered (0: not looked at).
  long most_held = 0;
};

// Failures name the row, not a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen() % 5 == 0 ? 0xFF : gen());
  return s;
}
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kNpm = fs::path(KELVARN_BUILD_DIR) / "npm" / "node_modules";

// Why a peer cannot be had here; empty when it can.
std::string missing(Peer p) {
  if (p == Peer::lrzsz &&
      (access("/usr/bin/sz", X_OK) != 0 || access("/usr/bin/rz", X_OK) != 0))
    return "lrzsz (sz, rz) is not installed";
  if (p == Peer::zmodem_js || p == Peer::zmodem2) {
    if (system("node --version >/dev/null 2>&1") != 0) return "nodejs is not installed";
    if (!fs::exists(kNpm / (p == Peer::zmodem_js ? "zmodem.js" : "zmodem2")))
      return "the npm package is not in build/npm (run scripts/bootstrap.sh)";
  }
  return "";
}

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;
};

// The peer's stderr goes to `log`, shown when a row fails.
Child start_peer(const Case& c, const fs::path& peer_dir, const fs::path& file,
                 const fs::path& log) {
  std::vector<std::string> argv;
  std::string offered = c.offered.empty() ? "DEMO.OUT" : c.offered;
  if (c.peer == Peer::lrzsz) {
    argv = {c.door_sends ? "rz" : "sz", "-q"};
    argv.insert(argv.end(), c.peer_options.begin(), c.peer_options.end());
    if (c.door_sends)
      argv.insert(argv.end(), {"-y"});
    else
      argv.push_back(file.string());
  } else {
    argv = {"node",
            (fs::path(KELVARN_SOURCE_DIR) / "tests/interop/zmodem_peer.js").string(),
            c.peer == Peer::zmodem_js ? "zmodem.js" : "zmodem2"};
    if (c.door_sends)
      argv.insert(argv.end(), {"receive", peer_dir.string()});
    else
      argv.insert(argv.end(), {"send", file.string(), offered});
  }
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    if (chdir(peer_dir.c_str()) != 0) _exit(126);
    setenv("NODE_PATH", kNpm.c_str(), 1);
    dup2(in[0], 0);
    dup2(out[1], 1);
    int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  child.in = in[1];
  child.out = out[0];
  return child;
}

// Moves bytes between the line's far end and the peer, with the faults. A slow
// line holds whatever the peer writes (as a link with deep buffers does): a
// sender that streams runs far ahead of what has arrived at the other end.
// Returns the most of the door's bytes the line held at once.
long relay(int line, bool telnet, Child& child, const Case& c, std::atomic<bool>& stop) {
  long most_held = 0;
  TelnetCodec codec(TelnetCodec::Role::client);
  long to_peer = 0, to_door = 0;
  std::string pending_peer, pending_line;
  fcntl(line, F_SETFL, O_NONBLOCK);
  fcntl(child.in, F_SETFL, O_NONBLOCK);
  bool line_open = true;
  const auto started = std::chrono::steady_clock::now();
  long passed_to_line = 0, passed_to_peer = 0;
  // What a slow line lets through by now, in one direction.
  auto allowed = [&](long passed, std::size_t pending) -> std::size_t {
    if (c.faults.bytes_per_second <= 0) return pending;
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const long room = static_cast<long>(s * c.faults.bytes_per_second) - passed;
    return room <= 0 ? 0 : std::min<std::size_t>(pending, static_cast<std::size_t>(room));
  };
  // A peer that has ended leaves the line read (as its terminal does) until
  // the door ends too.
  while (!stop && line_open) {
    pollfd p[4] = {
        {line, POLLIN, 0}, {child.out, POLLIN, 0}, {line, 0, 0}, {child.in, 0, 0}};
    // A slow line waits for its next bytes' time, not for room it may not use.
    const bool to_line = allowed(passed_to_line, pending_line.size()) > 0;
    const bool to_peer_now = allowed(passed_to_peer, pending_peer.size()) > 0;
    if (to_line) p[2].events = POLLOUT;
    if (to_peer_now && child.in >= 0) p[3].events = POLLOUT;
    const bool held = (!pending_line.empty() && !to_line) ||
                      (!pending_peer.empty() && !to_peer_now && child.in >= 0);
    poll(p, 4, held ? 5 : 50);
    unsigned char buf[16384];
    if (p[0].revents & (POLLIN | POLLHUP)) {
      long n = read(line, buf, sizeof buf);
      if (n <= 0 && !(n < 0 && errno == EAGAIN)) line_open = false;
      if (n > 0 && child.in < 0 && child.out < 0) n = 0;  // nobody there
      if (n > 0) {
        std::string replies;
        if (telnet) n = static_cast<long>(codec.decode(buf, n, buf, replies));
        pending_line += replies;
        for (long i = 0; i < n; ++i, ++to_peer) {
          if (c.door_sends && to_peer == c.faults.cut_at) stop = true;
          if (c.door_sends && to_peer == c.faults.damage_at) buf[i] ^= 0x08;
          pending_peer += static_cast<char>(buf[i]);
        }
        most_held = std::max(most_held, static_cast<long>(pending_peer.size()));
      }
    }
    if (child.out >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
      long n = read(child.out, buf, sizeof buf);
      if (n <= 0) {
        close(child.out);
        child.out = -1;
      }
      std::string from_peer;
      for (long i = 0; i < n; ++i, ++to_door) {
        if (!c.door_sends && to_door == c.faults.cut_at) {
          stop = true;
          break;
        }
        if (to_door == c.faults.cans_at) {
          from_peer += std::string(5, '\x18');
          kill(child.pid, SIGKILL);
          close(child.out);
          child.out = -1;
          break;
        }
        if (!c.door_sends && to_door == c.faults.damage_at) buf[i] ^= 0x08;
        from_peer += static_cast<char>(buf[i]);
      }
      if (telnet)
        codec.encode(reinterpret_cast<const std::uint8_t*>(from_peer.data()),
                     from_peer.size(), pending_line);
      else
        pending_line += from_peer;
    }
    if (std::size_t k = allowed(passed_to_line, pending_line.size()); k > 0) {
      long n = write(line, pending_line.data(), k);
      if (n > 0) pending_line.erase(0, n), passed_to_line += n;
    }
    if (std::size_t k = allowed(passed_to_peer, pending_peer.size());
        k > 0 && child.in >= 0) {
      long n = write(child.in, pending_peer.data(), k);
      if (n > 0) pending_peer.erase(0, n), passed_to_peer += n;
      if (n < 0 && errno != EAGAIN) {
        close(child.in);
        child.in = -1;
      }
    }
  }
  if (child.in >= 0) close(child.in);
  child.in = -1;
  // A peer still writing to a line that dropped ends on its broken pipe.
  if (child.pid > 0 && child.out >= 0) close(child.out);
  if (child.pid > 0) child.out = -1;
  return most_held;
}

class Interop : public testing::TestWithParam<Case> {
 protected:
  // A peer that gives up closes its pipe under the relay's writes.
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
  void TearDown() override {
    com_reset();
    unsetenv("KELVARN_COM1");
    reset_local_sink();
  }
};

TEST_P(Interop, DoorAgainstPeer) {
  const Case& c = GetParam();
  if (std::string why = missing(c.peer); !why.empty()) GTEST_SKIP() << why;
  fs::path root = fs::temp_directory_path() /
                  ("kv_interop_" + std::to_string(getpid()) + "_" + c.name);
  fs::remove_all(root);
  fs::create_directories(root / "door");
  fs::create_directories(root / "peer");
  fs::create_directories(root / "src");
  const std::string data = random_bytes(c.size, 11);
  const fs::path source = (c.door_sends ? root / "door" : root / "src") / "DEMO.OUT";
  { std::ofstream(source, std::ios::binary) << data; }
  if (c.existing >= 0) {
    std::string old = c.existing <= static_cast<long>(data.size())
                          ? data.substr(0, c.existing)
                          : data + std::string(c.existing - data.size(), 'x');
    std::ofstream(root / "peer" / "DEMO.OUT", std::ios::binary) << old;
  }

  // The door's end of the line.
  PtyPair pty;
  int pair[2] = {-1, -1};
  int far = -1;
  if (c.kind == Kind::pty) {
    ASSERT_TRUE(pty_open(&pty));
    setenv("KELVARN_COM1", pty.slave_path.c_str(), 1);
    pty_close_slave(&pty);
    far = pty.master;
  } else {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string name =
        (c.kind == Kind::telnet ? "telnet:fd:" : "fd:") + std::to_string(pair[0]);
    setenv("KELVARN_COM1", name.c_str(), 1);
    far = pair[1];
  }
  std::string console;
  set_local_sink([&](std::string_view t) { console += t; });
  com_settings().com_port = 0;
  com_settings().local_login = false;
  com_settings().bios_mode = false;
  com_open();

  std::atomic<bool> stop{false};
  long held = 0;  // by the relay
  Child child;
  std::thread other;
  bool node_ok = false;
  std::string node_log;
  int node_pair[2] = {-1, -1};
  std::thread node_thread;
  if (c.peer == Peer::node && c.faults.bytes_per_second > 0) {
    // The node on a line of its own, relayed slowly to the door's; its socket
    // holds little, as a modem does.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, node_pair), 0);
    int small = 4096;
    setsockopt(node_pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(node_pair[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    child.out = node_pair[1];
    child.in = dup(node_pair[1]);
    node_thread = std::thread([&] {
      LinePeer peer(node_pair[0], c.node);
      node_ok = c.door_sends ? peer.receive_files((root / "peer").string(), 20000)
                             : peer.send_files({source.string()}, 20000);
      node_log = peer.transfer_log();
      shutdown(node_pair[0], SHUT_RDWR);
    });
    other = std::thread([&] { held = relay(far, false, child, c, stop); });
  } else if (c.peer == Peer::node) {
    other = std::thread([&] {
      LinePeer peer(far, c.node, c.kind == Kind::telnet);
      node_ok = c.door_sends ? peer.receive_files((root / "peer").string(), 20000)
                             : peer.send_files({source.string()}, 20000);
      node_log = peer.transfer_log();
    });
  } else {
    child = start_peer(c, root / "peer", source, root / "peer.log");
    ASSERT_GT(child.pid, 0);
    other =
        std::thread([&] { held = relay(far, c.kind == Kind::telnet, child, c, stop); });
  }

  zmodem::Options options;
  options.subpacket_size = c.door_block;
  options.crc32 = c.door_crc32;
  if (!c.door_waits) {
    options.timeout_ms = 3000;
    options.max_errors = 5;
    // Every sender meets the receiver's signs of life of a slow line.
    options.keepalive_ms = 20;
  }
  if (c.door_cancels) {
    auto count = std::make_shared<int>(0);
    options.carry_on = [count] { return ++*count < 10; };
  }
  CallerLine line;
  zmodem::Result door;
  std::thread watch([&] {
    // The line drops: the far end goes away under the door.
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (c.faults.cut_at < 0) return;
    if (c.kind == Kind::pty)
      pty_close_master(&pty);
    else
      shutdown(far, SHUT_RDWR);
  });
  if (c.door_sends)
    door = zmodem::send_files(line, {{source.string(), "DEMO.OUT"}}, options);
  else
    door = zmodem::receive_files(line, (root / "door").string(), options);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int status = -1;
  std::string peer_end;  // how the peer ended, for the failure message
  if (child.pid > 0) {
    // A peer that should end well gets time to (a loaded machine is slow);
    // one whose end is not looked at is not waited for long.
    const bool matters = c.ok && !c.peer_gives_up;
    const auto limit = std::chrono::seconds(matters ? 60 : 5);
    const auto since = std::chrono::steady_clock::now();
    while (waitpid(child.pid, &status, WNOHANG) != child.pid) {
      if (std::chrono::steady_clock::now() - since > limit) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, nullptr, 0);
        status = -1;
        peer_end = "did not end within " + std::to_string(limit.count()) +
                   " s of the door's end, killed";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (peer_end.empty())
      peer_end =
          WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
          : WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                : "ended oddly";
    peer_end += "; its stderr: " + read_file(root / "peer.log").substr(0, 2000);
  }
  if (node_thread.joinable()) node_thread.join();
  stop = true;
  com_reset();
  other.join();
  for (int fd : node_pair)
    if (fd >= 0) close(fd);
  watch.join();
  if (c.kind == Kind::pty) pty_close(&pty);
  for (int fd : pair)
    if (fd >= 0) close(fd);
  if (child.out >= 0) close(child.out);

  if (c.peer_gives_up) {
    EXPECT_FALSE(door.ok);
    // The peer's part, as it shows: a receiver stops at the bad CRC and says
    // so; a sender streams on past our ZRPOS until we have asked too often.
    if (c.door_sends) {
      EXPECT_NE(peer_end.find("CRC"), std::string::npos) << peer_end;
    } else {
      EXPECT_NE(door.error.find("too many errors"), std::string::npos) << door.error;
      EXPECT_FALSE(fs::exists(root / "door" / "DEMO.OUT"));
    }
    fs::remove_all(root);
    return;
  }
  EXPECT_EQ(door.ok, c.ok) << door.error << " / " << node_log << " / peer " << peer_end;
  const fs::path got =
      c.door_sends ? root / "peer" / "DEMO.OUT" : root / "door" / "DEMO.OUT";
  if (c.ok) {
    // A receiver's larger stale copy is its own business: what came is right.
    EXPECT_TRUE(read_file(got).substr(0, data.size()) == data)
        << "received " << read_file(got).size() << " bytes";
    if (c.peer == Peer::node)
      EXPECT_TRUE(node_ok) << node_log;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "peer " << peer_end;
    ASSERT_FALSE(door.files.empty());
    EXPECT_EQ(door.files[0].bytes, c.size);
    if (c.most_held > 0) {
      EXPECT_LE(held, c.most_held);
    }
  } else {
    EXPECT_NE(door.error.find(c.door_error), std::string::npos) << door.error;
    if (!c.door_sends) {
      EXPECT_FALSE(fs::exists(got));  // nothing half-done
    }
  }
  fs::remove_all(root);
}

std::vector<Case> cases() {
  std::vector<Case> all;
  // Every peer, both directions, every kind of line.
  for (Peer p : {Peer::lrzsz, Peer::zmodem_js, Peer::zmodem2, Peer::node})
    for (Kind k : {Kind::pty, Kind::socket, Kind::telnet})
      for (bool sends : {false, true}) {
        Case c;
        c.name = std::string(peer_name(p)) + "_" + kind_name(k) +
                 (sends ? "_door_sends" : "_door_receives");
        c.peer = p;
        c.door_sends = sends;
        c.kind = k;
        all.push_back(c);
      }
  auto add = [&](std::string name, Peer p, bool sends, auto change) {
    Case c;
    c.name = name;
    c.peer = p;
    c.door_sends = sends;
    change(c);
    all.push_back(c);
  };
  for (Peer p : {Peer::lrzsz, Peer::zmodem_js, Peer::zmodem2, Peer::node})
    for (bool sends : {false, true})
      add(std::string("one_mb_") + peer_name(p) +
              (sends ? "_door_sends" : "_door_receives"),
          p, sends, [](Case& c) { c.size = 1 << 20; });
  add("door_sends_1k_subpackets", Peer::lrzsz, true, [](Case& c) {
    c.size = 200000;
    c.door_block = 1024;
  });
  add("lrzsz_sends_8k_subpackets", Peer::lrzsz, false, [](Case& c) {
    c.size = 200000;
    c.peer_options = {"-8"};
  });
  add("lrzsz_sends_1k_subpackets", Peer::lrzsz, false, [](Case& c) {
    c.size = 200000;
    c.peer_options = {"-k"};
  });
  for (bool sends : {false, true})
    add(sends ? "crc16_door_sends_lrzsz" : "crc16_lrzsz_sends", Peer::lrzsz, sends,
        [](Case& c) {
          c.size = 200000;
          c.door_crc32 = false;
        });
  add("crc16_node_receives", Peer::node, true, [](Case& c) {
    c.size = 200000;
    c.node.crc32 = false;
  });
  add("crc16_node_sends", Peer::node, false, [](Case& c) {
    c.size = 200000;
    c.node.crc32 = false;
  });
  for (Peer p : {Peer::lrzsz, Peer::zmodem_js, Peer::zmodem2}) {
    // zmodem.js never answers a damaged frame's ZRPOS as sender, nor asks
    // for one as receiver; zmodem2 does not ask for one as receiver.
    add(std::string("damaged_to_door_") + peer_name(p), p, false, [p](Case& c) {
      c.size = 300000;
      c.faults.damage_at = 150000;
      c.peer_gives_up = p == Peer::zmodem_js;
    });
    add(std::string("damaged_from_door_") + peer_name(p), p, true, [p](Case& c) {
      c.size = 300000;
      c.faults.damage_at = 150000;
      c.peer_gives_up = p != Peer::lrzsz;
    });
    add(std::string("peer_cancels_") + peer_name(p), p, false, [](Case& c) {
      c.size = 1 << 20;
      c.faults.cans_at = 100000;
      c.ok = false;
      c.door_error = "cancelled by the sender";
    });
    add(std::string("door_cancels_") + peer_name(p), p, true, [](Case& c) {
      c.size = 1 << 20;
      c.door_cancels = true;
      c.ok = false;
      c.door_error = "cancelled here";
    });
    for (bool sends : {false, true})
      add(std::string("line_dropped_") + peer_name(p) + (sends ? "_door_sends" : ""), p,
          sends, [](Case& c) {
            c.size = 1 << 20;
            c.faults.cut_at = 200000;
            c.ok = false;
            c.door_error = "lost";
          });
  }
  add("resume_within", Peer::lrzsz, true, [](Case& c) {
    c.size = 300000;
    c.existing = 100000;
    c.peer_options = {"-r"};
  });
  add("resume_past_the_end", Peer::lrzsz, true, [](Case& c) {
    c.size = 100000;
    c.existing = 300000;  // lrzsz asks from the start and writes over its larger file
    c.peer_options = {"-r"};
  });
  add("receiver_1024_buffer_no_overlap", Peer::node, true, [](Case& c) {
    c.size = 200000;
    c.node.buffer_size = 1024;
    c.node.overlapped_io = false;
  });
  // sz streams the whole file into the relay at once and waits for the answer
  // to its ZEOF while the line still carries the data (sz -t: 2 s, where a
  // slow line takes minutes with its own 60 s).
  add("sender_far_ahead_lrzsz", Peer::lrzsz, false, [](Case& c) {
    c.size = 300000;
    c.peer_options = {"-t", "20"};
    c.faults.bytes_per_second = 60000;
  });
  // The door streams no further ahead of what a slow line's deep buffers
  // delivered than its least window (64 KB) and what was on the way since:
  // the line's rate, not the speed of the writes, sets it.
  add("door_ahead_of_slow_line_lrzsz", Peer::lrzsz, true, [](Case& c) {
    c.size = 256 * 1024;
    c.faults.bytes_per_second = 128000;
    c.most_held = 128 * 1024;
  });
  add("sender_zcnl", Peer::lrzsz, false, [](Case& c) { c.peer_options = {"-a"}; });
  add("path_in_name_lrzsz", Peer::lrzsz, false, [](Case& c) { c.peer_options = {"-f"}; });
  add("path_in_name_zmodemjs", Peer::zmodem_js, false,
      [](Case& c) { c.offered = "/var/spool/DEMO.OUT"; });
  add("path_in_name_zmodem2", Peer::zmodem2, false,
      [](Case& c) { c.offered = "C:\\OUT\\DEMO.OUT"; });
  return all;
}

// A slow line, about 3,000 bytes a second each way through the relay, with a
// 480 KB packet up and down, from the node and from lrzsz: minutes, so a
// long-test target of its own (make slow-test), never part of make test.
std::vector<Case> slow_cases() {
  std::vector<Case> all;
  for (Peer p : {Peer::node, Peer::lrzsz})
    for (bool sends : {false, true}) {
      Case c;
      c.name = std::string("slow_") + peer_name(p) +
               (sends ? "_door_sends" : "_door_receives");
      c.peer = p;
      c.door_sends = sends;
      c.size = 480 * 1024;
      c.faults.bytes_per_second = 3000;
      c.door_waits = true;
      all.push_back(c);
    }
  return all;
}

INSTANTIATE_TEST_SUITE_P(DISABLED_SlowLine, Interop, testing::ValuesIn(slow_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

INSTANTIATE_TEST_SUITE_P(Table, Interop, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace kelvarn
