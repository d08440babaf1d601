// The network roster NETWORK.LST: the nodes of the whole network that called
// somewhere lately, as 90-byte RosterEntry records with no header. A calling
// node's roster is merged into the hub's, the caller's own entry is added or
// refreshed, entries older than 14 days are purged, and the hub's roster goes
// back to the node in its answer packet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/record_file.h"

namespace kelvarn {

// One roster record, identified by (hub code, node code). An empty node code
// marks a free record, which later additions reuse; the file never shrinks.
class RosterEntry {
 public:
  static constexpr std::size_t kSize = 90;

  std::array<std::uint8_t, kSize>& bytes() { return bytes_; }
  const std::array<std::uint8_t, kSize>& bytes() const { return bytes_; }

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

 private:
  std::array<std::uint8_t, kSize> bytes_{};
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

// Refreshes the record of `entry`'s key in the open roster, or adds the entry in
// the first free record (else at the end). Entries dated before `purge_date`
// are not merged; one dated exactly on it refreshes but is not added.
void merge_roster_entry(RecordFile& roster, const RosterEntry& entry,
                        std::string_view purge_date);

// Frees every record of the open roster dated before `purge_date`.
void purge_roster(RecordFile& roster, std::string_view purge_date);

// Phase 9: merges the node's NETWORK.LST from the work directory and the
// caller's own entry (dated today) into the hub's roster, then purges it.
void merge_roster();

}  // namespace kelvarn
