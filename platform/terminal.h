// Terminal and descriptor services for the caller's line and the local console:
// raw mode that keeps the line settings, the modem lines, non-blocking byte
// transfer and poll()-based waits. Everything here is a thin layer over termios,
// ioctl and poll; callers decide what a hang-up or a missing modem line means.
#pragma once

#include <termios.h>
#include <cstddef>
#include <optional>
#include <string_view>

namespace kelvarn {

bool terminal_is_tty(int fd);

// True when both descriptors lead to the same file, terminal or socket.
bool fd_same_file(int a, int b);

// The settings found on a terminal, so that they can be put back exactly.
struct TerminalSaved {
  bool valid = false;
  termios settings{};
};

// Switches a terminal to raw byte transfer: no echo, no line editing, no signal
// keys, no input or output translation, no flow-control keys, reads return as
// soon as one byte is there. Speed, character size, parity and stop bits (the
// control flags) are left exactly as found. Returns what was found; not valid
// (and nothing changed) when `fd` is not a terminal.
TerminalSaved terminal_raw_begin(int fd);
void terminal_restore(int fd, const TerminalSaved& saved);

// Modem lines (TIOCM_DTR, TIOCM_RTS, TIOCM_CTS, TIOCM_CAR, ...). Empty when the
// device reports no modem lines (a pseudo-terminal, a socket, a pipe).
std::optional<int> modem_lines_get(int fd);
// Raises (on) or lowers the given output lines; false when the device has none.
bool modem_lines_set(int fd, int lines, bool on);

// Switches O_NONBLOCK on the open file description (shared with every copy of the
// descriptor, so a child must not inherit it switched on). Returns the previous
// state.
bool fd_set_nonblocking(int fd, bool on);

// What one look at a descriptor found.
struct FdReady {
  bool readable = false;
  bool writable = false;
  bool hung_up = false;  // the other end closed, or the descriptor failed
};

// Waits up to timeout_ms (0: just looks, never negative) for any of the given
// descriptors to become readable or, where `want_write` is set, writable. Entries
// with fd < 0 are skipped. Interrupted sleeps count as a wake-up.
struct FdWait {
  int fd = -1;
  bool want_write = false;
  FdReady ready;
};
void fd_wait(FdWait* waits, std::size_t count, int timeout_ms);
FdReady fd_look(int fd, bool want_write, int timeout_ms);
// Waits up to timeout_ms for room to write, or a hang-up; input that waits
// unread does not end the wait.
FdReady fd_wait_room(int fd, int timeout_ms);
// The bytes a read would find now without waiting (FIONREAD); -1 when the
// descriptor cannot tell.
long fd_bytes_waiting(int fd);

// How a write keeps a reader that went away from raising SIGPIPE, which would
// end the door: a terminal or a file never raises it (a terminal whose other
// end is gone fails with EIO), a socket is written with MSG_NOSIGNAL, and a
// pipe (or anything else) has the signal blocked on this thread around the
// write. Found once (one fstat) for a descriptor that is written to often.
enum class PipeSignal : unsigned char { never, socket, blocked };
PipeSignal fd_pipe_signal(int fd);

// Reads or writes what the descriptor takes without waiting. Result: bytes moved;
// 0 when nothing could be moved now; -1 when the other end is gone (end of file,
// EIO, EPIPE, a reset connection) or the descriptor failed. A write never
// raises SIGPIPE, given the descriptor's own `pipe_signal`.
long fd_read_some(int fd, unsigned char* buf, std::size_t size);
long fd_write_some(int fd, const unsigned char* buf, std::size_t size,
                   PipeSignal pipe_signal = PipeSignal::blocked);
// Writes all of it, waiting in poll() for room when the descriptor is full.
// False when the descriptor fails or the other end is gone.
bool fd_write_all(int fd, std::string_view data,
                  PipeSignal pipe_signal = PipeSignal::blocked);

}  // namespace kelvarn
