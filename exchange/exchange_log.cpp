/*
 * Joins date, time and event into one line and passes it to log_line.
 */
#include "exchange/exchange_log.h"

#include <string>

#include "runtime/caller_log.h"
#include "runtime/clock_text.h"

namespace kelvarn {

void log_event(std::string_view event) {
  log_line(date_text() + " " + time_text() + std::string(event), false);
}

}  // namespace kelvarn
