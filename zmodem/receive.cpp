// The receiving side of a session.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dir_search.h"
#include "platform/file_handle.h"
#include "zmodem/session.h"
#include "zmodem/zmodem.h"

namespace kelvarn::zmodem {

// Cuts off drive and directory parts, so "C:\DOS\A.TXT" leaves "A.TXT" for is_dos_name() to judge.
// An empty result means the name is refused.
std::string stored_name(std::string_view offered) {
  size_t cut = offered.find_last_of("/\\:");
  std::string_view last =
      cut == std::string_view::npos ? offered : offered.substr(cut + 1);
  return is_dos_name(last) ? std::string(last) : std::string();
}

namespace {

// A threshold, not a cap: the piece written may run over it by part of a subpacket.
constexpr std::size_t kWriteSize = 64 * 1024;

// Holds one session for a single run(). Headers set frame_, which decides where the subpackets
// after them go: offer() opens a file, data() adds to it, and end_of_file() completes it. While
// handle_ is not negative, result_.files.back() is the file being received.
class Receiver {
 public:
  Receiver(Line& line, std::string_view directory, const Options& options)
      : session_(line, options), options_(options), directory_(directory) {
    // An empty directory stays empty, so that a bare name does not become a path from the root.
    if (!directory_.empty() && directory_.back() != '/' && directory_.back() != '\\')
      directory_ += '/';
  }

  Result run();

 private:
  void answer(const Header& header);
  bool keepalive_due() const;
  void keep_waiting();
  void send_init();
  void offer(const Event& event);
  void data(const Event& event);
  void end_of_file(std::uint32_t position);
  void ask_again();   // ZRPOS at the last good byte
  bool flush_file();  // false when the disk did not take it all
  void close_file(bool complete);
  void fail(std::string why);

