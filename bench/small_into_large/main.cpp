// A small call into a large hub: the node sends 200 messages and is sent 200,
// against a GENERAL base of 1,000, 10,000, 100,000 and 1,000,000 messages. The
// door's work is the call less its two transfers alone, taken side by side run
// by run; beside it the door's peak memory. The hub's bases have their
// catalogs, as a hub's daily calls find them, and a first call (the first of
// the node's) is not counted.
//   small_into_large [largest] [runs]   (default 1000000, 3 runs per size)
//
// Bases are generated with 1 to 3 body blocks a message, so that a million
// messages (about 0.4 GB) are written in seconds.
#include <algorithm>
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

namespace {

constexpr std::size_t kCarried = 200;

struct SizeFigures {
  std::vector<double> work, call, alone;
  long peak_kb = 0;
  std::size_t exported = 0, imported = 0;
};

bool run_size(std::size_t messages, int runs, SizeFigures& figures) {
  Hub hub;
  if (!make_hub(hub, messages, 3)) return false;
  for (int run = 0; run <= runs; ++run) {
    const double high = high_message_number(hub.base());
    const std::string packet = pack_node(hub, kCarried, 100 + run, 3);
    CallFigures call;
    if (packet.empty() || !set_hub_pointer(hub, high - kCarried) ||
        !call_door(hub, packet, call))
      return false;
    const double alone = transfers_alone(hub, packet, call.answer);
    if (alone < 0) return false;
    if (run == 0) continue;  // the node's first call
    figures.call.push_back(call.seconds);
    figures.alone.push_back(alone);
    figures.work.push_back(call.seconds - alone);
    figures.peak_kb = std::max(figures.peak_kb, call.door_peak_kb);
    figures.exported = call.exported;
    figures.imported = call.imported;
  }
  fs::remove_all(hub.dir);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  door_wrapper_main(argc, argv);
  const std::size_t largest = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  std::vector<std::size_t> sizes;
  for (std::size_t n = 1000; n <= largest; n *= 10) sizes.push_back(n);
  std::printf(
      "200 messages each way; %d runs per size; door's work = call - transfers alone "
      "(min / median / max, seconds)\n",
      runs);
  std::printf("%9s  %-24s %-24s %-24s %8s\n", "base", "door's work", "whole call",
              "transfers alone", "peak MB");
  std::vector<double> medians;
  for (const std::size_t n : sizes) {
    SizeFigures figures;
    if (!run_size(n, runs, figures)) return 1;
    std::printf("%9zu  %-24s %-24s %-24s %8.1f   (%zu exported, %zu imported)\n", n,
                spread(figures.work, "%.3f").c_str(),
                spread(figures.call, "%.3f").c_str(),
                spread(figures.alone, "%.3f").c_str(), figures.peak_kb / 1024.0,
                figures.exported, figures.imported);
    std::fflush(stdout);
    medians.push_back(median(figures.work));
  }
  std::printf("door's work at %zu / at %zu (medians): %.2f\n", sizes.back(),
              sizes.front(), medians.back() / medians.front());
  return 0;
}
