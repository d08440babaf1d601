// What both sides of a transfer share: the line with its read-ahead buffer, the
// decoder and encoder, the wait for the next event and the abort.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "zmodem/decoder.h"
#include "zmodem/frame.h"
#include "zmodem/zmodem.h"

namespace kelvarn::zmodem {

enum class Wait { event, timeout, lost };

class Session {
 public:
  Session(Line& line, const Options& options);
  // What was read and not decoded goes back to the line.
  ~Session();

  // The next event within timeout_ms (0: only what has arrived already).
  Wait next(Event* event, int timeout_ms);

  bool send(const std::string& bytes);
  bool send_header(HeaderStyle style, const Header& header);
  // Ten CANs and ten backspaces: the other side aborts.
  void cancel();
  // Reads until "OO" has come or timeout_ms has passed.
  void read_over_and_out(int timeout_ms);
  void reclaim_line_settings() { line_.reclaim_settings(); }

  Decoder& decoder() { return decoder_; }
  Encoder& encoder() { return encoder_; }
  const Options& options() const { return options_; }
  bool lost() const { return lost_; }

 private:
  Line& line_;
  const Options& options_;
  Decoder decoder_;
  Encoder encoder_;
  std::vector<std::uint8_t> in_;
  std::size_t in_pos_ = 0, in_end_ = 0;
  bool lost_ = false;
};

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start);

// Reports progress at most every 250 ms, and always the last time.
class ProgressReporter {
 public:
  ProgressReporter(const Options& options, std::string name, std::uint64_t size);
  void report(std::uint64_t bytes, bool done);
  double seconds() const { return seconds_since(start_); }

 private:
  const Options& options_;
  Progress progress_;
  Clock::time_point start_, last_;
};

}  // namespace kelvarn::zmodem
