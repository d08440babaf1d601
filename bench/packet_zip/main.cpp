// Packing and unpacking an answer packet: the door's PKZIP on a conference
// message file of generated mail, beside one thread of zlib deflating the same
// bytes at the same level, and the door's PKUNZIP of the packet.
//   packet_zip [messages]   (default 4000, about 16 MB of mail; best of three)
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/generated_mail.h"
#include "bench/packet_zip/many_members.h"
#include "exchange/zip_reader.h"
#include "exchange/zip_writer.h"
#include "platform/process_state.h"

namespace fs = std::filesystem;
using namespace kelvarn;

namespace {

// One zlib stream at level 6 over the whole file, as one thread makes it.
double one_thread_deflate(const std::string& path, std::size_t& packed) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  std::vector<unsigned char> out(compressBound(data.size()));
  uLongf size = out.size();
  const auto start = Clock::now();
  compress2(out.data(), &size, data.data(), data.size(), 6);
  const double seconds = seconds_since(start);
  packed = size;
  return seconds;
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

  double pack = 0, unpack = 0;
  for (int run = 1; run <= 3; ++run) {
    fs::remove(dir + "/N1.IN");
    auto start = Clock::now();
    if (zip_add("C:\\N1.IN", {"C:\\GENERAL"}) != 0) return 1;
    const double packed = seconds_since(start);
    start = Clock::now();
    if (zip_extract("C:\\N1.IN", "C:\\OUT\\", {}) != 0) return 1;
    const double unpacked = seconds_since(start);
    pack = run == 1 ? packed : std::min(pack, packed);
    unpack = run == 1 ? unpacked : std::min(unpack, unpacked);
  }
  std::size_t alone_bytes = 0;
  const double alone = one_thread_deflate(mail, alone_bytes);
  const double packet = fs::file_size(dir + "/N1.IN") / 1e6;
  std::printf("%zu messages, %.1f MB of mail\n", messages, megabytes);
  std::printf("pack    %6.3f s  %7.1f MB/s  packet %.2f MB\n", pack, megabytes / pack,
              packet);
  std::printf("zlib    %6.3f s  %7.1f MB/s  stream %.2f MB (one thread, level 6)\n",
              alone, megabytes / alone, alone_bytes / 1e6);
  std::printf("unpack  %6.3f s  %7.1f MB/s\n", unpack, megabytes / unpack);
  if (!bench_many_members(dir)) return 1;
  fs::remove_all(dir);
  return 0;
}
