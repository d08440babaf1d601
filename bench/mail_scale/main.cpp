// The door's export of one conference and import of one conference file at
// 1,000, 10,000 and 100,000 messages, on real files in a temp dir, each beside
// a plain sequential read and write of the same bytes on the same disk in the
// same run (the physical limit). The import goes into the base the export read,
// so the base already holds as many messages as come in.
//   mail_scale [largest]   (default 100000; also a tenth and a hundredth of it)
//
// Each run of a phase is paired with a plain read and write of the same bytes
// taken right after it, from the same state of the page cache; the ratio is
// taken pair by pair. Per size and phase (eleven pairs; times are medians,
// memory the highest): messages per second, megabytes (10^6 bytes) of mail per
// second, the peak resident memory of the phase, and the ratios min / median /
// max; for the import also the time that deleting the node's file takes on its
// own, and the median ratio without it. Export reads the base and writes the
// conference message file; import reads the base (its fingerprints), reads the
// incoming file and writes the new messages at the end of the base. The first
// export of a base makes its catalog (base name + .KVX), once; it runs before
// the pairs and is not counted.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/generated_mail.h"
#include "msgbase/export.h"
#include "msgbase/import.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "platform/local_sink.h"
#include "platform/process_state.h"

namespace fs = std::filesystem;
using namespace kelvarn;

namespace {

// The peak resident set is measured per phase: the kernel's high-water mark is
// set back to the present resident set before it.
void reset_peak_memory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

long peak_memory_kb() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
  }
  return -1;
}

// Reads every input from start to end and writes `written` bytes to a new file
// `output`, 64 KiB per call, as plain as a program can; the file is removed
// again. Its time is the limit that the door is measured against. With
// `sync_first` the disk is given what is pending first, as before the door's
// run (a fresh input stays in the page cache only, as the door's was).
double plain_read_write(const std::vector<std::string>& inputs, std::uint64_t written,
                        const std::string& output, bool sync_first) {
  std::vector<char> buffer(1 << 16, 'x');
  if (sync_first) ::sync();
  const auto start = Clock::now();
  for (const std::string& input : inputs) {
    const int fd = ::open(input.c_str(), O_RDONLY);
    while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
  }
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (std::uint64_t left = written; fd >= 0 && left > 0;) {
    const std::size_t n = left < buffer.size() ? left : buffer.size();
    if (::write(fd, buffer.data(), n) != static_cast<ssize_t>(n)) break;
    left -= n;
  }
  if (fd >= 0) ::close(fd);
  const double seconds = seconds_since(start);
  fs::remove(output);
  return seconds;
}

struct Phase {
  std::size_t messages = 0;                    // messages handled (scanned or offered)
  std::uint64_t bytes = 0;                     // bytes of mail written
  std::vector<double> seconds, plain_seconds;  // pair by pair
  std::vector<double> delete_seconds;  // of an input the phase deletes; none: none
  long peak_kb = 0;

  void add(double door, double plain, long run_peak_kb) {
    seconds.push_back(door);
    plain_seconds.push_back(plain);
    peak_kb = std::max(peak_kb, run_peak_kb);
  }
};

void print_phase(const char* name, std::size_t size, const Phase& phase) {
  const double door = median(phase.seconds);
  std::vector<double> ratio;
  for (std::size_t i = 0; i < phase.seconds.size(); ++i)
    ratio.push_back(phase.seconds[i] / phase.plain_seconds[i]);
  std::printf("%7zu  %-6s %8.3f s %9.0f msg/s %7.1f MB/s %6.1f MB peak %8.3f s  %-18s",
              size, name, door, phase.messages / door, phase.bytes / 1e6 / door,
              phase.peak_kb / 1024.0, median(phase.plain_seconds), spread(ratio).c_str());
  if (!phase.delete_seconds.empty()) {
    std::vector<double> without;
    for (std::size_t i = 0; i < phase.seconds.size(); ++i)
      without.push_back((phase.seconds[i] - phase.delete_seconds[i]) /
                        phase.plain_seconds[i]);
    std::printf("  %6.3f s  %5.2f", median(phase.delete_seconds), median(without));
  }
  std::printf("\n");
}

// What the door wrote on its local console; shown when it reported trouble.
std::string& console() {
  static std::string text;
  return text;
}

void show_console_trouble() {
  if (console().find("error") != std::string::npos ||
      console().find("Unable") != std::string::npos) {
    std::fprintf(stderr, "door console:\n%s\n", console().c_str());
  }
  console().clear();
}

void prepare_run(const std::string& root, ConferenceEntry& conference) {
  reset_process_state();
  set_local_sink([](std::string_view text) { console().append(text); });
  ExchangeRun& run = exchange_run();
  // The work directory is a short field: it is named on the drive of the run.
  run.settings.set_work_directory("C:\\W\\");
  run.sysop_name_buffer = "HUB SYSOP                ";
  run.network_directory = root + "/";
  caller_state().code = "N1";
  std::ofstream(root + "/BBS.NET");
  conference.set_name("GENERAL");
  conference.set_base_path(root + "/GENERAL");
  conference.set_exchange_flag('Y');
  conference.set_origin_flag('N');
  registry_state().pending.set_conference_name(1, "GENERAL");
  registry_state().pending.set_conference_pointer(1, number_to_mbf(0));
}

