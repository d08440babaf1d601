// GLOBAL.NET: the hub's network settings, one 498-byte record, and the work
// directory each node of a multi-node host derives from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/byte_record.h"

namespace kelvarn {

// The record exactly as read from GLOBAL.NET. Only the named fields are read;
// every other byte is kept as it was. The door only reads it; the setters are
// the sysop's tools' (texts are cut to their field).
class NetSettings : public ByteRecord<498> {
 public:
  static constexpr std::size_t kSysopNameMax = 25;
  static constexpr std::size_t kCodeMax = 8;
  static constexpr std::size_t kWorkDirectoryMax = 25;
  static constexpr std::size_t kSendDirectoryMax = 78;
  static constexpr std::size_t kTagLineMax = 60;

  std::string sysop_name() const;      // counted, up to 25
  std::string hub_code() const;        // counted, up to 8
  std::string work_directory() const;  // counted, up to 25
  void set_work_directory(const std::string& dir);
  std::string file_send_directory() const;     // counted, up to 78
  char verification_flag() const;              // 'Y': unknown callers refused
  std::int16_t import_age_limit() const;       // days
  char incoming_files_flag() const;            // 'Y': distributed files taken in
  std::int32_t incoming_packet_limit() const;  // units of 1000 bytes; <= 0 no limit
  std::int16_t closed_from_hour() const;
  std::int16_t closed_from_minute() const;
  std::int16_t closed_until_hour() const;
  std::int16_t closed_until_minute() const;
  std::string tag_line() const;  // counted, up to 60

  void set_sysop_name(std::string_view name);
  void set_hub_code(std::string_view code);
  void set_file_send_directory(std::string_view dir);
  void set_verification_flag(char flag);
  void set_import_age_limit(std::int16_t days);
  void set_incoming_files_flag(char flag);
  void set_incoming_packet_limit(std::int32_t limit);
  void set_closed_window(std::int16_t from_hour, std::int16_t from_minute,
                         std::int16_t until_hour, std::int16_t until_minute);
  void set_tag_line(std::string_view tag_line);
};

// Work directory of node `node` formed from the stored one: its last character
// (normally the backslash) is replaced by the node number and a backslash, and
// the result is kept to 25 characters.
std::string node_work_directory(const std::string& stored, int node);

}  // namespace kelvarn
