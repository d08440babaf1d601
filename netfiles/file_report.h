// Reports a file the exchange cannot use, so that the sysop learns of it both
// on the local console and in the caller log.
#pragma once

#include <string_view>

namespace kelvarn {

// With a DOS error code other than 0, the DOS error line for the file last
// named to the DOS services; then the caller-log entry date, time, `event`,
// " ", `name` (for example "Unable to Open C:\NET\GENERAL.NDX").
void report_file_trouble(std::string_view event, std::string_view name, int dos_error);

// The caller-log entry date, time, `text`, over further entries when it is
// longer than one holds (log_wrapped).
void log_reason(std::string_view text);

// A file or directory the run cannot go on without is missing: when its drive
// leads nowhere, a local line says why; the caller-log entry is "Unable to
// Find NAME", with that reason after it.
void report_missing(std::string_view name);

}  // namespace kelvarn
