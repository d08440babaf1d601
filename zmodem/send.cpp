// The sending side of a session.
#include <algorithm>
#include <string>

#include "platform/file_handle.h"
#include "zmodem/crc.h"
#include "zmodem/session.h"
#include "zmodem/zmodem.h"

namespace kelvarn::zmodem {

namespace {

// What the receiver's ZRINIT said.
struct Receiver {
  std::uint8_t flags = 0;
  std::uint32_t buffer = 0;
};

enum class Outcome { done, skipped, failed };

// Streaming runs at most a window ahead of the receiver's last ZACK and asks
// for one (ZCRCQ) every quarter window. The window is what the line delivers in
// about half a second, as the ZACKs show it, within these bounds: a slow line's
// buffers can hide no more than 64 KB from the end-of-file wait, while a fast
// line is asked seldom (each answer costs the receiver a write: on a
// pseudo-terminal, one every 16 KB took lrzsz's rz about a tenth of its time).
constexpr std::uint64_t kMinWindow = 64 * 1024;
constexpr std::uint64_t kMaxWindow = 1024 * 1024;
constexpr double kWindowSeconds = 0.5;

// The window of a streamed frame, from the line's rate over the last half
// second to second (from the frame's start at first).
class Window {
 public:
  // A new frame at `position`: the rate is measured again, from here, and the
  // first ZACK is asked for early (after going back it also shows that the
  // new frame arrives whole).
  void restart(std::uint64_t position) {
    base_ = next_ = {position, Clock::now()};
    size_ = kMinWindow;
  }
  void acked(std::uint64_t position) {
    const Mark now{position, Clock::now()};
    const double s = std::chrono::duration<double>(now.at - base_.at).count();
    if (position > base_.position && s > 0) {
      const double fill =
          static_cast<double>(position - base_.position) / s * kWindowSeconds;
      size_ = fill >= static_cast<double>(kMaxWindow)
                  ? kMaxWindow
                  : std::max(kMinWindow, static_cast<std::uint64_t>(fill));
    }
    if (std::chrono::duration<double>(now.at - next_.at).count() >= kWindowSeconds) {
      base_ = next_;
      next_ = now;
    }
  }
  std::uint64_t size() const { return size_; }
  std::uint64_t ask_every() const { return size_ / 4; }

 private:
  struct Mark {
    std::uint64_t position = 0;
    Clock::time_point at;
  };
  Mark base_, next_;
  std::uint64_t size_ = kMinWindow;
};

// The CRC-32 of the whole file, for a receiver that compares it with its own copy.
std::uint32_t file_crc(int handle) {
  std::uint32_t crc = 0;
  std::uint8_t buf[8192];
  file_seek(handle, 0, kSeekStart);
  for (long n; (n = file_read(handle, buf, sizeof buf)) > 0;)
    crc = crc32_update(crc, buf, static_cast<std::size_t>(n));
  return crc;
}

class Sender {
 public:
  Sender(Line& line, const Options& options)
      : session_(line, options), options_(options) {}

  Result run(const std::vector<SendItem>& files);

 private:
  bool start();
  Outcome send_file(const SendItem& item, FileReport& report);
  Outcome send_data(int handle, std::uint64_t size, std::uint64_t position,
                    ProgressReporter& progress, FileReport& report);
  void finish();
  // The next header, answering what needs no decision here; `none` kind on a
  // time-out, and false when the session is over.
  bool wait_header(Event* event, int timeout_ms);
  bool fail(std::string why);
  // The other side or the line ended the session mid-file: nothing to cancel.
  Outcome ended(const char* why);
  HeaderStyle style() const { return crc32_ ? HeaderStyle::bin32 : HeaderStyle::bin16; }

