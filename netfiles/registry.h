// BBS.NET, the registry of the network's nodes: one NodeRecord per node, a node
// being identified by its BBS code. A node calling for the first time is
// appended; otherwise records are rewritten in place, one at a time. When a
// code occurs twice, every scan stops at the first record and the second is
// never read or written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "netfiles/node_record.h"
#include "support/record_file.h"

namespace kelvarn {

// The run's NodeRecords.
struct RegistryState {
  // The calling node's record for this run: built by enrolment, its pointers
  // moved by export and import, written to BBS.NET by update_registry.
  NodeRecord pending;
  // The buffer the BBS.NET scans read into; after a scan that found the code it
  // holds that node's record as stored.
  NodeRecord registry_copy;
  // The node's own record from its code.INF, from enrolment to the end of the
  // export.
  NodeRecord own_record;
  bool own_record_loaded = false;
};

RegistryState& registry_state();
void reset_registry_state();

// BBS.NET buffers 25 records (the record file cuts that to 19).
inline constexpr std::uint16_t kRegistryBufferedRecords = 25;

struct RegistryScan {
  bool opened = false;  // BBS.NET could be opened
  bool found = false;   // a record carries the code
  // The record number after the last record read: a found record is number
  // position - 1.
  std::uint32_t position = 0;
};

// network directory + "BBS.NET".
std::string registry_name(std::string_view network_directory);

// Waits for BBS.NET, opens it into `file` and reads records into the registry
// copy until one carries `code` (byte for byte) or the file ends. The file
// stays open for the caller to write and close.
RegistryScan scan_registry(RecordFile& file, std::string_view network_directory,
                           std::string_view code);

// Writes the pending record, with today's date (MM-DD-YY) as last sent, over the
// caller's record in BBS.NET, or appends it when the caller has none. The
// pending record keeps its own date. A BBS.NET that cannot be opened or written
// is reported on the local console and in the caller log, and the answer is false.
bool update_registry(std::string_view network_directory, std::string_view caller_code);

// The destination of list_other_nodes: codes of up to 8 characters.
using NodeSlots = std::array<std::string, 50>;

// Puts the BBS codes of BBS.NET, the hub's and the caller's excepted, into
// slots 1, 2, ... in file order, at most 50. Slots after the last one filled
// keep what they held. Returns the number of slots filled.
std::size_t list_other_nodes(std::string_view network_directory,
                             std::string_view hub_code, std::string_view caller_code,
                             NodeSlots& slots);

}  // namespace kelvarn
