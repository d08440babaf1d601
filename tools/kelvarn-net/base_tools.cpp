// The host's message bases from the command line: a new empty base, a message
// posted as the host writes it, the consistency check and the lock marker.
// Bases are opened as the door opens them (deny-none, with the shared lock),
// and the "LOCKED" marker is honoured: a base marked by another program is
// left alone rather than waited for.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "msgbase/base_header.h"
#include "msgbase/base_recovery.h"
#include "msgbase/catalog_check.h"
#include "msgbase/message_buffer.h"
#include "msgbase/message_header.h"
#include "msgbase/message_index.h"
#include "node/message_text.h"
#include "platform/file_handle.h"
#include "platform/terminal.h"
#include "platform/update_guard.h"
#include "runtime/clock_text.h"
#include "support/mbf.h"
#include "toolkit/file_view.h"
#include "toolkit/message_scan.h"
#include "toolkit/record_io.h"
#include "toolkit/tool_args.h"
#include "tools/kelvarn-net/commands.h"

namespace kelvarn {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kDefaultIndexEntries = 1024;
// post_message compares problem texts with this constant to tell the marker from damage, so
// check_base must report the marker with exactly this text.
constexpr char kLockedProblem[] = "the base is marked LOCKED";
// Index entries named one by one before the rest are counted.
constexpr std::size_t kShownBadEntries = 5;

std::string index_name(const std::string& base) {
  return base + ".NDX";
}

// An open file of the base, closed when it goes out of scope.
class OpenFile {
 public:
  // A negative handle carries the DOS error number. Throwing from the constructor means the
  // destructor doesn't run, so no invalid handle is closed.
  OpenFile(const std::string& path, int access)
      : path_(path), handle_(file_open(path, access)) {
    if (handle_ < 0) {
      throw ToolError("cannot open " + path + " (DOS error " + std::to_string(-handle_) +
                      ")");
    }
  }
  ~OpenFile() { file_close(handle_); }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  // Moves the file position, which is harmless here because read_at and write_at each seek first.
  std::int64_t size() { return file_seek(handle_, 0, kSeekEnd); }
  // Reads all of count or throws; a short read at the end of the file is an error, so callers need
  // not check for partly filled buffers.
  void read_at(std::int64_t at, void* dest, std::size_t count) {
    if (file_seek(handle_, at, kSeekStart) != at ||
        file_read(handle_, dest, count) != static_cast<long>(count)) {
      throw ToolError("cannot read " + path_);
    }
  }
  void write_at(std::int64_t at, const void* src, std::size_t count) {
    if (file_seek(handle_, at, kSeekStart) != at ||
        file_write(handle_, src, count) != static_cast<long>(count)) {
      throw ToolError("cannot write " + path_ + " (is the disk full?)");
    }
  }

