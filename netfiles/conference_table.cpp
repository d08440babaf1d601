/*
 * Gives access to the fields of a conference record and loads the run's table from CONF.NET.
 * Records are kept as raw bytes and decoded at each call, so a lookup by name builds the text of
 * every entry it passes. Entries are numbered from 1 in file order, and those numbers change their
 * meaning if the file has changed before a reload.
 */
#include "netfiles/conference_table.h"

#include "netfiles/file_report.h"
#include "netfiles/shared_file_wait.h"
#include "platform/local_sink.h"
#include "platform/process_state.h"
#include "runtime/caller_log.h"
#include "runtime/clock_text.h"
#include "support/dos_file.h"
#include "support/file_query.h"
#include "support/record_fields.h"
#include "support/record_file.h"

namespace kelvarn {

namespace {
// Each counted text takes one byte more than its maximum: the name fills bytes 0-8, and the path
// fills bytes 9-55, which puts the exchange flag at 56.
constexpr std::size_t kName = 0;
constexpr std::size_t kNameMax = 8;
constexpr std::size_t kBasePath = 9;
constexpr std::size_t kBasePathMax = 46;
constexpr std::size_t kExchangeFlag = 56;
constexpr std::size_t kOriginFlag = 64;
}  // namespace

std::string ConferenceEntry::name() const {
  return counted_text(bytes_.data(), kName, kNameMax);
}
void ConferenceEntry::set_name(std::string_view name) {
  set_counted_text(bytes_.data(), kName, kNameMax, name);
}
std::string ConferenceEntry::base_path() const {
  return counted_text(bytes_.data(), kBasePath, kBasePathMax);
}
void ConferenceEntry::set_base_path(std::string_view path) {
  set_counted_text(bytes_.data(), kBasePath, kBasePathMax, path);
}
char ConferenceEntry::exchange_flag() const {
  return static_cast<char>(bytes_[kExchangeFlag]);
}
void ConferenceEntry::set_exchange_flag(char flag) {
  bytes_[kExchangeFlag] = static_cast<std::uint8_t>(flag);
}
char ConferenceEntry::origin_flag() const {
  return static_cast<char>(bytes_[kOriginFlag]);
}
void ConferenceEntry::set_origin_flag(char flag) {
  bytes_[kOriginFlag] = static_cast<std::uint8_t>(flag);
}

// Goes on after a match, because one name may stand in several entries: if entries 2 and 5 share
// it, the answer is 2, 5. An unknown name gives an empty list.
std::vector<std::size_t> ConferenceTable::find(std::string_view name) const {
  std::vector<std::size_t> found;
  for (std::size_t j = 1; j <= count(); ++j)
    if (entry(j).name() == name) found.push_back(j);
  return found;
}

ConferenceTable& conference_table() {
  static ConferenceTable table;
  return table;
}

void reset_conference_table() {
  conference_table().clear();
}
KELVARN_PROCESS_STATE(conference_table, reset_conference_table);

bool read_conference_table(std::string_view network_directory, ConferenceTable& table) {
  // A second load replaces the table instead of adding to it, and a missing file leaves it empty.
  table.clear();
  const std::string name = std::string(network_directory) + "CONF.NET";
  if (!file_exists(name)) return false;
  wait_for_shared_file(name);
  RecordFile file;
  rec_open(file, name, ConferenceTable::kMaxEntries, ConferenceEntry::kSize);
  if (rec_status()) {
    report_file_trouble("Unable to Open", name, dos_file_state().last_error);
    return true;  // present but unusable: no conference is carried
  }
  ConferenceEntry entry;
  while (!rec_at_end(file)) {
    // Tested while a record is still unread, so a file of exactly 255 records ends without the
    // note and a 256th brings it once. The break still reaches the close below.
    if (table.count() == ConferenceTable::kMaxEntries) {
      const std::string note = "CONF.NET: Conferences Past 255 Ignored";
      local_write(note + "\r\n");
      log_line(date_text() + " " + time_text() + " " + note, false);
      break;
    }
    rec_read(file, entry.bytes().data());
    // The table stores a copy, so the same entry can take the next record.
    table.append(entry);
  }
  rec_close(file);
  return true;
}

}  // namespace kelvarn
