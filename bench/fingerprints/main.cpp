// Duplicate detection on a large base: fingerprinting a base of 100,000
// messages from disk, then one duplicate search and one reply search per
// incoming message, as an import of 100,000 messages does.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/common/bench_support.h"
#include "msgbase/fingerprint_table.h"
#include "msgbase/message_buffer.h"
#include "support/record_file.h"

int main() {
  using namespace kelvarn;
  const std::string dir = make_bench_directory("kelvarn-bench");
  if (dir.empty()) return 1;
  const std::string base = dir + "/MSGS";
  const std::string sysop = "HUB SYSOP                ";

  constexpr int kMessages = 100000;
  constexpr int kBlocksEach = 3;
  MessageBuffer message;
  RecordFile file;
  rec_create(base);
  rec_open(file, base, 250, kBlockSize);
  // One block stands ahead of the messages, so with three blocks each, message 1 fills blocks 2 to
  // 4 and message 2 blocks 5 to 7, counted from 1.
  rec_write(file, message.block(1));  // BaseHeader
  for (int n = 1; n <= kMessages; ++n) {
    // Blanks all three blocks of the message at once. This has to come before the setters, which
    // write into the buffer itself: the header is never stored back before block 1 is written.
    std::memset(message.block(1), ' ', kBlockSize * kBlocksEach);
    const MessageHeader header = message.header();
    header.set_message_number(number_to_mbf(n));
    header.set_block_count(kBlocksEach);
    header.set_date("12-22-26");
    header.set_time("02:01");
    header.set_to_name("ALL");
    header.set_from_name("A WRITER");
    header.set_subject("Message " + std::to_string(n));
    header.set_active_flag(kActiveMessage);
    std::snprintf(reinterpret_cast<char*>(message.block(2)), kBlockSize, "Text %d", n);
    for (int k = 1; k <= kBlocksEach; ++k) rec_write(file, message.block(k));
  }
  rec_close(file);

  auto start = Clock::now();
  FingerprintTable table;
  rec_open(file, base, 250, kBlockSize);
  build_base_fingerprints(file, message, table, sysop);
  rec_close(file);
  std::printf("fingerprints of %zu messages from disk  %7.3f s\n", table.count(),
              seconds_since(start));

  start = Clock::now();
  std::size_t hits = 0;
  for (int n = 1; n <= kMessages; ++n) {
    // The largest product, 100000 * 40503 = 4,050,300,000, still fits in 32 unsigned bits; the
    // cast then reduces it to the width of Fingerprint.
    const Fingerprint f = static_cast<Fingerprint>(n * 40503u);
    // Appended entries are numbered from 100001, above those in the base, so they cannot satisfy
    // the reply search for n. The table can grow as the loop runs, as it does during an import.
    if (table.find_fingerprint(f) == 0) table.append(f, number_to_mbf(kMessages + n));
    hits += table.find_message_number(n) != 0;
  }
  std::printf("%d duplicate and reply searches        %7.3f s (%zu replies found)\n",
              2 * kMessages, seconds_since(start), hits);

  std::filesystem::remove_all(dir);
  return 0;
}
