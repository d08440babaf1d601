#include "runtime/fatal_error.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "devices/keyboard.h"
#include "devices/local_console.h"
#include "devices/serial_link.h"
#include "platform/dos_path.h"
#include "platform/fatal.h"
#include "platform/local_sink.h"
#include "runtime/caller_log.h"
#include "runtime/clock_text.h"
#include "runtime/console_hooks.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "runtime/dos_text.h"
#include "support/dos_file.h"
#include "support/number_text.h"

namespace kelvarn {

namespace {

constexpr std::size_t kFatalMessageMax = 255;
constexpr std::size_t kErrorMessageMax = 128;
constexpr int kFatalExitCode = 99;
constexpr int kKeyLooks = 150;
constexpr int kKeyLookMs = 100;
// The code of a runtime error for an exception nobody caught; fatal signals
// use their signal number.
constexpr int kEscapedExceptionCode = 1;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::terminate_handler previous_terminate = nullptr;

// A stack of its own for the signal handler, so that a stack overflow still
// reaches the fatal path.
alignas(16) char signal_stack[256 * 1024];

// Offset of a code address from the start of the program image that holds it.
std::uint32_t code_location(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return 0;
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(info.dli_fbase));
}

// The innermost frame that lies in the door's own program image (the frames
// of the C++ library that run the unwinding are passed over).
const void* failing_frame() {
  void* frames[32];
  int count = backtrace(frames, 32);
  Dl_info own{};
  dladdr(reinterpret_cast<void*>(&install_exit_handler), &own);
  for (int i = 1; i < count; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) != 0 && info.dli_fbase == own.dli_fbase)
      return frames[i];
  }
  return nullptr;
}

// Takes the exit handler out again, so that a fault in the fatal path ends
// the process without coming back.
void remove_exit_handler() {
  std::set_terminate(previous_terminate);
  for (int sig : kFatalSignals) signal(sig, SIG_DFL);
}

[[noreturn]] void on_terminate() {
  remove_exit_handler();
  if (auto escaped = std::current_exception()) {
    try {
      std::rethrow_exception(escaped);
    } catch (const std::exception& e) {
      local_write(std::string("Exception not handled: ") + e.what() + "\r\n");
    } catch (...) {
      local_write("Exception not handled\r\n");
    }
  }
  fatal_error(runtime_error_text(kEscapedExceptionCode, code_location(failing_frame())));
}

void on_signal(int sig, siginfo_t*, void* context) {
  remove_exit_handler();
  const void* pc = nullptr;
#if defined(__x86_64__)
  pc = reinterpret_cast<const void*>(
      static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  pc = reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
  (void)context;
#endif
  fatal_error(runtime_error_text(sig, code_location(pc)));
}

}  // namespace

std::string runtime_error_text(int code, std::uint32_t location) {
  return "Runtime error: " + std::to_string(code) + " PC=" + hex_word(location >> 16) +
         ":" + hex_word(location);
}

void install_exit_handler() {
  previous_terminate = std::set_terminate(on_terminate);
  stack_t stack{};
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_sigaction = on_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) sigaction(sig, &action, nullptr);
  set_fatal_handler([](std::string_view line) { fatal_error(line); });
}

void fatal_error(std::string_view message) {
  // A failure inside the fatal path takes the seam's plain way out.
  reset_fatal_handler();
  const std::string text(message.substr(0, kFatalMessageMax));
  DoorState& door = door_state();

  newline();
  com_close();

  const std::string header = date_text() + " " + time_text() + " " + door.program_name +
                             " " + kRuntimeVersionLine;
  DosText journal;
  assign_dos_text(journal, "$door.err");
  if (text_append_or_create(journal) == 0) {
    text_write_line(journal, header);
    text_write_line(journal, " " + text);
    text_close(journal);
  }

  local_write(header + "\r\n");
  log_wrapped("", text, true);
  local_write("\r\n");

  if (door.mode_letter == '-') {
    // The BBS runs $DOOR.BAT after the door: it must bring it back home.
    DosText batch;
    assign_dos_text(batch, door.door_bat_path);
    if (text_create(batch) == 0) {
      text_write_line(batch, door.system_dir.substr(0, 2));
      text_write_line(batch,
                      "cd " + (door.system_dir.size() > 2 ? door.system_dir.substr(2)
                                                          : std::string()));
      text_write_line(batch, "%1");
      text_close(batch);
    }
  }
  if (!door.local_login) display_line("Fatal Error!  Returning to system...");
  text_close(door.debug_file);
  door.debug_trace = false;

  local_write("(15 second delay) Press (Enter): \a\a");
  for (int look = 0; look < kKeyLooks && !key_ready(); ++look) delay_ms(kKeyLookMs);
  local_write("\r\n");
  if (door.status_line_shown) console_status_end();
  local_console_stop();
  std::exit(kFatalExitCode);
}

void error_exit(std::string_view message) {
  local_write("\a\a\r\n");
  fatal_error("Error: " + std::string(message.substr(0, kErrorMessageMax)));
}

void open_error() {
  // A drive that leads nowhere is the usual cause on a new hub: say which.
  const std::string drive = drive_problem(dos_name());
  error_exit("Can't open: " + dos_name() + (drive.empty() ? "" : " (" + drive + ")"));
}

}  // namespace kelvarn
