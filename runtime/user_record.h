// The caller's record in the BBS's USERS file: 400 bytes, record n at
// (n - 1) * 400, held exactly as read; unnamed bytes are written back as read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvarn {

class UserRecord {
 public:
  static constexpr std::size_t kSize = 400;

  std::array<std::uint8_t, kSize>& bytes() { return bytes_; }
  const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

  std::string last_date() const;  // YYMMDD
  void set_last_date(std::string_view yymmdd);
  std::string last_time() const;  // HH:MM
  void set_last_time(std::string_view hhmm);
  std::uint8_t page_length() const { return bytes_[110]; }
  std::int16_t minutes_today() const;
  void set_minutes_today(std::int16_t n);
  std::uint8_t work_file_number() const { return bytes_[394]; }

 private:
  std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace kelvarn
