/*
 * Takes lines from a buffer that TextInput keeps between calls, refilling it through file_read
 * once its bytes are used up.
 */
#include "support/text_line.h"

#include "platform/file_handle.h"

namespace kelvarn {

void read_text_line(TextInput& file, std::string& line, size_t limit) {
  line.clear();
  for (;;) {
    if (file.position >= file.end) {
      long got = file.buffer.empty()
                     ? 0
                     : file_read(file.handle, file.buffer.data(), file.buffer.size());
      file.end = got > 0 ? static_cast<size_t>(got) : 0;
      file.position = 0;
      if (file.end == 0) break;
    }
    char c = file.buffer[file.position++];
    if (c == '\n') return;
    if (c == '\r') continue;
    if (c == 26) {
      --file.position;  // the mark stays: every later line ends there too
      break;
    }
    if (line.size() + 1 < limit) line += c;
  }
  // Text before the end comes back as a normal line; the next call finds nothing and returns the
  // mark.
  if (line.empty()) line.push_back(26);
}

}  // namespace kelvarn
