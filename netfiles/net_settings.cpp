/*
 * Maps the settings record to typed values: counted texts, one-byte flags and signed 16-bit and
 * 32-bit numbers, each at a fixed offset. Getters decode the bytes at each call and setters write
 * to the same bytes, so a change shows at once in later reads. Values pass through as stored, with
 * no range check here. A separate function derives a node's own work directory from the stored
 * one.
 */
#include "netfiles/net_settings.h"

#include "support/record_fields.h"

namespace kelvarn {

namespace {

constexpr std::size_t kSysopNameAt = 0;
constexpr std::size_t kHubCodeAt = 26;
constexpr std::size_t kWorkDirectoryAt = 61;
constexpr std::size_t kFileSendDirectoryAt = 87;
// From here the fields lie without gaps, so their widths fix the offsets: a flag at 166, two bytes
// at 167, a flag at 169, four bytes at 170, then four two-byte numbers from 174 to 181. Widening
// one would move all that follow and break existing files.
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

std::string NetSettings::sysop_name() const {
  return counted_text(bytes_.data(), kSysopNameAt, NetSettings::kSysopNameMax);
}
std::string NetSettings::hub_code() const {
  return counted_text(bytes_.data(), kHubCodeAt, kCodeMax);
}
std::string NetSettings::work_directory() const {
  return counted_text(bytes_.data(), kWorkDirectoryAt, NetSettings::kWorkDirectoryMax);
}
// Changes only this record in memory; later calls of work_directory return the new path.
void NetSettings::set_work_directory(const std::string& dir) {
  set_counted_text(bytes_.data(), kWorkDirectoryAt, NetSettings::kWorkDirectoryMax, dir);
}
std::string NetSettings::file_send_directory() const {
  return counted_text(bytes_.data(), kFileSendDirectoryAt, kSendDirectoryMax);
}
char NetSettings::verification_flag() const {
  return static_cast<char>(bytes_[kVerificationAt]);
}
std::int16_t NetSettings::import_age_limit() const {
  return field_int16(bytes_.data(), kImportAgeAt);
}
char NetSettings::incoming_files_flag() const {
  return static_cast<char>(bytes_[kIncomingFilesAt]);
}
std::int32_t NetSettings::incoming_packet_limit() const {
  return field_int32(bytes_.data(), kPacketLimitAt);
}
std::int16_t NetSettings::closed_from_hour() const {
  return field_int16(bytes_.data(), kClosedFromHourAt);
}
std::int16_t NetSettings::closed_from_minute() const {
  return field_int16(bytes_.data(), kClosedFromMinuteAt);
}
std::int16_t NetSettings::closed_until_hour() const {
  return field_int16(bytes_.data(), kClosedUntilHourAt);
}
std::int16_t NetSettings::closed_until_minute() const {
  return field_int16(bytes_.data(), kClosedUntilMinuteAt);
}
std::string NetSettings::tag_line() const {
  return counted_text(bytes_.data(), kTagLineAt, kTagLineMax);
}
void NetSettings::set_sysop_name(std::string_view name) {
  set_counted_text(bytes_.data(), kSysopNameAt, kSysopNameMax, name);
}
void NetSettings::set_hub_code(std::string_view code) {
  set_counted_text(bytes_.data(), kHubCodeAt, kCodeMax, code);
}
void NetSettings::set_file_send_directory(std::string_view dir) {
  set_counted_text(bytes_.data(), kFileSendDirectoryAt, kSendDirectoryMax, dir);
}
void NetSettings::set_verification_flag(char flag) {
  bytes_[kVerificationAt] = static_cast<std::uint8_t>(flag);
}
void NetSettings::set_import_age_limit(std::int16_t days) {
  set_field_int16(bytes_.data(), kImportAgeAt, days);
}
void NetSettings::set_incoming_files_flag(char flag) {
  bytes_[kIncomingFilesAt] = static_cast<std::uint8_t>(flag);
}
void NetSettings::set_incoming_packet_limit(std::int32_t limit) {
  set_field_int32(bytes_.data(), kPacketLimitAt, limit);
}
// Sets the four numbers together so that the window is not left half changed. A window from 23:30
// to 5:00 is passed as 23, 30, 5, 0 and stored at 174, 176, 178 and 180.
void NetSettings::set_closed_window(std::int16_t from_hour, std::int16_t from_minute,
                                    std::int16_t until_hour, std::int16_t until_minute) {
  set_field_int16(bytes_.data(), kClosedFromHourAt, from_hour);
  set_field_int16(bytes_.data(), kClosedFromMinuteAt, from_minute);
  set_field_int16(bytes_.data(), kClosedUntilHourAt, until_hour);
  set_field_int16(bytes_.data(), kClosedUntilMinuteAt, until_minute);
}
void NetSettings::set_tag_line(std::string_view tag_line) {
  set_counted_text(bytes_.data(), kTagLineAt, kTagLineMax, tag_line);
}

// Puts the node number before the closing backslash: "C:\WORK\" and node 3 give "C:\WORK3\". Apply
// it to the stored path only once, since a second pass would give "C:\WORK33\".
std::string node_work_directory(const std::string& stored, int node) {
  std::string dir = stored;
  // Drops the last character whatever it is, so the stored path must end in a backslash. An empty
  // path skips this and gives just "3\" for node 3.
  if (!dir.empty()) dir.pop_back();
  dir += std::to_string(node) + "\\";
  // Keeps the result within what the work directory field of the settings can hold.
  if (dir.size() > NetSettings::kWorkDirectoryMax)
    dir.resize(NetSettings::kWorkDirectoryMax);
  return dir;
}

}  // namespace kelvarn
