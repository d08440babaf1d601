#include "devices/serial_link.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "devices/byte_ring.h"
#include "devices/screen.h"
#include "devices/telnet_codec.h"
#include "platform/local_sink.h"
#include "platform/os.h"
#include "platform/process_state.h"
#include "platform/terminal.h"
#include "support/time_slice.h"

namespace kelvarn {

namespace {

constexpr std::size_t kSendWaitAbove = 2700;
constexpr std::size_t kSendWaitUntil = 2400;
constexpr std::size_t kMaxSendPiece = 255;
constexpr std::uint8_t kCtrlK = 11;
// How long a transfer write tries again at once before it sleeps for room.
constexpr auto kRoomSpin = std::chrono::microseconds(100);

struct LinkState {
  ComSettings settings;
  int fd = -1;
  PipeSignal pipe_signal = PipeSignal::blocked;  // how writes to fd avoid SIGPIPE
  bool own_fd = false;  // opened here from a device name, closed at reset
  bool raw = false;     // between com_open and com_close: our settings in force
  bool direct = false;  // direct mode in force
  bool gone = false;    // the other end hung up, or DTR ended the connection
  std::optional<int> saved_modem;  // modem lines found at open; empty: none
  TerminalSaved saved_terminal;
  bool saved_nonblocking = false;
  ByteRing receive, transmit;
  bool telnet = false;  // "telnet:" before the name: the line is a telnet connection
  TelnetCodec codec{TelnetCodec::Role::server};
  std::string wire_out;  // telnet: encoded bytes the line has not taken yet
  bool paused = false;
  int escape_length = 0;     // mode P: characters of the escape sequence being sent
  std::string open_problem;  // why the last com_open found no device
};

LinkState& link() {
  static LinkState state;
  return state;
}

bool line_usable() {
  LinkState& s = link();
  return !s.settings.local_login && s.fd >= 0 && !s.gone;
}

// Puts the descriptor back as com_open found it.
void restore_line() {
  LinkState& s = link();
  if (!s.raw) return;
  terminal_restore(s.fd, s.saved_terminal);
  fd_set_nonblocking(s.fd, s.saved_nonblocking);
  if (s.saved_modem) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    modem_lines_set(s.fd, lines & *s.saved_modem, true);
    modem_lines_set(s.fd, lines & ~*s.saved_modem, false);
  }
  s.raw = false;
}

void line_hung_up() {
  link().gone = true;
}

// Telnet: moves encoded bytes to the line; false when it is gone.
bool flush_wire() {
  LinkState& s = link();
  while (!s.wire_out.empty()) {
    long n =
        fd_write_some(s.fd, reinterpret_cast<const unsigned char*>(s.wire_out.data()),
                      s.wire_out.size(), s.pipe_signal);
    if (n < 0) return false;
    if (n == 0) break;
    s.wire_out.erase(0, static_cast<std::size_t>(n));
  }
  return true;
}

// The line's own reads and writes, through the telnet layer on a telnet line:
// as fd_read_some and fd_write_some (a write takes all of its bytes or none).
long line_read_some(unsigned char* buf, std::size_t size) {
  LinkState& s = link();
  long n = fd_read_some(s.fd, buf, size);
  if (n <= 0 || !s.telnet) return n;
  std::string replies;
  n = static_cast<long>(s.codec.decode(buf, static_cast<std::size_t>(n), buf, replies));
  s.wire_out += replies;
  return flush_wire() ? n : -1;
}

long line_write_some(const unsigned char* bytes, std::size_t size) {
  LinkState& s = link();
  if (!s.telnet) return fd_write_some(s.fd, bytes, size, s.pipe_signal);
  if (!flush_wire()) return -1;
  if (!s.wire_out.empty()) return 0;
  s.codec.encode(bytes, size, s.wire_out);
  return flush_wire() ? static_cast<long>(size) : -1;
}

// One receive step of direct mode for a byte that arrived.
void receive_byte(std::uint8_t b) {
  LinkState& s = link();
  if (s.paused) {
    s.paused = false;  // any byte resumes output and is itself dropped
  } else if (b == s.settings.pause_char) {
    s.paused = true;
  } else if (b == kCtrlK) {
    com_cancel_output();
  } else if (b != kCarrierLost) {
    s.receive.push(b);  // a full ring drops the byte
  }
}

// Reads what is waiting on the line without blocking (also after com_close,
// when the descriptor is blocking again); a hang-up is noted.
long read_waiting(unsigned char* buf, std::size_t size) {
  LinkState& s = link();
  FdReady r = fd_look(s.fd, false, 0);
  if (!r.readable && !r.hung_up) return 0;
  long n = line_read_some(buf, size);
  if (n >= 0) return n;
  line_hung_up();
  return 0;
}

// Whatever has arrived, through the receive step.
void receive_waiting() {
  unsigned char buf[512];
  long n = read_waiting(buf, sizeof buf);
  for (long i = 0; i < n; ++i) receive_byte(buf[i]);
}

bool clear_to_send() {
  LinkState& s = link();
  if (s.settings.cts_ignored || !s.saved_modem) return true;
  std::optional<int> lines = modem_lines_get(s.fd);
  return !lines || (*lines & TIOCM_CTS) != 0;
}

// Moves as much of the transmit ring to the line as it takes now.
void transmit_waiting() {
  LinkState& s = link();
  while (s.transmit.count() > 0 && !s.paused && clear_to_send()) {
    std::size_t length = 0;
    const std::uint8_t* bytes = s.transmit.front(&length);
    long n = line_write_some(bytes, length);
    if (n < 0) return line_hung_up();
    if (n == 0) return;
    s.transmit.drop(static_cast<std::size_t>(n));
  }
}

// BIOS mode's poll: one waiting byte into the receive ring, nothing filtered.
void bios_poll() {
  unsigned char b = 0;
  if (read_waiting(&b, 1) == 1) link().receive.push(b);
}

void take_in() {
  if (!line_usable()) return;
  if (link().direct)
    com_service();
  else
    bios_poll();
}

// Carrier as the device shows it, without taking in bytes.
bool carrier_now() {
  LinkState& s = link();
  if (s.settings.local_login || s.fd < 0 || s.gone) return false;
  if (!s.saved_modem) return true;
  std::optional<int> lines = modem_lines_get(s.fd);
  return lines && (*lines & TIOCM_CAR) != 0;
}

// BIOS mode sends without a ring, waiting for the transmitter while the caller
// is there, and the line takes what it has room for at each write (not a look
// and a write a byte). Mode P erases locally what the serial service showed of
// escape sequences.
void bios_send(std::string_view text) {
  LinkState& s = link();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t sent = 0; sent < text.size() && line_usable();) {
    FdReady r = fd_look(s.fd, true, 20);
    if (r.writable || r.hung_up) {
      const long n = line_write_some(bytes + sent, text.size() - sent);
      if (n < 0) line_hung_up();
      if (n == 0 && r.hung_up) break;  // what is left is dropped
      sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    } else if (!carrier_now()) {
      break;
    }
  }
  if (s.settings.local_display) return;
  for (unsigned char c : text) {
    if (c == 27) {
      s.escape_length = 1;
    } else if (s.escape_length > 0) {
      ++s.escape_length;
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
        std::string erase;
        for (int i = 0; i < s.escape_length; ++i) erase += "\x08 \x08";
        screen_write(erase);
        s.escape_length = 0;
      }
    }
  }
}

