#pragma once
// The DOS file services every file of the door goes through. Failures never
// stop the run: the calls "with message" write one line
//   DOS error [<text>] on <dos_name>
// on the local console and return -1; dos_open, dos_close and dos_delete are
// silent. Handles come from platform/file_handle.h (deny-none sharing).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_handle.h"

namespace kelvarn {

// Shared state of the services: the name of the file most recently named, the
// position of the last seek, the outcome of the last write, the last DOS code.
struct DosFileState {
  std::string dos_name;
  int64_t position = 0;
  bool short_write = false;
  int last_error = 0;  // DOS code of the most recent failure of any service
};

DosFileState& dos_file_state();
void reset_dos_file_state();

// The name shown in the DOS error line.
const std::string& dos_name();
void set_dos_name(std::string_view name);

// "file not found", "dir not found", "too many open files", "access denied",
// otherwise the code in decimal.
std::string dos_error_text(int code);

// Writes the DOS error line for code and dos_name on the local console.
void dos_error_line(int code);

// access: kAccessRead, kAccessWrite, kAccessReadWrite. Up to three attempts;
// handle or -1, no message (dos_file_state().last_error tells why).
int dos_open(std::string_view name, int access);

// Creates or truncates; handle or -1 with message.
int dos_create(std::string_view name);

// Bytes read, or -1 with message.
long dos_read_block(int handle, void* dest, size_t count);

// Bytes written, or -1 with message; dos_short_write tells whether the count
// differs from what was asked.
long dos_write_block(int handle, const void* src, size_t count);
bool dos_short_write();

// method: kSeekStart, kSeekCurrent, kSeekEnd. The new position, or -1 with
// message; dos_position keeps the position of the last successful seek.
int64_t dos_seek(int handle, int64_t offset, int method);
int64_t dos_seek_record(int handle, uint32_t record, uint32_t record_size, int method);
int64_t dos_position();

// Positions a text file for appending: on the first Ctrl-Z (26) of its last
// 128-byte block, else after its last byte.
void dos_seek_text_end(int handle);

void dos_close(int handle);
void dos_delete(std::string_view name);

}  // namespace kelvarn
