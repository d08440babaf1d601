/*
 * Takes and gives up the LOCKED marker by reading block 1 into the OpenBase, changing its lock
 * field and writing the block back. A successful lock leaves the file open and base.locked true,
 * which is what lets the later unlock act; a failed one leaves the flag false. Each round of
 * waiting opens the file and reads the block afresh, after a pause that a callback held in
 * process-wide state can replace.
 */
#include "msgbase/base_lock.h"

#include <utility>

#include "devices/serial_link.h"
#include "msgbase/message_blocks.h"
#include "netfiles/file_report.h"
#include "platform/local_sink.h"
#include "platform/process_state.h"
#include "platform/stop_request.h"
#include "platform/update_guard.h"
#include "runtime/clock_text.h"
#include "runtime/display.h"
#include "support/dos_file.h"
#include "support/env_flag.h"

namespace kelvarn {

namespace {

constexpr std::int32_t kRetryMs = 5000;
constexpr std::int64_t kDayMs = 24 * 60 * 60 * 1000;

struct BaseLockState {
  std::function<void()> pause;
};

BaseLockState& lock_state() {
  static BaseLockState state;
  return state;
}

void pause_before_retry() {
  if (lock_state().pause) {
    lock_state().pause();
  } else {
    delay_ms(kRetryMs);
  }
}

}  // namespace

bool lock_message_base(std::string_view base_path, OpenBase& base) {
  base.path = std::string(base_path);
  base.locked = false;
  const long bound_s = env_number(kLockedWaitVariable, kLockedWaitDefaultSeconds);
  std::int64_t waited_ms = 0;  // since the caller was last seen on the line
  std::int32_t last = millis_of_day();
  for (bool told = false;; told = true) {
    open_message_file(base.file, base.path);
    if (rec_status()) {
      report_file_trouble("Unable to Open", base.path, dos_file_state().last_error);
      return false;
    }
    {
      // Among door processes the test and the set of the marker are one step.
      const UpdateGuard guard(base.path);
      rec_read(base.file, base.header.bytes().data());
      if (rec_status()) {
        rec_close(base.file);
        report_file_trouble("No Header in", base.path, 0);
        return false;
      }
      if (!base.header.locked()) {
        base.header.set_locked();
        // Reading the header moved the file on to record 1, so without this seek the marked block
        // would land on the block after it.
        rec_seek(base.file, 0);
        rec_write(base.file, base.header.bytes().data());
        rec_seek(base.file, 1);
        rec_flush(base.file);  // other programs see the marker as soon as possible
        base.locked = true;
        return true;
      }
      rec_close(base.file);
    }
    if (!told) {
      // A marker whose program died stays until the sysop clears it.
      local_write(base.path +
                  " is marked LOCKED; the door waits until it is free. When no "
                  "program uses the base, kelvarn-net unlock clears the marker.\r\n");
    }
    display_line("Message Base \"LOCKED\"...Retrying...");
    pause_before_retry();
    const std::int32_t now = millis_of_day();
    // The clock starts again at midnight, so a day is added before the remainder is taken: from
    // 86398000 to 3000 gives 5000, not a negative time. A round that finds com_carrier() true sets
    // the sum back to 0, so only an unbroken run of rounds without it reaches the bound.
    waited_ms = com_carrier() ? 0 : waited_ms + (now - last + kDayMs) % kDayMs;
    last = now;
    if (waited_ms >= bound_s * 1000) {
      local_write(base.path + " is still marked LOCKED after " + std::to_string(bound_s) +
                  " seconds without a caller; the door gives up and returns to the "
                  "BBS. What the node sent is kept for a later run.\r\n");
      report_file_trouble("Gave Up on LOCKED", base.path, 0);
      request_stop();
      stop_point();
      return false;
    }
  }
}

void unlock_message_base(OpenBase& base) {
  // The flag is false after a failed lock and after an earlier unlock, so a second call does no
  // harm.
  if (!base.locked) return;
  rec_seek(base.file, 0);
  // The copy in memory may date from the moment of locking; writing it back without this read
  // would undo any counts changed in the file since.
  rec_read(base.file, base.header.bytes().data());
  base.header.clear_lock();
  rec_seek(base.file, 0);
  rec_write(base.file, base.header.bytes().data());
  rec_close(base.file);
  base.locked = false;
}

void set_base_lock_pause(std::function<void()> pause) {
  lock_state().pause = std::move(pause);
}

void reset_base_lock_state() {
  lock_state() = BaseLockState{};
}
KELVARN_PROCESS_STATE(base_lock, reset_base_lock_state);

}  // namespace kelvarn
