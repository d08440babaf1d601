// kelvarn-net: the hub sysop's tool for the network's binary files and the
// host's message bases.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/tool_main.h"
#include "tools/kelvarn-net/commands.h"

namespace {

constexpr char kHelp[] = R"(Usage: kelvarn-net COMMAND [ARGUMENTS]

Checking a hub:
  doctor [--json] [--bbs SYSTEM_DIR] [NETWORK_DIR]
      Checks the whole hub as the door finds it (NETWORK_DIR as a DOS name or
      a host directory; default the current directory): KELVARN_DRIVES, that
      GLOBAL.NET, CONF.NET and BBS.NET exist, that every directory and base
      they name (and the USERS file and caller log of SYSTEM_DIR\PCBOARD.DAT)
      exists and can be written by this user, every base as check finds it,
      and that every node's conferences are in CONF.NET. Lists held mail. One line per
      problem naming the file and the fix; exit code 1 when there is any.

Looking at files:
  show [--json] [--text] FILE
      Shows a network file or a message base as readable text (or JSON). The
      kind comes from the name: GLOBAL.NET, CONF.NET, BBS.NET, code.HST,
      code.INF, NETWORK.LST, *.SND, code.USR, NODELIST; a message base is
      named by its file or its .NDX; any other file of message blocks is shown
      as a conference message file (as packets carry them). The size must fit
      the kind. --text adds each message's text.
  check BASE
      Checks a message base: index entries point at message headers, block
      counts stay inside the file, the header counts agree, no LOCKED marker.
      Lists each problem; exit code 1 when there is any.

Network settings, GLOBAL.NET:
  global FILE [--create] [--sysop NAME] [--hub-code CODE] [--work-dir DIR]
      [--send-dir DIR] [--verify Y|N] [--import-age DAYS]
      [--incoming-files Y|N] [--packet-limit KBYTES]
      [--closed HH:MM-HH:MM | --closed none] [--tag-line TEXT]
      Sets the given fields (--create makes a new file) and shows the result.

Conferences, CONF.NET:
  conf FILE add NAME --base PATH [--exchange Y|N] [--origin Y|N]
  conf FILE set NAME [--base PATH] [--exchange Y|N] [--origin Y|N]
  conf FILE remove NAME
      --exchange Y (default): exchanged with nodes. --origin N (default):
      exported messages get the hub's origin line. A missing FILE is created
      by add.

Nodes, BBS.NET:
  node FILE add CODE [--sysop NAME] [--tag-line TEXT] [--regional-hub C]
      [--conf NAME[=POINTER]]...
  node FILE remove CODE
  node FILE pointer CODE CONFERENCE NUMBER
      A missing FILE is created by add. `pointer` sets the highest message
      number of the conference that the node holds.

Message bases:
  newbase BASE [--index-entries N]
      A new empty base and its index BASE.NDX of N entries (default 1024).
  post BASE --from NAME --subject TEXT [--to NAME] [--body FILE|-]
      [--reply NUMBER] [--status C] [--date MM-DD-YY] [--time HH:MM]
      Adds a message as the host writes it: the next number, an index entry,
      the header counts. The text comes from FILE, or standard input for "-"
      (the default).
  unlock BASE [--force]
      Clears a LOCKED marker left by a program that died, after asking. What
      that program left half-done goes first: blocks past the last indexed
      message are cut, header counts below what the index holds are raised.

Mail held on the hub:
  held NETDIR [import]
      Lists what the hold (NETDIR/HOLD) keeps: packets whose import a door
      did not finish, mail for conferences CONF.NET does not name, and
      packets set aside with members that could not be read. With import,
      takes in the held packets and the mail whose conference now has a base
      (with the drives mapped as for the door, KELVARN_DRIVES); exit code 1
      when something that could be imported stays.

Sample hub:
  sample-hub DIR
      Writes a small hub (DIR/hub) and a node for it (DIR/node) to try the
      door with; see README.md, "First exchange".
  sample-hub --bbs-files DIR
      Writes only the BBS's files of a trial call into DIR: PCBOARD.SYS (the
      caller DEMO SYSOP on line), PCBOARD.DAT (USERS and the caller log
      CALLER in C:\PCB) and USERS.

Exit codes: 0 done, 1 problems found (check, doctor) or declined (unlock), 2 bad
input or a file that cannot be used.
)";

}  // namespace

// Does nothing itself but pass on the exit code. The doctor, held and editing commands return only
// 0 or 1 and throw ToolError for bad input, so the 2 described in the help does not come from
// their return values.
int main(int argc, char** argv) {
  using namespace kelvarn;
  // Each entry pairs the word typed by the sysop with a function taking the words after it. For
  // `conf CONF.NET add CHAT`, conf_command sees CONF.NET as word 0, add as word 1 and CHAT as word
  // 2, so the positions used inside a command do not count the command's own name. The words are
  // matched as written here, which is why the function sample_hub_command stands under
  // "sample-hub", with a hyphen. The order of entries need not follow the order of the help.
  return tool_main("kelvarn-net", kHelp,
                   {{"show", show_command},
                    {"global", global_command},
                    {"held", held_command},
                    {"conf", conf_command},
                    {"node", node_command},
                    {"newbase", newbase_command},
                    {"post", post_command},
                    {"check", check_command},
                    {"unlock", unlock_command},
                    {"sample-hub", sample_hub_command},
                    {"doctor", doctor_command}},
                   argc, argv);
}
