// Two ends of an in-memory line for transfers run in two threads, with the
// faults of a real line made to order on the way from end A to end B: a
// damaged byte (or one every so often), CANs put in, or the line cut after a given number
// of bytes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "zmodem/zmodem.h"

namespace kelvarn::zmodem {

struct LineFaults {
  std::int64_t damage_at = -1;    // the byte at this offset has a bit flipped
  std::int64_t damage_every = 0;  // and one byte in each this many, from it on
  std::int64_t cans_at = -1;      // five CANs go in before this offset
  std::int64_t cut_at = -1;       // the line is gone from this offset on
};

class MemoryWire {
 public:
  class End : public Line {
   public:
    End(MemoryWire& wire, bool a) : wire_(wire), a_(a) {}
    long read(std::uint8_t* buf, std::size_t size, int timeout_ms) override;
    bool write(const std::uint8_t* bytes, std::size_t size) override;
    std::string unread_bytes;  // what the session handed back
    void unread(const std::uint8_t* bytes, std::size_t size) override {
      unread_bytes.append(reinterpret_cast<const char*>(bytes), size);
    }

   private:
    MemoryWire& wire_;
    bool a_;
  };

  explicit MemoryWire(LineFaults faults = {}) : faults_(faults) {}
  End& a() { return a_; }
  End& b() { return b_; }
  std::int64_t sent_by_a() const { return a_sent_; }
  // The largest run of bytes from A to B with no byte from B in between.
  std::int64_t longest_run() const { return longest_run_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint8_t> to_a_, to_b_;
  LineFaults faults_;
  std::int64_t a_sent_ = 0, run_ = 0, longest_run_ = 0;
  bool cut_ = false;
  End a_{*this, true}, b_{*this, false};
};

}  // namespace kelvarn::zmodem
