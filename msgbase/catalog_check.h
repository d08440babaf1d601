// The sysop's check of a base's catalog (message_catalog.h): whether the door
// would use it, and if so, whether it knows exactly what a full read of the
// base finds. The file is only read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvarn {

struct CatalogCheck {
  enum class State {
    kMissing,  // none yet: the next exchange reads the base whole
    kStale,    // not for this base as it is now: read again whole, as kMissing
    kCurrent,  // in use, messages appended since included
    kWrong,    // in use, but it disagrees with the base: `problem` says where
  };
  State state = State::kMissing;
  std::size_t messages = 0;  // the base's messages as the catalog knows them
  std::size_t appended = 0;  // of them appended since the catalog was written
  std::string problem;
};

CatalogCheck check_catalog(std::string_view base_path);

}  // namespace kelvarn
