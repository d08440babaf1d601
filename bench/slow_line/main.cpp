// One exchange as a sysop sees it on a real line: the door's line relayed at
// 115,200 bit/s each way (ten bits a byte), with the door's own processor time
// as a share of the call, and the call beside the time the line needs for the
// two packets' bytes alone.
//   slow_line [messages] [bits per second]   (default 60 each way, 115200)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/door_call.h"

namespace fs = std::filesystem;
using namespace kelvarn;
using namespace kelvarn::bench;

int main(int argc, char** argv) {
  door_wrapper_main(argc, argv);
  const std::size_t messages = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60;
  const long bits = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 115200;
  Hub hub;
  if (!make_hub(hub, messages, 10) || !set_hub_pointer(hub, 1)) return 1;
  const std::string packet = pack_node(hub, messages, 2, 10);
  CallFigures call;
  if (packet.empty() || !call_door(hub, packet, call, bits)) return 1;
  const double bytes =
      static_cast<double>(fs::file_size(packet) + fs::file_size(call.answer));
  const double line = bytes * 10 / bits;
  std::printf(
      "%ld bit/s: packet up %.1f KB, answer down %.1f KB; %zu exported, %zu imported\n",
      bits, fs::file_size(packet) / 1e3, fs::file_size(call.answer) / 1e3, call.exported,
      call.imported);
  std::printf(
      "call %.2f s; the packets' bytes alone take the line %.2f s (call - that: %.2f "
      "s)\n",
      call.seconds, line, call.seconds - line);
  std::printf("door's processor time %.3f s = %.2f%% of the call; peak memory %.1f MB\n",
              call.door_cpu, 100 * call.door_cpu / call.seconds,
              call.door_peak_kb / 1024.0);
  fs::remove_all(hub.dir);
  return 0;
}
