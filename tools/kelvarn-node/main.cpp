// kelvarn-node: the node's side of the line, for tests, demos and a node
// sysop: building the node's packet, calling a hub's door, reading what came back.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/zip_reader.h"
#include "netfiles/node_record.h"
#include "node/hub_call.h"
#include "node/node_packet.h"
#include "platform/local_sink.h"
#include "runtime/clock_text.h"
#include "support/mbf.h"
#include "toolkit/file_view.h"
#include "toolkit/tool_args.h"
#include "toolkit/tool_main.h"

namespace kelvarn {

namespace {

namespace fs = std::filesystem;

using Words = std::vector<std::string>;

// A raw string, so line breaks and indents appear exactly as typed. The defaults and limits named
// here, such as N for --answer, are set separately in the command functions; a change there needs
// the same change here.
constexpr char kHelp[] = R"(Usage: kelvarn-node COMMAND [ARGUMENTS]

  pack DIR --code CODE [--sysop NAME] [--tag-line TEXT] [--regional-hub C]
      [--node-list Y|N] [--roster-mark C] [--export-age DAYS]
      [--accepts-files Y|N] [--packet-limit KBYTES]
      [--conf NAME[=POINTER]]... [--users FILE] [--base NAME=PATH[,ABOVE]]...
      Builds the node's packet DIR/CODE.OUT: CODE.INF from the options (each
      --conf is a carried conference; POINTER asks the hub for messages above
      it), CODE.USR from the user names in FILE (one a line; default
      DIR/USERS.TXT when it exists), DIR/NETWORK.LST when it exists, and one
      conference message file per conference with messages: from the text
      files DIR/NAME/*.TXT (header lines From:, To:, Subject:, optional Date:,
      Time:, Reply:, an empty line, the text) and from the node's message base
      PATH (every message numbered above ABOVE, default 0).

  call PACKET --in DIR [--answer Y|N|none] [--timeout SECONDS]
      (--device DEVICE | --telnet HOST:PORT |
       [--door-dir DIR] [--console FILE] -- DOOR COMMAND...)
      One exchange: sends PACKET, answers the re-receive prompt (default N;
      none leaves it to the door's time-out), receives the answer packet into
      DIR and shows what the door wrote on the line. The line is a serial
      DEVICE already connected to the hub's door, a telnet connection to a BBS
      at HOST:PORT that runs the door on it, or a pseudo-terminal given to
      DOOR COMMAND, started here in DIR (--door-dir) with KELVARN_COM1 naming
      the line and its local console written to FILE. The call ends as soon
      as the door has ended, with its exit code.

  unpack PACKET [--text]
      Shows a received answer packet code.IN: its members, the messages of each
      conference message file (with their text when --text is given), NODELIST,
      NETWORK.LST.

The transfers are the node's own ZMODEM; a received file is stored only in
DIR, under the last component of its name when that is a plain DOS name.

Exit codes: 0 done, 1 the call failed, 2 bad input or a file that cannot be used.
)";

// Returns the names in file order, with duplicates kept. Each name goes through text_value with a
// width of 25, the same limit pack_command gives --sysop.
std::vector<std::string> names_in(const std::string& path) {
  std::vector<std::string> names;
  std::istringstream in(read_file(path));
  // Trailing carriage returns and spaces are cut before the empty test, so a file with CR LF line
  // ends works and a line of blanks counts as empty. Leading spaces stay part of the name.
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    names.push_back(text_value(path + ": user name", line, 25));
  }
  return names;
}

// Collects all options into one NodePacketRequest and leaves the building of the packet to
// pack_node_packet. The options are read first, so an error thrown for one of them ends the
// command before that call.
int pack_command(const Words& words) {
  const ToolArgs args(words, {{"code"},
                              {"sysop"},
                              {"tag-line"},
                              {"regional-hub"},
                              {"node-list"},
                              {"roster-mark"},
                              {"export-age"},
                              {"accepts-files"},
                              {"packet-limit"},
                              {"conf"},
                              {"users"},
                              {"base"}});
  NodePacketRequest request;
  request.directory = args.word(0, "the node DIR");
  args.at_most(1);
  if (!args.has("code")) throw ToolError("pack needs --code CODE (the node's BBS code)");
  // A reference into the request, so the setters below fill the record that is handed to
  // pack_node_packet.
  NodeRecord& own = request.own;
  own.set_bbs_code(code_value("--code", args.value("code")));
  own.set_sysop(text_value("--sysop", args.value("sysop"), 25));
  own.set_tag_line(text_value("--tag-line", args.value("tag-line"), 60));
  own.set_regional_hub(char_value("--regional-hub", args.value("regional-hub", " ")));
  own.set_node_list_flag(yes_no_value("--node-list", args.value("node-list", "N")));
  own.set_roster_mark(char_value("--roster-mark", args.value("roster-mark", " ")));
  // 32767 is the largest 16-bit signed value, so the range given to number_value has to stay in
  // step with the cast. The packet limit below pairs 2147483647 with its 32-bit cast in the same
  // way.
  own.set_export_age_limit(static_cast<std::int16_t>(
      number_value("--export-age", args.value("export-age", "0"), 0, 32767)));
  own.set_accepts_files_flag(
      yes_no_value("--accepts-files", args.value("accepts-files", "N")));
  own.set_outgoing_packet_limit(static_cast<std::int32_t>(
      number_value("--packet-limit", args.value("packet-limit", "0"), 0, 2147483647)));
  // Every slot is freed before any is named, so the ones no --conf fills are left free. With two
  // --conf options, slots 1 and 2 are named and the rest stay free.
  for (std::size_t i = 1; i <= NodeRecord::kConferences; ++i) own.free_conference(i);
  const Words carried = args.values("conf");
  // Checked before the loop below, which would otherwise address slots beyond kConferences.
  if (carried.size() > NodeRecord::kConferences) {
    throw ToolError("a node carries at most 255 conferences");
  }
  // The options count from 0 and the record's slots from 1, hence i + 1. The order of the --conf
  // options decides the slot order.
  for (std::size_t i = 0; i < carried.size(); ++i) {
    const auto [name, pointer] = carried_value("--conf", carried[i]);
    own.set_conference_name(i + 1, name);
    own.set_conference_pointer(i + 1, number_to_mbf(pointer));
  }

  std::error_code error;
  const std::string users =
      args.value("users", (fs::path(request.directory) / "USERS.TXT").string());
  // A file named with --users is read without testing for it first, so a wrong path is not passed
  // over silently. The default USERS.TXT is optional and skipped when absent.
  if (args.has("users") || fs::exists(users, error)) request.users = names_in(users);
  for (const std::string& base : args.values("base")) {
    // The first '=' ends the name, so the path itself may contain more of them.
    const auto eq = base.find('=');
    if (eq == std::string::npos)
      throw ToolError("--base: \"" + base + "\" is not NAME=PATH");
    BaseSource source;
    source.conference = code_value("--base", base.substr(0, eq));
    source.base_path = base.substr(eq + 1);
    // The last comma splits off ABOVE: "TECH=/bbs/TECH,12" gives the path /bbs/TECH and the number
    // 12. A path that contains a comma needs an explicit ABOVE after it, as in "TECH=/a,b,0". The
    // number must be read before resize cuts it away.
    if (const auto comma = source.base_path.rfind(','); comma != std::string::npos) {
      source.above = message_number_value("--base", source.base_path.substr(comma + 1));
      source.base_path.resize(comma);
    }
    request.bases.push_back(source);
  }
  request.date = date_text();
  request.time = time_text();

  const NodePacketResult result = pack_node_packet(request);
  // pack_node_packet reports a failure in its result, which becomes an exception here so that no
  // member list is printed for it.
  if (!result.error.empty()) throw ToolError(result.error);
  std::printf("%s:", result.packet.c_str());
  for (const std::string& member : result.members) std::printf(" %s", member.c_str());
  std::printf("\n");
  for (const PacketConference& c : result.conferences) {
    std::printf("  %-8s %zu message%s\n", c.name.c_str(), c.messages,
                c.messages == 1 ? "" : "s");
  }
  return 0;
}

// The door's text without its colour and screen sequences; other control
// bytes (the display name holds the byte 4) as ^X.
std::string readable_view(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed the bytes from 128 up would be negative and pass the
    // test for control bytes below.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      // Skips the parameters up to the final byte, '@' to '~'; the outer ++i then steps over that
      // byte. In ESC "[1;37mHi" the inner loop stops at 'm' and only "Hi" is kept. A sequence cut
      // off by the end of the text is dropped whole.
      i += 2;
      while (i < text.size() && !(text[i] >= '@' && text[i] <= '~')) ++i;
    } else if (c == '\r') {
    } else if (c < 32 && c != '\n' && c != '\t') {
      // Adding '@' (64) gives the usual caret letter: byte 4 becomes ^D, and an ESC not followed
      // by '[' becomes ^[.
      out += '^';
      out += static_cast<char>(c + '@');
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int call_command(const Words& words) {
  const ToolArgs args(words, {{"in"},
                              {"answer"},
                              {"timeout"},
                              {"device"},
                              {"telnet"},
                              {"door-dir"},
                              {"console"}});
  CallRequest request;
  request.packet = args.word(0, "the PACKET to send");
  if (!args.has("in"))
    throw ToolError("call needs --in DIR (where the answer packet goes)");
  request.inbox = args.value("in");
  const std::string answer = args.value("answer", "N");
  // An empty string stands for giving no answer; otherwise the request carries the single
  // character from yes_no_value.
  request.re_receive =
      answer == "none" ? "" : std::string(1, yes_no_value("--answer", answer));
  request.timeout_s =
      static_cast<int>(number_value("--timeout", args.value("timeout", "180"), 1, 86400));
  request.device = args.value("device");
  request.telnet = args.value("telnet");
  request.door_directory = args.value("door-dir");
  request.door_console = args.value("console");
  // The first positional word is the packet and whatever follows is the door command with its
  // arguments. The + 1 needs at least one positional, which word(0) above asks for.
  request.door.assign(args.positional().begin() + 1, args.positional().end());
  // Each comparison counts as 0 or 1, so the sum is the number of lines chosen. --device together
  // with a door command gives 2 and is refused, as is 0 when none is given.
  const int lines =
      !request.device.empty() + !request.telnet.empty() + !request.door.empty();
  if (lines != 1) {
    throw ToolError(
        "call needs one of --device DEVICE, --telnet HOST:PORT or -- DOOR COMMAND");
  }

  const CallResult result = call_hub(request);
  // Nothing happened on the line: the call could not be made at all.
  if (!result.error.empty() && result.caller_view.empty() && result.door_exit < 0) {
    // Once there is line text or a door exit code, an error no longer ends the command here: the
    // report is printed first and the error follows on stderr.
    throw ToolError(result.error);
  }
  const std::string shown = readable_view(result.caller_view);
  std::printf("---- what the node saw on the line ----\n%s\n", shown.c_str());
  // The string built for the prompt answer is a temporary that lives until this printf statement
  // ends, so its c_str() may be used only within it.
  std::printf(
      "---- call ----\npacket sent: %s\nre-receive prompt: %s\nanswer packet received: "
      "%s\n",
      result.sent ? "yes" : "no",
      result.prompted
          ? ("asked, answered " +
             (request.re_receive.empty() ? std::string("nothing") : request.re_receive))
                .c_str()
          : "not asked",
      result.received ? "yes" : "no");
  if (result.door_exit >= 0) std::printf("door exit code: %d\n", result.door_exit);
  if (!result.transfer_log.empty()) {
    std::fprintf(stderr, "kelvarn-node: transfer: %s\n", result.transfer_log.c_str());
  }
  if (!result.error.empty())
    std::fprintf(stderr, "kelvarn-node: %s\n", result.error.c_str());
  // Success needs both transfers and no error. A door_exit of 0 or below passes, since a negative
  // value means there is no exit code to judge; a door that ends with 3 makes the call fail even
  // when both packets went through.
  return result.sent && result.received && result.error.empty() && result.door_exit <= 0
             ? 0
             : 1;
}

// Extracts the packet into a temporary directory of its own, then describes the members one by one
// from there.
int unpack_command(const Words& words) {
  const ToolArgs args(words, {{"text", false}});
  const std::string& packet = args.word(0, "the PACKET to show");
  args.at_most(1);
  std::error_code error;
  if (!fs::is_regular_file(packet, error)) throw ToolError(packet + " does not exist");
  std::string dir = (fs::temp_directory_path() / "kelvarn-unpack-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so dir must be a writable string and holds the real path
  // only after this call.
  if (mkdtemp(dir.data()) == nullptr)
    throw ToolError("cannot create a temporary directory");
  // Removes the directory on a normal return and when an exception unwinds the function, so it is
  // set up right after mkdtemp. The error_code form of remove_all keeps file system errors from
  // being thrown out of the destructor.
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } cleanup{dir};
  // The reader's own lines would only repeat the error below.
  set_local_sink([](std::string_view) {});
  const int unzipped = zip_extract(fs::absolute(packet).string(), dir + "/", {});
  // The normal sink is put back before the result is checked, so it is in place again when the
  // throw below happens.
  set_local_sink(tool_error_sink);
  if (unzipped != 0) throw ToolError(packet + " is not a packet that can be opened");
  std::vector<std::string> members;
  for (const auto& entry : fs::directory_iterator(dir)) {
    members.push_back(entry.path().filename().string());
  }
  // directory_iterator gives entries in no defined order; sorting makes the output repeatable.
  std::sort(members.begin(), members.end());
  std::printf("%s: %zu members\n", packet.c_str(), members.size());
  for (const std::string& member : members) {
    const std::string path = dir + "/" + member;
    std::printf("\n== %s (%ju bytes)\n", member.c_str(),
                static_cast<std::uintmax_t>(fs::file_size(path, error)));
    // Empty members are settled here and do not reach describe_file.
    if (fs::file_size(path, error) == 0) {
      std::printf("(empty)\n");
      continue;
    }
    // The try covers one member only, so a file that describe_file rejects with a ToolError gets a
    // note and the listing goes on.
    try {
      Report report = describe_file(path, args.has("text"));
      const std::string text = report.render_text();
      // The temporary path says nothing to the reader.
      std::string out;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at + 1);
        // rfind with position 0 tests only the start of the line, so "file: " further along does
        // not remove it.
        if (line.rfind("file: ", 0) != 0) out += line;
        // Without the npos case, end + 1 would wrap round to 0 and the loop would start again from
        // the top.
        at = end == std::string::npos ? text.size() : end + 1;
      }
      // Written by length, so a zero byte in the text does not cut the output short.
      std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const ToolError&) {
      std::printf("(not a network file)\n");
    }
  }
  // Members that are not network files do not change the exit code.
  return 0;
}

}  // namespace

}  // namespace kelvarn

int main(int argc, char** argv) {
  using namespace kelvarn;
  // The table ties each command word to its function; a new command needs an entry here and its
  // text in kHelp.
  return tool_main(
      "kelvarn-node", kHelp,
      {{"pack", pack_command}, {"call", call_command}, {"unpack", unpack_command}}, argc,
      argv);
}
