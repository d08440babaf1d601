#include "netfiles/packet_hold.h"

#include <algorithm>
#include <cctype>

#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/file_handle.h"
#include "platform/local_sink.h"
#include "platform/run_claim.h"
#include "platform/sharing.h"
#include "support/dos_file.h"
#include "support/file_copy.h"
#include "support/name_text.h"

namespace kelvarn {

namespace {

constexpr std::size_t kNumberDigits = 8;
constexpr int kClaimAttempts = 1000;
constexpr std::uint8_t kAnyFile =
    kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
}

std::string zero_padded(unsigned long value, std::size_t digits) {
  std::string text = std::to_string(value);
  return std::string(digits > text.size() ? digits - text.size() : 0, '0') + text;
}

// The packet entries of the hold, by number: every directory named by eight
// digits.
std::vector<DirEntry> packet_entries(const std::string& hold) {
  std::vector<DirEntry> found;
  dir_search(hold + "*.*", kAttrDirectory, found);
  std::erase_if(found, [](const DirEntry& e) {
    return !(e.attributes & kAttrDirectory) || e.name.size() != kNumberDigits ||
           !all_digits(e.name);
  });
  return found;
}

// The packet (code.OUT) of an entry, or "" when it holds none.
std::string packet_in(const std::string& entry_directory) {
  std::vector<DirEntry> found;
  dir_search(entry_directory + "*.OUT", kAnyFile, found);
  return found.empty() ? "" : found.front().name;
}

std::string conference_directory(std::string_view network_directory) {
  return hold_directory(network_directory) + "CONF\\";
}

void make_directory(const std::string& dir) {
  std::string name = dir;
  if (!name.empty() && name.back() == '\\') name.pop_back();
  directory_make(name);
}

void remove_entry(const std::string& directory) {
  std::vector<std::string> files;
  dir_all_files(directory, files);
  for (const std::string& host_path : files) dos_delete(host_path);
  std::string name = directory;
  name.pop_back();
  directory_remove(name);
}

}  // namespace

std::string hold_directory(std::string_view network_directory) {
  return std::string(network_directory) + "HOLD\\";
}

std::vector<HeldPacket> held_packets(std::string_view network_directory) {
  const std::string hold = hold_directory(network_directory);
  std::vector<HeldPacket> held;
  for (const DirEntry& entry : packet_entries(hold)) {
    HeldPacket packet;
    packet.number = entry.name;
    packet.directory = hold + entry.name + "\\";
    const std::string name = packet_in(packet.directory);
    if (name.empty()) continue;
    packet.code = strip_extension(name);
    std::vector<DirEntry> found;
    dir_search(packet.directory + name, kAnyFile, found);
    packet.size = found.empty() ? 0 : found.front().size;
    held.push_back(packet);
  }
  return held;
}

bool hold_packet(std::string_view network_directory, std::string_view packet,
                 std::string_view code, HeldPacket& held) {
  const std::string hold = hold_directory(network_directory);
  make_directory(hold);
  // The number is claimed by making its directory: two doors never get the same.
  unsigned long next = 1;
  for (const DirEntry& entry : packet_entries(hold)) {
    next = std::max(next, std::stoul(entry.name) + 1);
  }
  held = HeldPacket{};
  // The entry is this run's while it fills (remove_unfinished_entries keeps
  // off it). Another door's sweep may take a new entry before its claim is
  // taken: it removes it then, and the next number is made.
  RunClaim filling;
  for (int attempt = 0; attempt < kClaimAttempts && held.number.empty();
       ++attempt, ++next) {
    const std::string number = zero_padded(next, kNumberDigits);
    const int made = directory_make(hold + number);
    if (made == 0 && filling.take_directory(hold + number) == 0) held.number = number;
    if (made != 0 && made != -5) break;
  }
  if (held.number.empty()) {
    local_write("Unable to make an entry in " + hold + "\r\n");
    return false;
  }
  held.directory = hold + held.number + "\\";
  held.code = std::string(code);
  const std::string temp = held.directory + held.code + ".TMP";
  // A second name costs nothing where a copy costs the packet's size twice
  // over (written, then freed). The keeper is open before the packet appears
  // under its name.
  const bool placed = file_link(packet, temp) == 0 || copy_file(packet, temp);
  held.keeper = placed ? file_open(temp, kAccessRead) : -1;
  if (held.keeper < 0 || file_rename(temp, held.packet()) != 0) {
    local_write("Unable to hold " + std::string(packet) + " in " + held.directory +
                "\r\n");
    if (held.keeper >= 0) file_close(held.keeper);
    remove_entry(held.directory);
    held = HeldPacket{};
    return false;
  }
  std::vector<DirEntry> found;
  dir_search(held.packet(), kAnyFile, found);
  held.size = found.empty() ? 0 : found.front().size;
  return true;
}

void release_packet(const HeldPacket& held) {
  if (held.number.empty()) return;
  // Once the packet is gone the entry is done with, whatever else stays in it.
  dos_delete(held.packet());
  remove_entry(held.directory);
}

bool packet_in_use(const HeldPacket& held) {
  return share_probe(held.packet()) == kDosSharingViolation;
}

void remove_unfinished_entries(std::string_view network_directory) {
  const std::string hold = hold_directory(network_directory);
  for (const DirEntry& entry : packet_entries(hold)) {
    const std::string directory = hold + entry.name + "\\";
    if (!packet_in(directory).empty()) continue;
    // A run still filling the entry holds its claim; once it lets go, its
    // packet is there.
    RunClaim sweep;
    if (sweep.take_directory(directory) == 0 && packet_in(directory).empty())
      remove_entry(directory);
  }
}

std::vector<HeldConferenceFile> held_conference_files(
    std::string_view network_directory) {
  const std::string dir = conference_directory(network_directory);
  std::vector<DirEntry> found;
  dir_search(dir + "*.*", kAnyFile, found);
  std::vector<HeldConferenceFile> held;
  for (const DirEntry& entry : found) {
    const std::size_t dot = entry.name.find('.');
    if (dot == std::string::npos || !all_digits(entry.name.substr(dot + 1))) continue;
    held.push_back({entry.name.substr(0, dot), dir + entry.name, entry.size});
  }
  return held;
}

bool hold_conference_file(std::string_view network_directory, std::string_view file,
                          std::string_view conference, const HeldPacket& from) {
  const std::string dir = conference_directory(network_directory);
  make_directory(hold_directory(network_directory));
  make_directory(dir);
  // One door at a time handles a packet: a temporary name after its number is
  // that door's own.
  const std::string temp = dir + (from.number.empty() ? "0" : from.number) + ".TMP";
  if (!copy_file(file, temp)) return false;
  unsigned long next = 1;
  for (const HeldConferenceFile& held : held_conference_files(network_directory)) {
    if (held.conference != conference) continue;
    next = std::max(next, std::stoul(held.file.substr(held.file.rfind('.') + 1)) + 1);
  }
  for (int attempt = 0; next < 1000 && attempt < kClaimAttempts; ++attempt, ++next) {
    const int renamed =
        file_rename(temp, dir + std::string(conference) + "." + zero_padded(next, 3));
    if (renamed == 0) {
      dos_delete(file);
      return true;
    }
    if (renamed != -5) break;
  }
  dos_delete(temp);
  return false;
}

std::string set_aside_name(std::string_view network_directory, const HeldPacket& held) {
  return hold_directory(network_directory) + "BAD\\" + held.number + ".ZIP";
}

}  // namespace kelvarn
