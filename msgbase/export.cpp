#include "msgbase/export.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "msgbase/cutoff_date.h"
#include "msgbase/fingerprint_table.h"
#include "msgbase/message_blocks.h"
#include "msgbase/origin_block.h"
#include "msgbase/user_hash_list.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "support/file_query.h"

namespace kelvarn {

namespace {

// An inactive message claiming more blocks than the host ever writes is not
// trusted to be a message: the scan looks at its next block instead.
constexpr std::uint8_t kLongestInactiveSkip = 70;
constexpr std::string_view kPrivateStatuses = "#$*+`~";

bool origin_tag_near_end(const MessageBuffer& message, std::size_t blocks) {
  // All of block n - 1 and the first 127 bytes of block n.
  const auto* start = reinterpret_cast<const char*>(message.block(blocks - 1));
  const std::string_view tail(start, 2 * kBlockSize - 1);
  return tail.find(kOriginTag) != std::string_view::npos;
}

// Adds the origin block as a new last block unless the message ends with the
// tag already. A message of 255 blocks has no room left in its one-byte count
// and goes without.
std::size_t add_origin_block(MessageBuffer& message, std::size_t blocks) {
  if (blocks >= 255 || origin_tag_near_end(message, blocks)) return blocks;
  const OriginBlock& origin = origin_state().block;
  std::copy(origin.begin(), origin.end(), message.block(blocks + 1));
  message.header().set_block_count(static_cast<std::uint8_t>(blocks + 1));
  return blocks + 1;
}

// A reply carries, in place of the local number of the message it answers, the
// fingerprint of that message when the scan has seen it.
void link_reply(const MessageHeader& header, const FingerprintTable& seen) {
  const double reference = mbf_to_number(header.reference_number());
  if (reference == 0) return;
  if (const std::size_t e = seen.find_message_number(reference)) {
    header.set_reference_fingerprint(seen.entry(e).fingerprint());
  }
}

}  // namespace

int export_conference(std::size_t i, const ConferenceEntry& conference, bool add_to_file,
                      ExportRoom* room) {
  NodeRecord& pending = registry_state().pending;
  const UserHashList& users = node_user_list();
  const CutoffState& cutoff = cutoff_state();
  const std::string& sysop = exchange_run().sysop_name_buffer;
  const MbfSingle start_pointer = pending.conference_pointer(i);
  const double threshold = std::trunc(mbf_to_number(start_pointer));
  const bool wants_origin = conference.wants_origin();

  FingerprintTable seen;
  MessageBuffer message;
  const MessageHeader header = message.header();
  RecordFile base, out;
  int exported = 0;
  bool out_open = false, write_failed = false;
  bool full = false;  // a message did not fit: the rest waits behind it
  // The pointer follows the new messages sent; an old one sent again for a
  // user must not move it back, or everything after it would go again.
  bool sent_new = false;
  MbfSingle last_new{};

  open_message_file(base, conference.base_path());
  rec_read(base, message.block(1));  // the BaseHeader, not used
  for (;;) {
    rec_read(base, message.block(1));
    if (rec_status()) break;
    const std::uint32_t after_header = rec_position(base);
    if (!header.plausible()) continue;
    const std::size_t blocks = header.block_count();
    const std::uint32_t after_message = after_header + blocks - 1;
    if (!header.active()) {
      if (blocks <= kLongestInactiveSkip) rec_seek(base, after_message);
      continue;
    }
    if (cutoff.in_force && is_before_cutoff(header.date())) {
      rec_seek(base, after_message);
      continue;
    }
    if (!read_message_blocks(base, message, 2, 2)) break;
    normalise_header(header, sysop);
    seen.append(message_fingerprint(message), header.message_number());

    const bool is_new = mbf_to_number(header.message_number()) > threshold;
    if (!is_new) {
      // Not new: only a message for one of the node's users goes again, and
      // with a user list, never one of private status.
      if (users.present() &&
          kPrivateStatuses.find(header.status()) != std::string_view::npos) {
        rec_seek(base, after_message);
        continue;
      }
      if (!users.contains(name_fingerprint(header.to_name()))) {
        pending.set_conference_pointer(i, header.message_number());
        rec_seek(base, after_message);
        continue;
      }
    }

    // A message cut short by the end of the base is not sent half.
    if (!read_message_blocks(base, message, 3, blocks)) break;
    link_reply(header, seen);
    const std::size_t written = wants_origin ? add_origin_block(message, blocks) : blocks;
    if (room != nullptr) {
      const std::uint64_t size = std::uint64_t{written} * kBlockSize;
      full = full || size > room->bytes;
      if (full) {
        ++room->left;
        continue;
      }
      room->bytes -= size;
    }
    ++exported;
    if (!out_open) {
      const std::string name =
          exchange_run().settings.work_directory() + conference.name();
      if (!add_to_file || !file_exists(name)) rec_create(name);
      open_message_file(out, name);
      out_open = true;
      write_failed = rec_status();
      if (add_to_file) rec_seek_end(out);
    }
    if (is_new) {
      sent_new = true;
      last_new = header.message_number();
    }
    if (!write_message_blocks(out, message, message.block(2), written))
      write_failed = true;
  }
  if (out_open) {
    rec_close(out);
    if (rec_status()) write_failed = true;
  }
  rec_close(base);
  if (sent_new) pending.set_conference_pointer(i, last_new);
  // Messages that could not be written are not in the packet: the node is to
  // be offered all of them again at its next call.
  if (write_failed) pending.set_conference_pointer(i, start_pointer);
  return exported;
}

}  // namespace kelvarn
