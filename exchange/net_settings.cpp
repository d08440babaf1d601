/*
 * Reads and writes the fields of the GLOBAL.NET settings record, which is kept as raw bytes, and
 * owns the one ExchangeRun that the door's phases share. Getters decode from the bytes at each
 * call and setters write to the same offsets, so there is no second copy to keep in step.
 * load_net_settings fills the record and then adapts it to the node in memory; getters called
 * before it see only what the bytes held until then.
 */
#include "exchange/net_settings.h"

#include "exchange/exchange_driver.h"
#include "exchange/work_directory.h"
#include "netfiles/shared_file_wait.h"
#include "platform/local_sink.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "support/file_query.h"
#include "support/record_fields.h"
#include "support/record_file.h"

namespace kelvarn {

namespace {

// Byte offsets into the stored record, counted from 0. They are the file's layout, so changing one
// misreads every existing GLOBAL.NET.
constexpr std::size_t kSysopNameAt = 0;
constexpr std::size_t kHubCodeAt = 26;
constexpr std::size_t kWorkDirectoryAt = 61;
constexpr std::size_t kFileSendDirectoryAt = 87;
// From here on the fields adjoin: a flag of 1 byte (166 + 1 = 167), an int16 (169), a flag (170),
// an int32 (174), then four int16 values up to the tag line at 182.
constexpr std::size_t kVerificationAt = 166;
constexpr std::size_t kImportAgeAt = 167;
constexpr std::size_t kIncomingFilesAt = 169;
constexpr std::size_t kPacketLimitAt = 170;
constexpr std::size_t kClosedFromHourAt = 174;
constexpr std::size_t kClosedFromMinuteAt = 176;
constexpr std::size_t kClosedUntilHourAt = 178;
constexpr std::size_t kClosedUntilMinuteAt = 180;
constexpr std::size_t kTagLineAt = 182;

// Applied before ensure_backslash runs; the finished path is not cut again.
constexpr std::size_t kNetworkDirectoryMax = 40;

ExchangeRun run;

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
void NetSettings::set_work_directory(const std::string& dir) {
  set_counted_text(bytes_.data(), kWorkDirectoryAt, NetSettings::kWorkDirectoryMax, dir);
}
std::string NetSettings::file_send_directory() const {
  return counted_text(bytes_.data(), kFileSendDirectoryAt, kSendDirectoryMax);
}
// The byte is returned as stored. verify_caller compares it with 'Y', so a lower-case 'y' or a
// blank leaves the registry check off.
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

ExchangeRun& exchange_run() {
  return run;
}
// Assigns into the same object, so references taken from exchange_run() stay valid and see the
// fresh values.
void reset_exchange_run() {
  run = ExchangeRun{};
}

std::string node_work_directory(const std::string& stored, int node) {
  std::string dir = stored;
  if (!dir.empty()) dir.pop_back();
  dir += std::to_string(node) + "\\";
  if (dir.size() > NetSettings::kWorkDirectoryMax)
    dir.resize(NetSettings::kWorkDirectoryMax);
  return dir;
}

void load_net_settings() {
  const DoorState& door = door_state();
  run.network_directory = door.params.size() >= 3 ? door.params[2] : std::string();
  if (run.network_directory.size() > kNetworkDirectoryMax) {
    run.network_directory.resize(kNetworkDirectoryMax);
  }
  ensure_backslash(run.network_directory);

  const std::string name = run.network_directory + "GLOBAL.NET";
  if (!file_exists(name)) {
    newline();
    display_line("Unable to Find " + name);
    terminate_exchange();
  }
  wait_for_shared_file(name);
  RecordFile file;
  // Cleared first, so that a failure left by earlier file work is not taken for a failed open.
  set_rec_status(false);
  rec_open(file, name, 1, NetSettings::kSize);
  if (!rec_status()) rec_read(file, run.settings.bytes().data());
  // Saved before rec_close, which may change the status.
  const bool read_failed = rec_status();
  rec_close(file);
  if (read_failed) {
    // Without the record there is no work directory: no phase may run.
    local_write("Unable to read " + name + ": not one " +
                std::to_string(NetSettings::kSize) + "-byte record\r\n");
    terminate_exchange();
  }
  run.settings_loaded = true;

  if (door.board.network_node) {
    // Must follow the read, which would overwrite it. Only the bytes in memory change, so each
    // node starts again from the directory stored in the file.
    run.settings.set_work_directory(
        node_work_directory(run.settings.work_directory(), door.pcboard.node_number()));
  }
  // The buffer keeps its full width: the name replaces as many blanks as it has characters, and
  // the rest stay blank behind it.
  run.sysop_name_buffer = std::string(NetSettings::kSysopNameMax, ' ');
  run.sysop_name_buffer.replace(0, run.settings.sysop_name().size(),
                                run.settings.sysop_name());
}

}  // namespace kelvarn
