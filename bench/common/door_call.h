// A whole exchange of build/kelvarn for the benchmarks: the bundled sample hub
// whose GENERAL base is generated mail, the node DEMO's packet of generated
// mail, and a call over a pseudo-terminal with the node library; beside it the
// same two transfers alone, ended the way the door's run ends (the hub side
// hangs up once the answer is down and the node has seen it do so), so that
// the pair can be compared run by run. A door whose line is relayed at a set
// speed, or whose peak memory and processor time are asked for, runs under a
// wrapper (this program again) that relays its line and reports them; else
// the door is started as the BBS starts it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelvarn::bench {

// Call this first in main(): when the program was started as the wrapper of a
// door, it does that and exits.
void door_wrapper_main(int argc, char** argv);

struct Hub {
  std::string dir;    // the scratch directory of it all
  std::string build;  // the build directory with kelvarn, kelvarn-net, kelvarn-node
  std::string base() const { return dir + "/hub/NET/GENERAL"; }
};

// The sample hub in a new scratch directory; its GENERAL base gets `messages`
// generated messages of up to `most_body_blocks` body blocks, and its bases
// their catalogs. False on trouble (reported on standard error).
bool make_hub(Hub& hub, std::size_t messages, unsigned most_body_blocks = 60);

// The hub's GENERAL pointer for the node DEMO.
bool set_hub_pointer(const Hub& hub, double pointer);

// The node's packet: `messages` new messages of its own (from `seed`) for
// GENERAL; the node asks for nothing to be sent again. Its path, "" on trouble.
std::string pack_node(const Hub& hub, std::size_t messages, unsigned seed,
                      unsigned most_body_blocks = 60);

// The base's high message number.
double high_message_number(const std::string& base);

struct CallFigures {
  double seconds = 0;                      // the whole call, as the node sees it
  double door_cpu = 0;                     // wrapped only: the door's processor time
  long door_peak_kb = 0;                   // and its peak resident memory
  std::size_t exported = 0, imported = 0;  // from the caller log
  std::string answer;                      // the answer packet received
};

// One call of the hub with `packet`. `bits_per_second` > 0 relays the door's
// line at that speed (10 bits a byte) each way. `wrapped`: the door runs under
// the wrapper (always when relayed), which costs the call its own start and
// end, some 5 ms: a door forked from this program would count this program's
// memory as its own peak. False on trouble.
bool call_door(const Hub& hub, const std::string& packet, CallFigures& figures,
               long bits_per_second = 0, bool wrapped = true);

// Who plays the hub's side of the transfers alone: the door's own ZMODEM on
// its serial link, as the door runs it (the like-for-like pair of a door run:
// a process of its own, started on the line and hanging up at its end; as a
// thread of the node's process it would pass its bytes within one process,
// which no door does), or lrzsz's rz and sz (the reference the door's ZMODEM
// is held against).
enum class TransferPeer { door, lrzsz };

// The same two transfers alone: `packet` up, `answer` down, over a
// pseudo-terminal, the node's side played by the node library as in a call. -1
// on trouble.
double transfers_alone(const Hub& hub, const std::string& packet,
                       const std::string& answer, TransferPeer peer = TransferPeer::door);

}  // namespace kelvarn::bench
