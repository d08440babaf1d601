// Export of a whole base for a node and import of the result into an empty
// base, at two sizes, to show that the cost per message stays flat.
//   mail_roundtrip [messages]   (default 100000; also runs a tenth of it)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "exchange/identify.h"
#include "exchange/net_settings.h"
#include "msgbase/export.h"
#include "msgbase/import.h"
#include "netfiles/conference_table.h"
#include "netfiles/registry.h"
#include "support/dos_file.h"

namespace fs = std::filesystem;
using namespace kelvarn;

namespace {

// Fills a fixed-width field: short text is padded with blanks and long text is cut at the width,
// so neighbouring fields stay untouched.
void put_text(std::string& block, std::size_t at, std::size_t width,
              const std::string& text) {
  for (std::size_t i = 0; i < width; ++i) block[at + i] = i < text.size() ? text[i] : ' ';
}

// A base of `count` messages numbered from 1, 1 to 4 body blocks each.
void write_base(const std::string& path, int count, bool with_messages) {
  // The fixed seed gives the same base for the same count on every run, which keeps timings
  // comparable.
  std::mt19937 random(42);
  std::ofstream base(path, std::ios::binary);
  std::string header(128, ' ');
  base << header;
  std::string index;
  // Blocks count from 1 and the base header is block 1, so the first message starts at block 2.
  std::uint32_t block = 2;
  for (int n = 1; with_messages && n <= count; ++n) {
    const int body = 1 + static_cast<int>(random() % 4);
    std::string h(128, ' ');
    const MbfSingle number = number_to_mbf(n);
    h.replace(1, 4, std::string(number.begin(), number.end()));
    h.replace(5, 4, std::string(4, '\0'));
    // The count includes the message's own header block, so one to four body blocks give 2 to 5,
    // stored as a raw byte.
    h[9] = static_cast<char>(body + 1);
    put_text(h, 10, 8, "12-20-26");
    put_text(h, 18, 5, "10:00");
    put_text(h, 23, 25, "USER " + std::to_string(random() % 500));
    put_text(h, 58, 25, "WRITER " + std::to_string(random() % 500));
    put_text(h, 83, 25, "SUBJECT " + std::to_string(n));
    h[120] = static_cast<char>(225);
    base << h;
    for (int b = 0; b < body; ++b) {
      std::string text(128, ' ');
      for (char& c : text) c = static_cast<char>('a' + random() % 26);
      base << text;
    }
    // The index holds four bytes per message, its starting block, taken before the advance. A
    // first message with 3 body blocks gets entry 2, and the next one gets 2 + 4 = 6.
    const MbfSingle entry = number_to_mbf(block);
    index.append(entry.begin(), entry.end());
    block += body + 1;
  }
  std::ofstream(path + ".NDX", std::ios::binary) << index;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Does one round trip in a fresh root. The export writes to the work directory, the base is then
// replaced by an empty one under the same path, and the merge fills it from the exported file.
void run(const std::string& root, int count) {
  fs::remove_all(root);
  fs::create_directories(root + "/W");
  // The run, registry and conference state is shared by the whole process, so what the smaller
  // size left must go before the setup below.
  reset_exchange_run();
  reset_registry_state();
  reset_conference_table();
  ExchangeRun& run = exchange_run();
  run.settings.set_work_directory(root + "/W/");
  run.sysop_name_buffer = "HUB SYSOP                ";
  run.network_directory = root + "/";
  caller_state().code = "N1";
  std::ofstream(root + "/BBS.NET");

  write_base(root + "/GENERAL", count, true);
  ConferenceEntry conference;
  conference.set_name("GENERAL");
  conference.set_base_path(root + "/GENERAL");
  conference.set_exchange_flag('Y');
  registry_state().pending.set_conference_name(1, "GENERAL");
  // Pointer 0 lies below message 1, so no message counts as already sent.
  registry_state().pending.set_conference_pointer(1, number_to_mbf(0));

  auto start = std::chrono::steady_clock::now();
  const int exported = export_conference(1, conference);
  const double export_time = seconds_since(start);

  // The exported file becomes the incoming one of a hub with an empty base.
  write_base(root + "/GENERAL", 0, false);
  // The export was handed its conference directly; the merge takes no argument and has to find it
  // in the table.
  conference_table().append(conference);
  start = std::chrono::steady_clock::now();
  merge_incoming_mail();
  const double import_time = seconds_since(start);
  std::ifstream base(root + "/GENERAL", std::ios::binary);
  MbfSingle active{};
  // The imported figure comes from the base itself, from the four-byte number at offset 8 of its
  // header block, not from a result of the merge.
  base.seekg(8);
  base.read(reinterpret_cast<char*>(active.data()), 4);
  const double imported = mbf_to_number(active);

  std::printf(
      "%7d messages: %7d exported in %6.3f s (%5.2f us/msg), %7.0f imported in %6.3f s "
      "(%5.2f us/msg)\n",
      count, exported, export_time, 1e6 * export_time / count, imported, import_time,
      1e6 * import_time / count);
  fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::string pattern = "/tmp/kvbXXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  // Both sizes can share one directory because run clears it first; by default they are 10000 and
  // 100000 messages.
  run(pattern, count / 10);
  run(pattern, count);
  fs::remove_all(pattern);
  return 0;
}