void direct_send(std::string_view text) {
  LinkState& s = link();
  while (!text.empty()) {
    std::string_view piece = text.substr(0, kMaxSendPiece);
    text.remove_prefix(piece.size());
    if (s.transmit.count() > kSendWaitAbove) com_wait_output_below(kSendWaitUntil);
    // Only a caller who is gone leaves the ring too full; his bytes are dropped.
    for (unsigned char c : piece) s.transmit.push(c);
    com_service();
  }
}

std::string device_variable(int port) {
  return "KELVARN_COM" + std::to_string(port + 1);
}

// The descriptor N of a name "fd:N"; -1 when the name has another form, -2 when
// the number is not one.
int inherited_fd(const char* name) {
  if (std::strncmp(name, "fd:", 3) != 0) return -1;
  char* end = nullptr;
  long n = std::strtol(name + 3, &end, 10);
  if (end == name + 3 || *end != '\0' || n < 0 || n > 65535) return -2;
  return static_cast<int>(n);
}

// The name a port's setting gives, without a "telnet:" before it (*telnet).
const char* device_name(int port, bool* telnet) {
  const char* name = std::getenv(device_variable(port).c_str());
  *telnet = name != nullptr && std::strncmp(name, "telnet:", 7) == 0;
  return *telnet ? name + 7 : name;
}

