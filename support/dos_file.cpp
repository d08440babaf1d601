/*
 * Wraps the platform's file calls, which return negated DOS codes, and turns each failure into -1
 * plus a code in the shared state. Calls that take a name store it first, so that an error line
 * can show it. Calls on a handle leave the name alone, so their error line shows whichever file
 * was named last.
 */
#include "support/dos_file.h"

#include "platform/local_sink.h"
#include "platform/process_state.h"

namespace kelvarn {

namespace {

// Records a failed call and writes its DOS error line; the call's result.
long report(long negated_code) {
  int code = static_cast<int>(-negated_code);
  dos_file_state().last_error = code;
  dos_error_line(code);
  return -1;
}

}  // namespace

DosFileState& dos_file_state() {
  // Built on first use, so it is ready even for code that runs during static initialization. A
  // reset assigns into the same object, and references to it stay valid.
  static DosFileState s;
  return s;
}

void reset_dos_file_state() {
  dos_file_state() = DosFileState();
}
KELVARN_PROCESS_STATE(dos_file, reset_dos_file_state);

const std::string& dos_name() {
  return dos_file_state().dos_name;
}

void set_dos_name(std::string_view name) {
  dos_file_state().dos_name = name;
}

std::string dos_error_text(int code) {
  switch (code) {
    case 2:
      return "file not found";
    case 3:
      return "dir not found";
    case 4:
      return "too many open files";
    case 5:
      return "access denied";
    default:
      return std::to_string(code);
  }
}

void dos_error_line(int code) {
  local_write("DOS error [" + dos_error_text(code) + "] on " + dos_name() + "\r\n");
}

int dos_open(std::string_view name, int access) {
  set_dos_name(name);
  int result = -1;
  // The attempts follow each other without a delay, and the code of the last one is kept.
  for (int attempt = 0; attempt < 3; ++attempt) {
    result = file_open(name, access);
    if (result >= 0) return result;
  }
  dos_file_state().last_error = -result;
  return -1;
}

int dos_create(std::string_view name) {
  set_dos_name(name);
  int result = file_create(name);
  return result >= 0 ? result : static_cast<int>(report(result));
}

long dos_read_block(int handle, void* dest, size_t count) {
  long result = file_read(handle, dest, count);
  return result >= 0 ? result : report(result);
}

long dos_write_block(int handle, const void* src, size_t count) {
  long result = file_write(handle, src, count);
  // A failed write counts as short too, because its negative result differs from count. A write
  // that merely stops early returns its count without a message.
  dos_file_state().short_write = result != static_cast<long>(count);
  return result >= 0 ? result : report(result);
}

bool dos_short_write() {
  return dos_file_state().short_write;
}

int64_t dos_seek(int handle, int64_t offset, int method) {
  int64_t result = file_seek(handle, offset, method);
  // A failed seek leaves the stored position as it was.
  if (result < 0) return report(result);
  dos_file_state().position = result;
  return result;
}

int64_t dos_seek_record(int handle, uint32_t record, uint32_t record_size, int method) {
  // Widened before multiplying, so that large files do not wrap at 32 bits.
  return dos_seek(handle, static_cast<int64_t>(record) * record_size, method);
}

int64_t dos_position() {
  return dos_file_state().position;
}

void dos_seek_text_end(int handle) {
  if (dos_seek(handle, 0, kSeekEnd) < 0) return;
  int64_t size = dos_position();
  if (size <= 0) return;
  // Start of the last block holding data: size 300 gives 256, and size 256 gives 128 rather than
  // an empty block at 256.
  int64_t p = (size - 1) / 128 * 128;
  unsigned char block[128];
  dos_seek(handle, p, kSeekStart);
  long got = dos_read_block(handle, block, sizeof block);
  // Unreadable: append after the last byte rather than over the last block.
  if (got < 0) p = size;
  for (long i = 0; i < got && block[i] != 26; ++i) ++p;
  // The read moved the file position, so it is set again. With a Ctrl-Z at index 10 of the block
  // at 256, appending starts at 266 and overwrites it.
  dos_seek(handle, p, kSeekStart);
}

void dos_close(int handle) {
  // Accepts the -1 of a failed open.
  if (handle >= 0) file_close(handle);
}

void dos_delete(std::string_view name) {
  set_dos_name(name);
  int result = file_delete(name);
  if (result < 0) dos_file_state().last_error = -result;
}

}  // namespace kelvarn