struct SizeResult {
  Phase exported, imported;
};

// The first `count` bytes of the file, or all of them.
std::string file_bytes(const std::string& path, std::size_t count = std::string::npos) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  std::copy_n(std::istreambuf_iterator<char>(in),
              std::min<std::uintmax_t>(count, fs::file_size(path)),
              std::back_inserter(bytes));
  return bytes;
}

void put_file_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A pair at 100,000 moves by half with a stall of the shared disk: eleven
// keep the median steady.
constexpr int kPairs = 11;

SizeResult run_size(const std::string& root, std::size_t count) {
  fs::remove_all(root);
  fs::create_directories(root + "/W");
  const std::string base = root + "/GENERAL";
  const std::string outgoing = root + "/W/GENERAL";
  const std::string plain = root + "/PLAIN";
  const bench::GeneratedBase hub = bench::write_generated_base(base, count, 1);
  SizeResult result;
  ConferenceEntry conference;

  // The first export makes the base's catalog: once in a base's life.
  prepare_run(root, conference);
  int sent = export_conference(1, conference);
  show_console_trouble();
  for (int pair = 1; pair <= kPairs; ++pair) {
    prepare_run(root, conference);
    fs::remove(outgoing);
    ::sync();
    reset_peak_memory();
    const auto start = Clock::now();
    sent = export_conference(1, conference);
    const double seconds = seconds_since(start);
    const long peak_kb = peak_memory_kb();
    show_console_trouble();
    result.exported.messages = count;
    result.exported.bytes = fs::exists(outgoing) ? fs::file_size(outgoing) : 0;
    result.exported.add(
        seconds, plain_read_write({base}, result.exported.bytes, plain, true), peak_kb);
  }

  // The node's file takes the place of the exported one. It is written just
  // before the import, as the door's unpacking leaves it: earlier phases are on
  // the disk, the node's file is still in the page cache only. (Deleting a file
  // already on the disk costs more again on a disk mounted with discard.) Each
  // run starts from the base, its index and its catalog as the export left them.
  const std::uint64_t before = fs::file_size(base);
  const std::string header = file_bytes(base, kBlockSize);
  const std::string index = file_bytes(base + ".NDX");
  const std::string catalog = file_bytes(base + ".KVX");
  // The incoming file is gone after a successful import; its bytes were read.
  // The plain pair reads a copy as fresh, from the same state of the disk.
  const std::string read_again = root + "/NODE.COPY";
  bench::GeneratedFile incoming;
  for (int pair = 1; pair <= kPairs; ++pair) {
    fs::resize_file(base, before);
    {
      std::fstream out(base, std::ios::binary | std::ios::in | std::ios::out);
      out.write(header.data(), static_cast<std::streamsize>(header.size()));
    }
    put_file_bytes(base + ".NDX", index);
    put_file_bytes(base + ".KVX", catalog);
    prepare_run(root, conference);
    conference_table().append(conference);
    fs::remove(outgoing);
    ::sync();
    incoming = bench::write_generated_node_file(outgoing, count, 2, hub);
    reset_peak_memory();
    auto start = Clock::now();
    merge_incoming_mail();
    const double seconds = seconds_since(start);
    const long peak_kb = peak_memory_kb();
    show_console_trouble();
    result.imported.messages = count;
    result.imported.bytes = fs::file_size(base) - before;

    fs::resize_file(base, before);
    ::sync();
    bench::write_generated_node_file(read_again, count, 2, hub);
    result.imported.add(
        seconds,
        plain_read_write({base, read_again}, result.imported.bytes, plain, false),
        peak_kb);
    // The import deletes the node's file when it is done. How much of the
    // import's time that is, measured on the copy, which is as fresh.
    start = Clock::now();
    fs::remove(read_again);
    result.imported.delete_seconds.push_back(seconds_since(start));
  }

  std::printf(
      "%7zu  generated: base %.1f MB, node file %.1f MB (%zu duplicates); "
      "%d exported, %.1f MB imported\n",
      count, hub.bytes / 1e6, incoming.bytes / 1e6, incoming.duplicates, sent,
      result.imported.bytes / 1e6);
  fs::remove_all(root);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t largest = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  const std::string root = make_bench_directory("kelvarn-mail");
  if (root.empty()) return 1;
  setenv("KELVARN_DRIVES", ("C=" + root + "/run").c_str(), 1);

  std::vector<std::size_t> sizes{largest / 100, largest / 10, largest};
  std::vector<SizeResult> results;
  for (const std::size_t size : sizes) results.push_back(run_size(root + "/run", size));
  std::printf(
      "\nmessages phase      time       rate       volume        memory      plain  "
      "ratio (min / median / max)  delete  ratio\n");
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    print_phase("export", sizes[i], results[i].exported);
    print_phase("import", sizes[i], results[i].imported);
  }
  const auto per_message = [](const Phase& p) { return median(p.seconds) / p.messages; };
  std::printf(
      "per-message time at %zu / at %zu: export %.2f, import %.2f\n", sizes.back(),
      sizes.front(),
      per_message(results.back().exported) / per_message(results.front().exported),
      per_message(results.back().imported) / per_message(results.front().imported));
  fs::remove_all(root);
  return 0;
}
