// kelvarn-net doctor: the whole hub checked as a door would find it, so that
// what would end a run early is found before a node calls. Each problem is one
// line naming the file or setting and the fix.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "netfiles/conference_table.h"
#include "netfiles/net_settings.h"
#include "netfiles/node_record.h"
#include "netfiles/packet_hold.h"
#include "platform/dos_path.h"
#include "platform/os.h"
#include "toolkit/record_io.h"
#include "toolkit/report.h"
#include "toolkit/tool_args.h"
#include "tools/kelvarn-net/commands.h"

namespace kelvarn {

namespace {

namespace fs = std::filesystem;

// Collects findings about a hub's settings, files and message bases, then prints them as text or
// JSON. One Doctor object is the shared state: the check functions take it by reference and append
// either a problem, which makes the exit code 1, or a note, which does not. doctor_command
// resolves the network directory, and check_hub walks from the drives through the network files to
// the board files and the hold. CONF.NET has to be read before BBS.NET, because its names are what
// the nodes' conferences are compared with. A failed check is recorded and the walk goes on.
constexpr int kUsersLine = 29;      // PCBOARD.DAT: the USERS file
// Both numbers count from 1. The messages in check_board spell out 29 and 30 as text, so a change
// here needs those changed too.
constexpr int kCallerLogLine = 30;  // PCBOARD.DAT: the caller log

// One line of the output, or one item with three fields in the JSON form. `fix` may be empty for a
// note.
struct Finding {
  std::string file;  // the file, directory or setting
  std::string problem;
  std::string fix;
};

// Keeps problems and notes apart, each in the order found. The path helpers record their own
// failures, so a caller that gets "" or false has only to stop, not to report again.
class Doctor {
 public:
  void problem(std::string file, std::string text, std::string fix) {
    problems_.push_back({std::move(file), std::move(text), std::move(fix)});
  }
  void note(std::string file, std::string text, std::string fix = "") {
    notes_.push_back({std::move(file), std::move(text), std::move(fix)});
  }
  const std::vector<Finding>& problems() const { return problems_; }
  const std::vector<Finding>& notes() const { return notes_; }

  // The host path of a DOS name from a network file, or "" after a problem
  // that names `file` (where the name comes from) and the drive.
  std::string host(const std::string& dos, const std::string& file) {
    // The drive is tested before the name is translated, so that an unmapped drive gets the advice
    // about KELVARN_DRIVES and any other failure gets its DOS error number.
    if (const std::string drive = drive_problem(dos); !drive.empty()) {
      problem(file, dos + ": " + drive,
              "map the drive in KELVARN_DRIVES (C=/srv/bbs/c;D=/mnt/d)");
      return "";
    }
    const HostName name = host_name(dos);
    if (name.error != 0) {
      problem(file,
              dos + " names no host file (DOS error " + std::to_string(name.error) + ")",
              "write it as a DOS name on a mapped drive");
      return "";
    }
    return name.path;
  }

  // A directory the door writes into.
  void writable_directory(const std::string& dos, const std::string& file,
                          const char* what) {
    // host() has already recorded why a name leads nowhere; an empty path ends the check without a
    // second finding.
    const std::string path = host(dos, file);
    if (path.empty()) return;
    std::error_code error;
    // A missing directory and one without rights need different fixes. Creating a file in a
    // directory takes search permission as well as write permission, hence X_OK beside W_OK.
    if (!fs::is_directory(path, error)) {
      problem(file, std::string(what) + " " + dos + " (" + path + ") does not exist",
              "mkdir -p " + path);
    } else if (os::access(path.c_str(), W_OK | X_OK) != 0) {
      problem(file, std::string(what) + " " + path + " cannot be written by this user",
              "chown or chmod it for the user the BBS runs the door as");
    }
  }

  // A file the door opens for writing; `missing_fix` when it does not exist.
  bool writable_file(const std::string& path, const std::string& file, const char* what,
                     const std::string& missing_fix) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
      problem(file, std::string(what) + " " + path + " does not exist", missing_fix);
      return false;
    }
    // Missing rights are recorded, yet the result stays true: it tells the caller only that the
    // file exists, so check_base_of goes on to look inside a base that this user cannot write.
    if (os::access(path.c_str(), R_OK | W_OK) != 0) {
      problem(file, std::string(what) + " " + path + " cannot be written by this user",
              "chown or chmod it for the user the BBS runs the door as");
    }
    return true;
  }

