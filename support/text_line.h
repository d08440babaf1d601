#pragma once
// Fast line reading from a text file opened for reading: the file's handle
// and read buffer, shared with the text-file object that owns them.

#include <cstddef>
#include <string>
#include <vector>

namespace kelvarn {

struct TextInput {
  int handle = -1;
  std::vector<char> buffer;  // its size is the size of one read
  size_t position = 0;       // next byte to take
  size_t end = 0;            // bytes valid in buffer
};

// The next line without CR and LF, at most limit - 1 characters (the rest of
// a longer line is dropped). At the end of the file (or at a Ctrl-Z) an empty
// line becomes the one-character line "\x1a"; nothing after a Ctrl-Z is read.
void read_text_line(TextInput& file, std::string& line, size_t limit);

}  // namespace kelvarn
