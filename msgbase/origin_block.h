// The OriginBlock: the hub's origin line, one 128-byte body block appended to
// exported messages of conferences that ask for it. Built once per run from
// the tag line of the network settings.
//   byte 0       227, the host's line end
//   bytes 1-11   the origin tag "VOR/Mast : "
//   bytes 12-71  the tag line (at most 60 characters), then spaces
//   byte 72      227
//   the rest     spaces
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "msgbase/base_header.h"

namespace kelvarn {

inline constexpr std::string_view kOriginTag = "VOR/Mast : ";

using OriginBlock = std::array<std::uint8_t, kBlockSize>;

struct OriginState {
  OriginBlock block{};
};

OriginState& origin_state();
void reset_origin_state();

// The block for `tag_line`.
OriginBlock origin_block_for(std::string_view tag_line);

// Fills the run's OriginBlock from the tag line of the network settings.
void build_origin_block();

}  // namespace kelvarn
