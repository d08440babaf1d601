// The frame of the sysop's and the node's tools: a command word, its words,
// --help anywhere, and every error as one line with exit code 2.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kelvarn {

using ToolCommand = std::function<int(const std::vector<std::string>& words)>;

// The tools' local sink: the file services' lines for the sysop, on standard
// error.
void tool_error_sink(std::string_view text);

// Runs the command named by argv[1] with the words after it; "--version" alone
// prints the program and its version. Lines the file
// services write for the sysop go to standard error with the tool's errors.
int tool_main(const char* program, const char* help,
              const std::map<std::string, ToolCommand>& commands, int argc, char** argv);

}  // namespace kelvarn
