// The age cut-off of an exchange: messages dated before a day some number of
// days back are left out. Dates are the header's "MM-DD-YY" and compare as
// texts, the two-digit year first, so across a turn of the century a newer
// message compares as older.
#pragma once

#include <string>
#include <string_view>

namespace kelvarn {

// The export's cut-off, set by the gathering step for the calling node.
struct CutoffState {
  std::string date;  // "MM-DD-YY"
  bool in_force = false;
};

CutoffState& cutoff_state();
void reset_cutoff_state();

// Today (from the clock) minus `days` days, as "MM-DD-YY".
std::string cutoff_date_for(int days);

// Sets the export's cut-off date to today minus `days` (> 0) days. Whether it
// is in force is the caller's to say.
void compute_cutoff_date(int days);

// True when the 8 date characters lie before `cutoff`; the cut-off day itself
// passes.
bool date_before(std::string_view date, std::string_view cutoff);

// date_before the export's cut-off date.
bool is_before_cutoff(std::string_view date);

}  // namespace kelvarn
