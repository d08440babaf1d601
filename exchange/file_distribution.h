// File distribution: besides mail, nodes pass files to each other through the
// hub. A node sends a file with a SendDescriptor listing the nodes that are to
// have it (or "ALL") in its code.FIL; the hub keeps both in its file-send
// directory, packs the file into the code.FIL of every listed node that calls,
// strikes that node from the descriptor once its answer packet has been sent,
// and deletes file and descriptor once every listed node has been served.
//
// A descriptor names its file; that name comes from a node, so it is used only
// when it is a plain DOS file name (no drive, no directory, no wildcard). Other
// descriptors are logged and left out, and so is an incoming one whose file did
// not come with it or whose names are taken by what waits for other nodes.
#pragma once

#include <string>
#include <vector>

namespace kelvarn {

// Run state: the descriptors of the files waiting for the caller, as the
// gathering found them.
struct DistributionState {
  std::vector<std::string> served;  // full names of their descriptors
};

DistributionState& distribution_state();
void reset_distribution_state();

// For the caller (before the export): every file waiting for it goes into
// work directory + code.FIL when the caller accepts files, and its descriptor
// is noted as served. Nothing is struck yet: the answer packet may not arrive.
void distribute_outbound_files();

// Once the answer packet has been sent: the caller is struck from every served
// descriptor (whether or not it took files), and a file that no node waits for
// any longer goes with its descriptor. Under the descriptor's update guard,
// since other doors strike their own nodes from it.
void strike_served_files();

// After the send: the data files and descriptors of the caller's code.FIL go into the
// file-send directory when the hub takes files in; "ALL" becomes every other
// registered node.
void receive_distributed_files();

// The same for node `code`'s code.FIL already in `directory`: the files of a
// held packet that a later run takes up. A file taken in before is not taken
// again ("File Already Waiting").
void take_in_distributed_files(const std::string& directory, const std::string& code);

}  // namespace kelvarn
