/*
 * Counts file writes down and kills the process when the count reaches zero. Zero also means
 * disarmed, so it is tested before the decrement.
 */
#include "platform/write_fault.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace kelvarn {

namespace {

struct WriteFault {
  long remaining = 0;  // writes left before the kill; 0: disarmed
};

WriteFault& fault() {
  static WriteFault state;
  return state;
}

}  // namespace

void arm_write_fault_from_environment() {
  const char* value = std::getenv("KELVARN_KILL_AT_WRITE");
  char* end = nullptr;
  const long n = value ? std::strtol(value, &end, 10) : 0;
  // The whole text must be a number: "12x" stops at the x and disarms. end is set only when value
  // exists, so value is tested first.
  arm_write_fault(value && *value && *end == '\0' && n > 0 ? n : 0);
}

void arm_write_fault(long nth_write) {
  fault().remaining = nth_write > 0 ? nth_write : 0;
}

void count_file_write() {
  WriteFault& state = fault();
  if (state.remaining == 0) return;
  if (--state.remaining == 0) ::kill(::getpid(), SIGKILL);
}

}  // namespace kelvarn
