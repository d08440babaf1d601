// CONF.NET: the hub's conferences that take part in the exchange, 70-byte
// ConferenceEntry records with no header, and the ConferenceTable that holds
// them for the run. Names are compared byte for byte, case and length included;
// two entries of one name are both acted on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/byte_record.h"

namespace kelvarn {

class ConferenceEntry : public ByteRecord<70> {
 public:
  std::string name() const;  // counted, up to 8; also the conference message file's name
  void set_name(std::string_view name);
  std::string base_path() const;  // counted, up to 46; the index is base path + ".NDX"
  void set_base_path(std::string_view path);
  char exchange_flag() const;  // 'Y': exchanged with nodes
  void set_exchange_flag(char flag);
  char origin_flag() const;  // 'N': exported messages get the hub's origin block
  void set_origin_flag(char flag);

  bool exchanged() const { return exchange_flag() == 'Y'; }
  bool wants_origin() const { return origin_flag() == 'N'; }
};

class ConferenceTable {
 public:
  // CONF.NET is read up to this many records: a node record has room for no more.
  static constexpr std::size_t kMaxEntries = 255;

  std::size_t count() const { return entries_.size(); }
  // Entry j, 1 <= j <= count().
  const ConferenceEntry& entry(std::size_t j) const { return entries_[j - 1]; }
  void clear() { entries_.clear(); }
  void append(const ConferenceEntry& entry) { entries_.push_back(entry); }

  // The numbers j of every entry named exactly `name`, in table order.
  std::vector<std::size_t> find(std::string_view name) const;

 private:
  std::vector<ConferenceEntry> entries_;
};

// The run's table, loaded during preparation and again after packing.
ConferenceTable& conference_table();
void reset_conference_table();

// Reads network directory + "CONF.NET" into `table` (waiting first while another
// program holds the file). False when the file does not exist. A file that
// exists but cannot be opened is reported (DOS error line, caller-log line) and
// gives an empty table. Records past the 255th are left out with a line on the
// local console and in the caller log.
bool read_conference_table(std::string_view network_directory, ConferenceTable& table);

}  // namespace kelvarn
