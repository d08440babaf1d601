// kelvarn-net held: what the hold keeps for the bases, and its import.
#include <cstdio>
#include <fstream>
#include <string>

#include "exchange/held_mail.h"
#include "netfiles/conference_table.h"
#include "netfiles/exchange_run.h"
#include "netfiles/packet_hold.h"
#include "platform/dir_search.h"
#include "toolkit/tool_args.h"
#include "tools/kelvarn-net/commands.h"

namespace kelvarn {

namespace {

// The run's records as a door's run on this hub has them, for the import.
void load_hub(const std::string& network_directory) {
  // Fills the shared exchange_run() and conference_table(). has_base and the import depend on
  // them, so this must come before any listing or import.
  ExchangeRun& run = exchange_run();
  run.network_directory = network_directory;
  // File names are appended directly to the directory, so "/srv/net" must become "/srv/net/"
  // first; a directory that already ends in either kind of separator is left alone.
  if (run.network_directory.back() != '/' && run.network_directory.back() != '\\') {
    run.network_directory += '/';
  }
  const std::string global = run.network_directory + "GLOBAL.NET";
  std::ifstream in(global, std::ios::binary);
  in.read(reinterpret_cast<char*>(run.settings.bytes().data()), NetSettings::kSize);
  // Opening is not tested separately: a missing file and one shorter than a record both leave the
  // stream failed after the read.
  if (!in)
    throw ToolError(global + ": not one " + std::to_string(NetSettings::kSize) +
                    "-byte GLOBAL.NET record");
  run.settings_loaded = true;
  // Kept at the full width of kSysopNameMax, padded with spaces: a name of 10 letters replaces the
  // first 10 spaces and the length does not change.
  run.sysop_name_buffer = std::string(NetSettings::kSysopNameMax, ' ');
  run.sysop_name_buffer.replace(0, run.settings.sysop_name().size(),
                                run.settings.sysop_name());
  if (!read_conference_table(run.network_directory, conference_table())) {
    throw ToolError(run.network_directory + "CONF.NET cannot be read");
  }
}

// A name may stand in several entries of CONF.NET; one that is exchanged is enough. An entry with
// exchange switched off does not count as a base for held mail.
bool has_base(const std::string& name) {
  const ConferenceTable& conferences = conference_table();
  for (const std::size_t j : conferences.find(name)) {
    if (conferences.entry(j).exchanged()) return true;
  }
  return false;
}

// Prints the hold; the number of things in it that an import could take.
std::size_t list_hold(const std::string& network_directory) {
  std::size_t waiting = 0;
  const auto packets = held_packets(network_directory);
  std::printf("Packets held for import, oldest first: %zu\n", packets.size());
  for (const HeldPacket& held : packets) {
    // A packet whose door still runs is shown but not counted, since the import cannot take it
    // yet.
    const bool in_use = packet_in_use(held);
    std::printf("  %s  %s.OUT  %llu bytes%s\n", held.number.c_str(), held.code.c_str(),
                static_cast<unsigned long long>(held.size),
                in_use ? "  (its door is still running)" : "");
    if (!in_use) ++waiting;
  }
  const auto files = held_conference_files(network_directory);
  std::printf("Mail for conferences the hub does not carry: %zu\n", files.size());
  for (const HeldConferenceFile& held : files) {
    const bool ready = has_base(held.conference);
    // If the name has no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
    // name is printed.
    std::printf("  %-8s  %s  %zu messages  %s\n", held.conference.c_str(),
                held.file.substr(held.file.find_last_of("\\/") + 1).c_str(),
                held_message_count(held.file),
                ready ? "(CONF.NET names it now)" : "(no CONF.NET entry yet)");
    if (ready) ++waiting;
  }
  std::vector<DirEntry> aside;
  // Packets set aside are listed for the sysop only and do not add to `waiting`.
  dir_search(hold_directory(network_directory) + "BAD\\*.ZIP", kAttrArchive, aside);
  std::printf("Packets set aside with members that could not be read: %zu\n",
              aside.size());
  for (const DirEntry& entry : aside) {
    std::printf("  %s  %u bytes\n", entry.host_path.c_str(),
                static_cast<unsigned>(entry.size));
  }
  return waiting;
}

}  // namespace

int held_command(const Words& words) {
  const ToolArgs args(words, {});
  const std::string& network_directory = args.word(0, "NETDIR (the network directory)");
  args.at_most(2);
  load_hub(network_directory);
  // Taken from the run, not from the argument, because load_hub has added the separator there.
  const std::string& directory = exchange_run().network_directory;
  if (args.positional().size() == 1) {
    list_hold(directory);
    return 0;
  }
  // Tested before the import starts, so a mistyped word changes nothing in the hold.
  if (args.word(1, "import") != "import")
    throw ToolError("unknown word " + args.word(1, ""));
  import_held_mail("", "");
  std::printf("After the import:\n");
  // The hold is listed afresh after the import, and the exit code comes from what is left: one
  // packet still waiting gives 1, while one in use by a running door gives 0.
  return list_hold(directory) == 0 ? 0 : 1;
}

}  // namespace kelvarn
