// The exchange driver: one run of the door is one mail exchange with the calling
// node, phase by phase, every end leaving through terminate_exchange.
#pragma once

#include <string>

namespace kelvarn {

class NetSettings;

// "Kel" 0x04 "varn v4.6": the byte 4 is part of the name as shown and logged.
inline constexpr char kDisplayName[] =
    "Kel\x04"
    "varn v4.6";

// Runs the whole exchange from door_open to the close-down; never returns.
[[noreturn]] void run_exchange(int argc, char** argv);

// Greeting, GLOBAL.NET, closed window, local refusal, "Opened." log line and
// the event guard; returns only when the run may go on.
void opening_checks();

// Carrier check, work directory emptied, origin block, conference table.
void prepare_exchange();

// Ends the run at once when a remote caller's carrier is gone, or when a stop
// was requested (platform/stop_request.h).
void check_carrier();

// "Terminating Door...", work directory emptied, "Closed." logged, door_close.
[[noreturn]] void terminate_exchange();

// Whether the daily closed window of `settings` is in force at hour:minute.
// Both ends of the window are open: the door runs at exactly its start and end.
bool door_closed_at(const NetSettings& settings, int hour, int minute);

// "Kelvarn Unavailable Between 2:05 and 4:00" for the window of `settings`.
std::string closed_window_line(const NetSettings& settings);

}  // namespace kelvarn
