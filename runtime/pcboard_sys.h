// PCBOARD.SYS: the 128 bytes the BBS leaves for the door about the caller on
// line, held exactly as read. Texts are fixed-width and blank padded, numbers
// 16-bit little-endian; bytes no field names are written back as read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/byte_record.h"
#include "support/record_fields.h"

namespace kelvarn {

class PcboardSys : public ByteRecord<128> {
 public:
  // Two-character toggles: on when the first character is '-'.
  std::string display_flag() const { return text(0, 2); }
  void set_display_flag(std::string_view v) { set_text(0, 2, v); }
  std::string printer_flag() const { return text(2, 2); }
  void set_printer_flag(std::string_view v) { set_text(2, 2, v); }
  std::string page_bell_flag() const { return text(4, 2); }
  void set_page_bell_flag(std::string_view v) { set_text(4, 2, v); }
  std::string caller_alarm_flag() const { return text(6, 2); }
  void set_caller_alarm_flag(std::string_view v) { set_text(6, 2, v); }

  char sysop_flag() const { return char(bytes_[8]); }
  void set_sysop_flag(char c) { bytes_[8] = std::uint8_t(c); }
  char graphics_mode() const { return char(bytes_[11]); }
  void set_graphics_mode(char c) { bytes_[11] = std::uint8_t(c); }

  std::string dte_speed() const { return text(13, 5); }
  void set_dte_speed(std::string_view v) { set_text(13, 5, v); }
  std::string connect_speed() const { return text(18, 5); }
  void set_connect_speed(std::string_view v) { set_text(18, 5, v); }

  // The two bytes as stored: "  " or "-1" when no caller is logged in.
  std::string user_record_text() const { return text(23, 2); }
  std::int16_t user_record() const { return int16(23); }
  void set_user_record(std::int16_t n) { set_int16(23, n); }

  std::string first_name() const { return text(25, 15); }
  std::int16_t logon_minute() const { return int16(52); }
  void set_logon_minute(std::int16_t n) { set_int16(52, n); }
  std::int16_t earlier_minutes() const { return int16(54); }
  void set_earlier_minutes(std::int16_t n) { set_int16(54, n); }
  std::string logon_time() const { return text(56, 5); }
  void set_logon_time(std::string_view v) { set_text(56, 5, v); }
  std::int16_t time_allowed() const { return int16(61); }
  void set_time_allowed(std::int16_t n) { set_int16(61, n); }
  std::uint8_t conference() const { return bytes_[65]; }
  void set_conference(std::uint8_t n) { bytes_[65] = n; }
  std::int16_t add_minutes() const { return int16(76); }
  void set_add_minutes(std::int16_t n) { set_int16(76, n); }
  std::int16_t credit_minutes() const { return int16(78); }
  void set_credit_minutes(std::int16_t n) { set_int16(78, n); }
  std::string full_name() const { return text(84, 25); }
  std::int16_t minutes_left() const { return int16(109); }
  void set_minutes_left(std::int16_t n) { set_int16(109, n); }
  std::uint8_t node_number() const { return bytes_[111]; }
  char comm_port() const { return char(bytes_[125]); }

  // Blanks bytes from..127: from 9 on, the file names no caller any more.
  void blank_from(std::size_t from) {
    for (std::size_t i = from; i < kSize; ++i) bytes_[i] = ' ';
  }

 private:
  std::string text(std::size_t at, std::size_t width) const {
    return std::string(field_text(bytes_.data(), at, width));
  }
  void set_text(std::size_t at, std::size_t width, std::string_view v) {
    set_field_text(bytes_.data(), at, width, v);
  }
  std::int16_t int16(std::size_t at) const { return field_int16(bytes_.data(), at); }
  void set_int16(std::size_t at, std::int16_t n) {
    set_field_int16(bytes_.data(), at, n);
  }
};

}  // namespace kelvarn
