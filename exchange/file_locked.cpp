#include "exchange/file_locked.h"

#include "devices/serial_link.h"
#include "exchange/exchange_driver.h"
#include "netfiles/exchange_run.h"
#include "platform/sharing.h"
#include "runtime/clock_text.h"
#include "runtime/display.h"

namespace kelvarn {

namespace {
constexpr int kRetryMs = 5000;
}

bool file_locked(std::string_view name) {
  if (!com_carrier() && !exchange_run().transmission_flag) terminate_exchange();
  if (share_probe(name) == 0) return false;
  display_line("...File Locked...Retrying....");
  delay_ms(kRetryMs);
  return true;
}

}  // namespace kelvarn
