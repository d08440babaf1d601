#include "msgbase/export.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "msgbase/base_walk.h"
#include "msgbase/cutoff_date.h"
#include "msgbase/fingerprint_table.h"
#include "msgbase/message_blocks.h"
#include "msgbase/message_catalog.h"
#include "msgbase/message_contents.h"
#include "msgbase/origin_block.h"
#include "msgbase/user_hash_list.h"
#include "netfiles/exchange_run.h"
#include "netfiles/registry.h"
#include "support/file_query.h"

namespace kelvarn {

namespace {

constexpr std::string_view kPrivateStatuses = "#$*+`~";

// Whether the message of `blocks` blocks, its header block 1 of `message` and
// its blocks 2 on at `body`, goes out with the origin block as a new last
// block: not when it ends with the tag already (in all of block n - 1 and the
// first 127 bytes of block n), nor at 255 blocks, which leave no room in the
// one-byte count.
bool wants_origin_block(const MessageBuffer& message, const std::uint8_t* body,
                        std::size_t blocks) {
  if (blocks >= 255) return false;
  // Block 2 is in `message` too, right behind the header.
  const std::uint8_t* start =
      blocks == 2 ? message.block(1) : body + (blocks - 3) * kBlockSize;
  const std::string_view tail(reinterpret_cast<const char*>(start), 2 * kBlockSize - 1);
  return tail.find(kOriginTag) == std::string_view::npos;
}

// One export: the node's pointer, the conference message file (opened at the
// first message sent) and what has been sent.
class ExportRun {
 public:
  ExportRun(std::size_t i, const ConferenceEntry& conference, bool add_to_file,
            ExportRoom* room, const ExportTap& tap, std::string_view directory)
      : i_(i),
        conference_(conference),
        add_to_file_(add_to_file),
        room_(room),
        tap_(tap),
        directory_(directory.empty() ? exchange_run().settings.work_directory()
                                     : std::string(directory)),
        start_pointer_(registry_state().pending.conference_pointer(i)),
        threshold_(std::trunc(mbf_to_number(start_pointer_))) {}

  double threshold() const { return threshold_; }
  int exported() const { return exported_; }

  // A message that is neither new nor sent moves the pointer.
  void pass(const MbfSingle& number) {
    registry_state().pending.set_conference_pointer(i_, number);
  }

  // The message whose header is block 1 of `message` (normalised, its reply
  // link made) and whose blocks 2 to `blocks` are at `body` goes into the
  // conference message file, unless it does not fit in the room or one before
  // it did not.
  void send(MessageBuffer& message, const std::uint8_t* body, std::size_t blocks) {
    const MessageHeader header = message.header();
    const bool origin =
        conference_.wants_origin() && wants_origin_block(message, body, blocks);
    const std::size_t written = blocks + (origin ? 1 : 0);
    if (room_ != nullptr) {
      const std::uint64_t size = std::uint64_t{written} * kBlockSize;
      full_ = full_ || size > room_->bytes;
      if (full_) {
        ++room_->left;
        return;
      }
      room_->bytes -= size;
    }
    ++exported_;
    if (!out_open_) {
      const std::string name = directory_ + conference_.name();
      if (!add_to_file_ || !file_exists(name)) rec_create(name);
      open_message_file(out_, name);
      out_open_ = true;
      write_failed_ = rec_status();
      if (add_to_file_) rec_seek_end(out_);
    }
    if (mbf_to_number(header.message_number()) > threshold_) {
      sent_new_ = true;
      last_new_ = header.message_number();
    }
    const OriginBlock& origin_block = origin_state().block;
    if (origin) header.set_block_count(static_cast<std::uint8_t>(written));
    bool written_whole = write_message_blocks(out_, message, body, blocks);
    if (origin) {
      rec_write(out_, origin_block.data());
      written_whole = written_whole && !rec_status();
    }
    if (!written_whole) {
      write_failed_ = true;
    } else if (tap_) {
      tap_(message.block(1), kBlockSize);
      tap_(body, (blocks - 1) * kBlockSize);
      if (origin) tap_(origin_block.data(), kBlockSize);
    }
  }

  int finish() {
    if (out_open_) {
      rec_close(out_);
      if (rec_status()) write_failed_ = true;
    }
    NodeRecord& pending = registry_state().pending;
    if (sent_new_) pending.set_conference_pointer(i_, last_new_);
    // Messages that could not be written are not in the packet: the node is to
    // be offered all of them again at its next call.
    if (write_failed_) pending.set_conference_pointer(i_, start_pointer_);
    return exported_;
  }

