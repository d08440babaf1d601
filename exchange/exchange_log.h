// Caller-log entries of the exchange: the date text, a blank, the time text,
// then the event (which carries its own leading blank where the entry has one).
#pragma once

#include <string_view>

namespace kelvarn {

void log_event(std::string_view event);

}  // namespace kelvarn
