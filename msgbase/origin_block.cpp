/*
 * Lays out the origin line in a space-filled block and keeps one such block for the run. The
 * network settings must be in place before build_origin_block is called, since it copies their tag
 * line.
 */
#include "msgbase/origin_block.h"

#include <algorithm>

#include "netfiles/exchange_run.h"
#include "platform/process_state.h"

namespace kelvarn {

namespace {
constexpr std::uint8_t kHostLineEnd = 227;
constexpr std::size_t kTagLineAt = 12;
constexpr std::size_t kTagLineMax = 60;
constexpr std::size_t kLineEndAt = 72;
}  // namespace

OriginState& origin_state() {
  static OriginState state;
  return state;
}

void reset_origin_state() {
  origin_state() = OriginState{};
}
KELVARN_PROCESS_STATE(origin_block, reset_origin_state);

OriginBlock origin_block_for(std::string_view tag_line) {
  OriginBlock block;
  block.fill(' ');
  block[0] = kHostLineEnd;
  std::copy(kOriginTag.begin(), kOriginTag.end(), block.begin() + 1);
  // Cut before the copy: 60 characters from byte 12 end at byte 71, just before the line end. A
  // shorter text leaves the spaces already there.
  tag_line = tag_line.substr(0, kTagLineMax);
  std::copy(tag_line.begin(), tag_line.end(), block.begin() + kTagLineAt);
  block[kLineEndAt] = kHostLineEnd;
  return block;
}

void build_origin_block() {
  origin_state().block = origin_block_for(exchange_run().settings.tag_line());
}

}  // namespace kelvarn
