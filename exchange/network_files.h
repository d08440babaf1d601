// The hub's network files read at the start of a run, each ending the run with
// a line for the caller when it is missing.
#pragma once

namespace kelvarn {

// Sets the network directory from parameter 3, reads GLOBAL.NET (ending the run
// with "Unable to Find ..." when it is missing), gives each node of a
// multi-node host its own work directory and fills the sysop name buffer.
void load_net_settings();

// read_conference_table into the run's table from the run's network directory;
// a missing CONF.NET shows "Unable to Find " + its name and ends the run.
void load_conference_table();

}  // namespace kelvarn
