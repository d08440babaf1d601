/*
 * Runs one command of a tool and turns its outcome into an exit code. The special words are
 * handled first, then the command is looked up and its own return value passed through. A standard
 * exception from the lookup or the command ends as one line on standard error and code 2, which
 * leaves other codes free for the commands.
 */
#include "toolkit/tool_main.h"

#include <cstdio>
#include <exception>

#include "platform/fault.h"
#include "platform/local_sink.h"
#include "support/version.h"
#include "toolkit/tool_args.h"

namespace kelvarn {

namespace {

// "--help" anywhere among a command's options (before a "--").
bool asks_for_help(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (word == "--help" || word == "-h") return true;
  }
  return false;
}

}  // namespace

void tool_error_sink(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

int tool_main(const char* program, const char* help,
              const std::map<std::string, ToolCommand>& commands, int argc, char** argv) {
  arm_faults_from_environment();
  set_local_sink(tool_error_sink);
  // The words start after the command; with no command the range is empty.
  const std::vector<std::string> words(argv + (argc > 1 ? 2 : 1), argv + argc);
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "--version") {
      std::printf("%s %s\n", program, kVersion);
      return 0;
    }
    // Help is tested before the lookup, so an unknown command followed by --help prints it too.
    if (command == "--help" || command == "-h" || command == "help" ||
        asks_for_help(words)) {
      std::fputs(help, stdout);
      return 0;
    }
    if (command.empty()) {
      std::fputs(help, stderr);
      return 2;
    }
    const auto found = commands.find(command);
    if (found == commands.end()) {
      throw ToolError("unknown command \"" + command + "\" (" + program +
                      " --help lists the commands)");
    }
    return found->second(words);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 2;
  }
}

}  // namespace kelvarn
