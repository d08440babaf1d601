#include "exchange/run_claims.h"

#include <cstdint>
#include <string>

#include "exchange/exchange_driver.h"
#include "exchange/exchange_log.h"
#include "exchange/file_locked.h"
#include "exchange/identify.h"
#include "netfiles/exchange_run.h"
#include "platform/dos_error.h"
#include "platform/local_sink.h"
#include "platform/process_state.h"
#include "platform/run_claim.h"
#include "runtime/display.h"

namespace kelvarn {

namespace {

struct RunClaims {
  RunClaim work_directory;
  RunClaim node;
  bool work_directory_claimed = false;  // held, or not to be held on this system
};

RunClaims& claims() {
  static RunClaims state;
  return state;
}

// A node's key among the claims on GLOBAL.NET: its code, seven bits a
// character (codes are ASCII), so that no two codes share one.
std::int64_t node_key(const std::string& code) {
  std::int64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::uint8_t c = i < code.size() ? std::uint8_t(code[i]) & 0x7f : 0;
    key = (key << 7) | c;
  }
  return kFirstClaimKey + key;
}

}  // namespace

void claim_work_directory() {
  const ExchangeRun& run = exchange_run();
  if (!run.settings_loaded) return;
  const std::string dir = run.settings.work_directory();
  while (claims().work_directory.take_directory(dir) == kDosSharingViolation) {
    locked_file_pause();
  }
  claims().work_directory_claimed = true;
}

bool work_directory_claimed() {
  return claims().work_directory_claimed;
}

void claim_calling_node() {
  const std::string& code = caller_code();
  const std::string settings = exchange_run().network_directory + "GLOBAL.NET";
  const int result = claims().node.take_key(settings, node_key(code));
  if (result == 0) return;
  if (result != kDosSharingViolation) {
    // Without the claim the run goes on as every run did before.
    local_write("Cannot hold node " + code + " against other lines (DOS error " +
                std::to_string(result) + " on " + settings + ")\r\n");
    return;
  }
  newline();
  display_line("Node " + code + " Is in an Exchange on Another Line.");
  log_event(" " + code + " Refused: Exchange on Another Line");
  terminate_exchange();
}

void reset_run_claims() {
  claims().work_directory.release();
  claims().node.release();
  claims().work_directory_claimed = false;
}
KELVARN_PROCESS_STATE(run_claims, reset_run_claims);

}  // namespace kelvarn
