// The ZMODEM frame and subpacket decoder on whatever a line may carry, split
// at points the input chooses: every event it reports must be whole, and a
// subpacket never longer than the protocol allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zmodem/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarn::zmodem;
  if (size < 1) return 0;
  // The first byte chooses the size of the pieces the bytes arrive in.
  const std::size_t piece = 1 + data[0] % 64;
  ++data;
  --size;
  Decoder decoder;
  std::size_t at = 0;
  while (at < size) {
    const std::size_t end = at + piece < size ? at + piece : size;
    while (at < end) {
      Event event;
      const std::size_t used = decoder.feed(data + at, end - at, &event);
      if (used == 0 || used > end - at) std::abort();
      at += used;
      if (event.kind == Event::got_subpacket &&
          (event.size > kMaxSubpacket || (event.size > 0 && event.data == nullptr)))
        std::abort();
      if (event.kind == Event::got_subpacket) {
        volatile std::uint8_t sink = 0;
        for (std::size_t i = 0; i < event.size; ++i) sink ^= event.data[i];
      }
    }
  }
  return 0;
}
