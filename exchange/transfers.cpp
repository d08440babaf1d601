#include "exchange/transfers.h"

#include "exchange/exchange_driver.h"
#include "exchange/exchange_log.h"
#include "exchange/file_distribution.h"
#include "exchange/held_mail.h"
#include "exchange/identify.h"
#include "exchange/run_command.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "runtime/display.h"
#include "runtime/door_state.h"
#include "support/file_query.h"

namespace kelvarn {

namespace {

std::string work_directory() {
  return exchange_run().settings.work_directory();
}

std::string packet_name(const char* extension) {
  return work_directory() + caller_code() + extension;
}

// "DSZ port P " as the transfer command lines begin.
std::string dsz_prefix() {
  return std::string("DSZ port ") + door_state().pcboard.comm_port() + " ";
}

}  // namespace

bool packet_over_limit(std::uint64_t size, std::int32_t limit) {
  // In 64 bits: a limit above 2,147,483 must not wrap into a negative bound.
  return limit > 0 && size > static_cast<std::uint64_t>(limit) * 1000;
}

void receive_packet() {
  check_carrier();
  display_line("Ready to Receive...");
  std::string dir = work_directory();
  if (!dir.empty()) dir.pop_back();
  if (run_command(dsz_prefix() + "pB4096 ha on " + "rz -y " + dir) != 0) {
    display_line("Error Receiving File...");
    terminate_exchange();
  }
  log_event(" Mail Received From Node.");
}

void unpack_control_files() {
  newline();
  const std::string& code = caller_code();
  run_command("pkunzip -o " + packet_name(".OUT") + " " + work_directory() + " " + code +
              ".INF" + " " + code + ".USR" + " " + "NETWORK.LST");
}

void send_packet() {
  check_carrier();
  exchange_run().transmission_flag = true;
  display_line("Ready to Send...");
  run_command(dsz_prefix() + "pB4096 ha slow sz" + " " + packet_name(".IN"));
  update_registry(exchange_run().network_directory, caller_code());
  strike_served_files();
  log_event(" Mail Sent to Node.");
}

void unpack_packet() {
  transfer_state().oversize = false;
  if (packet_over_limit(file_size(packet_name(".OUT")),
                        exchange_run().settings.incoming_packet_limit())) {
    transfer_state().oversize = true;
    return;
  }
  TransferState& state = transfer_state();
  state.unpack_incomplete =
      !unpack_for_import(packet_name(".OUT"), work_directory(), state.held);
}

}  // namespace kelvarn
