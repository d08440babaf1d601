// Throughput of the file services on a temporary directory: a registry scan
// (3,421-byte records, 19 per read), a message-base append of 128-byte records
// a file copy in 61,440-byte blocks, and a node's .FIL of many distributed
// files taken in.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/common/bench_support.h"
#include "bench/file_services/descriptor_intake.h"
#include "support/file_copy.h"
#include "support/record_file.h"

namespace {

void report(const char* what, double megabytes, double seconds) {
  std::printf("%-34s %8.1f MB in %6.3f s  %8.1f MB/s\n", what, megabytes, seconds,
              megabytes / seconds);
}

}  // namespace

int main() {
  using namespace kelvarn;
  const std::string dir = make_bench_directory("kelvarn-bench");
  if (dir.empty()) return 1;
  const std::string registry = dir + "/BBS.NET";
  const std::string base = dir + "/MSGS";

  constexpr int kNodes = 20000;
  std::string record(3421, 'r');
  RecordFile file;
  rec_create(registry);
  rec_open(file, registry, 25, 3421);
  for (int i = 0; i < kNodes; ++i) rec_write(file, record.data());
  rec_close(file);

  auto start = Clock::now();
  rec_open(file, registry, 25, 3421);
  int found = 0;
  while (rec_read(file, record.data()), !rec_status()) ++found;
  rec_close(file);
  report("registry scan (3,421-byte records)", found * 3421.0 / 1e6,
         seconds_since(start));

  constexpr int kBlocks = 400000;
  std::string block(128, 'm');
  start = Clock::now();
  rec_create(base);
  rec_open(file, base, 250, 128);
  rec_seek_end(file);
  for (int i = 0; i < kBlocks; ++i) rec_write(file, block.data());
  rec_close(file);
  report("message base append (128 bytes)", kBlocks * 128.0 / 1e6, seconds_since(start));

  start = Clock::now();
  bool copied = copy_file(base, dir + "/COPY");
  report("copy_file (61,440-byte blocks)", kBlocks * 128.0 / 1e6, seconds_since(start));

  const bool intake = bench_descriptor_intake(dir);

  std::filesystem::remove_all(dir);
  return copied && intake && found == kNodes ? 0 : 1;
}
