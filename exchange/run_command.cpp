/*
 * Starts outside programs and ends the exchange when one cannot be started, showing the DOS error
 * and the command.
 */
#include "exchange/run_command.h"

#include <string>

#include "exchange/command_layer.h"
#include "exchange/exchange_driver.h"
#include "netfiles/exchange_run.h"
#include "runtime/display.h"

namespace kelvarn {

int run_command(std::string_view command_line) {
  CommandStatus status = interpret_command(command_line);
  // Before the transmission flag is set, a non-zero exit code is simply returned. Callers must
  // examine it themselves, as receive_packet does to report a failed reception.
  if (status.exit_code != 0 && exchange_run().transmission_flag) {
    display_line("Error in Transmission!");
    terminate_exchange();
  }
  if (status.dos_error != 0) {
    display_line("DOS Error " + std::to_string(status.dos_error) + " performing: ");
    display_line(command_line);
    terminate_exchange();
  }
  return status.exit_code;
}

void run_program(std::string_view program, std::string_view parameters) {
  // Only the start error is looked at; the program's own exit code is dropped.
  CommandStatus status = start_program(program, parameters);
  if (status.dos_error != 0) {
    display_line("DOS Error " + std::to_string(status.dos_error) + " Performing: ");
    display_line(std::string(program) + " " + std::string(parameters));
    terminate_exchange();
  }
}

}  // namespace kelvarn
