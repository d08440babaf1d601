// Bytes as a terminal sends them to the local keyboard: every key comes out as
// a BIOS code, an extended key always with its scan code after it, and the
// decoder never waits once the bytes are used up.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "devices/keyboard.h"
#include "fuzz/fuzz_hub.h"
#include "platform/process_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvarn;
  reset_process_state();
  keyboard_feed(std::string_view(reinterpret_cast<const char*>(data), size));
  // Each byte gives at most one key.
  for (std::size_t keys = 0; key_ready(); ++keys) {
    if (keys > size) fuzzing::finding("more keys than bytes");
    if (read_key() != 0) continue;
    if (!key_ready()) fuzzing::finding("an extended key without its scan code");
    read_key();
  }
  return 0;
}
