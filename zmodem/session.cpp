/*
 * Moves bytes between a line and the frame coder for either side of a transfer, and paces progress
 * reports. Reads land in one buffer, which the decoder drains across calls, so one read can yield
 * several events. A failed read or write sets a shared lost flag that stops further reads and
 * sends.
 */
#include "zmodem/session.h"

#include <algorithm>

namespace kelvarn::zmodem {

namespace {

int ms_left(Clock::time_point deadline) {
  // The cast drops fractions: 0.9 ms left counts as 0.
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

Session::Session(Line& line, const Options& options)
    : line_(line), options_(options), in_(65536) {}

Session::~Session() {
  // The line must outlive the session, since leftovers are handed back here.
  if (in_pos_ < in_end_) line_.unread(in_.data() + in_pos_, in_end_ - in_pos_);
}

Wait Session::next(Event* event, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (in_pos_ < in_end_) {
      in_pos_ += decoder_.feed(in_.data() + in_pos_, in_end_ - in_pos_, event);
      if (event->kind != Event::none) return Wait::event;
    }
    // Checked only after the buffer, so events already received still come out after a failed
    // write.
    if (lost_) return Wait::lost;
    long n = line_.read(in_.data(), in_.size(), ms_left(deadline));
    in_pos_ = in_end_ = 0;
    if (n < 0) {
      lost_ = true;
      return Wait::lost;
    }
    in_end_ = static_cast<std::size_t>(n);
    // An empty read before the deadline just loops. With a timeout of 0, reading goes on until an
    // event is decoded or nothing is waiting.
    if (n == 0 && ms_left(deadline) == 0) return Wait::timeout;
  }
}

bool Session::send(const std::string& bytes) {
  if (lost_) return false;
  if (!line_.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
    lost_ = true;
  return !lost_;
}

bool Session::send_header(HeaderStyle style, const Header& header) {
  std::string out;
  encoder_.header(out, style, header);
  return send(out);
}

void Session::cancel() {
  send(std::string(10, '\x18') + std::string(10, '\b'));
}

void Session::read_over_and_out(int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int os = 0;
  while (!lost_) {
    while (in_pos_ < in_end_) {
      // The count survives from one read to the next, but any other byte resets it: "OxO" does not
      // match. Bytes after the second O stay buffered for the destructor.
      os = in_[in_pos_++] == 'O' ? os + 1 : 0;
      if (os == 2) return;
    }
    int left = ms_left(deadline);
    if (left == 0) return;
    long n = line_.read(in_.data(), in_.size(), left);
    in_pos_ = 0;
    in_end_ = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (n < 0) lost_ = true;
  }
}

ProgressReporter::ProgressReporter(const Options& options, std::string name,
                                   std::uint64_t size)
    : options_(options), start_(Clock::now()), last_(start_) {
  progress_.name = std::move(name);
  progress_.size = size;
}

void ProgressReporter::report(std::uint64_t bytes, bool done) {
  if (!options_.progress) return;
  auto now = Clock::now();
  // last_ starts at the creation time, so reports in the first 250 ms are dropped too unless done
  // is set.
  if (!done && now - last_ < std::chrono::milliseconds(250)) return;
  last_ = now;
  progress_.bytes = bytes;
  progress_.seconds = seconds_since(start_);
  progress_.done = done;
  options_.progress(progress_);
}

}  // namespace kelvarn::zmodem
