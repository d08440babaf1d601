// The DSZ commands' ZMODEM transfers, run by the door itself on the caller's
// line (zmodem/zmodem.h); the line is never handed to another program.
//
// The local screen shows one updating progress line per file (name, bytes,
// rate); the caller log gets each file's bytes and rate, or why the transfer
// failed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zmodem/zmodem.h"

namespace kelvarn {

// The bound on one received file: the node's incoming packet limit when the
// run has one, else KELVARN_UPLOAD_LIMIT (bytes; default 256 MiB).
std::uint64_t upload_limit();

// Receives every file the caller sends into `directory` (a DOS name). A name is
// stored as its last path component when that is a plain DOS file name; an
// existing file is replaced; a file over upload_limit() ends the transfer.
// Result, as an exit code: 0 after a complete transfer.
int zmodem_receive(std::string_view directory);

// Told of each file zmodem_receive takes in: its stored name and offered size
// once it is asked for, before any of its data is taken in (started), then
// how much of it is on the disk after each write and how it ended (written,
// as zmodem::Options::file_written). Either may be empty; a watcher of two
// empty ones is the reset.
struct ReceiveWatcher {
  std::function<void(const std::string& name, std::uint64_t size)> started;
  std::function<void(std::uint64_t on_disk, zmodem::FileState state)> written;
};
void set_receive_watcher(ReceiveWatcher watcher);

// Sends the files (DOS names) to the caller, each under its own name without
// the directory. 0 after a complete transfer.
int zmodem_send(const std::vector<std::string>& files);

}  // namespace kelvarn
