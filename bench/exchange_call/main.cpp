// A whole exchange: build/kelvarn started as the BBS starts it, with a node on
// a pseudo-terminal that sends a packet of N messages and is sent about as
// many, beside the same two transfers alone over a pseudo-terminal, taken
// right after it with the same packets and ended the same way (the hub side
// hangs up once the answer is down): once with the door's own ZMODEM on the
// hub's side, in a process of its own started on the line as the door is (each
// pair gives the ratio), and once with lrzsz's rz and sz there, for reference.
//   exchange_call [messages...]   (default 1000 10000 100000 each way; nine
//                                  runs each, three at 100,000 and above)
//
// Every run starts from a fresh sample hub (kelvarn-net sample-hub) whose
// GENERAL base holds N generated messages; the node DEMO packs N of its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"
#include "bench/common/door_call.h"

namespace fs = std::filesystem;
using namespace kelvarn;
using namespace kelvarn::bench;

int main(int argc, char** argv) {
  door_wrapper_main(argc, argv);
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoul(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  std::printf("%9s  %-24s %-24s %-24s %-24s\n", "each way", "whole exchange, s",
              "transfers alone, s", "ratio (run by run)", "lrzsz hub side, s");
  for (const std::size_t n : sizes) {
    // A small call's ratio moves by tenths from run to run with the machine:
    // nine runs keep its median steady.
    const int runs = n >= 100000 ? 3 : 9;
    std::vector<double> door, alone, ratio, lrzsz;
    std::string packet_kept;
    CallFigures last;
    for (int run = 1; run <= runs; ++run) {
      Hub hub;
      if (!make_hub(hub, n) || !set_hub_pointer(hub, 1)) return 1;
      // The node's packet is made once and kept beside the hubs.
      if (packet_kept.empty()) {
        const std::string packet = pack_node(hub, n, 2);
        if (packet.empty()) return 1;
        const std::string keep = make_bench_directory("kelvarn-packet");
        if (keep.empty()) return 1;
        packet_kept = keep + "/DEMO.OUT";
        fs::copy_file(packet, packet_kept);
      }
      // Started as the BBS starts it: no wrapper's start and end in the call.
      if (!call_door(hub, packet_kept, last, 0, false)) return 1;
      const double bare = transfers_alone(hub, packet_kept, last.answer);
      const double reference =
          transfers_alone(hub, packet_kept, last.answer, TransferPeer::lrzsz);
      if (bare < 0 || reference < 0) {
        std::fprintf(stderr, "the transfers alone failed (%s on the hub's side)\n",
                     bare < 0 ? "the door's ZMODEM" : "lrzsz");
        return 1;
      }
      door.push_back(last.seconds);
      alone.push_back(bare);
      ratio.push_back(last.seconds / bare);
      lrzsz.push_back(reference);
      if (run == runs) {
        std::printf(
            "%9zu  packet up %.1f MB, answer down %.1f MB; %zu exported, %zu imported\n",
            n, fs::file_size(packet_kept) / 1e6, fs::file_size(last.answer) / 1e6,
            last.exported, last.imported);
      }
      fs::remove_all(hub.dir);
    }
    fs::remove_all(fs::path(packet_kept).parent_path());
    std::printf("%9zu  %-24s %-24s %-24s %-24s (min / median / max)\n", n,
                spread(door, "%.3f").c_str(), spread(alone, "%.3f").c_str(),
                spread(ratio).c_str(), spread(lrzsz, "%.3f").c_str());
    std::fflush(stdout);
  }
  return 0;
}
