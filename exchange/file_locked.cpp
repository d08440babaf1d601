/*
 * Probes a shared file once per call and pauses when another handle holds it, leaving the loop to
 * the caller.
 */
#include "exchange/file_locked.h"

#include "devices/serial_link.h"
#include "exchange/exchange_driver.h"
#include "netfiles/exchange_run.h"
#include "platform/dos_error.h"
#include "platform/sharing.h"
#include "runtime/clock_text.h"
#include "runtime/display.h"

namespace kelvarn {

namespace {
constexpr int kRetryMs = 5000;

void end_without_carrier() {
  if (!com_carrier() && !exchange_run().transmission_flag) terminate_exchange();
}
}  // namespace

bool file_locked(std::string_view name) {
  // Comes before the probe, so a lost carrier ends the run here even when the file is free.
  end_without_carrier();
  if (share_probe(name) != kDosSharingViolation) return false;
  locked_file_pause();
  return true;
}

void locked_file_pause() {
  end_without_carrier();
  display_line("...File Locked...Retrying....");
  delay_ms(kRetryMs);
}

}  // namespace kelvarn
