/*
 * Owns the run, caller and transfer records and hands out references to them. A reset assigns a
 * fresh record to the same object, so references taken earlier stay valid and see the default
 * values.
 */
#include "netfiles/exchange_run.h"

#include "platform/process_state.h"

namespace kelvarn {

namespace {

ExchangeRun run;
CallerState caller;
TransferState transfers;

}  // namespace

ExchangeRun& exchange_run() {
  return run;
}
void reset_exchange_run() {
  run = ExchangeRun{};
}
KELVARN_PROCESS_STATE(exchange_run, reset_exchange_run);

CallerState& caller_state() {
  return caller;
}
void reset_caller_state() {
  caller = CallerState{};
}
KELVARN_PROCESS_STATE(caller, reset_caller_state);

TransferState& transfer_state() {
  return transfers;
}
void reset_transfer_state() {
  transfers = TransferState{};
}
KELVARN_PROCESS_STATE(transfers, reset_transfer_state);

}  // namespace kelvarn
