// The calling node's side of a hub's line: a pseudo-terminal master or a serial
// device that leads to the hub's door.
//
// LinePeer reads everything the door writes into its own buffer (the text a
// node's mail program sees) and plays ZMODEM with lrzsz `sz` and `rz` run as
// children on pipes. The bytes are relayed through the peer's buffer, never by
// handing the line itself to lrzsz: lrzsz flushes its terminal when it ends and
// would throw away bytes still in flight. A transfer starts only once the
// door's side has shown its first ZMODEM header.
#pragma once

#include <string>
#include <vector>

namespace kelvarn {

struct LinePrograms {
  std::string sz = "sz";
  std::string rz = "rz";
};

class LinePeer {
 public:
  // The peer does not own `line_fd`; it switches it to non-blocking.
  explicit LinePeer(int line_fd, LinePrograms programs = {});

  // Waits (up to timeout_ms) for the door's receiver, then sends `paths` with sz.
  // True when sz ended with 0.
  bool send_files(const std::vector<std::string>& paths, int timeout_ms = 60000);

  // Waits for the door's sender, then receives into `dir` with rz (overwriting,
  // names kept as sent). True when rz ended with 0.
  bool receive_files(const std::string& dir, int timeout_ms = 60000);

  // Reads the line until `text` has appeared in the text seen since the last
  // take_text(), or timeout_ms has passed. True when it appeared.
  bool wait_for_text(const std::string& text, int timeout_ms = 10000);

  // Reads the line until it has been quiet for quiet_ms or the other side hung up.
  void drain(int quiet_ms = 200, int timeout_ms = 10000);

  // Writes bytes to the door (a node's answer to a prompt).
  void write_text(const std::string& text);

  // Text the door wrote outside transfers, since the last take_text().
  const std::string& text() const { return text_; }
  std::string take_text();

  // What lrzsz wrote on its standard error during the last transfer.
  const std::string& transfer_log() const { return transfer_log_; }

  // True once the door's side has closed the line.
  bool hung_up() const { return hung_up_; }

 private:
  // Reads what is there within timeout_ms into text_; false on timeout or hang-up.
  bool read_some(int timeout_ms);
  // Index of the first ZMODEM header in text_ at or after `from`, or npos.
  size_t find_header(size_t from) const;
  bool transfer(const std::vector<std::string>& argv, const std::string& dir,
                int timeout_ms);

  int fd_;
  LinePrograms programs_;
  std::string text_;
  size_t scanned_ = 0;  // text_ before this offset was searched for a header
  std::string transfer_log_;
  bool hung_up_ = false;
};

}  // namespace kelvarn
