/*
 * Turns one file on disk into a Report tree for printing. describe_file settles the kind, reads
 * the file whole, has the size of the fixed-record kinds checked, and hands the records to view
 * helpers that append fields to the tree. Message bases branch off to base_view, which also reads
 * the index and ties its entries to the messages scan_messages finds by walking the blocks. A
 * value outside its range stays in the report with a mark beside it, while a size that does not
 * fit stops the view with a ToolError.
 */
#include "toolkit/file_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "exchange/roster.h"
#include "exchange/send_descriptor.h"
#include "msgbase/base_header.h"
#include "msgbase/message_buffer.h"
#include "msgbase/message_header.h"
#include "msgbase/message_index.h"
#include "netfiles/conference_table.h"
#include "netfiles/net_settings.h"
#include "netfiles/node_record.h"
#include "node/message_text.h"
#include "support/mbf.h"
#include "support/name_text.h"
#include "toolkit/message_scan.h"
#include "toolkit/record_io.h"
#include "toolkit/tool_args.h"

namespace kelvarn {

namespace {

namespace fs = std::filesystem;

// Takes the last path component in capitals, so kinds are matched without regard to case and
// directory names play no part.
std::string upper_name(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  upcase_text(name);
  return name;
}

// The result keeps its dot and starts at the last one: "a.b.snd" gives ".SND", and a name without
// a dot gives "".
std::string extension(const std::string& path) {
  const std::string name = upper_name(path);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

Report& heading(Report& r, const std::string& path, const char* kind, std::size_t size) {
  return r.add("file", path).add("kind", kind).add("size", size);
}

// Nothing is rounded or cut here: a stored fraction reaches the report as a fraction.
double whole(const MbfSingle& mbf) {
  return mbf_to_number(mbf);
}

// The field, and beside it a mark when the value is outside what it may hold.
void ranged(Report& r, const char* name, std::int64_t value, std::int64_t min,
            std::int64_t max) {
  r.add(name, value);
  // Both bounds are allowed values: with 0 to 23, hour 23 gets no mark, while 24 is shown and
  // followed by "outside 0 to 23".
  if (value < min || value > max) {
    r.add(std::string(name) + " out of range",
          "outside " + std::to_string(min) + " to " + std::to_string(max));
  }
}
void yes_no(Report& r, const char* name, char value) {
  r.add_char(name, value);
  // Capitals are required, so 'y' or a blank is marked too.
  if (value != 'Y' && value != 'N')
    r.add(std::string(name) + " out of range", "not Y or N");
}
// The caller makes the test and passes its result; form is the wording of the mark when the test
// failed.
void marked_text(Report& r, const char* name, std::string_view value, bool valid,
                 const char* form) {
  r.add(name, value);
  if (!valid) r.add(std::string(name) + " out of range", form);
}

void settings_view(Report& r, const NetSettings& s) {
  r.add("sysop name", s.sysop_name())
      .add("hub code", s.hub_code())
      .add("work directory", s.work_directory())
      .add("file-send directory", s.file_send_directory());
  yes_no(r, "verification flag", s.verification_flag());
  ranged(r, "import age limit", s.import_age_limit(), 0, INT16_MAX);
  yes_no(r, "incoming files flag", s.incoming_files_flag());
  ranged(r, "incoming packet limit", s.incoming_packet_limit(), 0, INT32_MAX);
  ranged(r, "closed from hour", s.closed_from_hour(), 0, 23);
  ranged(r, "closed from minute", s.closed_from_minute(), 0, 59);
  ranged(r, "closed until hour", s.closed_until_hour(), 0, 23);
  ranged(r, "closed until minute", s.closed_until_minute(), 0, 59);
  r.add("tag line", s.tag_line());
}

void conference_view(Report& r, const ConferenceEntry& c) {
  r.add("name", c.name()).add("base path", c.base_path());
  yes_no(r, "exchange flag", c.exchange_flag());
  yes_no(r, "origin flag", c.origin_flag());
}

// `own` is a node's own record (its .INF): bytes 97 to 105 hold its options;
// elsewhere they hold the date it was last sent mail.
void node_view(Report& r, const NodeRecord& n, bool own) {
  r.add("bbs code", n.bbs_code())
      .add("sysop", n.sysop())
      .add("tag line", n.tag_line())
      .add_char("regional hub", n.regional_hub());
  if (own) {
    r.add_char("node list flag", n.node_list_flag())
        .add_char("roster mark", n.roster_mark())
        .add("export age limit", static_cast<int>(n.export_age_limit()))
        .add_char("accepts files flag", n.accepts_files_flag())
        .add("outgoing packet limit",
             static_cast<std::int64_t>(n.outgoing_packet_limit()));
  } else {
    r.add("last sent", n.last_sent());
  }
  // The reference points into r's own fields, so finish the list before adding another field to r,
  // which may move it.
  Report& carried = r.list("conferences");
  // The list ends at the first free entry, and entries after such a gap are not shown. The bound
  // is tested first, so conference_free is not asked about an entry past kConferences.
  for (std::size_t i = 1; i <= NodeRecord::kConferences && !n.conference_free(i); ++i) {
    carried.item()
        .add("entry", i)
        .add("name", n.conference_name(i))
        .add("pointer", whole(n.conference_pointer(i)));
  }
}

// Free entries are listed as well and told apart by the flag, so record numbers match positions in
// the file.
void roster_view(Report& r, const RosterEntry& e) {
  r.add("hub code", e.hub_code())
      .add("node code", e.node_code())
      .add("tag line", e.tag_line())
      .add("last call", e.last_call())
      .add_char("regional hub", e.regional_hub())
      .add_char("roster mark", e.roster_mark())
      .add_flag("free", e.free());
}

// Blocks count from 1: with 128-byte blocks, block 1 is at offset 0 and block 3 at offset 256.
// Nothing is checked here, so the caller must pass a block that lies within bytes; block 0 would
// point before them.
const std::uint8_t* block_at(const std::string& bytes, std::size_t block) {
  return reinterpret_cast<const std::uint8_t*>(bytes.data()) + (block - 1) * kBlockSize;
}

// In a base, the reference is the number of the message replied to; in a
// conference message file its first two bytes carry that message's fingerprint
// (when the exporting side knew it).
void message_view(Report& r, const std::string& bytes, const FoundMessage& found,
                  const std::map<std::size_t, std::size_t>& index_of, bool in_base,
                  bool with_text) {
  const MessageHeaderView h(block_at(bytes, found.block));
  r.add("block", found.block).add("number", whole(h.message_number()));
  marked_text(r, "date", h.date(), valid_date(h.date()), "not a day written MM-DD-YY");
  marked_text(r, "time", h.time(), valid_time(h.time()),
              "not a time from 00:00 to 23:59");
  r.add("from", trim_right(h.from_name()))
      .add("to", trim_right(h.to_name()))
      .add("subject", trim_right(h.subject()))
      .add_char("status", h.status())
      .add("blocks", found.blocks)
      .add_flag("active", h.active());
  // Outside a base, a reference of 0 is shown as the plain number, and any other value as the
  // fingerprint in hex.
  if (in_base || whole(h.reference_number()) == 0) {
    r.add("reply", whole(h.reference_number()));
  } else {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", h.reference_fingerprint());
    r.add("reply fingerprint", hex);
  }
  // The map is empty for a conference message file, and also for a base whose index is missing or
  // has no used entry. No index line is written then, so "none" means that the index has used
  // entries but none leads to this block.
  if (!index_of.empty()) {
    const auto it = index_of.find(found.block);
    if (it == index_of.end()) {
      r.add("index entry", "none");
    } else {
      r.add("index entry", it->second);
    }
  }
  if (found.truncated) r.add_flag("cut short", true);
  // A message cut short has fewer blocks in memory than its header counts, and copying
  // found.blocks would read past the end of bytes. Its header fields are still shown, without the
  // text.
  if (with_text && !found.truncated) {
    MessageBuffer buffer;
    // The buffer's blocks count from 1 too, so the header block lands in block 1 and the text
    // blocks follow it.
    std::memcpy(buffer.block(1), block_at(bytes, found.block), found.blocks * kBlockSize);
    r.add("text", message_body(buffer, found.blocks));
  }
}

// The path is that of the base itself, without .NDX; the index path is built from it.
Report base_view(const std::string& path, bool with_text) {
  const std::string bytes = read_file(path);
  // Must come before the header copy: it turns away an empty file, so at least one whole block is
  // there to copy.
  check_base_size(path, bytes.size());
  Report r;
  heading(r, path, "message base", bytes.size());
  BaseHeader header;
  std::memcpy(header.bytes().data(), bytes.data(), kBlockSize);
  r.object("header")
      .add("high message number", whole(header.high_message_number()))
      .add("low message number", whole(header.low_message_number()))
      .add("active message count", whole(header.active_message_count()))
      .add_flag("locked", header.locked());

  std::map<std::size_t, std::size_t> index_of;
  // All index fields are added before r gets its "messages" list, because growing r's fields may
  // move the object this refers to.
  Report& index = r.object("index");
  const std::string index_path = path + ".NDX";
  index.add("file", index_path);
  std::error_code error;
  // A missing index is reported but is no error, since the messages are found from the blocks
  // alone. With the error_code form, a lookup that fails gives false and counts as missing too.
  if (!fs::exists(index_path, error)) {
    index.add("entries", "missing");
  } else {
    const std::string entries = read_file(index_path);
    std::size_t used = 0, last = 0;
    // Entries count from 1, and a partial one at the end is left out: with 4-byte entries, 10
    // bytes give entries 1 and 2.
    for (std::size_t k = 1; k * MessageIndex::kEntrySize <= entries.size(); ++k) {
      const std::size_t block =
          index_entry_block(reinterpret_cast<const std::uint8_t*>(entries.data()) +
                            (k - 1) * MessageIndex::kEntrySize);
      // An empty entry is not counted as used but still takes up its number: if entries 1 and 3
      // are filled, used is 2 and last is 3.
      if (block == 0) continue;
      ++used;
      last = k;
      // emplace keeps the first entry when two lead to the same block, though both count as used.
      index_of.emplace(block, k);
    }
    index.add("entries", entries.size() / MessageIndex::kEntrySize)
        .add("used", used)
        .add("last used", last);
  }
  // Block 1 is the base header, so messages are looked for from block 2.
  const MessageScan scan = scan_messages(bytes, 2);
  Report& messages = r.list("messages");
  for (const FoundMessage& found : scan.messages) {
    message_view(messages.item(), bytes, found, index_of, true, with_text);
  }
  if (!scan.stray_blocks.empty())
    r.add("blocks outside messages", scan.stray_blocks.size());
  return r;
}

// There is no base header here, so the scan starts at block 1. The empty map leaves out the index
// lines, and in_base false lets replies show as fingerprints.
Report message_file_view(const std::string& path, const std::string& bytes,
                         bool with_text) {
  Report r;
  heading(r, path, "conference message file", bytes.size());
  const MessageScan scan = scan_messages(bytes, 1);
  Report& messages = r.list("messages");
  for (const FoundMessage& found : scan.messages) {
    message_view(messages.item(), bytes, found, {}, false, with_text);
  }
  if (!scan.stray_blocks.empty())
    r.add("blocks outside messages", scan.stray_blocks.size());
  return r;
}

}  // namespace

bool starts_with_header(const std::string& bytes) {
  // The size tests run first and guard the header view: a file that is not empty and is a multiple
  // of the block size has a full first block to read.
  return !bytes.empty() && bytes.size() % kBlockSize == 0 &&
         MessageHeaderView(reinterpret_cast<const std::uint8_t*>(bytes.data()))
             .plausible();
}

// describe_file compares these strings literally and prints most of them as the kind, so a changed
// wording must be changed there too.
std::string file_kind_by_name(const std::string& path) {
  const std::string name = upper_name(path);
  const std::string ext = extension(path);
  if (name == "GLOBAL.NET") return "network settings";
  if (name == "CONF.NET") return "conference table";
  if (name == "BBS.NET") return "node registry";
  if (name == "NETWORK.LST") return "network roster";
  if (name == "NODELIST") return "node list report";
  if (ext == ".HST") return "node history record";
  if (ext == ".INF") return "node's own record";
  if (ext == ".SND") return "send descriptor";
  if (ext == ".USR") return "user list";
  if (ext == ".NDX") return "message base";
  return "";
}

Report describe_file(const std::string& path, bool with_text) {
  std::error_code error;
  // A lookup that fails also gives false and ends in this message.
  if (!fs::exists(path, error)) throw ToolError(path + " does not exist");
  const std::string kind = file_kind_by_name(path);
  if (kind == "message base") {
    // Drops the four characters of ".NDX", so "MAIN.NDX" leads to the base "MAIN".
    return base_view(path.substr(0, path.size() - 4), with_text);
  }
  // Tried before the content test further down, so a file with an index beside it is read as a
  // base. A name that already tells a kind keeps that kind, whatever lies beside it.
  if (kind.empty() && fs::exists(path + ".NDX", error)) return base_view(path, with_text);

  const std::string bytes = read_file(path);
  Report r;
  if (kind == "network settings") {
    // Asking for exactly one record is what makes element 0 below exist.
    checked_record_count(path, bytes.size(), NetSettings::kSize, "settings record", true);
    heading(r, path, kind.c_str(), bytes.size());
    settings_view(r.object("settings"), records_of<NetSettings>(bytes)[0]);
  } else if (kind == "conference table") {
    // Any whole number of entries passes, including none: an empty file gives an empty list.
    checked_record_count(path, bytes.size(), ConferenceEntry::kSize, "conference entry",
                         false);
    heading(r, path, kind.c_str(), bytes.size());
    Report& list = r.list("conferences");
    const auto entries = records_of<ConferenceEntry>(bytes);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Report& item = list.item();
      item.add("entry", i + 1);
      conference_view(item, entries[i]);
    }
  } else if (kind == "node registry" || kind == "node history record" ||
             kind == "node's own record") {
    // The history record and the node's own record are files of exactly one record; the registry
    // may hold any number, even zero.
    const bool single = kind != "node registry";
    checked_record_count(path, bytes.size(), NodeRecord::kSize, "node record", single);
    heading(r, path, kind.c_str(), bytes.size());
    const auto nodes = records_of<NodeRecord>(bytes);
    if (single) {
      // Of the three node kinds, this argument is true just for the .INF record, which has options
      // where the others have a date.
      node_view(r.object("node"), nodes[0], kind == "node's own record");
    } else {
      Report& list = r.list("nodes");
      for (std::size_t i = 0; i < nodes.size(); ++i) {
        Report& item = list.item();
        item.add("record", i + 1);
        node_view(item, nodes[i], false);
      }
    }
  } else if (kind == "network roster") {
    checked_record_count(path, bytes.size(), RosterEntry::kSize, "roster entry", false);
    heading(r, path, kind.c_str(), bytes.size());
    Report& list = r.list("entries");
    const auto entries = records_of<RosterEntry>(bytes);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      Report& item = list.item();
      item.add("record", i + 1);
      roster_view(item, entries[i]);
    }
  } else if (kind == "send descriptor") {
    checked_record_count(path, bytes.size(), SendDescriptor::kSize, "send descriptor",
                         true);
    heading(r, path, kind.c_str(), bytes.size());
    const SendDescriptor d = records_of<SendDescriptor>(bytes)[0];
    r.add("file name", d.file_name());
    Report& slots = r.list("nodes to receive");
    for (std::size_t i = 1; i <= SendDescriptor::kSlots; ++i) {
      // Empty slots are skipped, but the filled ones keep their numbers, so slots 1 and 3 are
      // listed as 1 and 3.
      if (!d.slot(i).empty()) slots.item().add("slot", i).add("code", d.slot(i));
    }
  } else if (kind == "user list") {
    // No size check is made for this kind: an odd last byte is noted after the list instead of
    // raising an error.
    heading(r, path, kind.c_str(), bytes.size());
    Report& list = r.list("name fingerprints");
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      // Low byte first: bytes 34 12 in hex give 1234. The casts to unsigned char keep a byte of 80
      // hex or more from being sign-extended and filling the upper bits.
      const unsigned value = static_cast<unsigned char>(bytes[i]) |
                             static_cast<unsigned char>(bytes[i + 1]) << 8;
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", value);
      list.push(Report::text(hex));
    }
    if (bytes.size() % 2) r.add("trailing byte", "ignored: not a whole entry");
  } else if (kind == "node list report") {
    heading(r, path, kind.c_str(), bytes.size());
    std::string text = bytes;
    // Without this, each carriage return would show as an escape at the end of its line in the
    // text output.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    r.add("text", text);
  } else if (starts_with_header(bytes)) {
    return message_file_view(path, bytes, with_text);
  } else {
    throw ToolError(
        path +
        ": cannot tell what kind of file this is (GLOBAL.NET, CONF.NET, BBS.NET, "
        "*.HST, *.INF, NETWORK.LST, *.SND, *.USR or a message base)");
  }
  return r;
}

}  // namespace kelvarn
