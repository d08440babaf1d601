// Reports a file the exchange cannot use, so that the sysop learns of it both
// on the local console and in the caller log.
#pragma once

#include <string_view>

namespace kelvarn {

// With a DOS error code other than 0, the DOS error line for the file last
// named to the DOS services; then the caller-log entry date, time, `event`,
// " ", `name` (for example "Unable to Open C:\NET\GENERAL.NDX").
void report_file_trouble(std::string_view event, std::string_view name, int dos_error);

}  // namespace kelvarn
