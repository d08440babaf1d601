/*
 * Reads and writes one node's record in place: each getter decodes its field from the record's
 * bytes on every call and each setter encodes straight back, so nothing is cached that could
 * disagree with the bytes. Texts go through the counted-text helpers with their field's limit,
 * numbers through the integer helpers, and flags are passed on as stored, with no check of their
 * value. The conference methods share one offset calculation, and freeing an entry is built on the
 * same setters.
 */
#include "netfiles/node_record.h"

#include <algorithm>

#include "support/record_fields.h"

namespace kelvarn {

namespace {
constexpr std::size_t kCode = 0;
constexpr std::size_t kCodeMax = 8;
constexpr std::size_t kSysop = 9;
constexpr std::size_t kSysopMax = 25;
// A counted text takes one count byte plus its maximum, which fixes where the next field starts: 9
// + 1 + 25 = 35 here, and 35 + 1 + 60 = 96 for the regional hub.
constexpr std::size_t kTagLine = 35;
constexpr std::size_t kTagLineMax = 60;
constexpr std::size_t kRegionalHub = 96;
constexpr std::size_t kNodeListFlag = 97;
constexpr std::size_t kRosterMark = 98;
constexpr std::size_t kExportAgeLimit = 99;
constexpr std::size_t kAcceptsFiles = 101;
constexpr std::size_t kPacketLimit = 102;
// Deliberately the same offset as the node list flag: count byte 97 and characters 98 to 105 cover
// all the option fields, ending just before the conference table.
constexpr std::size_t kLastSent = 97;
constexpr std::size_t kLastSentMax = 8;
constexpr std::size_t kConferenceTable = 106;
constexpr std::size_t kConferenceEntry = 13;
constexpr std::size_t kConferenceNameMax = 8;
constexpr std::size_t kConferencePointer = 9;  // within an entry

constexpr std::size_t entry_at(std::size_t i) {
  // Entries count from 1 and i is not checked here. Entry 2 starts at 106 + 13 = 119; entry 255
  // starts at 3408 and ends at 3420, the record's last byte.
  return kConferenceTable + kConferenceEntry * (i - 1);
}
}  // namespace

std::string NodeRecord::bbs_code() const {
  return counted_text(bytes_.data(), kCode, kCodeMax);
}
void NodeRecord::set_bbs_code(std::string_view code) {
  set_counted_text(bytes_.data(), kCode, kCodeMax, code);
}
std::string NodeRecord::sysop() const {
  return counted_text(bytes_.data(), kSysop, kSysopMax);
}
void NodeRecord::set_sysop(std::string_view sysop) {
  set_counted_text(bytes_.data(), kSysop, kSysopMax, sysop);
}
std::string NodeRecord::tag_line() const {
  return counted_text(bytes_.data(), kTagLine, kTagLineMax);
}
void NodeRecord::set_tag_line(std::string_view tag_line) {
  set_counted_text(bytes_.data(), kTagLine, kTagLineMax, tag_line);
}
char NodeRecord::regional_hub() const {
  return static_cast<char>(bytes_[kRegionalHub]);
}
void NodeRecord::set_regional_hub(char hub) {
  bytes_[kRegionalHub] = static_cast<std::uint8_t>(hub);
}

char NodeRecord::node_list_flag() const {
  return static_cast<char>(bytes_[kNodeListFlag]);
}
void NodeRecord::set_node_list_flag(char flag) {
  bytes_[kNodeListFlag] = static_cast<std::uint8_t>(flag);
}
char NodeRecord::roster_mark() const {
  return static_cast<char>(bytes_[kRosterMark]);
}
void NodeRecord::set_roster_mark(char mark) {
  bytes_[kRosterMark] = static_cast<std::uint8_t>(mark);
}
std::int16_t NodeRecord::export_age_limit() const {
  return field_int16(bytes_.data(), kExportAgeLimit);
}
void NodeRecord::set_export_age_limit(std::int16_t days) {
  set_field_int16(bytes_.data(), kExportAgeLimit, days);
}
char NodeRecord::accepts_files_flag() const {
  return static_cast<char>(bytes_[kAcceptsFiles]);
}
void NodeRecord::set_accepts_files_flag(char flag) {
  bytes_[kAcceptsFiles] = static_cast<std::uint8_t>(flag);
}
std::int32_t NodeRecord::outgoing_packet_limit() const {
  return field_int32(bytes_.data(), kPacketLimit);
}
void NodeRecord::set_outgoing_packet_limit(std::int32_t limit) {
  set_field_int32(bytes_.data(), kPacketLimit, limit);
}

std::string NodeRecord::last_sent() const {
  return counted_text(bytes_.data(), kLastSent, kLastSentMax);
}
// Overwrites every option of the record, so it must not be used on one whose options are still
// needed.
void NodeRecord::set_last_sent(std::string_view date) {
  set_counted_text(bytes_.data(), kLastSent, kLastSentMax, date);
}

std::string NodeRecord::conference_name(std::size_t i) const {
  return counted_text(bytes_.data(), entry_at(i), kConferenceNameMax);
}
void NodeRecord::set_conference_name(std::size_t i, std::string_view name) {
  set_counted_text(bytes_.data(), entry_at(i), kConferenceNameMax, name);
}
MbfSingle NodeRecord::conference_pointer(std::size_t i) const {
  return mbf_at(&bytes_[entry_at(i) + kConferencePointer]);
}
// The pointer's four bytes fill offsets 9 to 12 of the entry, right up to the next entry's count
// byte.
void NodeRecord::set_conference_pointer(std::size_t i, const MbfSingle& pointer) {
  std::copy(pointer.begin(), pointer.end(), &bytes_[entry_at(i) + kConferencePointer]);
}
// An empty name is not free: only the full 8 spaces compare equal.
bool NodeRecord::conference_free(std::size_t i) const {
  return conference_name(i) == kFreeName;
}
void NodeRecord::free_conference(std::size_t i) {
  set_conference_name(i, kFreeName);
  set_conference_pointer(i, MbfSingle{});
}

}  // namespace kelvarn
