#include "bench/file_services/descriptor_intake.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "exchange/file_distribution.h"
#include "exchange/send_descriptor.h"
#include "exchange/zip_writer.h"
#include "netfiles/exchange_run.h"
#include "platform/dos_path.h"
#include "platform/process_state.h"

namespace kelvarn {

namespace {

namespace fs = std::filesystem;

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The descriptor of `file` for node N1.
std::string descriptor_for(const std::string& file) {
  SendDescriptor d;
  d.bytes().fill(0);
  // The name is stored behind a length byte: F0000001.TXT has 12 characters, so byte 0 is 12 and
  // the name fills bytes 1 to 12.
  d.bytes()[0] = static_cast<std::uint8_t>(file.size());
  std::copy(file.begin(), file.end(), d.bytes().begin() + 1);
  d.set_slot(1, "N1");
  return std::string(d.bytes().begin(), d.bytes().end());
}

// ABC.OUT in the work directory, holding ABC.FIL of `pairs` files F0000001.TXT
// ... each with its descriptor F0000001.SND.
bool write_node_packet(const std::string& root, int pairs) {
  const std::string node = root + "/NODE";
  fs::remove_all(node);
  fs::create_directories(node);
  std::vector<std::string> members;
  char name[16];
  for (int i = 1; i <= pairs; ++i) {
    std::snprintf(name, sizeof name, "F%07d", i);
    write_file(node + "/" + name + ".TXT", "distributed file");
    write_file(node + "/" + name + ".SND", descriptor_for(std::string(name) + ".TXT"));
    members.push_back(std::string("C:\\NODE\\") + name + ".TXT");
    members.push_back(std::string("C:\\NODE\\") + name + ".SND");
  }
  // ABC.FIL must be complete before it goes into ABC.OUT as that packet's single member.
  if (zip_add("C:\\NODE\\ABC.FIL", members) != 0) return false;
  return zip_add("C:\\NET\\WORK\\ABC.OUT", {"C:\\NODE\\ABC.FIL"}) == 0;
}

}  // namespace

bool bench_descriptor_intake(const std::string& dir) {
  setenv("KELVARN_DRIVES", ("C=" + dir).c_str(), 1);
  for (const int pairs : {1000, 4000, 16000}) {
    reset_process_state();
    for (const char* sub : {"NET/WORK", "NET/SEND"}) {
      // Files left from the smaller round before would be counted as moved in this one.
      fs::remove_all(dir + "/" + sub);
      fs::create_directories(dir + "/" + sub);
    }
    write_file(dir + "/NET/BBS.NET", "");
    ExchangeRun& run = exchange_run();
    run.settings.set_work_directory("C:\\NET\\WORK\\");
    run.settings.set_file_send_directory("C:\\NET\\SEND\\");
    run.settings.set_incoming_files_flag('Y');
    run.settings.set_hub_code("HUB");
    run.settings_loaded = true;
    run.network_directory = "C:\\NET\\";
    caller_state().code = "ABC";
    if (!write_node_packet(dir, pairs)) return false;
    const auto start = Clock::now();
    receive_distributed_files();
    const double seconds = seconds_since(start);
    std::size_t moved = 0;
    for (const auto& e : fs::directory_iterator(dir + "/NET/SEND"))
      moved += e.is_regular_file();
    std::printf("descriptor intake %6.3f s  %5d pairs, %.0f us each\n", seconds, pairs,
                seconds / pairs * 1e6);
    // A pair is two files, so 1000 pairs must leave 2000 regular files.
    if (moved != 2u * static_cast<std::size_t>(pairs)) {
      std::fprintf(stderr, "descriptor intake: %zu of %d files moved\n", moved,
                   2 * pairs);
      return false;
    }
  }
  reset_process_state();
  unsetenv("KELVARN_DRIVES");
  return true;
}

}  // namespace kelvarn
