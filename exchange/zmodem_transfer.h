// ZMODEM transfers on the caller's line, carried out by lrzsz: `rz` and `sz`,
// or the programs named by KELVARN_RZ and KELVARN_SZ. The line is handed to the
// program as its standard input and output; what it writes on its standard
// error (its progress) is shown on the local console.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvarn {

// Receives every file the caller sends into `directory` (a DOS name). The
// receiver runs in restricted mode: it refuses names with a directory part and
// files that already exist, so it writes nothing outside an emptied directory.
// Result, as an exit code: 0 after a complete transfer.
int zmodem_receive(std::string_view directory);

// Sends the files (DOS names) to the caller. 0 after a complete transfer.
int zmodem_send(const std::vector<std::string>& files);

}  // namespace kelvarn
