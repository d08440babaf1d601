// File distribution: besides mail, nodes pass files to each other through the
// hub. A node sends a file with a SendDescriptor listing the nodes that are to
// have it (or "ALL") in its code.FIL; the hub keeps both in its file-send
// directory, packs the file into the code.FIL of every listed node that calls,
// strikes that node from the descriptor, and deletes file and descriptor once
// every listed node has been served.
//
// A descriptor names its file; that name comes from a node, so it is used only
// when it is a plain DOS file name (no drive, no directory, no wildcard). Other
// descriptors are logged and left out, and so is an incoming one whose file did
// not come with it or whose names are taken by what waits for other nodes.
#pragma once

namespace kelvarn {

// For the caller (before the export): every file waiting for it goes into
// work directory + code.FIL when the caller accepts files; the caller is struck
// from the descriptors either way.
void distribute_outbound_files();

// Phase 14: the data files and descriptors of the caller's code.FIL go into the
// file-send directory when the hub takes files in; "ALL" becomes every other
// registered node.
void receive_distributed_files();

}  // namespace kelvarn
