// The records of one exchange run that every module from the network files up
// reads: where the network files are, the settings read from GLOBAL.NET, who the
// caller is and what the transfers found. The exchange fills them phase by
// phase; the modules below it only read them. They include nothing above the
// network files, so message bases and tables can read them too.
#pragma once

#include <string>

#include "netfiles/net_settings.h"
#include "netfiles/packet_hold.h"

namespace kelvarn {

// Run-wide state of the exchange driver.
struct ExchangeRun {
  std::string network_directory;   // parameter 3, cut to 40, ending in a backslash
  NetSettings settings;            // work directory already adjusted per node
  bool settings_loaded = false;    // GLOBAL.NET was read in this run
  std::string sysop_name_buffer;   // exactly 25 characters, blank padded
  bool transmission_flag = false;  // set just before the answer packet is sent
};

ExchangeRun& exchange_run();
void reset_exchange_run();

// The identification's: the caller code, set once per run.
struct CallerState {
  std::string code;  // up to 8 DOS file-name characters, as the directory search gives it
};

CallerState& caller_state();
void reset_caller_state();

// The calling node's BBS code ("" before the caller is identified).
inline const std::string& caller_code() {
  return caller_state().code;
}

// The transfers'. The transmission flag is the driver's (ExchangeRun), since
// every command of the run looks at it.
struct TransferState {
  bool oversize = false;  // the node's packet exceeds the incoming limit: no import
  HeldPacket held;        // the node's packet in the hold, from its verification on
  bool unpack_incomplete = false;  // a readable member could not be unpacked
};

TransferState& transfer_state();
void reset_transfer_state();

}  // namespace kelvarn
