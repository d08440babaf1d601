// The network roster NETWORK.LST: the nodes of the whole network that called
// somewhere lately, as 90-byte RosterEntry records with no header. A calling
// node's roster is merged into the hub's, the caller's own entry is added or
// refreshed, entries older than 14 days are purged, and the hub's roster goes
// back to the node in its answer packet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "support/byte_record.h"
#include "support/record_file.h"

namespace kelvarn {

// One roster record, identified by (hub code, node code). An empty node code
// marks a free record, which later additions reuse; the file never shrinks.
class RosterEntry : public ByteRecord<90> {
 public:
  std::string hub_code() const;  // counted, up to 8
  void set_hub_code(std::string_view code);
  std::string node_code() const;  // counted, up to 8
  void set_node_code(std::string_view code);
  std::string tag_line() const;  // counted, up to 60
  void set_tag_line(std::string_view tag_line);
  std::string last_call() const;  // counted YYMMDD, up to 6
  void set_last_call(std::string_view date);
  char regional_hub() const;
  void set_regional_hub(char hub);
  char roster_mark() const;
  void set_roster_mark(char mark);
  void set_filler();  // two spaces

  bool free() const { return node_code().empty(); }
  // Empties both codes (their length bytes only); tag line and date stay.
  void clear_codes();
};

// Run state of the roster, read by the packing of the answer packet.
struct RosterState {
  std::string directory;  // parameter 5 ending in a backslash, or "" (current)
  std::string file_name;  // directory + "NETWORK.LST"
};

RosterState& roster_state();
void reset_roster_state();

// The day 14 days before today, YYMMDD with the year modulo 100. Roster dates
// compare as texts, byte for byte, so within one century they are chronological.
std::string roster_purge_date();

// The last-call dates a roster keeps: from the purge date to today. A date
// after today is as stale as an old one (a roster must not carry an entry
// for ever). While the purge date still lies in the old century, only dates
// before it are stale: a text comparison cannot tell the future there.
struct RosterWindow {
  std::string purge_date;
  std::string today;
  bool stale(std::string_view date) const;
};
RosterWindow roster_window();  // from the clock

// How many new entries one call may add to the hub's roster: the setting
// KELVARN_ROSTER_NEW, else 1,000.
std::size_t roster_new_entry_bound();

// Merges entries into an open roster. The roster is read once: the first
// record of each key and the free records are kept in memory, so a node's
// roster of any size merges in one pass over each file.
class RosterMerge {
 public:
  RosterMerge(RecordFile& roster, RosterWindow window,
              std::size_t new_entry_bound = SIZE_MAX);

  // Refreshes the first record of `entry`'s key, or adds the entry in the
  // first free record (else at the end). Stale entries are not merged; one
  // dated exactly on the purge date refreshes but is not added. A free entry
  // (no node code) is not merged. Once the bound of new entries is reached, a
  // further new entry is refused (counted) unless `bounded` is false.
  void add(const RosterEntry& entry, bool bounded = true);

  std::size_t refused() const { return refused_; }

 private:
  static std::string key(const RosterEntry& entry);

  RecordFile& roster_;
  RosterWindow window_;
  std::size_t room_;  // new entries still allowed
  std::size_t refused_ = 0;
  std::unordered_map<std::string, std::uint32_t> first_record_;
  std::set<std::uint32_t> free_records_;
};

// Frees every record of the open roster that is stale.
void purge_roster(RecordFile& roster, const RosterWindow& window);

// Merges the node's NETWORK.LST from the work directory and the
// caller's own entry (dated today) into the hub's roster, then purges it.
void merge_roster();

}  // namespace kelvarn
