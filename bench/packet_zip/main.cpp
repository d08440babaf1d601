// Packing and unpacking an answer packet: the door's PKZIP on a conference
// message file of generated mail, beside zlib deflating the same bytes at the
// same level in as many equal slices on as many threads as the door's packing
// uses (the most that threads can give); and the door's PKUNZIP of the packet
// beside Info-ZIP's unzip of it. Each pair is taken side by side, five times.
//   packet_zip [messages]   (default 4000, about 16 MB of mail)
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/door_call.h"
#include "bench/common/generated_mail.h"
#include "bench/packet_zip/many_members.h"
#include "exchange/file_deflater.h"
#include "exchange/zip_reader.h"
#include "exchange/zip_writer.h"
#include "platform/child_process.h"
#include "platform/process_state.h"

namespace fs = std::filesystem;
using namespace kelvarn;

namespace {

// The door's packing threads: its cores (at most the deflater's limit) and
// the two pieces it reads ahead.
unsigned door_threads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, FileDeflater::kMaxThreads) +
         2;
}

// zlib at level 6 over `threads` equal slices of the file, each on its own
// thread; the packed bytes into `packed`.
double zlib_on_threads(const std::vector<unsigned char>& data, unsigned threads,
                       std::size_t& packed) {
  const std::size_t slice = (data.size() + threads - 1) / threads;
  std::vector<std::vector<unsigned char>> out(threads);
  std::vector<uLongf> sizes(threads, 0);
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      const std::size_t from = std::min(data.size(), t * slice);
      const std::size_t count = std::min(slice, data.size() - from);
      out[t].resize(compressBound(count));
      sizes[t] = out[t].size();
      compress2(out[t].data(), &sizes[t], data.data() + from, count, 6);
    });
  }
  for (std::thread& w : workers) w.join();
  const double seconds = seconds_since(start);
  packed = 0;
  for (const uLongf size : sizes) packed += size;
  return seconds;
}

double unzip_alone(const std::string& packet, const std::string& into) {
  fs::remove_all(into);
  fs::create_directories(into);
  ChildLaunch child;
  child.argv = {"unzip", "-qq", "-o", packet, "-d", into};
  const auto start = Clock::now();
  const ChildResult result = run_child(child);
  const double seconds = seconds_since(start);
  return result.dos_error == 0 && result.exit_code == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t messages = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4000;
  const std::string dir = make_bench_directory("kelvarn-zip");
  if (dir.empty()) return 1;
  setenv("KELVARN_DRIVES", ("C=" + dir).c_str(), 1);
  reset_process_state();
  fs::create_directories(dir + "/OUT");
  const std::string mail = dir + "/GENERAL";
  bench::write_generated_base(mail, messages, 1);
  const double megabytes = fs::file_size(mail) / 1e6;

  std::ifstream in(mail, std::ios::binary);
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  const unsigned threads = door_threads();
  std::vector<double> pack, zlib, pack_ratio, unpack, unzip, unpack_ratio;
  std::size_t zlib_bytes = 0;
  for (int run = 1; run <= 5; ++run) {
    fs::remove(dir + "/N1.IN");
    auto start = Clock::now();
    if (zip_add("C:\\N1.IN", {"C:\\GENERAL"}) != 0) return 1;
    pack.push_back(seconds_since(start));
    zlib.push_back(zlib_on_threads(data, threads, zlib_bytes));
    pack_ratio.push_back(pack.back() / zlib.back());
    fs::remove_all(dir + "/OUT");
    fs::create_directories(dir + "/OUT");
    start = Clock::now();
    if (zip_extract("C:\\N1.IN", "C:\\OUT\\", {}) != 0) return 1;
    unpack.push_back(seconds_since(start));
    unzip.push_back(unzip_alone(dir + "/N1.IN", dir + "/UNZIP"));
    if (unzip.back() < 0) {
      std::fprintf(stderr, "unzip failed\n");
      return 1;
    }
    unpack_ratio.push_back(unpack.back() / unzip.back());
  }
  const double packet = fs::file_size(dir + "/N1.IN") / 1e6;
  std::printf("%zu messages, %.1f MB of mail; packet %.2f MB, zlib's slices %.2f MB\n",
              messages, megabytes, packet, zlib_bytes / 1e6);
  std::printf("pack     %s s   zlib on %u threads %s s   ratio %s\n",
              spread(pack, "%.3f").c_str(), threads, spread(zlib, "%.3f").c_str(),
              spread(pack_ratio).c_str());
  std::printf("unpack   %s s   unzip %s s   ratio %s   (min / median / max)\n",
              spread(unpack, "%.3f").c_str(), spread(unzip, "%.3f").c_str(),
              spread(unpack_ratio).c_str());
  if (!bench_many_members(dir)) return 1;
  fs::remove_all(dir);
  return 0;
}
