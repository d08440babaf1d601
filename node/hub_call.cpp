#include "node/hub_call.h"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/child_process.h"
#include "platform/dos_error.h"
#include "platform/os.h"
#include "platform/pty.h"
#include "platform/tcp_socket.h"
#include "platform/terminal.h"

namespace kelvarn {

namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
          .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Starts the door in its own process group with the pty slave as its line: 0,
// or the DOS code why it could not start.
int start_door(const CallRequest& request, const std::string& slave_path,
               ChildProcess& door) {
  // The door runs in its own directory: a program named by a relative path is
  // found from ours.
  ChildLaunch launch;
  launch.argv = request.door;
  if (launch.argv[0].find('/') != std::string::npos) {
    std::error_code error;
    launch.argv[0] = std::filesystem::absolute(launch.argv[0], error).string();
  }
  launch.directory = request.door_directory;
  const int null = os::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int console = request.door_console.empty()
                          ? -1
                          : os::open(request.door_console.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  launch.stdin_fd = null;
  launch.stdout_fd = launch.stderr_fd = console < 0 ? null : console;
  launch.environment = {{"KELVARN_COM1", slave_path}};
  launch.own_process_group = true;
  const int error = door.start(launch);
  for (int fd : {null, console})
    if (fd >= 0) os::close(fd);
  return error;
}

std::string exit_text(int code) {
  if (code > 128 && code < 255) return "killed by signal " + std::to_string(code - 128);
  return "exit code " + std::to_string(code);
}

// "the door ended (exit code 3)" once the door has ended; empty before.
using DoorEnded = std::function<std::string()>;

void run_call(LinePeer& peer, const CallRequest& request, CallResult& result,
              Clock::time_point deadline, const DoorEnded& door_ended) {
  // A door that refuses the call (closed hours, say) says why and ends; the
  // packet waits for its receiver.
  while (!peer.wait_for_text("Ready to Receive...", 200)) {
    const std::string ended = door_ended();
    if (!ended.empty() || peer.hung_up() || ms_left(deadline) == 0) {
      result.error = !ended.empty() ? ended + " before it took the packet"
                     : peer.hung_up()
                         ? "the door hung up before it took the packet"
                         : "the door did not get ready for the packet in time";
      peer.drain(200, 2000);
      result.caller_view = peer.take_text();
      return;
    }
  }
  result.sent = peer.send_files({request.packet}, ms_left(deadline));
  if (!result.sent) {
    result.transfer_log = peer.transfer_log();
    return;
  }
  std::string seen;
  // The prompt comes only for a node the hub has seen before; either it or the
  // hub's sender comes next, and whichever shows is answered at once.
  while (ms_left(deadline) > 0) {
    peer.wait_for_any({kReReceivePrompt, "Ready to Send...", "Terminating Door..."},
                      std::min(ms_left(deadline), 200));
    const std::string& text = peer.text();
    if (!result.prompted && text.find(kReReceivePrompt) != std::string::npos) {
      result.prompted = true;
      seen += peer.take_text();
      if (!request.re_receive.empty()) peer.write_text(request.re_receive);
      continue;
    }
    if (text.find("Ready to Send...") != std::string::npos) {
      // The text is left with the peer: the sender's first header may be in it.
      result.received = peer.receive_files(request.inbox, ms_left(deadline));
      if (!result.received) result.transfer_log = peer.transfer_log();
      break;
    }
    if (text.find("Terminating Door...") != std::string::npos || peer.hung_up()) break;
    const std::string ended = door_ended();
    if (!ended.empty()) {
      result.error = ended + " before it sent the answer packet";
      break;
    }
  }
  peer.drain(500, std::min(ms_left(deadline), 30000));
  result.caller_view = seen + peer.take_text();
}

}  // namespace

CallResult call_hub(const CallRequest& request) {
  CallResult result;
  const auto deadline = Clock::now() + std::chrono::seconds(request.timeout_s);
  std::error_code error;
  if (!std::filesystem::is_regular_file(request.packet, error)) {
    result.error = "packet " + request.packet + " does not exist";
    return result;
  }
  std::filesystem::create_directories(request.inbox, error);
  if (!std::filesystem::is_directory(request.inbox, error)) {
    result.error = "cannot create the directory " + request.inbox;
    return result;
  }

  if (!request.device.empty()) {
    const int fd = os::open(request.device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      result.error = "cannot open " + request.device + ": " + std::strerror(errno);
      return result;
    }
    const TerminalSaved saved = terminal_raw_begin(fd);
    LinePeer peer(fd, request.transfer);
    run_call(peer, request, result, deadline, [] { return std::string(); });
    terminal_restore(fd, saved);
    os::close(fd);
    return result;
  }

  if (!request.telnet.empty()) {
    const int fd = tcp_connect(request.telnet, &result.error);
    if (fd < 0) return result;
    LinePeer peer(fd, request.transfer, true);
    run_call(peer, request, result, deadline, [] { return std::string(); });
    os::close(fd);
    return result;
  }

  if (request.door.empty()) {
    result.error = "no door command and no device to call through";
    return result;
  }
  PtyPair pty;
  if (!pty_open(&pty)) {
    result.error = "no pseudo-terminal available";
    return result;
  }
  signal(SIGPIPE, SIG_IGN);
  ChildProcess door;
  const int start_error = start_door(request, pty.slave_path, door);
  // The door opens the line by its name; our copy of the slave would hide its
  // hang-up from the peer.
  pty_close_slave(&pty);
  if (start_error != 0) {
    pty_close(&pty);
    result.error = start_error == kDosFileNotFound
                       ? "cannot run the door " + request.door[0]
                   : start_error == kDosPathNotFound
                       ? "cannot enter the door's directory " + request.door_directory
                       : "cannot start the door";
    return result;
  }
  LinePeer peer(pty.master, request.transfer);
  peer.set_door_gone([&door] { return door.ended(); });
  run_call(peer, request, result, deadline, [&door] {
    return door.ended() ? "the door ended (" + exit_text(door.exit_code()) + ")"
                        : std::string();
  });
  while (!door.ended()) {
    // Whatever the door still says is read, so that it never blocks on a full line.
    peer.drain(20, 20);
    result.caller_view += peer.take_text();
    if (ms_left(deadline) == 0) {
      door.kill(SIGKILL);
      door.wait();
      if (result.error.empty()) result.error = "the door did not end in time";
      break;
    }
  }
  pty_close(&pty);
  result.door_exit = door.exit_code();
  return result;
}

}  // namespace kelvarn
