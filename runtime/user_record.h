// The caller's record in the BBS's USERS file: 400 bytes, record n at
// (n - 1) * 400, held exactly as read; unnamed bytes are written back as read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/byte_record.h"
#include "support/record_fields.h"

namespace kelvarn {

class UserRecord : public ByteRecord<400> {
 public:
  std::string city() const { return text(25, 24); }
  std::string data_phone() const { return text(61, 13); }
  std::string voice_phone() const { return text(74, 13); }
  std::string last_date() const { return text(87, 6); }  // YYMMDD
  void set_last_date(std::string_view yymmdd) {
    set_field_text(bytes_.data(), 87, 6, yymmdd);
  }
  std::string last_time() const { return text(93, 5); }  // HH:MM
  void set_last_time(std::string_view hhmm) {
    set_field_text(bytes_.data(), 93, 5, hhmm);
  }
  std::uint8_t security_level() const { return bytes_[107]; }
  std::int16_t times_on() const { return field_int16(bytes_.data(), 108); }
  std::uint8_t page_length() const { return bytes_[110]; }
  std::int16_t uploads() const { return field_int16(bytes_.data(), 111); }
  std::int16_t downloads() const { return field_int16(bytes_.data(), 113); }
  std::string comment1() const { return text(123, 30); }
  std::string comment2() const { return text(153, 30); }
  std::int16_t minutes_today() const { return field_int16(bytes_.data(), 183); }
  void set_minutes_today(std::int16_t n) { set_field_int16(bytes_.data(), 183, n); }
  std::string expiry_date() const { return text(185, 6); }  // as stored
  // Registration flags of conferences 0-39 (a flag set).
  std::span<const std::uint8_t, 5> conference_flags() const {
    return std::span<const std::uint8_t, 5>(bytes_.data() + 193, 5);
  }
  // Byte totals as MBF doubles.
  std::span<const std::uint8_t, 8> download_bytes() const {
    return std::span<const std::uint8_t, 8>(bytes_.data() + 208, 8);
  }
  std::span<const std::uint8_t, 8> upload_bytes() const {
    return std::span<const std::uint8_t, 8>(bytes_.data() + 216, 8);
  }
  std::uint8_t work_file_number() const { return bytes_[394]; }

 private:
  std::string text(std::size_t at, std::size_t width) const {
    return std::string(field_text(bytes_.data(), at, width));
  }
};

}  // namespace kelvarn
