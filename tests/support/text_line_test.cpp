/*
 * Checks how read_text_line splits a file into lines whatever the buffer size, and how it reports
 * the end. TextInput carries the handle and the buffered bytes from call to call, so one instance
 * must serve a whole file. The end arrives as a line holding only the byte 26.
 */
#include "support/text_line.h"

#include "platform/file_handle.h"
#include "tests/platform/mapped_hub.h"

namespace kelvarn::testing {
namespace {

class TextLine : public MappedHub {
 protected:
  std::vector<std::string> lines(const std::string& contents, size_t buffer_size,
                                 size_t limit = 256) {
    hub.write("PCB/PCBOARD.DAT", contents);
    TextInput in;
    in.handle = file_open("C:\\PCB\\PCBOARD.DAT", kAccessRead);
    in.buffer.resize(buffer_size);
    std::vector<std::string> out;
    std::string line;
    // The end mark is stored too, which is why the expected lists finish with it. The stop at 20
    // lines keeps a mark that never comes from looping forever.
    do {
      read_text_line(in, line, limit);
      out.push_back(line);
    } while (line != "\x1a" && out.size() < 20);
    file_close(in.handle);
    return out;
  }
};

using V = std::vector<std::string>;

TEST_F(TextLine, LinesAcrossBufferRefills) {
  // With a one-byte buffer, CR and LF arrive in different fills and must still end one line, not
  // two.
  for (size_t buffer : {size_t{1}, size_t{3}, size_t{8192}}) {
    EXPECT_EQ(lines("first\r\nsecond\n\r\nlast", buffer),
              (V{"first", "second", "", "last", "\x1a"}))
        << buffer;
  }
}

TEST_F(TextLine, EndOfFileMarks) {
  EXPECT_EQ(lines("", 128), (V{"\x1a"}));
  EXPECT_EQ(lines("one\r\n", 128), (V{"one", "\x1a"}));
  EXPECT_EQ(lines("one\r\ntwo\x1a", 128), (V{"one", "two", "\x1a"}));
}

// The byte 26 ends the file: whatever follows it is never read as lines.
TEST_F(TextLine, NothingIsReadPastTheEndOfFileMark) {
  struct Case {
    const char* contents;
    V first_four;
  };
  const Case cases[] = {
      {"one\r\n\x1a\r\ntwo\r\n", {"one", "\x1a", "\x1a", "\x1a"}},
      {"one\x1agarbage\r\nmore\r\n", {"one", "\x1a", "\x1a", "\x1a"}},
      {"\x1a\x1aZ\r\n", {"\x1a", "\x1a", "\x1a", "\x1a"}},
  };
  for (const Case& c : cases) {
    for (size_t buffer : {size_t{1}, size_t{128}}) {
      hub.write("PCB/PCBOARD.DAT", c.contents);
      TextInput in;
      in.handle = file_open("C:\\PCB\\PCBOARD.DAT", kAccessRead);
      in.buffer.resize(buffer);
      V got(4);
      // Reading goes on after the mark on purpose: every later call must give the mark again.
      for (auto& line : got) read_text_line(in, line, 256);
      file_close(in.handle);
      EXPECT_EQ(got, c.first_four) << c.contents << " / " << buffer;
    }
  }
}

TEST_F(TextLine, LongLineKeptToLimitLessOne) {
  // A limit of 5 keeps 4 characters. The rest, efgh, is dropped up to the line end and does not
  // come back as a line of its own.
  EXPECT_EQ(lines("abcdefgh\nxy\n", 4, 5), (V{"abcd", "xy", "\x1a"}));
}

}  // namespace
}  // namespace kelvarn::testing
