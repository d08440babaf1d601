// The door's PKZIP: ZIP archives written with libzip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvarn {

// Adds files to the ZIP archive `archive` (a DOS name), creating it when it does
// not exist. Each source is a DOS file name or a DOS wildcard pattern; every
// file it names is stored deflated under its upper-case DOS name, without a
// directory, replacing a member of that name (in any case). The archive is
// replaced as a whole when it is written, so a failure leaves it as it was.
// Result, as an exit code: 0 when every source gave a file and the archive was
// written; 1 otherwise, with a line on the local console for each problem.
int zip_add(std::string_view archive, const std::vector<std::string>& sources);

}  // namespace kelvarn