 private:
  std::vector<Finding> problems_, notes_;
};

// Without a usable KELVARN_DRIVES there is one finding and no look at single letters. This runs
// first, so its line stands above the path problems that follow from a bad mapping.
void check_drives(Doctor& d) {
  const char* value = std::getenv("KELVARN_DRIVES");
  if (value == nullptr || *value == '\0') {
    d.problem(
        "KELVARN_DRIVES", "is not set: no DOS name of the network files leads anywhere",
        "export KELVARN_DRIVES='C=/srv/bbs/c' (the hub's drive C) in the door batch "
        "and here");
    return;
  }
  bool any = false;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string root = drive_root(letter);
    if (root.empty()) continue;
    // Set before the directory is tested: if the only mapping is D=/mnt/d and /mnt/d is missing,
    // the drive gets its own finding and is not also reported as no mapping at all.
    any = true;
    std::error_code error;
    if (!fs::is_directory(root, error)) {
      d.problem(
          "KELVARN_DRIVES",
          std::string("drive ") + letter + ": is " + root + ", which does not exist",
          "mkdir -p " + root + ", or map the drive to the hub's directory");
    }
  }
  if (!any) {
    d.problem("KELVARN_DRIVES", std::string("\"") + value + "\" maps no drive",
              "write it as C=/srv/bbs/c;D=/mnt/d");
  }
}

// The lines of PCBOARD.DAT, counted from 1.
std::vector<std::string> text_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::istringstream in(bytes);
  // Empty lines are kept, since a setting is known by its position. Trailing carriage returns and
  // spaces go, so "C:\PCB\USERS  \r" becomes "C:\PCB\USERS" and a line of blanks counts as naming
  // nothing.
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Looks at two lines of PCBOARD.DAT: the USERS file must exist and be writable, but for the caller
// log only its directory is tested, so a log not yet written is no problem.
void check_board(Doctor& d, const std::string& bbs_dir) {
  const std::string host_dir = host_name(bbs_dir).path;
  const std::string file = (fs::path(host_dir) / "PCBOARD.DAT").string();
  std::error_code error;
  if (!fs::is_regular_file(file, error)) {
    d.problem(file, "does not exist",
              "kelvarn-net sample-hub --bbs-files DIR writes a trial one");
    return;
  }
  const std::vector<std::string> lines = text_lines(read_file(file));
  const auto line = [&](int n) { return n <= int(lines.size()) ? lines[n - 1] : ""; };
  if (line(kUsersLine).empty()) {
    d.problem(file, "line 29 names no USERS file",
              "write the USERS file's DOS name there");
  } else if (const std::string users = d.host(line(kUsersLine), file); !users.empty()) {
    d.writable_file(
        users, file, "the USERS file (line 29)",
        "the BBS writes it; kelvarn-net sample-hub --bbs-files writes a trial one");
  }
  const std::string log = line(kCallerLogLine);
  // Fewer than three characters, such as a bare "C:", cannot hold a drive, a separator and a name.
  if (log.size() < 3) {
    d.problem(file, "line 30 names no caller log: the door keeps no record of its runs",
              "write the caller log's DOS name there (C:\\PCB\\CALLER)");
  } else {
    // The separator stays in the directory: "C:\CALLER" gives "C:\", the root, where "C:" alone
    // would name no particular directory.
    const std::size_t slash = log.find_last_of("\\/");
    d.writable_directory(slash == std::string::npos ? "." : log.substr(0, slash + 1),
                         file, "the caller log's directory (line 30)");
  }
}