// The device named for a port: a descriptor, or -1 with the sysop told why
// (and `problem` holding it).
int open_device(int port, bool* own, bool* telnet, std::string& problem) {
  std::string var = device_variable(port);
  std::string com = "COM" + std::to_string(port + 1);
  const char* name = device_name(port, telnet);
  *own = false;
  const auto refuse = [&](const std::string& why) {
    problem = why;
    local_write(why + ". No carrier.\r\n");
    return -1;
  };
  if (name == nullptr || *name == '\0')
    return refuse(com + " has no device: name it in " + var +
                  " (a terminal device or fd:N)");
  int inherited = inherited_fd(name);
  if (inherited != -1) {
    if (inherited >= 0 && os::fcntl(inherited, F_GETFD) >= 0) return inherited;
    return refuse(com + ": " + var + "=" + name + " is not an open descriptor");
  }
  int fd = os::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return refuse(com + ": cannot open " + name + " (" + std::strerror(errno) + ", " +
                  var + ")");
  }
  *own = true;
  return fd;
}

}  // namespace

ComSettings& com_settings() {
  return link().settings;
}

void com_reset() {
  LinkState& s = link();
  restore_line();
  if (s.own_fd && s.fd >= 0) os::close(s.fd);
  s = LinkState{};
}
KELVARN_PROCESS_STATE(serial_link, com_reset);

void com_open() {
  LinkState& s = link();
  s.paused = false;
  s.escape_length = 0;
  s.receive.clear();
  s.transmit.clear();
  if (s.settings.local_login || s.settings.com_port < 0 || s.raw) return;
  if (s.fd < 0) {
    s.gone = false;
    s.open_problem.clear();
    s.fd = open_device(s.settings.com_port, &s.own_fd, &s.telnet, s.open_problem);
    if (s.fd < 0) return;
    s.pipe_signal = fd_pipe_signal(s.fd);
    if (s.telnet) {
      s.codec = TelnetCodec(TelnetCodec::Role::server);
      s.wire_out = s.codec.greeting();
    }
  }
  s.saved_terminal = terminal_raw_begin(s.fd);
  s.saved_nonblocking = fd_set_nonblocking(s.fd, true);
  s.saved_modem = modem_lines_get(s.fd);
  s.raw = true;
  s.direct = !s.settings.bios_mode;
  com_raise_dtr();
  if (s.telnet && !flush_wire()) line_hung_up();
}

const std::string& com_open_problem() {
  return link().open_problem;
}

void com_close() {
  LinkState& s = link();
  if (s.direct) com_drain();
  restore_line();
  s.direct = false;
  s.settings.bios_mode = true;
}

void com_send(std::string_view text) {
  LinkState& s = link();
  s.settings.pause_char = 19;
  if (!line_usable()) return;
  if (s.direct)
    direct_send(text);
  else
    bios_send(text);
}

bool com_char_ready() {
  take_in();
  return link().receive.count() > 0;
}

std::uint8_t com_get_char() {
  LinkState& s = link();
  for (;;) {
    take_in();
    if (s.receive.count() > 0) {
      std::uint8_t b = s.receive.pop();
      if (s.direct && s.settings.strip_high_bit) b &= 0x7F;
      return b;
    }
    if (!carrier_now()) break;
    give_up_slice();
  }
  s.paused = false;
  take_in();
  return kCarrierLost;
}

bool com_carrier() {
  take_in();
  return carrier_now();
}

void com_drain() {
  com_wait_output_below(0);
}

void com_wait_output_below(std::size_t max_queued) {
  LinkState& s = link();
  while (s.direct && s.transmit.count() > max_queued) {
    com_service();
    if (s.transmit.count() <= max_queued || !carrier_now()) break;
    give_up_slice();
  }
}

void com_lower_dtr() {
  LinkState& s = link();
  if (s.settings.local_login || s.fd < 0 || s.gone) return;
  if (s.saved_modem) {
    modem_lines_set(s.fd, TIOCM_DTR, false);
    return;
  }
  // No modem line to drop: the connection itself ends.
  restore_line();
  os::shutdown(s.fd, SHUT_RDWR);
  if (s.own_fd) {
    os::close(s.fd);
  } else {
    // An inherited number stays taken (it may be a standard descriptor), but no
    // longer leads to the caller.
    int null = os::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
      os::dup2(null, s.fd);
      os::close(null);
    }
  }
  s.fd = -1;
  s.gone = true;
}

void com_raise_dtr() {
  LinkState& s = link();
  if (s.settings.local_login || s.fd < 0 || !s.saved_modem) return;
  modem_lines_set(s.fd, TIOCM_DTR | TIOCM_RTS, true);
}

void com_cancel_output() {
  LinkState& s = link();
  s.transmit.clear();
  if (s.settings.on_cancel_output != nullptr) s.settings.on_cancel_output();
}

