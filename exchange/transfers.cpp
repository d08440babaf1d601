#include "exchange/transfers.h"

#include <memory>

#include "exchange/arriving_unpack.h"
#include "exchange/exchange_driver.h"
#include "exchange/exchange_log.h"
#include "exchange/export_ahead.h"
#include "exchange/file_distribution.h"
#include "exchange/held_mail.h"
#include "exchange/identify.h"
#include "exchange/run_command.h"
#include "exchange/zip_library.h"
#include "exchange/zip_reader.h"
#include "exchange/zmodem_transfer.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "platform/background_work.h"
#include "platform/process_state.h"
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

// The node's packet unpacked on a thread of its own while the answer is sent:
// its members are written under temporary names, not DOS names, and put in
// place only at the unpack's turn after the send. What was inflated as the
// packet came in is taken from there.
struct UnpackBesideSend {
  StagedExtraction extraction;
  std::unique_ptr<ArrivingUnpack> arriving = take_arriving_unpack();
  BackgroundWork work;

  UnpackBesideSend()
      : extraction(packet_name(".OUT"), work_directory()), work([this] {
          std::unique_ptr<ArrivedMembers> arrived =
              arriving != nullptr ? arriving->finish() : nullptr;
          extraction.write(arrived.get());
        }) {}
  ~UnpackBesideSend() {
    extraction.stop();
    if (arriving != nullptr) arriving->stop();
    work.wait();
  }
};

std::unique_ptr<UnpackBesideSend>& unpack_beside_send() {
  static std::unique_ptr<UnpackBesideSend> unpack;
  return unpack;
}

bool received_over_limit() {
  return packet_over_limit(file_size(packet_name(".OUT")),
                           exchange_run().settings.incoming_packet_limit());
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
  // libzip loads while the packet comes in, after the export ahead has forked
  // and the arriving unpack's thread has started: a fork, or a new thread's
  // thread-local storage, waits for a library being loaded.
  set_receive_watcher({[](const std::string& name, std::uint64_t size) {
                         start_export_ahead(name, size);
                         start_arriving_unpack(name, size);
                         start_loading_zip_library();
                       },
                       arriving_file_written});
  const int received = run_command(dsz_prefix() + "pB4096 ha on " + "rz -y " + dir);
  set_receive_watcher({});
  if (received != 0) {
    display_line("Error Receiving File...");
    terminate_exchange();
  }
  end_export_ahead();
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
  TransferState& state = transfer_state();
  std::unique_ptr<UnpackBesideSend> unpack = std::move(unpack_beside_send());
  state.oversize = received_over_limit();
  if (state.oversize) return;
  if (unpack == nullptr) unpack = std::make_unique<UnpackBesideSend>();
  unpack->work.wait();
  ExtractReport report;
  unpack->extraction.place(&report);
  state.unpack_incomplete = !settle_unpacking(packet_name(".OUT"), state.held, report);
}

void start_unpacking_beside_send() {
  if (received_over_limit())
    stop_arriving_unpack();
  else
    unpack_beside_send() = std::make_unique<UnpackBesideSend>();
}

void stop_unpacking_beside_send() {
  unpack_beside_send().reset();
  stop_arriving_unpack();
}
KELVARN_PROCESS_STATE(unpack_beside_send, stop_unpacking_beside_send);

}  // namespace kelvarn
