/*
 * Builds the trouble messages and passes them to the local console and the caller log, with date
 * and time in front of each log entry.
 */
#include "netfiles/file_report.h"

#include <string>

#include "platform/dos_path.h"
#include "platform/local_sink.h"
#include "runtime/caller_log.h"
#include "runtime/clock_text.h"
#include "support/dos_file.h"

namespace kelvarn {

void report_file_trouble(std::string_view event, std::string_view name, int dos_error) {
  // Callers pass 0 when the DOS services have already shown their error line.
  if (dos_error != 0) dos_error_line(dos_error);
  log_reason(std::string(event) + " " + std::string(name));
}

void log_reason(std::string_view text) {
  log_wrapped(date_text() + " " + time_text() + " ", text, false);
}

void report_missing(std::string_view name) {
  // An empty answer means the drive is not the cause, and the log entry then ends with the name.
  const std::string drive = drive_problem(name);
  if (!drive.empty()) local_write(std::string(name) + ": " + drive + "\r\n");
  log_reason("Unable to Find " + std::string(name) + (drive.empty() ? "" : ": " + drive));
}

}  // namespace kelvarn
