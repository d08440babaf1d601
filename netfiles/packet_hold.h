// The hold: what nodes sent that is not yet in the message bases, kept on the
// hub in HOLD beside the network files (network directory + "HOLD\"), outside
// the work directory that every run clears:
//   HOLD\nnnnnnnn\CODE.OUT  a node's packet, from its arrival until every
//                           conference file of it is imported; the numbers
//                           nnnnnnnn count up in the order packets came
//   HOLD\CONF\NAME.nnn      a conference message file for a conference the hub
//                           does not carry, until a base of that name exists
//   HOLD\BAD\nnnnnnnn.ZIP   packet nnnnnnnn as it came, when members of it
//                           could not be read, for the sysop to look at
// Every file appears whole or not at all: it is written under a temporary name
// and renamed. A packet is released (deleted) only once it is done with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn {

struct HeldPacket {
  std::string number;     // "00000012"; empty: no packet held
  std::string directory;  // HOLD\00000012\ (a DOS name ending in a backslash)
  std::string code;       // the sending node's BBS code: the packet is code.OUT
  std::uint64_t size = 0;
  // A handle the holding run keeps open on its packet until it ends, so that
  // no other run takes the packet up meanwhile (packet_in_use).
  int keeper = -1;
  std::string packet() const { return directory + code + ".OUT"; }
};

struct HeldConferenceFile {
  std::string conference;  // the conference name
  std::string file;        // HOLD\CONF\NAME.nnn
  std::uint64_t size = 0;
};

// network directory + "HOLD\".
std::string hold_directory(std::string_view network_directory);

// The held packets, oldest first.
std::vector<HeldPacket> held_packets(std::string_view network_directory);

// Holds `packet`, node `code`'s packet, in a new entry of the hold, made
// first when missing: as a second name of the same file where the hold is on
// its file system and it has no other name, else as a copy. Unless copied,
// nothing may write `packet` in place afterwards (a work directory's files are
// replaced by a rename, or made anew: a create takes the name off a file that
// has others).
// False, with a line on the local console, when it could not be held whole.
bool hold_packet(std::string_view network_directory, std::string_view packet,
                 std::string_view code, HeldPacket& held);

// Deletes the entry: its packet first, then what was unpacked beside it.
void release_packet(const HeldPacket& held);

// Whether a live run holds the packet (its keeper is open): only a packet
// whose run has ended is imported by another.
bool packet_in_use(const HeldPacket& held);

// Entries left by a run that died while it was holding a packet: no packet
// in them, and no run's claim (hold_packet claims its entry until the packet
// is there under its name).
void remove_unfinished_entries(std::string_view network_directory);

// The held conference files, by name and then in the order they came.
std::vector<HeldConferenceFile> held_conference_files(std::string_view network_directory);

// Moves the conference message file `file`, which came in packet `from`, into
// the hold as conference `conference`. False when it could not be held whole
// (it stays where it is).
bool hold_conference_file(std::string_view network_directory, std::string_view file,
                          std::string_view conference, const HeldPacket& from);

// HOLD\BAD\number.ZIP for a held packet.
std::string set_aside_name(std::string_view network_directory, const HeldPacket& held);

}  // namespace kelvarn
