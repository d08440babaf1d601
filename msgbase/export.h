// Export of one conference for the calling node: every message of the host's
// base numbered above the node's conference pointer, and older messages
// addressed to one of the node's users, are copied into the conference
// message file (work directory + conference name, no extension), normalised,
// with reply links turned into fingerprints and the hub's origin block where
// the conference asks for it. The base is only read, without its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "netfiles/conference_table.h"

namespace kelvarn {

// Exports the conference of carried entry `i` (1 to 255) of the pending
// record, whose base is `conference`. Returns the number of messages exported
// and leaves the conference pointer of entry i moved: to the last exported
// message when anything was exported, otherwise to the last message that was
// neither new nor for one of the node's users, or unchanged. Reads the run's
// cut-off, origin block, user list and work directory. With `add_to_file`, a
// conference message file that an export of this run has written already (the
// node carries the name twice, or two bases share it) is added to rather than
// emptied, so that it holds every message whose pointer moved.
//
// With `room`, messages go only while they fit in room->bytes (bytes of the
// conference message file, taken off as they are written): from the first one
// that does not fit, nothing more of this conference is exported, the pointer
// stays before it, and each message left is counted in room->left.
struct ExportRoom {
  std::uint64_t bytes = 0;
  std::size_t left = 0;
};

//
// With `tap`, every byte written into the conference message file is handed
// on as it is written, in order (the packing deflates them as they come).
//
// `directory`: where the conference message file goes (a DOS name ending in a
// separator); empty, the work directory.
using ExportTap = std::function<void(const std::uint8_t* data, std::size_t size)>;

int export_conference(std::size_t i, const ConferenceEntry& conference,
                      bool add_to_file = false, ExportRoom* room = nullptr,
                      const ExportTap& tap = {}, std::string_view directory = {});

}  // namespace kelvarn
