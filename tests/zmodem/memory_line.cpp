/*
 * Carries bytes between two threads through one queue per direction, both under one mutex. A write
 * applies the faults by A's running offset as it queues, then wakes the waiting reader.
 */
#include "memory_line.h"

#include <chrono>

namespace kelvarn::zmodem {

long MemoryWire::End::read(std::uint8_t* buf, std::size_t size, int timeout_ms) {
  std::unique_lock lock(wire_.mutex_);
  std::deque<std::uint8_t>& in = a_ ? wire_.to_a_ : wire_.to_b_;
  wire_.changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&] { return !in.empty() || wire_.cut_; });
  // Bytes queued before a cut are still handed out; an empty queue gives -1 after a cut, 0 on a
  // timeout.
  if (in.empty()) return wire_.cut_ ? -1 : 0;
  std::size_t n = 0;
  while (n < size && !in.empty()) {
    buf[n++] = in.front();
    in.pop_front();
  }
  return static_cast<long>(n);
}

bool MemoryWire::End::write(const std::uint8_t* bytes, std::size_t size) {
  std::unique_lock lock(wire_.mutex_);
  if (wire_.cut_) return false;
  if (!a_) {
    wire_.run_ = 0;
    wire_.to_a_.insert(wire_.to_a_.end(), bytes, bytes + size);
  } else {
    const LineFaults& f = wire_.faults_;
    for (std::size_t i = 0; i < size; ++i) {
      std::int64_t at = wire_.a_sent_++;
      if (at == f.cut_at) {
        wire_.cut_ = true;
        break;
      }
      if (at == f.cans_at) wire_.to_b_.insert(wire_.to_b_.end(), 5, 0x18);
      std::uint8_t b = bytes[i];
      // With damage_at 50000 and damage_every 90000, offsets 50000, 140000 and 230000 are hit.
      // Offsets count resent bytes too, so a repeat gets new ones.
      if (at == f.damage_at ||
          (f.damage_every > 0 && f.damage_at >= 0 && at > f.damage_at &&
           (at - f.damage_at) % f.damage_every == 0))
        b ^= 0x04;
      wire_.to_b_.push_back(b);
      wire_.longest_run_ = std::max(wire_.longest_run_, ++wire_.run_);
    }
  }
  wire_.changed_.notify_all();
  return !wire_.cut_;
}

}  // namespace kelvarn::zmodem
