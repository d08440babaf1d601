// Editing GLOBAL.NET, CONF.NET and BBS.NET from the command line. Every change
// is checked against the field it goes into before anything is written, and a
// file is replaced whole, so a failure leaves it as it was.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "netfiles/conference_table.h"
#include "netfiles/net_settings.h"
#include "netfiles/node_record.h"
#include "platform/sharing.h"
#include "support/mbf.h"
#include "toolkit/file_view.h"
#include "toolkit/record_io.h"
#include "toolkit/tool_args.h"
#include "tools/kelvarn-net/commands.h"

namespace kelvarn {

namespace {

namespace fs = std::filesystem;

// Edits the hub's three binary record files by one common path: load the records, change them in
// memory, make sure no other program has the file open, replace the file and show it. Because
// errors in the words or the field values are thrown before replace_file is reached, a refused
// command leaves the disk untouched. Each command keeps its own records in local variables and
// shares only the small helpers. The file shown at the end is read again from disk, so the sysop
// sees what was really stored.
constexpr std::size_t kBasePathMax = 46;
// This limit and the next are for node records; the tag line in GLOBAL.NET is bounded by
// NetSettings::kTagLineMax instead.
constexpr std::size_t kNodeSysopMax = 25;
constexpr std::size_t kTagLineMax = 60;

// A missing file gives no records instead of an error, which lets `add` create it. The other
// actions must therefore test for the file themselves.
template <typename Record>
std::vector<Record> load_records(const std::string& path, const char* what) {
  std::error_code error;
  if (!fs::exists(path, error)) return {};
  const std::string bytes = read_file(path);
  checked_record_count(path, bytes.size(), Record::kSize, what, false);
  return records_of<Record>(bytes);
}

void show(const std::string& path) {
  const std::string out = describe_file(path).render_text();
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// A DOS directory as the door wants it: ending with a backslash.
std::string directory_value(std::string_view what, const std::string& text,
                            std::size_t max) {
  std::string dir = text;
  // The empty test comes first because back() needs at least one character. The backslash is added
  // before the length is checked, so it counts towards `max`: "C:\NET\WORK" has 11 characters and
  // needs room for 12.
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return text_value(what, dir, max);
}

}  // namespace

void ensure_not_in_use(const std::string& path) {
  std::error_code error;
  // A file that does not exist yet cannot be in use, so a new one passes. Of the probe's results
  // only 32 is refused here.
  if (fs::exists(path, error) && share_probe(path) == 32) {
    throw ToolError(path + " is in use by another program; try again when it is free");
  }
}

// Starts from the stored record, or from a fresh one with --create, and changes only the fields
// whose options are given. The completeness test comes after all of them, so the options may be
// given in any order.
int global_command(const Words& words) {
  const ToolArgs args(words, {{"create", false},
                              {"sysop"},
                              {"hub-code"},
                              {"work-dir"},
                              {"send-dir"},
                              {"verify"},
                              {"import-age"},
                              {"incoming-files"},
                              {"packet-limit"},
                              {"closed"},
                              {"tag-line"}});
  const std::string& path = args.word(0, "FILE (the GLOBAL.NET to write)");
  args.at_most(1);
  std::error_code error;
  const bool exists = fs::exists(path, error);
  NetSettings s;
  if (args.has("create")) {
    // --create never replaces existing settings, and without it a mistyped path is an error, not a
    // new file.
    if (exists) throw ToolError(path + " exists already");
    // Defaults for a new record; --verify and --incoming-files are applied later and can override
    // them.
    s.set_verification_flag('N');
    s.set_incoming_files_flag('N');
  } else {
    if (!exists) throw ToolError(path + " does not exist (--create makes a new one)");
    const std::string bytes = read_file(path);
    checked_record_count(path, bytes.size(), NetSettings::kSize, "settings record", true);
    // Taking element 0 relies on the check just above, which asks for exactly one record.
    s = records_of<NetSettings>(bytes)[0];
  }
  if (args.has("sysop")) {
    s.set_sysop_name(
        text_value("--sysop", args.value("sysop"), NetSettings::kSysopNameMax));
  }
  if (args.has("hub-code"))
    s.set_hub_code(code_value("--hub-code", args.value("hub-code")));
  if (args.has("work-dir")) {
    s.set_work_directory(directory_value("--work-dir", args.value("work-dir"),
                                         NetSettings::kWorkDirectoryMax));
  }
  if (args.has("send-dir")) {
    s.set_file_send_directory(directory_value("--send-dir", args.value("send-dir"),
                                              NetSettings::kSendDirectoryMax));
  }
  if (args.has("verify"))
    s.set_verification_flag(yes_no_value("--verify", args.value("verify")));
  if (args.has("import-age")) {
    // The upper bound is the largest 16-bit signed value, so the cast cannot change the number.
    s.set_import_age_limit(static_cast<std::int16_t>(
        number_value("--import-age", args.value("import-age"), 0, 32767)));
  }
  if (args.has("incoming-files")) {
    s.set_incoming_files_flag(
        yes_no_value("--incoming-files", args.value("incoming-files")));
  }
  if (args.has("packet-limit")) {
    // Bounded by the largest 32-bit signed value for the same reason.
    s.set_incoming_packet_limit(static_cast<std::int32_t>(
        number_value("--packet-limit", args.value("packet-limit"), 0, 2147483647)));
  }
  if (args.has("closed")) {
    const std::string window = args.value("closed");
    if (window == "none") {
      s.set_closed_window(0, 0, 0, 0);
    } else {
      // "23:00-06:30" has its dash at position 5, which gives "23:00" and "06:30" and so the four
      // numbers 23, 0, 6 and 30. The word none stores four zeros instead.
      const auto dash = window.find('-');
      if (dash == std::string::npos) {
        throw ToolError("--closed: \"" + window + "\" is not HH:MM-HH:MM or none");
      }
      int fh, fm, uh, um;
      clock_value("--closed", window.substr(0, dash), fh, fm);
      clock_value("--closed", window.substr(dash + 1), uh, um);
      s.set_closed_window(static_cast<std::int16_t>(fh), static_cast<std::int16_t>(fm),
                          static_cast<std::int16_t>(uh), static_cast<std::int16_t>(um));
    }
  }
  if (args.has("tag-line")) {
    s.set_tag_line(
        text_value("--tag-line", args.value("tag-line"), NetSettings::kTagLineMax));
  }
  // Applies to an existing file too: if its hub code is empty, even a change of the tag line is
  // refused until --hub-code is given along with it.
  if (s.sysop_name().empty() || s.hub_code().empty() || s.work_directory().empty()) {
    throw ToolError(path + ": the settings need --sysop, --hub-code and --work-dir");
  }
  // Asked as late as possible, directly before the file is replaced.
  ensure_not_in_use(path);
  replace_file(path, std::string(s.bytes().begin(), s.bytes().end()));
  show(path);
  return 0;
}

// One name may stand in several entries. `add` refuses a name already there, while `set` and
// `remove` act on every entry that has it.
int conf_command(const Words& words) {
  const ToolArgs args(words, {{"base"}, {"exchange"}, {"origin"}});
  const std::string& path = args.word(0, "FILE (the CONF.NET to change)");
  const std::string& action = args.word(1, "action: add, set or remove");
  const std::string name = code_value("conference name", args.word(2, "conference NAME"));
  args.at_most(3);
  std::vector<ConferenceEntry> entries =
      load_records<ConferenceEntry>(path, "conference entry");
  std::error_code error;
  if (action != "add" && !fs::exists(path, error))
    throw ToolError(path + " does not exist");
  // Positions in rising order, which the removal below depends on.
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (entries[i].name() == name) found.push_back(i);

  // Writes only the fields whose options were given, so `set` keeps the rest and `add` keeps its
  // defaults.
  const auto apply = [&](ConferenceEntry& e) {
    if (args.has("base"))
      e.set_base_path(text_value("--base", args.value("base"), kBasePathMax));
    if (args.has("exchange"))
      e.set_exchange_flag(yes_no_value("--exchange", args.value("exchange")));
    if (args.has("origin"))
      e.set_origin_flag(yes_no_value("--origin", args.value("origin")));
  };
  if (action == "add") {
    if (!found.empty()) throw ToolError(path + " has a conference " + name + " already");
    if (!args.has("base"))
      throw ToolError("add needs --base PATH (the conference's message base)");
    // An entry past the limit would be written but not read by the door, so it is refused here.
    if (entries.size() >= ConferenceTable::kMaxEntries) {
      throw ToolError(path + " holds 255 conferences, as many as the door reads");
    }
    // The defaults go in before apply(), so that --exchange N or --origin Y wins over them.
    ConferenceEntry e;
    e.set_name(name);
    e.set_exchange_flag('Y');
    e.set_origin_flag('N');
    apply(e);
    entries.push_back(e);
  } else if (action == "set" || action == "remove") {
    if (found.empty()) throw ToolError(path + " has no conference " + name);
    if (action == "set") {
      for (std::size_t i : found) apply(entries[i]);
    } else {
      if (args.has("base") || args.has("exchange") || args.has("origin")) {
        throw ToolError("remove takes no field options");
      }
      // Erased from the back, because each erase shifts what follows: with positions 1 and 3,
      // removing 1 first would move the other entry to 2, and erasing 3 would then hit the wrong
      // one.
      for (auto it = found.rbegin(); it != found.rend(); ++it)
        entries.erase(entries.begin() + *it);
    }
  } else {
    throw ToolError("unknown action \"" + action + "\" (add, set or remove)");
  }
  // Only a note on standard error: the entry is still added and the exit code stays 0.
  if (name.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos &&
      action == "add") {
    std::fprintf(
        stderr,
        "kelvarn-net: note: %s has lower-case letters; incoming conference message "
        "files are named in upper case and never match it\n",
        name.c_str());
  }
  ensure_not_in_use(path);
  replace_file(path, bytes_of(entries));
  show(path);
  return 0;
}

// Handles one node per call, found by its code. The three actions take different numbers of words,
// so each sets its own limit on them.
int node_command(const Words& words) {
  const ToolArgs args(words, {{"sysop"}, {"tag-line"}, {"regional-hub"}, {"conf"}});
  const std::string& path = args.word(0, "FILE (the BBS.NET to change)");
  const std::string& action = args.word(1, "action: add, remove or pointer");
  const std::string code = code_value("BBS code", args.word(2, "the node's BBS CODE"));
  std::vector<NodeRecord> nodes = load_records<NodeRecord>(path, "node record");
  std::error_code error;
  if (action != "add" && !fs::exists(path, error))
    throw ToolError(path + " does not exist");
  // Every reader of BBS.NET stops at the first record of a code.
  std::size_t at = nodes.size();
  // nodes.size() stands for "not found"; the loop ends as soon as `at` holds a real position,
  // which keeps the first match.
  for (std::size_t i = 0; i < nodes.size() && at == nodes.size(); ++i)
    if (nodes[i].bbs_code() == code) at = i;

  if (action == "add") {
    args.at_most(3);
    if (at != nodes.size()) throw ToolError(path + " has a node " + code + " already");
    NodeRecord n;
    n.set_bbs_code(code);
    n.set_sysop(text_value("--sysop", args.value("sysop"), kNodeSysopMax));
    n.set_tag_line(text_value("--tag-line", args.value("tag-line"), kTagLineMax));
    n.set_regional_hub(args.has("regional-hub")
                           ? char_value("--regional-hub", args.value("regional-hub"))
                           : ' ');
    n.set_last_sent("");
    // Every slot is marked free before the carried conferences are filled in. With two of them,
    // slots 1 and 2 are used and slot 3 stays free, which is where readers of the list stop.
    for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) n.free_conference(i);
    const std::vector<std::string> carried = args.values("conf");
    if (carried.size() > NodeRecord::kConferences) {
      throw ToolError("a node carries at most 255 conferences");
    }
    for (std::size_t i = 0; i < carried.size(); ++i) {
      const auto [name, pointer] = carried_value("--conf", carried[i]);
      // `carried` counts from 0 and the slots from 1.
      n.set_conference_name(i + 1, name);
      n.set_conference_pointer(i + 1, number_to_mbf(pointer));
    }
    nodes.push_back(n);
  } else if (action == "remove") {
    args.at_most(3);
    if (at == nodes.size()) throw ToolError(path + " has no node " + code);
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(at));
  } else if (action == "pointer") {
    args.at_most(5);
    const std::string conference =
        code_value("conference", args.word(3, "CONFERENCE name"));
    const double pointer =
        message_number_value("pointer", args.word(4, "the pointer NUMBER"));
    if (at == nodes.size()) throw ToolError(path + " has no node " + code);
    // The loop does not stop at a match, so a conference listed twice gets the same pointer in
    // both slots. `set` stays false when the node does not carry it, and nothing is written.
    bool set = false;
    for (std::size_t i = 1;
         i <= NodeRecord::kConferences && !nodes[at].conference_free(i); ++i) {
      if (nodes[at].conference_name(i) == conference) {
        nodes[at].set_conference_pointer(i, number_to_mbf(pointer));
        set = true;
      }
    }
    if (!set) throw ToolError("node " + code + " does not carry " + conference);
  } else {
    throw ToolError("unknown action \"" + action + "\" (add, remove or pointer)");
  }
  // Tested after the action has changed `nodes`, but that is only the copy in memory; the throw
  // comes before the file is touched.
  if (action != "add" && (args.has("sysop") || args.has("tag-line") || args.has("conf") ||
                          args.has("regional-hub"))) {
    throw ToolError(action + " takes no field options");
  }
  ensure_not_in_use(path);
  replace_file(path, bytes_of(nodes));
  show(path);
  return 0;
}

}  // namespace kelvarn