// Goes from cheap to deep: path, base file, index file, then the contents through check_base. Each
// step needs the one before, so a missing file ends the check with its own finding and no others
// that merely follow from it.
void check_base_of(Doctor& d, const std::string& conf_file, const ConferenceEntry& c) {
  const std::string base = d.host(c.base_path(), conf_file);
  if (base.empty()) return;
  const std::string what = "the base of " + c.name();
  if (!d.writable_file(base, conf_file, what.c_str(),
                       "kelvarn-net newbase " + base + " (or correct its --base)"))
    return;
  if (!d.writable_file(
          base + ".NDX", conf_file, ("the index of " + c.name()).c_str(),
          "kelvarn-net check " + base + " (a base without its index cannot be used)"))
    return;
  // check_base throws for a file that is no message base. Catching that here turns it into a
  // finding for this conference, and the remaining conferences are still checked.
  try {
    const BaseCheck checked = check_base(base);
    for (const std::string& p : checked.problems) {
      // Compared with the exact text check_base produces; if that wording changes, the line falls
      // into the general branch and loses its advice about unlock.
      if (p == "the base is marked LOCKED") {
        d.problem(base, "is marked LOCKED",
                  "when no door is running: kelvarn-net unlock " + base);
      } else {
        d.problem(base, p, "kelvarn-net check " + base + " lists every problem");
      }
    }
    // The catalog is judged apart from the base's own problems, because deleting the .KVX file is
    // enough to mend it.
    if (const std::string wrong = catalog_problem(base, checked.catalog); !wrong.empty())
      d.problem(base, wrong, "delete " + base + ".KVX: the next exchange rebuilds it");
  } catch (const ToolError& e) {
    d.problem(base, e.what(), "correct the base path in CONF.NET");
  }
}

// The records of a network file the door cannot run without; none after a
// problem (missing, or a size that fits no whole number of records).
template <typename Record>
std::vector<Record> network_records(Doctor& d, const std::string& path, const char* what,
                                    const char* missing, const std::string& missing_fix,
                                    bool exactly_one = false) {
  std::error_code error;
  // A missing file gets the caller's own text, which says what the door does without it; a file of
  // the wrong size gets the text of the thrown error. Both return no records, so the caller's loop
  // is skipped.
  if (!fs::is_regular_file(path, error)) {
    d.problem(path, missing, missing_fix);
    return {};
  }
  try {
    const std::string bytes = read_file(path);
    checked_record_count(path, bytes.size(), Record::kSize, what, exactly_one);
    return records_of<Record>(bytes);
  } catch (const ToolError& e) {
    // The error names the file first; the line names it already.
    std::string why = e.what();
    // Output already starts with the file, so "PATH: text" is cut to "text"; the 2 covers the
    // colon and the space.
    if (why.rfind(path + ": ", 0) == 0) why.erase(0, path.size() + 2);
    d.problem(path, why, "write it again with kelvarn-net");
    return {};
  }
}

// Expects `net_dir` as a host path without a trailing slash. An empty `bbs_dir` leaves the board
// files unchecked and says so in a note.
void check_hub(Doctor& d, const std::string& net_dir, const std::string& bbs_dir) {
  check_drives(d);
  const std::string global = (fs::path(net_dir) / "GLOBAL.NET").string();
  for (const NetSettings& s : network_records<NetSettings>(
           d, global, "network settings record", "does not exist: every run ends at once",
           "kelvarn-net global " + global +
               " --create --sysop NAME --hub-code CODE --work-dir 'C:\\NET\\WORK\\' "
               "--send-dir 'C:\\NET\\SEND\\'",
           true)) {
    if (s.hub_code().empty())
      d.problem(global, "names no hub code",
                "kelvarn-net global " + global + " --hub-code CODE");
    // The work directory is required, so an empty one is a problem; the file-send directory below
    // is checked only when the settings name one.
    if (s.work_directory().empty()) {
      d.problem(global, "names no work directory",
                "kelvarn-net global " + global + " --work-dir 'C:\\NET\\WORK\\'");
    } else {
      d.writable_directory(s.work_directory(), global, "the work directory");
    }
    if (!s.file_send_directory().empty())
      d.writable_directory(s.file_send_directory(), global, "the file-send directory");
  }

  const std::string conf = (fs::path(net_dir) / "CONF.NET").string();
  // Filled by the CONF.NET loop and read by the BBS.NET loop. If CONF.NET is missing the set stays
  // empty, and every conference a node carries is then reported as well.
  std::set<std::string> conferences;
  for (const ConferenceEntry& c : network_records<ConferenceEntry>(
           d, conf, "conference entry",
           "does not exist: every run ends after \"Opened.\"",
           "kelvarn-net conf " + conf + " add NAME --base 'C:\\NET\\NAME'")) {
    conferences.insert(c.name());
    check_base_of(d, conf, c);
  }

  const std::string registry = (fs::path(net_dir) / "BBS.NET").string();
  for (const NodeRecord& n : network_records<NodeRecord>(
           d, registry, "node record",
           "does not exist: every node is refused (\"BBS.NET Not Found\")",
           "kelvarn-net node " + registry + " add CODE --conf NAME")) {
    // Slots count from 1 and the first free one ends a node's list. The names are compared
    // exactly, so "Chat" does not match "CHAT".
    for (std::size_t i = 1; i <= NodeRecord::kConferences && !n.conference_free(i); ++i) {
      if (conferences.count(n.conference_name(i))) continue;
      d.problem(
          registry,
          "node " + n.bbs_code() + " carries " + n.conference_name(i) +
              ", which is not in CONF.NET",
          "kelvarn-net conf " + conf + " add " + n.conference_name(i) + " --base PATH");
    }
  }

  if (bbs_dir.empty()) {
    d.note("PCBOARD.DAT", "not checked", "name the BBS directory with --bbs C:\\PCB");
  } else {
    check_board(d, bbs_dir);
  }

  // The hold's names are DOS names: the host directory, with a backslash.
  const std::string hold_root = net_dir + "\\";
  // Held packets and mail are notes, not problems: they wait for an import and leave the exit code
  // alone.
  for (const HeldPacket& p : held_packets(hold_root)) {
    d.note(host_name(p.packet()).path,
           "held packet of node " + p.code + " (" + std::to_string(p.size) +
               " bytes), not yet imported",
           "the next exchange imports it (or kelvarn-net held " + net_dir + " import)");
  }
  for (const HeldConferenceFile& f : held_conference_files(hold_root)) {
    d.note(host_name(f.file).path,
           "held mail for conference " + f.conference + ", which the hub lacks",
           "kelvarn-net conf " + conf + " add " + f.conference +
               " --base PATH, then kelvarn-net held " + net_dir + " import");
  }
}

