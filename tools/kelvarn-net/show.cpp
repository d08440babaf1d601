/*
 * Prints a description of one named file to stdout, as JSON with --json and as plain text
 * otherwise; --text is only passed on to describe_file.
 */
#include <cstdio>

#include "toolkit/file_view.h"
#include "toolkit/tool_args.h"
#include "tools/kelvarn-net/commands.h"

namespace kelvarn {

int show_command(const Words& words) {
  const ToolArgs args(words, {{"json", false}, {"text", false}});
  const std::string& file = args.word(0, "FILE to show");
  args.at_most(1);
  const Report report = describe_file(file, args.has("text"));
  const std::string out = args.has("json") ? report.render_json() : report.render_text();
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace kelvarn
