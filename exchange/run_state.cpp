/*
 * Returns the process to its starting state by calling the reset of one module after another. Each
 * module owns its state and its reset; this code only gathers them.
 */
#include "exchange/run_state.h"

#include "devices/serial_link.h"
#include "exchange/file_distribution.h"
#include "exchange/identify.h"
#include "exchange/roster.h"
#include "exchange/run_claims.h"
#include "exchange/transfers.h"
#include "msgbase/base_lock.h"
#include "msgbase/cutoff_date.h"
#include "msgbase/origin_block.h"
#include "msgbase/user_hash_list.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "platform/clock.h"
#include "platform/fault.h"
#include "platform/os.h"
#include "platform/stop_request.h"
#include "platform/update_guard.h"
#include "runtime/door_state.h"
#include "support/dos_file.h"
#include "support/record_file.h"

namespace kelvarn {

// A module that keeps state between calls needs its reset reached from here, or a second exchange
// in the same process starts with the first one's values.
void reset_run_state() {
  reset_exchange_run();
  reset_registry_state();
  reset_node_user_list();
  reset_cutoff_state();
  reset_origin_state();
  reset_conference_table();
  reset_caller_state();
  reset_base_lock_state();
  reset_clock();
  reset_stop_request();
  reset_update_guard_pause();
  reset_run_claims();
  reset_door_state();
  reset_roster_state();
  reset_distribution_state();
  reset_transfer_state();
  reset_dos_file_state();
  com_reset();
  disarm_faults();
  os_restore_calls();
  // Comes last so that no record-file status left by the steps above reaches the next run.
  set_rec_status(false);
}

}  // namespace kelvarn
