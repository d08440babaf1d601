// The lock of a message base: "LOCKED" in the lock field of its BaseHeader,
// the guard the host and every other program of the base honour. Testing and
// setting the marker are two steps, so the guard is advisory. The door only
// ever clears a marker that it set itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "msgbase/base_header.h"
#include "support/record_file.h"

namespace kelvarn {

// A base the door works on: its message file (128-byte records, 250 buffered)
// and the copy of its BaseHeader.
struct OpenBase {
  std::string path;
  RecordFile file;
  BaseHeader header;
  bool locked = false;  // this process set the marker
};

// Opens the message file at `base_path`, waits while another program has it
// marked "LOCKED" (closing the file, showing "Message Base "LOCKED"...Retrying..."
// and pausing 5 seconds before every new attempt), then sets the marker and
// writes it to the file at once. Returns with the header in memory and the file
// at record 1. A file that cannot be opened, or holds no header block, is
// reported (DOS error line, caller-log line naming it) and left alone: nothing
// stays open and the answer is false.
//
// While the caller is on the line the wait lasts as long as the marker. Once
// he is gone, a marker that outlasts kLockedWaitVariable's seconds (default
// 600) is taken for a dead program's: the base is named on the console and in
// the caller log, a stop of the run is requested (platform/stop_request.h) and
// the answer is false. The marker stays for the sysop to clear.
inline constexpr char kLockedWaitVariable[] = "KELVARN_LOCKED_WAIT";
inline constexpr long kLockedWaitDefaultSeconds = 600;

bool lock_message_base(std::string_view base_path, OpenBase& base);

// Rereads block 1, puts six spaces into its lock field, writes it back and
// closes the file. Does nothing for a base this process has not locked.
void unlock_message_base(OpenBase& base);

// The pause between two attempts (default: 5000 ms by the runtime's delay);
// tests install their own. An empty function restores the default.
void set_base_lock_pause(std::function<void()> pause);
void reset_base_lock_state();

}  // namespace kelvarn
