/*
 * Opens the catalog for inspection, walks the base in full and compares the two entry by entry,
 * including the digest, number and fingerprint lookups. The comparison means something only while
 * the catalog works from its own file; once it has read the base whole, it would be held against
 * its own source. So read_whole() is asked before the walk and again after the lookups, and a yes
 * at either point makes the result kStale.
 */
#include "msgbase/catalog_check.h"

#include <algorithm>
#include <vector>

#include "msgbase/base_walk.h"
#include "msgbase/message_blocks.h"
#include "msgbase/message_catalog.h"
#include "support/file_query.h"

namespace kelvarn {

namespace {

// What a full read finds, entry by entry, held against the catalog's entries
// and every lookup the door makes of them.
std::string disagreement(MessageCatalog& catalog, const std::vector<CatalogEntry>& full) {
  if (catalog.count() != full.size()) {
    return "it knows " + std::to_string(catalog.count()) + " messages; the base holds " +
           std::to_string(full.size());
  }
  // One slot for each 16-bit fingerprint, holding the number of the first entry that has it.
  // Entries count from 1, so 0 means none.
  std::vector<std::size_t> first_of(1u << 16, 0);
  for (std::size_t i = 1; i <= full.size(); ++i) {
    const CatalogEntry& want = full[i - 1];
    // Records count from 0 and blocks from 1, so header record 11 is reported as block 12.
    const std::string which = "message " + std::to_string(i) + " (block " +
                              std::to_string(want.header_record() + 1) + ")";
    // The status may differ: the host changes it in place when a message is read.
    CatalogEntry got = catalog.entry(i);
    got.bytes()[28] = want.bytes()[28];
    if (got.bytes() != want.bytes()) return which + " is not as the base holds it";
    // Later entries with the same fingerprint do not replace the first: if entries 4 and 9 share
    // one, the lookup must lead to 4.
    if (first_of[want.fingerprint()] == 0) first_of[want.fingerprint()] = i;
    if (!catalog.contains_digest(want.digest()))
      return which + " is missing from the digest table";
    bool numbered = false;
    // Several messages may carry the same number, so entry i only has to be among those handed
    // over, not the first.
    catalog.each_with_number(mbf_to_number(want.message_number()),
                             [&](std::size_t j) { numbered = numbered || j == i; });
    if (!numbered) return which + " is missing from the number table";
  }
  for (std::size_t f = 0; f < first_of.size(); ++f) {
    if (first_of[f] != 0 &&
        catalog.find_fingerprint(static_cast<Fingerprint>(f)) != first_of[f])
      return "fingerprint " + std::to_string(f) + " leads to the wrong message";
  }
  return "";
}

}  // namespace

CatalogCheck check_catalog(std::string_view base_path) {
  CatalogCheck check;
  const std::string sysop = MessageCatalog::sysop_of(base_path);
  // Without a sysop name the catalog is not opened at all; whether its file exists decides between
  // stale and missing.
  if (sysop.empty()) {
    check.state = file_exists(std::string(base_path) + ".KVX")
                      ? CatalogCheck::State::kStale
                      : CatalogCheck::State::kMissing;
    return check;
  }
  RecordFile base;
  open_message_file(base, base_path);
  MessageCatalog catalog;
  catalog.open(base_path, base, sysop, MessageCatalog::Use::kInspect);
  check.messages = catalog.count();
  if (catalog.read_whole()) {
    check.state = CatalogCheck::State::kStale;
  } else {
    check.appended = catalog.count() - catalog.count_on_disk();
    std::vector<CatalogEntry> full;
    MessageBuffer buffer;
    walk_base_messages(base, buffer, sysop, 1,
                       [&full](const MessageBuffer& message, std::uint32_t record) {
                         full.emplace_back(message, record);
                       });
    check.problem = disagreement(catalog, full);
    // A lookup that met damage has read the base again: the door would too.
    if (catalog.read_whole()) {
      check.state = CatalogCheck::State::kStale;
      check.problem.clear();
    } else {
      check.state = check.problem.empty() ? CatalogCheck::State::kCurrent
                                          : CatalogCheck::State::kWrong;
    }
  }
  catalog.close();
  rec_close(base);
  return check;
}

}  // namespace kelvarn
