/*
 * Counts calls of the system-call table against a small set of armed rules, and fails a chosen
 * call or kills the process at it. A setting passes through add_rules and parse_rule into fixed
 * slots, and the number of slots in use is stored last. fault_before_call then walks those slots.
 * While background work runs, a counted call of another thread waits for it, so each
 * fault_background_started needs its fault_background_ended, or that wait does not end.
 */
#include "platform/fault.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/os.h"
#include "platform/process_state.h"

namespace kelvarn {

namespace {

struct Rule {
  std::uint64_t entries = 0;  // bit i: entry i of os.h counts
  long nth = 0;
  bool onward = false;  // the Nth call and every later one
  int error = 0;        // 0: kill
  std::atomic<long> calls{0};
};

constexpr int kMaxRules = 8;

struct FaultState {
  Rule rules[kMaxRules];
  std::atomic<int> armed{0};  // rules in use; 0 keeps every call on the fast path
  std::atomic<bool> fired{false};
  // Background work running (fault_background_started), and its end signalled.
  std::atomic<int> background{0};
  std::mutex background_mutex;
  std::condition_variable background_done;
};

// Exempts the work's own thread from the wait in fault_before_call: it would otherwise wait for a
// count that drops only when it ends.
thread_local bool on_background_thread = false;

FaultState& state() {
  static FaultState s;
  return s;
}

// The errno of a name such as "EIO", or 0.
int errno_named(std::string_view name) {
  // Only the name the C library returns for a number matches, so an alias such as EWOULDBLOCK,
  // reported as EAGAIN, is not found.
  for (int e = 1; e < 200; ++e) {
    const char* known = strerrorname_np(e);
    if (known != nullptr && name == known) return e;
  }
  return 0;
}

bool parse_number(std::string_view text, long& value) {
  // Twelve digits at most keep the value within a 64-bit long. Zero passes the loop and is refused
  // by the final test.
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1;
}

// One rule "names:N[+]:action" into `rule`; "" when it is sound, else why not.
std::string parse_rule(std::string_view text, Rule& rule) {
  // For "write+rename:3+:EIO" the colons are at 12 and 15, which leaves the count "3+": onward
  // becomes true and nth 3.
  const size_t first = text.find(':');
  const size_t second =
      first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos)
    return "\"" + std::string(text) + "\" is not names:N:action";
  std::string_view names = text.substr(0, first);
  std::string_view count = text.substr(first + 1, second - first - 1);
  const std::string_view action = text.substr(second + 1);
  rule.entries = 0;
  for (size_t start = 0, plus = 0; plus != std::string_view::npos; start = plus + 1) {
    plus = names.find('+', start);
    const std::string_view name = names.substr(start, plus - start);
    const int index = os_call_index(name);
    if (index < 0) return "no system call named \"" + std::string(name) + "\"";
    // One bit for each table entry, so index must stay below 64.
    rule.entries |= std::uint64_t{1} << index;
  }
  rule.onward = !count.empty() && count.back() == '+';
  if (rule.onward) count.remove_suffix(1);
  if (!parse_number(count, rule.nth))
    return "\"" + std::string(count) + "\" is no call number from 1";
  rule.error = action == "kill" ? 0 : errno_named(action);
  if (action != "kill" && rule.error == 0)
    return "\"" + std::string(action) + "\" is neither kill nor an errno name";
  rule.calls.store(0);
  return "";
}

// Adds the rules of `setting` after the armed ones; "" when all are sound.
std::string add_rules(std::string_view setting) {
  FaultState& s = state();
  int used = s.armed.load();
  while (!setting.empty()) {
    const size_t comma = setting.find(',');
    const std::string_view text = setting.substr(0, comma);
    setting = comma == std::string_view::npos ? "" : setting.substr(comma + 1);
    if (used == kMaxRules) return "more than " + std::to_string(kMaxRules) + " rules";
    if (std::string why = parse_rule(text, s.rules[used]); !why.empty()) return why;
    ++used;
  }
  // Stored only after the whole setting has parsed: an early return above leaves the earlier
  // count, and half-read slots stay out of use.
  s.armed.store(used);
  return "";
}

}  // namespace

bool arm_faults(std::string_view setting, std::string* error) {
  disarm_faults();
  std::string why = add_rules(setting);
  if (why.empty()) return true;
  disarm_faults();
  if (error) *error = why;
  return false;
}

void arm_faults_from_environment() {
  disarm_faults();
  if (const char* setting = std::getenv("KELVARN_FAULT")) {
    if (std::string why = add_rules(setting); !why.empty()) {
      const std::string line = "KELVARN_FAULT: " + why + "\n";
      (void)!::write(STDERR_FILENO, line.data(), line.size());
      // Leaves at once, without atexit handlers or static destructors.
      std::_Exit(2);
    }
  }
  const char* kill_at = std::getenv("KELVARN_KILL_AT_WRITE");
  long n = 0;
  if (kill_at && parse_number(kill_at, n))
    add_rules("write:" + std::string(kill_at) + ":kill");
}

bool fault_fired() {
  return state().fired.load();
}

bool faults_armed() {
  return state().armed.load() != 0;
}

void disarm_faults() {
  // The slots keep their old contents; parse_rule overwrites them, call count included, when they
  // are used again. The background count stays too, as it follows running work and not the rules.
  state().armed.store(0);
  state().fired.store(false);
}
KELVARN_PROCESS_STATE(faults, disarm_faults);

namespace {

// Only looks and advances no count, so the caller can decide whether to wait before the call gets
// its number.
bool counted(const FaultState& s, int armed, int index) {
  for (int i = 0; i < armed; ++i) {
    if (s.rules[i].entries >> index & 1) return true;
  }
  return false;
}

}  // namespace

int fault_before_call(int index) {
  FaultState& s = state();
  const int armed = s.armed.load(std::memory_order_relaxed);
  if (armed == 0) return 0;
  if (!on_background_thread && s.background.load() > 0 && counted(s, armed, index)) {
    std::unique_lock lock(s.background_mutex);
    s.background_done.wait(lock, [&] { return s.background.load() == 0; });
  }
  int result = 0;
  // With "open:2:EIO,open:2+:ENOSPC" the second open fires both rules and fails with EIO, the
  // first in order; the third fails with ENOSPC. The loop goes on after a match so that later
  // rules still count the call.
  for (int i = 0; i < armed; ++i) {
    Rule& rule = s.rules[i];
    if ((rule.entries >> index & 1) == 0) continue;
    const long n = rule.calls.fetch_add(1) + 1;
    if (n != rule.nth && !(rule.onward && n > rule.nth)) continue;
    s.fired.store(true);
    if (rule.error == 0) ::kill(::getpid(), SIGKILL);
    if (result == 0) result = rule.error;
  }
  return result;
}

void fault_background_started() {
  state().background.fetch_add(1);
}

void fault_background_thread() {
  on_background_thread = true;
}

void fault_background_ended() {
  FaultState& s = state();
  {
    // Lowering the count under the mutex keeps a waiter from testing it, missing the notify and
    // then sleeping for good.
    const std::lock_guard lock(s.background_mutex);
    s.background.fetch_sub(1);
  }
  s.background_done.notify_all();
}

}  // namespace kelvarn