void com_service() {
  if (line_usable() && link().telnet && !flush_wire()) line_hung_up();
  if (!line_usable() || !link().direct) return;
  receive_waiting();
  if (line_usable()) transmit_waiting();
}

std::size_t com_output_queued() {
  return link().transmit.count();
}

long com_transfer_read(unsigned char* buf, std::size_t size, int timeout_ms) {
  LinkState& s = link();
  if (!line_usable()) return -1;
  std::size_t n = 0;
  while (n < size && s.receive.count() > 0) buf[n++] = s.receive.pop();
  if (n > 0) return static_cast<long>(n);
  // A look (no wait) asks what has arrived before it reads: a read that finds
  // nothing on a terminal first waits for the terminal's pending input work,
  // so the sender's look between subpackets would wait for answers in flight.
  if (timeout_ms == 0 && fd_bytes_waiting(s.fd) == 0) return carrier_now() ? 0 : -1;
  // What is there already comes without a wait.
  long now = line_read_some(buf, size);
  if (now > 0) return now;
  if (now < 0) {
    line_hung_up();
    return -1;
  }
  if (timeout_ms == 0) return carrier_now() ? 0 : -1;
  FdReady r = fd_look(s.fd, false, timeout_ms);
  if (r.readable || r.hung_up) {
    long got = line_read_some(buf, size);
    if (got >= 0) return got;
    line_hung_up();
  }
  return carrier_now() ? 0 : -1;
}

bool com_transfer_write(const unsigned char* bytes, std::size_t size) {
  LinkState& s = link();
  // What the ring holds goes first; nothing is read meanwhile, since the
  // direct mode's receive step would take transfer bytes for keys.
  s.paused = false;
  while (s.transmit.count() > 0 && line_usable() && carrier_now()) {
    transmit_waiting();
    if (s.transmit.count() > 0) fd_wait_room(s.fd, 100);
  }
  // The wait is for room alone: answers from the other end (a ZACK while the
  // door streams) may wait unread meanwhile. Time without room is counted on
  // the clock.
  using Clock = std::chrono::steady_clock;
  auto stuck_since = Clock::now();
  while (size > 0 || !s.wire_out.empty()) {
    if (!line_usable() || !carrier_now()) return false;
    // Written at once while the line takes it; a wait only when it is full.
    long taken = size > 0 ? line_write_some(bytes, size) : flush_wire() ? 0 : -1;
    if (taken < 0) {
      line_hung_up();
      return false;
    }
    bytes += taken;
    size -= static_cast<std::size_t>(taken);
    if (taken > 0 || (size == 0 && s.wire_out.empty())) {
      stuck_since = Clock::now();
      continue;
    }
    // A line that drains as fast as a pseudo-terminal does has room again
    // within microseconds: the sleep and its wake-up (on a busy machine) would
    // cost more than the wait and leave the reader without bytes. Between tries
    // it yields the processor: where every core is taken, the reader (or
    // the terminal's own work) may be waiting for this one.
    if (Clock::now() - stuck_since < kRoomSpin) {
      std::this_thread::yield();
      continue;
    }
    FdReady r = fd_wait_room(s.fd, 100);
    if (r.writable || r.hung_up) continue;
    if (Clock::now() - stuck_since >= std::chrono::seconds(60)) return false;
  }
  return true;
}

void com_transfer_reclaim_settings() {
  LinkState& s = link();
  if (s.raw && s.saved_terminal.valid && line_usable()) terminal_raw_begin(s.fd);
}

bool com_device_is(int fd) {
  for (int port = 0; port < 2; ++port) {
    bool telnet = false;
    const char* name = device_name(port, &telnet);
    if (name == nullptr || *name == '\0') continue;
    int inherited = inherited_fd(name);
    if (inherited >= 0 && fd_same_file(inherited, fd)) return true;
    if (inherited != -1) continue;
    int probe = os::open(name, O_PATH | O_CLOEXEC);  // names the file, opens no device
    bool same = probe >= 0 && fd_same_file(probe, fd);
    if (probe >= 0) os::close(probe);
    if (same) return true;
  }
  return false;
}

int com_wait_fd(bool* want_write) {
  LinkState& s = link();
  *want_write = false;
  // BIOS mode takes in one byte per poll; with bytes waiting in the ring there
  // is nothing new to wake for.
  if (!line_usable() || (!s.direct && s.receive.count() > 0)) return -1;
  *want_write = s.direct && s.transmit.count() > 0 && !s.paused && clear_to_send();
  return s.fd;
}

}  // namespace kelvarn