  Session session_;
  const Options& options_;
  std::string directory_;
  Result result_;
  // Set by a failure, an abort or a lost line; finished_ is set only by the sender's ZFIN.
  bool over_ = false;
  bool finished_ = false;
  std::uint8_t frame_ = 0;                     // the header whose subpackets come now
  Clock::time_point answered_ = Clock::now();  // what we last sent
  int errors_ = 0;
  // The file being received.
  int handle_ = -1;
  std::string path_;
  // Bytes received in order, equal to on_disk_ plus what waits in unwritten_. Headers carry only
  // its low 32 bits.
  std::uint64_t position_ = 0;
  std::uint64_t on_disk_ = 0;
  std::uint64_t offered_size_ = 0;
  std::unique_ptr<ProgressReporter> progress_;
  std::string unwritten_;  // received, not yet written
  // One refused name makes the whole result not ok, though later files are still taken.
  bool refused_ = false;
};

// Keeps the first error and cancels the session at most once, and not at all on a lost line. run()
// then leaves its loop and deletes an unfinished file.
void Receiver::fail(std::string why) {
  if (result_.error.empty()) result_.error = std::move(why);
  if (!over_ && !session_.lost()) session_.cancel();
  over_ = true;
}

void Receiver::answer(const Header& header) {
  session_.send_header(HeaderStyle::hex, header);
  answered_ = Clock::now();
}

bool Receiver::keepalive_due() const {
  return options_.keepalive_ms > 0 &&
         Clock::now() - answered_ >= std::chrono::milliseconds(options_.keepalive_ms);
}

// A sender that streams far ahead of a slow line sent its ZEOF long before it
// arrives here, and gives up when nothing comes back for a while. One byte that
// starts no header keeps it waiting: senders pass over such bytes as line
// noise, where a header they do not expect then (a ZACK) ends some of them.
void Receiver::keep_waiting() {
  session_.send("\r");
  answered_ = Clock::now();
}

void Receiver::send_init() {
  std::uint8_t flags = options_.overlapped_io ? kCanFdx | kCanOvio : 0;
  if (options_.crc32) flags |= kCanFc32;
  if (options_.escape_controls) flags |= kEscCtl;
  Header h = Header::flags(kZrinit, flags);
  // The buffer size goes in the first two bytes, low byte first: 1024 is sent as 0x00, 0x04.
  h.bytes[0] = static_cast<std::uint8_t>(options_.buffer_size);
  h.bytes[1] = static_cast<std::uint8_t>(options_.buffer_size >> 8);
  answer(h);
}

// Drops the current frame and tells the sender where to go on: at position_ in an open file, or
// with a new ZRINIT if none is open. errors_ goes back to 0 with good data or a completed file, so
// max_errors bounds the failures between them.
void Receiver::ask_again() {
  session_.decoder().hunt();
  frame_ = 0;
  if (++errors_ > options_.max_errors) return fail("too many errors");
  if (handle_ >= 0)
    answer(Header::at(kZrpos, static_cast<std::uint32_t>(position_)));
  else
    send_init();
}

bool Receiver::flush_file() {
  if (unwritten_.empty()) return true;
  const bool written = file_write(handle_, unwritten_.data(), unwritten_.size()) ==
                       static_cast<long>(unwritten_.size());
  if (written) on_disk_ += unwritten_.size();
  // Cleared on failure as well: both callers end the session then.
  unwritten_.clear();
  if (written && options_.file_written)
    options_.file_written(on_disk_, FileState::writing);
  return written;
}

void Receiver::close_file(bool complete) {
  if (handle_ < 0) return;
  unwritten_.clear();  // complete: flushed already; incomplete: deleted below
  // Closed before the delete below, since some systems do not delete an open file.
  file_close(handle_);
  handle_ = -1;
  FileReport& report = result_.files.back();
  report.bytes = position_;
  report.seconds = progress_->seconds();
  report.complete = complete;
  progress_->report(position_, true);
  if (!complete) file_delete(path_);
  if (options_.file_written)
    options_.file_written(on_disk_, complete ? FileState::whole : FileState::deleted);
}

void Receiver::offer(const Event& event) {
  // name NUL size [mtime mode ...] NUL; conversion flags are not looked at.
  std::string info(reinterpret_cast<const char*>(event.data), event.size);
  std::string offered = info.substr(0, info.find('\0'));
  std::string rest = offered.size() < info.size() ? info.substr(offered.size() + 1) : "";
  // strtoull stops at the space after the number; a missing size gives 0, which passes the limit
  // check below and leaves the limit to data().
  offered_size_ = std::strtoull(rest.c_str(), nullptr, 10);
  if (handle_ >= 0) {
    // The same offer again: our ZRPOS went astray.
    if (result_.files.back().name == stored_name(offered)) {
      answer(Header::at(kZrpos, static_cast<std::uint32_t>(position_)));
      return;
    }
    // A different name means the open file will not be finished, so it is dropped as incomplete.
    close_file(false);
  }
  std::string name = stored_name(offered);
  if (name.empty()) {
    refused_ = true;
    if (result_.error.empty()) result_.error = "refused the name " + offered;
    answer(Header::at(kZskip, 0));
    return;
  }
  if (options_.max_file_size != 0 && offered_size_ > options_.max_file_size)
    return fail(name + " over the limit of " + std::to_string(options_.max_file_size) +
                " bytes");
  path_ = directory_ + name;
  handle_ = file_create(path_);
  if (handle_ < 0) return fail("cannot create " + name);
  position_ = 0;
  on_disk_ = 0;
  FileReport report;
  report.name = name;
  result_.files.push_back(report);
  progress_ = std::make_unique<ProgressReporter>(options_, name, offered_size_);
  session_.reclaim_line_settings();
  // The sender starts on its data while the watcher does its work.
  answer(Header::at(kZrpos, 0));
  if (options_.file_started) options_.file_started(name, offered_size_);
}

void Receiver::data(const Event& event) {
  // Checked here as well because the size in the offer is only what the sender announced.
  if (options_.max_file_size != 0 && position_ + event.size > options_.max_file_size)
    return fail(result_.files.back().name + " over the limit of " +
                std::to_string(options_.max_file_size) + " bytes");
  // Written in large pieces: senders' subpackets may be small.
  unwritten_.append(reinterpret_cast<const char*>(event.data), event.size);
  if (unwritten_.size() >= kWriteSize && !flush_file())
    return fail("cannot write " + result_.files.back().name + " (disk full?)");
  position_ += event.size;
  errors_ = 0;
  if (options_.carry_on && !options_.carry_on()) return fail("cancelled here");
  progress_->report(position_, false);
  if (event.end == kZcrcw || event.end == kZcrcq)
    answer(Header::at(kZack, static_cast<std::uint32_t>(position_)));
  else if (event.end == kZcrcg && keepalive_due())
    keep_waiting();
}

void Receiver::end_of_file(std::uint32_t position) {
  if (handle_ < 0) {
    send_init();  // our ZRINIT after the file went astray
    return;
  }
  // A ZEOF elsewhere may have overtaken our ZRPOS: the sender comes back.
  if (position != static_cast<std::uint32_t>(position_)) return;
  // Must come before close_file(), which throws away whatever is still in unwritten_.
  if (!flush_file())
    return fail("cannot write " + result_.files.back().name + " (disk full?)");
  close_file(true);
  errors_ = 0;
  // This ZRINIT invites the next file or the closing ZFIN.
  send_init();
}

Result Receiver::run() {
  send_init();
  // Timeouts in a row; an event of any kind clears it. With max_errors at 3, up to three silent
  // waits lead to ask_again() and a fourth ends the session.
  int quiet = 0;
  while (!over_ && !finished_) {
    Event event;
    Wait w = session_.next(&event, options_.timeout_ms);
    if (w == Wait::lost) {
      result_.error = "the line was lost";
      over_ = true;
      break;
    }
    if (w == Wait::timeout) {
      if (++quiet > options_.max_errors) {
        fail("the sender stopped");
        break;
      }
      ask_again();
      continue;
    }
    quiet = 0;
    switch (event.kind) {
      case Event::cancel:
        if (result_.error.empty()) result_.error = "cancelled by the sender";
        over_ = true;
        break;
      case Event::bad_header:
      case Event::bad_subpacket:
        ask_again();
        break;
      case Event::got_subpacket:
        // frame_ is 0 after a frame's end or an error, so a stray subpacket matches no branch and
        // is ignored.
        if (frame_ == kZdata && handle_ >= 0)
          data(event);
        else if (frame_ == kZfile)
          offer(event);
        else if (frame_ == kZsinit)
          answer(Header::at(kZack, 1));
        else if (frame_ == kZcommand)
          answer(Header::at(kZcompl, 1));  // never run
        if (event.end == kZcrcw || event.end == kZcrce) frame_ = 0;
        break;
      default:  // a header
        switch (event.header.type) {
          case kZrqinit:
            // A ZRQINIT while a file is open is passed over, so the transfer keeps its place.
            if (handle_ < 0) send_init();
            break;
          case kZsinit:
            frame_ = kZsinit;
            // Changes what we send from now on; the ZACK waits for the subpacket.
            if (event.header.f0() & kTescCtl)
              session_.encoder().set_escape_controls(true);
            break;
          case kZfile:
            frame_ = kZfile;
            break;
          case kZcommand:
            frame_ = kZcommand;
            break;
          case kZdata:
            // Data from another position would leave a gap or a repeat in the file.
            if (handle_ < 0 ||
                event.header.position() != static_cast<std::uint32_t>(position_)) {
              ask_again();
            } else {
              frame_ = kZdata;
            }
            break;
          case kZeof:
            end_of_file(event.header.position());
            break;
          case kZfreecnt:
            // The largest value a header can carry, given whatever space the disk has.
            answer(Header::at(kZack, 0xFFFFFFFFu));
            break;
          case kZfin:
            answer(Header::at(kZfin, 0));
            session_.read_over_and_out(1000);
            // A file still open at this point is closed as incomplete below, which makes the
            // result not ok.
            finished_ = true;
            break;
          case kZabort:
          case kZferr:
            fail("the sender ended the session");
            break;
          default:
            break;
        }
    }
  }
  // Does nothing once a ZEOF has closed the file; otherwise deletes the partial one.
  close_file(false);
  // A session that ends with ZFIN and brought no files at all counts as ok.
  result_.ok = finished_ && !over_ && !refused_ && result_.error.empty();
  for (const FileReport& f : result_.files) result_.ok = result_.ok && f.complete;
  return result_;
}

}  // namespace

Result receive_files(Line& line, std::string_view directory, const Options& options) {
  return Receiver(line, directory, options).run();
}

}  // namespace kelvarn::zmodem
