/*
 * Runs ZMODEM transfers over the caller's line and turns their outcome into an exit code. Both
 * directions check their DOS names first, then open a CallerLine, hand it to the zmodem functions
 * with shared options, and pass the result to report(). Receiving adds a size limit and the
 * callbacks of a process-wide watcher.
 */
#include "exchange/zmodem_transfer.h"

#include <cstdlib>

#include "devices/serial_link.h"
#include "exchange/exchange_log.h"
#include "netfiles/exchange_run.h"
#include "netfiles/file_report.h"
#include "platform/dos_path.h"
#include "platform/local_sink.h"
#include "platform/os.h"
#include "platform/process_state.h"
#include "zmodem/caller_line.h"
#include "zmodem/zmodem.h"

namespace kelvarn {

namespace {

constexpr std::uint64_t kDefaultUploadLimit = 256ull << 20;

// At a millisecond or less the byte count itself is returned, which avoids dividing by zero: 5,000
// bytes in 2 seconds give 2,500, in 0 seconds 5,000.
std::uint64_t rate(std::uint64_t bytes, double seconds) {
  return seconds > 0.001 ? static_cast<std::uint64_t>(bytes / seconds) : bytes;
}

// "DEMO.OUT  123456 bytes  3012 bytes/s", redrawn in place.
void show_progress(const zmodem::Progress& p) {
  std::string line = "\r" + p.name + "  " + std::to_string(p.bytes);
  if (p.size != 0) line += "/" + std::to_string(p.size);
  line += " bytes  " + std::to_string(rate(p.bytes, p.seconds)) + " bytes/s";
  // The blanks cover what a longer previous line left behind, up to three characters.
  line += p.done ? "\r\n" : "   ";
  local_write(line);
}

zmodem::Options door_options() {
  zmodem::Options options;
  options.progress = show_progress;
  return options;
}

int report(const zmodem::Result& result, const char* verb) {
  for (const auto& file : result.files) {
    // Files that came through whole are logged even when the transfer as a whole failed.
    if (!file.complete) continue;
    log_event(" " + std::string(verb) + " " + file.name + " " +
              std::to_string(file.bytes) + " bytes " +
              std::to_string(rate(file.bytes, file.seconds)) + " cps");
  }
  if (result.ok) return 0;
  // The caller log is the unattended hub's only record of why.
  std::string why = "ZMODEM: " + result.error;
  local_write(why + "\r\n");
  log_reason(why);
  return 1;
}

bool host_is(const HostName& host, mode_t kind) {
  struct stat st;
  return host.error == 0 && !host.device && os::stat(host.path.c_str(), &st) == 0 &&
         (st.st_mode & S_IFMT) == kind;
}

int refuse(std::string_view why) {
  local_write("ZMODEM: " + std::string(why) + "\r\n");
  return 1;
}

}  // namespace

std::uint64_t upload_limit() {
  const std::int32_t limit = exchange_run().settings.incoming_packet_limit();
  // Widened before multiplying, since a limit of 3,000,000 gives 3,000,000,000, too large for 32
  // signed bits.
  if (limit > 0) return static_cast<std::uint64_t>(limit) * 1000;
  const char* setting = std::getenv("KELVARN_UPLOAD_LIMIT");
  if (setting != nullptr && *setting != '\0') {
    char* end = nullptr;
    unsigned long long value = std::strtoull(setting, &end, 10);
    // The number must reach the end of the text and be above 0, so "10M" and "0" both fall back to
    // the default.
    if (*end == '\0' && value > 0) return value;
    local_write(std::string("KELVARN_UPLOAD_LIMIT=") + setting +
                " is not a number of bytes; the default holds\r\n");
  }
  return kDefaultUploadLimit;
}

namespace {

ReceiveWatcher& receive_watcher() {
  static ReceiveWatcher watcher;
  return watcher;
}

void reset_receive_watcher() {
  receive_watcher() = {};
}
KELVARN_PROCESS_STATE(receive_watcher, reset_receive_watcher);

}  // namespace

void set_receive_watcher(ReceiveWatcher watcher) {
  receive_watcher() = std::move(watcher);
}

int zmodem_receive(std::string_view directory) {
  if (!host_is(host_name(directory), S_IFDIR))
    return refuse("no directory " + std::string(directory));
  zmodem::Options options = door_options();
  options.max_file_size = upload_limit();
  // The watcher is read here, once per call, so it has to be set before the transfer starts.
  options.file_started = receive_watcher().started;
  options.file_written = receive_watcher().written;
  CallerLine line;
  return report(zmodem::receive_files(line, directory, options), "Received");
}

int zmodem_send(const std::vector<std::string>& files) {
  if (files.empty()) return refuse("no file to send");
  std::vector<zmodem::SendItem> items;
  for (const auto& file : files) {
    // Every file is checked before the line is opened, so one missing name means that none is
    // sent.
    if (!host_is(host_name(file), S_IFREG)) return refuse("no file " + file);
    size_t cut = file.find_last_of("\\/:");
    items.push_back({file, cut == std::string::npos ? file : file.substr(cut + 1)});
  }
  CallerLine line;
  return report(zmodem::send_files(line, items, door_options()), "Sent");
}

}  // namespace kelvarn