 private:
  std::size_t i_;
  const ConferenceEntry& conference_;
  bool add_to_file_;
  ExportRoom* room_;
  const ExportTap& tap_;
  std::string directory_;
  MbfSingle start_pointer_;
  double threshold_;
  RecordFile out_;
  int exported_ = 0;
  bool out_open_ = false, write_failed_ = false;
  bool full_ = false;  // a message did not fit: the rest waits behind it
  // The pointer follows the new messages sent; an old one sent again for a
  // user must not move it back, or everything after it would go again.
  bool sent_new_ = false;
  MbfSingle last_new_{};
};

bool is_private(char status) {
  return kPrivateStatuses.find(status) != std::string_view::npos;
}

// Whether an old message is sent again: only one for one of the node's users,
// and with a user list, never one of private status. A message for no user
// moves the pointer.
enum class OldMessage { kSend, kPass, kSkip };
OldMessage judge_old(char status, Fingerprint to_name) {
  const UserHashList& users = node_user_list();
  if (users.present() && is_private(status)) return OldMessage::kSkip;
  return users.contains(to_name) ? OldMessage::kSend : OldMessage::kPass;
}

// The scan of the whole base, block by block: for a base whose walk is not
// regular (base_walk.h), where the catalog's messages are not the scan's.
void export_by_scan(RecordFile& base, ExportRun& run) {
  const CutoffState& cutoff = cutoff_state();
  const std::string& sysop = exchange_run().sysop_name_buffer;
  FingerprintTable seen;
  MessageBuffer message;
  const MessageHeader header = message.header();
  rec_seek(base, 1);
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
    // The body stays in the base's buffer; block 2, which the fingerprint
    // covers, is copied. A message cut short by the end of the base is not
    // sent half, but is seen as far as its block 2.
    const std::uint8_t* body = read_message_body(base, message, blocks);
    if (body == nullptr && !read_message_blocks(base, message, 2, 2)) break;
    normalise_header(header, sysop);
    seen.append(message_fingerprint(message), header.message_number());
    if (mbf_to_number(header.message_number()) <= run.threshold()) {
      const OldMessage old =
          judge_old(header.status(), name_fingerprint(header.to_name()));
      if (old != OldMessage::kSend) {
        if (old == OldMessage::kPass) run.pass(header.message_number());
        rec_seek(base, after_message);
        continue;
      }
    }
    if (body == nullptr) break;
    // A reply carries, in place of the local number of the message it
    // answers, the fingerprint of that message when the scan has seen it.
    const double reference = mbf_to_number(header.reference_number());
    if (reference != 0) {
      if (const std::size_t e = seen.find_message_number(reference))
        header.set_reference_fingerprint(seen.entry(e).fingerprint());
    }
    run.send(message, body, blocks);
  }
}

// The export from the catalog: the messages above the node's pointer are found
// without reading the base, and only the messages sent are read. The outcome
// is the scan's.
void export_by_catalog(RecordFile& base, MessageCatalog& catalog, ExportRun& run) {
  const CutoffState& cutoff = cutoff_state();
  const std::string& sysop = exchange_run().sysop_name_buffer;
  const auto left_out = [&cutoff](const CatalogEntry& e) {
    return cutoff.in_force && is_before_cutoff(e.date());
  };
  std::size_t k = 1;
  if (!node_user_list().present() && catalog.ascending()) {
    // Without a user list, every old message passes: the pointer moves to
    // the last of them that the cut-off leaves in.
    k = catalog.first_above(run.threshold());
    for (std::size_t j = k - 1; j >= 1; --j) {
      const CatalogEntry e = catalog.entry(j);
      if (left_out(e)) continue;
      run.pass(e.message_number());
      break;
    }
  }
  MessageBuffer message;
  const MessageHeader header = message.header();
  for (; k <= catalog.count(); ++k) {
    const CatalogEntry e = catalog.entry(k);
    if (left_out(e)) continue;
    if (mbf_to_number(e.message_number()) <= run.threshold()) {
      const OldMessage old = judge_old(e.status(), e.to_fingerprint());
      if (old == OldMessage::kPass) run.pass(e.message_number());
      if (old != OldMessage::kSend) continue;
    }
    rec_seek(base, e.header_record());
    // A message cut short by the end of the base is not sent half.
    if (!read_message_blocks(base, message, 1, e.block_count())) break;
    normalise_header(header, sysop);
    if (message_digest(message) != e.digest() ||
        header.message_number() != e.message_number()) {
      catalog.contradicted();
      if (catalog.damaged()) break;
      --k;  // the same message, from the catalog read again
      continue;
    }
    // The reply link names the first message of that number up to this one
    // that the scan would have seen.
    const double reference = mbf_to_number(header.reference_number());
    if (reference != 0) {
      std::size_t first = 0;
      catalog.each_with_number(reference, [&](std::size_t j) {
        if (j <= k && (first == 0 || j < first) && !left_out(catalog.entry(j))) first = j;
      });
      if (first != 0)
        header.set_reference_fingerprint(catalog.entry(first).fingerprint());
    }
    run.send(message, message.block(2), e.block_count());
  }
}

}  // namespace

int export_conference(std::size_t i, const ConferenceEntry& conference, bool add_to_file,
                      ExportRoom* room, const ExportTap& tap,
                      std::string_view directory) {
  ExportRun run(i, conference, add_to_file, room, tap, directory);
  RecordFile base;
  open_message_file(base, conference.base_path());
  if (!rec_status()) {
    MessageCatalog catalog;
    catalog.open(conference.base_path(), base, exchange_run().sysop_name_buffer);
    // Where most of the base goes anyway, reading it straight through is
    // cheaper than looking each message up.
    const bool most_is_new =
        catalog.ascending() &&
        4 * (catalog.count() + 1 - catalog.first_above(run.threshold())) >
            catalog.count();
    if (catalog.regular() && !most_is_new) {
      export_by_catalog(base, catalog, run);
    } else {
      export_by_scan(base, run);
    }
    catalog.save(base);
  }
  rec_close(base);
  return run.finish();
}

}  // namespace kelvarn