 private:
  std::string path_;
  int handle_;
};

void require_base(const std::string& base) {
  std::error_code error;
  if (!fs::exists(base, error)) throw ToolError(base + " does not exist");
  if (fs::is_directory(base, error)) throw ToolError(base + " is a directory");
  check_base_size(base, static_cast<std::size_t>(fs::file_size(base, error)));
}

BaseHeader read_header(OpenFile& file) {
  BaseHeader header;
  file.read_at(0, header.bytes().data(), kBlockSize);
  return header;
}

// The block that entry k (from 1) locates; 0 for an empty entry.
std::size_t entry_block(const std::string& index, std::size_t k) {
  // Entries count from 1, so entry 1 sits at offset 0. The caller must keep k between 1 and the
  // number of whole entries.
  return index_entry_block(reinterpret_cast<const std::uint8_t*>(index.data()) +
                           (k - 1) * MessageIndex::kEntrySize);
}

// Searches from the end, so gaps between used entries are kept: blocks 2, 0, 7, 0, 0 give 3. The
// result is 0 when no entry is used, and a partial entry at the end is ignored.
std::size_t last_used_entry(const std::string& index) {
  std::size_t k = index.size() / MessageIndex::kEntrySize;
  while (k > 0 && entry_block(index, k) == 0) --k;
  return k;
}

// "5" or "5-9".
std::string block_range(std::size_t first, std::size_t last) {
  return first == last ? std::to_string(first)
                       : std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

// Both names are tested before either file is written, so an existing base or index is not
// overwritten.
void create_base(const std::string& base, std::size_t entries) {
  std::error_code error;
  for (const std::string& path : {base, index_name(base)}) {
    if (fs::exists(path, error)) throw ToolError(path + " exists already");
  }
  BaseHeader header;
  std::memset(header.bytes().data(), ' ', kBlockSize);
  header.set_high_message_number(number_to_mbf(0));
  header.set_low_message_number(number_to_mbf(0));
  header.set_active_message_count(number_to_mbf(0));
  std::memset(header.bytes().data() + 12, 0, 4);
  header.clear_lock();
  replace_file(base, std::string(header.bytes().begin(), header.bytes().end()));
  // Zero bytes read back as empty entries, so the first message posted takes entry 1.
  replace_file(index_name(base), std::string(entries * MessageIndex::kEntrySize, '\0'));
}

int newbase_command(const Words& words) {
  const ToolArgs args(words, {{"index-entries"}});
  const std::string& base = args.word(0, "BASE (the message file to create)");
  args.at_most(1);
  const auto entries = static_cast<std::size_t>(
      args.has("index-entries")
          ? number_value("--index-entries", args.value("index-entries"), 1, 1000000)
          : kDefaultIndexEntries);
  create_base(base, entries);
  std::printf("%s: new message base, index %s with %zu entries\n", base.c_str(),
              index_name(base).c_str(), entries);
  return 0;
}

// Appends one message in an order that keeps the base readable: checks first, then the marker, the
// message blocks, the index entry and last the header totals. Everything that can be refused
// beforehand is refused before the marker is written, so such a refusal leaves the base unchanged.
PostedMessage post_message(const std::string& base, MessageText message) {
  require_base(base);
  for (const std::string& problem : check_base(base).problems) {
    // The marker is the wait's business below; anything else is damage a new
    // message would be written on top of.
    if (problem == kLockedProblem) continue;
    throw ToolError(base + ": " + problem + "; not posting into a damaged base (" +
                    "kelvarn-net check " + base + " lists what is wrong)");
  }
  std::error_code error;
  if (!fs::exists(index_name(base), error))
    throw ToolError(index_name(base) + " does not exist");
  if (const std::string problem = check_message_fields(message); !problem.empty()) {
    throw ToolError(problem);
  }
  OpenFile file(base, kAccessReadWrite);
  // The marker's test and set are one step, as for the doors.
  const UpdateGuard guard(base);
  // Read under the guard, so that the marker tested is the one on disk now and no other holder of
  // the guard can set it in between.
  BaseHeader header = read_header(file);
  if (header.locked()) {
    throw ToolError(base +
                    " is marked LOCKED by another program; try again later (kelvarn-net "
                    "unlock clears a marker left by a program that died)");
  }
  // The next number follows the header's highest, so 41 gives 42. Beyond kMaxMessageNumber a
  // single-precision MBF value can no longer hold every whole number.
  message.number = std::trunc(mbf_to_number(header.high_message_number())) + 1;
  if (message.number > kMaxMessageNumber)
    throw ToolError(base + " has no message numbers left");
  MessageBuffer buffer;
  // Composed before the marker is set; zero blocks means the text did not fit.
  const std::size_t blocks = compose_message(message, buffer);
  if (blocks == 0)
    throw ToolError("the text is too long for one message (at most 254 blocks)");

  header.set_locked();
  // The marker must reach the file before the append, since other programs learn from it that the
  // base is being changed.
  file.write_at(0, header.bytes().data(), kBlockSize);
  try {
    // Rounds down to a whole block. Block numbers count from 1, so in a file of 10 blocks the
    // message starts at offset 10 * kBlockSize and its header is block 11.
    const std::int64_t end = file.size() / kBlockSize * kBlockSize;
    const auto header_block = static_cast<double>(end / kBlockSize + 1);
    file.write_at(end, buffer.block(1), blocks * kBlockSize);

    // The index follows the message, so the new entry points at blocks already written.
    OpenFile index_file(index_name(base), kAccessReadWrite);
    std::string index(static_cast<std::size_t>(index_file.size()), '\0');
    if (!index.empty()) index_file.read_at(0, index.data(), index.size());
    // The new entry goes after the last used one, not into an earlier gap. When all 1024 entries
    // of an index are used, k is 1025 and the write extends the file.
    const std::size_t k = last_used_entry(index) + 1;
    const MbfSingle entry = number_to_mbf(header_block);
    index_file.write_at(static_cast<std::int64_t>((k - 1) * MessageIndex::kEntrySize),
                        entry.data(), entry.size());

    // Read again so that the fields not set here go back as they are on disk.
    header = read_header(file);
    header.set_high_message_number(number_to_mbf(message.number));
    header.set_active_message_count(
        number_to_mbf(mbf_to_number(header.active_message_count()) + 1));
    // Zero means no low number has been set yet. check_base accepts 1, since it only wants a
    // nonzero value no higher than the lowest message.
    if (mbf_to_number(header.low_message_number()) == 0) {
      header.set_low_message_number(number_to_mbf(1));
    }
    // The marker is cleared in the same write that stores the new totals, so a program that finds
    // the base unlocked also finds them updated.
    header.clear_lock();
    file.write_at(0, header.bytes().data(), kBlockSize);
    return {message.number, static_cast<std::size_t>(header_block), k};
  } catch (const ToolError&) {
    // The header is read back so that only the marker changes in what the file holds. The rethrow
    // then passes on the error that stopped the post.
    header = read_header(file);
    header.clear_lock();
    file.write_at(0, header.bytes().data(), kBlockSize);
    throw;
  }
}

int post_command(const Words& words) {
  const ToolArgs args(words, {{"from"},
                              {"to"},
                              {"subject"},
                              {"body"},
                              {"reply"},
                              {"status"},
                              {"date"},
                              {"time"}});
  const std::string& base = args.word(0, "BASE (the message base to post into)");
  args.at_most(1);
  if (!args.has("from")) throw ToolError("post needs --from NAME");
  if (!args.has("subject")) throw ToolError("post needs --subject TEXT");

  MessageText message;
  message.from = args.value("from");
  message.to = args.value("to", "ALL");
  message.subject = args.value("subject");
  message.date = args.value("date", date_text());
  message.time = args.value("time", time_text());
  if (args.has("status")) message.status = char_value("--status", args.value("status"));
  if (args.has("reply")) {
    message.reference = message_number_value("--reply", args.value("reply"));
  }
  // post_message makes this check as well, but doing it here spares the user from typing a whole
  // text before hearing that a field is wrong.
  if (const std::string problem = check_message_fields(message); !problem.empty()) {
    throw ToolError(problem);
  }
  const std::string body_from = args.value("body", "-");
  if (body_from == "-") {
    // The prompt appears only when a person is typing, and goes to standard error so that it stays
    // out of the command's output.
    if (terminal_is_tty(0))
      std::fprintf(stderr, "Type the text of the message; end it with Ctrl-D.\n");
    message.body.assign(std::istreambuf_iterator<char>(std::cin), {});
  } else {
    message.body = read_file(body_from);
  }

  const PostedMessage posted = post_message(base, message);
  std::printf("%s: message %.0f posted at block %zu, index entry %zu\n", base.c_str(),
              posted.number, posted.block, posted.index_entry);
  return 0;
}

// Compares three accounts of the base: the header's totals, the messages found by scanning the
// blocks, and the index entries. Something that isn't a message base at all throws; damage within
// one is collected in problems, so a single run lists it together. post_message refuses to write
// on any problem but the marker.
BaseCheck check_base(const std::string& base) {
  std::error_code error;
  if (!fs::exists(base, error)) throw ToolError(base + " does not exist");
  if (const std::string kind = file_kind_by_name(base);
      !kind.empty() && kind != "message base") {
    throw ToolError(base + " is the " + kind + ", not a message base (kelvarn-net show " +
                    "reads it)");
  }
  const std::string bytes = read_file(base);
  // Both signs are needed: a file that starts with a message header but has an index beside it
  // goes on to be checked as a base.
  if (!fs::exists(index_name(base), error) && starts_with_header(bytes)) {
    throw ToolError(base +
                    " is a conference message file (as packets carry them), not a " +
                    "message base (kelvarn-net show reads it)");
  }
  // The copy of the header below needs a whole block.
  if (bytes.size() < kBlockSize) {
    throw ToolError(base + ": " + std::to_string(bytes.size()) +
                    " bytes holds no base header");
  }
  BaseCheck result;
  const auto problem = [&](std::string text) {
    result.problems.push_back(std::move(text));
  };

  BaseHeader header;
  std::memcpy(header.bytes().data(), bytes.data(), kBlockSize);
  if (header.locked()) problem(kLockedProblem);
  // Block 1 is the base header, so messages start at block 2.
  const MessageScan scan = scan_messages(bytes, 2);
  if (scan.trailing_bytes) {
    problem(std::to_string(scan.trailing_bytes) + " bytes after the last whole block");
  }
  // Joins neighbouring blocks into one line: 5, 6, 7, 9 are reported as "5-7" and "9".
  for (std::size_t i = 0; i < scan.stray_blocks.size();) {
    std::size_t j = i;
    while (j + 1 < scan.stray_blocks.size() &&
           scan.stray_blocks[j + 1] == scan.stray_blocks[j] + 1)
      ++j;
    problem("block " + block_range(scan.stray_blocks[i], scan.stray_blocks[j]) +
            " is not part of any message");
    i = j + 1;
  }

  std::map<std::size_t, const FoundMessage*> at_block;
  double highest = 0, lowest = 0;
  std::size_t active = 0;
  for (const FoundMessage& m : scan.messages) {
    at_block[m.block] = &m;
    const MessageHeaderView h(reinterpret_cast<const std::uint8_t*>(bytes.data()) +
                              (m.block - 1) * kBlockSize);
    const double number = mbf_to_number(h.message_number());
    if (m.truncated) {
      problem("the message at block " + std::to_string(m.block) + " claims " +
              std::to_string(m.blocks) + " blocks, past the end of the file (" +
              std::to_string(scan.total_blocks) + " blocks)");
    }
    // Only active messages are counted, but the highest and lowest numbers below cover inactive
    // ones as well. A lowest of 0 means that none has been seen yet.
    if (h.active()) ++active;
    highest = std::max(highest, number);
    if (lowest == 0 || number < lowest) lowest = number;
  }

  std::map<std::size_t, std::size_t> indexed;  // block -> entry
  const bool has_index = fs::exists(index_name(base), error);
  if (!has_index) {
    problem("the index " + index_name(base) + " is missing");
  } else {
    const std::string index = read_file(index_name(base));
    if (index.size() % MessageIndex::kEntrySize) {
      problem("the index has " + std::to_string(index.size() % MessageIndex::kEntrySize) +
              " bytes after its last whole entry");
    }
    // A damaged index (random bytes) would give a line per entry: the first
    // few are shown, the rest counted.
    std::size_t bad_entries = 0;
    const auto bad_entry = [&](std::string text) {
      if (++bad_entries <= kShownBadEntries) problem(std::move(text));
    };
    // Visits whole entries only; a partial one was reported above.
    for (std::size_t k = 1; k * MessageIndex::kEntrySize <= index.size(); ++k) {
      const std::size_t block = entry_block(index, k);
      if (block == 0) continue;
      const std::string entry = "index entry " + std::to_string(k) + " points at block " +
                                std::to_string(block);
      // The order of the tests matters: an entry is recorded only once it is known to point at a
      // message header, so indexed ends up with one item per message that has an entry. If entries
      // 3 and 7 both point at block 12, entry 7 is reported as repeating entry 3.
      if (block < 2 || block > scan.total_blocks) {
        bad_entry(entry + ", outside the messages (blocks 2 to " +
                  std::to_string(scan.total_blocks) + ")");
      } else if (!at_block.count(block)) {
        bad_entry(entry + ", which is not the header of a message");
      } else if (const auto [it, added] = indexed.emplace(block, k); !added) {
        bad_entry(entry + ", as entry " + std::to_string(it->second) + " does");
      }
    }
    // With 12 bad entries out of 1024, five are named and this line says "and 7 more" and "12 of
    // 1024".
    if (bad_entries > kShownBadEntries) {
      problem("and " + std::to_string(bad_entries - kShownBadEntries) +
              " more index entries that point at no message of their own: the index " +
              index_name(base) + " is damaged (" + std::to_string(bad_entries) + " of " +
              std::to_string(index.size() / MessageIndex::kEntrySize) + " entries)");
    }
  }
  std::size_t unindexed = 0;
  for (const FoundMessage& m : scan.messages) {
    // The has_index test keeps a missing index, already reported once, from adding a line for each
    // message. The count goes on past the shown limit for the summary below.
    if (!indexed.count(m.block) && has_index && ++unindexed <= kShownBadEntries) {
      const MessageHeaderView h(reinterpret_cast<const std::uint8_t*>(bytes.data()) +
                                (m.block - 1) * kBlockSize);
      problem("message " +
              std::to_string(static_cast<long long>(mbf_to_number(h.message_number()))) +
              " at block " + std::to_string(m.block) + " has no index entry");
    }
  }
  if (unindexed > kShownBadEntries) {
    problem("and " + std::to_string(unindexed - kShownBadEntries) +
            " more messages with no index entry");
  }

  const auto number = [](double n) { return std::to_string(static_cast<long long>(n)); };
  const double high = mbf_to_number(header.high_message_number());
  const double low = mbf_to_number(header.low_message_number());
  const double count = mbf_to_number(header.active_message_count());
  if (count != static_cast<double>(active)) {
    problem("the header counts " + number(count) + " active messages; the base holds " +
            std::to_string(active));
  }
  // An empty base gives a highest of 0, which matches the zero create_base stores.
  if (high != highest) {
    problem("the header's high message number is " + number(high) +
            "; the highest message is number " + number(highest));
  }
  // A low number below the real one is accepted: with 40 as the lowest message, 1 passes while 0
  // and 41 are reported.
  if (!scan.messages.empty() && (low == 0 || low > lowest)) {
    problem("the header's low message number is " + number(low) +
            "; the lowest message is number " + number(lowest));
  }
  // The door's catalog of the base: one it would use must know exactly what a
  // full read finds; one it would not use only costs the next exchange a full read.
  result.catalog = check_catalog(base);
  result.messages = scan.messages.size();
  result.active = active;
  result.indexed = indexed.size();
  return result;
}

// Kept apart from the problems of check_base, so a wrong catalog fails the check command but
// doesn't stop post_message.
std::string catalog_problem(const std::string& base, const CatalogCheck& catalog) {
  if (catalog.state != CatalogCheck::State::kWrong) return "";
  return "the catalog " + base + ".KVX disagrees with the base: " + catalog.problem;
}

int check_command(const Words& words) {
  const ToolArgs args(words, {});
  const std::string& base = args.word(0, "BASE (the message base to check)");
  args.at_most(1);
  BaseCheck checked = check_base(base);
  if (const std::string wrong = catalog_problem(base, checked.catalog); !wrong.empty())
    checked.problems.push_back(wrong);
  for (const std::string& p : checked.problems)
    std::printf("%s: %s\n", base.c_str(), p.c_str());
  // Exit code 1 means the base was read and has problems; a ToolError gives 2 through tool_main.
  if (!checked.problems.empty()) return 1;
  std::printf("%s: OK, %zu message%s (%zu active), %zu index entr%s used\n", base.c_str(),
              checked.messages, checked.messages == 1 ? "" : "s", checked.active,
              checked.indexed, checked.indexed == 1 ? "y" : "ies");
  const CatalogCheck& catalog = checked.catalog;
  if (catalog.state == CatalogCheck::State::kCurrent) {
    std::printf("%s: catalog OK, %zu messages (%zu appended since it was written)\n",
                base.c_str(), catalog.messages, catalog.appended);
  } else {
    // A wrong catalog has already returned above, so what is left is either missing or out of
    // date.
    std::printf(
        "%s: catalog %s: the next exchange reads the base whole\n", base.c_str(),
        catalog.state == CatalogCheck::State::kMissing ? "not made yet" : "out of date");
  }
  return 0;
}

int unlock_command(const Words& words) {
  const ToolArgs args(words, {{"force", false}});
  const std::string& base = args.word(0, "BASE (the message base to unlock)");
  args.at_most(1);
  require_base(base);
  // A base another program has open is not one whose program died.
  ensure_not_in_use(base);
  OpenFile file(base, kAccessReadWrite);
  BaseHeader header = read_header(file);
  // Settled before the question, so an unlocked base is neither prompted for nor rewritten.
  if (!header.locked()) {
    std::printf("%s is not locked\n", base.c_str());
    return 0;
  }
  if (!args.has("force")) {
    std::printf(
        "%s is marked LOCKED. Clear the marker? Do this only when no program is "
        "using the base. [y/N] ",
        base.c_str());
    // The prompt has no line end, so it must be flushed to show before the read.
    std::fflush(stdout);
    std::string answer;
    std::getline(std::cin, answer);
    // End of input leaves the answer empty, which counts as no; a script has to pass --force or
    // supply the answer.
    if (answer != "y" && answer != "Y" && answer != "yes") {
      std::printf("%s left locked\n", base.c_str());
      return 1;
    }
  }
  // What the program that died left half-done goes before the marker.
  const BaseRecovery recovery = recover_base(base);
  for (const std::string& note : recovery.notes) {
    std::printf("%s: %s\n", base.c_str(), note.c_str());
  }
  // Throwing here, before the marker is cleared, is what keeps the base locked when recovery
  // fails.
  if (!recovery.error.empty()) {
    throw ToolError(base + ": " + recovery.error + "; the base stays locked");
  }
  // Recovery may have changed the header, and writing back the copy read earlier would undo that.
  header = read_header(file);
  header.clear_lock();
  file.write_at(0, header.bytes().data(), kBlockSize);
  std::printf("%s unlocked\n", base.c_str());
  return 0;
}

}  // namespace kelvarn
