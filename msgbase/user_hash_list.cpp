/*
 * Loads a node's name fingerprints from disk into a bitset, so that testing a name costs one bit
 * lookup. A separate count tells whether the file held entries at all.
 */
#include "msgbase/user_hash_list.h"

#include <array>
#include <string>

#include "platform/process_state.h"
#include "support/file_query.h"
#include "support/record_file.h"

namespace kelvarn {

namespace {
constexpr std::uint16_t kBufferedEntries = 500;
}  // namespace

void UserHashList::clear() {
  count_ = 0;
  members_.reset();
}

void UserHashList::append(Fingerprint fingerprint) {
  ++count_;
  members_.set(fingerprint);
}

bool UserHashList::contains(Fingerprint fingerprint) const {
  return members_.test(fingerprint);
}

UserHashList& node_user_list() {
  static UserHashList list;
  return list;
}

void reset_node_user_list() {
  node_user_list().clear();
}
KELVARN_PROCESS_STATE(node_user_list, reset_node_user_list);

bool load_user_hash_list(std::string_view work_directory, std::string_view code,
                         UserHashList& list) {
  // Emptied before the file is looked for, so a missing file cannot leave an earlier node's users
  // in the list.
  list.clear();
  const std::string name = std::string(work_directory) + std::string(code) + ".USR";
  if (!file_exists(name)) return false;
  RecordFile file;
  rec_open(file, name, kBufferedEntries, 2);
  std::array<std::uint8_t, 2> entry;
  for (;;) {
    rec_read(file, entry.data());
    // Tested before the append, so the read that fails at the end of the file adds no entry.
    if (rec_status()) break;
    // Low byte first: bytes 34 12 give 0x1234.
    list.append(static_cast<Fingerprint>(entry[0] | (entry[1] << 8)));
  }
  rec_close(file);
  return list.present();
}

}  // namespace kelvarn
