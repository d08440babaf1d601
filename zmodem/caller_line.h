// The caller's line (the serial link's transfer bytes) as a ZMODEM session sees it.
#pragma once

#include "devices/serial_link.h"
#include "zmodem/zmodem.h"

namespace kelvarn {

class CallerLine : public zmodem::Line {
 public:
  long read(std::uint8_t* buf, std::size_t size, int timeout_ms) override {
    return com_transfer_read(buf, size, timeout_ms);
  }
  bool write(const std::uint8_t* bytes, std::size_t size) override {
    return com_transfer_write(bytes, size);
  }
  void reclaim_settings() override { com_transfer_reclaim_settings(); }
};

}  // namespace kelvarn
