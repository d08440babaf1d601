// The caller's time: minutes used since logon, minutes left (written into
// PCBOARD.SYS each time), the host's timed event, and the time credit. Times
// of day are minutes 0..1439 that wrap at midnight.
#pragma once

#include <cstdint>

namespace kelvarn {

inline constexpr std::int16_t kNoEvent = 9999;

std::int16_t minutes_used();
std::int16_t minutes_left();
// Minutes until the caller must be off for the event; 9999 without one.
std::int16_t minutes_to_event();
// Cuts the time limit to the event unless it slides. Form 1: whether the
// event falls within the caller's time; form 0: whether its time has come.
bool event_limit_check(int form);
// Disconnects a caller whose time is spent (mode letters '-' and 'N' only).
void time_limit_check();

// "(7 used, 12 left) " in colour; the used part only with_used.
void show_time_left(bool with_used);
// "Warning: Automatic disconnect in (N) minute(s)!"
void disconnect_warning(std::int16_t minutes);

// Settles the time credit earned since the last checkpoint.
void credit_checkpoint();
void add_credit_seconds(std::int32_t seconds);
// Puts the rate entry ('0'..'[') in force.
void select_credit_rate(char entry);

}  // namespace kelvarn
