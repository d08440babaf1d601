// The calling node's side of a hub's line: a pseudo-terminal master, a serial
// device or a socket that leads to the hub's door.
//
// LinePeer reads everything the door writes into its own buffer (the text a
// node's mail program sees) and plays ZMODEM in process (zmodem/zmodem.h) on
// the same line. A transfer starts only once the door's side has shown its
// first ZMODEM header; what the door writes after the session stays text.
// Received files are stored restricted, as the door stores them: under the
// last component of the offered name when that is a plain DOS file name, in
// the given directory and nowhere else.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "devices/telnet_codec.h"
#include "platform/terminal.h"
#include "zmodem/zmodem.h"

namespace kelvarn {

class LinePeer {
 public:
  // The peer does not own `line_fd`; it switches it to non-blocking. With
  // `telnet`, the line is a telnet connection and the peer its client.
  explicit LinePeer(int line_fd, zmodem::Options options = {}, bool telnet = false);

  // Waits (up to timeout_ms) for the door's receiver, then sends `paths`, each
  // under its own file name. True when the transfer completed.
  bool send_files(const std::vector<std::string>& paths, int timeout_ms = 60000);

  // Waits for the door's sender, then receives into `dir`. True when the
  // transfer completed.
  bool receive_files(const std::string& dir, int timeout_ms = 60000);

  // Reads the line until `text` has appeared in the text seen since the last
  // take_text(), or timeout_ms has passed. True when it appeared.
  bool wait_for_text(const std::string& text, int timeout_ms = 10000);
  // The same for whichever of `texts` appears first: its index, or -1.
  int wait_for_any(const std::vector<std::string>& texts, int timeout_ms);

  // Reads the line until it has been quiet for quiet_ms or the other side hung up.
  void drain(int quiet_ms = 200, int timeout_ms = 10000);

  // Writes bytes to the door (a node's answer to a prompt).
  void write_text(const std::string& text);

  // Text the door wrote outside transfers, since the last take_text().
  const std::string& text() const { return text_; }
  std::string take_text();

  // Why the last transfer failed; empty after one that completed.
  const std::string& transfer_log() const { return transfer_log_; }

  // The transfer options (tests set a peer's buffer, CRC and subpacket size).
  zmodem::Options& options() { return options_; }

  // True once the door's side has closed the line. A door started here (see
  // set_door_gone) may be slow to open its pseudo-terminal, which reads as
  // hung up until then: its line counts as hung up only once it wrote on it.
  bool hung_up() const { return hung_up_ && (heard_ || !door_gone_); }

  // For a door started here: whether it has ended, so that no wait outlasts it.
  void set_door_gone(std::function<bool()> gone) { door_gone_ = std::move(gone); }

 private:
  class Line;
  // Reads what is there within timeout_ms (decoded) into `into`; false on
  // timeout or hang-up.
  bool read_some(std::string& into, int timeout_ms);
  bool write_raw(const std::string& bytes);
  // Index of the first ZMODEM header in text_ at or after `from`, or npos.
  size_t find_header(size_t from) const;
  // Waits for the door's first header; what follows it becomes `pending`.
  bool await_header(int timeout_ms, std::string& pending);

  int fd_;
  PipeSignal pipe_signal_;
  zmodem::Options options_;
  bool telnet_;
  TelnetCodec codec_;
  std::string text_;
  size_t scanned_ = 0;  // text_ before this offset was searched for a header
  std::string transfer_log_;
  bool hung_up_ = false;
  bool heard_ = false;  // the door has written on the line
  std::function<bool()> door_gone_;
};

}  // namespace kelvarn