// "ok" depends on the problems alone, so a hub with held mail is still ok, in step with the exit
// code of doctor_command.
Report findings_report(const std::string& net_dir, const Doctor& d) {
  Report r;
  r.add("network directory", net_dir).add_flag("ok", d.problems().empty());
  for (const auto& [name, list] :
       {std::pair{"problems", &d.problems()}, std::pair{"held and notes", &d.notes()}}) {
    Report& items = r.list(name);
    for (const Finding& f : *list)
      items.item().add("file", f.file).add("problem", f.problem).add("fix", f.fix);
  }
  return r;
}

}  // namespace

int doctor_command(const Words& words) {
  const ToolArgs args(words, {{"json", false}, {"bbs"}});
  args.at_most(1);
  std::error_code error;
  // With no directory given, the current one is checked.
  const std::string given = args.positional().empty() ? "." : args.positional()[0];
  // A DOS name (C:\NET) or a host directory.
  const std::string net_dir =
      fs::absolute(given.size() >= 2 && given[1] == ':' ? host_name(given).path : given,
                   error)
          .lexically_normal()
          .string();
  // Thrown rather than recorded: without a network directory there is nothing to check, and bad
  // input is a ToolError, not a finding.
  if (!fs::is_directory(net_dir, error))
    throw ToolError(given + " is no directory (the network directory is asked for)");
  Doctor d;
  // lexically_normal keeps a trailing slash, so "/srv/net/" is cut to "/srv/net" here; check_hub
  // adds its own separator for the hold.
  check_hub(d, net_dir.back() == '/' ? net_dir.substr(0, net_dir.size() - 1) : net_dir,
            args.value("bbs"));
  if (args.has("json")) {
    const std::string out = findings_report(net_dir, d).render_json();
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fputc('\n', stdout);
  } else {
    for (const Finding& f : d.problems())
      std::printf("%s: %s; fix: %s\n", f.file.c_str(), f.problem.c_str(), f.fix.c_str());
    // A note without a fix ends after its text, with no dangling "; ".
    for (const Finding& f : d.notes())
      std::printf("%s: %s%s%s\n", f.file.c_str(), f.problem.c_str(),
                  f.fix.empty() ? "" : "; ", f.fix.c_str());
    if (d.problems().empty()) std::printf("%s: the hub is ready\n", net_dir.c_str());
  }
  return d.problems().empty() ? 0 : 1;
}

}  // namespace kelvarn
