#include "netfiles/exchange_run.h"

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

CallerState& caller_state() {
  return caller;
}
void reset_caller_state() {
  caller = CallerState{};
}

TransferState& transfer_state() {
  return transfers;
}
void reset_transfer_state() {
  transfers = TransferState{};
}

}  // namespace kelvarn
