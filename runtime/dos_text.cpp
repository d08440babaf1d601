#include "runtime/dos_text.h"

#include "support/dos_file.h"
#include "support/file_query.h"

namespace kelvarn {

namespace {

// The name as opened: cut at its first NUL byte; also the DOS services' name.
std::string open_name(const DosText& file) {
  std::string name = file.name.substr(0, file.name.find('\0'));
  set_dos_name(name);
  return name;
}

int failed_open() {
  int code = dos_file_state().last_error;
  return code != 0 ? code : 2;
}

// The file takes the handle of an open that worked; 0, or the open's DOS code.
int attach(DosText& file, int handle) {
  if (handle < 0) return failed_open();
  file.input.handle = handle;
  file.input.position = file.input.end = 0;
  return 0;
}

}  // namespace

void assign_dos_text(DosText& file, std::string_view name) {
  text_close(file);
  file.name = std::string(name);
  file.input = TextInput{};
  set_dos_name(file.name);
}

int text_open_read(DosText& file, std::size_t buffer_size) {
  text_close(file);
  file.input.buffer.assign(buffer_size, 0);
  return attach(file, dos_open(open_name(file), kAccessRead));
}

int text_create(DosText& file) {
  text_close(file);
  return attach(file, dos_create(open_name(file)));
}

int text_append(DosText& file) {
  text_close(file);
  int handle = dos_open(open_name(file), kAccessReadWrite);
  if (handle >= 0) dos_seek_text_end(handle);
  return attach(file, handle);
}

int text_append_or_create(DosText& file) {
  // Only a missing file is created: one that exists but cannot be opened now
  // must not be emptied.
  return file_exists(open_name(file)) ? text_append(file) : text_create(file);
}

bool text_is_open(const DosText& file) {
  return file.input.handle >= 0;
}

void text_read_line(DosText& file, std::string& line, std::size_t limit) {
  set_dos_name(file.name);
  read_text_line(file.input, line, limit);
}

bool text_at_end(DosText& file) {
  set_dos_name(file.name);
  TextInput& in = file.input;
  if (in.position >= in.end) {
    long got = in.buffer.empty()
                   ? 0
                   : dos_read_block(in.handle, in.buffer.data(), in.buffer.size());
    in.position = 0;
    in.end = got > 0 ? std::size_t(got) : 0;
  }
  return in.position >= in.end || in.buffer[in.position] == 26;
}

char text_read_char(DosText& file) {
  if (text_at_end(file)) return 26;
  return file.input.buffer[file.input.position++];
}

void text_write(DosText& file, std::string_view text) {
  set_dos_name(file.name);
  if (text_is_open(file) && !text.empty())
    dos_write_block(file.input.handle, text.data(), text.size());
}

void text_write_line(DosText& file, std::string_view text) {
  text_write(file, std::string(text) + "\r\n");
}

void text_close(DosText& file) {
  if (!text_is_open(file)) return;
  set_dos_name(file.name);
  dos_close(file.input.handle);
  file.input.handle = -1;
}

}  // namespace kelvarn
