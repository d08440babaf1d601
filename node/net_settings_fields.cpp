/*
 * Stores single values into the raw bytes of a NetSettings record, each at a fixed offset from the
 * constants below. The setters change only the record in memory and can be called in any order.
 * They report nothing back: flags, numbers and hours are stored as given, so a caller that wants a
 * value checked does so beforehand.
 */
#include "node/net_settings_fields.h"

#include "support/record_fields.h"

namespace kelvarn {

namespace {

// The offsets of the NetSettings record (its reader is exchange/net_settings).
constexpr std::size_t kSysopNameAt = 0;
// A counted text takes one count byte plus its width: the sysop name fills bytes 0 to 25 (1 + 25),
// so the hub code starts at 26. The send directory likewise runs from 87 to 165 (1 + 78), right up
// to the flag at 166. A larger width without moved offsets would overlap the next field.
constexpr std::size_t kHubCodeAt = 26;
constexpr std::size_t kFileSendDirectoryAt = 87;
constexpr std::size_t kVerificationAt = 166;
constexpr std::size_t kImportAgeAt = 167;
constexpr std::size_t kIncomingFilesAt = 169;
constexpr std::size_t kPacketLimitAt = 170;
constexpr std::size_t kClosedFromHourAt = 174;
constexpr std::size_t kClosedFromMinuteAt = 176;
constexpr std::size_t kClosedUntilHourAt = 178;
constexpr std::size_t kClosedUntilMinuteAt = 180;
constexpr std::size_t kTagLineAt = 182;

}  // namespace

void set_sysop_name(NetSettings& s, std::string_view name) {
  set_counted_text(s.bytes().data(), kSysopNameAt, kSettingsSysopMax, name);
}
void set_hub_code(NetSettings& s, std::string_view code) {
  set_counted_text(s.bytes().data(), kHubCodeAt, kSettingsCodeMax, code);
}
void set_file_send_directory(NetSettings& s, std::string_view dir) {
  set_counted_text(s.bytes().data(), kFileSendDirectoryAt, kSettingsSendDirectoryMax,
                   dir);
}
void set_verification_flag(NetSettings& s, char flag) {
  s.bytes()[kVerificationAt] = static_cast<std::uint8_t>(flag);
}
void set_import_age_limit(NetSettings& s, std::int16_t days) {
  set_field_int16(s.bytes().data(), kImportAgeAt, days);
}
void set_incoming_files_flag(NetSettings& s, char flag) {
  s.bytes()[kIncomingFilesAt] = static_cast<std::uint8_t>(flag);
}
void set_incoming_packet_limit(NetSettings& s, std::int32_t limit) {
  set_field_int32(s.bytes().data(), kPacketLimitAt, limit);
}
void set_closed_window(NetSettings& s, std::int16_t from_hour, std::int16_t from_minute,
                       std::int16_t until_hour, std::int16_t until_minute) {
  set_field_int16(s.bytes().data(), kClosedFromHourAt, from_hour);
  set_field_int16(s.bytes().data(), kClosedFromMinuteAt, from_minute);
  set_field_int16(s.bytes().data(), kClosedUntilHourAt, until_hour);
  set_field_int16(s.bytes().data(), kClosedUntilMinuteAt, until_minute);
}
void set_tag_line(NetSettings& s, std::string_view tag_line) {
  set_counted_text(s.bytes().data(), kTagLineAt, kSettingsTagLineMax, tag_line);
}

}  // namespace kelvarn
