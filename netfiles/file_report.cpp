#include "netfiles/file_report.h"

#include <string>

#include "runtime/caller_log.h"
#include "runtime/clock_text.h"
#include "support/dos_file.h"

namespace kelvarn {

void report_file_trouble(std::string_view event, std::string_view name, int dos_error) {
  if (dos_error != 0) dos_error_line(dos_error);
  log_line(date_text() + " " + time_text() + " " + std::string(event) + " " +
               std::string(name),
           false);
}

}  // namespace kelvarn
