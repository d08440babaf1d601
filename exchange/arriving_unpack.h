// The node's packet inflated while it comes in. The receive tells this how
// much of the packet's file is on the disk; a thread reads the archive's
// members in the order the file holds them and inflates each into a
// temporary file of its own in the work directory (".kv" names, which no DOS
// search finds). Nothing it makes is used before the unpack's turn, and then
// only a member whose central directory entry agrees with the local header
// it was inflated from (index, name, method, sizes, CRC), in the packet as it
// came whole and unchanged since. Everything else the unpack reads from the
// packet as before: the work directory and the files come out the same, only
// the time differs.
//
// The packet comes in before the node is verified, so the thread inflates
// only what the unpack itself would: members with plain DOS names, a stated
// size within the disk's room and the unpack's reserve, at most 65,535 of
// them, and in all not much more than 64 times the packet's size. It stops at
// anything it does not know (a data descriptor, encryption, ZIP64), leaving
// the rest of the packet to the unpack.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zmodem/zmodem.h"

namespace kelvarn {

// One member as the packet's headers state it.
struct ArrivedMember {
  std::uint64_t index = 0;  // in the archive's order
  std::string stored_name;  // the name's bytes as stored
  std::uint16_t method = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;

  bool operator==(const ArrivedMember&) const = default;
};

// The members inflated as the packet came in, each in its temporary file
// until it is taken; those not taken are removed with this.
class ArrivedMembers {
 public:
  ArrivedMembers() = default;
  ~ArrivedMembers();
  ArrivedMembers(const ArrivedMembers&) = delete;
  ArrivedMembers& operator=(const ArrivedMembers&) = delete;

  // Whether they came from the file at `host_path` as it is now.
  bool from(const std::string& host_path) const;

  // The temporary file (a host path) holding the member the central
  // directory states as `entry`, when one was inflated from a local header
  // stating the same; "" otherwise. The caller owns the file it is given.
  std::string take(const ArrivedMember& entry);

 private:
  friend class ArrivingUnpack;
  struct Inflated {
    ArrivedMember member;
    std::string temporary;
  };
  std::vector<Inflated> inflated_;
  struct stat whole_ {};  // the packet's file when it had come in whole
};

class ArrivingUnpack;

// Told of each file the receive starts (its stored name and offered size):
// the first that packet_worked_ahead (export_ahead.h) takes starts the
// unpack. A later file ends what the receive tells of the packet, and one
// under the packet's name throws the unpack away.
void start_arriving_unpack(const std::string& received_name, std::uint64_t size);

// Told how much of the current file is on the disk, and how it ended.
void arriving_file_written(std::uint64_t on_disk, zmodem::FileState state);

// The unpack, handed to whoever unpacks the packet next; none when none runs.
std::unique_ptr<ArrivingUnpack> take_arriving_unpack();

// The unpack stopped and everything it made removed.
void stop_arriving_unpack();

class ArrivingUnpack {
 public:
  // Inflates the members of the packet being received, open for reading as
  // `fd` (which this closes), into `directory` (a host path with its closing
  // '/'), keeping `reserve` bytes free on its disk.
  ArrivingUnpack(std::string directory, int fd, std::uint64_t reserve);
  // Stops the thread; what it made goes.
  ~ArrivingUnpack();
  ArrivingUnpack(const ArrivingUnpack&) = delete;
  ArrivingUnpack& operator=(const ArrivingUnpack&) = delete;

  // From the receive, on the thread that receives.
  void written(std::uint64_t on_disk, zmodem::FileState state);

  // From any thread: the thread ends at its next look at the packet.
  void stop();

  // Waits for the thread: what it inflated from the packet, when the packet
  // came whole; nullptr otherwise.
  std::unique_ptr<ArrivedMembers> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kelvarn
