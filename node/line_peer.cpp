#include "node/line_peer.h"

#include <chrono>
#include <string_view>
#include <thread>

#include "platform/terminal.h"

namespace kelvarn {

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
          .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

std::string base_name(const std::string& path) {
  size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// The line as a transfer sees it: first what was read ahead, then the line.
class LinePeer::Line : public zmodem::Line {
 public:
  Line(LinePeer& peer, std::string pending) : peer_(peer), pending_(std::move(pending)) {}
  long read(std::uint8_t* buf, std::size_t size, int timeout_ms) override {
    if (pending_.empty() && !peer_.read_some(pending_, timeout_ms))
      return peer_.hung_up_ ? -1 : 0;
    std::size_t n = std::min(size, pending_.size());
    pending_.copy(reinterpret_cast<char*>(buf), n);
    pending_.erase(0, n);
    return static_cast<long>(n);
  }
  bool write(const std::uint8_t* bytes, std::size_t size) override {
    return peer_.write_raw(std::string(reinterpret_cast<const char*>(bytes), size));
  }
  void unread(const std::uint8_t* bytes, std::size_t size) override {
    pending_.insert(0, reinterpret_cast<const char*>(bytes), size);
  }
  // What the door wrote after the session: line text.
  ~Line() override { peer_.text_ += pending_; }

 private:
  LinePeer& peer_;
  std::string pending_;
};

LinePeer::LinePeer(int line_fd, zmodem::Options options, bool telnet)
    : fd_(line_fd),
      pipe_signal_(fd_pipe_signal(line_fd)),
      options_(std::move(options)),
      telnet_(telnet),
      codec_(TelnetCodec::Role::client) {
  fd_set_nonblocking(fd_, true);
}

bool LinePeer::read_some(std::string& into, int timeout_ms) {
  FdReady r = fd_look(fd_, false, timeout_ms);
  if (!r.readable && !r.hung_up) return false;
  unsigned char buf[16384];
  long n = fd_read_some(fd_, buf, sizeof buf);
  if (n > 0) {
    hung_up_ = false;
    heard_ = true;
    if (telnet_) {
      std::string replies;
      n = static_cast<long>(codec_.decode(buf, static_cast<size_t>(n), buf, replies));
      if (!replies.empty()) fd_write_all(fd_, replies, pipe_signal_);
    }
    into.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
    return n > 0;
  }
  if (n == 0) return false;
  // EIO or a hang-up: no slave is open, the door has hung up (or not opened it
  // yet). The first is reported at once; looks at a line still hung up pause,
  // so that a wait for the door to open it does not spin. The pause is short:
  // nothing wakes the look when the door opens its line, and the door's time
  // runs from then.
  if (hung_up_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  hung_up_ = true;
  return false;
}

bool LinePeer::write_raw(const std::string& bytes) {
  if (!telnet_) return fd_write_all(fd_, bytes, pipe_signal_);
  std::string wire;
  codec_.encode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), wire);
  return fd_write_all(fd_, wire, pipe_signal_);
}

size_t LinePeer::find_header(size_t from) const {
  for (size_t i = text_.find("*\x18", from); i != std::string::npos;
       i = text_.find("*\x18", i + 1)) {
    if (i + 2 < text_.size()) {
      char type = text_[i + 2];
      if (type == 'A' || type == 'B' || type == 'C') {
        while (i > 0 && text_[i - 1] == '*') --i;
        return i;
      }
    }
  }
  return std::string::npos;
}

bool LinePeer::wait_for_text(const std::string& wanted, int timeout_ms) {
  return wait_for_any({wanted}, timeout_ms) == 0;
}

int LinePeer::wait_for_any(const std::vector<std::string>& texts, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (text_.find(texts[i]) != std::string::npos) return static_cast<int>(i);
    if (remaining_ms(deadline) == 0) return -1;
    read_some(text_, remaining_ms(deadline));
  }
}

void LinePeer::drain(int quiet_ms, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (remaining_ms(deadline) > 0 && !hung_up_) {
    size_t before = text_.size();
    if (!read_some(text_, quiet_ms) && text_.size() == before) break;
  }
}

void LinePeer::write_text(const std::string& bytes) {
  write_raw(bytes);
}

std::string LinePeer::take_text() {
  std::string taken;
  taken.swap(text_);
  scanned_ = 0;
  return taken;
}

bool LinePeer::await_header(int timeout_ms, std::string& pending) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  size_t header;
  while ((header = find_header(scanned_)) == std::string::npos) {
    scanned_ = text_.size() > 2 ? text_.size() - 2 : 0;
    // A pseudo-terminal reads as hung up whenever the door has its line closed
    // (before it opens it, say); there only the door's end counts.
    const bool gone = door_gone_
                          ? door_gone_()
                          : hung_up_ && !terminal_is_tty(fd_) && !read_some(text_, 0);
    if (remaining_ms(deadline) == 0 || gone) {
      transfer_log_ =
          gone ? "the door hung up or ended" : "no ZMODEM header from the door";
      return false;
    }
    read_some(text_, std::min(remaining_ms(deadline), 200));
  }
  // A sender greets the receiving program with "rz\r" before its first
  // header; that belongs to the transfer, not to the text on the line.
  static constexpr std::string_view kGreeting = "rz\r";
  if (header >= kGreeting.size() &&
      std::string_view(text_).substr(header - kGreeting.size(), kGreeting.size()) ==
          kGreeting)
    header -= kGreeting.size();
  pending = text_.substr(header);
  text_.resize(header);
  scanned_ = header;
  return true;
}

bool LinePeer::send_files(const std::vector<std::string>& paths, int timeout_ms) {
  transfer_log_.clear();
  std::string pending;
  if (!await_header(timeout_ms, pending)) return false;
  std::vector<zmodem::SendItem> items;
  for (const std::string& path : paths) items.push_back({path, base_name(path)});
  zmodem::Result result;
  {
    Line line(*this, std::move(pending));
    result = zmodem::send_files(line, items, options_);
  }
  if (!result.ok) transfer_log_ = result.error;
  return result.ok;
}

bool LinePeer::receive_files(const std::string& dir, int timeout_ms) {
  transfer_log_.clear();
  std::string pending;
  if (!await_header(timeout_ms, pending)) return false;
  zmodem::Result result;
  {
    Line line(*this, std::move(pending));
    result = zmodem::receive_files(line, dir, options_);
  }
  if (!result.ok) transfer_log_ = result.error;
  return result.ok;
}

}  // namespace kelvarn