  Session session_;
  const Options& options_;
  Receiver receiver_;
  bool crc32_ = false;
  std::string error_;
  bool over_ = false;  // cancelled, lost or given up
  int errors_ = 0;
};

bool Sender::fail(std::string why) {
  if (error_.empty()) error_ = std::move(why);
  if (!over_ && !session_.lost()) session_.cancel();
  over_ = true;
  return false;
}

bool Sender::wait_header(Event* event, int timeout_ms) {
  for (;;) {
    Wait w = session_.next(event, timeout_ms);
    if (w == Wait::lost) {
      over_ = true;
      if (error_.empty()) error_ = "the line was lost";
      return false;
    }
    if (w == Wait::timeout) {
      event->kind = Event::none;
      return true;
    }
    if (event->kind == Event::cancel) {
      over_ = true;
      if (error_.empty()) error_ = "cancelled by the receiver";
      return false;
    }
    if (event->kind != Event::got_header)
      continue;  // damage: the receiver will ask again
    if (event->header.type == kZchallenge) {
      session_.send_header(HeaderStyle::hex, Header::at(kZack, event->header.position()));
      continue;
    }
    if (event->header.type == kZabort || event->header.type == kZferr) {
      over_ = true;
      if (error_.empty()) error_ = "the receiver ended the session";
      return false;
    }
    return true;
  }
}

bool Sender::start() {
  session_.send("rz\r");
  session_.send_header(HeaderStyle::hex, Header::at(kZrqinit, 0));
  for (int tries = 0; tries < options_.max_errors; ++tries) {
    Event event;
    if (!wait_header(&event, options_.timeout_ms)) return false;
    if (event.kind == Event::none) {
      session_.send_header(HeaderStyle::hex, Header::at(kZrqinit, 0));
      continue;
    }
    if (event.header.type != kZrinit) continue;
    receiver_.flags = event.header.f0();
    receiver_.buffer = event.header.position() & 0xFFFF;  // ZP0 and ZP1
    crc32_ = options_.crc32 && (receiver_.flags & kCanFc32) != 0;
    if (receiver_.flags & kEscCtl) session_.encoder().set_escape_controls(true);
    if (!options_.escape_controls) return true;
    // We want control characters escaped on the way back too.
    session_.encoder().set_escape_controls(true);
    for (int asks = 0; asks < options_.max_errors; ++asks) {
      std::string out;
      session_.encoder().header(out, style(), Header::flags(kZsinit, kTescCtl));
      const std::uint8_t attention = 0;
      session_.encoder().subpacket(out, &attention, 1, kZcrcw, crc32_);
      session_.send(out);
      if (!wait_header(&event, options_.timeout_ms)) return false;
      if (event.kind == Event::got_header && event.header.type == kZack) return true;
    }
    return fail("the receiver did not take our settings");
  }
  return fail("no receiver answered");
}

Outcome Sender::ended(const char* why) {
  over_ = true;
  error_ = why;
  return Outcome::failed;
}

Outcome Sender::send_file(const SendItem& item, FileReport& report) {
  report.name = item.name;
  int handle = file_open(item.path, kAccessRead);
  if (handle < 0) {
    fail("cannot open " + item.path);
    return Outcome::failed;
  }
  const std::int64_t end = file_seek(handle, 0, kSeekEnd);
  const std::uint64_t size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  ProgressReporter progress(options_, item.name, size);
  std::string info = item.name;
  info += '\0';
  info += std::to_string(size);
  info += '\0';
  Outcome outcome = Outcome::failed;
  for (int tries = 0; tries < options_.max_errors && !over_; ++tries) {
    std::string out;
    session_.encoder().header(out, style(), Header::flags(kZfile, kZcbin));
    session_.encoder().subpacket(out, reinterpret_cast<const std::uint8_t*>(info.data()),
                                 info.size(), kZcrcw, crc32_);
    if (!session_.send(out)) break;
    Event event;
    bool answered = false, again = false;
    while (!answered && !again && wait_header(&event, options_.timeout_ms)) {
      if (event.kind == Event::none) break;  // offer again
      switch (event.header.type) {
        case kZrpos:
          outcome = send_data(handle, size, event.header.position(), progress, report);
          answered = true;
          break;
        case kZskip:
          outcome = Outcome::skipped;
          answered = true;
          break;
        case kZcrc:
          session_.send_header(HeaderStyle::hex, Header::at(kZcrc, file_crc(handle)));
          break;
        case kZnak:  // the offer arrived damaged
          again = true;
          break;
        default:
          break;
      }
    }
    if (answered || over_) break;
  }
  file_close(handle);
  if (outcome == Outcome::failed && !over_)
    fail("the receiver did not take " + item.name);
  report.seconds = progress.seconds();
  return outcome;
}

Outcome Sender::send_data(int handle, std::uint64_t size, std::uint64_t position,
                          ProgressReporter& progress, FileReport& report) {
  std::size_t block = std::clamp<std::size_t>(options_.subpacket_size, 32, kMaxSubpacket);
  if (receiver_.buffer != 0) block = std::min<std::size_t>(block, receiver_.buffer);
  // A receiver that cannot take data while it writes, or cannot listen while it
  // receives, acknowledges every buffer-full (or every subpacket).
  const bool streaming = (receiver_.flags & kCanFdx) && (receiver_.flags & kCanOvio);
  const std::uint64_t window = receiver_.buffer != 0 ? receiver_.buffer
                               : streaming           ? 0
                                                     : block;
  std::vector<std::uint8_t> buf(block);
  std::string out;
  Event event;
  session_.reclaim_line_settings();
  // A receiver that never answers a ZCRCQ is streamed to without a window.
  std::uint64_t acked = position, asked = position;
  bool windowed = streaming;
  Window ahead;
  // Waits for an answer in a row that ended without one: a receiver that falls
  // silent ends the session, however much of the file is left.
  int silent = 0;
  // After going back, the receiver's answers sent before our new frame
  // reached it still ask for where that frame begins: stale while the frame is
  // within twice what was on its way (the old bytes, then the answers' way
  // back). Taking them would start the frame again and again.
  std::uint64_t stale_until = 0;
  for (;;) {
    // (Re)start a frame at `position`. A receiver that holds more than the
    // whole file has another file: nothing sent can make its copy right.
    if (position > size) {
      fail("the receiver asked to resume past the end of " + report.name);
      return Outcome::failed;
    }
    file_seek(handle, static_cast<std::int64_t>(position), kSeekStart);
    out.clear();
    session_.encoder().header(out, style(),
                              Header::at(kZdata, static_cast<std::uint32_t>(position)));
    std::uint64_t frame_start = position;
    ahead.restart(position);
    bool restart = false;
    while (!restart) {
      long n = position < size ? file_read(handle, buf.data(), block) : 0;
      if (n < 0) {
        fail("cannot read the file");
        return Outcome::failed;
      }
      if (n == 0 && position < size) size = position;  // the file got shorter
      std::uint64_t after = position + static_cast<std::uint64_t>(n);
      SubpacketEnd end = after >= size                                    ? kZcrce
                         : window != 0 && after - frame_start >= window   ? kZcrcw
                         : windowed && after - asked >= ahead.ask_every() ? kZcrcq
                                                                          : kZcrcg;
      if (end == kZcrcq) asked = after;
      session_.encoder().subpacket(out, buf.data(), static_cast<std::size_t>(n), end,
                                   crc32_);
      if (end == kZcrce)
        session_.encoder().header(out, style(),
                                  Header::at(kZeof, static_cast<std::uint32_t>(after)));
      if (!session_.send(out)) return ended("the line was lost");
      out.clear();
      position = after;
      progress.report(position, false);
      if (options_.carry_on && !options_.carry_on()) {
        fail("cancelled here");
        return Outcome::failed;
      }
      if (end == kZcrcg || end == kZcrcq) {
        // A look at the back channel (a wait, when a window ahead of the last
        // ZACK): the receiver may want us elsewhere.
        const bool full = windowed && position - acked > ahead.size();
        Wait w = session_.next(&event, full ? options_.timeout_ms : 0);
        if (w == Wait::lost) return ended("the line was lost");
        if (full && w == Wait::timeout) windowed = false;
        if (event.kind == Event::cancel) return ended("cancelled by the receiver");
        if (w == Wait::event && event.kind == Event::got_header) {
          if (event.header.type == kZack || event.header.type == kZrpos) silent = 0;
          if (event.header.type == kZack) {
            acked = std::max<std::uint64_t>(acked, event.header.position());
            ahead.acked(acked);
            // The frame since the last going back arrives whole: the errors
            // that end a session are those in a row, not all in a long file.
            if (acked > frame_start) errors_ = 0;
          } else if (event.header.type == kZrpos) {
            const std::uint64_t back_to = event.header.position();
            if (back_to == frame_start && position < stale_until) continue;
            stale_until = position > back_to ? back_to + 2 * (position - back_to) : 0;
            position = back_to;
            acked = asked = position;
            if (++errors_ > options_.max_errors) {
              fail("too many errors");
              return Outcome::failed;
            }
            restart = true;
          } else if (event.header.type == kZskip) {
            return Outcome::skipped;
          } else if (event.header.type == kZabort || event.header.type == kZferr) {
            return ended("the receiver ended the session");
          }
        }
        continue;
      }
      // ZCRCW or ZCRCE: wait for the receiver's answer.
      for (;;) {
        if (!wait_header(&event, options_.timeout_ms)) return Outcome::failed;
        if (event.kind == Event::none) {
          if (++silent > options_.max_errors) {
            fail("the receiver stopped answering");
            return Outcome::failed;
          }
          if (end == kZcrce) {
            session_.send_header(style(),
                                 Header::at(kZeof, static_cast<std::uint32_t>(position)));
            continue;
          }
          // The ZACK may have been lost: go again from here; a receiver that
          // lacks something asks for it.
          restart = true;
          break;
        }
        const std::uint8_t type = event.header.type;
        if (type == kZrpos || type == kZack) silent = 0;
        if (type == kZrpos) {
          position = event.header.position();
          if (++errors_ > options_.max_errors) {
            fail("too many errors");
            return Outcome::failed;
          }
          restart = true;
          break;
        }
        if (type == kZskip) return Outcome::skipped;
        if (end == kZcrce && type == kZrinit) {
          report.bytes = size;
          report.complete = true;
          progress.report(size, true);
          errors_ = 0;
          return Outcome::done;
        }
        if (end == kZcrcw && type == kZack) {
          errors_ = 0;
          restart = true;  // a new frame from the acknowledged position
          break;
        }
      }
    }
  }
}

void Sender::finish() {
  for (int tries = 0; tries < 3; ++tries) {
    session_.send_header(HeaderStyle::hex, Header::at(kZfin, 0));
    Event event;
    for (;;) {
      if (!wait_header(&event, options_.timeout_ms)) return;
      if (event.kind == Event::none) break;
      if (event.header.type == kZfin) {
        session_.send("OO");
        return;
      }
    }
  }
}

Result Sender::run(const std::vector<SendItem>& files) {
  Result result;
  if (start()) {
    for (const SendItem& item : files) {
      FileReport report;
      Outcome outcome = send_file(item, report);
      result.files.push_back(report);
      if (outcome == Outcome::failed) break;
      if (outcome == Outcome::skipped && error_.empty())
        error_ = "the receiver skipped " + item.name;
    }
    if (!over_) finish();
  }
  result.error = error_;
  result.ok = error_.empty() && !over_;
  for (const FileReport& f : result.files) result.ok = result.ok && f.complete;
  if (result.ok && result.files.size() != files.size()) result.ok = false;
  return result;
}

}  // namespace

Result send_files(Line& line, const std::vector<SendItem>& files,
                  const Options& options) {
  return Sender(line, options).run(files);
}

}  // namespace kelvarn::zmodem
