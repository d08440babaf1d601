// The wait before a shared network file (CONF.NET, BBS.NET) is opened: another
// door process may hold it. The exchange driver installs its probe, which shows
// "...File Locked...Retrying....", pauses and answers true while the file is
// held (and ends the run when the caller is gone); until then there is no wait.
#pragma once

#include <functional>
#include <string_view>

namespace kelvarn {

// Answers true while the file is held; it does its own pausing.
using SharedFileProbe = std::function<bool(std::string_view name)>;

// Repeats the probe until it answers false.
void wait_for_shared_file(std::string_view name);

// An empty function restores the default (no wait).
void set_shared_file_probe(SharedFileProbe probe);
void reset_shared_file_wait();

}  // namespace kelvarn
